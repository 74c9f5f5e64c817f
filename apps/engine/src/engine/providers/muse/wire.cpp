// Muse Code's identifiers and the small JSON pieces its requests are made of.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/providers/muse/driver.h"

namespace engine::providers::muse {

std::string uuid() {
  std::array<std::byte, 16> bytes{};
  // A failing random source is a broken system, not an expected failure.
  MUST(system::getrandom(bytes));
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  std::int64_t millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  std::uint64_t stamp = millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
  for (int i = 0; i < 6; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::byte>((stamp >> (8 * (5 - i))) & 0xFF);
  bytes[6] = (bytes[6] & std::byte{0x0F}) | std::byte{0x70};
  bytes[8] = (bytes[8] & std::byte{0x3F}) | std::byte{0x80};
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10)
      text += '-';
    auto byte = std::to_integer<unsigned>(bytes[i]);
    text += k_digits[byte >> 4];
    text += k_digits[byte & 0x0F];
  }
  return text;
}

json::Value input(const attachments::Prompt& prompt) {
  json::Value parts = json::Value::array();
  if (!prompt.text.empty()) {
    json::Value text = json::Value::object();
    text["type"] = "text";
    text["text"] = prompt.text;
    parts.push_back(std::move(text));
  }
  for (const attachments::PromptImage& image : prompt.images) {
    json::Value part = json::Value::object();
    part["type"] = "image";
    part["base64Data"] = image.data;
    part["mediaType"] = image.media_type;
    parts.push_back(std::move(part));
  }
  return parts;
}

void append(json::Value& object, std::string_view key, std::string_view addition) {
  // In place: a reply streamed in many deltas grows in amortised constant
  // time per byte, where a copy per delta made it quadratic.
  auto found = object.find(key);
  if (found != object.end() && found->is_string()) {
    found->get_ref<std::string&>().append(addition);
    return;
  }
  object[std::string(key)] = std::string(addition);
}

std::string joined(const json::Value& value) {
  std::string text;
  if (!value.is_array())
    return text;
  for (const json::Value& entry : value) {
    if (!entry.is_string() || entry.get_ref<const std::string&>().empty())
      continue;
    if (!text.empty())
      text += "\n\n";
    text += entry.get_ref<const std::string&>();
  }
  return text;
}

}  // namespace engine::providers::muse

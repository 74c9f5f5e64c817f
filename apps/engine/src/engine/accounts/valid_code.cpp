// Sign-in code checks.
#include "engine/accounts/valid_code.h"

#include <cstdint>
#include <optional>

#include "engine/json/utf8.h"

namespace engine::accounts {

namespace {

struct Decoded {
  std::uint32_t code_point;
  std::size_t length;
};

// The character at `at`, or nothing for bytes that are not UTF-8.
std::optional<Decoded> decode(std::string_view text, std::size_t at) {
  auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  auto* end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
  std::size_t length = json::utf8::sequence(p, end);
  if (length == 0)
    return std::nullopt;
  std::uint32_t cp = length == 1 ? p[0] : p[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i)
    cp = (cp << 6) | (p[i] & 0x3F);
  return Decoded{cp, length};
}

// Unicode's White_Space property.
bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

bool is_control(std::uint32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

Result<std::string> valid_code(std::string_view text) {
  // Walk the characters once, remembering where the trimmed part begins and ends.
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  std::size_t count = 0;
  bool control = false;
  for (std::size_t at = 0; at < text.size();) {
    auto decoded = decode(text, at);
    if (!decoded)
      return failure(std::string(k_invalid_code_error));
    if (!is_white_space(decoded->code_point)) {
      if (begin == std::string_view::npos)
        begin = at;
      end = at + decoded->length;
    }
    at += decoded->length;
  }
  if (begin == std::string_view::npos)
    return failure(std::string(k_invalid_code_error));
  std::string_view trimmed = text.substr(begin, end - begin);
  for (std::size_t at = 0; at < trimmed.size();) {
    auto decoded = decode(trimmed, at);
    control = control || is_control(decoded->code_point);
    ++count;
    at += decoded->length;
  }
  if (control || count > 4096)
    return failure(std::string(k_invalid_code_error));
  return std::string(trimmed);
}

}  // namespace engine::accounts

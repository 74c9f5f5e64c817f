// Parsing the desktop's button-layout text.
#include "fendrel/platform/button_layout.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"

namespace fendrel {

// Parses button-layout text into the slots for the two sides of a title bar. The text is split at
// its first colon, and one LayoutReader reads the left side and then the right, so what it has
// seen on the left also counts on the right. Names it can't match are collected and decide, after
// both sides, whether the parse fails; the error then shows the text in escaped form.
static std::optional<WindowButton> button_named(std::string_view name) {
  if (name == "minimize")
    return WindowButton::Minimize;
  if (name == "maximize")
    return WindowButton::Maximize;
  if (name == "close")
    return WindowButton::Close;
  return std::nullopt;
}

// The text as a debugging string literal: in double quotes, with quotes,
// backslashes and control characters escaped.
static std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the
    // control-character test below.
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      // continue moves on to the next character of the loop, skipping the plain append at the end.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\u{{{:x}}}", byte);
      continue;
    }
    out.push_back(c);
  }
  out += '"';
  return out;
}

namespace {

// The slots filled so far and the names that meant nothing. Plain value,
// used on the stack of one parse.
class LayoutReader {
 public:
  void read_side(std::string_view part, std::array<std::optional<WindowButton>, 3>& slots) {
    std::size_t next_slot = 0;
    std::size_t start = 0;
    // start may equal the size, which gives a last empty name: "close," yields "close" and then
    // "".
    while (start <= part.size()) {
      auto comma = part.find(',', start);
      auto end = comma == std::string_view::npos ? part.size() : comma;
      read_name(base::unicode::trim(part.substr(start, end - start)), slots, next_slot);
      start = end + 1;
    }
  }

  bool any_button() const { return m_seen[0] || m_seen[1] || m_seen[2]; }
  const std::vector<std::string_view>& unrecognized() const { return m_unrecognized; }

 private:
  void read_name(std::string_view name, std::array<std::optional<WindowButton>, 3>& slots, std::size_t& next_slot) {
    // Empty names are not recorded as unrecognized, so "" and ":" parse to an empty layout.
    if (name.empty())
      return;
    auto button = button_named(name);
    if (!button) {
      m_unrecognized.push_back(name);
      return;
    }
    auto& seen = m_seen[static_cast<std::size_t>(*button)];
    // The first occurrence wins, across both sides: "close:close,minimize" puts close on the left
    // and only minimize on the right.
    if (seen)
      return;
    seen = true;
    // Each button gets here at most once, so next_slot can't run past the three slots.
    slots[next_slot++] = *button;
  }

  std::array<bool, 3> m_seen{};
  // Views into the parsed text, which must outlive the reader.
  std::vector<std::string_view> m_unrecognized;
};

}  // namespace

base::Result<WindowButtonLayout> WindowButtonLayout::parse(std::string_view text) {
  auto colon = text.find(':');
  auto left = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
  auto right = colon == std::string_view::npos ? text : text.substr(colon + 1);

  WindowButtonLayout layout;
  LayoutReader reader;
  reader.read_side(left, layout.left);
  reader.read_side(right, layout.right);

  // "foo,close" succeeds with close alone, while "foo" fails.
  if (!reader.unrecognized().empty() && !reader.any_button()) {
    return base::failure(fmt::format("button layout string {} contains no valid buttons (unrecognized: {})",
                                     quoted(text), fmt::join(reader.unrecognized(), ", ")));
  }
  return layout;
}

}  // namespace fendrel

// Helpers for tests of the JSON readers: byte-level mutation of valid lines
// and the checks on reader messages.
#pragma once

#include <random>
#include <span>
#include <string>
#include <string_view>

#include "base/json/codec.h"
#include "engine/base_names.h"

namespace engine::test {

// Bytes that matter to JSON and to UTF-8.
inline constexpr std::string_view k_json_alphabet =
    "{}[]\",:\\ntfu0123456789.-+eE \t\r\n\x01\x7f\xC3\xA9\xFF\xED\xA0\xF0typesndchat";

// One to five random edits: an inserted, removed or replaced byte, a random
// byte, a slice of another seed spliced in (odd nestings, repeated keys), or
// the line cut short as a broken pipe would leave it.
inline std::string mutate_json(std::string text, std::mt19937& random, std::span<const std::string> seeds) {
  int edits = 1 + static_cast<int>(random() % 5);
  for (int i = 0; i < edits; ++i) {
    std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    char c = k_json_alphabet[random() % k_json_alphabet.size()];
    switch (random() % 6) {
      case 0:
        text.insert(at, 1, c);
        break;
      case 1:
        if (at < text.size())
          text.erase(at, 1 + random() % 8);
        break;
      case 2:
        if (at < text.size())
          text[at] = c;
        break;
      case 3:
        if (at < text.size())
          text[at] = static_cast<char>(random() % 256);
        break;
      case 4: {
        if (seeds.empty())
          break;
        const std::string& other = seeds[random() % seeds.size()];
        std::size_t from = other.empty() ? 0 : random() % other.size();
        text.insert(at, other.substr(from, random() % 60));
        break;
      }
      default:
        if (random() % 4 == 0)
          text.resize(at);
    }
  }
  return text;
}

// True when `message` ends with " at line L column C".
inline bool has_position(std::string_view message) {
  auto digits_before = [&](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && message[start - 1] >= '0' && message[start - 1] <= '9')
      --start;
    return start < end ? start : std::string_view::npos;
  };
  std::size_t column = digits_before(message.size());
  if (column == std::string_view::npos || !message.substr(0, column).ends_with(" column "))
    return false;
  std::size_t line = digits_before(column - 8);
  return line != std::string_view::npos && line > 0 && message.substr(0, line).ends_with(" at line ");
}

// A reader message without its " at line L column C" ending.
inline std::string without_position(std::string_view message) {
  return std::string(message.substr(0, message.rfind(" at line ")));
}

// The error of reading `text` as T without its position, or "" when it reads.
template <class T>
std::string decode_error(std::string_view text) {
  auto result = json::decode<T>(text);
  return result ? std::string() : without_position(result.error().message);
}

}  // namespace engine::test

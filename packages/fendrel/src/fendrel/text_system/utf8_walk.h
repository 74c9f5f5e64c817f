// Walking UTF-8 text character by character, forwards and backwards, for the
// text system's measuring code. Bytes that are not UTF-8 read as U+FFFD, one
// byte each, so every walk ends and every index it yields is a position the
// shaper also treats as a character start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace fendrel::utf8 {

struct Char {
  char32_t value = 0;
  std::size_t length = 1;
};

inline Char char_at(std::string_view text, std::size_t at) {
  if (auto byte = static_cast<unsigned char>(text[at]); byte < 0x80)
    return {byte, 1};
  auto decoded = base::unicode::decode(text, at);
  if (!decoded)
    return {0xFFFD, 1};
  return {static_cast<char32_t>(decoded->value), decoded->length};
}

// The start of the character that ends at `end` (> 0).
inline std::size_t char_start_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  for (std::size_t back = 0; back < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++back)
    --start;
  if (start + char_at(text, start).length == end)
    return start;
  return end - 1;
}

// Whether `index` starts a character of `text` (or is its end), in the sense
// of the walk above: a byte that continues no well-formed sequence before it
// is a character of its own.
inline bool is_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size())
    return index == text.size();
  if ((static_cast<unsigned char>(text[index]) & 0xC0) != 0x80)
    return true;
  for (std::size_t back = 1; back <= 3 && back <= index; ++back) {
    std::size_t start = index - back;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      continue;
    auto decoded = base::unicode::decode(text, start);
    return !(decoded && start + decoded->length > index);
  }
  return true;
}

// The UTF-8 bytes of one character (1 to 4); U+FFFD for a value that is not
// a Unicode scalar value.
inline std::size_t encode(char32_t character, char (&out)[4]) {
  auto c = static_cast<std::uint32_t>(character);
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    c = 0xFFFD;
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace fendrel::utf8

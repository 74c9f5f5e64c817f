// The double-click classes, the walks over plain strings and the
// triple-click line.
#include "fendrel_base/text_boundary.h"

namespace fendrel_base::text_boundary {

namespace {

struct Decoded {
  char32_t c;
  std::size_t length;
};

constexpr char32_t k_replacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character that starts at text[at] (at < size), or one replacement
// byte when the sequence there is not well-formed (overlong, a surrogate,
// past U+10FFFF, cut short).
Decoded decode_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80)
    return {lead, 1};
  std::size_t length = 0;
  char32_t c = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return {k_replacement, 1};
  }
  if (text.size() - at < length)
    return {k_replacement, 1};
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(at + k);
    if (k == 1 ? (next < low || next > high) : !is_continuation(next))
      return {k_replacement, 1};
    c = (c << 6) | (next & 0x3F);
  }
  return {c, length};
}

// The character that ends at `end` (0 < end ≤ size).
Decoded decode_before(std::string_view text, std::size_t end) {
  for (std::size_t k = 1; k <= 4 && k <= end; ++k) {
    if (is_continuation(static_cast<unsigned char>(text[end - k])))
      continue;
    const Decoded d = decode_at(text, end - k);
    if (d.length == k)
      return d;
    break;
  }
  return {k_replacement, 1};
}

// The start of the character that holds byte `at` (at < size).
std::size_t character_start(std::string_view text, std::size_t at) {
  for (std::size_t k = 0; k <= 3 && k <= at; ++k) {
    if (is_continuation(static_cast<unsigned char>(text[at - k])))
      continue;
    return decode_at(text, at - k).length > k ? at - k : at;
  }
  return at;
}

}  // namespace

CharType CharType::from(char32_t c) {
  if (c < 0x80) {
    if (c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      return Word;
    if (c == '\n' || c == '\r')
      return Newline;
    if (c == '\t' || c == 0x0B || c == 0x0C || c == ' ')
      return Whitespace;
    return Other;
  }
  if ((c >= 0x00C0 && c <= 0x024F) || (c >= 0x0300 && c <= 0x036F) || (c >= 0x0400 && c <= 0x04FF) ||
      (c >= 0x1E00 && c <= 0x1EFF))
    return Word;
  if (c == 0x0085 || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
      c == 0x202F || c == 0x205F || c == 0x3000)
    return Whitespace;
  return Other;
}

std::optional<char32_t> Utf8Chars::next() {
  if (m_reversed) {
    if (m_offset == 0)
      return std::nullopt;
    const Decoded d = decode_before(m_text, m_offset);
    m_offset -= d.length;
    return d.c;
  }
  if (m_offset >= m_text.size())
    return std::nullopt;
  const Decoded d = decode_at(m_text, m_offset);
  m_offset += d.length;
  return d.c;
}

std::optional<fendrel::ByteRange> word_range_at(std::string_view text, std::size_t offset) {
  // At or past the end no character is under the press: a double press
  // beyond the last character selects nothing.
  if (offset >= text.size())
    return std::nullopt;
  const std::size_t p = character_start(text, offset);
  const Decoded d = decode_at(text, p);
  return run_around(d.c, {p, p + d.length}, Utf8Chars::backwards(text, p), Utf8Chars::forwards(text, p + d.length));
}

fendrel::ByteRange line_range_at(std::string_view text, std::size_t offset) {
  // A line feed is never part of a multi-byte character, so searching from
  // inside one finds what searching from its first byte would.
  const std::size_t p = offset < text.size() ? offset : text.size();
  const std::size_t before = p == 0 ? std::string_view::npos : text.rfind('\n', p - 1);
  const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
  const std::size_t after = text.find('\n', p);
  return {start, after == std::string_view::npos ? text.size() : after};
}

}  // namespace fendrel_base::text_boundary

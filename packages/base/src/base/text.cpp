/*
 * Walks UTF-8 text one code point at a time to trim, cut, repair or escape it. Most functions here
 * loop over `decode`, which yields a value and a byte length, or nothing for bytes that are not
 * well formed; the loops then step on by one byte, so they end on any input. Splitting into lines
 * and escaping markup look only for ASCII bytes and need no decoding. Nothing is kept between
 * calls, but `trim` and `lines` return views into the caller's text, which must outlive them.
 */
#include "base/text.h"

#include <fmt/format.h>

#include "base/json/utf8.h"

namespace base::unicode {

std::optional<CodePoint> decode(std::string_view text, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const auto* end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
  if (p >= end)
    return std::nullopt;
  std::size_t length = json::utf8::sequence(p, end);
  if (length == 0)
    return std::nullopt;
  // The mask strips the length bits of the lead byte: for length 3 it is 0x0F. E2 82 AC gives 0x2,
  // then 0x82, then 0x20AC.
  std::uint32_t value = length == 1 ? p[0] : p[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i)
    value = (value << 6) | (p[i] & 0x3F);
  return CodePoint{value, length};
}

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string_view trim(std::string_view text) {
  // `begin` at the text's size means that no character to keep has been seen yet. For " a b " the
  // loop ends with `begin` 1 and `last` 4. A malformed byte counts as a character to keep.
  std::size_t begin = text.size();
  std::size_t last = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::optional<CodePoint> character = decode(text, at);
    bool space = character && is_white_space(character->value);
    std::size_t step = character ? character->length : 1;
    if (!space) {
      if (begin == text.size())
        begin = at;
      last = at + step;
    }
    at += step;
  }
  // Holds for empty or wholly blank text, where `last` is still 0.
  if (begin >= last)
    return {};
  return text.substr(begin, last - begin);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  // A malformed byte counts as one character, and a well-formed sequence is never split.
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
    std::optional<CodePoint> point = decode(text, at);
    at += point ? point->length : 1;
  }
  return std::string(text.substr(0, at));
}

std::string lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (std::optional<CodePoint> point = decode(text, at)) {
      out.append(text.substr(at, point->length));
      at += point->length;
    } else {
      // U+FFFD in UTF-8, once per malformed byte, so the result can outgrow the reserved size.
      out.append("\xEF\xBF\xBD");
      ++at;
    }
  }
  return out;
}

static bool needs_escape(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// "a\r\n\nb\n" gives "a", "" and "b": a final newline adds no empty line, and at most one '\r' is
// dropped per line.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    found.push_back(line);
    at = end + 1;
  }
  return found;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Start of the text not copied yet; plain characters are appended in one piece when an escape or
  // the end is reached.
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::optional<CodePoint> character = decode(text, at);
    if (character && !needs_escape(character->value)) {
      at += character->length;
      continue;
    }
    out.append(text.substr(run, at - run));
    if (!character) {
      // Without the cast, a byte such as 0xFF could be formatted as a negative number where char
      // is signed.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[at]));
      at += 1;
    } else {
      switch (character->value) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += fmt::format("\\u{:04x}", character->value);
      }
      at += character->length;
    }
    run = at;
  }
  out.append(text.substr(run));
  return out;
}

bool is_hidden(std::uint32_t cp) {
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };
  // Must stay in ascending order without overlaps, because the search stops at the first range
  // that begins above `cp`: 0x2030 passes 0x202E and ends at 0x2060.
  static constexpr Range k_hidden[] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F}, {0x061C, 0x061C},
      {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F}, {0x2028, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0x3164, 0x3164},   {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0},
      {0xFFF9, 0xFFFB},   {0x1D173, 0x1D17A}, {0xE0000, 0xE007F},
  };
  for (const Range& range : k_hidden) {
    if (cp < range.first)
      return false;
    if (cp <= range.last)
      return true;
  }
  return false;
}

// Newlines and tabs count as hidden too, so a line break comes out as <U+000A>.
std::string show_hidden(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<CodePoint> point = decode(text, at);
    if (!point) {
      out.append("\xEF\xBF\xBD");
      ++at;
      continue;
    }
    if (is_hidden(point->value))
      out += fmt::format("<U+{:04X}>", point->value);
    else
      out.append(text.substr(at, point->length));
    at += point->length;
  }
  return out;
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going by bytes is enough, since these five characters never occur inside a multi-byte
  // sequence. A single pass keeps the '&' of an inserted entity from being escaped again.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace base::unicode

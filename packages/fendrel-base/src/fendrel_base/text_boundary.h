// The double-click word and the triple-click line of any text: four
// character classes and the walk that grows a run of one class around a
// character, at most 128 characters each way. Inputs walk their rope and
// static text its string through the same template, so a double click on a
// character picks the same word in both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "fendrel/style/highlight.h"

namespace fendrel_base::text_boundary {

// The class of one character for word selection. One byte; the values keep
// their order (word, whitespace, newline, other).
class CharType {
 public:
  enum Value : std::uint8_t {
    // The low line, ASCII digits and letters, U+00C0..U+024F,
    // U+0300..U+036F, U+0400..U+04FF and U+1E00..U+1EFF, signs included.
    Word,
    // Every other White_Space character: tab, U+000B, U+000C, space, U+0085,
    // U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
    Whitespace,
    // LF and CR.
    Newline,
    // Everything else: punctuation, symbols, other scripts, and values that
    // are not scalar values at all.
    Other,
  };

  // Implicit both ways, so that a class compares with and switches over its
  // values.
  constexpr CharType(Value value) : m_value(value) {}
  constexpr operator Value() const { return m_value; }

  // Total: every char32_t has exactly one class.
  static CharType from(char32_t c);

  // Word and whitespace runs grow over their neighbours; a newline or other
  // character stands alone.
  constexpr bool extends() const { return m_value == Word || m_value == Whitespace; }

 private:
  Value m_value;
};
static_assert(sizeof(CharType) == 1);

// How many characters a run grows by at most on each side of the clicked
// one, so that a click in a huge run of letters costs a bounded walk.
inline constexpr std::size_t k_max_run_chars = 128;

// Walks `chars` while its characters are of class `type`, taking at most
// k_max_run_chars, and gives the offset it reached: where the last taken
// character ends (forwards) or starts (backwards), the cursor's first
// offset when it took none. `Chars` is a character cursor in the manner of
// the input rope's: `std::optional<char32_t> next()` and
// `std::size_t offset()`, the offset past what `next` gave so far.
template <typename Chars>
std::size_t walk_run(Chars chars, CharType type) {
  std::size_t reached = chars.offset();
  for (std::size_t taken = 0; taken < k_max_run_chars; ++taken) {
    const std::optional<char32_t> c = chars.next();
    if (!c || CharType::from(*c) != type)
      break;
    reached = chars.offset();
  }
  return reached;
}

// The double-click word around the character `c` that occupies `character`:
// for a word or whitespace character the run of its class, `before` walking
// backwards from the character's start and `after` forwards from its end;
// the character alone otherwise. Never empty for a non-empty character.
template <typename Backward, typename Forward>
fendrel::ByteRange run_around(char32_t c, fendrel::ByteRange character, Backward before, Forward after) {
  const CharType type = CharType::from(c);
  if (!type.extends())
    return character;
  return {walk_run(std::move(before), type), walk_run(std::move(after), type)};
}

// The characters of a string from a byte offset, forwards or backwards, as
// a cursor for walk_run. A byte that does not begin a well-formed UTF-8
// sequence counts as one character, U+FFFD, so any bytes can be walked.
// Plain value that borrows the string.
class Utf8Chars {
 public:
  static Utf8Chars forwards(std::string_view text, std::size_t offset) { return {text, offset, false}; }
  static Utf8Chars backwards(std::string_view text, std::size_t offset) { return {text, offset, true}; }

  std::optional<char32_t> next();
  std::size_t offset() const { return m_offset; }

 private:
  Utf8Chars(std::string_view text, std::size_t offset, bool reversed)
      : m_text(text), m_offset(offset < text.size() ? offset : text.size()), m_reversed(reversed) {}

  std::string_view m_text;
  std::size_t m_offset;
  bool m_reversed;
};

// The double-click word of a plain string: run_around of the character
// that holds the offset. None when the offset is at or past the end (so
// always for an empty text), as for an input's caret at the end of its text
// (TextSelector::word_range). An offset inside a character counts from the
// character's first byte; the range is never empty and starts and ends on
// character boundaries. Rich text, which takes the last character's word
// for a press past the end, has its own: text::word_range_at.
std::optional<fendrel::ByteRange> word_range_at(std::string_view text, std::size_t offset);

// The triple-click line of a plain string: from just after the last line
// feed before the offset (0 if none) to the first line feed at or after it
// (the text's length if none). The line feed itself is never included and a
// carriage return is an ordinary character, so a CR LF line keeps its CR; an
// offset on a line feed gives the line that it ends. The offset is clamped
// to the text and moved back to the start of its character first; an empty
// text gives the empty range at 0.
fendrel::ByteRange line_range_at(std::string_view text, std::size_t offset);

}  // namespace fendrel_base::text_boundary

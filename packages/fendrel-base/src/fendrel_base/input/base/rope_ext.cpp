// The addressing operations, each a few O(log n) seeks of the rope by the
// count it is asked about; only `word_range` walks, and only over its word.
#include "fendrel_base/input/base/rope_ext.h"

#include <algorithm>
#include <limits>

#include <unicode/uchar.h>

namespace fendrel_base::input {

static std::uint32_t narrow(std::size_t value) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

static std::size_t utf8_length(char32_t c) {
  if (c < 0x80)
    return 1;
  if (c < 0x800)
    return 2;
  if (c < 0x10000)
    return 3;
  return 4;
}

bool is_word_char(char32_t c) {
  if (c == U'_')
    return true;
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC))
    return true;
  const auto type = static_cast<UCharCategory>(u_charType(code));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::size_t clip_offset(const Rope& rope, std::size_t offset, Bias bias) {
  if (offset >= rope.len() || rope.is_char_boundary(offset))
    return std::min(offset, rope.len());
  return bias == Bias::Left ? rope.floor_boundary(offset) : rope.ceil_boundary(offset);
}

std::size_t line_end_offset(const Rope& rope, std::size_t row) {
  if (row + 1 >= rope.line_count())
    return rope.len();
  return rope.line_start(row + 1) - 1;
}

Rope slice_line(const Rope& rope, std::size_t row) {
  if (row >= rope.line_count())
    return Rope();
  return rope.slice(rope.line_start(row), line_end_offset(rope, row));
}

TextPoint offset_to_point(const Rope& rope, std::size_t offset) {
  const std::size_t p = clip_offset(rope, offset, Bias::Left);
  const std::size_t row = rope.line_of_offset(p);
  return {row, p - rope.line_start(row)};
}

Position offset_to_position(const Rope& rope, std::size_t offset) {
  const std::size_t p = clip_offset(rope, offset, Bias::Left);
  const std::size_t row = rope.line_of_offset(p);
  const std::size_t characters = rope.offset_to_char_index(p) - rope.offset_to_char_index(rope.line_start(row));
  return {narrow(row), narrow(characters)};
}

std::size_t position_to_offset(const Rope& rope, const Position& position) {
  if (position.line >= rope.line_count())
    return rope.len();
  const std::size_t first = rope.offset_to_char_index(rope.line_start(position.line));
  const std::size_t last = rope.offset_to_char_index(line_end_offset(rope, position.line));
  return rope.char_index_to_offset(first + std::min<std::size_t>(position.character, last - first));
}

std::size_t char_index_to_offset(const Rope& rope, std::size_t index) { return rope.char_index_to_offset(index); }

std::size_t offset_to_char_index(const Rope& rope, std::size_t offset) { return rope.offset_to_char_index(offset); }

std::optional<ByteRange> clamp_to_text(const Rope& rope, ByteRange range) {
  const std::size_t start = clip_offset(rope, std::min(range.start, rope.len()), Bias::Left);
  const std::size_t end = clip_offset(rope, std::min(range.end, rope.len()), Bias::Right);
  if (start >= end)
    return std::nullopt;
  return ByteRange{start, end};
}

std::optional<ByteRange> word_range(const Rope& rope, std::size_t offset) {
  if (offset >= rope.len())
    return std::nullopt;
  const std::size_t p = clip_offset(rope, offset, Bias::Left);
  std::size_t start = p;
  Rope::Chars backwards = rope.reversed_chars_to(p);
  while (const std::optional<char32_t> c = backwards.next()) {
    if (!is_word_char(*c))
      break;
    start -= utf8_length(*c);
  }
  std::size_t end = p;
  Rope::Chars forwards = rope.chars_from(p);
  while (const std::optional<char32_t> c = forwards.next()) {
    if (!is_word_char(*c))
      break;
    end += utf8_length(*c);
  }
  if (start == end)
    return std::nullopt;
  return ByteRange{start, end};
}

void replace(Rope& rope, ByteRange range, std::string_view text) {
  const std::size_t start = clip_offset(rope, range.start, Bias::Left);
  const std::size_t end = std::max(start, clip_offset(rope, range.end, Bias::Right));
  rope.replace(start, end, text);
}

Utf16Range range_to_utf16(const Rope& rope, ByteRange range) {
  return {rope.offset_to_utf16(range.start), rope.offset_to_utf16(range.end)};
}

ByteRange range_from_utf16(const Rope& rope, Utf16Range range) {
  return {rope.utf16_to_offset(range.start), rope.utf16_to_offset(range.end)};
}

InputEdit input_edit(const Rope& before, const Rope& after, std::size_t start, std::size_t old_end,
                     std::size_t new_end) {
  return {start,
          old_end,
          new_end,
          offset_to_point(before, start),
          offset_to_point(before, old_end),
          offset_to_point(after, new_end)};
}

}  // namespace fendrel_base::input

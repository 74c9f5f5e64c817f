// The rope's addressing operations for inputs (`RopeExt`): arbitrary numbers
// from callers and from outside are brought onto character boundaries, and
// places convert among byte offsets, row-and-column points, language-server
// positions, character indices and UTF-16 units. None fails: everything past
// the end clamps to the end. Lines end at a line feed alone, so a carriage
// return is the last character of its line's content.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fendrel/platform/platform_input_handler.h"
#include "fendrel/style/highlight.h"
#include "fendrel/util/sum_tree_node.h"
#include "fendrel_base/input/base/rope.h"

namespace fendrel_base::input {

using fendrel::Bias;
using fendrel::ByteRange;
using fendrel::Utf16Range;

// A row (zero-based line) and a column in bytes from the line's start.
// Plain value.
struct TextPoint {
  std::size_t row = 0;
  std::size_t column = 0;

  friend constexpr auto operator<=>(const TextPoint&, const TextPoint&) = default;
};

// A language-server position. `character` counts Unicode scalar values from
// the line's start (a character outside the Basic Multilingual Plane counts
// one), since no language server that wants UTF-16 is attached. Plain value.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;

  friend constexpr bool operator==(const Position&, const Position&) = default;
};

// One replacement told to a syntax highlighter: where it starts, where the
// replaced text ended before it and where the new text ends after it, in
// bytes and as points (the first two in the old text, the third in the new).
// Plain value.
struct InputEdit {
  std::size_t start_byte = 0;
  std::size_t old_end_byte = 0;
  std::size_t new_end_byte = 0;
  TextPoint start_position;
  TextPoint old_end_position;
  TextPoint new_end_position;

  friend constexpr bool operator==(const InputEdit&, const InputEdit&) = default;
};

// `offset` itself on a boundary; inside a character its start (`Left`) or
// its end (`Right`); len past the end.
std::size_t clip_offset(const Rope& rope, std::size_t offset, Bias bias);

// Row `row`'s text without its line feed (a carriage return before it
// stays); empty for a row past the last line.
Rope slice_line(const Rope& rope, std::size_t row);
// Where row `row`'s text ends: at its line feed, or len for the last row and
// for rows past it.
std::size_t line_end_offset(const Rope& rope, std::size_t row);

// The point of `offset` clipped to the left: an offset just after a line
// feed is column 0 of the next row.
TextPoint offset_to_point(const Rope& rope, std::size_t offset);
// Rows and characters past what 32 bits hold saturate.
Position offset_to_position(const Rope& rope, std::size_t offset);
// A character past the end of its line lands on that line's end (before the
// line feed); a line past the last gives len.
std::size_t position_to_offset(const Rope& rope, const Position& position);

// The offset after the first `index` characters; len when there are fewer.
std::size_t char_index_to_offset(const Rope& rope, std::size_t index);
// The characters before `offset` clipped to the right: an offset inside a
// character counts it.
std::size_t offset_to_char_index(const Rope& rope, std::size_t offset);

// A word character: Alphabetic, one of the numeric categories, or the low
// line.
bool is_word_char(char32_t c);

// The run of word characters (Alphabetic, the numeric categories, the low
// line) on both sides of `offset`; none at or past len and where neither
// side has one.
std::optional<ByteRange> word_range(const Rope& rope, std::size_t offset);

// `range` of an older text read against `rope`: both ends brought inside the
// text and onto character starts (a cut character is taken whole). None
// when nothing of it is left or it is reversed.
std::optional<ByteRange> clamp_to_text(const Rope& rope, ByteRange range);

// Replaces `range` with `text` (valid UTF-8). The start is clipped left and
// the end right, so a range that cuts a character takes all of it; a range
// whose start lies after its end replaces nothing and inserts at the start.
void replace(Rope& rope, ByteRange range, std::string_view text);

// Each end converted alone, a reversed range staying reversed: an offset
// inside a character counts from that character's start, one past the end
// gives the UTF-16 length.
Utf16Range range_to_utf16(const Rope& rope, ByteRange range);
// Each end converted alone: an index inside a character (between the units
// of a surrogate pair) gives that character's start, one past the end gives
// len.
ByteRange range_from_utf16(const Rope& rope, Utf16Range range);

// The edit that turned `before` into `after` by replacing start..old_end
// (offsets of `before`) with the text that now ends at `new_end`.
InputEdit input_edit(const Rope& before, const Rope& after, std::size_t start, std::size_t old_end,
                     std::size_t new_end);

}  // namespace fendrel_base::input

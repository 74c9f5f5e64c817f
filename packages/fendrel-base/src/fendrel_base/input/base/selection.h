// Where a cursor of an input may stand and how far one step of each motion
// reaches: a character (a CR LF pair and an inline token count as one), a
// word (Unicode word segmentation), the start or end of a line or of a
// soft-wrapped row; the word a double click selects and the line a triple
// click selects; and where the last paint drew an offset. Pure functions of
// the text and of what else each one names; none moves a cursor.
//
// Offsets are byte offsets; every one is clamped into the text and onto a
// character boundary, so no argument is an error.
//
// Threading: each function only reads what it is given, so it may run on
// any thread that may read those values.
#pragma once

#include <cstddef>
#include <optional>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/style/highlight.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"

namespace fendrel_base::input {

class DisplayMap;
class InlineTokenStore;
class TextWrapper;
struct LastLayout;

// Where a cursor may stand at or next to `offset`: clipped onto a
// character boundary with `bias`, out of the inside of a token of `tokens`
// (which may be null) to its start (`Left`) or end (`Right`), and from
// between a CR and its LF to before the CR (`Left`) or after the LF
// (`Right`). One step right of c is cursor_boundary(c + 1, Right), one step
// left cursor_boundary(c - 1, Left).
std::size_t cursor_boundary(const Rope& text, const InlineTokenStore* tokens, std::size_t offset, Bias bias);

// The end of the first word that the text from `offset` on segments into
// (UAX #29 word boundaries, pieces of white space only skipped); len when
// there is none or the input is `masked`. A result inside a token moves to
// the token's end. The segmentation sees nothing before the offset, and
// reads the text only as far as its answer needs.
std::size_t next_end_of_word_at(const Rope& text, const InlineTokenStore* tokens, bool masked, std::size_t offset);
// The start of the last word of the text before `offset`, likewise; 0 when
// there is none or the input is `masked`; inside a token, its start.
std::size_t previous_start_of_word_at(const Rope& text, const InlineTokenStore* tokens, bool masked,
                                      std::size_t offset);

// The start of the buffer line that holds `offset` (len past the last
// line). With `wrapped_rows` (a code editor with soft wrap on; null
// otherwise), the start of the wrapped row that holds it instead, unless
// the offset already stands there, in which case the buffer line's start:
// so Home twice goes to the row's start and then to the line's. At a wrap
// point `affinity` puts the offset at the end of the upper row, else at the
// start of the lower one.
std::size_t start_of_line_at(const Rope& text, const TextWrapper* wrapped_rows, std::size_t offset, bool affinity);
// The end of the buffer line that holds `offset`, before its LF (after a
// CR); with `wrapped_rows`, the end of the wrapped row unless the offset
// already stands there, as start_of_line_at.
std::size_t end_of_line_at(const Rope& text, const TextWrapper* wrapped_rows, std::size_t offset, bool affinity);

// Where the last paint drew an offset. Plain value.
struct LaidOutPosition {
  // Index of the visible line in `LastLayout::lines`.
  std::size_t line = 0;
  // Wrapped row within that line.
  std::size_t row = 0;
  // Left edge and row top, relative to the input's bounds.
  fendrel::Point<fendrel::Pixels> point;

  friend bool operator==(const LaidOutPosition&, const LaidOutPosition&) = default;
};

// A masked input lays out one three-byte bullet for each character of its
// text, so the last paint's lines are indexed by the bullets, not by the
// text: these convert between the two (each the identity when not masked,
// but that an index never leads past the text's end).
inline constexpr std::size_t k_mask_bullet_bytes = 3;
std::size_t laid_out_index(const Rope& text, bool masked, std::size_t offset);
std::size_t laid_out_offset(const Rope& text, bool masked, std::size_t index);

// The first visible line of `layout` whose line layout draws `offset`
// (counted from the line's start, 0 for an offset before it); none without
// a layout and for an offset after the visible lines. An offset above the
// view thus gives the start of the first visible line.
std::optional<LaidOutPosition> line_and_position_for_offset(const std::optional<LastLayout>& layout,
                                                            std::size_t offset);

// The next cursor stop right of `offset`: one step right, or, when that
// lands on a line that `display_map` folds away, the start of the last
// line of the first fold (in the map's order) that hides it. At the end of
// the text, the end.
std::size_t next_boundary(const Rope& text, const InlineTokenStore* tokens, const DisplayMap& display_map,
                          std::size_t offset);

// What double and triple clicks select.
// Whether [start, end) of the text holds Unicode White_Space characters
// only; an empty range does.
bool is_white_space_only(const Rope& text, std::size_t start, std::size_t end);

struct TextSelector {
  // The double-click word: the character at `offset` (clipped left) and,
  // for a word or whitespace character, up to 128 characters of its class
  // on each side (see text_boundary). None at the end of the text.
  static std::optional<fendrel::ByteRange> word_range(const Rope& text, std::size_t offset);
  // The line of `offset` (clipped left): from its start to its end, a CR
  // before the LF included, the LF not.
  static fendrel::ByteRange line_range(const Rope& text, std::size_t offset);
};

// The range a double click selects before tokens widen it: the whole text
// when `masked`, else TextSelector::word_range.
std::optional<fendrel::ByteRange> double_click_range(const Rope& text, bool masked, std::size_t offset);

}  // namespace fendrel_base::input

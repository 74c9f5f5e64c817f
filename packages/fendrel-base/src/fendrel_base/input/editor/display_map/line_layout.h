// One buffer line as an input lays it out: its rows (one, or several when
// soft wrapping broke it), the places of its visible-whitespace markers and
// the hanging indent of its continuation rows. It answers which byte lies
// under a point, where a byte is drawn and how far a point lies past the end
// of the line, and paints itself.
//
// Byte indices kept in a row count from the row's start; those a line layout
// answers count from the start of the buffer line. Pixel values are compared
// in the IEEE total order, so −0 lies left of (and above) +0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/text_style.h"
#include "fendrel/text_system/shaped_line.h"
#include "fendrel/util/inline_vector.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::input {

struct LastLayout;

// One piece of a row that shows inline tokens: shaped text, or a token box of
// fixed width (no `line`) that the token presentation draws. Plain value.
struct InlineFragment {
  std::optional<fendrel::ShapedLine> line;
  // Row-relative byte range [start, end).
  std::size_t start = 0;
  std::size_t end = 0;
  fendrel::Pixels x;
  fendrel::Pixels width;
};

// One laid-out row. Plain value.
struct InputLine {
  using Fragments = std::vector<InlineFragment>;
  // A row is one shaped line, or fragments placed left to right as their
  // builder placed them (nothing here checks their placement).
  using Content = std::variant<fendrel::ShapedLine, Fragments>;

  fendrel::SharedString text;
  Content content;
  std::size_t len = 0;
  fendrel::Pixels width;

  // The shaped line's text, length and width.
  static InputLine shaped(fendrel::ShapedLine line);
  static InputLine fragments(fendrel::SharedString text, Fragments fragments, std::size_t len, fendrel::Pixels width);

  // x of a row-relative byte index; the row's width past its last glyph or
  // fragment. An index inside a token box lies at the box's right edge.
  fendrel::Pixels x_for_index(std::size_t index) const;
  // The byte index of the glyph starting at or left of x (no rounding); on
  // token boxes the nearer edge. None at or past the row's end, and on a
  // fragment row left of the row (−0 included).
  std::optional<std::size_t> index_for_x(fendrel::Pixels x) const;
  // The nearest character boundary to x, the row's length right of its end.
  std::size_t closest_index_for_x(fendrel::Pixels x) const;

  // Where a row of text pieces and chips starts right of `origin` under
  // `align` within `align_width`: never left of it. (A shaped row aligns
  // itself when painted.)
  fendrel::Pixels fragments_offset(fendrel::TextAlign align, std::optional<fendrel::Pixels> align_width) const;

  // One pass over the row at `origin`: only the background colours when
  // `background` is set, else glyphs and decorations. Errors are dropped.
  void paint_pass(fendrel::TextAlign align, std::optional<fendrel::Pixels> align_width, bool background,
                  fendrel::Window& window, fendrel::App& app, fendrel::Point<fendrel::Pixels> origin,
                  fendrel::Pixels line_height) const;
};

// Where a visible-whitespace marker is drawn. Plain value.
struct WhitespaceMark {
  std::size_t row = 0;
  // Row-relative left edge.
  fendrel::Pixels x;
  bool is_tab = false;
};

// The two marker lines, shaped once per layout pass and cloned per mark.
struct WhitespaceIndicators {
  fendrel::ShapedLine space_marker;
  fendrel::ShapedLine tab_marker;
};

// Built once per layout pass, immutable afterwards; move-only (the list of
// them is shared by pointer).
struct LineLayout {
  using Rows = fendrel::InlineVector<InputLine, 1>;

  std::vector<WhitespaceMark> whitespace_marks;
  std::optional<WhitespaceIndicators> whitespace_indicators;
  // Sum of the rows' lengths.
  std::size_t len = 0;
  Rows lines;
  // Added to the x of every row after the first; 0 when the line is not
  // wrapped.
  fendrel::Pixels wrap_indent;
  // The widest row.
  fendrel::Pixels width;
  // Some run of the line carries a background colour.
  bool has_background = false;

  // Builders: each replaces the rows held before.
  LineLayout with_lines(std::vector<fendrel::ShapedLine> rows) &&;
  LineLayout with_inline_lines(std::vector<InputLine> rows) &&;
  // Replaces the indicators; with some, appends one mark per space and tab
  // of every row (no other whitespace).
  LineLayout with_whitespaces(std::optional<WhitespaceIndicators> indicators) &&;

  // The byte index under `point` (relative to the line's top left); none
  // outside every row and at or past a row's end.
  std::optional<std::size_t> index_for_position(const LastLayout& last, fendrel::Point<fendrel::Pixels> point) const;
  // Where `index` is drawn (x, top of its row); none past the line. An index
  // at a soft-wrap boundary stays at the end of the upper row when
  // `affinity` is set, else it starts the lower row.
  std::optional<fendrel::Point<fendrel::Pixels>> position_for_index(std::size_t index, const LastLayout& last,
                                                                    bool affinity) const;
  // Single-line inputs: the closest index for x, y playing no part.
  std::size_t closest_index_for_x(const LastLayout& last, fendrel::Pixels x) const;
  // The closest index for a point and whether it sits at the end of a row
  // that is not the last (the caret then stays at that row's end).
  std::optional<std::pair<std::size_t, bool>> closest_index_for_position(const LastLayout& last,
                                                                         fendrel::Point<fendrel::Pixels> point) const;
  // Whole columns (space widths, halves rounded up) the point lies right of
  // the end of the last row; 0 on any other row.
  std::uint64_t columns_past_line_end(const LastLayout& last, fendrel::Point<fendrel::Pixels> point) const;

  // The foreground of every row, then the whitespace markers. Errors are
  // dropped.
  void paint(fendrel::TextAlign align, std::optional<fendrel::Pixels> align_width, fendrel::Window& window,
             fendrel::App& app, fendrel::Point<fendrel::Pixels> origin, fendrel::Pixels line_height) const;

  // How far alignment moves the rows right within the alignment width;
  // never negative.
  fendrel::Pixels alignment_offset(const LastLayout& last) const;
};

}  // namespace fendrel_base::input

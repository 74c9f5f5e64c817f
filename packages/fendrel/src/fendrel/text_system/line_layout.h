// Queries on shaped lines: the x of a byte index, the index at or nearest to
// an x, where a line wraps at a width, and the same across the rows of a
// wrapped line. The layout types themselves come from the font back end
// (fendrel/platform/line_layout.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/platform/line_layout.h"
#include "fendrel/util/inline_vector.h"

namespace fendrel {

// Where a new visual row begins: with glyph `glyph_index` of run
// `run_index`. Ordered by run, then glyph. Plain value.
struct WrapBoundary {
  std::size_t run_index = 0;
  std::size_t glyph_index = 0;

  friend bool operator==(const WrapBoundary&, const WrapBoundary&) = default;
  friend auto operator<=>(const WrapBoundary&, const WrapBoundary&) = default;
};

// Builds the line's `GlyphOrder` from its runs, so that the queries below
// halve instead of walking every glyph. Call again after changing the runs.
void index_glyphs(LineLayout& layout);
// The glyph at position `k` of the line's order (over all runs); `k` must
// be below the glyph count.
const ShapedGlyph& glyph_in_order(const LineLayout& layout, std::size_t k);

// A line's wrap points: most lines wrap at most once, so one sits in place.
using WrapBoundaries = InlineVector<WrapBoundary, 1>;

// The x of the first glyph whose byte index is at or after `index`; the
// layout's width when there is none.
Pixels x_at_index(const LineLayout& layout, std::size_t index);
// The byte index of the glyph at `x`; none at or beyond the width, 0 before
// the first glyph.
std::optional<std::size_t> index_at_x(const LineLayout& layout, Pixels x);
// The byte index of the character boundary nearest to `x` (halfway goes to
// the earlier one).
std::size_t closest_index_for_x(const LineLayout& layout, Pixels x);
// The glyph a boundary names. A boundary outside the layout stops the
// program with an index error.
const ShapedGlyph& glyph_at(const LineLayout& layout, WrapBoundary boundary);
// Where the line shaped from `text` breaks into rows at `wrap_width`, at most
// `max_lines` rows. A glyph whose byte index is not a character start of
// `text`, or lies at or past its end, stops the program.
WrapBoundaries find_wrap_boundaries(const LineLayout& layout, std::string_view text, Pixels wrap_width,
                                    std::optional<std::size_t> max_lines);

// How `_index_for_position` answers a point inside a row.
enum class IndexMatch : std::uint8_t { Exact, Closest };

// A shaped line with the boundaries of its rows at a wrap width (none and no
// boundaries when unwrapped). Row k starts at boundary k − 1 (row 0 at the
// line start). Immutable once made; shared by reference count.
struct WrappedLineLayout {
  std::shared_ptr<const LineLayout> unwrapped_layout;
  WrapBoundaries wrap_boundaries;
  std::optional<Pixels> wrap_width;
  // When the line's byte indices go back somewhere: for each row, the
  // largest index that any row up to it ends at, so that the row of an
  // index is found by halves (`index_rows`). Empty otherwise.
  std::vector<std::size_t> row_end_ceilings = {};

  std::size_t len() const { return unwrapped_layout->len; }
  Pixels width() const { return unwrapped_layout->width; }
  // The byte index at which row `row` ends (the line's length for the last).
  std::size_t row_end(std::size_t row) const;
  // The first row that ends at or after `index`; the row count when none.
  std::size_t row_ending_at_or_after(std::size_t index) const;
  // Fills `row_end_ceilings` where the unwrapped line needs them.
  void index_rows();

  // Where `index` lies, y being the top of its row; an index equal to a
  // boundary's lies at the end of the earlier row. None past the text.
  std::optional<Point<Pixels>> position_for_index(std::size_t index, Pixels line_height) const;
  // The byte index at `point` (relative to the line's top left) as a value,
  // or the nearest index as an error when the point lies outside the rows.
  std::expected<std::size_t, std::size_t> _index_for_position(Point<Pixels> point, Pixels line_height,
                                                               IndexMatch match) const;
};

}  // namespace fendrel

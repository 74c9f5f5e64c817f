// Hit-testing and wrap boundaries of shaped lines.
#include "fendrel/text_system/line_layout.h"

#include <algorithm>
#include <compare>

#include <fmt/format.h>

#include "base/saturate.h"
#include "fendrel/text_system/line_wrapper.h"
#include "fendrel/text_system/utf8_walk.h"
#include "fendrel/util/fatal.h"

namespace fendrel {

static bool less(Pixels a, Pixels b) { return total_cmp(a, b) < 0; }
// The same order over exact positions (`exact_x`), which floats keep.
static bool less(double a, double b) { return std::strong_order(a, b) < 0; }
// The order is total: -0.0 sorts below 0.0, and a NaN has a fixed place instead of failing every
// comparison, which keeps the binary searches below consistent.
static bool less_equal(double a, double b) { return std::strong_order(a, b) <= 0; }

// Records where each run starts in one numbering over all glyphs, and whether byte indices and x
// positions ever step back, which decides where the lookups may bisect. Runs of 3, 0 and 2 glyphs
// give starts 0, 3, 3 and a count of 5. Run it again after changing the glyphs, since `indexed`
// compares only the number of runs.
void index_glyphs(LineLayout& layout) {
  GlyphOrder order;
  order.run_starts.reserve(layout.runs.size());
  order.indices_ascend = true;
  order.x_ascends = true;
  std::optional<std::size_t> last_index;
  std::optional<Pixels> last_x;
  for (const ShapedRun& run : layout.runs) {
    order.run_starts.push_back(order.count);
    order.count += run.glyphs.size();
    for (const ShapedGlyph& glyph : run.glyphs) {
      // Equal neighbours keep the flag, so several glyphs sharing one byte index still count as
      // ascending.
      if (last_index && glyph.index < *last_index)
        order.indices_ascend = false;
      if (last_x && less(glyph.position.x, *last_x))
        order.x_ascends = false;
      last_index = glyph.index;
      last_x = glyph.position.x;
    }
  }
  // Indices that step back cannot be bisected, but their running maximum can: 0, 3, 1, 4 becomes
  // 0, 3, 3, 4.
  if (!order.indices_ascend) {
    order.index_ceilings.reserve(order.count);
    std::size_t ceiling = 0;
    for (const ShapedRun& run : layout.runs)
      for (const ShapedGlyph& glyph : run.glyphs) {
        ceiling = std::max(ceiling, glyph.index);
        order.index_ceilings.push_back(ceiling);
      }
  }
  layout.order = std::move(order);
}

// Whether the line's order was built for its runs as they are.
static bool indexed(const LineLayout& layout) {
  return layout.order.run_starts.size() == layout.runs.size() && !layout.runs.empty();
}

// Needs an indexed line and `k` below `order.count`. With starts 0, 3, 3, position 3 resolves to
// the first glyph of the third run: the upper bound passes both equal starts, which steps over the
// empty run.
const ShapedGlyph& glyph_in_order(const LineLayout& layout, std::size_t k) {
  const std::vector<std::size_t>& starts = layout.order.run_starts;
  // The last run starting at or before `k` that holds glyphs.
  auto run = std::upper_bound(starts.begin(), starts.end(), k);
  const auto run_index = static_cast<std::size_t>(run - starts.begin()) - 1;
  return layout.runs[run_index].glyphs[k - starts[run_index]];
}

// The first position in the line's order for which `before(k)` is false,
// `before` being true for a leading stretch of positions only.
template <class Before>
static std::size_t first_not_before(const LineLayout& layout, Before&& before) {
  // Invariant: `before` holds for the positions below `low` and fails from `high` on. When it
  // holds throughout, the result is `order.count`, which is no valid position, so callers test for
  // it before fetching a glyph.
  std::size_t low = 0;
  std::size_t high = layout.order.count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (before(middle))
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

namespace {

// `x_at_index` to the precision of the shaping, for distances along a line
// too long for a float to hold them.
double exact_x_at_index(const LineLayout& layout, std::size_t index) {
  if (indexed(layout)) {
    // The first glyph at or after `index` is the first whose largest index
    // so far reaches it.
    const std::size_t k = first_not_before(layout, [&](std::size_t at) {
      // With indices 0, 3, 1, 4 and `index` 1, the ceilings 0, 3, 3, 4 lead to position 1, the
      // glyph of index 3, the same one the scan below meets first.
      return (layout.order.indices_ascend ? glyph_in_order(layout, at).index : layout.order.index_ceilings[at]) <
             index;
    });
    return k < layout.order.count ? exact_x(glyph_in_order(layout, k)) : exact_width(layout);
  }
  // A line without a current order, or without runs, is scanned instead; an index beyond the last
  // glyph's gives the line's width either way.
  for (const ShapedRun& run : layout.runs)
    for (const ShapedGlyph& glyph : run.glyphs)
      if (glyph.index >= index)
        return exact_x(glyph);
  return exact_width(layout);
}

}  // namespace

// Rounds to a float only here, at the end; code that subtracts two positions uses the exact form,
// so that the rounding does not enter the difference.
Pixels x_at_index(const LineLayout& layout, std::size_t index) {
  return Pixels(static_cast<float>(exact_x_at_index(layout, index)));
}

namespace {

// `index_at_x` and `closest_index_for_x` at an exact position along the
// line, which far along a long one a float no longer holds.
std::optional<std::size_t> index_at_exact_x(const LineLayout& layout, double x) {
  // The line's end is exclusive: an x equal to the width hits nothing. An x left of the first
  // glyph is not refused and gives index 0 below.
  if (less_equal(exact_width(layout), x))
    return std::nullopt;
  if (indexed(layout) && layout.order.x_ascends) {
    // `k` counts the glyphs that start at or before `x`, so the one hit is at `k - 1`. With starts
    // 0, 10, 20 and x 12, `k` is 2 and the second glyph is hit.
    const std::size_t k =
        first_not_before(layout, [&](std::size_t at) { return less_equal(exact_x(glyph_in_order(layout, at)), x); });
    return k == 0 ? std::size_t{0} : glyph_in_order(layout, k - 1).index;
  }
  // Where positions step back, the glyph latest in order that starts at or before `x` wins, hence
  // the walk from the end.
  for (auto run = layout.runs.rbegin(); run != layout.runs.rend(); ++run)
    for (auto glyph = run->glyphs.rbegin(); glyph != run->glyphs.rend(); ++glyph)
      if (less_equal(exact_x(*glyph), x))
        return glyph->index;
  return 0;
}

// Finds the first glyph starting at or after `x` and picks between it and the glyph before it,
// whichever start is nearer. Ahead of the first glyph, index 0 at x 0 plays the part of the
// previous one.
std::size_t closest_index_for_exact_x(const LineLayout& layout, double x) {
  std::size_t previous_index = 0;
  double previous_x = 0;
  if (indexed(layout) && layout.order.x_ascends) {
    const std::size_t k =
        first_not_before(layout, [&](std::size_t at) { return !less_equal(x, exact_x(glyph_in_order(layout, at))); });
    if (k < layout.order.count) {
      const ShapedGlyph& glyph = glyph_in_order(layout, k);
      if (k > 0) {
        const ShapedGlyph& previous = glyph_in_order(layout, k - 1);
        previous_index = previous.index;
        previous_x = exact_x(previous);
      }
      // The comparison is strict, so a tie goes to the previous glyph: between starts 0 and 10, x
      // 5 picks the first and x 6 the second.
      if (less(exact_x(glyph) - x, x - previous_x))
        return glyph.index;
      return previous_index;
    }
  } else {
    for (const ShapedRun& run : layout.runs) {
      for (const ShapedGlyph& glyph : run.glyphs) {
        if (less_equal(x, exact_x(glyph))) {
          if (less(exact_x(glyph) - x, x - previous_x))
            return glyph.index;
          return previous_index;
        }
        previous_index = glyph.index;
        previous_x = exact_x(glyph);
      }
    }
  }
  // Reached when no glyph starts at or after `x`. A one-byte line is split at half its width: with
  // width 10, x 5 gives 0 and x 6 gives 1.
  if (layout.len == 1)
    return less(exact_width(layout) / 2, x) ? 1 : 0;
  return layout.len;
}

}  // namespace

std::optional<std::size_t> index_at_x(const LineLayout& layout, Pixels x) {
  return index_at_exact_x(layout, static_cast<double>(x.value()));
}

std::size_t closest_index_for_x(const LineLayout& layout, Pixels x) {
  return closest_index_for_exact_x(layout, static_cast<double>(x.value()));
}

// The run index is checked first because the glyph check reads that run. The reference points into
// the layout's own runs and lasts only as long as they stay unchanged.
const ShapedGlyph& glyph_at(const LineLayout& layout, WrapBoundary boundary) {
  if (boundary.run_index >= layout.runs.size())
    fatal(fmt::format("index out of bounds: the len is {} but the run index is {}", layout.runs.size(),
                      boundary.run_index));
  const ShapedRun& run = layout.runs[boundary.run_index];
  if (boundary.glyph_index >= run.glyphs.size())
    fatal(fmt::format("index out of bounds: the len is {} but the glyph index is {}", run.glyphs.size(),
                      boundary.glyph_index));
  return run.glyphs[boundary.glyph_index];
}

// The character a glyph draws; its byte index must start a character of
// `text` and lie before its end.
static char32_t char_of_glyph(std::string_view text, std::size_t index) {
  // An index equal to the size is refused too, since no character starts there to be decoded.
  if (index >= text.size())
    fatal(fmt::format("byte index {} is out of bounds of a text of {} bytes", index, text.size()));
  if (!utf8::is_char_boundary(text, index))
    fatal(fmt::format("byte index {} is not a char boundary", index));
  return utf8::char_at(text, index).value;
}

// Walks the glyphs once and breaks a row as soon as a glyph's right edge passes `wrap_width`. A
// boundary names the first glyph of the new row. For "aa bb" with glyphs 10 wide and a wrap width
// of 40, the last "b" ends at 50, so the row breaks at the candidate before "bb", at x 30.
WrapBoundaries find_wrap_boundaries(const LineLayout& layout, std::string_view text, Pixels wrap_width,
                                    std::optional<std::size_t> max_lines) {
  WrapBoundaries boundaries;
  WrapBoundary last_boundary{0, 0};
  // Exact positions: a row's width is a distance far along the line.
  double last_boundary_x = 0;
  // The latest break candidate since the last boundary, if any.
  bool has_candidate = false;
  WrapBoundary candidate{0, 0};
  double candidate_x = 0;
  bool seen_non_space = false;
  char32_t previous = 0;

  for (std::size_t run_index = 0; run_index < layout.runs.size(); ++run_index) {
    const std::vector<ShapedGlyph>& glyphs = layout.runs[run_index].glyphs;
    for (std::size_t glyph_index = 0; glyph_index < glyphs.size(); ++glyph_index) {
      const ShapedGlyph& glyph = glyphs[glyph_index];
      const WrapBoundary here{run_index, glyph_index};
      char32_t c = char_of_glyph(text, glyph.index);
      // A newline neither offers a break nor is measured, and `previous` keeps the character
      // before it.
      if (c == U'\n')
        continue;
      // A word character offers a break only after a space, other characters in front of
      // themselves, and a space never does, so spaces stay at the end of the row they follow.
      // `seen_non_space` prevents a break between the line's leading spaces and its first word.
      bool is_candidate = LineWrapper::is_word_char(c) ? previous == U' ' && c != U' ' && seen_non_space
                                                       : c != U' ' && seen_non_space;
      if (is_candidate) {
        has_candidate = true;
        candidate = here;
        candidate_x = exact_x(glyph);
      }
      if (c != U' ')
        seen_non_space = true;

      // A glyph's right edge is the start of the next glyph in order, looked for past empty runs,
      // or the line's width after the last one.
      double next_x = exact_width(layout);
      if (glyph_index + 1 < glyphs.size()) {
        next_x = exact_x(glyphs[glyph_index + 1]);
      } else {
        for (std::size_t later = run_index + 1; later < layout.runs.size(); ++later) {
          if (!layout.runs[later].glyphs.empty()) {
            next_x = exact_x(layout.runs[later].glyphs.front());
            break;
          }
        }
      }
      // The second condition stops a glyph that already starts the row from being broken off
      // again, so a glyph wider than `wrap_width` keeps its row.
      if (total_cmp(Pixels(static_cast<float>(next_x - last_boundary_x)), wrap_width) > 0 && last_boundary < here) {
        if (max_lines) {
          // Rows are one more than boundaries: a limit of 3 allows 2, and the rest of the text
          // stays on the last row. A limit of 0 acts like 1, which also keeps the unsigned
          // subtraction from wrapping round.
          std::size_t allowed = *max_lines == 0 ? 0 : *max_lines - 1;
          if (boundaries.size() >= allowed)
            return boundaries;
        }
        // Without a candidate the word itself is split before this glyph: "aaaa" at 10 each and
        // width 25 breaks at the third glyph. A used candidate is cleared, or the next overflow
        // would break at the same place again.
        if (has_candidate) {
          last_boundary = candidate;
          last_boundary_x = candidate_x;
          has_candidate = false;
        } else {
          last_boundary = here;
          last_boundary_x = exact_x(glyph);
        }
        boundaries.push_back(last_boundary);
      }
      previous = c;
    }
  }
  return boundaries;
}

// ---------------------------------------------------------------------------
// Wrapped lines

std::size_t WrappedLineLayout::row_end(std::size_t row) const {
  // A row ends at the byte index where the next row's first glyph begins; the last row ends at the
  // line's length.
  return row < wrap_boundaries.size() ? glyph_at(*unwrapped_layout, wrap_boundaries[row]).index
                                      : unwrapped_layout->len;
}

// Call it after `index_glyphs` and once `wrap_boundaries` is set, and again when either changes.
// Row ends are made searchable by their running maximum: 5, 3, 9 becomes 5, 5, 9. Ascending lines
// need no table, as their row ends can be bisected directly.
void WrappedLineLayout::index_rows() {
  row_end_ceilings.clear();
  if (!indexed(*unwrapped_layout) || unwrapped_layout->order.indices_ascend)
    return;
  row_end_ceilings.reserve(wrap_boundaries.size() + 1);
  std::size_t ceiling = 0;
  for (std::size_t row = 0; row <= wrap_boundaries.size(); ++row) {
    ceiling = std::max(ceiling, row_end(row));
    row_end_ceilings.push_back(ceiling);
  }
}

// Returns the number of rows, one past the last, when `index` lies beyond every row end. The scan
// at the bottom serves lines with no usable order or table and finds the same row.
std::size_t WrappedLineLayout::row_ending_at_or_after(std::size_t index) const {
  const std::size_t rows = wrap_boundaries.size() + 1;
  const bool ascending = indexed(*unwrapped_layout) && unwrapped_layout->order.indices_ascend;
  if (ascending || row_end_ceilings.size() == rows) {
    // Row ends (or the largest of them so far) never go back: halve.
    std::size_t low = 0;
    std::size_t high = rows;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if ((ascending ? row_end(middle) : row_end_ceilings[middle]) < index)
        low = middle + 1;
      else
        high = middle;
    }
    return low;
  }
  for (std::size_t row = 0; row < rows; ++row)
    if (row_end(row) >= index)
      return row;
  return rows;
}

// An index on a wrap boundary belongs to the end of the earlier row. In "aa bb" broken before
// "bb", with glyphs 10 wide, index 3 is at x 30 in row 0, while index 4 is at 40 - 30 = 10 in row
// 1.
std::optional<Point<Pixels>> WrappedLineLayout::position_for_index(std::size_t index, Pixels line_height) const {
  const LineLayout& layout = *unwrapped_layout;
  const std::size_t row = row_ending_at_or_after(index);
  if (row > wrap_boundaries.size())
    return std::nullopt;
  const std::size_t row_start = row == 0 ? 0 : row_end(row - 1);
  return Point<Pixels>{Pixels(static_cast<float>(exact_x_at_index(layout, index) - exact_x_at_index(layout, row_start))),
                       line_height * static_cast<float>(row)};
}

// A value means the point falls within its row; an error carries the row's start index for a point
// to its left and the row's end index for one to its right.
std::expected<std::size_t, std::size_t> WrappedLineLayout::_index_for_position(Point<Pixels> point,
                                                                               Pixels line_height,
                                                                               IndexMatch match) const {
  const LineLayout& layout = *unwrapped_layout;
  auto row = base::saturate_cast<std::size_t>(point.y / line_height);
  std::size_t start_index = 0;
  // Exact: the row may lie far along a long line.
  double start_x = 0;
  if (row > 0) {
    if (row - 1 >= wrap_boundaries.size())
      return std::unexpected(std::size_t{0});
    const ShapedGlyph& start = glyph_at(layout, wrap_boundaries[row - 1]);
    start_index = start.index;
    start_x = exact_x(start);
  }
  std::size_t end_index = layout.len;
  double end_x = exact_width(layout);
  if (row < wrap_boundaries.size()) {
    const ShapedGlyph& end = glyph_at(layout, wrap_boundaries[row]);
    end_index = end.index;
    end_x = exact_x(end);
  }
  // Glyph positions run along the unwrapped line, so the row's start is added first: x 12 in a row
  // starting at 30 is looked up at 42.
  const double x = static_cast<double>(point.x.value()) + start_x;
  if (less(x, start_x))
    return std::unexpected(start_index);
  // The row's end is exclusive, because the glyph at `end_x` already belongs to the next row.
  if (less_equal(end_x, x))
    return std::unexpected(end_index);
  if (match == IndexMatch::Closest)
    return closest_index_for_exact_x(layout, x);
  if (auto index = index_at_exact_x(layout, x))
    return *index;
  return std::unexpected(end_index);
}

}  // namespace fendrel

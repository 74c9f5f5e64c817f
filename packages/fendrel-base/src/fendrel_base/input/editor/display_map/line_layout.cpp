// Line layouts of the inputs: builders, hit tests, whitespace marks, paint.
#include "fendrel_base/input/editor/display_map/line_layout.h"

#include <cmath>
#include <limits>

#include "fendrel_base/input/base/last_layout.h"

namespace fendrel_base::input {

using fendrel::Pixels;
using fendrel::Point;
using fendrel::ShapedLine;

namespace {

// Pixel values compare in the IEEE total order: −0 below +0, NaNs at the
// ends by sign. Positions can carry −0 (a negated 0 offset); the order gives
// it one fixed place, left of (above) +0, and NaN never slips through a
// comparison.
bool less(Pixels a, Pixels b) { return fendrel::total_cmp(a.value(), b.value()) < 0; }
bool less_eq(Pixels a, Pixels b) { return fendrel::total_cmp(a.value(), b.value()) <= 0; }
// Zero of either sign is not positive, but a NaN with a clear sign bit is, because it sorts above
// every number. `alignment_offset` and `columns_past_line_end` therefore test for it separately.
bool positive(Pixels a) { return less(Pixels(0.0f), a); }

// The row whose band [i × h, (i + 1) × h) holds y, with its top.
struct RowHit {
  std::size_t row = 0;
  // Bytes in all rows above this one; added to an index within the row it gives the index in the
  // whole line.
  std::size_t prefix = 0;
  Pixels top;
};

// A y on a boundary belongs to the lower row: at line height 20, y 20 is in row 1. Anything above
// the first row, −0 included, or from the last bottom downwards gives none.
std::optional<RowHit> row_at_y(const LineLayout::Rows& rows, Pixels y, Pixels line_height) {
  Pixels top(0.0f);
  std::size_t prefix = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Pixels bottom = top + line_height;
    if (less_eq(top, y) && less(y, bottom))
      return RowHit{i, prefix, top};
    prefix += rows[i].len;
    top = bottom;
  }
  return std::nullopt;
}

std::size_t fragments_closest_index(const InputLine::Fragments& fragments, std::size_t row_len, Pixels x) {
  for (const InlineFragment& fragment : fragments) {
    // Takes the first fragment whose right edge is not left of x, so an x left of the whole row
    // lands in the first fragment, and one right of them all falls through to the row's end.
    if (!less_eq(x, fragment.x + fragment.width))
      continue;
    // A fragment without a shaped line cannot be entered, so x snaps to one of its ends by its
    // middle. For bytes 4 to 7 at x 10 with width 30, x 24 gives 4 and x 25 gives 7.
    if (!fragment.line)
      return less(x - fragment.x, fragment.width / 2) ? fragment.start : fragment.end;
    return fragment.start + fragment.line->closest_index_for_x(x - fragment.x);
  }
  return row_len;
}

}  // namespace

InputLine InputLine::shaped(ShapedLine line) {
  InputLine row;
  row.text = line.text;
  row.len = line.len();
  row.width = line.width();
  // Moved last, because the text, length and width above are read from the line.
  row.content = std::move(line);
  return row;
}

InputLine InputLine::fragments(fendrel::SharedString text, Fragments fragments, std::size_t len, Pixels width) {
  InputLine row;
  row.text = std::move(text);
  row.content = std::move(fragments);
  row.len = len;
  row.width = width;
  return row;
}

Pixels InputLine::x_for_index(std::size_t index) const {
  if (const auto* shaped = std::get_if<ShapedLine>(&content))
    return shaped->x_at_index(index);
  for (const InlineFragment& fragment : std::get<Fragments>(content)) {
    // An index on the boundary of two fragments belongs to the later one, so its x is that
    // fragment's left edge.
    if (fragment.end <= index)
      continue;
    // An index strictly inside an unshaped fragment shows at its right edge: for bytes 4 to 7 at x
    // 10 with width 30, index 4 gives 10, while 5 and 6 give 40.
    if (!fragment.line)
      return index > fragment.start ? fragment.x + fragment.width : fragment.x;
    // An index before the fragment's start counts as its start, which also keeps the unsigned
    // subtraction from wrapping.
    const std::size_t local = index > fragment.start ? index - fragment.start : 0;
    return fragment.x + fragment.line->x_at_index(local);
  }
  return width;
}

std::optional<std::size_t> InputLine::index_for_x(Pixels x) const {
  // A shaped row picks the glyph starting at or left of x, without rounding.
  if (const auto* shaped = std::get_if<ShapedLine>(&content))
    return fendrel::index_at_x(*shaped->layout, x);
  // Testing the sign bit turns away −0 along with negative values, and a NaN without the sign bit
  // sorts past the width. An x exactly at the width is still accepted.
  if (std::signbit(x.value()) || less(width, x))
    return std::nullopt;
  return fragments_closest_index(std::get<Fragments>(content), len, x);
}

std::size_t InputLine::closest_index_for_x(Pixels x) const {
  if (const auto* shaped = std::get_if<ShapedLine>(&content))
    return shaped->closest_index_for_x(x);
  return fragments_closest_index(std::get<Fragments>(content), len, x);
}

// The room left beside this row, halved for centring: a 60 wide row in a width of 100 moves by 20
// when centred and by 40 when right-aligned. A row wider than the space, or no given width, stays
// at 0.
Pixels InputLine::fragments_offset(fendrel::TextAlign align, std::optional<Pixels> align_width) const {
  Pixels room = align_width ? *align_width - width : Pixels(0.0f);
  if (!positive(room))
    room = Pixels(0.0f);
  if (align == fendrel::TextAlign::Center)
    return room / 2;
  if (align == fendrel::TextAlign::Right)
    return room;
  return Pixels(0.0f);
}

void InputLine::paint_pass(fendrel::TextAlign align, std::optional<Pixels> align_width, bool background,
                           fendrel::Window& window, fendrel::App& app, Point<Pixels> origin,
                           Pixels line_height) const {
  // One helper serves both passes, so backgrounds and text are placed by the same arithmetic and
  // cannot drift apart.
  const auto paint_one = [&](const ShapedLine& line, Point<Pixels> at, fendrel::TextAlign line_align,
                             std::optional<Pixels> line_align_width) {
    if (background)
      line.paint_background(at, line_height, line_align, line_align_width, window, app);
    else
      (void)line.paint(at, line_height, line_align, line_align_width, window, app);
  };
  if (const auto* shaped = std::get_if<ShapedLine>(&content)) {
    paint_one(*shaped, origin, align, align_width);
    return;
  }
  // The row is aligned as a whole here, so its fragments are painted left-aligned with no width;
  // aligning each one again would shift it twice. Fragments without a shaped line paint nothing in
  // this pass.
  const Pixels offset = fragments_offset(align, align_width);
  for (const InlineFragment& fragment : std::get<Fragments>(content))
    if (fragment.line)
      paint_one(*fragment.line, Point<Pixels>{origin.x + offset + fragment.x, origin.y}, fendrel::TextAlign::Left,
                std::nullopt);
}

LineLayout LineLayout::with_lines(std::vector<ShapedLine> rows) && {
  std::vector<InputLine> converted;
  converted.reserve(rows.size());
  for (ShapedLine& row : rows)
    converted.push_back(InputLine::shaped(std::move(row)));
  return std::move(*this).with_inline_lines(std::move(converted));
}

// Replaces the rows and derives both totals from them: `len` is the sum of the row lengths and
// `width` the widest row. Rows of 5 and 3 bytes, 40 and 25 wide, give 8 and 40. Like the other
// builders it consumes the layout it is called on, so the caller must use the returned one.
LineLayout LineLayout::with_inline_lines(std::vector<InputLine> rows) && {
  lines.clear();
  len = 0;
  width = Pixels(0.0f);
  for (InputLine& row : rows) {
    len += row.len;
    if (less(width, row.width))
      width = row.width;
    lines.push_back(std::move(row));
  }
  return std::move(*this);
}

// Measures marks against `lines`, so the rows have to be set first; marks made for other rows
// would carry wrong positions.
LineLayout LineLayout::with_whitespaces(std::optional<WhitespaceIndicators> indicators) && {
  whitespace_indicators = std::move(indicators);
  if (!whitespace_indicators)
    return std::move(*this);
  const Pixels space_width = whitespace_indicators->space_marker.width();
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const InputLine& row = lines[n];
    const std::string_view text = row.text;
    // Space and tab are single bytes that never occur inside a multi-byte
    // character, so a byte scan finds exactly the characters.
    for (std::size_t b = 0; b < text.size(); ++b) {
      if (text[b] != ' ' && text[b] != '\t')
        continue;
      // Positions count from the row's own left edge; `paint` adds the origin and the wrap indent.
      const Pixels x0 = row.x_for_index(b);
      if (text[b] == '\t') {
        whitespace_marks.push_back(WhitespaceMark{n, x0, true});
        continue;
      }
      const Pixels x1 = row.x_for_index(b + 1);
      // Centres the marker over the space: a space from 10 to 18 with a marker 4 wide puts it at
      // 14 - 2 = 12. A tab mark instead sits at the tab's left edge.
      whitespace_marks.push_back(WhitespaceMark{n, (x0 + x1) / 2 - space_width / 2, false});
    }
  }
  return std::move(*this);
}

// One shift for all rows, taken from the widest: with an alignment width of 200 and a layout width
// of 120 it is 40 centred and 80 right-aligned. The hit tests subtract it and `position_for_index`
// adds it, so the two directions must keep using the same value.
Pixels LineLayout::alignment_offset(const LastLayout& last) const {
  Pixels offset(0.0f);
  if (last.text_align == fendrel::TextAlign::Center)
    offset = (last.alignment_width - width) / 2;
  else if (last.text_align == fendrel::TextAlign::Right)
    offset = last.alignment_width - width;
  // Not finite or not positive: the rows stay at the left edge.
  if (!positive(offset) || !std::isfinite(offset.value()))
    return Pixels(0.0f);
  return offset;
}

namespace {

// The row under `point` and the point's x within that row, past the
// alignment offset and, on continuation rows, the wrap indent.
struct RowPoint {
  RowHit hit;
  Pixels x;
};
std::optional<RowPoint> row_point(const LineLayout& layout, const LastLayout& last, Point<Pixels> point) {
  if (layout.lines.empty())
    return std::nullopt;
  const auto hit = row_at_y(layout.lines, point.y, last.line_height);
  if (!hit)
    return std::nullopt;
  // Undoes what placing a row adds. With an alignment offset of 20 and a wrap indent of 16, x 50
  // becomes 30 on the first row and 14 on later ones.
  return RowPoint{*hit, point.x - layout.alignment_offset(last) - (hit->row > 0 ? layout.wrap_indent : Pixels(0.0f))};
}

}  // namespace

std::optional<std::size_t> LineLayout::index_for_position(const LastLayout& last, Point<Pixels> point) const {
  const std::optional<RowPoint> at = row_point(*this, last, point);
  if (!at)
    return std::nullopt;
  // The strict lookup: a point beside the row's text can give none here, where
  // `closest_index_for_position` would settle on a nearby index.
  const auto index = lines[at->hit.row].index_for_x(at->x);
  if (!index)
    return std::nullopt;
  return at->hit.prefix + *index;
}

// `affinity` settles an index on a soft-wrap boundary, which is both the end of one row and the
// start of the next. With rows of 5 and 3 bytes, index 5 gives the end of the first row when it is
// true and the start of the second when it is false. An index past the last row gives none.
std::optional<Point<Pixels>> LineLayout::position_for_index(std::size_t index, const LastLayout& last,
                                                            bool affinity) const {
  const Pixels offset = alignment_offset(last);
  std::size_t row_start = 0;
  Pixels top(0.0f);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t n = lines[i].len;
    bool matches = false;
    // An empty row can hold only its own start; the half-open test further down would never match
    // it.
    if (n == 0)
      matches = index == row_start;
    else if (i + 1 == lines.size() || affinity)
      matches = row_start <= index && index <= row_start + n;
    else
      matches = row_start <= index && index < row_start + n;
    if (matches) {
      const Pixels x = offset + lines[i].x_for_index(index - row_start) + (i > 0 ? wrap_indent : Pixels(0.0f));
      return Point<Pixels>{x, top};
    }
    row_start += n;
    top += last.line_height;
  }
  return std::nullopt;
}

// Has no y to go by, so it picks the first row wide enough to reach x and answers within it; if
// none reaches that far, the result is the end of the line. With rows of 5 and 3 bytes, 40 and 60
// wide and no indent, x 50 falls in the second row, and 5 is added to the index found there.
std::size_t LineLayout::closest_index_for_x(const LastLayout& last, Pixels x) const {
  if (lines.empty())
    return 0;
  x -= alignment_offset(last);
  std::size_t row = 0;
  std::size_t sum = 0;
  if (!less_eq(x, lines[0].width)) {
    sum = lines[0].len;
    if (lines.size() == 1)
      return sum;
    for (row = 1; row < lines.size(); ++row) {
      // Continuation rows start at the wrap indent, so their right edge includes it; once the row
      // is chosen, the indent comes off x to make it local.
      if (less_eq(x, lines[row].width + wrap_indent)) {
        x -= wrap_indent;
        break;
      }
      sum += lines[row].len;
    }
    if (row == lines.size())
      return sum;
  }
  return sum + lines[row].closest_index_for_x(x);
}

std::optional<std::pair<std::size_t, bool>> LineLayout::closest_index_for_position(const LastLayout& last,
                                                                                   Point<Pixels> point) const {
  const std::optional<RowPoint> at = row_point(*this, last, point);
  if (!at)
    return std::nullopt;
  const InputLine& row = lines[at->hit.row];
  const std::size_t local = row.closest_index_for_x(at->x);
  // Tells apart the two places that share an index at a soft wrap, and can be passed on as
  // `affinity` to `position_for_index`. With rows of 5 and 3 bytes, a point past the first row's
  // text gives 5 and true, and one at the start of the second gives 5 and false.
  const bool at_row_end = at->hit.row + 1 < lines.size() && local == row.len;
  return std::pair{at->hit.prefix + local, at_row_end};
}

std::uint64_t LineLayout::columns_past_line_end(const LastLayout& last, Point<Pixels> point) const {
  const auto hit = row_at_y(lines, point.y, last.line_height);
  // Only the last row has free space after the line's end; on earlier rows the text goes on below,
  // so the answer is 0.
  if (!hit || hit->row + 1 != lines.size())
    return 0;
  // Guards the division below against a zero, negative or non-finite space width.
  if (!positive(last.space_width) || !std::isfinite(last.space_width.value()))
    return 0;
  const Pixels indent = hit->row > 0 ? wrap_indent : Pixels(0.0f);
  const Pixels d = point.x - alignment_offset(last) - indent - lines[hit->row].width;
  if (std::isnan(d.value()) || !positive(d))
    return 0;
  // Rounds to the nearest whole column, halves upwards: 20 past the end with spaces 8 wide is 2.5,
  // which gives 3.
  const double columns = std::round(static_cast<double>(d.value()) / static_cast<double>(last.space_width.value()));
  // 2^64 and above (an infinite x too) saturate rather than wrap.
  constexpr double limit = 18446744073709551616.0;
  // Converting a double that does not fit the integer type is undefined in C++, so the limit has
  // to be tested before the cast.
  if (!(columns < limit))
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(columns);
}

void LineLayout::paint(fendrel::TextAlign align, std::optional<Pixels> align_width, fendrel::Window& window,
                       fendrel::App& app, Point<Pixels> origin, Pixels line_height) const {
  // Rows stack at multiples of the line height, and every row after the first starts at the wrap
  // indent: with height 20 and indent 16, row 2 begins 16 right of and 40 below the origin.
  const auto row_origin = [&](std::size_t row, Pixels x) {
    return Point<Pixels>{origin.x + x + (row > 0 ? wrap_indent : Pixels(0.0f)),
                         origin.y + line_height * static_cast<float>(row)};
  };
  // Passes false for `background`, so this paints text only; backgrounds need their own call of
  // `paint_pass`.
  for (std::size_t i = 0; i < lines.size(); ++i)
    lines[i].paint_pass(align, align_width, false, window, app, row_origin(i, Pixels(0.0f)), line_height);
  if (!whitespace_indicators)
    return;
  // Runs after all rows are painted, so the marks are drawn later than the text.
  for (const WhitespaceMark& mark : whitespace_marks) {
    // A copy shares the shaped layout; painting it at each mark costs no
    // shaping.
    const ShapedLine marker =
        mark.is_tab ? whitespace_indicators->tab_marker : whitespace_indicators->space_marker;
    (void)marker.paint(row_origin(mark.row, mark.x), line_height, align, align_width, window, app);
  }
}

}  // namespace fendrel_base::input

// The input state's geometry (state.h): pointers resolved to offsets,
// scrolling a place into view, clamping and storing the scroll offset, the
// bounds the element laid the input out in, and cursors added or a word
// selected at a place.
// Everything answers from the last paint and falls back before it.
#include <algorithm>
#include <cmath>

#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/base/state_helpers.h"

namespace fendrel_base::input {

using fendrel::Bounds;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;

namespace {

// A line's height counts its soft-wrapped rows: three rows at 20 px make 60 px.
Pixels rows_height(const LastLayout& last, const LineLayout& line) {
  return last.line_height * static_cast<float>(line.lines.size());
}

// How far past the left edge centred and right-aligned text may scroll.
Pixels alignment_slack(fendrel::TextAlign align) {
  return align == fendrel::TextAlign::Left ? px(0) : px(-2);
}

}  // namespace

// Turns a window point into a text offset by walking the lines of the last layout downwards. An
// empty text or a missing layout gives the default position. The third field counts the columns by
// which the point lies past the line's end; single-line inputs leave it 0 and ignore the point's
// y.
template <class M>
MousePosition InputBaseState<M>::resolve_mouse_position(Point<Pixels> point) const {
  if (m_text.is_empty() || !m_last_bounds || !m_last_layout)
    return {};
  const LastLayout& last = *m_last_layout;
  // Stands in when the layout holds no lines, so both modes then fall through to the end of the
  // text.
  const std::vector<LineLayout> no_lines;
  const std::vector<LineLayout>& lines = last.lines ? *last.lines : no_lines;
  // Line starts and hits count in the laid-out text; each result has to pass through here to
  // become an offset into `m_text`.
  auto offset_of = [&](std::size_t index) { return laid_out_offset(index); };
  const Pixels x = point.x - m_last_bounds->origin.x - last.text_left;

  if constexpr (std::is_same_v<M, InputMode>) {
    if (lines.empty() || last.line_starts.empty())
      return {m_text.len(), false, 0};
    return {offset_of(last.line_starts[0] + lines[0].closest_index_for_x(last, x)), false, 0};
  } else {
    const Pixels y0 = point.y - m_last_bounds->origin.y;
    // The shortest of the three lists bounds the walk, so one index is valid in all of them.
    const std::size_t count = std::min({last.visible_rows.size(), lines.size(), last.line_starts.size()});
    Pixels top = last.first_line_top;
    for (std::size_t i = 0; i < count; ++i) {
      const LineLayout& line = lines[i];
      // The line's own coordinates: with a first line two rows of 20 px high starting at 0, a
      // point at y 50 misses it and reaches the second line at y 10.
      const Point<Pixels> at{x, y0 - top};
      if (std::optional<std::pair<std::size_t, bool>> hit = line.closest_index_for_position(last, at))
        return {offset_of(last.line_starts[i] + hit->first), hit->second,
                static_cast<std::size_t>(line.columns_past_line_end(last, at))};
      // Tested after the hit test failed: a negative y means the point lies above this line, so
      // its start is the answer. A point further down goes on to the next line.
      if (at.y < px(0))
        return {offset_of(last.line_starts[i]), false, 0};
      top += rows_height(last, line);
    }
    // From here the point is below every line walked. The size test keeps the index into
    // `line_starts` below in range.
    if (lines.empty() || last.line_starts.size() < lines.size())
      return {m_text.len(), false, 0};
    const LineLayout& line = lines.back();
    // The pointer's x is measured against the last wrapped row, where the line ends: for three
    // rows of 20 px that row's top is 40.
    const Pixels last_row_top =
        std::max(px(0), last.line_height * static_cast<float>(line.lines.size() > 0 ? line.lines.size() - 1 : 0));
    return {offset_of(last.line_starts[lines.size() - 1] + line.len), false,
            static_cast<std::size_t>(line.columns_past_line_end(last, {x, last_row_top}))};
  }
}

// Computes the scroll offset that brings `offset` into view and leaves it in
// `m_pending_scroll_offset`; the scroll handle itself is read but not moved here. Scroll offsets
// are zero or negative, so the visible part of the content runs from `-current.y` to `h -
// current.y`.
template <class M>
void InputBaseState<M>::scroll_to_with_padding(std::size_t offset, ScrollRule rule, bool context_margin, Cx& cx) {
  // Stored before the layout check, so the request is kept even when nothing can be computed yet.
  m_last_scroll_request = ScrollRequest{offset, rule, context_margin};
  if (!m_last_layout || !m_last_bounds)
    return;
  const LastLayout& last = *m_last_layout;
  const Point<Pixels> current = m_scroll_handle.offset();
  const Pixels lh = last.line_height;
  offset = std::min(offset, m_text.len());
  const TextPoint place = offset_to_point(m_text, offset);
  // Vertical distance counts display rows, not text lines, because soft wrapping lets one line
  // fill several.
  const DisplayPosition shown = m_display_map.buffer_pos_to_display_pos(place.row, place.column);
  const Pixels y = lh * static_cast<float>(shown.row);

  // Horizontally, the caret with a little room to its side.
  Pixels nx = current.x;
  // A row outside the last layout has no known x, so the horizontal offset then stays as it is.
  if (!last.visible_rows.empty() && last.lines) {
    const Pixels pad = last.text_align == fendrel::TextAlign::Left     ? px(10)
                       : last.text_align == fendrel::TextAlign::Center ? px(2)
                                                                       : px(0);
    const std::size_t count = std::min({last.visible_rows.size(), last.lines->size(), last.line_starts.size()});
    for (std::size_t i = 0; i < count; ++i) {
      if (last.visible_rows[i] != place.row)
        continue;
      const std::size_t shown = laid_out_index(offset);
      // The test keeps the unsigned subtraction from wrapping round.
      const std::size_t index = shown > last.line_starts[i] ? shown - last.line_starts[i] : 0;
      if (std::optional<Point<Pixels>> p = (*last.lines)[i].position_for_index(index, last, false)) {
        // With 200 px of room, no scroll and a pad of 10, a caret at x 250 gives 200 - 250 - 10 =
        // -60 and so shows at 190.
        const Pixels w = m_last_bounds->size.width - last.text_left;
        if (p->x - pad < -current.x)
          nx = pad - p->x;
        else if (p->x + pad > w - current.x)
          nx = w - p->x - pad;
      }
      break;
    }
  }

  // Vertically, a margin of rows that counts the caret's own.
  Pixels margin = lh;
  if constexpr (is_editor_mode<M>) {
    if (context_margin && !m_layout_mode.auto_grow()) {
      // A zero line height makes the quotient infinite or NaN; it then counts as no rows.
      const float fitting = std::floor(m_last_bounds->size.height.value() / lh.value());
      const float rows = std::isfinite(fitting) && fitting > 0 ? fitting : 0;
      margin = m_scroll_context_rows ? lh * static_cast<float>(*m_scroll_context_rows)
               : rows >= 24          ? lh * 3.0f
                                     : lh;
      // At most half the rows that fit, or the margins at top and bottom would compete: with 10
      // rows, a setting of 8 becomes 5.
      margin = std::min(margin, lh * (rows * 0.5f));
    }
  } else {
    (void)context_margin;
  }
  const Pixels h = m_last_bounds->size.height;
  Pixels ny = current.y;
  // With 20 px rows, a 60 px margin and a 480 px view scrolled to 0, a caret row at y 600 gives
  // 480 - 600 - 60 = -180. The row shows at 420 with two rows below it.
  if (y + lh - margin < -current.y)
    ny = margin - y - lh;
  else if (y + margin > h - current.y)
    ny = h - y - margin;
  // A directional rule drops a move the other way: under `TowardsStart` the offset may only rise,
  // under `TowardsEnd` only fall.
  if ((rule == ScrollRule::TowardsStart && !(ny > current.y)) || (rule == ScrollRule::TowardsEnd && !(ny <= current.y)))
    ny = current.y;

  // Content shorter than the input makes the lower limit 0, which rules out vertical scrolling.
  const Pixels min_y = std::min(px(0), m_input_bounds.size.height - m_content_size.height);
  ny = std::clamp(ny, min_y, px(0));
  // Near the line's start the pad would push the offset above 0: x 3 with a pad of 10 gives 7, cut
  // to 0.
  nx = std::min(nx, px(0));
  m_pending_scroll_offset = Point<Pixels>{nx, ny};
  cx.notify();
}

template <class M>
Point<Pixels> InputBaseState<M>::clamp_scroll_offset(Point<Pixels> offset) const {
  // Content 300 px wide in a 200 px input may scroll from -100 to 0, or from -102 when centred.
  const Pixels min_x = alignment_slack(m_text_align) + std::min(px(0), m_input_bounds.size.width - m_content_size.width);
  const Pixels min_y = std::min(px(0), m_input_bounds.size.height - m_content_size.height);
  return {std::clamp(offset.x, std::min(min_x, px(0)), px(0)), std::clamp(offset.y, min_y, px(0))};
}

// Without an offset the current one is clamped again, which pulls it back into range after the
// content or the bounds changed. Single-line inputs are held at y 0.
template <class M>
void InputBaseState<M>::update_scroll_offset(std::optional<Point<Pixels>> offset, Cx& cx) {
  const Point<Pixels> current = m_scroll_handle.offset();
  Point<Pixels> next;
  if constexpr (std::is_same_v<M, InputMode>) {
    const Pixels slack = alignment_slack(m_text_align);
    const Pixels min_x = std::min(slack, m_input_bounds.size.width - m_content_size.width + slack);
    next = {std::clamp(offset ? offset->x : current.x, std::min(min_x, px(0)), px(0)), px(0)};
  } else {
    next = clamp_scroll_offset(offset.value_or(current));
  }
  // An unchanged offset must not notify.
  if (next == current)
    return;
  m_scroll_handle.set_offset(next);
  cx.notify();
}

template <class M>
void InputBaseState<M>::set_input_bounds(Bounds<Pixels> bounds, Cx& cx) {
  const Pixels old_width = m_input_bounds.size.width;
  m_input_bounds = bounds;
  // Wrapping depends on the width, so a change of height or position is stored without a new wrap
  // or a notification.
  if (old_width == bounds.size.width || !m_last_layout)
    return;
  // The map has to wrap again before its display rows are counted for the layout mode.
  m_display_map.on_layout_changed(m_soft_wrap ? m_last_layout->wrap_width : std::nullopt, cx.app());
  m_layout_mode.set_rows(m_display_map.display_row_count());
  cx.notify();
}

// Adds a caret unless the place is already taken. A selection covers its start but not its end:
// with 3 to 7 selected, 3 and 6 are refused while 7 gets a caret.
template <class M>
void InputBaseState<M>::add_cursor_at(std::size_t offset, Cx& cx) {
  offset = std::min(offset, m_text.len());
  for (const CursorSelection& selection : m_selections) {
    if ((selection.start <= offset && offset < selection.end) || (selection.is_empty() && selection.start == offset))
      return;
  }
  m_history.set_merge_blocked(true);
  CursorSelection caret = state_detail::caret_at(offset, static_cast<std::size_t>(m_next_selection_id++));
  if (m_last_layout && m_last_layout->lines) {
    const std::size_t row = m_text.line_of_offset(offset);
    const LastLayout& last = *m_last_layout;
    const std::size_t count = std::min({last.visible_rows.size(), last.lines->size(), last.line_starts.size()});
    for (std::size_t i = 0; i < count; ++i) {
      if (last.visible_rows[i] != row)
        continue;
      const std::size_t shown = laid_out_index(offset);
      const std::size_t index = shown > last.line_starts[i] ? shown - last.line_starts[i] : 0;
      // Records the caret's x and column as its preferred place; this needs the caret's row to be
      // in the last layout.
      if (std::optional<Point<Pixels>> p = (*last.lines)[i].position_for_index(index, last, false))
        caret.preferred_column = PreferredColumn{p->x.value(), offset_to_point(m_text, offset).column};
      break;
    }
  }
  m_selections.list().push_back(caret);
  cx.notify();
}

// Selects what a double click at `offset` would. When there is no such range, selections and undo
// history stay untouched.
template <class M>
void InputBaseState<M>::select_word(std::size_t offset, Cx& cx) {
  const std::optional<fendrel::ByteRange> word = double_click_range(m_text, m_masked, std::min(offset, m_text.len()));
  if (!word)
    return;
  m_history.set_merge_blocked(true);
  // The other cursors go; the primary one survives and takes the new range.
  m_selections = Selections({m_selections.primary()});
  const fendrel::ByteRange range = normalize_token_range(word->start, word->end);
  CursorSelection& primary = m_selections.primary();
  primary.start = range.start;
  primary.end = range.end;
  // Copied after the range is written, so the origin holds the whole word, not the former caret.
  m_selection_origin = primary;
  cx.notify();
}

// The member templates are defined in this source file, so other files can link to them only
// through these explicit instantiations; a member added above needs its line here.
#define FENDREL_BASE_GEOMETRY_MEMBERS(M)                                                                       \
  template MousePosition InputBaseState<M>::resolve_mouse_position(Point<Pixels>) const;                     \
  template void InputBaseState<M>::scroll_to_with_padding(std::size_t, ScrollRule, bool, InputBaseState<M>::Cx&); \
  template Point<Pixels> InputBaseState<M>::clamp_scroll_offset(Point<Pixels>) const;                        \
  template void InputBaseState<M>::update_scroll_offset(std::optional<Point<Pixels>>, InputBaseState<M>::Cx&); \
  template void InputBaseState<M>::set_input_bounds(Bounds<Pixels>, InputBaseState<M>::Cx&);                \
  template void InputBaseState<M>::add_cursor_at(std::size_t, InputBaseState<M>::Cx&);                         \
  template void InputBaseState<M>::select_word(std::size_t, InputBaseState<M>::Cx&);

FENDREL_BASE_GEOMETRY_MEMBERS(InputMode)
FENDREL_BASE_GEOMETRY_MEMBERS(TextareaMode)
FENDREL_BASE_GEOMETRY_MEMBERS(EditorMode)

#undef FENDREL_BASE_GEOMETRY_MEMBERS

}  // namespace fendrel_base::input

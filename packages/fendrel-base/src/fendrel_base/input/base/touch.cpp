// The input state's touch selection (state.h): a long press selects the word
// under the finger and shows two handles, lifting the finger shows the edit
// menu, and dragging a handle moves its end of the selection, scrolling a
// text area or code editor while the handle is held near its top or bottom
// edge. The overlay that draws the handles and the menu lives with the
// components; the input keeps the record and answers it.
#include <optional>
#include <type_traits>
#include <utility>

#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel_base::input {

using fendrel::Bounds;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::Window;

namespace {

template <class M>
inline constexpr bool touch_single_line = std::is_same_v<M, InputMode>;

template <class M>
fendrel::ByteRange touch_primary_range(const InputBaseState<M>& input) {
  const CursorSelection& primary = input.selections().primary();
  return {primary.start, primary.end};
}

// Whether a caret of `line_height` at `at` lies in the view: overlapping it
// vertically (both tests strict) and within it horizontally (edges count).
bool touch_caret_in_view(Point<Pixels> at, Pixels line_height, Bounds<Pixels> view) {
  const Pixels top = view.origin.y;
  const Pixels bottom = view.origin.y + view.size.height;
  const Pixels left = view.origin.x;
  const Pixels right = view.origin.x + view.size.width;
  return at.y + line_height > top && at.y < bottom && left <= at.x && at.x <= right;
}

}  // namespace

template <class M>
bool InputBaseState<M>::on_long_press(const fendrel::LongPressEvent& event, Window& window, Cx& cx) {
  switch (event.phase) {
    case fendrel::TouchPhase::Started: {
      if (m_disabled)
        return false;
      window.focus(m_focus_handle);
      GlobalState::suppress_text_selection(cx.app());
      m_history.set_merge_blocked(true);
      if constexpr (is_editor_mode<M>)
        m_extras.inline_completion.clear();
      hide_touch_selection();
      const MousePosition at = resolve_mouse_position(event.origin);
      collapse_to(at.offset);
      select_word(at.offset, cx);
      const CursorSelection& primary = m_selections.primary();
      // A press on white space, or past the last word, leaves a caret.
      if (primary.is_empty() || is_white_space_only(m_text, primary.start, primary.end)) {
        move_to_with_affinity(at.offset, at.affinity, window, cx);
        m_selection_origin.reset();
      }
      m_selecting = true;
      m_touch_range = touch_primary_range(*this);
      cx.notify();
      return true;
    }
    case fendrel::TouchPhase::Moved: {
      const MousePosition at = resolve_mouse_position(event.position);
      if (m_selection_origin)
        select_to_with_affinity(at.offset, at.affinity, cx);
      else
        move_to_with_affinity(at.offset, at.affinity, window, cx);
      m_touch_range = touch_primary_range(*this);
      cx.notify();
      return true;
    }
    case fendrel::TouchPhase::Ended:
    case fendrel::TouchPhase::Cancelled:
      m_selecting = false;
      m_selection_origin.reset();
      if (m_touch_range)
        m_touch_menu_visible = true;
      cx.notify();
      return true;
  }
  std::unreachable();
}

template <class M>
std::optional<TouchSelection> InputBaseState<M>::touch_selection() const {
  if (!m_touch_range || *m_touch_range != touch_primary_range(*this) || !m_last_layout || !m_last_bounds)
    return std::nullopt;
  const LastLayout& last = *m_last_layout;
  const Pixels line_height = last.line_height;
  const Bounds<Pixels>& view = m_input_bounds;
  // An end scrolled out of the laid-out lines parks its caret: the start
  // just above the view, the end on its bottom edge.
  auto place = [&](std::size_t offset, Point<Pixels> parked) -> Point<Pixels> {
    const std::size_t shown = laid_out_index(offset);
    if (shown < last.visible_bytes.start || shown > last.visible_bytes.end)
      return parked;
    const std::optional<LaidOutPosition> laid_out = line_and_position_for_offset(offset);
    if (!laid_out)
      return parked;
    return {m_last_bounds->origin.x + laid_out->point.x, m_last_bounds->origin.y + laid_out->point.y};
  };
  const Point<Pixels> start =
      place(m_touch_range->start, {view.origin.x, view.origin.y - line_height});
  const Point<Pixels> end =
      place(m_touch_range->end, {view.origin.x, view.origin.y + view.size.height});
  TouchSelection out;
  out.start = {start, {fendrel::px(0), line_height}};
  out.end = {end, {fendrel::px(0), line_height}};
  out.dragged = m_touch_drag_edge;
  out.start_visible = touch_caret_in_view(start, line_height, view);
  out.end_visible = touch_caret_in_view(end, line_height, view);
  out.menu_shown = m_touch_menu_visible;
  return out;
}

template <class M>
void InputBaseState<M>::keep_touch_selection(Cx& cx) {
  m_touch_range = touch_primary_range(*this);
  m_touch_menu_visible = true;
  m_touch_drag_edge.reset();
  cx.notify();
}

template <class M>
void InputBaseState<M>::begin_edge_drag(SelectionEdge edge, Point<Pixels> position, Cx& cx) {
  const std::optional<TouchSelection> touch = touch_selection();
  if (!touch)
    return;
  m_history.set_merge_blocked(true);
  m_selection_origin.reset();
  // The dragged end becomes the head, which every later move places.
  m_selections.primary().reversed = edge == SelectionEdge::Start;
  // The finger holds the handle below its caret; the drag aims at the
  // caret's middle so that the end does not jump a line at the first move.
  const Bounds<Pixels>& caret = edge == SelectionEdge::Start ? touch->start : touch->end;
  m_touch_drag_offset = {caret.origin.x - position.x,
                         caret.origin.y + caret.size.height * 0.5f - position.y};
  m_touch_drag_edge = edge;
  m_touch_menu_visible = false;
  cx.notify();
}

template <class M>
void InputBaseState<M>::update_edge_drag(Point<Pixels> position, Cx& cx) {
  if (!m_touch_drag_edge)
    return;
  const Point<Pixels> target{position.x + m_touch_drag_offset.x, position.y + m_touch_drag_offset.y};
  extend_edge_drag_to(target, cx);
  if constexpr (!touch_single_line<M>) {
    m_auto_scroll.pointer = target;
    auto_scroll_drag(target.y, [](Self& s, Point<Pixels> at, Cx& c) { s.extend_edge_drag_to(at, c); }, cx);
  }
}

template <class M>
void InputBaseState<M>::extend_edge_drag_to(Point<Pixels> target, Cx& cx) {
  if (!m_touch_drag_edge)
    return;
  const MousePosition at = resolve_mouse_position(target);
  if constexpr (is_editor_mode<M>)
    m_extras.inline_completion.clear();
  const CursorSelection before = m_selections.primary();
  const bool affinity_before = m_cursor_affinity;
  // The head goes to the place (out of tokens and CR LF pairs), turning
  // the selection round when it passes the other end.
  select_to_with_affinity(at.offset, at.affinity, cx);
  CursorSelection& primary = m_selections.primary();
  if (primary.is_empty()) {
    // A handle never collapses the selection: the move is undone.
    primary = before;
    m_cursor_affinity = affinity_before;
    return;
  }
  m_touch_drag_edge = primary.reversed ? SelectionEdge::Start : SelectionEdge::End;
  m_touch_range = fendrel::ByteRange{primary.start, primary.end};
  cx.notify();
}

template <class M>
void InputBaseState<M>::end_edge_drag(Cx& cx) {
  if (!m_touch_drag_edge)
    return;
  m_touch_drag_edge.reset();
  m_auto_scroll.stop();
  CursorSelection& primary = m_selections.primary();
  if (primary.is_empty())
    primary.reversed = false;
  m_touch_menu_visible = true;
  cx.notify();
}

template <class M>
void InputBaseState<M>::select_all_from_edit_menu(Window& window, Cx& cx) {
  const bool shown = m_touch_range.has_value();
  on_action_select_all(window, cx);
  if (!shown)
    return;
  m_touch_range = touch_primary_range(*this);
  m_touch_menu_visible = true;
  cx.notify();
}

template <class M>
bool InputBaseState<M>::hide_touch_selection() {
  const bool shown = m_touch_range.has_value();
  m_touch_range.reset();
  m_touch_drag_edge.reset();
  m_touch_menu_visible = false;
  return shown;
}

#define FENDREL_BASE_TOUCH_MEMBERS(M)                                                                          \
  template bool InputBaseState<M>::on_long_press(const fendrel::LongPressEvent&, Window&,                    \
                                                 InputBaseState<M>::Cx&);                                    \
  template std::optional<TouchSelection> InputBaseState<M>::touch_selection() const;                         \
  template void InputBaseState<M>::keep_touch_selection(InputBaseState<M>::Cx&);                               \
  template void InputBaseState<M>::begin_edge_drag(SelectionEdge, Point<Pixels>, InputBaseState<M>::Cx&);    \
  template void InputBaseState<M>::update_edge_drag(Point<Pixels>, InputBaseState<M>::Cx&);                  \
  template void InputBaseState<M>::extend_edge_drag_to(Point<Pixels>, InputBaseState<M>::Cx&);               \
  template void InputBaseState<M>::end_edge_drag(InputBaseState<M>::Cx&);                                     \
  template void InputBaseState<M>::select_all_from_edit_menu(Window&, InputBaseState<M>::Cx&);                \
  template bool InputBaseState<M>::hide_touch_selection();

FENDREL_BASE_TOUCH_MEMBERS(InputMode)
FENDREL_BASE_TOUCH_MEMBERS(TextareaMode)
FENDREL_BASE_TOUCH_MEMBERS(EditorMode)

#undef FENDREL_BASE_TOUCH_MEMBERS

}  // namespace fendrel_base::input

// The input state's pointer (state.h): presses by click count and
// modifiers, the drag that extends the selection (with its auto-scroll at
// the top and bottom edges), the release that ends it wherever the pointer
// is, and the wheel, whose whole-line steps glide and which hands events it
// cannot use to the scrollers around the input. A press also hides or
// answers the touch handles. Only the left and the right button reach it.
#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_base/auto_scroll/auto_scroll.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel_base::input {

using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::Window;

namespace {

template <class M>
inline constexpr bool ptr_single_line = std::is_same_v<M, InputMode>;

// The offset the wheel may reach: a single-line input scrolls along x only.
template <class M>
Point<Pixels> ptr_clamp(const InputBaseState<M>& input, Point<Pixels> offset) {
  const Point<Pixels> clamped = input.clamp_scroll_offset(offset);
  if constexpr (ptr_single_line<M>)
    return {clamped.x, px(0)};
  else
    return clamped;
}

// Extends the pointer selection to `position`: a column from the column
// anchor, else the primary head alone. A single-line input has no columns.
template <class M>
void ptr_extend_to(InputBaseState<M>& input, Point<Pixels> position, typename InputBaseState<M>::Cx& cx) {
  const MousePosition at = input.resolve_mouse_position(position);
  if (const auto& anchor = input.column_anchor()) {
    if constexpr (!ptr_single_line<M>)
      input.build_columnar_selection(anchor->first, anchor->second, at.offset, at.columns_past_end, cx);
    return;
  }
  input.select_to_with_affinity(at.offset, at.affinity, cx);
}

// Asks the window's next frame for one glide step, unless one is asked for.
template <class M>
void ptr_request_glide(fendrel::ScrollGlide& glide, Window& window, typename InputBaseState<M>::Cx& cx) {
  if (glide.frame_requested())
    return;
  glide.set_frame_requested(true);
  cx.on_next_frame(window, [](InputBaseState<M>& s, Window& w, typename InputBaseState<M>::Cx& c) {
    s.glide_scroll(w, c);
  });
}

}  // namespace

template <class M>
void InputBaseState<M>::on_mouse_down(const fendrel::MouseDownEvent& event, Window& window, Cx& cx) {
  // A chip or another element inside the text took the press.
  if (window.default_prevented())
    return;
  m_history.set_merge_blocked(true);
  GlobalState::suppress_text_selection(cx.app());
  if constexpr (is_editor_mode<M>)
    m_extras.inline_completion.clear();
  const MousePosition at = resolve_mouse_position(event.position);
  // A tap inside the handles brings the edit menu back and nothing else.
  if (event.button == fendrel::MouseButton::Left && event.click_count == 1) {
    const std::optional<TouchSelection> touch = touch_selection();
    const CursorSelection& primary = m_selections.primary();
    if (touch && touch->start != touch->end && primary.start < at.offset && at.offset < primary.end) {
      m_touch_menu_visible = true;
      cx.notify();
      return;
    }
  }
  if (hide_touch_selection())
    cx.notify();
  if (m_marked_range && m_marked_range->end <= m_marked_range->start)
    m_marked_range.reset();
  m_selecting = true;
  // A control-click on the definition link follows it instead of placing
  // the caret; the touch handles and an empty composition went before, as
  // for any other press.
  if constexpr (is_editor_mode<M>) {
    if (input::handle_click_hover_definition(*this, event, at.offset, window, cx))
      return;
  }

  if (event.button == fendrel::MouseButton::Right) {
    if (!m_context_menu_enabled)
      return;
    const CursorSelection& primary = m_selections.primary();
    if (at.offset < primary.start || at.offset >= primary.end)
      move_to_with_affinity(at.offset, false, window, cx);
    m_pending_right_click = std::pair{event.position, at.offset};
    return;
  }
  if (event.button != fendrel::MouseButton::Left)
    return;

  if (event.click_count >= 3) {
    m_selections = Selections({m_selections.primary()});
    const fendrel::ByteRange line =
        ptr_single_line<M> ? fendrel::ByteRange{0, m_text.len()} : TextSelector::line_range(m_text, at.offset);
    const fendrel::ByteRange range = normalize_token_range(line.start, line.end);
    CursorSelection& primary = m_selections.primary();
    primary.start = range.start;
    primary.end = range.end;
    primary.reversed = false;
    primary.preferred_column.reset();
    m_cursor_affinity = false;
    m_selection_origin.reset();
    cx.notify();
    return;
  }
  if (event.click_count == 2) {
    select_word(at.offset, cx);
    // A double tap keeps the word under handles, as a long press would.
    if (GlobalState::is_touch_press(cx.app()))
      keep_touch_selection(cx);
    return;
  }
  if constexpr (!ptr_single_line<M>) {
    if (event.modifiers.alt) {
      if (event.modifiers.shift || event.modifiers.control) {
        m_column_anchor = std::pair{at.offset, at.columns_past_end};
        m_selecting = true;
        move_to_with_affinity(at.offset, at.affinity, window, cx);
      } else {
        add_cursor_at(at.offset, cx);
        m_column_anchor = std::pair{at.offset, at.columns_past_end};
      }
      return;
    }
  }
  if (event.modifiers.shift)
    select_to_with_affinity(at.offset, at.affinity, cx);
  else
    move_to_with_affinity(at.offset, at.affinity, window, cx);
}

template <class M>
void InputBaseState<M>::handle_right_click_menu(Window& window, Cx& cx) {
  const std::optional<std::pair<Point<Pixels>, std::size_t>> pending = std::exchange(m_pending_right_click, {});
  // No menu opens while a popover is open, over it or beside it: two
  // overlays would then each wait for the press that closes them.
  if (!pending || m_disabled || GlobalState::init(cx.app()).has_open_deferred_popover())
    return;
  const CursorSelection& primary = m_selections.primary();
  if (pending->second < primary.start || pending->second >= primary.end)
    move_to_with_affinity(pending->second, false, window, cx);
  if constexpr (is_editor_mode<M>)
    handle_hover_definition(pending->second, window, cx);
  if (!m_context_menu_handler)
    return;
  // The handler opens a menu, which may update this input again: it runs
  // once this update and its effects are done.
  cx.defer_in(window, [handler = m_context_menu_handler, capabilities = context_menu_capabilities(),
                       position = pending->first](InputBaseState&, Window& w, Cx& c) {
    (*handler)(native_menu::NativeMenu{}, capabilities, position, w, c.app());
  });
}

template <class M>
InputContextMenuCapabilities InputBaseState<M>::context_menu_capabilities() const {
  InputContextMenuCapabilities capabilities;
  capabilities.disabled = m_disabled;
  capabilities.readonly = m_readonly;
  capabilities.has_selection = !m_selections.primary().is_empty();
  capabilities.masked = m_masked;
  if constexpr (is_editor_mode<M>) {
    capabilities.code_editor = true;
    capabilities.definition_available = can_go_to_definition();
    capabilities.code_actions_available = can_show_code_actions();
  }
  return capabilities;
}

template <class M>
void InputBaseState<M>::on_mouse_up(const fendrel::MouseUpEvent& event, Window& window, Cx& cx) {
  if (event.button == fendrel::MouseButton::Right)
    handle_right_click_menu(window, cx);
  CursorSelection& primary = m_selections.primary();
  if (primary.is_empty())
    primary.reversed = false;
  m_selection_origin.reset();
  end_pointer_selection();
}

template <class M>
void InputBaseState<M>::on_frame_right_down(const fendrel::MouseDownEvent& event, Window& window, Cx& cx) {
  if (event.button != fendrel::MouseButton::Right ||
      (m_pending_right_click && m_pending_right_click->first == event.position))
    return;
  on_mouse_down(event, window, cx);
}

template <class M>
void InputBaseState<M>::on_frame_right_up(const fendrel::MouseUpEvent& event, Window& window, Cx& cx) {
  if (event.button == fendrel::MouseButton::Right && m_pending_right_click)
    on_mouse_up(event, window, cx);
}

template <class M>
void InputBaseState<M>::on_mouse_move(const fendrel::MouseMoveEvent& event, Window& window, Cx& cx) {
  if constexpr (is_editor_mode<M>) {
    // Over the shown hover's popover the user reads it, whether it lies
    // over the text or past it: the hover stays and nothing beneath is
    // pointed at.
    const std::optional<HoverPopoverState>& hover = m_extras.hover_popover;
    if (hover && hover->popover_bounds && hover->popover_bounds->contains(event.position))
      return;
    if (m_last_bounds && m_last_bounds->contains(event.position)) {
      on_pointer_hover(resolve_mouse_position(event.position).offset, event, window, cx);
      return;
    }
    // Off the text: the hover and the definition link go, with their
    // request; the hovered diagnostic stays.
    input::hide_hover(*this, cx);
  } else {
    (void)event;
    (void)window;
    (void)cx;
  }
}

template <class M>
void InputBaseState<M>::on_pointer_hover(std::size_t offset, const fendrel::MouseMoveEvent& event, Window& window,
                                         Cx& cx) {
  // Alt hides the hover; control asks for the definition link instead of
  // the hover; a plain move drops the link and asks for the hover.
  if constexpr (is_editor_mode<M>) {
    if (event.modifiers.alt) {
      input::hide_hover(*this, cx);
    } else if (event.modifiers.control) {
      handle_hover_definition(offset, window, cx);
    } else {
      if (m_extras.hover_definition.is_shown()) {
        m_extras.hover_definition.clear();
        cx.notify();
      }
      input::handle_hover_popover(*this, offset, window, cx);
    }
  } else {
    (void)event;
    (void)window;
  }
  // Moving within one diagnostic keeps the shared copy, so it draws nothing
  // again.
  const DiagnosticSet* diagnostics = m_layout_mode.diagnostics();
  const DiagnosticEntry* found = diagnostics ? diagnostics->for_offset(offset) : nullptr;
  if (found) {
    if (m_hovered_diagnostic && *m_hovered_diagnostic == *found)
      return;
    m_hovered_diagnostic = std::make_shared<const DiagnosticEntry>(*found);
    cx.notify();
  } else if (m_hovered_diagnostic) {
    m_hovered_diagnostic.reset();
    cx.notify();
  }
}

template <class M>
void InputBaseState<M>::handle_hover_definition(std::size_t offset, Window& window, Cx& cx) {
  if constexpr (is_editor_mode<M>) {
    input::handle_hover_definition(*this, offset, window, cx);
  } else {
    (void)offset;
    (void)window;
    (void)cx;
  }
}

template <class M>
void InputBaseState<M>::on_scroll_wheel(const fendrel::ScrollWheelEvent& event, Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const Pixels line = m_last_layout ? m_last_layout->line_height : window.line_height();
  const Point<Pixels> current = m_scroll_handle.offset();
  const bool lines = !event.delta.is_pixels();
  const Point<float> counts = event.delta.line_delta();
  const Point<Pixels> delta =
      lines ? Point<Pixels>{line * counts.x, line * counts.y} : event.delta.pixel_delta();
  const bool whole = std::isfinite(counts.x) && std::isfinite(counts.y) && std::trunc(counts.x) == counts.x &&
                     std::trunc(counts.y) == counts.y;
  const bool anchored = m_glide.anchor() == current;

  if (lines && whole && !app.reduced_motion()) {
    Point<Pixels> carry{};
    if (anchored) {
      const Point<Pixels> left = m_glide.remaining();
      carry.x = left.x.value() * delta.x.value() < 0 ? px(0) : left.x;
      carry.y = left.y.value() * delta.y.value() < 0 ? px(0) : left.y;
    }
    const Point<Pixels> target = ptr_clamp(*this, {current.x + carry.x + delta.x, current.y + carry.y + delta.y});
    const Point<Pixels> distance{target.x - current.x, target.y - current.y};
    if (distance == carry) {
      // Nothing more to travel: the scrollers around the input may use it.
    } else {
      // The glide keeps what it carries when anchored here, so the push
      // adds only the rest and leaves exactly `distance` to travel.
      const Point<Pixels> added = anchored ? Point<Pixels>{distance.x - carry.x, distance.y - carry.y} : distance;
      m_glide.push(current, added, app.background_executor().now());
      ptr_request_glide<M>(m_glide, window, cx);
      app.set_propagate_event(false);
    }
  } else {
    Point<Pixels> carry{};
    if (!(delta == Point<Pixels>{})) {
      if (anchored)
        carry = m_glide.remaining();
      const bool requested = m_glide.frame_requested();
      m_glide.reset();
      m_glide.set_frame_requested(requested);
    }
    const Point<Pixels> next = ptr_clamp(*this, {current.x + delta.x + carry.x, current.y + delta.y + carry.y});
    if (!(next == current)) {
      m_scroll_handle.set_offset(next);
      cx.notify();
    }
    if (!(m_scroll_handle.offset() == current))
      app.set_propagate_event(false);
  }

  if (m_hovered_diagnostic) {
    m_hovered_diagnostic.reset();
    cx.notify();
  }
  // The edit menu steps aside while the text scrolls under it.
  if (m_touch_range) {
    bool shown = m_touch_menu_visible;
    if (event.touch_phase == fendrel::TouchPhase::Ended)
      shown = true;
    else if (event.touch_phase == fendrel::TouchPhase::Started || event.touch_phase == fendrel::TouchPhase::Moved)
      shown = false;
    if (shown != m_touch_menu_visible) {
      m_touch_menu_visible = shown;
      cx.notify();
    }
  }
}

template <class M>
void InputBaseState<M>::glide_scroll(Window& window, Cx& cx) {
  const Point<Pixels> current = m_scroll_handle.offset();
  const std::optional<Point<Pixels>> step = m_glide.step(current, cx.app().background_executor().now());
  if (!step)
    return;
  update_scroll_offset(Point<Pixels>{current.x + step->x, current.y + step->y}, cx);
  const Point<Pixels> after = m_scroll_handle.offset();
  if (m_glide.is_moving() && after == m_glide.anchor()) {
    // A clamp held the text: the rest of the glide has nowhere to go.
    m_glide.reset();
    return;
  }
  m_glide.set_anchor(after);
  if (m_glide.is_running())
    ptr_request_glide<M>(m_glide, window, cx);
}

template <class M>
void InputBaseState<M>::on_drag_move(Point<Pixels> position, Window& window, Cx& cx) {
  if (m_text.is_empty() || !m_last_layout || window.focused() != m_focus_handle.id() || !m_selecting)
    return;
  m_auto_scroll.pointer = position;
  ptr_extend_to(*this, position, cx);
  if constexpr (!ptr_single_line<M>)
    auto_scroll_drag(position.y, &ptr_extend_to<M>, cx);
}

template <class M>
void InputBaseState<M>::auto_scroll_drag(Pixels y, DragExtend extend, Cx& cx) {
  // The helper's speed is positive towards the end of the text, which a
  // more negative offset shows.
  m_auto_scroll.set(auto_scroll::AutoScroll::compute_delta(m_input_bounds, y), cx,
                    [extend](Self& s, float speed, Cx& c) {
                      const Point<Pixels> offset = s.scroll_handle().offset();
                      s.update_scroll_offset(Point<Pixels>{offset.x, offset.y - px(speed)}, c);
                      if (const std::optional<Point<Pixels>> pointer = s.auto_scroll().pointer)
                        extend(s, *pointer, c);
                      return true;
                    });
}

template <class M>
void InputBaseState<M>::end_pointer_selection() {
  m_auto_scroll.stop();
  m_selecting = false;
  m_column_anchor.reset();
}

#define FENDREL_BASE_MOUSE_MEMBERS(M)                                                                              \
  template void InputBaseState<M>::on_mouse_down(const fendrel::MouseDownEvent&, Window&, InputBaseState<M>::Cx&); \
  template void InputBaseState<M>::on_mouse_up(const fendrel::MouseUpEvent&, Window&, InputBaseState<M>::Cx&);     \
  template void InputBaseState<M>::on_frame_right_down(const fendrel::MouseDownEvent&, Window&,                    \
                                                       InputBaseState<M>::Cx&);                                    \
  template void InputBaseState<M>::on_frame_right_up(const fendrel::MouseUpEvent&, Window&, InputBaseState<M>::Cx&); \
  template void InputBaseState<M>::on_mouse_move(const fendrel::MouseMoveEvent&, Window&, InputBaseState<M>::Cx&); \
  template void InputBaseState<M>::on_scroll_wheel(const fendrel::ScrollWheelEvent&, Window&,                      \
                                                   InputBaseState<M>::Cx&);                                        \
  template void InputBaseState<M>::on_drag_move(Point<Pixels>, Window&, InputBaseState<M>::Cx&);                  \
  template void InputBaseState<M>::end_pointer_selection();                                                        \
  template void InputBaseState<M>::auto_scroll_drag(Pixels, InputBaseState<M>::DragExtend, InputBaseState<M>::Cx&); \
  template void InputBaseState<M>::handle_right_click_menu(Window&, InputBaseState<M>::Cx&);                       \
  template InputContextMenuCapabilities InputBaseState<M>::context_menu_capabilities() const;                     \
  template void InputBaseState<M>::handle_hover_definition(std::size_t, Window&, InputBaseState<M>::Cx&);       \
  template void InputBaseState<M>::glide_scroll(Window&, InputBaseState<M>::Cx&);                                  \
  template void InputBaseState<M>::on_pointer_hover(std::size_t, const fendrel::MouseMoveEvent&, Window&,          \
                                                    InputBaseState<M>::Cx&);

FENDREL_BASE_MOUSE_MEMBERS(InputMode)
FENDREL_BASE_MOUSE_MEMBERS(TextareaMode)
FENDREL_BASE_MOUSE_MEMBERS(EditorMode)

#undef FENDREL_BASE_MOUSE_MEMBERS

}  // namespace fendrel_base::input

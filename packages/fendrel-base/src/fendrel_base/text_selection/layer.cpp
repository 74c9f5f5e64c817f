// The selection layer's frame work and its window-wide pointer listeners.
#include "fendrel_base/text_selection/layer.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/style/style.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/touch_selection.h"

namespace fendrel_base::text_selection {

using namespace fendrel;

namespace {

using State = Entity<WindowSelectionState>;
using Weak = WeakEntity<WindowSelectionState>;
using StateContext = Context<WindowSelectionState>;

// The pointer position a drag follows: the window's, shifted by the offset
// from the pointer to the dragged edge while a touch handle is dragged.
Point<Pixels> selection_pointer(const WindowSelectionState& state, const Window& window) {
  Point<Pixels> position = window.mouse_position();
  if (state.touch.dragging)
    position = {position.x + state.touch.drag_offset.x, position.y + state.touch.drag_offset.y};
  return position;
}

// Shows the touch handles and the edit menu exactly when a selection
// remains, and tells everybody who shows them.
void show_touch_interface_for_result(WindowSelectionState& state, App& app) {
  const bool shown = state.snapshot().has_value();
  state.touch.handles_visible = shown;
  state.touch.menu_visible = shown;
  state.touch.dragging.reset();
  state.touch_changed(app);
}

// A drag of a touch handle ends: the selection stays, its gesture ends, and
// handles and menu show when something is still selected.
void finish_handle_drag(const State& state, App& app) {
  state.update(app, [](WindowSelectionState& kept, StateContext& cx) {
    if (!std::exchange(kept.touch.dragging, std::nullopt))
      return;
    kept.end(cx.app());
    show_touch_interface_for_result(kept, cx.app());
  });
}

// 1: a left press anywhere. The capture phase prepares the state once per
// press, before any content sees the press; the bubble phase, after all
// content, begins a drag or selects a word or a line, unless content held
// the press back.
void on_mouse_down(const Weak& weak, const MouseDownEvent& event, DispatchPhase phase, Window& window, App& app) {
  if (event.button != MouseButton::Left)
    return;
  const std::optional<State> state = weak.upgrade();
  if (!state || state->read(app).touch.covers(event.position))
    return;
  if (phase == DispatchPhase::Capture) {
    GlobalState::init(app);
    GlobalState::reset_text_selection_suppression(app);
    const bool extend = event.click_count == 1 && event.modifiers.shift;
    ClearHandlers handlers = state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
      if (kept.press_prepared)
        return ClearHandlers{};
      kept.press_prepared = true;
      return kept.prepare_for_mouse_down(extend, cx.app());
    });
    dispatch_clear_handlers(std::move(handlers), app);
    return;
  }

  if (event.click_count == 0)
    return;
  const bool suppressed = GlobalState::init(app).text_selection_suppressed;
  if (event.click_count == 1) {
    if (suppressed) {
      state->update(app, [](WindowSelectionState& kept, StateContext&) { kept.extend_anchor.reset(); });
      return;
    }
    state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
      if (!kept.selecting)
        kept.begin_in_window(event.modifiers.shift, window, cx.app(), event.position);
    });
    WindowSelectionState::resolve_content_keys(*state, app);
    return;
  }
  if (suppressed)
    return;
  const bool touch = GlobalState::is_touch_press(app);
  state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
    kept.select_at(static_cast<unsigned>(std::min<std::size_t>(event.click_count, 3)), window, cx.app(),
                   event.position);
    if (touch)
      show_touch_interface_for_result(kept, cx.app());
  });
  WindowSelectionState::resolve_content_keys(*state, app);
}

// 2: a touch drag begins: later presses count as touch presses for a while.
void on_touch_drag_start(const TouchDragEvent& event, DispatchPhase phase, App& app) {
  if (phase == DispatchPhase::Capture && event.phase == TouchPhase::Started)
    GlobalState::note_touch(app);
}

// 3: a long press selects the word under the finger (touch selection).
void on_long_press(const Weak& weak, const LongPressEvent& event, DispatchPhase phase, Window& window, App& app) {
  touch_selection::on_long_press(weak, event, phase, window, app);
}

// 4: a finger carries on dragging a touch handle wherever it goes.
void on_touch_drag(const Weak& weak, const TouchDragEvent& event, DispatchPhase phase, Window& window, App& app) {
  if (phase != DispatchPhase::Bubble || event.phase == TouchPhase::Started)
    return;
  const std::optional<State> state = weak.upgrade();
  if (!state || !state->read(app).touch.dragging)
    return;
  app.set_propagate_event(false);
  if (event.phase == TouchPhase::Moved)
    state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
      kept.update_edge_drag(window, cx.app(), event.position);
    });
  else
    finish_handle_drag(*state, app);
  WindowSelectionState::resolve_content_keys(*state, app);
}

// 5: the left button drags a touch handle.
void on_handle_mouse_move(const Weak& weak, const MouseMoveEvent& event, DispatchPhase phase, Window& window,
                          App& app) {
  if (phase != DispatchPhase::Bubble || event.pressed_button != MouseButton::Left)
    return;
  const std::optional<State> state = weak.upgrade();
  if (!state || !state->read(app).touch.dragging)
    return;
  state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
    kept.update_edge_drag(window, cx.app(), event.position);
  });
  WindowSelectionState::resolve_content_keys(*state, app);
}

// 6: the left button lets go of a touch handle.
void on_handle_mouse_up(const Weak& weak, const MouseUpEvent& event, DispatchPhase phase, App& app) {
  if (phase != DispatchPhase::Bubble || event.button != MouseButton::Left)
    return;
  if (const std::optional<State> state = weak.upgrade())
    finish_handle_drag(*state, app);
}

// 7: the pointer moves: a running drag follows it. A move without the left
// button while a drag runs means its release went to another program
// (outside the window), so the drag ends there.
void on_selection_mouse_move(const Weak& weak, const MouseMoveEvent& event, DispatchPhase phase, Window& window,
                             App& app) {
  if (phase != DispatchPhase::Bubble)
    return;
  const std::optional<State> state = weak.upgrade();
  if (!state)
    return;
  state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
    // An edge drag has its own listener; the content keys are resolved
    // either way.
    if (kept.touch.dragging)
      return;
    if (kept.selecting && kept.press_prepared && event.pressed_button != MouseButton::Left) {
      kept.end_lost_drag(cx.app());
      return;
    }
    kept.update_in_window(window, cx.app(), event.position);
  });
  WindowSelectionState::resolve_content_keys(*state, app);
}

// 8: any release ends the gesture and re-arms the next press.
void on_selection_mouse_up(const Weak& weak, DispatchPhase phase, App& app) {
  if (phase != DispatchPhase::Bubble)
    return;
  if (const std::optional<State> state = weak.upgrade()) {
    state->update(app, [](WindowSelectionState& kept, StateContext& cx) {
      kept.press_prepared = false;
      kept.end(cx.app());
    });
  }
}

// 9: the wheel. A touch scroll hides the edit menu until it ends; after all
// content has scrolled, the moving end is put back under the pointer.
void on_scroll_wheel(const Weak& weak, const ScrollWheelEvent& event, DispatchPhase phase, Window& window,
                     App& app) {
  const std::optional<State> state = weak.upgrade();
  if (!state)
    return;
  if (phase == DispatchPhase::Capture) {
    state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
      if (!kept.touch.handles_visible || kept.touch.dragging)
        return;
      // Started and moved hide it; any later phase, a cancel too, ends the
      // scroll.
      const bool show_menu = event.touch_phase != TouchPhase::Started && event.touch_phase != TouchPhase::Moved;
      if (kept.touch.menu_visible == show_menu)
        return;
      kept.touch.menu_visible = show_menu;
      kept.touch_changed(cx.app());
    });
    return;
  }
  state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
    kept.update_in_window(window, cx.app(), selection_pointer(kept, window));
  });
  WindowSelectionState::resolve_content_keys(*state, app);
}

}  // namespace

bool TouchSelection::covers(Point<Pixels> point) const {
  if (!handles_visible)
    return false;
  auto inside = [&](const Bounds<Pixels>& bounds) { return bounds.contains(point); };
  return std::any_of(ui_bounds.begin(), ui_bounds.end(), inside) ||
         std::any_of(previous_ui_bounds.begin(), previous_ui_bounds.end(), inside);
}

std::pair<LayoutId, TextSelectionLayer::RequestLayoutState> TextSelectionLayer::request_layout(
    const std::optional<GlobalElementId>&, Window& window, App& app) {
  return {window.request_layout(Style{}, {}, app), NoState{}};
}

TextSelectionLayer::PrepaintState TextSelectionLayer::prepaint(const std::optional<GlobalElementId>& id,
                                                               Bounds<Pixels>, RequestLayoutState&, Window& window,
                                                               App& app) {
  // Text views and selectable texts number their registrations from here
  // in layout order; the layer prepaints first, so each frame starts again
  // at 1.
  GlobalState::init(app).text_paint_counter = 1;
  State state = retain_text_selection_state(id, window, app);
  state.update(app, [&](WindowSelectionState& kept, StateContext& cx) {
    kept.touch.previous_ui_bounds = std::move(kept.touch.ui_bounds);
    kept.touch.ui_bounds.clear();
    kept.watch_focus(window, cx.app());
  });
  return state;
}

void TextSelectionLayer::paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, RequestLayoutState&,
                               PrepaintState& state, Window& window, App& app) {
  if (state)
    paint_text_selection(*state, window, app);
}

void paint_text_selection(const State& state, Window& window, App& app) {
  const bool schedule = state.update(app, [](WindowSelectionState& kept, StateContext&) {
    return !std::exchange(kept.finish_scheduled, true);
  });
  const Weak weak = state.downgrade();
  if (schedule)
    window.defer(app, [weak](Window& w, App& a) { finish_text_selection_frame(weak, w, a); });

  window.on_mouse_event<MouseDownEvent>([weak](const MouseDownEvent& e, DispatchPhase p, Window& w, App& a) {
    on_mouse_down(weak, e, p, w, a);
  });
  window.on_mouse_event<TouchDragEvent>(
      [](const TouchDragEvent& e, DispatchPhase p, Window&, App& a) { on_touch_drag_start(e, p, a); });
  window.on_mouse_event<LongPressEvent>([weak](const LongPressEvent& e, DispatchPhase p, Window& w, App& a) {
    on_long_press(weak, e, p, w, a);
  });
  window.on_mouse_event<TouchDragEvent>(
      [weak](const TouchDragEvent& e, DispatchPhase p, Window& w, App& a) { on_touch_drag(weak, e, p, w, a); });
  window.on_mouse_event<MouseMoveEvent>(
      [weak](const MouseMoveEvent& e, DispatchPhase p, Window& w, App& a) { on_handle_mouse_move(weak, e, p, w, a); });
  window.on_mouse_event<MouseUpEvent>(
      [weak](const MouseUpEvent& e, DispatchPhase p, Window&, App& a) { on_handle_mouse_up(weak, e, p, a); });
  window.on_mouse_event<MouseMoveEvent>([weak](const MouseMoveEvent& e, DispatchPhase p, Window& w, App& a) {
    on_selection_mouse_move(weak, e, p, w, a);
  });
  window.on_mouse_event<MouseUpEvent>(
      [weak](const MouseUpEvent&, DispatchPhase p, Window&, App& a) { on_selection_mouse_up(weak, p, a); });
  window.on_mouse_event<ScrollWheelEvent>([weak](const ScrollWheelEvent& e, DispatchPhase p, Window& w, App& a) {
    on_scroll_wheel(weak, e, p, w, a);
  });
}

void finish_text_selection_frame(const Weak& weak, Window& window, App& app) {
  const std::optional<State> state = weak.upgrade();
  if (!state)
    return;
  ClearHandlers handlers =
      state->update(app, [](WindowSelectionState& kept, StateContext& cx) { return kept.finish_frame(cx.app()); });
  dispatch_clear_handlers(std::move(handlers), app);
  const bool refresh = state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
    const bool moved = kept.selecting && kept.anchor_participant_moved;
    kept.anchor_participant_moved = false;
    if (moved)
      kept.update_in_window(window, cx.app(), selection_pointer(kept, window));
    return moved;
  });
  if (refresh)
    WindowSelectionState::resolve_content_keys(*state, app);
}

}  // namespace fendrel_base::text_selection

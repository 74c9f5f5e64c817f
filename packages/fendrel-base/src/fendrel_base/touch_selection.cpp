// Touch selection: the long press, the handle drag with its swap and its
// never-empty rule, where the handles stand and who draws them, their hit
// areas, pictures and listeners, and the calls of the edit menu's overlay.
#include "fendrel_base/touch_selection.h"

#include <compare>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/color/background.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"

namespace fendrel_base::touch_selection {

using namespace fendrel;
using text_selection::ClearHandlers;
using text_selection::dispatch_clear_handlers;
using text_selection::SelectableTextState;
using text_selection::SelectionEndpoint;
using text_selection::TextSelectionRegistration;
using text_selection::WindowSelectionState;

namespace {

using State = Entity<WindowSelectionState>;
using StateContext = Context<WindowSelectionState>;

// Half a handle's hit area across, and how far it reaches past the caret
// to take in the knob.
constexpr float k_touch_handle_half_width = 22;
constexpr float k_touch_handle_reach = 12;
// Diameter of the round knob. It must stay below the 12 px reach: the hit area then takes in the
// whole knob with 2 px to spare.
constexpr float k_touch_knob = 10;

bool touch_at_most(Pixels a, Pixels b) { return total_cmp(a, b) != std::strong_ordering::greater; }
bool touch_less(Pixels a, Pixels b) { return total_cmp(a, b) == std::strong_ordering::less; }

// The participants that take part in handle placement: registered in the
// active scope, alive and reporting handle geometry.
template <class F>
void touch_each_placed(const WindowSelectionState& state, F&& f) {
  // The visiting order is the container's, not the text's, so callers compare `registration.order`
  // themselves. An entry can outlive its participant, hence the upgrade test.
  for (const auto& [id, entry] : state.participants) {
    const TextSelectionRegistration& registration = *entry.registration;
    if (registration.scope != state.active_scope || !registration.touch_geometry || !entry.participant.upgrade())
      continue;
    f(id, registration);
  }
}

Point<Pixels> touch_offset(Point<Pixels> point, Point<Pixels> by) { return {point.x + by.x, point.y + by.y}; }

// The hit area of a handle over caret `r`: 44 px wide around the caret,
// reaching 12 px past it at the knob's end.
Bounds<Pixels> touch_handle_area(SelectionEdge edge, const Bounds<Pixels>& r) {
  // A caret at (100, 50) that is 20 high gives x from 78 to 122 for either edge; y runs from 38 to
  // 70 for Start and from 50 to 82 for End.
  const Pixels x = r.origin.x - px(k_touch_handle_half_width);
  const Pixels y = edge == SelectionEdge::Start ? r.origin.y - px(k_touch_handle_reach) : r.origin.y;
  return {{x, y}, {px(2 * k_touch_handle_half_width), r.size.height + px(k_touch_handle_reach)}};
}

void touch_paint_handle(SelectionEdge edge, const Bounds<Pixels>& r, Hsla color, Window& window) {
  PaintQuad stem;
  // The stem is 2 px wide and centred on the caret's left edge; the caret's own width plays no
  // part.
  stem.bounds = {{r.origin.x - px(1), r.origin.y}, {px(2), r.size.height}};
  stem.background = solid_background(color);
  window.paint_quad(stem);
  PaintQuad knob;
  // The knob sits above the line for Start and below it for End. This has to be the side on which
  // touch_handle_area reaches past the caret, or the knob could not be grabbed.
  const Pixels knob_y = edge == SelectionEdge::Start ? r.origin.y - px(k_touch_knob) : r.bottom();
  knob.bounds = {{r.origin.x - px(k_touch_knob / 2), knob_y}, {px(k_touch_knob), px(k_touch_knob)}};
  knob.corner_radii = Corners<Pixels>::all(px(k_touch_knob / 2));
  knob.background = solid_background(color);
  window.paint_quad(knob);
}

// Starts a drag of handle `edge` from `position` on the state, then
// resolves the new ends' content keys; the clear handlers run in between,
// after the update.
void touch_begin_handle_drag(const State& state, SelectionEdge edge, Point<Pixels> position, Window& window,
                             App& app) {
  // begin_edge_drag hands the clear handlers back instead of running them, so that no update of
  // the state is in progress when they are dispatched below.
  ClearHandlers handlers = state.update(app, [&](WindowSelectionState& kept, StateContext& cx) {
    return kept.begin_edge_drag(edge, window, cx.app(), position);
  });
  dispatch_clear_handlers(std::move(handlers), app);
  WindowSelectionState::resolve_content_keys(state, app);
}

void touch_handle_touch_drag(const WeakEntity<WindowSelectionState>& weak, SelectionEdge edge, const Hitbox& hitbox,
                             const TouchDragEvent& event, DispatchPhase phase, Window& window, App& app) {
  // Only the start of a touch matters here; moving the handle is the work of update_edge_drag. The
  // hit areas of two close handles can overlap, and a touch that another listener has already
  // claimed is left alone.
  if (phase != DispatchPhase::Bubble || event.phase != TouchPhase::Started || window.default_prevented() ||
      !window.is_hovered(hitbox))
    return;
  const std::optional<State> state = weak.upgrade();
  if (!state)
    return;
  // Claims the touch as a drag, so that it neither scrolls nor long-presses.
  window.prevent_default();
  app.set_propagate_event(false);
  touch_begin_handle_drag(*state, edge, event.position, window, app);
}

void touch_handle_mouse_down(const WeakEntity<WindowSelectionState>& weak, SelectionEdge edge, const Hitbox& hitbox,
                             const MouseDownEvent& event, DispatchPhase phase, Window& window, App& app) {
  // The left button takes the same path as a finger, but claims the event just by stopping its
  // propagation.
  if (phase != DispatchPhase::Bubble || event.button != MouseButton::Left || !window.is_hovered(hitbox))
    return;
  const std::optional<State> state = weak.upgrade();
  if (!state)
    return;
  app.set_propagate_event(false);
  touch_begin_handle_drag(*state, edge, event.position, window, app);
}

// The long press is over (lifted or cancelled): the gesture ends and the
// handles and the menu show for what stays selected.
void touch_finish_long_press(WindowSelectionState& state, App& app) {
  // The gesture ends first, so that the snapshot tested next is the one that remains. Both flags
  // follow that test: with nothing selected, handles and menu are hidden together. touch_changed
  // comes last and so reports the final flags.
  state.end(app);
  const bool shown = state.snapshot().has_value();
  state.touch.handles_visible = shown;
  state.touch.menu_visible = shown;
  state.touch.dragging.reset();
  state.touch_changed(app);
}

}  // namespace

// The vertical test is strict and the horizontal one inclusive. With bounds from y 0 to 100, a
// caret from 90 to 110 shows and one from 100 to 120 does not; a caret exactly on the right edge
// shows, as after the last character of a full line.
bool caret_visible(const Bounds<Pixels>& caret, const Bounds<Pixels>& bounds) {
  return touch_less(bounds.origin.y, caret.bottom()) && touch_less(caret.origin.y, bounds.bottom()) &&
         touch_at_most(bounds.origin.x, caret.origin.x) && touch_at_most(caret.origin.x, bounds.right());
}

void on_long_press(const WeakEntity<WindowSelectionState>& weak, const LongPressEvent& event, DispatchPhase phase,
                   Window& window, App& app) {
  if (phase != DispatchPhase::Bubble)
    return;
  const std::optional<State> state = weak.upgrade();
  if (!state)
    return;

  if (event.phase == TouchPhase::Started) {
    if (window.default_prevented() || state->read(app).touch.covers(event.origin))
      return;
    // Asks for the endpoint before anything is changed: a press off the text leaves the present
    // selection as it is and runs no clear handlers.
    const bool on_text = state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
      return kept.endpoint(&window, cx.app(), event.origin).on_text;
    });
    if (!on_text)
      return;
    GlobalState::init(app);
    GlobalState::reset_text_selection_suppression(app);
    ClearHandlers handlers = state->update(
        app, [](WindowSelectionState& kept, StateContext& cx) { return kept.prepare_for_mouse_down(false, cx.app()); });
    dispatch_clear_handlers(std::move(handlers), app);
    // The clear handlers have run since the first test, so whether a selection was really made is
    // read again from the anchor. Without one the press is not claimed.
    const bool taken = state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
      kept.select_at(2, window, cx.app(), event.origin);
      return kept.anchor.has_value();
    });
    if (!taken)
      return;
    // The owner is set only once a selection exists. Later phases compare it with this state's id,
    // so a press that was turned down above changes nothing when it moves or lifts.
    window.set_long_press_owner(state->entity_id());
    window.prevent_default();
    app.set_propagate_event(false);
    WindowSelectionState::resolve_content_keys(*state, app);
    return;
  }

  if (window.long_press_owner() != state->entity_id())
    return;
  state->update(app, [&](WindowSelectionState& kept, StateContext& cx) {
    // Every phase other than Started and Moved ends the gesture. The event's position is not used
    // then, so the selection stays as the last move left it.
    if (event.phase != TouchPhase::Moved) {
      touch_finish_long_press(kept, cx.app());
      return;
    }
    // Like a handle, the finger never leaves an empty selection behind: a
    // move back onto the word's start (or anywhere inside a one-character
    // word) keeps the selection it had.
    const std::optional<SelectionEndpoint> kept_head = kept.head;
    kept.selecting = true;
    kept.update_in_window(window, cx.app(), event.position);
    // Only the head is put back, since the anchor is not meant to move during the press. The
    // second publish brings the participants' snapshots back in line with the restored head.
    if (!kept.selection_shows_text(cx.app())) {
      kept.head = kept_head;
      kept.publish_snapshots(cx.app());
    }
  });
  window.prevent_default();
  app.set_propagate_event(false);
  WindowSelectionState::resolve_content_keys(*state, app);
}

}  // namespace fendrel_base::touch_selection

namespace fendrel_base::text_selection {

using namespace fendrel;
using touch_selection::caret_visible;
using touch_selection::TouchSelectionSnapshot;

// Takes the start rectangle from the placed participant with the lowest order and the end
// rectangle from the one with the highest. Although const, it records the result in
// `touch.last_geometry`, which the fallback at its end relies on.
std::optional<TouchSelectionSnapshot> WindowSelectionState::touch_selection() const {
  if (!touch.handles_visible)
    return std::nullopt;
  const TextSelectionRegistration* first = nullptr;
  const TextSelectionRegistration* last = nullptr;
  touch_selection::touch_each_placed(*this, [&](EntityId, const TextSelectionRegistration& registration) {
    // Orders 3, 1, 2 give 1 as first and 3 as last, whatever the visiting order. Among equal
    // orders the earliest visited becomes first and the latest visited becomes last; a lone
    // participant is both.
    if (!first || registration.order < first->order)
      first = &registration;
    if (!last || registration.order >= last->order)
      last = &registration;
  });
  auto answer = [&](const TouchHandleGeometry& geometry) {
    return TouchSelectionSnapshot{geometry.start,         geometry.end,         touch.dragging,
                                  geometry.start_visible, geometry.end_visible, touch.menu_visible};
  };
  if (first && last) {
    const Bounds<Pixels>& start = first->touch_geometry->first;
    const Bounds<Pixels>& end = last->touch_geometry->second;
    touch.last_geometry = TouchHandleGeometry{start, end, caret_visible(start, first->hitbox.bounds),
                                              caret_visible(end, last->hitbox.bounds)};
    return answer(*touch.last_geometry);
  }
  // While a handle is dragged, no participant may be reporting geometry. The last known rectangles
  // and their visibility then stand in, so that the drag keeps its handles; the dragged edge and
  // the menu flag are still the current ones. Without a drag there is no answer.
  if (touch.dragging && touch.last_geometry)
    return answer(*touch.last_geometry);
  return std::nullopt;
}

// Decides which handles participant `id` draws itself, so that each end is drawn by the
// participant it lies in.
std::vector<std::pair<SelectionEdge, Bounds<Pixels>>> WindowSelectionState::touch_handles_of(EntityId id) const {
  std::vector<std::pair<SelectionEdge, Bounds<Pixels>>> handles;
  if (!touch.handles_visible || participants.empty())
    return handles;
  const auto own = participants.find(id);
  if (own == participants.end() || !own->second.registration->touch_geometry)
    return handles;
  const TextSelectionRegistration& mine = *own->second.registration;
  const auto& [start, end] = *mine.touch_geometry;
  // Equal rectangles mean that this participant holds no selected stretch of its own, so it draws
  // neither handle.
  if (start == end)
    return handles;
  bool before = false;
  bool after = false;
  // With orders 1, 2 and 3 placed, participant 1 draws Start, 3 draws End and 2 draws nothing. A
  // participant on its own finds nothing before or after it and draws both.
  touch_selection::touch_each_placed(*this, [&](EntityId other, const TextSelectionRegistration& registration) {
    if (other == id)
      return;
    before = before || registration.order < mine.order;
    after = after || registration.order > mine.order;
  });
  if (!before && caret_visible(start, mine.hitbox.bounds))
    handles.emplace_back(SelectionEdge::Start, start);
  if (!after && caret_visible(end, mine.hitbox.bounds))
    handles.emplace_back(SelectionEdge::End, end);
  return handles;
}

ClearHandlers WindowSelectionState::begin_edge_drag(SelectionEdge edge, Window& window, App& app,
                                                    Point<Pixels> position) {
  // The geometry is copied out before prepare_for_mouse_down, which works on the very selection
  // these rectangles describe. Without geometry nothing is changed and there are no handlers to
  // run.
  const std::optional<TouchSelectionSnapshot> geometry = touch_selection();
  if (!geometry)
    return {};
  ClearHandlers handlers = prepare_for_mouse_down(false, app);
  const Bounds<Pixels>& start = geometry->start;
  const Bounds<Pixels>& end = geometry->end;
  // A pixel inside the fixed end's character, half a line down.
  const Point<Pixels> fixed = edge == SelectionEdge::End
                                  ? Point<Pixels>{start.origin.x + px(1), start.origin.y + start.size.height / 2}
                                  : Point<Pixels>{end.origin.x - px(1), end.origin.y + end.size.height / 2};
  // With the start caret at (40, 100) and 20 high, the point is (41, 110). An end caret at x 90
  // stands after the last selected character, so the point steps back to x 89. The null window has
  // the endpoint placed by the participants' bounds, as in update_edge_drag.
  SelectionEndpoint fixed_end = endpoint(nullptr, app, fixed);
  const Bounds<Pixels>& dragged = edge == SelectionEdge::End ? end : start;
  // Keeps the distance between finger and caret, so that the handle does not jump when grabbed. A
  // caret centred at (91, 110) and touched at (95, 125) gives (-4, -15), which is added to every
  // later position.
  touch.drag_offset = dragged.center() - position;
  SelectionEndpoint moving_end = endpoint(&window, app, touch_selection::touch_offset(position, touch.drag_offset));
  has_extent = fixed_end.on_text || moving_end.on_text;
  // The fixed end becomes the anchor and the dragged one the head, whichever edge was grabbed.
  // After grabbing Start, the head therefore lies before the anchor.
  anchor = std::move(fixed_end);
  head = std::move(moving_end);
  selecting = true;
  touch.handles_visible = true;
  touch.menu_visible = false;
  touch.dragging = edge;
  publish_snapshots(app);
  touch_changed(app);
  return handlers;
}

void WindowSelectionState::update_edge_drag(Window& window, App& app, Point<Pixels> position) {
  if (!touch.dragging)
    return;
  // Kept for the case that this move would empty the selection.
  const std::optional<SelectionEndpoint> kept_head = head;
  const Point<Pixels> centre = touch_selection::touch_offset(position, touch.drag_offset);
  update_in_window(window, app, centre);
  // The dragged end is where the handle's centre is, not where the pointer
  // is: the window's hover test answers for the pointer (a handle's own hit
  // area, or, a knob's height away, another participant), so the centre is
  // placed by the participants' bounds instead.
  if (selecting && head) {
    SelectionEndpoint at_centre = endpoint(nullptr, app, centre);
    // With no participant at the centre, the head that update_in_window chose stands. `on_text` is
    // read before the endpoint is moved into the head.
    if (at_centre.participant) {
      has_extent = has_extent || at_centre.on_text;
      head = std::move(at_centre);
      publish_snapshots(app);
    }
  }
  if (!selection_shows_text(app)) {
    // The handle stays where it was until the finger reaches text again.
    head = kept_head;
    publish_snapshots(app);
    return;
  }
  // Names the dragged handle anew after each accepted move, which is how the handles swap roles.
  // From (50, 100), a `to` of (30, 100) lies before it and makes the handle Start; a `to` of (30,
  // 120) is on a lower line and makes it End, although its x is smaller.
  if (const std::optional<SelectionSnapshot> shown = snapshot()) {
    const auto& [from, to] = shown->resolved;
    const std::strong_ordering by_y = total_cmp(to.y, from.y);
    const bool at_or_after = by_y > 0 || (by_y == 0 && total_cmp(to.x, from.x) >= 0);
    touch.dragging = at_or_after ? SelectionEdge::End : SelectionEdge::Start;
  }
  touch_changed(app);
}

// A snapshot alone is not enough, since both its ends may fall on the same place. At least one run
// of a live participant must have a selected byte range that is not empty: 4 to 4 does not count,
// 4 to 5 does.
bool WindowSelectionState::selection_shows_text(const App& app) const {
  if (!snapshot() || participants.empty())
    return false;
  for (const auto& [id, entry] : participants) {
    const std::optional<Entity<SelectableTextState>> alive = entry.participant.upgrade();
    if (!alive)
      continue;
    const SelectableTextState& participant = alive->read(app);
    if (!participant.snapshot)
      continue;
    const auto& [from, to] = participant.snapshot->resolved;
    for (const TextSelectionRun& run : participant.runs) {
      const std::optional<ByteRange> range = selection_range_for_run(run, from, to);
      if (range && range->start < range->end)
        return true;
    }
  }
  return false;
}

TouchHandleList TextSelectionHandle::prepaint_touch_handles(Window& window, App& app) const {
  TouchHandleList handles;
  const std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state)
    return handles;
  // The hit areas are inserted at prepaint and kept in the list, because the listeners added at
  // paint test the pointer against these very hitboxes.
  for (const auto& [edge, caret] : state->read(app).touch_handles_of(entity_id()))
    handles.emplace_back(edge, window.insert_hitbox(touch_selection::touch_handle_area(edge, caret), HitboxMode::BlockAll));
  return handles;
}

void TextSelectionHandle::paint_touch_handles(const TouchHandleList& handles, Hsla color, Window& window,
                                              App& app) const {
  const std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state)
    return;
  // The carets are asked for again, since the list carries only the enlarged hit areas and not the
  // rectangles to draw.
  for (const auto& [edge, caret] : state->read(app).touch_handles_of(entity_id()))
    touch_selection::touch_paint_handle(edge, caret, color, window);
  // The listeners hold the state weakly: they do not keep it alive, and do nothing once it is
  // gone.
  const WeakEntity<WindowSelectionState> weak = state->downgrade();
  for (const auto& [edge, hitbox] : handles) {
    state->update(app, [&](WindowSelectionState& kept, Context<WindowSelectionState>&) {
      // Adds the hit area to the touch interface, so that a long press starting on a handle does
      // not select the text beneath it.
      kept.touch.ui_bounds.push_back(hitbox.bounds);
    });
    window.on_mouse_event<TouchDragEvent>(
        [weak, edge = edge, hitbox = hitbox](const TouchDragEvent& e, DispatchPhase p, Window& w, App& a) {
          touch_selection::touch_handle_touch_drag(weak, edge, hitbox, e, p, w, a);
        });
    window.on_mouse_event<MouseDownEvent>(
        [weak, edge = edge, hitbox = hitbox](const MouseDownEvent& e, DispatchPhase p, Window& w, App& a) {
          touch_selection::touch_handle_mouse_down(weak, edge, hitbox, e, p, w, a);
        });
  }
}

WindowId text_selection_window_id(const Window& window) { return window.window_id(); }

std::optional<TouchSelectionSnapshot> TextSelection::touch_selection(Window& window, App& app) {
  const std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state)
    return std::nullopt;
  return state->read(app).touch_selection();
}

void TextSelection::register_touch_ui(Window& window, App& app, Bounds<Pixels> bounds) {
  // The rectangle joins the same list as the handles' hit areas. A window without a selection
  // state has nothing to protect, and none is created for it.
  if (const std::optional<Entity<WindowSelectionState>> state =
          WindowSelectionState::existing(window.window_id(), app))
    state->update(app, [&](WindowSelectionState& kept, Context<WindowSelectionState>&) {
      kept.touch.ui_bounds.push_back(bounds);
    });
}

void TextSelection::close_edit_menu(Window& window, App& app) {
  if (const std::optional<Entity<WindowSelectionState>> state =
          WindowSelectionState::existing(window.window_id(), app))
    state->update(app, [](WindowSelectionState& kept, Context<WindowSelectionState>& cx) {
      // Closing a closed menu reports no change, so repeated calls do nothing. The selection and
      // its handles stay.
      if (!kept.touch.menu_visible)
        return;
      kept.touch.menu_visible = false;
      kept.touch_changed(cx.app());
    });
}

}  // namespace fendrel_base::text_selection

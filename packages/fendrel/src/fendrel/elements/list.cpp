// The list element's phases, its wheel listener and its glide.
#include "fendrel/elements/list.h"

#include <cmath>
#include <memory>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

Edges<Pixels> padding_in_pixels(const Style& style, Bounds<Pixels> bounds, Pixels rem_size) {
  const Pixels height = bounds.size.height;
  const Pixels width = bounds.size.width;
  return {style.padding.top.to_pixels(height, rem_size), style.padding.right.to_pixels(width, rem_size),
          style.padding.bottom.to_pixels(height, rem_size), style.padding.left.to_pixels(width, rem_size)};
}

// Adds up one axis while the two go the same way: a zero counts with its own
// sign, and a value that is not a number matches nothing.
float combine_axis(float accumulated, float event) {
  const bool same_way =
      !std::isnan(accumulated) && !std::isnan(event) && std::signbit(accumulated) == std::signbit(event);
  return same_way ? accumulated + event : event;
}

bool is_finite(Point<Pixels> delta) { return std::isfinite(delta.x.value()) && std::isfinite(delta.y.value()); }

bool is_whole(float value) { return std::isfinite(value) && std::trunc(value) == value; }

Point<Pixels> in_pixels(const ScrollDelta& delta) {
  if (delta.is_pixels())
    return delta.pixel_delta();
  return {Pixels(delta.line_delta().x * List::k_line_height), Pixels(delta.line_delta().y * List::k_line_height)};
}

// The wheel listener of one frame: events of the frame add up against the
// position the frame was laid out at.
struct WheelListener {
  ListState state;
  ListOffset at_layout;
  HitboxId hitbox;
  Pixels viewport_height;
  EntityId view;
  ScrollDelta accumulated = ScrollDelta::lines({0, 0});
  Point<Pixels> carried{};

  void operator()(const ScrollWheelEvent& event, DispatchPhase phase, Window& window, App& app) {
    if (phase != DispatchPhase::Bubble || !window.mouse_hit_test().contains(hitbox))
      return;
    // A delta that is no number (from a device, or lines times the line
    // height past the largest float) would stick in the scroll top and the
    // items would vanish; it is dropped, as a container drops it.
    if (!is_finite(in_pixels(event.delta)))
      return;
    if (!event.delta.is_pixels() && !app.reduced_motion() && is_whole(event.delta.line_delta().x) &&
        is_whole(event.delta.line_delta().y)) {
      const float y = event.delta.line_delta().y * List::k_line_height;
      if (y != 0) {
        auto inner = state.inner()->borrow_mut();
        inner->smooth.push(inner->scroll_top, {Pixels(0), Pixels(y)}, app.background_executor().now());
        // The user leaves the end when the wheel turns, not when the glide's
        // first step lands: content arriving before then must not pull the
        // view back down.
        if (y > 0 && inner->follow == EndFollowing::Following)
          inner->follow = EndFollowing::Paused;
      }
      glide_list(state, view, at_layout, viewport_height, window);
      return;
    }
    const ScrollDelta coalesced = coalesce_scroll_delta(accumulated, event.delta);
    if (!is_finite(in_pixels(coalesced)))
      return;
    accumulated = coalesced;
    auto inner = state.inner()->borrow_mut();
    if (in_pixels(event.delta).y.value() != 0 && inner->smooth.is_running()) {
      if (inner->smooth.anchor() == inner->scroll_top) {
        carried.x += inner->smooth.remaining().x;
        carried.y += inner->smooth.remaining().y;
      }
      inner->smooth.stop();
    }
    const Point<Pixels> delta = in_pixels(accumulated);
    inner->scroll(at_layout, viewport_height, {delta.x + carried.x, delta.y + carried.y});
    app.notify(view);
  }
};

}  // namespace

ScrollDelta coalesce_scroll_delta(const ScrollDelta& accumulated, const ScrollDelta& event) {
  if (accumulated.kind() != event.kind())
    return event;
  if (event.is_pixels()) {
    const Point<Pixels> a = accumulated.pixel_delta();
    const Point<Pixels> e = event.pixel_delta();
    return ScrollDelta::pixels({Pixels(combine_axis(a.x.value(), e.x.value())),
                                Pixels(combine_axis(a.y.value(), e.y.value()))});
  }
  const Point<float> a = accumulated.line_delta();
  const Point<float> e = event.line_delta();
  return ScrollDelta::lines({combine_axis(a.x, e.x), combine_axis(a.y, e.y)});
}

void glide_list(const ListState& state, EntityId view, ListOffset at_layout, Pixels viewport_height, Window& window) {
  {
    auto inner = state.inner()->borrow_mut();
    if (!inner->smooth.is_running() || inner->smooth.frame_requested())
      return;
    inner->smooth.set_frame_requested(true);
  }
  window.on_next_frame([state, view, at_layout, viewport_height](Window&, App& app) {
    auto inner = state.inner()->borrow_mut();
    const std::optional<Point<Pixels>> step = inner->smooth.step(inner->scroll_top, app.background_executor().now());
    if (!step)
      return;
    // No time has passed since the push: nothing to move yet, and an
    // unmoved position must not read as a glide stopped at an end.
    if (step->x.value() == 0 && step->y.value() == 0 && inner->smooth.is_running()) {
      app.notify(view);
      return;
    }
    // A step that left the view where it was ends the glide when it ran
    // into the start or the end. Far down a long item (a reply of twenty
    // thousand lines is four hundred thousand pixels tall) the first step
    // after a notch, taken a few microseconds after it, is less than the
    // offset's float can tell apart and leaves the view where it was too:
    // the glide goes on, or the notch would be lost.
    const bool ended = inner->scroll(at_layout, viewport_height, *step);
    if (inner->smooth.is_running() && ended && inner->scroll_top == inner->smooth.anchor())
      inner->smooth.reset();
    else
      inner->smooth.set_anchor(inner->scroll_top);
    app.notify(view);
  });
}

std::pair<LayoutId, NoState> List::request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
  m_style = Style();
  m_style.refine(m_style_refinement);
  const LayoutId id =
      window.with_text_style(m_style.text_refinement(), [&] { return window.request_layout(m_style, {}, app); });
  return {id, NoState{}};
}

ListPrepaintState List::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&,
                                 Window& window, App& app) {
  auto inner = m_state.inner()->borrow_mut();
  inner->reset = false;
  const Hitbox hitbox = window.insert_hitbox(bounds, HitboxMode::PassThrough);
  if (!inner->last_bounds || !(inner->last_bounds->size.width == bounds.size.width))
    inner->forget_sizes();
  const Edges<Pixels> padding = padding_in_pixels(m_style, bounds, window.rem_size());
  ListRenderItem render = m_render_item;
  std::expected<LayoutItemsResponse, ListOffset> layout =
      window.transact([&] { return inner->prepaint_items(bounds, padding, true, render, window, app); });
  if (!layout) {
    inner->scroll_top = layout.error();
    layout = inner->prepaint_items(bounds, padding, false, render, window, app);
    if (!layout)
      fatal("a list prepainted without autoscroll asked to scroll");
  }
  inner->last_bounds = bounds;
  inner->last_padding = padding;
  return ListPrepaintState{hitbox, std::move(*layout)};
}

void List::paint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&, ListPrepaintState& prepaint,
                 Window& window, App& app) {
  const EntityId view = window.expect_current_view();
  glide_list(m_state, view, prepaint.layout.scroll_top, bounds.size.height, window);
  window.on_mouse_event<ScrollWheelEvent>(
      WheelListener{m_state, prepaint.layout.scroll_top, prepaint.hitbox.id, bounds.size.height, view});
  window.with_scroll_viewport(bounds, [&] {
    for (ItemLayout& layout : prepaint.layout.item_layouts)
      layout.element.paint(window, app);
  });
}

}  // namespace fendrel

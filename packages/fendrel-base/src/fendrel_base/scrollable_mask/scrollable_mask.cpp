#include "fendrel_base/scrollable_mask/scrollable_mask.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "fendrel/app/app.h"
#include "fendrel/gestures/physics.h"
#include "fendrel/geometry/length.h"
#include "fendrel/style/style.h"
#include "fendrel/window/window.h"

namespace fendrel_base::scrollable_mask {

using namespace fendrel;

namespace {

// The mask's gesture filter, shared by the element state and the frame's
// listener.
using GestureState = std::shared_ptr<OngoingScroll>;

SharedString axis_name(Axis axis) {
  return SharedString::from_static(axis == Axis::Horizontal ? "horizontal" : "vertical");
}

// A container's largest offset along one axis: a positive finite number,
// else 0 (nothing to scroll).
float range_of(Pixels max) {
  const float value = max.value();
  return std::isfinite(value) && value > 0 ? value : 0;
}

// An offset component as a number within [-range, 0] when it is not a
// finite one; finite ones pass as they are.
float finite_offset(Pixels offset, float range) {
  const float value = offset.value();
  if (std::isfinite(value))
    return value;
  if (std::isnan(value))
    return 0;
  return value < 0 ? -range : 0;
}

// The hover test without the hover that the keyboard hides: a user who has
// just typed and turns the wheel over a table expects it to scroll, as the
// framework's own scroll containers do. Anything on top that blocks hover
// still keeps the wheel from the mask, which acts before every other
// listener.
bool pointer_over(const Hitbox& hitbox, const Window& window) {
  return window.captured_hitbox() == hitbox.id || window.mouse_hit_test().is_hovered(hitbox.id);
}

}  // namespace

std::optional<Point<Pixels>> scrolled_offset(Axis axis, Point<Pixels> offset, Size<Pixels> max_offset,
                                             Point<Pixels> delta) {
  float dx = delta.x.value();
  float dy = delta.y.value();
  if (!std::isfinite(dx) || !std::isfinite(dy))
    return std::nullopt;
  // One axis per event: a diagonal swipe counts along its larger component.
  if (dx != 0 && dy != 0) {
    if (std::abs(dx) > std::abs(dy))
      dy = 0;
    else
      dx = 0;
  }
  const float x = finite_offset(offset.x, range_of(max_offset.width));
  const float range = range_of(max_offset.height);
  const float y = finite_offset(offset.y, range);
  if (axis == Axis::Horizontal) {
    const float moved = x + dx;
    if (moved == x || !std::isfinite(moved))
      return std::nullopt;
    return Point<Pixels>{Pixels(moved), Pixels(y)};
  }
  const float lower = -range;
  const float from = std::clamp(y, lower, 0.0f);
  const float to = std::clamp(from + dy, lower, 0.0f);
  if (to == from)
    return std::nullopt;
  return Point<Pixels>{Pixels(x), Pixels(to)};
}

ScrollableMask::ScrollableMask(ElementId id, Axis axis, ScrollHandle handle)
    : m_id(ElementId::named_child(std::move(id), axis_name(axis))), m_handle(std::move(handle)), m_axis(axis) {}

std::pair<LayoutId, NoState> ScrollableMask::request_layout(const std::optional<GlobalElementId>&, Window& window,
                                                            App& app) {
  Style style;
  style.position = Position::Absolute;
  // Pinned to the parent's corner: an absolute box left at its static place
  // would sit below the content it is meant to cover.
  style.inset.top = Length(px(0));
  style.inset.left = Length(px(0));
  style.size = Size<Length>{Length(relative(1)), Length(relative(1))};
  return {window.request_layout(style, {}, app), NoState{}};
}

Hitbox ScrollableMask::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&,
                                Window& window, App&) {
  return window.insert_hitbox(bounds, HitboxMode::PassThrough);
}

void ScrollableMask::paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, NoState&,
                           Hitbox& hitbox, Window& window, App&) {
  if (m_outline)
    window.paint_quad(PaintQuad{bounds, {}, Background{}, Edges<Pixels>::all(px(1)), *m_outline});

  GestureState gesture;
  if (id) {
    gesture = window.with_element_state<GestureState>(*id, [](std::optional<GestureState> previous, Window&) {
      GestureState state = previous && *previous ? std::move(*previous) : std::make_shared<OngoingScroll>();
      return std::pair(state, state);
    });
  } else {
    gesture = std::make_shared<OngoingScroll>();
  }

  window.with_content_mask(bounds, [&] {
    window.on_mouse_event<ScrollWheelEvent>(
        [handle = m_handle, gesture = std::move(gesture), view = window.current_view(), hitbox,
         line_height = window.line_height(),
         axis = m_axis](const ScrollWheelEvent& event, DispatchPhase phase, Window& window, App& app) mutable {
          if (phase != DispatchPhase::Capture || !pointer_over(hitbox, window))
            return;
          Point<Pixels> delta;
          if (event.delta.is_pixels()) {
            delta = event.delta.pixel_delta();
            // A delta that is no number would leave the gesture's lock
            // decided by nothing; such an event is passed on below anyway.
            if (std::isfinite(delta.x.value()) && std::isfinite(delta.y.value()))
              gesture->filter(delta, event.touch_phase, app.foreground_executor().now());
          } else {
            const Point<float> lines = event.delta.line_delta();
            delta = {Pixels(lines.x * line_height.value()), Pixels(lines.y * line_height.value())};
          }
          const std::optional<Point<Pixels>> next =
              scrolled_offset(axis, handle.offset(), handle.max_offset(), delta);
          if (!next)
            return;
          handle.set_offset(*next);
          if (view)
            app.notify(*view);
          app.set_propagate_event(false);
        });
  });
}

Div horizontal_scroll_area(ElementId id, const ScrollHandle& handle, const StyleRefinement& style,
                           AnyElement content) {
  Stateful<Div> inner = div().id(id);
  inner.style().size.width = Length(relative(1));
  inner.style().refine(style);
  inner.style().overflow.x = Overflow::Hidden;
  inner.style().overflow.y = Overflow::Hidden;
  Div container = std::move(inner).track_scroll(handle).child(std::move(content));

  Div outer = div();
  outer.style().position = Position::Relative;
  outer.style().size.width = Length(relative(1));
  return std::move(outer).child(std::move(container)).child(ScrollableMask(std::move(id), Axis::Horizontal, handle));
}

}  // namespace fendrel_base::scrollable_mask

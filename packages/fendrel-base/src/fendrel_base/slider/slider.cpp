#include "fendrel_base/slider/slider.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/util/fatal.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/element_ext/element_ext.h"

namespace fendrel_base::slider {

using namespace fendrel;

namespace {

// A step that can snap: above zero and finite. Any other leaves values as
// the pointer gives them.
bool snaps(float step) { return std::isfinite(step) && step > 0; }

float snapped(float value, float step) { return snaps(step) ? std::round(value / step) * step : value; }

// NaN never reaches a thumb: the caller lays thumbs out from these.
float finite_fraction(float fraction) { return std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f); }

// A position along the track, unclamped, and the track's length: from the
// left edge of a horizontal track, from the bottom edge of a vertical one.
struct AlongTrack {
  float offset;
  float extent;
};
AlongTrack along_track(Axis axis, const Bounds<Pixels>& track, Point<Pixels> position) {
  if (axis == Axis::Horizontal)
    return {(position.x - track.origin.x).value(), track.size.width.value()};
  return {(track.origin.y + track.size.height - position.y).value(), track.size.height.value()};
}

}  // namespace

// ---------------------------------------------------------------------------
// State

SliderState SliderState::min(float min) && {
  m_min = min;
  update_thumb_pos();
  return std::move(*this);
}

SliderState SliderState::max(float max) && {
  if (m_scale == ValueScale::Logarithmic) {
    if (!(max > m_min))
      fatal("`max` must be greater than `min` for Logarithmic scale");
    // The logarithm of such a minimum is not a number.
    if (!(m_min > 0))
      fatal("`min` must be greater than 0 for Logarithmic scale");
  }
  m_max = max;
  update_thumb_pos();
  return std::move(*this);
}

SliderState SliderState::step(float step) && {
  m_step = step;
  return std::move(*this);
}

SliderState SliderState::scale(ValueScale scale) && {
  m_scale = scale;
  return std::move(*this);
}

SliderState SliderState::default_amount(SliderAmount amount) && {
  m_amount = amount;
  update_thumb_pos();
  return std::move(*this);
}

void SliderState::check_range() const {
  if (!(m_max >= m_min))
    fatal(fmt::format("slider range is broken: `max` {} is below `min` {}", m_max, m_min));
}

float SliderState::fraction_of(float value) const {
  const float v = std::clamp(value, m_min, m_max);
  if (m_scale == ValueScale::Logarithmic)
    return finite_fraction(std::log(v / m_min) / std::log(m_max / m_min));
  const float range = m_max - m_min;
  if (!(range > 0))
    return 0;
  return finite_fraction((v - m_min) / range);
}

float SliderState::value_at(float fraction) const {
  if (m_scale == ValueScale::Logarithmic) {
    check_range();
    return std::clamp(m_min * std::pow(m_max / m_min, fraction), m_min, m_max);
  }
  return m_min + (m_max - m_min) * fraction;
}

void SliderState::update_thumb_pos() {
  check_range();
  if (m_amount.is_span()) {
    m_thumb_start = fraction_of(m_amount.start());
    m_thumb_end = fraction_of(m_amount.end());
  } else {
    m_thumb_start = 0;
    m_thumb_end = fraction_of(m_amount.end());
  }
}

void SliderState::set_amount(SliderAmount amount, Context<SliderState>& cx) {
  m_amount = amount;
  update_thumb_pos();
  cx.notify();
}

void SliderState::update_value_by_position(Axis axis, bool start, Point<Pixels> position,
                                           Context<SliderState>& cx) {
  const auto [offset, extent] = along_track(axis, m_track_bounds, position);
  // Before the indicator's first prepaint (or laid out at no length) there
  // is no scale to map against: the press changes nothing.
  if (!(extent > 0) || !std::isfinite(extent))
    return;
  m_pointer_changed = true;
  // `max` with 0 first turns a negative zero into 0.
  const float fraction_raw = std::clamp(std::max(offset, 0.0f), 0.0f, extent) / extent;
  const float fraction = start ? std::clamp(fraction_raw, 0.0f, m_thumb_end)
                               : std::clamp(fraction_raw, m_thumb_start, 1.0f);
  const float value = snapped(value_at(fraction), m_step);
  (start ? m_thumb_start : m_thumb_end) = fraction;
  if (!m_amount.is_span()) {
    m_amount.m_start = value;
    m_amount.m_end = value;
  } else if (start) {
    m_amount.m_start = std::min(value, m_amount.m_end);
  } else {
    m_amount.m_end = std::max(value, m_amount.m_start);
  }
  cx.emit(SliderEvent{SliderEvent::Kind::Changed, m_amount});
  cx.notify();
}

void SliderState::release(Context<SliderState>& cx) {
  if (!m_pointer_changed)
    return;
  m_pointer_changed = false;
  cx.emit(SliderEvent{SliderEvent::Kind::Released, m_amount});
}

void SliderState::step_end(float delta, Context<SliderState>& cx) {
  float end = m_amount.end();
  if (snaps(m_step))
    end = delta > 0 ? std::min(end + m_step, m_max) : std::max(end - m_step, m_min);
  place_end(end, cx);
}

void SliderState::set_end(float value, Context<SliderState>& cx) {
  if (!std::isfinite(value))
    return;
  place_end(std::clamp(snapped(value, m_step), m_min, m_max), cx);
}

void SliderState::place_end(float end, Context<SliderState>& cx) {
  if (!m_amount.is_span()) {
    m_amount = SliderAmount(end);
  } else {
    // A span steps its end, which never passes the start.
    m_amount.m_end = std::max(end, m_amount.m_start);
  }
  update_thumb_pos();
  cx.notify();
}

void SliderState::increment(Context<SliderState>& cx) { step_end(1, cx); }
void SliderState::decrement(Context<SliderState>& cx) { step_end(-1, cx); }

// ---------------------------------------------------------------------------
// Components

namespace {

// Every listener reaches the state weakly and does nothing once it is gone.
template <class E, class F>
auto on_state(const Entity<SliderState>& state, F&& f) {
  return Window::listener_for<E>(state, std::forward<F>(f));
}

// The drag's view: a new entity holding the payload, which shows nothing.
template <class Payload>
AnyView drag_view(const Payload& payload, App& app) {
  // The press that started the drag belongs to this slider alone.
  app.set_propagate_event(false);
  return AnyView(app.new_entity<Payload>([&](Context<Payload>&) { return payload; }));
}

}  // namespace

Stateful<Div> Slider::render(Window&, App& app) && {
  const SliderState& state = app.read_entity(m_state);
  Stateful<Div> root = std::move(m_base).id(ElementId::named_integer(SharedString::from_static("slider"), m_state.entity_id().as_u64()));
  Interactivity& interactivity = root.interactivity();
  interactivity.role = A11yRole::Slider;
  AriaProperties& aria = interactivity.extras().aria();
  aria.orientation = m_axis == Axis::Horizontal ? A11yOrientation::Horizontal : A11yOrientation::Vertical;
  aria.numeric_value = static_cast<double>(state.amount().end());
  aria.min_numeric_value = static_cast<double>(state.min());
  aria.max_numeric_value = static_cast<double>(state.max());
  aria.numeric_value_step = static_cast<double>(state.step());
  // A slider that takes no input is no Tab stop, and a reader hears it
  // greyed rather than one that the keys never reach.
  if (m_disabled)
    aria.disabled = true;

  // Assistive technology may step even a disabled slider.
  std::move(root).on_a11y_action(
      A11yAction::Increment, on_state<std::optional<A11yActionData>>(
                                 m_state, [](SliderState& s, const auto&, Window&, Context<SliderState>& cx) {
                                   s.increment(cx);
                                 }));
  std::move(root).on_a11y_action(
      A11yAction::Decrement, on_state<std::optional<A11yActionData>>(
                                 m_state, [](SliderState& s, const auto&, Window&, Context<SliderState>& cx) {
                                   s.decrement(cx);
                                 }));
  std::move(root).on_a11y_action(
      A11yAction::SetValue,
      on_state<std::optional<A11yActionData>>(
          m_state, [](SliderState& s, const std::optional<A11yActionData>& data, Window&, Context<SliderState>& cx) {
            // Within the range before it narrows to a float, which a far
            // larger number would not fit.
            if (const double* value = data ? std::get_if<double>(&*data) : nullptr; value && !std::isnan(*value))
              s.set_end(static_cast<float>(std::clamp(*value, static_cast<double>(s.min()), static_cast<double>(s.max()))),
                        cx);
          }));
  if (!m_disabled) {
    auto release = [](SliderState& s, const MouseUpEvent&, Window&, Context<SliderState>& cx) { s.release(cx); };
    std::move(root).on_mouse_up(MouseButton::Left, on_state<MouseUpEvent>(m_state, release));
    std::move(root).on_mouse_up_out(MouseButton::Left, on_state<MouseUpEvent>(m_state, release));
  }
  return root;
}

Stateful<Div> SliderTrack::render(Window&, App& app) && {
  const SliderState& state = app.read_entity(m_state);
  Stateful<Div> track = std::move(m_base).id("slider-bar-container");
  if (m_disabled)
    return track;
  // As this frame shows them: the press picks the thumb nearer to it.
  const float thumb_start = state.thumb_start();
  const float thumb_end = state.thumb_end();
  const bool span = state.amount().is_span();
  const Axis axis = m_axis;
  std::move(track).on_mouse_down(
      MouseButton::Left,
      on_state<MouseDownEvent>(m_state, [=](SliderState& s, const MouseDownEvent& event, Window&,
                                            Context<SliderState>& cx) {
        bool start = false;
        if (span) {
          const auto [offset, extent] = along_track(axis, s.track_bounds(), event.position);
          const float midpoint = extent * (thumb_start + (thumb_end - thumb_start) * 0.5f);
          start = offset < midpoint;
        }
        s.update_value_by_position(axis, start, event.position, cx);
      }));
  if (!span) {
    const EntityId id = m_state.entity_id();
    std::move(track).on_drag(DragSlider{id}, [](const DragSlider& payload, Point<Pixels>, Window&, App& app) {
      return drag_view(payload, app);
    });
    std::move(track).on_drag_move<DragSlider>(on_state<DragMoveEvent<DragSlider>>(
        m_state, [id, axis](SliderState& s, const DragMoveEvent<DragSlider>& move, Window&, Context<SliderState>& cx) {
          if (move.drag.slider == id)
            s.update_value_by_position(axis, false, move.event.position, cx);
        }));
  }
  return track;
}

Stateful<Div> SliderIndicator::render(Window&, App&) && {
  Stateful<Div> indicator = std::move(m_base).id("slider-bar");
  // Pointer input maps against where the indicator was last drawn; storing
  // it asks for no new frame.
  return element_ext::on_prepaint(std::move(indicator), [weak = m_state.downgrade()](Bounds<Pixels> bounds, Window&,
                                                                                     App& app) {
    if (std::optional<Entity<SliderState>> state = weak.upgrade())
      app.update_entity(*state, [&](SliderState& s, Context<SliderState>&) { s.set_track_bounds(bounds); });
  });
}

Stateful<Div> SliderThumb::render(Window&, App&) && {
  Stateful<Div> thumb = std::move(m_base).id(ElementId::named_integer(SharedString::from_static("slider-thumb"), m_start ? 1 : 0));
  if (m_disabled)
    return thumb;
  // The press is the thumb's, not the track's beneath it.
  std::move(thumb).on_mouse_down(MouseButton::Left,
                                 [](const MouseDownEvent&, Window&, App& app) { app.set_propagate_event(false); });
  const EntityId id = m_state.entity_id();
  const Axis axis = m_axis;
  std::move(thumb).on_drag(DragThumb{id, m_start}, [](const DragThumb& payload, Point<Pixels>, Window&, App& app) {
    return drag_view(payload, app);
  });
  std::move(thumb).on_drag_move<DragThumb>(on_state<DragMoveEvent<DragThumb>>(
      m_state, [id, axis](SliderState& s, const DragMoveEvent<DragThumb>& move, Window&, Context<SliderState>& cx) {
        if (move.drag.slider == id)
          s.update_value_by_position(axis, move.drag.start, move.event.position, cx);
      }));
  return thumb;
}

}  // namespace fendrel_base::slider

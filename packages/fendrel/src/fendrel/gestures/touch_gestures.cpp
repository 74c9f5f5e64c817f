// The touch gesture state machine.
#include "fendrel/gestures/touch_gestures.h"

#include <algorithm>
#include <cmath>

namespace fendrel {

namespace {

// A fling never starts faster than this, in pixels per second.
constexpr float k_max_fling_velocity = 8000.0f;
// A release later than this after the last move carries no velocity.
constexpr Duration k_release_velocity_age = std::chrono::milliseconds(40);

// The vector from b to a.
Point<Pixels> sub(Point<Pixels> a, Point<Pixels> b) {
  return {Pixels(a.x.value() - b.x.value()), Pixels(a.y.value() - b.y.value())};
}

float length(Point<Pixels> p) { return std::hypot(p.x.value(), p.y.value()); }

// Callers use only the sign: negative means that the two movements run against each other.
float dot(Point<Pixels> a, Point<Pixels> b) { return a.x.value() * b.x.value() + a.y.value() * b.y.value(); }

// The vector with its component across the lock set to zero.
Point<Pixels> locked(Point<Pixels> p, bool horizontal) {
  return horizontal ? Point<Pixels>{p.x, Pixels(0)} : Point<Pixels>{Pixels(0), p.y};
}

// Used to skip steps that have no direction along the lock.
bool is_zero(Point<Pixels> p) { return p.x.value() == 0 && p.y.value() == 0; }

ScrollWheelEvent scroll(Point<Pixels> position, Point<Pixels> delta, TouchPhase phase) {
  ScrollWheelEvent event;
  event.position = position;
  event.delta = ScrollDelta::pixels(delta);
  event.touch_phase = phase;
  return event;
}

// Elapsed time that never goes negative: a now at or before then counts as zero.
Duration since(Instant now, Instant then) { return now > then ? now - then : Duration(0); }

}  // namespace

// Each state except the empty one carries the id of its touch, so a new state type needs an id
// member for this visit to compile.
std::optional<std::uint64_t> TouchGestureRecognizer::tracked_id() const {
  return std::visit(
      [](const auto& state) -> std::optional<std::uint64_t> {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(state)>, std::monostate>)
          return std::nullopt;
        else
          return state.id;
      },
      m_state);
}

RecognizedTouchGestures TouchGestureRecognizer::handle_event(const TouchEvent& event, Instant now) {
  RecognizedTouchGestures out;
  // Handled before the id check, since a new touch has no tracked id yet and must be able to stop
  // a running fling.
  if (event.phase == TouchPhase::Started) {
    started(event, now, out);
    return out;
  }
  const std::optional<std::uint64_t> tracked = tracked_id();
  // Events of other fingers are dropped, so a second touch neither moves nor ends the gesture of
  // the first.
  if (!tracked || *tracked != event.id)
    return out;
  switch (event.phase) {
    case TouchPhase::Moved: moved(event, now, out); break;
    case TouchPhase::Ended: ended(event, now, out); break;
    case TouchPhase::Cancelled: cancelled(event, out); break;
    case TouchPhase::Started: break;
  }
  return out;
}

void TouchGestureRecognizer::started(const TouchEvent& event, Instant now, RecognizedTouchGestures& out) {
  // Takes the fling out and clears it in one step, so later ticks yield nothing; the copy still
  // supplies the position and axis used below.
  std::optional<TouchMomentum> stopped = std::exchange(m_momentum, std::nullopt);
  if (stopped)
    out.push_back(scroll(stopped->position, {}, TouchPhase::Ended));
  // Another touch is already being followed, and it keeps the gesture.
  if (!std::holds_alternative<std::monostate>(m_state))
    return;
  VelocityTracker tracker;
  tracker.add_sample(now, event.position);
  if (stopped) {
    // A finger that catches a fling goes on scrolling along its axis at once.
    out.push_back(scroll(event.position, {}, TouchPhase::Started));
    // Starts directly in the scrolling state, with no slop to overcome and no tap on release. The
    // direction is zero until the finger moves, so the first comparison against it cannot come out
    // negative.
    m_state = TouchScrolling{std::move(tracker), event.id,        event.position, event.position,
                             event.position,     Point<Pixels>{}, stopped->horizontal};
    return;
  }
  // The start, the last position and the time of the first sample all come from this event, and
  // the long-press deadline counts from it.
  m_state = TouchPressed{std::move(tracker), event.id,       event.position,
                         event.position,     event.position, Point<Pixels>{},
                         now + m_config.long_press_delay};
}

void TouchGestureRecognizer::moved(const TouchEvent& event, Instant now, RecognizedTouchGestures& out) {
  if (auto* pressed = std::get_if<TouchPressed>(&m_state)) {
    pressed->tracker.add_sample(now, event.position);
    pressed->last = event.position;
    const Point<Pixels> d = sub(event.position, pressed->start);
    // Distance is measured from the start, so slow movement adds up. Exactly the slop is still a
    // press, and so is a distance that is NaN.
    if (!(length(d) > m_config.touch_slop))
      return;
    // A tie between the axes scrolls vertically.
    const bool horizontal = std::abs(d.x.value()) > std::abs(d.y.value());
    Point<Pixels> target = event.alternate_position.value_or(event.position);
    // The first delta runs from the start of the press, so the distance spent inside the slop is
    // scrolled too and not lost.
    Point<Pixels> start_delta = locked(sub(target, pressed->start), horizontal);
    const Point<Pixels> locked_d = locked(d, horizontal);
    // An alternate position that lies opposite to the finger's movement is not used. If the finger
    // moved (12, 3) and the alternate gives (−4, 0), the product is −48 and the delta becomes the
    // finger's (12, 0).
    if (dot(start_delta, locked_d) < 0) {
      start_delta = locked_d;
      target = event.position;
    }
    out.push_back(scroll(pressed->start, start_delta, TouchPhase::Started));
    // Built completely before the assignment below, which destroys the press that these values are
    // read from. The tracker moves along, so the release velocity can still use samples from the
    // press.
    TouchScrolling scrolling{std::move(pressed->tracker), pressed->id, pressed->start, pressed->last, target,
                             locked_d,                    horizontal};
    m_state = std::move(scrolling);
    return;
  }
  if (auto* scrolling = std::get_if<TouchScrolling>(&m_state)) {
    // The finger's own movement since the last event. A zero step keeps the previous direction, so
    // a finger at rest does not lose it.
    const Point<Pixels> step = locked(sub(event.position, scrolling->last), scrolling->horizontal);
    if (!is_zero(step))
      scrolling->direction = step;
    scrolling->tracker.add_sample(now, event.position);
    scrolling->last = event.position;
    Point<Pixels> target = event.alternate_position.value_or(event.position);
    // Measured from the anchor, the position up to which scrolling has been reported, and not from
    // the last event.
    Point<Pixels> delta = locked(sub(target, scrolling->anchor), scrolling->horizontal);
    if (dot(delta, scrolling->direction) < 0) {
      // The alternate position runs against the finger: follow the finger.
      target = event.position;
      delta = locked(sub(target, scrolling->anchor), scrolling->horizontal);
      // The finger is behind the anchor as well: report no movement and leave the anchor. With the
      // anchor at 110 and a finger moving up from 100 to 104, the delta is 0 until the finger
      // passes 110, so nothing is scrolled twice.
      if (dot(delta, scrolling->direction) < 0)
        delta = {};
      else
        scrolling->anchor = target;
    } else {
      scrolling->anchor = target;
    }
    // Sent even for a zero delta, and placed at the start of the gesture, not at the finger.
    out.push_back(scroll(scrolling->start, delta, TouchPhase::Moved));
    return;
  }
  // Claimed gestures report the origin together with the current position, with no axis lock and
  // no delta.
  if (auto* claimed = std::get_if<TouchLongPressing>(&m_state)) {
    claimed->last = event.position;
    out.push_back(LongPressEvent{claimed->origin, event.position, TouchPhase::Moved});
  } else if (auto* dragging = std::get_if<TouchDragging>(&m_state)) {
    dragging->last = event.position;
    out.push_back(TouchDragEvent{dragging->origin, event.position, TouchPhase::Moved});
  }
}

void TouchGestureRecognizer::ended(const TouchEvent& event, Instant now, RecognizedTouchGestures& out) {
  // A touch that ends while still a press is a tap; the down and up events are produced together,
  // only now.
  if (std::holds_alternative<TouchPressed>(m_state)) {
    std::size_t count = 1;
    // Both limits are inclusive and measured from the previous tap, not the first. A tap that is
    // too late or too far away starts again at 1; otherwise a third quick tap gets count 3.
    if (m_last_tap && since(now, m_last_tap->at) <= m_config.multi_tap_interval &&
        length(sub(event.position, m_last_tap->position)) <= m_config.multi_tap_slop)
      count = m_last_tap->count + 1;
    m_last_tap = LastTap{event.position, count, now};
    TouchTap tap;
    tap.down = MouseDownEvent{event.position, MouseButton::Left, count, Modifiers{}, false};
    tap.up = MouseUpEvent{event.position, MouseButton::Left, count, Modifiers{}};
    out.push_back(tap);
    m_state = std::monostate{};
    return;
  }
  if (auto* scrolling = std::get_if<TouchScrolling>(&m_state)) {
    Point<float> velocity{};
    const VelocityTracker::Sample* newest = scrolling->tracker.newest();
    // A finger that rested for more than 40 ms before lifting gets zero velocity, however fast it
    // moved earlier.
    if (newest != nullptr && since(now, newest->at) <= k_release_velocity_age)
      velocity = scrolling->tracker.velocity();
    // Movement across the lock must not add to the fling's speed or tilt its direction.
    if (scrolling->horizontal)
      velocity.y = 0;
    else
      velocity.x = 0;
    const float speed = std::hypot(velocity.x, velocity.y);
    Point<Pixels> final_delta = locked(sub(event.position, scrolling->anchor), scrolling->horizontal);
    // A NaN speed fails the comparison and an infinite one the second test; neither starts a
    // fling.
    if (speed >= m_config.min_fling_velocity && std::isfinite(speed)) {
      const float fling_speed = std::min(speed, k_max_fling_velocity);
      const Duration duration = m_config.scroll_physics.fling_duration(fling_speed);
      const float total =
          duration == Duration(0) ? 0.0f : m_config.scroll_physics.fling_distance(duration, fling_speed);
      // Divides by the uncapped speed, so that the direction has length 1 even when the fling
      // itself is capped.
      const Point<float> direction{velocity.x / speed, velocity.y / speed};
      // The last delta projected on the fling's direction; negative when it points backwards.
      const float p = direction.x * final_delta.x.value() + direction.y * final_delta.y.value();
      float consumed = 0;
      // With a last delta of −5 along the fling, p is −5: the delta becomes 0 and 5 px count as
      // consumed, so the fling's first 5 px move nothing. A fling no longer than the pull-back
      // leaves the delta as it is.
      if (p < 0 && -p < total) {
        // A finger that pulled back before flinging: the fling covers it.
        final_delta = {Pixels(final_delta.x.value() - p * direction.x),
                       Pixels(final_delta.y.value() - p * direction.y)};
        consumed = -p;
      }
      m_momentum = TouchMomentum{now, duration, scrolling->start, direction, fling_speed, consumed,
                                 scrolling->horizontal};
    }
    // The finger's scroll ends here even when a fling follows; the fling's own events come from
    // tick_momentum().
    out.push_back(scroll(scrolling->start, final_delta, TouchPhase::Ended));
    m_state = std::monostate{};
    return;
  }
  if (auto* claimed = std::get_if<TouchLongPressing>(&m_state)) {
    out.push_back(LongPressEvent{claimed->origin, event.position, TouchPhase::Ended});
  } else if (auto* dragging = std::get_if<TouchDragging>(&m_state)) {
    out.push_back(TouchDragEvent{dragging->origin, event.position, TouchPhase::Ended});
  }
  // Reached by claimed gestures; it frees the recognizer for the next touch.
  m_state = std::monostate{};
}

// A press that is cancelled reports nothing, since no event was sent for it. No tap is recorded
// and no fling starts.
void TouchGestureRecognizer::cancelled(const TouchEvent& event, RecognizedTouchGestures& out) {
  if (auto* scrolling = std::get_if<TouchScrolling>(&m_state))
    out.push_back(scroll(scrolling->start, {}, TouchPhase::Cancelled));
  else if (auto* claimed = std::get_if<TouchLongPressing>(&m_state))
    out.push_back(LongPressEvent{claimed->origin, event.position, TouchPhase::Cancelled});
  else if (auto* dragging = std::get_if<TouchDragging>(&m_state))
    out.push_back(TouchDragEvent{dragging->origin, event.position, TouchPhase::Cancelled});
  m_state = std::monostate{};
}

std::optional<ScrollWheelEvent> TouchGestureRecognizer::tick_momentum(Instant now) {
  if (!m_momentum)
    return std::nullopt;
  TouchMomentum& momentum = *m_momentum;
  const Duration t = since(now, momentum.start);
  const float distance = m_config.scroll_physics.fling_distance(t, momentum.speed);
  // Only distance beyond what was already consumed moves the content. With 5 px consumed at
  // release, a distance of 3 gives a step of 0, and a distance of 8 then gives 3.
  const float step = std::max(distance - momentum.consumed, 0.0f);
  if (!std::isnan(distance))
    momentum.consumed = std::max(momentum.consumed, distance);
  // The last tick still carries its step: the distance is clamped to the fling's duration, so a
  // late tick delivers just the remainder, marked as ended.
  const bool done = t >= momentum.duration;
  ScrollWheelEvent event = scroll(momentum.position,
                                  {Pixels(step * momentum.direction.x), Pixels(step * momentum.direction.y)},
                                  done ? TouchPhase::Ended : TouchPhase::Moved);
  // Comes after the event is built, because momentum refers to the object destroyed here.
  if (done)
    m_momentum.reset();
  return event;
}

void TouchGestureRecognizer::claim_drag() {
  TouchPressed* press = pressed();
  // A claim counts only while the touch is still a press and a drag was offered for it; otherwise
  // the state stays as it is.
  if (press == nullptr || !press->drag_offered)
    return;
  TouchDragging dragging;
  dragging.tracker = std::move(press->tracker);
  dragging.id = press->id;
  dragging.origin = press->start;
  dragging.last = press->last;
  // The fields are copied or moved out first, as this assignment destroys the press. From here on
  // the touch reports drag events and its release is no tap.
  m_state = std::move(dragging);
}

void TouchGestureRecognizer::claim_long_press() {
  TouchPressed* press = pressed();
  // As with a drag, a claim has no effect once the press has become something else or before its
  // long press fired.
  if (press == nullptr || !press->long_press_fired)
    return;
  TouchLongPressing pressing;
  pressing.tracker = std::move(press->tracker);
  pressing.id = press->id;
  pressing.origin = press->start;
  pressing.last = press->last;
  // Replaces the press only after its values were taken; later moves and the release then come out
  // as long-press events.
  m_state = std::move(pressing);
}

}  // namespace fendrel

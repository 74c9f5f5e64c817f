/*
 * Works out from stored start times how visible, how far slid in and how thick the bars are, and
 * turns a pointer position into a scroll offset. Values are sampled on demand for the time passed
 * in, so nothing here ticks between frames. The shared state is copied out of its cell, changed
 * and written back before a view is notified. Notifications during a drag are throttled: an early
 * one is put off to a task, which reads the cell again after its wait and gives up if the drag
 * generation has moved on.
 */
#include "fendrel_base/scrollbar/scrollbar_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/executor/task.h"
#include "fendrel_base/motion/easing.h"

namespace fendrel_base::scrollbar {

using namespace fendrel;

namespace {

// The share of `duration` gone by `now`: 0 before `start`, 1 for a zero
// duration.
float progress(Instant start, Duration duration, Instant now) {
  if (duration <= Duration::zero())
    return 1;
  // A start later than `now` would give a negative share, so it counts as no time gone.
  const Duration elapsed = std::max(now - start, Duration::zero());
  return std::chrono::duration<float>(elapsed) / std::chrono::duration<float>(duration);
}

// The falling ease-in; rising motion eases out with the library's curve.
float cube(float t) { return t * t * t; }

struct ChannelSample {
  float value;
  bool running;
};

template <class Ease>
ChannelSample sample_channel(const FadeChannel& channel, Instant now, Ease ease) {
  // Equal ends count as finished whatever the duration, so a resting channel does not report
  // itself as running.
  if (channel.from == channel.to || channel.duration <= Duration::zero())
    return {channel.to, false};
  const float t = progress(channel.start, channel.duration, now);
  if (t >= 1)
    return {channel.to, false};
  return {channel.from + (channel.to - channel.from) * ease(t), true};
}

}  // namespace

// ---------------------------------------------------------------------------
// Motion

VisibilityAnimation VisibilityAnimation::resting(Instant now, float value) {
  const FadeChannel channel{now, Duration::zero(), value, value};
  return {channel, channel};
}

VisibilityAnimation::Sample VisibilityAnimation::sample(Instant now) const {
  // Judged by the end points, not the current values, so the curve cannot change midway. One
  // rising channel is enough to give both the rising curves.
  const bool rising = opacity.from < opacity.to || reveal.from < reveal.to;
  const ChannelSample a = rising ? sample_channel(opacity, now, [](float t) { return t; })
                                 : sample_channel(opacity, now, cube);
  // Halfway through a fall from 1 to 0, the cube of 0.5 is 0.125, so the value is still 0.875.
  const ChannelSample r = rising ? sample_channel(reveal, now, motion::ease_out_cubic) : sample_channel(reveal, now, cube);
  return {a.value, r.value, a.running || r.running};
}

float ThicknessTransition::value(Instant now) const {
  if (from == to || duration <= Duration::zero())
    return to;
  const float t = progress(start, duration, now);
  if (t >= 1)
    return to;
  return from + (to - from) * motion::ease_out_cubic(t);
}

bool ThicknessTransition::running(Instant now) const {
  return from != to && duration > Duration::zero() && progress(start, duration, now) < 1;
}

void ThicknessTransition::retarget(float target, Duration expand, Instant now) {
  if (expand > Duration::zero() && started) {
    // An unchanged target leaves the motion alone; restarting it on each call would keep it from
    // arriving.
    if (to != target) {
      // Must come before the other fields change, since `value` reads them. Starting from the
      // present thickness avoids a jump when the target changes midway.
      from = value(now);
      to = target;
      start = now;
      duration = expand;
    }
  } else {
    from = target;
    to = target;
    start = now;
    duration = Duration::zero();
  }
  started = true;
}

// ---------------------------------------------------------------------------
// State

ScrollbarStateInner ScrollbarStateInner::fresh(Instant now) {
  ScrollbarStateInner inner;
  inner.last_notify_at = now;
  inner.visibility = VisibilityAnimation::resting(now, 0);
  inner.vertical_thickness.start = now;
  inner.horizontal_thickness.start = now;
  return inner;
}

ScrollbarStateInner ScrollbarStateInner::with_hovered_on_thumb(std::optional<BarAxis> axis, Instant now) const {
  ScrollbarStateInner next = *this;
  next.hovered_thumb_axis = axis;
  if (axis && (dragging_axis || visibility.sample(now).opacity > 0))
    next.last_activity_at = now;
  return next;
}

void ScrollbarStateInner::begin_drag(BarAxis axis, float grab, Instant now) {
  (axis == BarAxis::Horizontal ? drag_grab.x : drag_grab.y) = Pixels(grab);
  // The throttle counts from the press, so a move within the first interval waits.
  last_notify_at = now;
  // Makes a trailing task of the previous drag stale. The pending flag is cleared with it, or
  // `notify_drag` would go on waiting for a task that no longer answers.
  ++drag_generation;
  notify_pending = false;
  dragging_axis = axis;
}

void ScrollbarStateInner::finish_drag(Instant now) {
  last_activity_at = now;
  ++drag_generation;
  notify_pending = false;
  dragging_axis.reset();
}

// ---------------------------------------------------------------------------
// Geometry

Point<Pixels> ThumbGeometry::drag_offset(bool horizontal, Point<Pixels> pointer, Point<Pixels> grab,
                                         Point<Pixels> current) const {
  // Not `travel <= 0`: a travel that is not a number moves nothing either.
  if (!(travel > 0))
    return current;
  const float along = horizontal ? pointer.x.value() : pointer.y.value();
  const float grabbed = horizontal ? grab.x.value() : grab.y.value();
  // With the track at 10, an inset of 2, a grab at 5 and a travel of 100, a pointer at 67 gives
  // 0.5; a maximum offset of 400 then makes the offset -200.
  const float raw = (along - track_start - inset - grabbed) / travel;
  // Tested before clamping, because `std::clamp` would let a NaN through.
  const float ratio = std::isnan(raw) ? 0.0f : std::clamp(raw, 0.0f, 1.0f);
  const float offset = -ratio * max_offset;
  Point<Pixels> next = current;
  (horizontal ? next.x : next.y) = Pixels(std::isfinite(offset) ? offset : 0.0f);
  return next;
}

Duration drag_interval(std::uint64_t fps) {
  if (fps == 0)
    return Duration::zero();
  // At 120 frames a second this is about 8 ms; the division drops any remainder.
  return std::chrono::duration_cast<Duration>(std::chrono::seconds(1)) / fps;
}

// ---------------------------------------------------------------------------
// Delayed notifications

namespace {

void notify_through_window(const AsyncApp& async, NotifyTarget target) {
  // A closed window or a quitting application has nothing left to redraw.
  static_cast<void>(
      async.update_window(target.window, [view = target.view](AnyView&, Window&, App& app) { app.notify(view); }));
}

// The arguments are taken by value because the coroutine goes on after the lambda that started it
// has returned.
Task<void> trailing_notify(AsyncApp async, Duration wait, std::weak_ptr<ScrollbarState::Cell> weak,
                           std::uint64_t generation, NotifyTarget target) {
  co_await async.background_executor().timer(wait);
  // The cell is held only weakly during the wait, so a waiting task does not keep the state alive.
  std::shared_ptr<ScrollbarState::Cell> cell = weak.lock();
  if (!cell)
    co_return;
  ScrollbarStateInner inner = ScrollbarState::read(*cell);
  if (!inner.notify_pending || inner.drag_generation != generation)
    co_return;
  inner.last_notify_at = async.background_executor().now();
  inner.notify_pending = false;
  ScrollbarState::write(*cell, inner);
  notify_through_window(async, target);
}

Task<void> hide_later(AsyncApp async, Duration wait, std::weak_ptr<ScrollbarState::Cell> weak, NotifyTarget target) {
  co_await async.background_executor().timer(wait);
  std::shared_ptr<ScrollbarState::Cell> cell = weak.lock();
  if (!cell)
    co_return;
  ScrollbarStateInner inner = ScrollbarState::read(*cell);
  // Cleared whether or not activity came during the wait; the notified view has to decide what to
  // do next.
  inner.hide_timer_pending = false;
  ScrollbarState::write(*cell, inner);
  notify_through_window(async, target);
}

}  // namespace

void ScrollbarState::notify_drag(const std::shared_ptr<Cell>& cell, Instant now, Duration interval,
                                 NotifyTarget target, App& app) {
  ScrollbarStateInner inner = read(*cell);
  // The waiting task will notify for this move too, so moves in between cost no extra redraw.
  if (inner.notify_pending)
    return;
  const Duration elapsed = now - inner.last_notify_at;
  if (elapsed >= interval) {
    inner.last_notify_at = now;
    write(*cell, inner);
    app.notify(target.view);
    return;
  }
  // Stored before the task is spawned, so that further moves return early. With an interval of 8
  // ms and 3 ms gone, the task waits the remaining 5 ms.
  inner.notify_pending = true;
  write(*cell, inner);
  // A task still waiting for an earlier drag is stale: this one replaces it.
  cell->notify_task = app.spawn([wait = interval - elapsed, weak = std::weak_ptr<Cell>(cell),
                                 generation = inner.drag_generation, target](AsyncApp& async) {
    return trailing_notify(async, wait, weak, generation, target);
  });
}

void ScrollbarState::schedule_hide(const std::shared_ptr<Cell>& cell, Duration delay, NotifyTarget target, App& app) {
  // Keeping the new task drops the one held before. `hide_timer_pending` is not set here, only
  // cleared when the task runs, so a caller that relies on it must set it.
  cell->hide_task = app.spawn([delay, weak = std::weak_ptr<Cell>(cell), target](AsyncApp& async) {
    return hide_later(async, delay, weak, target);
  });
}

}  // namespace fendrel_base::scrollbar

// Easings, the timing of animation lists, the capped-rate refresh timer and
// the spring step.
#include "fendrel/elements/animation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "fendrel/app/async_context.h"

namespace fendrel {

namespace easing {

// Computes the value an animation or spring shows on a given frame and arranges the frames that
// follow. Timed lists turn elapsed time into raw progress, wrap or clamp it, and ease it last; the
// state passed in remembers the start time and the current index between calls. A capped frame
// rate goes through a single timer guarded by a shared flag, while uncapped animations ask the
// window directly. Springs integrate the time since their last tick first and only then take over
// the new settings.
float linear(float t) { return t; }

// The two halves meet at 0.5, where both give 0.5. At 0.75, u is 0.5 and the result is 0.875.
float ease_in_out(float t) {
  if (t < 0.5f)
    return 2 * t * t;
  const float u = 2 - 2 * t;
  return 1 - u * u / 2;
}

// Fast at first, then flattening out: halfway through, the result is already 1 - 1/32, about 0.97.
EasingFunction ease_out_quint() {
  return [](float t) {
    const float u = 1 - t;
    return 1 - u * u * u * u * u;
  };
}

}  // namespace easing

namespace {

// Whole seconds plus nanoseconds, each in single precision.
float seconds_of(Duration duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanos = duration - whole;
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

// A missing pointer and an empty function both mean unchanged progress; calling an empty
// std::function would throw.
float eased(const Animation& animation, float progress) {
  return animation.easing && *animation.easing ? (*animation.easing)(progress) : progress;
}

constexpr Duration k_longest_frame_interval = std::chrono::hours(24);

// Waits out one frame interval of a capped animation, then lets the view
// render again. A failed window update (application gone, window closed,
// quitting) simply draws no frame.
Task<void> refresh_after(AsyncApp async, AnyWindowHandle window, EntityId view, std::shared_ptr<bool> pending,
                         Duration interval) {
  // The flag is cleared before the view is notified, so that the render which follows can start
  // the next timer.
  co_await async.background_executor().timer(interval);
  *pending = false;
  static_cast<void>(async.update_window(window, [view](AnyView&, Window&, App& app) { app.notify(view); }));
}

}  // namespace

Animation::Animation(Duration duration)
    : duration(duration), easing(std::make_shared<const EasingFunction>(&easing::linear)) {}

bool Animation::has_frame_rate_cap() const { return frame_rate && std::isfinite(*frame_rate) && *frame_rate > 0; }

// Requires a rate that passed has_frame_rate_cap, since the optional is read unchecked. A rate of
// 4 gives 250,000,000 ns.
Duration Animation::frame_interval() const {
  const float seconds = 1.0f / *frame_rate;
  const double nanos = std::round(static_cast<double>(seconds) * 1e9);
  // The negated test also catches NaN, and keeps values too large for the integer type away from
  // the cast. A rate of 0.00001 would mean 100,000 seconds and is held to one day.
  if (!(nanos < static_cast<double>(k_longest_frame_interval.count())))
    return k_longest_frame_interval;
  return Duration(static_cast<Duration::rep>(nanos));
}

AnimationFrame advance_animation(AnimationState& state, std::span<const Animation> animations,
                                 const AnimationClock& clock) {
  // The state is left untouched here. A one-shot shows its end and a repeating animation its
  // start, and done stops further frame requests.
  if (clock.reduced_motion) {
    const Animation& last = animations.back();
    return {animations.size() - 1, eased(last, last.oneshot ? 1.0f : 0.0f), true};
  }
  // The stored index may exceed a list that has since become shorter, so it is held to the last
  // entry.
  const std::size_t ix = std::min(state.animation_ix, animations.size() - 1);
  const Animation& animation = animations[ix];
  AnimationFrame frame{ix, 0, false};
  float progress;
  if (animation.duration <= Duration::zero()) {
    // Nothing to run through: a one-shot is over at once; a repeating one
    // holds its start and asks for nothing.
    progress = animation.oneshot ? 2.0f : 0.0f;
    frame.done = !animation.oneshot;
  } else {
    Duration elapsed;
    if (animation.synced) {
      const Duration span = std::max(clock.now - clock.app_start, Duration::zero());
      // A synced phase depends on the application's start, not on the state: 700 ms into a 300 ms
      // animation it stands at 100 ms.
      elapsed = Duration(span.count() % animation.duration.count());
    } else {
      elapsed = clock.now > state.start ? clock.now - state.start : Duration::zero();
    }
    progress = seconds_of(elapsed) / seconds_of(animation.duration);
  }
  // The comparison is strict, so the 2.0 set above for an empty one-shot takes this path and ends
  // like any other.
  if (progress > 1.0f) {
    if (animation.oneshot) {
      progress = 1.0f;
      if (ix + 1 < animations.size()) {
        // This frame still shows the finished animation at its end. The next one counts from now,
        // so time overshot is not carried over.
        state.start = clock.now;
        state.animation_ix = ix + 1;
      } else {
        frame.done = true;
      }
    } else {
      // Only the fraction of the current round remains: 2.25 becomes 0.25.
      progress = std::fmod(progress, 1.0f);
    }
  }
  frame.progress = eased(animation, progress);
  return frame;
}

void request_animation_refresh(const Animation& animation, AnimationState& state, Window& window, App& app) {
  if (!animation.has_frame_rate_cap()) {
    window.request_animation_frame();
    return;
  }
  // Renders that happen for other reasons while a timer waits do not add a second one.
  if (*state.frame_pending)
    return;
  *state.frame_pending = true;
  const EntityId view = window.expect_current_view();
  const AnyWindowHandle handle = App::window_handle_of(window);
  // The timer gets its own share of the flag, because the state itself is moved between frames.
  state.refresh_task =
      app.spawn([handle, view, pending = state.frame_pending, interval = animation.frame_interval()](AsyncApp& async) {
        return refresh_after(async, handle, view, pending, interval);
      });
}

bool advance_spring(std::optional<SpringElementState>& state, const SpringAnimation& spring, Instant now,
                    bool reduced_motion) {
  if (!state) {
    // On the first call the last tick equals now, so the step below covers no time and the value
    // shown is the start value.
    const float start = spring.from.value_or(spring.to);
    state = SpringElementState{now, start, 0, spring.to, spring.config, start, spring.mode};
  }
  SpringElementState& s = *state;
  const float dt = now > s.last_tick ? seconds_of(now - s.last_tick) : 0.0f;
  // The past interval ran under the stored mode, target and config, so it is stepped with those.
  // Time spent in Hold is therefore not played back when Animate returns.
  if (s.mode == SpringMode::Animate) {
    const SpringPropagator p = s.config.propagator(dt);
    const float x = s.value - s.target;
    const float v = s.velocity;
    s.value = s.target + p.a * x + p.b * v;
    s.velocity = p.c * x + p.d * v;
  }
  s.target = spring.to;
  s.config = spring.config;
  bool moving = false;
  switch (spring.mode) {
    case SpringMode::Animate: {
      SpringMotion motion{s.value, s.velocity};
      // Settling is tested on a copy; at rest the value is set exactly to the target and no more
      // frames are needed.
      if (reduced_motion || motion.settle(s.config, s.target, spring.rest_threshold)) {
        s.value = s.target;
        s.velocity = 0;
      } else {
        moving = true;
      }
      break;
    }
    case SpringMode::Hold:
      break;
    case SpringMode::Stop:
      s.velocity = 0;
      break;
    case SpringMode::Finish:
      s.value = s.target;
      s.velocity = 0;
      break;
    case SpringMode::Reset:
      // The start value dates from the first call; a later change of from does not alter it.
      s.value = s.start_value;
      s.velocity = 0;
      break;
  }
  s.mode = spring.mode;
  s.last_tick = now;
  return moving;
}

}  // namespace fendrel

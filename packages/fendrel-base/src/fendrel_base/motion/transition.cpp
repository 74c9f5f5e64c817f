/*
 * Moves a stored value along a timed run during render. `transition_with_status` reads the run
 * kept under the key, finds the present value through `progress_of` and the easing, and either
 * reports it or, when the target has changed, starts a new run from that value. Once created, the
 * state is written only when a run starts or a snap changes it, so `started_at` stays fixed while
 * a run plays.
 */
#include "fendrel_base/motion/transition.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel_base::motion {

using namespace fendrel;

namespace {

struct Progress {
  float progress;
  TransitionStatus status;
};

// Guards only the upper end, which is enough because `progress_of` passes no negative values.
Duration saturating_add(Duration a, Duration b) {
  if (b.count() > 0 && a.count() > std::numeric_limits<Duration::rep>::max() - b.count())
    return Duration::max();
  return a + b;
}

// Where a run of `run_duration` stands `elapsed` after it began.
Progress progress_of(const MotionDelay& delay, Duration elapsed, Duration run_duration) {
  elapsed = std::max(elapsed, Duration::zero());
  if (delay.kind == MotionDelay::Kind::Negative) {
    elapsed = saturating_add(elapsed, std::max(delay.duration, Duration::zero()));
  } else if (elapsed < delay.duration) {
    return {0, TransitionStatus::Delayed};
  } else {
    elapsed -= delay.duration;
  }
  if (run_duration <= Duration::zero() || elapsed >= run_duration)
    return {1, TransitionStatus::Finished};
  return {seconds_f32(elapsed) / seconds_f32(run_duration), TransitionStatus::Running};
}

}  // namespace

std::pair<float, TransitionStatus> transition_with_status(const MotionKey& key, Transition transition,
                                                          Window& window, App& app, float target) {
  // Nothing moves towards a value that is not a number.
  if (!std::isfinite(target))
    return {target, TransitionStatus::Finished};
  const Instant now = app.background_executor().now();
  Entity<ValueTransition> entity = window.use_keyed_state<ValueTransition>(
      key.state_id(), app, [&](Window&, Context<ValueTransition>&) {
        return ValueTransition{now, transition.duration, target, target, 1};
      });
  const ValueTransition state = app.read_entity(entity);
  auto write = [&](ValueTransition next) {
    app.update_entity(entity, [&](ValueTransition& s, Context<ValueTransition>&) { s = next; });
  };

  if (app.reduced_motion() || transition.duration <= Duration::zero()) {
    if (!(state.from == target && state.to == target))
      write({now, transition.duration, target, target, 1});
    return {target, TransitionStatus::Finished};
  }

  // The run's length comes from the state, but delay and easing come from this call, so changing
  // either in mid-run shifts that run at once.
  const Progress run = progress_of(transition.delay, now - state.started_at, state.run_duration);
  const float eased = transition.easing.sample(run.progress);
  const float current = state.from + (state.to - state.from) * eased;

  std::pair<float, TransitionStatus> result;
  if (state.to == target) {
    // A completed run keeps `from` and `to` apart and goes on reporting Finished; Idle means the
    // stored run covers no distance.
    result = {current, state.from == state.to ? TransitionStatus::Idle : run.status};
  } else {
    // Sent back to where this run started: the way back takes the share of
    // the duration already covered, as CSS transitions do.
    const float scale =
        target == state.from ? std::clamp(1 - state.run_scale + eased * state.run_scale, 0.0f, 1.0f) : 1.0f;
    const double seconds = std::chrono::duration<double>(transition.duration).count() * scale;
    const Duration run_duration = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    write({now, run_duration, current, target, scale});
    // The delay applies afresh to the new run; a negative one makes it start part of the way
    // along.
    const Progress start = progress_of(transition.delay, Duration::zero(), run_duration);
    result = {current + (target - current) * transition.easing.sample(start.progress), start.status};
  }
  if (result.second == TransitionStatus::Delayed || result.second == TransitionStatus::Running)
    window.request_animation_frame();
  return result;
}

}  // namespace fendrel_base::motion

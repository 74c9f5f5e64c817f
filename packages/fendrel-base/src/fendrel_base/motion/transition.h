// A value moved along a timed transition (delay, duration, easing) during a
// control's render, with the status of the motion; a transition sent back to
// where it started runs back in the share of its duration already covered.
#pragma once

#include <cstdint>
#include <utility>

#include "fendrel/executor/instant.h"
#include "fendrel_base/motion/spring.h"
#include "fendrel_base/motion/timing.h"

namespace fendrel_base::motion {

enum class TransitionStatus : std::uint8_t { Idle, Delayed, Running, Finished };

// The state of one timed transition: the run that began at `started_at`.
struct ValueTransition {
  fendrel::Instant started_at{};
  fendrel::Duration run_duration{};
  float from = 0;
  float to = 0;
  // The share of the transition's duration this run was given.
  float run_scale = 1;
};

// The value to draw now for `target` along `transition`, kept under `key`,
// and where the motion stands. The first call is `Idle` at its target;
// reduced motion and a zero duration snap (`Finished`), and a target that is
// not finite is returned at once.
std::pair<float, TransitionStatus> transition_with_status(const MotionKey& key, Transition transition,
                                                          fendrel::Window& window, fendrel::App& app, float target);

}  // namespace fendrel_base::motion

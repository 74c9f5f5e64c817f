// Timing: the time since a motion began mapped to its phase, iteration and
// eased progress, in the CSS animation vocabulary (a delay that may be
// negative, a count of iterations or none, a duration, a direction).
#pragma once

#include <cstdint>

#include "fendrel/executor/instant.h"
#include "fendrel_base/motion/easing.h"

namespace fendrel_base::motion {

// A positive delay waits before the motion starts; a negative one starts it
// at once as if that much had already elapsed. Plain value.
struct MotionDelay {
  enum class Kind : std::uint8_t { Positive, Negative };
  Kind kind = Kind::Positive;
  fendrel::Duration duration{};

  static constexpr MotionDelay positive(fendrel::Duration d) { return {Kind::Positive, d}; }
  static constexpr MotionDelay negative(fendrel::Duration d) { return {Kind::Negative, d}; }
};

enum class PlaybackDirection : std::uint8_t { Normal, Reverse, Alternate, AlternateReverse };
enum class TimingPhase : std::uint8_t { Before, Active, After };

// Plain value.
struct TimingSample {
  std::uint64_t iteration = 0;
  float value = 0;
  TimingPhase phase = TimingPhase::Before;
  bool running = false;
  bool finished = false;
};

// A timed, possibly repeating motion. Plain value.
struct Timing {
  MotionDelay delay;
  // Repeats without end; `count` is then ignored.
  bool infinite = false;
  std::uint64_t count = 1;
  fendrel::Duration duration{};
  Easing easing;
  PlaybackDirection direction = PlaybackDirection::Normal;

  // The motion `elapsed` after it was made (a negative time, from a clock
  // that went back, counts as none). No heap work.
  TimingSample sample(fendrel::Duration elapsed) const;
};

// A one-shot timed motion. Plain value.
struct Transition {
  MotionDelay delay;
  fendrel::Duration duration{};
  Easing easing;
};

}  // namespace fendrel_base::motion

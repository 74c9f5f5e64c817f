/*
 * Maps elapsed time to an iteration and an eased value without keeping state. `sample` applies the
 * delay first, then settles motions that are over through `end_progress`, and only then divides
 * the remaining time by the duration. Direction is applied to the linear fraction before easing,
 * so a backward pass retraces the same eased curve.
 */
#include "fendrel_base/motion/timing.h"

#include <algorithm>
#include <limits>

namespace fendrel_base::motion {

using fendrel::Duration;

namespace {

// Where a motion that is over ends: the end of its last iteration.
float end_progress(PlaybackDirection direction, std::uint64_t last) {
  // `last` counts from zero: two Alternate iterations end with `last` 1, which is odd and ran
  // backwards, so the result is 0.
  const bool even = last % 2 == 0;
  switch (direction) {
    case PlaybackDirection::Normal:
      return 1;
    case PlaybackDirection::Reverse:
      return 0;
    case PlaybackDirection::Alternate:
      return even ? 1.0f : 0.0f;
    case PlaybackDirection::AlternateReverse:
      return even ? 0.0f : 1.0f;
  }
  return 1;
}

}  // namespace

TimingSample Timing::sample(Duration elapsed) const {
  using Nanos = Duration::rep;
  Nanos e = std::max<Nanos>(elapsed.count(), 0);
  const Nanos d = std::max<Nanos>(delay.duration.count(), 0);
  if (delay.kind == MotionDelay::Kind::Negative) {
    // Compares with the room left before adding, because signed overflow is undefined.
    e = e > std::numeric_limits<Nanos>::max() - d ? std::numeric_limits<Nanos>::max() : e + d;
  } else if (e < d) {
    const bool backwards =
        direction == PlaybackDirection::Reverse || direction == PlaybackDirection::AlternateReverse;
    return {0, easing.sample(backwards ? 1.0f : 0.0f), TimingPhase::Before, false, false};
  } else {
    e -= d;
  }

  auto after = [&](std::uint64_t last) {
    return TimingSample{last, easing.sample(end_progress(direction, last)), TimingPhase::After, false, true};
  };
  const Nanos period = duration.count();
  // Leaves before a division by a zero duration, and keeps `count - 1` from wrapping when the
  // count is 0.
  if (period <= 0 || (count == 0 && !infinite))
    return after(infinite || count == 0 ? 0 : count - 1);

  // 128-bit nanoseconds: the product of a count and a duration cannot
  // overflow, however long the motion.
  const __int128 D = period;
  const __int128 E = e;
  // The end is exclusive: with 200 ms and three iterations, 500 ms is iteration 2 at fraction 0.5,
  // while 600 ms is already After.
  if (!infinite && E >= static_cast<__int128>(count) * D)
    return after(count - 1);
  const __int128 whole = E / D;
  const std::uint64_t iteration = whole > static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())
                                      ? std::numeric_limits<std::uint64_t>::max()
                                      : static_cast<std::uint64_t>(whole);
  // Subtracting as integers first keeps the fraction precise late in a long motion.
  const double fraction = static_cast<double>(E - whole * D) / static_cast<double>(D);
  const auto p = static_cast<float>(fraction);
  const bool odd = iteration % 2 == 1;
  float directed = p;
  switch (direction) {
    case PlaybackDirection::Normal:
      break;
    case PlaybackDirection::Reverse:
      directed = 1 - p;
      break;
    case PlaybackDirection::Alternate:
      directed = odd ? 1 - p : p;
      break;
    case PlaybackDirection::AlternateReverse:
      directed = odd ? p : 1 - p;
      break;
  }
  return {iteration, easing.sample(directed), TimingPhase::Active, true, false};
}

}  // namespace fendrel_base::motion

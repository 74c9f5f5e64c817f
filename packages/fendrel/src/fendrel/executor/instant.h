// The instants and durations that executors, dispatchers and timers speak in.
#pragma once

#include <chrono>

namespace fendrel {

// An instant of the dispatcher's monotonic clock. The test dispatcher's clock
// is virtual, so an Instant is only comparable with instants of the same
// dispatcher.
using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

}  // namespace fendrel

// The urgency of a task, which selects its queue in the dispatcher.
#pragma once

#include <cstdint>

namespace fendrel {

// Medium is what every spawn, timer and foreground runnable uses unless it
// names another. Realtime tasks never enter a queue: they run on a realtime
// thread of their own.
enum class Priority : std::uint8_t {
  Realtime = 0,
  High = 1,
  Medium = 2,
  Low = 3,
};

}  // namespace fendrel

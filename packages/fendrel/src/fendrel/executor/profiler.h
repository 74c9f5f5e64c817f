// Per-thread timing records: one for every thread that has run a runnable,
// listed in one process-wide table. The dispatchers take and release a
// thread's record around each runnable they run there; nothing records
// timings into them yet, and nothing reads them but the table's users.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "fendrel/executor/instant.h"

namespace fendrel::profiler {

// A busy-waiting lock for records held only for a moment. Thread-safe.
class SpinLock {
 public:
  void lock() noexcept;
  void unlock() noexcept { m_held.clear(std::memory_order_release); }

 private:
  std::atomic_flag m_held = ATOMIC_FLAG_INIT;
};

// One timed piece of work: where it was spawned and three instants of it.
// Plain value.
struct TaskTiming {
  std::source_location location;
  Instant spawned;
  Instant start;
  Instant end;
};

// The timings of one thread. Plain value; `LockedThreadTimings` guards it.
struct ThreadTimings {
  std::deque<TaskTiming> timings;
  // The thread's own name; "main" for the unnamed main thread, none for any
  // other unnamed thread.
  std::optional<std::string> thread_name;
  std::array<TaskTiming, 10> slots;
  std::array<Duration, 2> intervals;
  std::optional<Instant> marked;
  std::uint64_t thread_id = 0;
  std::uint64_t value = 0;

  // A record for the thread of that name and id, made now: no timings,
  // every slot the profiler's own location at this instant, both intervals
  // 100 µs.
  static ThreadTimings make(std::optional<std::string> thread_name, std::uint64_t thread_id);
};

// A thread's record behind its lock. When the last reference goes (at the
// latest when its thread ends) it leaves the global table.
struct LockedThreadTimings {
  SpinLock lock;
  ThreadTimings timings;

  explicit LockedThreadTimings(ThreadTimings made) : timings(std::move(made)) {}
  LockedThreadTimings(const LockedThreadTimings&) = delete;
  LockedThreadTimings& operator=(const LockedThreadTimings&) = delete;
  ~LockedThreadTimings();
};

// An entry of the global table.
struct GlobalThreadTimings {
  std::uint64_t thread_id = 0;
  std::weak_ptr<LockedThreadTimings> timings;
};

// The calling thread's record, made and entered in the global table on the
// first call on that thread. Thread-safe.
const std::shared_ptr<LockedThreadTimings>& thread_timings();

// A copy of the global table: every thread whose record is alive, in no
// particular order. Thread-safe.
std::vector<GlobalThreadTimings> global_thread_timings();

// What a dispatcher does before and after each runnable it runs: takes and
// releases the lock of the running thread's record. Thread-safe.
void touch_thread_timings();

// The calling thread's identifier as the records carry it.
std::uint64_t current_thread_id();

}  // namespace fendrel::profiler

// Time for the runtime: the replaceable clock behind every sleep and time
// limit, the steady clock that the engine runs on, a manual clock for tests,
// and the stopwatch that counts only time in which the machine is awake.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/io_context.hpp>

namespace engine::runtime {

namespace detail {
class Waker;
}

using Duration = std::chrono::steady_clock::duration;
using Instant = std::chrono::steady_clock::time_point;

// A pending wake-up from a clock. Dropping it cancels the wake-up.
class Alarm {
 public:
  virtual ~Alarm() = default;
};

// The runtime's source of time. Every sleep and time-out of the runtime reads
// this clock and asks it for alarms, so a test that installs a ManualClock
// decides when time passes. Implementations are thread-safe.
class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic: never goes backwards.
  virtual Instant now() const = 0;

  // Wakes `waker` once, at or after `deadline` (at once when the deadline has
  // already passed, possibly from inside this call). The waker is held weakly.
  [[nodiscard]] virtual std::unique_ptr<Alarm> alarm(Instant deadline, std::weak_ptr<detail::Waker> waker) = 0;
};

// The machine's monotonic clock, with alarms as timers of an io_context.
// Thread-safe. Its alarms must be dropped before the io_context is.
class SteadyClock final : public Clock {
 public:
  explicit SteadyClock(boost::asio::io_context::executor_type executor) : m_executor(executor) {}

  Instant now() const override;
  std::unique_ptr<Alarm> alarm(Instant deadline, std::weak_ptr<detail::Waker> waker) override;

 private:
  boost::asio::io_context::executor_type m_executor;
};

// A clock that moves only when told to. Thread-safe: tests advance it from
// their own thread while tasks sleep on it.
class ManualClock final : public Clock {
 public:
  // Starts at an arbitrary instant well away from zero.
  ManualClock();
  explicit ManualClock(Instant start) : m_now(start) {}

  Instant now() const override;
  std::unique_ptr<Alarm> alarm(Instant deadline, std::weak_ptr<detail::Waker> waker) override;

  // Moves time forward and wakes every alarm whose deadline has come.
  void advance(Duration by);
  void advance_to(Instant to);

  // How many alarms are pending: each sleeping task or running time-out holds one.
  std::size_t pending_alarms() const;
  // The earliest pending deadline, if any.
  std::optional<Instant> next_deadline() const;

  // Blocks the calling (non-runtime) thread until at least `count` alarms are
  // pending, so that a test advances time only after its tasks have started
  // waiting. Gives up after `hang_guard` of real time and returns false.
  bool wait_for_alarms(std::size_t count, std::chrono::milliseconds hang_guard = std::chrono::seconds(10)) const;

 private:
  class ManualAlarm;
  void cancel(std::uint64_t id, Instant deadline);

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  Instant m_now;
  std::uint64_t m_next_id = 1;
  std::multimap<Instant, std::pair<std::uint64_t, std::weak_ptr<detail::Waker>>> m_alarms;
};

// Counts time only while the machine is awake: each reading adds the time
// since the previous reading, but only when that gap is shorter than the gap
// limit (5 seconds by default); a longer gap means the machine slept, and it is
// not counted. Readings come from the runtime's clock, so tests drive it with a
// ManualClock. Not thread-safe: one owner reads it.
class AwakeStopwatch {
 public:
  static constexpr Duration default_gap_limit = std::chrono::seconds(5);

  explicit AwakeStopwatch(Instant start, Duration gap_limit = default_gap_limit)
      : m_last(start), m_gap_limit(gap_limit) {}

  // Takes a reading at `now` and returns the time accumulated so far. A reading
  // earlier than the previous one adds nothing.
  Duration read(Instant now);
  // The time accumulated up to the last reading.
  Duration elapsed() const { return m_elapsed; }
  // Starts counting from zero again at `now`.
  void restart(Instant now);

 private:
  Instant m_last;
  Duration m_gap_limit;
  Duration m_elapsed{0};
};

}  // namespace engine::runtime

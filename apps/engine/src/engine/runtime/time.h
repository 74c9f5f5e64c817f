// Sleeps and time limits, all measured by the runtime's replaceable clock.
#pragma once

#include <expected>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "engine/runtime/clock.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/select.h"
#include "engine/runtime/wait.h"

namespace engine::runtime {

// What a sleep yields when it ends.
struct Elapsed {};

// Ends at a deadline of a clock: a select branch, or awaitable on its own.
// Not thread-safe; owned by one task.
class Sleep final : public detail::Source, public detail::Awaitable<Sleep, Elapsed> {
 public:
  Sleep(std::shared_ptr<Clock> clock, Instant deadline) : m_clock(std::move(clock)), m_deadline(deadline) {}
  Sleep(Sleep&& other) noexcept : m_clock(std::move(other.m_clock)), m_deadline(other.m_deadline) {}
  ~Sleep() override = default;

  Instant deadline() const { return m_deadline; }

  bool poll() override { return m_clock->now() >= m_deadline; }
  void arm(const detail::WaitContext& context) override {
    if (!m_alarm)
      m_alarm = m_clock->alarm(m_deadline, context.waker);
  }
  void disarm() override { m_alarm.reset(); }

  Elapsed take() { return {}; }
  Elapsed placeholder() { return {}; }

 private:
  std::shared_ptr<Clock> m_clock;
  Instant m_deadline;
  std::unique_ptr<Alarm> m_alarm;
};

// On the calling thread's runtime clock: `co_await sleep(std::chrono::seconds(1))`.
Sleep sleep(Duration duration);
Sleep sleep_until(Instant deadline);

class Interval;

// The next tick of an Interval: a select branch, or awaitable on its own.
// Yields the instant the tick was due. Taking it moves the interval on;
// a tick that loses a select is still due next time.
class Tick final : public detail::Source, public detail::Awaitable<Tick, Instant> {
 public:
  explicit Tick(Interval& interval);
  Tick(Tick&& other) noexcept : m_interval(other.m_interval), m_sleep(std::move(other.m_sleep)) {}
  ~Tick() override = default;

  bool poll() override { return m_sleep.poll(); }
  void arm(const detail::WaitContext& context) override { m_sleep.arm(context); }
  void disarm() override { m_sleep.disarm(); }

  Instant take();
  Instant placeholder() { return m_sleep.deadline(); }

 private:
  Interval* m_interval;
  Sleep m_sleep;
};

// A ticker: due every `period` on a clock, the first tick one period after it
// is made. Ticks that were missed (the owner was busy for several periods)
// are not made up: the next one is due a period after the late one was taken.
// Owned by one task; not thread-safe.
class Interval {
 public:
  // On the calling thread's runtime clock.
  explicit Interval(Duration period);
  Interval(std::shared_ptr<Clock> clock, Duration period);

  Tick tick() { return Tick(*this); }
  Instant next() const { return m_next; }
  Duration period() const { return m_period; }
  // Makes the next tick due one period from now.
  void reset();

 private:
  friend class Tick;

  std::shared_ptr<Clock> m_clock;
  Duration m_period;
  Instant m_next;
};

// A time limit that ran out.
struct TimedOut {};

template <class T>
using Timed = std::expected<T, TimedOut>;

namespace detail {
template <class X>
using timed_output_t = std::conditional_t<std::is_same_v<output_t<branch_t<X>>, std::monostate>, void,
                                          output_t<branch_t<X>>>;
}

// Waits for `branch` (any select branch, or an awaitable) until `deadline`.
// When both are ready together the value wins. A runtime branch that times
// out takes nothing; an awaitable that times out is cancelled and awaited.
template <class X>
boost::asio::awaitable<Timed<detail::timed_output_t<X>>> timeout_at(Instant deadline, X branch) {
  Sleep limit = sleep_until(deadline);
  auto picked = co_await select_biased(std::move(branch), std::move(limit));
  if (picked.index() == 1)
    co_return std::unexpected(TimedOut{});
  if constexpr (std::is_void_v<detail::timed_output_t<X>>)
    co_return Timed<void>();
  else
    co_return std::move(std::get<0>(picked));
}

// The same with a limit measured from now.
template <class X>
boost::asio::awaitable<Timed<detail::timed_output_t<X>>> timeout(Duration limit, X branch) {
  return timeout_at(now() + limit, std::move(branch));
}

}  // namespace engine::runtime

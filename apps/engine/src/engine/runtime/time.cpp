// Sleeps on the calling thread's runtime clock.
#include "engine/runtime/time.h"

#include "engine/runtime/runtime.h"

namespace engine::runtime {

Sleep sleep(Duration duration) {
  Runtime& runtime = Runtime::expect_current();
  // The deadline is fixed by this call, not by a later co_await.
  return Sleep(runtime.shared_clock(), runtime.clock().now() + duration);
}

Sleep sleep_until(Instant deadline) { return Sleep(Runtime::expect_current().shared_clock(), deadline); }

// Copies the due time, so a later reset() does not move this tick; the interval must outlive it.
Tick::Tick(Interval& interval) : m_interval(&interval), m_sleep(interval.m_clock, interval.m_next) {}

Instant Tick::take() {
  Instant due = m_sleep.deadline();
  Interval& interval = *m_interval;
  Instant now = interval.m_clock->now();
  interval.m_next = due + interval.m_period;
  // With period 10 and a tick due at 10: taken at 13, the next is due at 20; taken at 35, 20 has
  // passed, so it is 45.
  if (interval.m_next <= now)
    interval.m_next = now + interval.m_period;
  return due;
}

Interval::Interval(Duration period) : Interval(Runtime::expect_current().shared_clock(), period) {}

// Reads m_clock because the parameter is already moved from; m_clock must stay declared before
// m_next.
Interval::Interval(std::shared_ptr<Clock> clock, Duration period)
    : m_clock(std::move(clock)), m_period(period), m_next(m_clock->now() + period) {
  if (period <= Duration(0))
    panic("an interval needs a period longer than zero");
}

void Interval::reset() { m_next = m_clock->now() + m_period; }

}  // namespace engine::runtime

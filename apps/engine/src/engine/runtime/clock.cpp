// The steady and manual clocks and the awake-time stopwatch.
#include "engine/runtime/clock.h"

#include <utility>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "engine/runtime/wait.h"

namespace engine::runtime {

namespace asio = boost::asio;

namespace {

class TimerAlarm final : public Alarm {
 public:
  TimerAlarm(asio::io_context::executor_type executor, Instant deadline, std::weak_ptr<detail::Waker> waker)
      : m_timer(executor, deadline) {
    // The handler captures the waker and not the alarm, so it stays valid if it runs after the
    // alarm is destroyed. Asio never calls it from inside async_wait, so even a past deadline
    // wakes from a thread running the io_context.
    m_timer.async_wait([waker = std::move(waker)](const boost::system::error_code& error) {
      // Cancelling the timer completes the wait with an error, and a dropped alarm must not wake
      // anyone.
      if (error)
        return;
      if (auto strong = waker.lock())
        strong->wake();
    });
  }
  ~TimerAlarm() override { m_timer.cancel(); }

 private:
  asio::steady_timer m_timer;
};

}  // namespace

Instant SteadyClock::now() const { return std::chrono::steady_clock::now(); }

std::unique_ptr<Alarm> SteadyClock::alarm(Instant deadline, std::weak_ptr<detail::Waker> waker) {
  return std::make_unique<TimerAlarm>(m_executor, deadline, std::move(waker));
}

// Holds the clock by reference, so the clock must outlive its alarms. The deadline is kept as the
// key under which cancel() looks up the entry.
class ManualClock::ManualAlarm final : public Alarm {
 public:
  ManualAlarm(ManualClock& clock, std::uint64_t id, Instant deadline)
      : m_clock(clock), m_id(id), m_deadline(deadline) {}
  ~ManualAlarm() override { m_clock.cancel(m_id, m_deadline); }

 private:
  ManualClock& m_clock;
  std::uint64_t m_id;
  Instant m_deadline;
};

ManualClock::ManualClock() : m_now(Instant(std::chrono::hours(24 * 365))) {}

Instant ManualClock::now() const {
  std::lock_guard lock(m_mutex);
  return m_now;
}

std::unique_ptr<Alarm> ManualClock::alarm(Instant deadline, std::weak_ptr<detail::Waker> waker) {
  std::unique_lock lock(m_mutex);
  std::uint64_t id = m_next_id++;
  if (deadline <= m_now) {
    // The mutex is not recursive, and the woken code may read this clock. This alarm never enters
    // the map, so its later cancel() finds nothing.
    lock.unlock();
    if (auto strong = waker.lock())
      strong->wake();
    return std::make_unique<ManualAlarm>(*this, id, deadline);
  }
  m_alarms.emplace(deadline, std::pair(id, std::move(waker)));
  lock.unlock();
  m_changed.notify_all();
  return std::make_unique<ManualAlarm>(*this, id, deadline);
}

void ManualClock::cancel(std::uint64_t id, Instant deadline) {
  {
    std::lock_guard lock(m_mutex);
    auto [first, last] = m_alarms.equal_range(deadline);
    // Alarms may share a deadline, so the id picks the right one. Finding none is normal once the
    // alarm has fired.
    for (auto it = first; it != last; ++it) {
      if (it->second.first == id) {
        m_alarms.erase(it);
        break;
      }
    }
  }
  m_changed.notify_all();
}

void ManualClock::advance(Duration by) {
  Instant to;
  {
    std::lock_guard lock(m_mutex);
    to = m_now + by;
  }
  advance_to(to);
}

void ManualClock::advance_to(Instant to) {
  std::vector<std::weak_ptr<detail::Waker>> due;
  {
    std::lock_guard lock(m_mutex);
    if (to > m_now)
      m_now = to;
    // upper_bound includes deadlines equal to the new time: at 10, alarms for 5 and 10 fire and
    // one for 12 stays. Erasing them under the lock keeps a second advance from firing them again.
    auto end = m_alarms.upper_bound(m_now);
    for (auto it = m_alarms.begin(); it != end; ++it)
      due.push_back(std::move(it->second.second));
    m_alarms.erase(m_alarms.begin(), end);
  }
  m_changed.notify_all();
  // Wakers run outside the lock: a woken wait may read the clock at once.
  for (auto& waker : due) {
    if (auto strong = waker.lock())
      strong->wake();
  }
}

std::size_t ManualClock::pending_alarms() const {
  std::lock_guard lock(m_mutex);
  return m_alarms.size();
}

std::optional<Instant> ManualClock::next_deadline() const {
  std::lock_guard lock(m_mutex);
  if (m_alarms.empty())
    return std::nullopt;
  return m_alarms.begin()->first;
}

bool ManualClock::wait_for_alarms(std::size_t count, std::chrono::milliseconds hang_guard) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, hang_guard, [&] { return m_alarms.size() >= count; });
}

Duration AwakeStopwatch::read(Instant now) {
  if (now > m_last) {
    Duration gap = now - m_last;
    if (gap < m_gap_limit)
      m_elapsed += gap;
    // Moves on even when the gap was not counted, or every later gap would include the sleep. With
    // a 5 s limit, a start at 0 and readings at 3, 10 and 12 s give 3, 3 and 5 s.
    m_last = now;
  }
  return m_elapsed;
}

void AwakeStopwatch::restart(Instant now) {
  m_last = now;
  m_elapsed = Duration(0);
}

}  // namespace engine::runtime

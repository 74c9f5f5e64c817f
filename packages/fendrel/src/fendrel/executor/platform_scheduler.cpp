// The bridge between tasks and the dispatcher: schedule functions, blocking,
// timers and dedicated threads.
#include "fendrel/executor/platform_scheduler.h"

#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "fendrel/util/fatal.h"

namespace fendrel {

void ForegroundSchedule::operator()(Runnable runnable) const {
  // Without the bridge the runnable is dropped here, which cancels its task.
  if (std::shared_ptr<PlatformScheduler> strong = bridge.lock())
    strong->schedule_foreground(session, std::move(runnable));
}

void BackgroundSchedule::operator()(Runnable runnable) const {
  if (std::shared_ptr<PlatformScheduler> strong = bridge.lock())
    strong->schedule_background_with_priority(std::move(runnable), priority);
}

// ---- Blocking ---------------------------------------------------------------

void BlockSlot::schedule(Runnable runnable) {
  std::unique_lock lock(m_mutex);
  if (m_released) {
    lock.unlock();
    m_release_to(std::move(runnable));
    return;
  }
  m_pending.emplace(std::move(runnable));
  const bool wakes = m_polled;
  lock.unlock();
  if (wakes)
    m_parker.unpark();
}

void BlockSlot::run_pending() {
  std::optional<Runnable> runnable;
  {
    std::lock_guard lock(m_mutex);
    m_polled = true;
    runnable.swap(m_pending);
  }
  if (runnable)
    runnable->run();
}

void BlockSlot::release() {
  std::optional<Runnable> runnable;
  {
    std::lock_guard lock(m_mutex);
    m_released = true;
    runnable.swap(m_pending);
  }
  if (runnable)
    m_release_to(std::move(*runnable));
}

// ---- The bridge -------------------------------------------------------------

PlatformScheduler::PlatformScheduler(Private, std::shared_ptr<PlatformDispatcher> dispatcher)
    : m_dispatcher(std::move(dispatcher)), m_clock(std::make_shared<PlatformClock>(m_dispatcher)) {}

std::shared_ptr<PlatformScheduler> PlatformScheduler::create(std::shared_ptr<PlatformDispatcher> dispatcher) {
  return std::make_shared<PlatformScheduler>(Private{}, std::move(dispatcher));
}

PlatformScheduler::Session PlatformScheduler::foreground_executor() {
  const std::uint16_t number = next_session();
  return Session{number, ForegroundSchedule{weak_from_this(), number}};
}

bool PlatformScheduler::block(std::optional<std::uint16_t>, BlockTarget& target, std::optional<Duration> timeout) {
  std::optional<Instant> deadline;
  if (timeout) {
    const Instant now = m_clock->now();
    if (*timeout > Instant::max() - now)
      fatal("overflow when adding duration to instant");
    deadline = now + *timeout;
  }
  if (target.poll())
    return true;
  if (!deadline) {
    for (;;) {
      m_dispatcher->park(target.parker(), std::nullopt);
      if (target.poll())
        return true;
    }
  }
  for (;;) {
    std::optional<TimerResolutionGuard> guard = m_dispatcher->increase_timer_resolution();
    const Duration remaining = std::max(Duration::zero(), *deadline - m_clock->now());
    const bool woken = m_dispatcher->park(target.parker(), remaining);
    guard.reset();
    // A wake-up after the deadline still earns one more poll.
    if (!woken && m_clock->now() >= *deadline)
      return false;
    if (target.poll())
      return true;
  }
}

void PlatformScheduler::schedule_foreground(std::uint16_t, Runnable runnable) {
  m_dispatcher->dispatch_on_main_thread(std::move(runnable), Priority::Medium);
}

void PlatformScheduler::schedule_background_with_priority(Runnable runnable, Priority priority) {
  m_dispatcher->dispatch(std::move(runnable), priority);
}

void PlatformScheduler::spawn_realtime(std::move_only_function<void()> function) {
  m_dispatcher->spawn_realtime(std::move(function));
}

void PlatformScheduler::schedule_background(Runnable runnable) {
  m_dispatcher->dispatch(std::move(runnable), Priority::Medium);
}

namespace {
// Hands the timer's one runnable to the dispatcher, then lets go of the
// dispatcher, so that a timer waiting in the dispatcher's own queue does not
// keep the dispatcher alive.
struct TimerSchedule {
  std::shared_ptr<PlatformDispatcher> dispatcher;
  Duration duration;
  void operator()(Runnable runnable) {
    if (std::shared_ptr<PlatformDispatcher> target = std::exchange(dispatcher, nullptr))
      target->dispatch_after(duration, std::move(runnable));
  }
};
}  // namespace

OneshotReceiver<std::monostate> PlatformScheduler::timer(Duration duration, base::SourceLocation location) {
  auto [sender, receiver] = oneshot<std::monostate>();
  // The task is cancelled at once: when its runnable runs after `duration`,
  // its frame and with it the sender are dropped, which completes the
  // receiver just as sending would.
  {
    Task<void> dropped_at_once = detail::spawn_task(
        [sender = std::move(sender)]() mutable -> Task<void> {
          sender.send(std::monostate{});
          co_return;
        },
        TimerSchedule{m_dispatcher, duration}, RunnableMetadata{location, m_clock->now()}, std::thread::id());
  }
  return std::move(receiver);
}

void PlatformScheduler::start_dedicated_thread(std::uint16_t session, std::move_only_function<void()> body) {
  try {
    std::thread thread([session, body = std::move(body)]() mutable {
      base::set_thread_name(fmt::format("spawn_dedicated session SessionId({})", session));
      body();
    });
    thread.detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn dedicated thread");
  }
}

}  // namespace fendrel

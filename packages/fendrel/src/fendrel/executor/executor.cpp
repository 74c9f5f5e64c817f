// The background and foreground executors.
#include "fendrel/executor/executor.h"

#include "fendrel/platform/platform_dispatcher.h"

namespace fendrel {

static Task<void> await_timer(OneshotReceiver<std::monostate> timer) { co_await timer; }

// m_scheduler is declared before m_dispatcher, so the bridge gets its copy of the pointer before
// the move empties it; swapping the two members would hand the bridge a null dispatcher.
BackgroundExecutor::BackgroundExecutor(std::shared_ptr<PlatformDispatcher> dispatcher)
    : m_scheduler(PlatformScheduler::create(dispatcher)), m_dispatcher(std::move(dispatcher)) {}

Task<void> BackgroundExecutor::timer(Duration duration, std::source_location location) {
  if (duration <= Duration::zero())
    return Task<void>::ready();
  // The wait is a spawned task of its own, unlike the foreground timer's. The callable moves its
  // receiver out, so it can be called only once.
  return spawn([timer = m_scheduler->timer(duration, location)]() mutable { return await_timer(std::move(timer)); },
               location);
}

Instant BackgroundExecutor::now() const { return m_scheduler->clock()->now(); }

void BackgroundExecutor::start_realtime_thread(Receiver<Runnable> receiver) {
  // The thread holds only the receiver. Its loop ends when the channel closes, once the task's
  // schedule function and the sender in it are gone.
  m_scheduler->spawn_realtime([receiver = std::move(receiver)]() mutable {
    while (std::optional<Runnable> runnable = receiver.recv_blocking())
      runnable->run();
  });
}

ForegroundExecutor::ForegroundExecutor(std::shared_ptr<PlatformDispatcher> dispatcher)
    : m_scheduler(PlatformScheduler::create(dispatcher)), m_dispatcher(std::move(dispatcher)) {
  // The bridge is new, so its counter gives session 0. The schedule refers to it weakly;
  // m_scheduler keeps it alive.
  PlatformScheduler::Session session = m_scheduler->foreground_executor();
  m_schedule = std::move(session.schedule);
  m_session = session.number;
}

Task<void> ForegroundExecutor::timer(Duration duration, std::source_location location) {
  if (duration <= Duration::zero())
    return Task<void>::ready();
  return await_timer(m_scheduler->timer(duration, location));
}

Instant ForegroundExecutor::now() const { return m_scheduler->clock()->now(); }

}  // namespace fendrel

// The bridge between tasks and the platform's dispatcher: every runnable,
// timer, block and extra thread of the executors goes through it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/panic.h"
#include "fendrel/executor/channel.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/parker.h"
#include "fendrel/executor/priority.h"
#include "fendrel/executor/task.h"
#include "fendrel/platform/platform_dispatcher.h"

namespace fendrel {

class PlatformScheduler;

// The scheduler's clock: instants from the dispatcher (virtual under the
// test dispatcher), UTC time from the system's wall clock.
//
// Threading: thread-safe (immutable).
class PlatformClock {
 public:
  explicit PlatformClock(std::shared_ptr<PlatformDispatcher> dispatcher) : m_dispatcher(std::move(dispatcher)) {}

  Instant now() const { return m_dispatcher->now(); }
  std::chrono::system_clock::time_point utc_now() const { return std::chrono::system_clock::now(); }

 private:
  std::shared_ptr<PlatformDispatcher> m_dispatcher;
};

// The foreground schedule function: hands a runnable to the main thread, or
// drops it (cancelling its task) once the bridge is gone.
struct ForegroundSchedule {
  std::weak_ptr<PlatformScheduler> bridge;
  std::uint16_t session = 0;
  void operator()(Runnable runnable) const;
};

// A background task's schedule function, with the task's priority.
struct BackgroundSchedule {
  std::weak_ptr<PlatformScheduler> bridge;
  Priority priority = Priority::Medium;
  void operator()(Runnable runnable) const;
};

// The first runnable of a task, scheduled while its executor holds the
// bridge strongly: the bridge is certainly there, so no weak reference need
// be upgraded. Later runnables go through the task's schedule function.
struct FirstForegroundSchedule {
  PlatformScheduler* bridge;
  std::uint16_t session = 0;
  void operator()(Runnable runnable) const;
};
struct FirstBackgroundSchedule {
  PlatformScheduler* bridge;
  Priority priority = Priority::Medium;
  void operator()(Runnable runnable) const;
};

// Sends runnables to a thread of their own (realtime and dedicated threads).
struct ChannelSchedule {
  Sender<Runnable> sender;
  void operator()(Runnable runnable) const { sender.send(std::move(runnable)); }
};

// Where the runnables of a task that a thread blocks on go: held for the
// blocked thread (which is unparked), and after `release` to the foreground
// schedule function, so that a task handed back unfinished goes on as a
// foreground task.
//
// Threading: thread-safe; shared by the blocked thread and the task's record.
class BlockSlot {
 public:
  explicit BlockSlot(ForegroundSchedule release_to) : m_release_to(std::move(release_to)) {}

  void schedule(Runnable runnable);
  // Runs the held runnable, if any, on the calling (blocked) thread.
  void run_pending();
  void release();
  Parker& parker() { return m_parker; }

 private:
  std::mutex m_mutex;
  std::optional<Runnable> m_pending;
  bool m_released = false;
  // The first runnable comes with the spawn, before the first poll; it is
  // not a wake-up and leaves no token.
  bool m_polled = false;
  ForegroundSchedule m_release_to;
  Parker m_parker;
};

struct BlockSchedule {
  std::shared_ptr<BlockSlot> slot;
  void operator()(Runnable runnable) const { slot->schedule(std::move(runnable)); }
};

// What the bridge blocks on: polling it runs the held runnable and tells
// whether the task has finished. Threading: used by the blocked thread.
class BlockTarget {
 public:
  virtual bool poll() = 0;
  virtual Parker& parker() = 0;

 protected:
  ~BlockTarget() = default;
};

// The executor of one session on a thread of its own: its runnables travel
// over a channel to that thread, which runs them.
//
// Threading: cheap to copy; spawn on the session's thread.
class LocalExecutor {
 public:
  LocalExecutor(std::uint16_t session, Sender<Runnable> sender, std::shared_ptr<PlatformClock> clock)
      : m_session(session), m_sender(std::move(sender)), m_clock(std::move(clock)) {}

  std::uint16_t session() const { return m_session; }

  template <class F>
  auto spawn(F&& callable, std::source_location location = std::source_location::current()) {
    return detail::spawn_task(std::forward<F>(callable), ChannelSchedule{m_sender},
                              RunnableMetadata{location, m_clock->now()}, std::this_thread::get_id());
  }

 private:
  std::uint16_t m_session;
  Sender<Runnable> m_sender;
  std::shared_ptr<PlatformClock> m_clock;
};

// Maps the task scheduler's operations onto the dispatcher. Each executor
// owns one; tasks and schedule functions hold it weakly, so once its
// executors are gone their runnables are dropped and the tasks cancelled.
//
// Threading: thread-safe; the session counter is atomic and everything else
// is immutable after creation.
class PlatformScheduler : public std::enable_shared_from_this<PlatformScheduler> {
  struct Private {};

 public:
  PlatformScheduler(Private, std::shared_ptr<PlatformDispatcher> dispatcher);
  static std::shared_ptr<PlatformScheduler> create(std::shared_ptr<PlatformDispatcher> dispatcher);

  // The next session number (wrapping at 16 bits) and its foreground
  // schedule function.
  struct Session {
    std::uint16_t number = 0;
    ForegroundSchedule schedule;
  };
  Session foreground_executor();

  // ---- The scheduling interface, in its order ----

  // Polls `target`, then parks the calling thread and polls again on every
  // wake-up until it finishes or, with a time-out, until the deadline has
  // passed while parked. The thread runs nothing but the target's task (the
  // test dispatcher runs its queue instead of sleeping). The session number
  // is not used.
  bool block(std::optional<std::uint16_t> session, BlockTarget& target, std::optional<Duration> timeout);
  void schedule_foreground(std::uint16_t session, Runnable runnable);
  void schedule_background_with_priority(Runnable runnable, Priority priority);
  void spawn_realtime(std::move_only_function<void()> function);
  void schedule_background(Runnable runnable);
  // A signal that completes when the dispatcher runs a runnable `duration`
  // from now; dropping the receiver early changes nothing.
  OneshotReceiver<std::monostate> timer(Duration duration, base::SourceLocation location);
  const std::shared_ptr<PlatformClock>& clock() const { return m_clock; }
  // Starts a detached thread named "spawn_dedicated session SessionId(N)"
  // with a new session N, calls `function` there with the session's
  // executor, spawns the task it returns on it and runs the thread until
  // every task of the session is gone. Returns at once; awaiting the result
  // yields the task's output.
  template <class F>
  auto spawn_dedicated(F function, std::source_location location = std::source_location::current())
      -> std::invoke_result_t<F&, LocalExecutor>;

  const std::shared_ptr<PlatformDispatcher>& dispatcher() const { return m_dispatcher; }

 private:
  std::uint16_t next_session() { return m_next_session.fetch_add(1, std::memory_order_relaxed); }
  void start_dedicated_thread(std::uint16_t session, std::move_only_function<void()> body);

  std::shared_ptr<PlatformDispatcher> m_dispatcher;
  std::shared_ptr<PlatformClock> m_clock;
  std::atomic<std::uint16_t> m_next_session{0};
};

inline void FirstForegroundSchedule::operator()(Runnable runnable) const {
  bridge->schedule_foreground(session, std::move(runnable));
}
inline void FirstBackgroundSchedule::operator()(Runnable runnable) const {
  bridge->schedule_background_with_priority(std::move(runnable), priority);
}

namespace detail {

template <class T>
Task<T> await_dedicated(OneshotReceiver<Task<T>> receiver) {
  std::optional<Task<T>> task = co_await receiver;
  if (!task)
    base::panic("the dedicated thread ended before it spawned its task");
  co_return co_await std::move(*task);
}
template <>
inline Task<void> await_dedicated(OneshotReceiver<Task<void>> receiver) {
  std::optional<Task<void>> task = co_await receiver;
  if (!task)
    base::panic("the dedicated thread ended before it spawned its task");
  co_await std::move(*task);
}

}  // namespace detail

template <class F>
auto PlatformScheduler::spawn_dedicated(F function, std::source_location location)
    -> std::invoke_result_t<F&, LocalExecutor> {
  using TaskType = std::invoke_result_t<F&, LocalExecutor>;
  const std::uint16_t session = next_session();
  auto [handle_sender, handle_receiver] = oneshot<TaskType>();
  start_dedicated_thread(
      session, [session, clock = m_clock, function = std::move(function), handle_sender = std::move(handle_sender),
                location]() mutable {
        auto [sender, receiver] = channel<Runnable>();
        {
          LocalExecutor executor(session, std::move(sender), std::move(clock));
          handle_sender.send(executor.spawn(
              [function = std::move(function), executor]() mutable { return function(executor); }, location));
        }
        // The channel closes when the last task of the session is gone.
        while (std::optional<Runnable> runnable = receiver.recv_blocking())
          runnable->run();
      });
  return detail::await_dedicated(std::move(handle_receiver));
}

}  // namespace fendrel

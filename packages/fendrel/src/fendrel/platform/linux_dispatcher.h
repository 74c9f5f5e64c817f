// The production dispatcher on Linux: worker threads, a timer thread and the
// main thread's queue, which the window shell drains from its event loop.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "fendrel/executor/instant.h"
#include "fendrel/executor/priority.h"
#include "fendrel/executor/task.h"
#include "fendrel/platform/platform_dispatcher.h"
#include "fendrel/platform/priority_queue.h"

namespace fendrel {

// Background runnables go through a priority queue to the worker threads
// "Worker-0", "Worker-1", … (as many as the processor's available
// parallelism, at least two), each with a blocking iterator of its own.
// Delayed runnables wait in a deadline heap and run on the thread "Timer".
// Main-thread runnables go through a second priority queue; each dispatch
// calls the `wake_main` hook that the shell supplies, and the shell then
// calls `run_main_queue()` on the main thread.
//
// Threading: thread-safe; build it on the main thread (that thread is the
// main thread from then on) and call `run_main_queue` only there.
class LinuxDispatcher final : public PlatformDispatcher {
 public:
  // Called from any thread after a main-thread runnable is queued; must be
  // thread-safe (an SDL_PushEvent, a condition variable).
  using WakeMain = std::move_only_function<void() const>;

  // `worker_count` 0 means the available parallelism (at least two).
  explicit LinuxDispatcher(WakeMain wake_main, std::size_t worker_count = 0);
  ~LinuxDispatcher() override;

  bool is_main_thread() const override;
  void dispatch(Runnable runnable, Priority priority) override;
  void dispatch_on_main_thread(Runnable runnable, Priority priority) override;
  void dispatch_after(Duration duration, Runnable runnable) override;
  void spawn_realtime(std::move_only_function<void()> function) override;
  // The coarse monotonic clock: the same clock as `now()` (the steady clock
  // is CLOCK_MONOTONIC), read from the last tick, at a fraction of the cost.
  Instant now_coarse() const override;

  // Runs the runnables queued for the main thread without waiting; returns
  // how many ran. Main thread only.
  std::size_t run_main_queue();
  // For a platform whose loop has ended: what is still queued for the main
  // thread (the cancellations of tasks dropped after `run`, the wake-ups of
  // tasks whose channels closed as the application went) would keep the
  // dispatcher alive through its scheduler for ever, so it runs now, a
  // bounded number of turns in case work keeps queueing work. A job still
  // running on a worker would queue its awaiter's wake-up after that, where
  // nothing runs it any more, so the workers and the timer thread stop
  // first: what is queued for them is dropped, and a running job gets up to
  // `k_worker_stop_limit` to end (past that its worker is left to end by
  // itself, so that quitting never hangs on a stuck job). Main thread only.
  void drain_main_queue();

  static constexpr Duration k_worker_stop_limit = std::chrono::seconds(2);

  // Which workers have returned, shared with them, so that stopping joins
  // those and leaves only a stuck one running.
  struct WorkerExits;

  std::size_t worker_count() const { return m_workers.size(); }

 private:
  // What the timer thread uses: shared with it, so that the thread can
  // finish its turn even when the dispatcher goes inside one of its own
  // runnables.
  struct TimerHeap;

  // Stops the timer thread and the workers (see `drain_main_queue`); what
  // they had not run yet stays queued.
  void stop_threads();
  // Drops what is queued, until dropping queues nothing more.
  void empty_queues();

  WakeMain m_wake_main;
  std::thread::id m_main_thread;
  std::optional<PriorityQueueSender<Runnable>> m_background;
  // Keeps the queue open while workers stop, and drops what is left.
  std::optional<PriorityQueueTryIter<Runnable>> m_background_drain;
  std::optional<PriorityQueueSender<Runnable>> m_main;
  std::optional<PriorityQueueTryIter<Runnable>> m_main_iter;
  std::vector<std::thread> m_workers;
  std::shared_ptr<WorkerExits> m_worker_exits;
  std::shared_ptr<TimerHeap> m_timers;
  std::thread m_timer_thread;
};

}  // namespace fendrel

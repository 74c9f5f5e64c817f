// The platform's dispatcher: the threads and queues that run the runnables
// of tasks, and the clock they are timed by.
#pragma once

#include <functional>
#include <optional>

#include "fendrel/executor/instant.h"
#include "fendrel/executor/priority.h"
#include "fendrel/executor/task.h"
#include "fendrel/platform/activity_guard.h"

namespace fendrel {

class Parker;

// Kept while a platform wants a finer timer resolution; released when dropped.
using TimerResolutionGuard = ActivityGuard;

// Shared by reference count between the platform back end, the executors'
// bridges and the tasks' timers. The operations keep the platform
// interface's order; those with a default are not pure.
//
// Threading: thread-safe; every operation may be called from any thread.
class PlatformDispatcher {
 public:
  PlatformDispatcher() = default;
  PlatformDispatcher(const PlatformDispatcher&) = delete;
  PlatformDispatcher& operator=(const PlatformDispatcher&) = delete;
  virtual ~PlatformDispatcher();

  // True on the platform's main thread.
  virtual bool is_main_thread() const = 0;
  // Queues `runnable` for a background thread at `priority` (never Realtime)
  // and returns at once.
  virtual void dispatch(Runnable runnable, Priority priority) = 0;
  // Queues `runnable` for the main thread at `priority` and wakes its loop.
  virtual void dispatch_on_main_thread(Runnable runnable, Priority priority) = 0;
  // Runs `runnable` once, no earlier than `duration` from now.
  virtual void dispatch_after(Duration duration, Runnable runnable) = 0;
  // By default the same as dispatch_on_main_thread at low priority: the
  // runnable runs in turn with other low-priority work, without waiting for
  // the loop to be idle.
  virtual void dispatch_on_main_thread_when_idle(Runnable runnable);
  // By default none: no estimate of idle time.
  virtual std::optional<Duration> idle_time_remaining() const;
  // Starts a detached thread with real-time scheduling that runs `function`.
  virtual void spawn_realtime(std::move_only_function<void()> function) = 0;
  // By default the current instant of the monotonic clock.
  virtual Instant now() const;
  // Not a platform operation: the current instant at the clock's coarse
  // resolution, for the spawn instant of every task, which nothing times by.
  // Never later than `now()`; earlier by at most one tick of the coarse
  // clock. By default `now()`.
  virtual Instant now_coarse() const;
  // By default a guard whose release does nothing.
  virtual std::optional<TimerResolutionGuard> increase_timer_resolution();
  // By default a guard whose release does nothing.
  virtual ActivityGuard prevent_app_nap();

  // Not a platform operation: how a thread blocked on a task waits for the
  // parker's token, at most `timeout` when one is given; returns whether a
  // token was taken. By default the thread parks. The deterministic test
  // dispatcher runs its queued work and moves its virtual clock instead of
  // sleeping.
  virtual bool park(Parker& parker, std::optional<Duration> timeout);

  // Not a platform operation: whether this is the deterministic dispatcher
  // of tests, under which work that reaches outside the process (the
  // desktop's settings, say) is started by the test itself, not at start-up.
  virtual bool is_test() const { return false; }
};

}  // namespace fendrel

// The two executors: background (worker threads) and foreground (the main
// thread), each over a scheduler bridge of its own to the same dispatcher.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "fendrel/executor/channel.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/platform_scheduler.h"
#include "fendrel/executor/priority.h"
#include "fendrel/executor/task.h"
#include "fendrel/platform/platform_dispatcher.h"

namespace fendrel {

// Runs thread-safe tasks on the dispatcher's worker threads. Every spawn
// returns the task's handle: awaiting it yields the output, dropping it
// cancels the task, `detach()` lets it run to its end. The callable is kept
// in the task, so what it captures lives as long as its coroutine.
//
// Threading: thread-safe; cheap to copy (clones share the bridge).
class BackgroundExecutor {
 public:
  explicit BackgroundExecutor(std::shared_ptr<PlatformDispatcher> dispatcher);

  // Spawns `callable()` (which returns a Task) at Priority::Medium.
  template <class F>
  auto spawn(F&& callable, std::source_location location = std::source_location::current()) {
    return spawn_with_priority(Priority::Medium, std::forward<F>(callable), location);
  }

  // A Realtime task runs on a realtime thread of its own; the others are
  // queued at their priority.
  template <class F>
  auto spawn_with_priority(Priority priority, F&& callable,
                           std::source_location location = std::source_location::current()) {
    const RunnableMetadata metadata{location, spawn_instant()};
    if (priority == Priority::Realtime) {
      auto [sender, receiver] = channel<Runnable>();
      start_realtime_thread(std::move(receiver));
      return detail::spawn_task(std::forward<F>(callable), ChannelSchedule{std::move(sender)}, metadata,
                                std::thread::id());
    }
    return detail::spawn_task(std::forward<F>(callable), BackgroundSchedule{m_scheduler, priority}, metadata,
                              std::thread::id(), FirstBackgroundSchedule{m_scheduler.get(), priority});
  }

  // Complete no earlier than `duration` from now, on a worker thread. A zero
  // duration is complete at once and schedules nothing.
  Task<void> timer(Duration duration, std::source_location location = std::source_location::current());

  // The dispatcher's monotonic instant.
  Instant now() const;

  const std::shared_ptr<PlatformDispatcher>& dispatcher() const { return m_dispatcher; }
  const std::shared_ptr<PlatformScheduler>& scheduler() const { return m_scheduler; }

 private:
  void start_realtime_thread(Receiver<Runnable> receiver);
  Instant spawn_instant() const { return m_dispatcher->now_coarse(); }

  std::shared_ptr<PlatformScheduler> m_scheduler;
  std::shared_ptr<PlatformDispatcher> m_dispatcher;
};

// The result of a block: the output, or the task handed back unfinished.
template <class T>
using BlockResult = std::variant<detail::Output<T>, Task<T>>;

// Runs tasks that need not be thread-safe on the main thread. A foreground
// task is bound to the thread that spawned it: running or dropping its
// runnable elsewhere is fatal.
//
// Threading: main-thread-only for spawning and blocking; cheap to copy.
class ForegroundExecutor {
 public:
  explicit ForegroundExecutor(std::shared_ptr<PlatformDispatcher> dispatcher);

  template <class F>
  auto spawn(F&& callable, std::source_location location = std::source_location::current()) {
    return detail::spawn_task(std::forward<F>(callable), m_schedule, RunnableMetadata{location, spawn_instant()},
                              std::this_thread::get_id(), FirstForegroundSchedule{m_scheduler.get(), m_session});
  }

  // Complete no earlier than `duration` from now; zero is complete at once.
  Task<void> timer(Duration duration, std::source_location location = std::source_location::current());

  Instant now() const;

  // Runs `task` on this thread, parking between its wake-ups, for at most
  // `duration`. Returns its output, or the task itself, unfinished, once
  // the duration has passed; it then goes on as a foreground task that the
  // caller may await or drop. Nothing else runs on the thread meanwhile
  // (the test dispatcher runs its queue instead of sleeping).
  template <class T>
  BlockResult<T> block_with_timeout(Duration duration, Task<T> task,
                                    std::source_location location = std::source_location::current());

  std::uint16_t session() const { return m_session; }
  const std::shared_ptr<PlatformDispatcher>& dispatcher() const { return m_dispatcher; }
  const std::shared_ptr<PlatformScheduler>& scheduler() const { return m_scheduler; }

 private:
  Instant spawn_instant() const { return m_dispatcher->now_coarse(); }

  std::shared_ptr<PlatformScheduler> m_scheduler;
  ForegroundSchedule m_schedule;
  std::uint16_t m_session = 0;
  std::shared_ptr<PlatformDispatcher> m_dispatcher;
};

namespace detail {

// The task of a block_with_timeout as the bridge sees it. Threading: used by
// the blocked thread.
template <class T>
class BlockOn final : public BlockTarget {
 public:
  BlockOn(BlockSlot& slot, Task<T>& task) : m_slot(slot), m_task(task) {}
  bool poll() override {
    m_slot.run_pending();
    return m_task.is_ready();
  }
  Parker& parker() override { return m_slot.parker(); }

 private:
  BlockSlot& m_slot;
  Task<T>& m_task;
};

}  // namespace detail

template <class T>
BlockResult<T> ForegroundExecutor::block_with_timeout(Duration duration, Task<T> task,
                                                      std::source_location location) {
  if (task.is_ready() && !task.is_spawned())
    return BlockResult<T>(std::in_place_index<0>, detail::TaskAccess::take(task));
  auto slot = std::make_shared<BlockSlot>(m_schedule);
  Task<T> blocked = detail::spawn_task([task = std::move(task)]() mutable { return std::move(task); },
                                       BlockSchedule{slot}, RunnableMetadata{location, now()},
                                       std::this_thread::get_id());
  detail::BlockOn<T> target(*slot, blocked);
  bool finished;
  try {
    finished = m_scheduler->block(m_session, target, duration);
  } catch (...) {
    // The task goes on the main thread's queue, where dropping its handle
    // lets it be cancelled.
    slot->release();
    throw;
  }
  if (finished)
    return BlockResult<T>(std::in_place_index<0>, detail::TaskAccess::take(blocked));
  slot->release();
  return BlockResult<T>(std::in_place_index<1>, std::move(blocked));
}

}  // namespace fendrel

// The production dispatcher: worker threads, the timer thread and the main
// thread's queue.
#include "fendrel/platform/linux_dispatcher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <sched.h>
#include <time.h>

#include "base/panic.h"
#include "base/system.h"
#include "fendrel/executor/profiler.h"
#include "fendrel/util/fatal.h"
#include "fendrel/util/log.h"

namespace fendrel {

static constexpr int k_realtime_priority = 65;

// A task's panic has been reported and is kept for its awaiter; only a
// broken invariant of the runnable itself reaches here, and it ends that
// runnable, not the thread.
static void run_guarded(Runnable& runnable) {
  profiler::touch_thread_timings();
  try {
    runnable.run();
  } catch (const base::Panic&) {
  }
  profiler::touch_thread_timings();
}

// Joins `thread`, unless it is the calling thread (the last reference to the
// dispatcher went inside one of its own runnables): that one is left to end
// by itself.
static void join_or_detach(std::thread& thread) {
  if (!thread.joinable())
    return;
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();
  else
    thread.join();
}

struct LinuxDispatcher::WorkerExits {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> returned;
};

// A worker touches nothing of the dispatcher but its own iterator and its
// line in `exits`.
static void run_worker(std::size_t index, PriorityQueueReceiver<Runnable> receiver,
                       std::shared_ptr<LinuxDispatcher::WorkerExits> exits) {
  base::set_thread_name(fmt::format("Worker-{}", index));
  {
    PriorityQueueIter<Runnable> iter(std::move(receiver));
    while (std::optional<Runnable> runnable = iter.next()) {
      if (!*runnable)
        break;
      run_guarded(*runnable);
    }
  }
  {
    std::lock_guard lock(exits->mutex);
    exits->returned[index] = true;
  }
  exits->changed.notify_all();
}

struct LinuxDispatcher::TimerHeap {
  struct Timer {
    Instant deadline;
    std::uint64_t sequence;  // keeps timers of one deadline in dispatch order
    Runnable runnable;
  };
  static bool later(const Timer& a, const Timer& b) {
    return a.deadline != b.deadline ? a.deadline > b.deadline : a.sequence > b.sequence;
  }

  void run();

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Timer> timers;  // a heap, earliest deadline on top
  std::uint64_t sequence = 0;
  bool stopping = false;
};

void LinuxDispatcher::TimerHeap::run() {
  base::set_thread_name("Timer");
  std::vector<Runnable> due;
  std::unique_lock lock(mutex);
  while (!stopping) {
    if (timers.empty()) {
      changed.wait(lock);
      continue;
    }
    const Instant deadline = timers.front().deadline;
    const Instant current = std::chrono::steady_clock::now();
    if (current < deadline) {
      changed.wait_until(lock, deadline);
      continue;
    }
    // Everything that is due in one turn of the lock, in deadline order.
    while (!timers.empty() && timers.front().deadline <= current) {
      std::pop_heap(timers.begin(), timers.end(), later);
      due.push_back(std::move(timers.back().runnable));
      timers.pop_back();
    }
    lock.unlock();
    for (Runnable& runnable : due)
      run_guarded(runnable);
    due.clear();
    lock.lock();
  }
}

LinuxDispatcher::LinuxDispatcher(WakeMain wake_main, std::size_t worker_count)
    : m_wake_main(std::move(wake_main)), m_main_thread(std::this_thread::get_id()) {
  if (worker_count == 0)
    worker_count = std::thread::hardware_concurrency();
  worker_count = std::max<std::size_t>(2, worker_count);
  auto [main_sender, main_receiver] = make_priority_queue<Runnable>();
  m_main.emplace(std::move(main_sender));
  m_main_iter.emplace(std::move(main_receiver));

  auto [background_sender, background_receiver] = make_priority_queue<Runnable>();
  m_background.emplace(std::move(background_sender));
  m_background_drain.emplace(PriorityQueueReceiver<Runnable>(background_receiver));
  m_worker_exits = std::make_shared<WorkerExits>();
  m_worker_exits->returned.assign(worker_count, false);
  m_workers.reserve(worker_count);
  for (std::size_t index = 0; index < worker_count; ++index) {
    m_workers.emplace_back([index, receiver = background_receiver, exits = m_worker_exits]() mutable {
      run_worker(index, std::move(receiver), std::move(exits));
    });
  }
  m_timers = std::make_shared<TimerHeap>();
  m_timer_thread = std::thread([timers = m_timers] { timers->run(); });
}

LinuxDispatcher::~LinuxDispatcher() {
  stop_threads();
  // What never ran is dropped here, which cancels its tasks.
  empty_queues();
}

void LinuxDispatcher::stop_threads() {
  if (m_timer_thread.joinable()) {
    {
      std::lock_guard lock(m_timers->mutex);
      m_timers->stopping = true;
    }
    m_timers->changed.notify_all();
    join_or_detach(m_timer_thread);
  }
  if (m_workers.empty())
    return;
  // What no worker has started is dropped, not run: the application has
  // gone. An empty runnable then stops the worker that takes it. The
  // senders stay, so runnables that still running jobs dispatch are kept,
  // and dropped after.
  while (m_background_drain->next()) {
  }
  for (std::size_t i = 0; i < m_workers.size(); ++i)
    (void)m_background->send(Priority::Low, Runnable());
  {
    std::unique_lock lock(m_worker_exits->mutex);
    m_worker_exits->changed.wait_for(lock, k_worker_stop_limit, [&] {
      return std::all_of(m_worker_exits->returned.begin(), m_worker_exits->returned.end(),
                         [](bool returned) { return returned; });
    });
  }
  for (std::size_t index = 0; index < m_workers.size(); ++index) {
    std::thread& worker = m_workers[index];
    if (!worker.joinable())
      continue;
    bool returned = false;
    {
      std::lock_guard lock(m_worker_exits->mutex);
      returned = m_worker_exits->returned[index];
    }
    if (returned) {
      join_or_detach(worker);
    } else {
      log_warn("fendrel::dispatcher", "a background job was still running {} s after the application ended",
               std::chrono::duration_cast<std::chrono::seconds>(k_worker_stop_limit).count());
      worker.detach();
    }
  }
  m_workers.clear();
}

void LinuxDispatcher::empty_queues() {
  // Dropping one runnable can queue the cancelling of another.
  for (bool dropped = true; dropped;) {
    std::vector<TimerHeap::Timer> timers;
    {
      std::lock_guard lock(m_timers->mutex);
      timers.swap(m_timers->timers);
    }
    dropped = !timers.empty();
    timers.clear();
    while (m_background_drain->next())
      dropped = true;
    while (m_main_iter->next())
      dropped = true;
  }
}

Instant LinuxDispatcher::now_coarse() const {
  timespec coarse{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse) != 0)
    return now();
  return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::seconds(coarse.tv_sec) +
                                                                std::chrono::nanoseconds(coarse.tv_nsec)));
}

bool LinuxDispatcher::is_main_thread() const { return std::this_thread::get_id() == m_main_thread; }

void LinuxDispatcher::dispatch(Runnable runnable, Priority priority) {
  if (!m_background->send(priority, std::move(runnable)))
    fatal("no worker thread is left to run a background task");
}

void LinuxDispatcher::dispatch_on_main_thread(Runnable runnable, Priority priority) {
  if (!m_main->send(priority, std::move(runnable)))
    fatal("the main thread's queue has no receiver");
  if (m_wake_main)
    m_wake_main();
}

void LinuxDispatcher::dispatch_after(Duration duration, Runnable runnable) {
  const Instant deadline = now() + std::max(duration, Duration::zero());
  bool earliest;
  {
    std::lock_guard lock(m_timers->mutex);
    const std::uint64_t sequence = m_timers->sequence++;
    m_timers->timers.push_back(TimerHeap::Timer{deadline, sequence, std::move(runnable)});
    std::push_heap(m_timers->timers.begin(), m_timers->timers.end(), TimerHeap::later);
    earliest = m_timers->timers.front().sequence == sequence;
  }
  if (earliest)
    m_timers->changed.notify_one();
}

void LinuxDispatcher::spawn_realtime(std::move_only_function<void()> function) {
  try {
    std::thread thread([function = std::move(function)]() mutable {
      if (base::Result<void> set = base::system::pthread_setschedparam(SCHED_FIFO, k_realtime_priority); !set)
        log_warn("fendrel::platform", "failed to set realtime thread priority: {}", set.error().message);
      function();
    });
    thread.detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn realtime thread");
  }
}

void LinuxDispatcher::drain_main_queue() {
  // First what the loop left for the main thread runs, while the workers
  // still serve the jobs it may await; then the threads stop and whatever
  // their last jobs queued is dropped, which destroys the frames of the
  // tasks it would have resumed.
  constexpr int k_drain_rounds = 16;
  for (int round = 0; round < k_drain_rounds && run_main_queue() > 0; ++round) {
  }
  stop_threads();
  empty_queues();
}

std::size_t LinuxDispatcher::run_main_queue() {
  std::size_t ran = 0;
  while (std::optional<Runnable> runnable = m_main_iter->next()) {
    profiler::touch_thread_timings();
    runnable->run();
    profiler::touch_thread_timings();
    ++ran;
  }
  return ran;
}

}  // namespace fendrel

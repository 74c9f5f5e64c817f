// The deterministic dispatcher of tests.
#include "fendrel/testing/test_dispatcher.h"

#include <chrono>
#include <thread>

#include "base/panic.h"
#include "fendrel/executor/parker.h"
#include "fendrel/executor/profiler.h"
#include "fendrel/util/fatal.h"

namespace fendrel::testing {

// Joins `thread`, unless the dispatcher went inside one of its runnables on
// that very thread: that one ends by itself.
static void join_or_detach(std::thread& thread) {
  // A thread that joins itself gets a std::system_error, which would end the program when thrown
  // out of the destructor.
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();
  else
    thread.join();
}

TestDispatcher::TestDispatcher(TestDispatcherOptions options)
    : m_options(options), m_test_thread(std::this_thread::get_id()), m_now(Instant() + std::chrono::hours(1)) {
  auto [main_sender, main_receiver] = make_priority_queue<Runnable>();
  m_main.emplace(std::move(main_sender));
  m_main_iter.emplace(std::move(main_receiver));
  auto [background_sender, background_receiver] = make_priority_queue<Runnable>();
  m_background.emplace(std::move(background_sender));
  if (m_options.shuffle_seed)
    m_shuffle = Xoshiro256PlusPlus::seeded_from(*m_options.shuffle_seed);
  for (std::size_t i = 0; i < m_options.worker_threads; ++i) {
    PriorityQueueReceiver<Runnable> receiver(background_receiver);
    // The worker captures the shared state and its own receiver, not `this`, so it can finish its
    // loop after the dispatcher is gone.
    m_workers.emplace_back([shared = m_shared, receiver = std::move(receiver)]() mutable {
      base::set_thread_name("TestWorker");
      PriorityQueueIter<Runnable> iter(std::move(receiver));
      while (std::optional<Runnable> runnable = iter.next()) {
        // The stopping runnable is sent straight to the queue and was not counted in
        // `background_in_flight`, so the worker leaves without lowering the count.
        if (!*runnable)
          return;
        profiler::touch_thread_timings();
        // A panic ends its runnable but not the worker, which must still lower the count below;
        // otherwise the test thread would wait for zero for ever.
        try {
          runnable->run();
        } catch (const base::Panic&) {
        }
        profiler::touch_thread_timings();
        // Destroyed before the count drops: once the test thread sees zero, what the runnable held
        // is released too, and whatever that release dispatched has been counted.
        runnable.reset();
        {
          std::lock_guard lock(shared->mutex);
          --shared->background_in_flight;
        }
        shared->changed.notify_all();
      }
    });
  }
  // Moved only now, because the loop above copies this receiver for each worker.
  m_background_iter.emplace(std::move(background_receiver));
}

TestDispatcher::~TestDispatcher() {
  // An empty runnable stops the worker that takes it.
  for (std::size_t i = 0; i < m_workers.size(); ++i)
    (void)m_background->send(Priority::Low, Runnable());
  for (std::thread& worker : m_workers)
    join_or_detach(worker);
  // What never ran is dropped on the test thread, which cancels its tasks;
  // dropping one can queue the cancelling of another.
  for (bool dropped = true; dropped;) {
    dropped = false;
    // Swapped into locals so that the runnables are destroyed without the lock: dropping one can
    // dispatch another, which takes the same mutex. The outer loop ends after a pass that found
    // nothing.
    std::map<std::pair<Instant, std::uint64_t>, Runnable> timers;
    std::vector<Runnable> shuffled;
    {
      std::lock_guard lock(m_shared->mutex);
      timers.swap(m_timers);
      shuffled.swap(m_shuffled);
    }
    dropped = !timers.empty() || !shuffled.empty();
    timers.clear();
    shuffled.clear();
    while (m_main_iter->next())
      dropped = true;
    while (m_background_iter->next())
      dropped = true;
  }
}

bool TestDispatcher::is_main_thread() const { return std::this_thread::get_id() == m_test_thread; }

void TestDispatcher::dispatch(Runnable runnable, Priority priority) {
  m_dispatch_count.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard lock(m_shared->mutex);
    // Worker threads win over a shuffle seed. The shuffled list keeps no priority; the draw alone
    // decides the order.
    if (m_workers.empty() && m_shuffle) {
      m_shuffled.push_back(std::move(runnable));
      return;
    }
    // Counted before the send, since a worker could otherwise finish the runnable first and lower
    // the unsigned count below zero.
    if (!m_workers.empty())
      ++m_shared->background_in_flight;
  }
  if (!m_background->send(priority, std::move(runnable)))
    fatal("no worker thread is left to run a background task");
}

void TestDispatcher::dispatch_on_main_thread(Runnable runnable, Priority priority) {
  m_dispatch_count.fetch_add(1, std::memory_order_relaxed);
  {
    // Raised before the send for the same reason: `next_main` lowers it for each runnable it
    // takes. A nonzero count also ends the wait in `run_until_parked_or_woken`.
    std::lock_guard lock(m_shared->mutex);
    ++m_shared->main_pending;
  }
  if (!m_main->send(priority, std::move(runnable)))
    fatal("the main thread's queue has no receiver");
  m_shared->changed.notify_all();
}

void TestDispatcher::dispatch_after(Duration duration, Runnable runnable) {
  m_dispatch_count.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(m_shared->mutex);
  // A negative duration counts as zero, which makes the timer due at once. The sequence number
  // keeps keys unique and equal deadlines in dispatch order: two 10 ms timers set at the same
  // instant run in the order they were set.
  const Instant deadline = m_now + std::max(duration, Duration::zero());
  m_timers.emplace(std::pair(deadline, m_timer_sequence++), std::move(runnable));
}

void TestDispatcher::spawn_realtime(std::move_only_function<void()> function) {
  // This thread is in neither counter, so `run_until_parked` does not wait for it; `run_until`
  // polls for such work.
  std::thread(std::move(function)).detach();
}

Instant TestDispatcher::now() const {
  std::lock_guard lock(m_shared->mutex);
  return m_now;
}

std::size_t TestDispatcher::pending_timer_count() const {
  std::lock_guard lock(m_shared->mutex);
  return m_timers.size();
}

std::optional<Runnable> TestDispatcher::next_main() {
  std::optional<Runnable> runnable = m_main_iter->next();
  if (runnable) {
    std::lock_guard lock(m_shared->mutex);
    --m_shared->main_pending;
  }
  return runnable;
}

std::optional<Runnable> TestDispatcher::next_background() {
  // With workers the queue is theirs. A runnable taken here would never be subtracted from
  // `background_in_flight`.
  if (!m_workers.empty())
    return std::nullopt;
  if (m_shuffle) {
    std::lock_guard lock(m_shared->mutex);
    if (m_shuffled.empty())
      return std::nullopt;
    // Swapping with the last entry makes removal cheap. With a, b, c queued and a draw of 7, the
    // index is 7 % 3 = 1, so b runs and a, c remain.
    const std::size_t index = m_shuffle->next() % m_shuffled.size();
    std::swap(m_shuffled[index], m_shuffled.back());
    Runnable runnable = std::move(m_shuffled.back());
    m_shuffled.pop_back();
    return runnable;
  }
  return m_background_iter->next();
}

std::optional<Runnable> TestDispatcher::take_due_timer() {
  std::lock_guard lock(m_shared->mutex);
  if (m_timers.empty() || m_timers.begin()->first.first > m_now)
    return std::nullopt;
  // The map sorts by deadline, then sequence, so the first entry is the earliest. The runnable is
  // moved out and run by the caller after the lock is released, so it may dispatch again.
  return std::move(m_timers.extract(m_timers.begin()).mapped());
}

std::optional<Instant> TestDispatcher::next_timer_deadline() const {
  std::lock_guard lock(m_shared->mutex);
  if (m_timers.empty())
    return std::nullopt;
  return m_timers.begin()->first.first;
}

bool TestDispatcher::tick() {
  std::optional<Runnable> runnable = next_main();
  if (!runnable)
    runnable = next_background();
  if (!runnable)
    runnable = take_due_timer();
  if (!runnable)
    return false;
  profiler::touch_thread_timings();
  runnable->run();
  profiler::touch_thread_timings();
  return true;
}

bool TestDispatcher::run_until_parked_or_woken(Parker* parker) {
  for (;;) {
    // Asked before every runnable, so the work still queued waits once the blocked task has been
    // woken. Taking the token uses it up.
    if (parker && parker->try_take())
      return true;
    if (tick())
      continue;
    if (m_workers.empty())
      return false;
    // Wait for the workers to go idle or to hand work to the main thread.
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait(lock, [&] { return m_shared->background_in_flight == 0 || m_shared->main_pending > 0; });
    if (m_shared->background_in_flight == 0 && m_shared->main_pending == 0) {
      lock.unlock();
      // A worker may have set a timer that is already due, which changes neither counter, so one
      // more `tick` is needed before calling the queue parked. The token is asked for again
      // because a worker may have woken the parker since the check above.
      if (!tick())
        return parker && parker->try_take();
    }
  }
}

void TestDispatcher::run_until_parked() {
  if (!is_main_thread())
    fatal("run_until_parked called off the test thread");
  run_until_parked_or_woken(nullptr);
}

bool TestDispatcher::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    run_until_parked();
    if (done())
      return true;
    // Checked after `done`, so even a limit of zero gives the queue one full round.
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void TestDispatcher::advance_clock(Duration duration) {
  Instant target;
  {
    std::lock_guard lock(m_shared->mutex);
    // Fixed before anything runs. With timers at +10 and +25 ms, advancing by 20 runs the first
    // with the clock at +10 and stops at +20. If the first sets another for 5 ms, that one runs at
    // +15 in the same call.
    target = m_now + duration;
  }
  for (;;) {
    run_until_parked_or_woken(nullptr);
    std::optional<Instant> deadline = next_timer_deadline();
    if (!deadline || *deadline > target)
      break;
    std::lock_guard lock(m_shared->mutex);
    m_now = std::max(m_now, *deadline);
  }
  {
    std::lock_guard lock(m_shared->mutex);
    m_now = target;
  }
  run_until_parked_or_woken(nullptr);
}

bool TestDispatcher::park(Parker& parker, std::optional<Duration> timeout) {
  if (run_until_parked_or_woken(&parker))
    return true;
  if (!timeout) {
    // Nothing can wake the blocked task but a timer.
    for (;;) {
      // Without a timeout the clock jumps from one timer to the next until the token arrives; with
      // no timer left the block could not end, hence the fatal error.
      std::optional<Instant> deadline = next_timer_deadline();
      if (!deadline)
        fatal("blocked on a task that nothing can wake");
      {
        std::lock_guard lock(m_shared->mutex);
        m_now = std::max(m_now, *deadline);
      }
      if (run_until_parked_or_woken(&parker))
        return true;
    }
  }
  Instant target;
  {
    std::lock_guard lock(m_shared->mutex);
    target = m_now + *timeout;
  }
  for (;;) {
    std::optional<Instant> deadline = next_timer_deadline();
    // A timer due exactly at the target still runs. With a timeout of 50 ms and timers at +30 and
    // +80, the clock stops at +30, then at +50, and the second timer stays pending.
    if (!deadline || *deadline > target)
      break;
    {
      std::lock_guard lock(m_shared->mutex);
      m_now = std::max(m_now, *deadline);
    }
    if (run_until_parked_or_woken(&parker))
      return true;
  }
  {
    std::lock_guard lock(m_shared->mutex);
    // A runnable run above may itself have blocked and moved the clock past this target, so the
    // later of the two instants is kept.
    m_now = std::max(m_now, target);
  }
  return parker.try_take();
}

}  // namespace fendrel::testing

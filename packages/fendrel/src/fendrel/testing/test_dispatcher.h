// The deterministic dispatcher of tests: runnables run on the test thread
// in a fixed order, and delayed ones wait on a virtual clock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "fendrel/executor/instant.h"
#include "fendrel/executor/priority.h"
#include "fendrel/executor/task.h"
#include "fendrel/platform/platform_dispatcher.h"
#include "fendrel/platform/priority_queue.h"

namespace fendrel::testing {

struct TestDispatcherOptions {
  // Takes background runnables in an order drawn from this seed instead of
  // first in, first out, to flush out assumptions about their order.
  std::optional<std::uint64_t> shuffle_seed;
  // Runs background runnables on this many real threads instead of on the
  // test thread: for stress tests (and the ThreadSanitizer build).
  std::size_t worker_threads = 0;
};

// Main-thread and background runnables both run on the test thread (the one
// that built the dispatcher), first in, first out within a priority, through
// the same priority queues as in production. Nothing runs until the test
// asks: `tick` runs one runnable, `run_until_parked` runs until nothing is
// runnable, `advance_clock` moves the virtual clock and releases the timers
// that fall due, in due order. A thread blocked on a task (the bridge's
// block) runs the queued work instead of sleeping, then moves the clock to
// its deadline.
//
// Threading: thread-safe for dispatching; `tick`, `run_until_parked` and
// `advance_clock` on the test thread only.
class TestDispatcher final : public PlatformDispatcher {
 public:
  explicit TestDispatcher(TestDispatcherOptions options = {});
  ~TestDispatcher() override;

  bool is_main_thread() const override;
  void dispatch(Runnable runnable, Priority priority) override;
  void dispatch_on_main_thread(Runnable runnable, Priority priority) override;
  void dispatch_after(Duration duration, Runnable runnable) override;
  void spawn_realtime(std::move_only_function<void()> function) override;
  // The virtual clock: it starts at the clock's epoch plus one hour and moves
  // only through `advance_clock` and blocks.
  Instant now() const override;
  bool park(Parker& parker, std::optional<Duration> timeout) override;
  bool is_test() const override { return true; }

  // Runs one runnable: the main thread's first, then a background one, then
  // a timer that is due. False when there was none.
  bool tick();
  // Runs until nothing is runnable (with worker threads, until they are idle
  // too). Timers that are not due stay.
  void run_until_parked();
  // For work that arrives from real threads (a reply over D-Bus, say):
  // runs the queue until `done` holds, pausing briefly in real time between
  // rounds, for at most `limit` of real time. The virtual clock stays.
  // Returns whether `done` came to hold.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Moves the clock forward by `duration`, running each timer at its
  // deadline, in deadline order, and what it makes runnable.
  void advance_clock(Duration duration);

  // How many runnables have been handed to the dispatcher so far.
  std::size_t dispatch_count() const { return m_dispatch_count.load(std::memory_order_relaxed); }
  std::size_t pending_timer_count() const;

 private:
  std::optional<Runnable> next_background();
  std::optional<Runnable> next_main();
  std::optional<Runnable> take_due_timer();
  std::optional<Instant> next_timer_deadline() const;
  // Runs until parked; stops early, returning true, when `parker` holds a
  // token.
  bool run_until_parked_or_woken(Parker* parker);

  const TestDispatcherOptions m_options;
  const std::thread::id m_test_thread;
  std::atomic<std::size_t> m_dispatch_count{0};

  std::optional<PriorityQueueSender<Runnable>> m_main;
  std::optional<PriorityQueueTryIter<Runnable>> m_main_iter;
  std::optional<PriorityQueueSender<Runnable>> m_background;
  std::optional<PriorityQueueTryIter<Runnable>> m_background_iter;
  std::vector<std::thread> m_workers;

  // The lock and counters that worker threads share with the test thread,
  // held by the workers too: the dispatcher may go inside one of their
  // runnables. The lock also guards the clock, the timers and the shuffle.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t main_pending = 0;
    std::size_t background_in_flight = 0;  // queued for or running on workers
  };
  std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
  Instant m_now;
  std::map<std::pair<Instant, std::uint64_t>, Runnable> m_timers;
  std::uint64_t m_timer_sequence = 0;
  std::vector<Runnable> m_shuffled;  // background runnables when shuffling
  std::optional<Xoshiro256PlusPlus> m_shuffle;
};

}  // namespace fendrel::testing

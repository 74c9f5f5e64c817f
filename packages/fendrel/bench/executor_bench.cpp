// The cost of a task through the Linux dispatcher: a million trivial
// background tasks and a million foreground tasks, each next to a baseline
// that pushes as many std::move_only_functions through a mutex-guarded queue
// drained by the same number of threads; and the lateness of 100,000 timers,
// at the timer thread and at the task that awaits each one.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <source_location>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/executor/executor.h"
#include "fendrel/platform/linux_dispatcher.h"

namespace {

using fendrel::BackgroundExecutor;
using fendrel::ForegroundExecutor;
using fendrel::LinuxDispatcher;
using fendrel::Task;

constexpr std::int64_t k_tasks = 1'000'000;
constexpr std::int64_t k_timers = 100'000;

// Counts completions and lets the benchmark thread wait for the last one.
class Countdown {
 public:
  explicit Countdown(std::int64_t count) : m_left(count) {}
  void done() {
    if (m_left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard lock(m_mutex);
      m_zero = true;
      m_condition.notify_all();
    }
  }
  void wait() {
    std::unique_lock lock(m_mutex);
    m_condition.wait(lock, [&] { return m_zero; });
  }

 private:
  std::atomic<std::int64_t> m_left;
  std::mutex m_mutex;
  std::condition_variable m_condition;
  bool m_zero = false;
};

// The baseline: functions through one locked queue, drained by `threads`
// threads (none: drained by the caller).
class LockedQueue {
 public:
  explicit LockedQueue(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) {
      m_threads.emplace_back([this] {
        for (;;) {
          std::move_only_function<void()> function;
          {
            std::unique_lock lock(m_mutex);
            m_condition.wait(lock, [&] { return m_stopping || !m_functions.empty(); });
            if (m_functions.empty())
              return;
            function = std::move(m_functions.front());
            m_functions.pop_front();
          }
          function();
        }
      });
    }
  }
  ~LockedQueue() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_condition.notify_all();
    for (std::thread& thread : m_threads)
      thread.join();
  }
  void push(std::move_only_function<void()> function) {
    {
      std::lock_guard lock(m_mutex);
      m_functions.push_back(std::move(function));
    }
    m_condition.notify_one();
  }
  void drain_here() {
    for (;;) {
      std::move_only_function<void()> function;
      {
        std::lock_guard lock(m_mutex);
        if (m_functions.empty())
          return;
        function = std::move(m_functions.front());
        m_functions.pop_front();
      }
      function();
    }
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_condition;
  std::deque<std::move_only_function<void()>> m_functions;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

std::shared_ptr<LinuxDispatcher> make_dispatcher() { return std::make_shared<LinuxDispatcher>(nullptr); }

void background_ours(benchmark::State& state) {
  auto dispatcher = make_dispatcher();
  BackgroundExecutor background(dispatcher);
  for (auto _ : state) {
    Countdown countdown(k_tasks);
    for (std::int64_t i = 0; i < k_tasks; ++i) {
      background
          .spawn([&countdown]() -> Task<void> {
            countdown.done();
            co_return;
          })
          .detach();
    }
    countdown.wait();
  }
  state.SetItemsProcessed(state.iterations() * k_tasks);
}

void background_baseline(benchmark::State& state) {
  LockedQueue queue(make_dispatcher()->worker_count());
  for (auto _ : state) {
    Countdown countdown(k_tasks);
    for (std::int64_t i = 0; i < k_tasks; ++i)
      queue.push([&countdown] { countdown.done(); });
    countdown.wait();
  }
  state.SetItemsProcessed(state.iterations() * k_tasks);
}

void foreground_ours(benchmark::State& state) {
  auto dispatcher = make_dispatcher();
  ForegroundExecutor foreground(dispatcher);
  for (auto _ : state) {
    std::int64_t completed = 0;
    for (std::int64_t i = 0; i < k_tasks; ++i) {
      foreground
          .spawn([&completed]() -> Task<void> {
            ++completed;
            co_return;
          })
          .detach();
    }
    while (completed < k_tasks)
      dispatcher->run_main_queue();
  }
  state.SetItemsProcessed(state.iterations() * k_tasks);
}

void foreground_baseline(benchmark::State& state) {
  LockedQueue queue(0);
  for (auto _ : state) {
    std::int64_t completed = 0;
    for (std::int64_t i = 0; i < k_tasks; ++i)
      queue.push([&completed] { ++completed; });
    queue.drain_here();
    benchmark::DoNotOptimize(completed);
  }
  state.SetItemsProcessed(state.iterations() * k_tasks);
}

// The same million foreground tasks, but run as a main loop does: a batch of
// 1,000 spawned, then the queue drained, so that few are queued at once.
constexpr std::int64_t k_batch = 1'000;

void foreground_batched_ours(benchmark::State& state) {
  auto dispatcher = make_dispatcher();
  ForegroundExecutor foreground(dispatcher);
  for (auto _ : state) {
    std::int64_t completed = 0;
    for (std::int64_t batch = 0; batch < k_tasks / k_batch; ++batch) {
      for (std::int64_t i = 0; i < k_batch; ++i) {
        foreground
            .spawn([&completed]() -> Task<void> {
              ++completed;
              co_return;
            })
            .detach();
      }
      dispatcher->run_main_queue();
    }
    benchmark::DoNotOptimize(completed);
  }
  state.SetItemsProcessed(state.iterations() * k_tasks);
}

void foreground_batched_baseline(benchmark::State& state) {
  LockedQueue queue(0);
  for (auto _ : state) {
    std::int64_t completed = 0;
    for (std::int64_t batch = 0; batch < k_tasks / k_batch; ++batch) {
      for (std::int64_t i = 0; i < k_batch; ++i)
        queue.push([&completed] { ++completed; });
      queue.drain_here();
    }
    benchmark::DoNotOptimize(completed);
  }
  state.SetItemsProcessed(state.iterations() * k_tasks);
}

// The median and 99th percentile of the timers' lateness, in microseconds, as
// the case's counters.
void report_lateness(benchmark::State& state, std::vector<double>& lateness) {
  std::sort(lateness.begin(), lateness.end());
  state.counters["median_late_us"] = lateness[lateness.size() / 2];
  state.counters["p99_late_us"] = lateness[lateness.size() * 99 / 100];
  state.SetItemsProcessed(state.iterations() * k_timers);
}

// Timers of random durations up to 10 ms: how late each awaiting task
// resumes after its due instant.
void timer_lateness(benchmark::State& state) {
  auto dispatcher = make_dispatcher();
  BackgroundExecutor background(dispatcher);
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> microseconds(0, 10'000);
  std::vector<double> lateness(k_timers);
  for (auto _ : state) {
    Countdown countdown(k_timers);
    for (std::int64_t i = 0; i < k_timers; ++i) {
      const auto duration = std::chrono::microseconds(microseconds(random));
      background
          .spawn([&, i, duration]() -> Task<void> {
            const fendrel::Instant due = background.now() + duration;
            co_await background.timer(duration);
            lateness[static_cast<std::size_t>(i)] =
                std::chrono::duration<double, std::micro>(background.now() - due).count();
            countdown.done();
          })
          .detach();
    }
    countdown.wait();
  }
  report_lateness(state, lateness);
}

// The same timers as runnables handed straight to the dispatcher's timer
// thread: how late the thread runs them, without the trip through a worker.
struct AfterSchedule {
  LinuxDispatcher* dispatcher;
  fendrel::Duration duration;
  void operator()(fendrel::Runnable runnable) const { dispatcher->dispatch_after(duration, std::move(runnable)); }
};

void timer_thread_lateness(benchmark::State& state) {
  auto dispatcher = make_dispatcher();
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> microseconds(0, 10'000);
  std::vector<double> lateness(k_timers);
  for (auto _ : state) {
    Countdown countdown(k_timers);
    for (std::int64_t i = 0; i < k_timers; ++i) {
      const auto duration = std::chrono::microseconds(microseconds(random));
      const fendrel::Instant due = dispatcher->now() + duration;
      fendrel::detail::spawn_task(
          [&, i, due]() -> Task<void> {
            lateness[static_cast<std::size_t>(i)] =
                std::chrono::duration<double, std::micro>(dispatcher->now() - due).count();
            countdown.done();
            co_return;
          },
          AfterSchedule{dispatcher.get(), duration},
          fendrel::RunnableMetadata{std::source_location::current(), dispatcher->now()}, std::thread::id())
          .detach();
    }
    countdown.wait();
  }
  report_lateness(state, lateness);
}

BENCHMARK(background_ours)->Name("background/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(background_baseline)
    ->Name("background/baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(foreground_ours)->Name("foreground/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(foreground_baseline)
    ->Name("foreground/baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(foreground_batched_ours)
    ->Name("foreground_batched/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(foreground_batched_baseline)
    ->Name("foreground_batched/baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(timer_thread_lateness)
    ->Name("timers/timer_thread")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(timer_lateness)->Name("timers/awaiting_task")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Rates as tasks per second; the ratio is the baseline's rate ÷ ours, the
  // time a task of ours takes against one through the locked queue.
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Cost)
      .counter("timer thread lateness, median µs", "timers/timer_thread", "median_late_us")
      .counter("timer thread lateness, p99 µs", "timers/timer_thread", "p99_late_us")
      .counter("awaiting task lateness, median µs", "timers/awaiting_task", "median_late_us")
      .counter("awaiting task lateness, p99 µs", "timers/awaiting_task", "p99_late_us");
  return bench::run(reporter);
}

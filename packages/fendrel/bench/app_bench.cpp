// The update cycle at scale: 100,000 entities with one observer each, every
// entity updated once and notified twice per flush, against a baseline that
// calls the same closures from a vector of std::move_only_function with an
// std::unordered_set merging the notifications; and entity handles cloned
// and dropped on eight threads, against std::shared_ptr copies.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"

namespace {

using fendrel::App;
using fendrel::Context;
using fendrel::Entity;
using fendrel::EntityId;

// Both flush benchmarks use this count for their work, their check and their item rate, so the two
// rates stay comparable.
constexpr std::int64_t k_entities = 100'000;
constexpr int k_threads = 8;
constexpr std::int64_t k_handle_operations = 200'000;  // clone + drop pairs per thread

struct State {
  std::int64_t value = 0;
};

// The closures both sides call.
void update_state(State& state) { ++state.value; }
// Shared by both sides, so the difference measured lies in how the closures are reached, not in
// what they do.
void observe_state(std::int64_t& observed) { ++observed; }

void flush_ours(benchmark::State& bench_state) {
  fendrel::testing::TestAppContext cx;
  std::vector<Entity<State>> entities;
  std::vector<fendrel::Subscription> subscriptions;
  std::int64_t observed = 0;
  // Entities and observers are set up before the timed loop, so creating them is not measured.
  cx.update([&](App& app) {
    entities.reserve(k_entities);
    for (std::int64_t i = 0; i < k_entities; ++i) {
      entities.push_back(app.new_entity<State>([](Context<State>&) { return State{}; }));
      subscriptions.push_back(
          app.new_observer(entities.back().entity_id(), [&observed](App&) {
            observe_state(observed);
            return true;
          }));
    }
  });
  for (auto _ : bench_state) {
    // One update call wraps the whole round, 100,000 updates and 200,000 notifications, so each
    // iteration stands for one flush.
    cx.update([&](App& app) {
      for (const Entity<State>& entity : entities) {
        app.update_entity(entity, [](State& state, Context<State>&) { update_state(state); });
        app.notify(entity.entity_id());
        // The second notification has to be merged with the first; the count after the loop
        // depends on it.
        app.notify(entity.entity_id());
      }
    });
  }
  // Checks the work as well as the speed. Three iterations must give 300,000 calls; with unmerged
  // notifications it would be 600,000, and an observer that fell away after its first call would
  // leave too few.
  if (observed != k_entities * static_cast<std::int64_t>(bench_state.iterations()))
    bench_state.SkipWithError("an observer was not called once per flush");
  bench_state.SetItemsProcessed(bench_state.iterations() * k_entities);
}

void flush_baseline(benchmark::State& bench_state) {
  std::vector<State> states(k_entities);
  std::vector<std::move_only_function<void()>> observers;
  std::int64_t observed = 0;
  for (std::int64_t i = 0; i < k_entities; ++i)
    observers.emplace_back([&observed] { observe_state(observed); });
  // The set answers whether an entity is already waiting, and the queue keeps the order in which
  // observers are called.
  std::unordered_set<std::uint32_t> pending;
  std::vector<std::uint32_t> queue;
  for (auto _ : bench_state) {
    for (std::uint32_t i = 0; i < k_entities; ++i) {
      update_state(states[i]);
      for (int notify = 0; notify < 2; ++notify) {
        // `insert` reports false for an index already in the set, so the second notification adds
        // nothing to the queue.
        if (pending.insert(i).second)
          queue.push_back(i);
      }
    }
    for (std::uint32_t i : queue) {
      // Taking each index out again leaves the set empty after the round; otherwise the next
      // iteration would queue nothing and the check below would fail.
      pending.erase(i);
      observers[i]();
    }
    queue.clear();
    // Keeps the optimiser from dropping the updates to states that nothing reads afterwards.
    benchmark::DoNotOptimize(states.data());
  }
  if (observed != k_entities * static_cast<std::int64_t>(bench_state.iterations()))
    bench_state.SkipWithError("an observer was not called once per flush");
  bench_state.SetItemsProcessed(bench_state.iterations() * k_entities);
}

// Each thread clones and drops handles of 64 entities in turn.
template <class Handle>
void clone_and_drop_on_eight_threads(benchmark::State& bench_state, const std::vector<Handle>& handles) {
  for (auto _ : bench_state) {
    // Holds the threads back until all eight exist, so that they compete from the start. Flag and
    // threads are made anew in each iteration, so starting and joining them is part of the
    // measured time.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
      // `t` is captured by value because the loop changes it while earlier threads are already
      // running.
      threads.emplace_back([&, t] {
        while (!go.load(std::memory_order_acquire))
          std::this_thread::yield();
        for (std::int64_t i = 0; i < k_handle_operations; ++i) {
          // All threads go round the same handles, each starting one further on: with 64 handles,
          // thread 7 at step 60 takes 67 % 64 = 3. The copy is the clone, and its end of scope in
          // each pass is the drop.
          Handle copy = handles[static_cast<std::size_t>(i + t) % handles.size()];
          benchmark::DoNotOptimize(copy);
        }
      });
    }
    // The release store pairs with the acquire load in the waiting threads.
    go.store(true, std::memory_order_release);
    // The threads refer to `go` and `handles`, so they must be joined before this iteration's
    // locals go away.
    for (std::thread& thread : threads)
      thread.join();
  }
  // One iteration counts 8 × 200,000 = 1,600,000 clone and drop pairs.
  bench_state.SetItemsProcessed(bench_state.iterations() * k_threads * k_handle_operations);
}

void handles_ours(benchmark::State& bench_state) {
  // Declared before the handles, so it is destroyed after them.
  fendrel::EntityMap map;
  std::vector<Entity<State>> handles;
  for (int i = 0; i < 64; ++i)
    handles.push_back(map.insert(map.reserve<State>(), State{}));
  clone_and_drop_on_eight_threads(bench_state, handles);
}

void handles_baseline(benchmark::State& bench_state) {
  std::vector<std::shared_ptr<State>> handles;
  for (int i = 0; i < 64; ++i)
    handles.push_back(std::make_shared<State>());
  clone_and_drop_on_eight_threads(bench_state, handles);
}

BENCHMARK(flush_ours)->Name("flush/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(flush_baseline)->Name("flush/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time is needed because the work runs on other threads, which the main thread's CPU time
// would miss. Five fixed iterations give both sides the same 8,000,000 pairs.
BENCHMARK(handles_ours)->Name("handles_8_threads/ours")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(handles_baseline)
    ->Name("handles_8_threads/baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Rates as entities per flush-second and clone-drop pairs per second; the
  // ratio is the baseline's rate ÷ ours.
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Cost);
  return bench::run(reporter);
}

// The thread menu's bulk commands: archiving 1,000 selected threads of a
// 10,000-thread sidebar and undoing it, each followed by the frame that
// shows it, against selecting the same 1,000 threads and drawing that. The
// rows of the list are made once per frame, so a command costs about what
// its frame does, not what 1,000 single-thread updates would.
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "bench_sidebar.h"

namespace {

using namespace fendrel;
using desktop::ai::Ai;

constexpr std::size_t k_threads = 10'000;
constexpr std::size_t k_chosen = 1'000;

struct OpsBench : desktop::bench::BenchSidebar {
  // Every tenth thread that is not pinned: the ones the user selected.
  std::vector<std::uint64_t> chosen;

  OpsBench() : BenchSidebar(k_threads, desktop::ai::thread_view::GroupBy::None) {
    cx.update([&](App& app) {
      for (const desktop::ai::Thread& thread : panel->read(app).threads)
        if (!thread.pinned && thread.id % 10 == 0 && chosen.size() < k_chosen)
          chosen.push_back(thread.id);
    });
    testing::draw_frame(cx, window, true);
  }

  template <class F>
  void update(F&& f) {
    cx.update([&](App& app) {
      static_cast<void>(app.update_window(window, [&](AnyView&, Window& w, App& app) {
        panel->update(app, [&](Ai& ai, Context<Ai>& c) { f(ai, w, c); });
      }));
    });
    testing::draw_frame(cx, window, true);
  }
};

void BM_Select(benchmark::State& state) {
  OpsBench bench;
  for (auto _ : state) {
    bench.update([&](Ai& ai, Window&, Context<Ai>& c) {
      ai.marked = bench.chosen;
      c.notify();
    });
    bench.update([&](Ai& ai, Window&, Context<Ai>& c) {
      ai.marked.clear();
      c.notify();
    });
  }
  state.counters["frames"] = 2;
}

void BM_ArchiveAndUndo(benchmark::State& state) {
  OpsBench bench;
  std::size_t listed = 0;
  for (auto _ : state) {
    bench.update([&](Ai& ai, Window& w, Context<Ai>& c) {
      ai.marked = bench.chosen;
      ai.archive_thread(ai.marked, w, c);
    });
    bench.update([&](Ai& ai, Window& w, Context<Ai>& c) {
      if (ai.thread_undo)
        ai.run_undo(*ai.thread_undo, w, c);
      listed = ai.visible_threads().size();
    });
  }
  if (listed != k_threads)
    state.SkipWithError("the undo did not bring every thread back");
  state.counters["frames"] = 2;
}

BENCHMARK(BM_Select)->Name("select/1000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveAndUndo)->Name("archive-undo/1000")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("archive and undo 1,000 of 10,000 / select them (aim within 3x)", "archive-undo/1000", "select/1000");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

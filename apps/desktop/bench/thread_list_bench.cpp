// The thread list: the rows of 10,000 threads (500 pinned, 2,000 forks)
// grouped by date and recomputed after one thread's activity changed,
// against the same list without grouping; and a frame of the sidebar
// scrolling through those rows against one scrolling through 100.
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
using desktop::ai::thread_view::GroupBy;

// A sidebar of `threads` generated threads, sorted by activity.
struct SidebarBench : desktop::bench::BenchSidebar {
  SidebarBench(std::size_t threads, GroupBy group) : BenchSidebar(threads, group) {
    cx.update([&](App& app) {
      panel->update(app, [](Ai& ai, Context<Ai>&) { ai.thread_view.sort = desktop::ai::thread_view::SortBy::Activity; });
    });
    testing::draw_frame(cx, window, true);
  }
};

void BM_Rows(benchmark::State& state, GroupBy group) {
  SidebarBench bench(10'000, group);
  std::size_t rows = 0;
  std::int64_t step = 0;
  for (auto _ : state) {
    rows = bench.cx.update([&](App& app) {
      return bench.panel->update(app, [&](Ai& ai, Context<Ai>&) {
        // One thread comes back to life, as an event of its turn does.
        desktop::ai::Thread& thread = ai.threads[static_cast<std::size_t>(step % 9'973) + 17];
        thread.activity = desktop::gallery::k_sidebar_sample_now - (step % 2 == 0 ? 5 : 90'000);
        ++step;
        return ai.thread_rows().size();
      });
    });
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_RowsByDate(benchmark::State& state) { BM_Rows(state, GroupBy::Date); }
void BM_RowsFlat(benchmark::State& state) { BM_Rows(state, GroupBy::None); }

// Each frame scrolls the list a little further, wrapping at its end, so every
// frame draws rows it did not draw before.
void BM_Frame(benchmark::State& state, std::size_t threads) {
  SidebarBench bench(threads, GroupBy::Date);
  const float end = bench.cx.update(
      [&](App& app) { return bench.panel->read(app).thread_list.content_size().height.value() - 800; });
  float offset = 0;
  std::size_t quads = 0;
  for (auto _ : state) {
    offset += 37;
    if (offset > end)
      offset = 0;
    bench.cx.update([&](App& app) {
      fendrel_base::virtual_list::VirtualListScrollHandle list = bench.panel->read(app).thread_list;
      list.set_offset({px(0), px(-offset)});
    });
    quads = testing::draw_frame(bench.cx, bench.window, true);
  }
  state.counters["quads"] = static_cast<double>(quads);
}

void BM_FrameOfMany(benchmark::State& state) { BM_Frame(state, 10'000); }
void BM_FrameOfFew(benchmark::State& state) { BM_Frame(state, 100); }

BENCHMARK(BM_RowsByDate)->Name("rows/by-date")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowsFlat)->Name("rows/flat")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameOfMany)->Name("frame/10000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameOfFew)->Name("frame/100")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("rows: by date / flat (aim within 2x)", "rows/by-date", "rows/flat")
      .ratio("sidebar frame: 10,000 rows / 100 rows (aim within 1.2x)", "frame/10000", "frame/100");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

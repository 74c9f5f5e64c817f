// The details panel's costs, each against a baseline of the same run: a
// frame of the changes view of a turn that changed 500 files of 2,000 diff
// lines each, one expanded, against a turn of 5 such files; and opening the
// work view of a turn with 3,000 activities against one with 30. Only the
// items in view are built, so the sizes should barely count.
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_panel.h"
#include "bench_ratio.h"
#include "desktop/ai/ai.h"
#include "fendrel/testing/window_fixture.h"

namespace {

using desktop::ai::ActivityEntry;
using desktop::ai::Ai;
using desktop::bench::BenchPanel;
using engine::changes::ChangeKind;
using engine::changes::FileChange;

void draw(BenchPanel& bench) {
  bench.cx.run_until_parked();
  fendrel::testing::test_window(bench.cx, *bench.window)
      .simulate_request_frame({.must_present = false, .must_render = true});
  bench.cx.run_until_parked();
}

std::string patch_of(std::size_t lines) {
  std::string patch = "--- a/src/file.txt\n+++ b/src/file.txt\n@@ -1,2000 +1,2000 @@\n";
  for (std::size_t i = 0; i < lines; ++i)
    patch += (i % 7 == 3 ? "+added line " : i % 7 == 5 ? "-removed line " : " context line ") + std::to_string(i) + "\n";
  return patch;
}

// A panel showing the changes of a turn of `files` files, the first
// expanded, drawn once so that the items in view are measured.
BenchPanel& changes_of(std::size_t files) {
  static std::map<std::size_t, std::unique_ptr<BenchPanel>> made;
  std::unique_ptr<BenchPanel>& bench = made[files];
  if (!bench) {
    bench = std::make_unique<BenchPanel>("/tmp/tavrolith-details-bench", std::nullopt, true);
    const std::string patch = patch_of(2000);
    bench->update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      desktop::ai::changes::ChangeEntry entry;
      entry.turn = 1;
      for (std::size_t i = 0; i < files; ++i) {
        FileChange file = FileChange::for_path("src/file" + std::to_string(i) + ".txt", ChangeKind::Modified);
        file.patch = patch;
        file.additions = 286;
        file.deletions = 286;
        entry.changes.files.push_back(std::move(file));
      }
      ai.threads[0].changes.mut().push_back(std::move(entry));
      ai.threads[0].expanded_changes.insert({1, 0});
      ai.toggle_details(ai.threads[0].id, 1, cx);
    });
    draw(*bench);
  }
  return *bench;
}

void redraw_changes(benchmark::State& state, std::size_t files) {
  BenchPanel& bench = changes_of(files);
  for (auto _ : state) {
    bench.update([](Ai&, fendrel::Window&, Ai::Cx& cx) { cx.notify(); });
    draw(bench);
  }
}

void BM_ManyFiles(benchmark::State& state) { redraw_changes(state, 500); }
void BM_FewFiles(benchmark::State& state) { redraw_changes(state, 5); }

// Opening the work view of a turn of `count` activities, from closed to its
// first frame.
void open_work(benchmark::State& state, std::size_t count) {
  BenchPanel bench("/tmp/tavrolith-details-bench", std::nullopt, true);
  bench.update([&](Ai& ai, fendrel::Window&, Ai::Cx&) {
    desktop::ai::Thread& thread = ai.threads[0];
    std::vector<ActivityEntry>& list = thread.activities.mut();
    for (std::size_t i = 0; i < count; ++i) {
      ActivityEntry entry;
      entry.turn = 1;
      entry.item.id = "a" + std::to_string(i);
      entry.item.kind = engine::protocol::ActivityKind::Command;
      entry.item.title = "cargo test --package part" + std::to_string(i);
      entry.item.input = "cargo test";
      entry.item.output = "ok";
      entry.item.state = engine::protocol::ActivityState::Completed;
      list.push_back(std::move(entry));
    }
    thread.turn = 1;
    ai.sync_timeline(thread);
  });
  draw(bench);
  for (auto _ : state) {
    bench.update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) { ai.show_work(ai.threads[0].id, 1, 0, true, 0, cx); });
    draw(bench);
    state.PauseTiming();
    bench.update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      ai.details.reset();
      cx.notify();
    });
    draw(bench);
    state.ResumeTiming();
  }
}

void BM_ManyActivities(benchmark::State& state) { open_work(state, 3000); }
void BM_FewActivities(benchmark::State& state) { open_work(state, 30); }

BENCHMARK(BM_ManyFiles)->Name("changes-view/500-files")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FewFiles)->Name("changes-view/5-files")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManyActivities)->Name("work-view/3000-activities")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FewActivities)->Name("work-view/30-activities")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("changes view, 500 files / 5 files", "changes-view/500-files", "changes-view/5-files")
      .ratio("opening the work view, 3,000 activities / 30", "work-view/3000-activities", "work-view/30-activities");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

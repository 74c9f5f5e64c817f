// Frames of the first-run setup on the test platform: the welcome step
// while its blocks rise into place (the entrance restarted every 40 frames,
// the clock stepping 16 ms a frame), and the look step with its 19 theme
// tiles, background tiles and the gallery grid; each against a frame of
// the root view's empty state in the same run.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include <benchmark/benchmark.h>

#include "bench_desktop.h"
#include "bench_ratio.h"

namespace {

using desktop::shell::Desktop;
using desktop::settings::SetupStep;

struct SetupBench : desktop::bench::BenchDesktop {
  std::uint64_t frames = 0;

  explicit SetupBench(std::optional<SetupStep> step)
      : BenchDesktop([step](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) {
          // The gallery's paths need a data folder; nothing is written.
          d.projects_path = std::filesystem::path("/bench/data/projects.json");
          if (step)
            d.open_setup(*step, true, w, dcx);
        }) {}
  // One frame of the entrance: the clock a frame on, and a new entrance
  // every 40 frames, as a step change starts one.
  void entrance_frame() {
    if (++frames % 40 == 0)
      update([](Desktop& d, fendrel::Window&, fendrel::Context<Desktop>& dcx) {
        ++d.setup->step_serial;
        dcx.notify();
      });
    cx.advance_clock(std::chrono::milliseconds(16));
    frame();
  }
};

void BM_Empty(benchmark::State& state) {
  SetupBench bench(std::nullopt);
  for (auto _ : state)
    bench.frame();
}

void BM_Welcome(benchmark::State& state) {
  SetupBench bench(SetupStep::Welcome);
  for (auto _ : state)
    bench.entrance_frame();
}

void BM_Look(benchmark::State& state) {
  SetupBench bench(SetupStep::Look);
  for (auto _ : state)
    bench.frame();
}

BENCHMARK(BM_Empty)->Name("setup-frame/empty-root")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Welcome)->Name("setup-frame/welcome-entrance")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Look)->Name("setup-frame/look")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("welcome entrance frame / empty root frame", "setup-frame/welcome-entrance", "setup-frame/empty-root");
  reporter.ratio("look step frame / empty root frame", "setup-frame/look", "setup-frame/empty-root");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

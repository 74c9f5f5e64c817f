// Frames of the first-run setup on the test platform: the welcome step
// while its blocks rise into place (the entrance restarted every 40 frames,
// the clock stepping 16 ms a frame), and the look step with its 19 theme
// tiles, background tiles and the gallery grid; each against a frame of
// the root view's empty state in the same run.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/shell/actions.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop/shell/shortcuts.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"

namespace {

using desktop::shell::Desktop;
using desktop::settings::SetupStep;

struct SetupBench {
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Desktop>> root;
  std::uint64_t frames = 0;

  explicit SetupBench(std::optional<SetupStep> step) {
    cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      desktop::shell::load_fonts(app);
      desktop::shell::apply_look(desktop::shell::built_in_look(), app);
      app.register_actions(&desktop::shell::register_actions);
      desktop::shell::shortcuts::bind({}, app);
      app.set_global(desktop::shell::PanelEngine{desktop::testing::FakeEngine::make()});
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(1360), fendrel::px(860)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& a) {
        root = a.new_entity<Desktop>([&](fendrel::Context<Desktop>& dcx) {
          Desktop d = Desktop::with_state(std::nullopt, w, dcx);
          // The gallery's paths need a data folder; nothing is written.
          d.projects_path = std::filesystem::path("/bench/data/projects.json");
          if (step)
            d.open_setup(*step, true, w, dcx);
          return d;
        });
        return fendrel::AnyView(*root);
      });
      if (!opened)
        std::abort();
      window = *opened;
    });
    frame();
  }
  std::size_t frame() {
    cx.run_until_parked();
    return fendrel::testing::draw_frame(cx, *window, true);
  }
  // One frame of the entrance: the clock a frame on, and a new entrance
  // every 40 frames, as a step change starts one.
  void entrance_frame() {
    if (++frames % 40 == 0)
      fendrel::testing::in_window(cx, *window, [&](fendrel::Window&, fendrel::App& app) {
        root->update(app, [](Desktop& d, fendrel::Context<Desktop>& dcx) {
          ++d.setup->step_serial;
          dcx.notify();
        });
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

// The settings page on the test platform: one step of the surface colour
// strength slider (its observer, `apply_settings` and the frame drawn
// after) against an idle frame of the same open page; and one theme switch
// with the 19 theme previews on screen against the same switch with the
// page closed.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "desktop/shell/actions.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop/shell/shortcuts.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"

namespace {

using desktop::shell::Desktop;

struct SettingsBench {
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Desktop>> root;
  float strength = 100;
  bool tokyo = false;

  explicit SettingsBench(bool open) {
    cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      desktop::shell::load_fonts(app);
      desktop::shell::apply_look(desktop::shell::built_in_look(), app);
      app.register_actions(&desktop::shell::register_actions);
      desktop::shell::shortcuts::bind({}, app);
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {fendrel::px(1360), fendrel::px(860)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& a) {
        root = a.new_entity<Desktop>([&](fendrel::Context<Desktop>& dcx) {
          Desktop d = Desktop::with_state(std::nullopt, w, dcx);
          d.projects.tabs.push_back({"/bench/site", desktop::projects::Mode::Files, true});
          d.projects.active = 0;
          d.mode = desktop::projects::Mode::Files;
          d.settings.theme = desktop::settings::ThemeChoice::Tavrolith;
          // A toned center panel, so that its colour strength acts.
          d.settings.surfaces.center.hue = 215;
          d.settings_open = open;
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
  // One accepted step of the colour strength slider, as a drag gives it.
  void strength_step() {
    strength = strength >= 200 ? 0 : strength + 5;
    fendrel::testing::in_window(cx, *window, [&](fendrel::Window&, fendrel::App& app) {
      const fendrel::Entity<fendrel_base::slider::SliderState> slider = root->read(app).surface_sliders.at(1);
      slider.update(app, [&](fendrel_base::slider::SliderState& s, fendrel::Context<fendrel_base::slider::SliderState>& scx) {
        s.set_amount(fendrel_base::slider::SliderAmount::single(strength), scx);
      });
    });
  }
  // A theme card's click: the other of two presets, applied.
  void theme_switch() {
    tokyo = !tokyo;
    fendrel::testing::in_window(cx, *window, [&](fendrel::Window& w, fendrel::App& app) {
      root->update(app, [&](Desktop& d, fendrel::Context<Desktop>& dcx) {
        d.settings.theme = tokyo ? desktop::settings::ThemeChoice::TokyoNight : desktop::settings::ThemeChoice::Tavrolith;
        d.apply_settings(w, dcx);
      });
    });
  }
  std::uint64_t applied() {
    return cx.update([&](fendrel::App& app) { return root->read(app).settings_applied; });
  }
};

void BM_IdleFrame(benchmark::State& state) {
  SettingsBench bench(true);
  for (auto _ : state)
    bench.frame();
}

void BM_StrengthStep(benchmark::State& state) {
  SettingsBench bench(true);
  const std::uint64_t before = bench.applied();
  for (auto _ : state) {
    bench.strength_step();
    bench.frame();
  }
  state.counters["applied"] = benchmark::Counter(static_cast<double>(bench.applied() - before), benchmark::Counter::kAvgIterations);
}

void BM_ThemeSwitch(benchmark::State& state, bool open) {
  SettingsBench bench(open);
  for (auto _ : state) {
    bench.theme_switch();
    bench.frame();
  }
}

BENCHMARK(BM_IdleFrame)->Name("settings-frame/idle")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StrengthStep)->Name("settings-frame/strength-step")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ThemeSwitch, open, true)->Name("theme-switch/page-open")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ThemeSwitch, closed, false)
    ->Name("theme-switch/page-closed")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.ratio("slider step and frame / idle frame of the open page", "settings-frame/strength-step",
                 "settings-frame/idle");
  reporter.ratio("theme switch with the 19 previews / with the page closed", "theme-switch/page-open",
                 "theme-switch/page-closed");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

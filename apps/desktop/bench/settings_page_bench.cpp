// The settings page on the test platform: one step of the surface colour
// strength slider (its observer, `apply_settings` and the frame drawn
// after) against an idle frame of the same open page; and one theme switch
// with the 19 theme previews on screen against the same switch with the
// page closed.
#include <cstdint>
#include <optional>

#include <benchmark/benchmark.h>

#include "bench_desktop.h"
#include "bench_ratio.h"

namespace {

using desktop::shell::Desktop;

struct SettingsBench : desktop::bench::BenchDesktop {
  float strength = 100;
  bool tokyo = false;

  explicit SettingsBench(bool open)
      : BenchDesktop([open](Desktop& d, fendrel::Window&, fendrel::Context<Desktop>&) {
          d.projects.tabs.push_back({"/bench/site", desktop::projects::Mode::Files, true});
          d.projects.active = 0;
          d.mode = desktop::projects::Mode::Files;
          d.settings.theme = desktop::settings::ThemeChoice::Tavrolith;
          // A toned center panel, so that its colour strength acts.
          d.settings.surfaces.center.hue = 215;
          d.settings_open = open;
        }) {}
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
    update([&](Desktop& d, fendrel::Window& w, fendrel::Context<Desktop>& dcx) {
      d.settings.theme = tokyo ? desktop::settings::ThemeChoice::TokyoNight : desktop::settings::ThemeChoice::Tavrolith;
      d.apply_settings(w, dcx);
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

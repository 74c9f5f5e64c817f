// A theme switch against one frame of the window it repaints, in the same
// run: `Theme::change` between light and dark (reconciling the tokens,
// applying the configuration, resolving the fonts, rebuilding the base
// library's theme and text-view defaults, queueing the redraw), next to
// rendering, laying out, prepainting and painting the gallery's
// "theme-switch" view on the test platform. A switch should cost less than
// the frame that shows it.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"
#include "gallery_views.h"

namespace {

using namespace fendrel;
using fendrel_component::theme::Theme;
using fendrel_component::theme::ThemeMode;

// The view's window over a started theme, as the gallery opens it.
struct SwitchWindow {
  fendrel::testing::TestAppContext cx;
  fendrel_component::gallery::GalleryShell shell = fendrel_component::gallery::component_gallery_shell();
  AnyWindowHandle handle;

  SwitchWindow() {
    const fendrel_component::gallery::GalleryView* view = shell.find_view("theme-switch");
    handle = cx.update([&](App& app) {
      shell.start(app);
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, view->size});
      return *app.open_window(std::move(options), [view](Window&, App& app) { return view->make(app); });
    });
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }

  // Every view renders, as after a switch.
  std::size_t frame() { return fendrel::testing::draw_frame(cx, handle, true); }
};

void switch_mode(benchmark::State& state) {
  SwitchWindow window;
  ThemeMode mode = ThemeMode::Light;
  for (auto _ : state) {
    mode = mode == ThemeMode::Light ? ThemeMode::Dark : ThemeMode::Light;
    window.cx.update([mode](App& app) { Theme::change(mode, app); });
  }
  benchmark::DoNotOptimize(mode);
}

void frame(benchmark::State& state) {
  SwitchWindow window;
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  state.counters["quads"] = static_cast<double>(quads);
}

}  // namespace

BENCHMARK(switch_mode)->Name("theme_change_light_dark/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame)->Name("theme_switch_view_frame/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter
      .times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per switch or frame",
             "theme_switch_view_frame/baseline")
      .ratio("a light/dark switch against one frame of the theme-switch view (aim: under 1)",
             "theme_change_light_dark/ours", "theme_switch_view_frame/baseline");
  return bench::run(reporter);
}

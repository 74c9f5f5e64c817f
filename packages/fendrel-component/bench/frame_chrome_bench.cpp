// The client-drawn frame against none, in the same run, on the test
// platform: frames of the "window-frame" page with its title bar and window
// border drawn (client-side decorations on a translucent window), against
// the same page while the window manager draws the frame (the border hands
// the page back, the bar draws no controls and no menu layer). Each frame
// renders, lays out, prepaints and paints the whole tree. The platform calls
// the frame makes once it has settled (insets, moves, resizes, menus) are
// counted and reported per frame: the aim is none.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <stdexcept>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "gallery_views.h"

namespace {

using namespace fendrel;

struct ChromeWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  explicit ChromeWindow(bool client) {
    const fendrel_component::gallery::GalleryShell shell = fendrel_component::gallery::component_gallery_shell();
    const fendrel_component::gallery::GalleryView* view = shell.find_view("window-frame");
    if (view == nullptr)
      throw std::runtime_error("no window-frame view");
    cx.update([&](App& app) { shell.start(app); });
    handle = cx.update([&](App& app) {
      base::Result<AnyWindowHandle> opened =
          app.open_window(fendrel_base::gallery::shell_window_options(shell, *view, view->size),
                          [&](Window& window, App& app) { return shell.make_root(*view, window, app); });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    fendrel::testing::TestWindow& window = fendrel::testing::test_window(cx, handle);
    window.set_decorations(client ? Decorations::client() : Decorations::server());
    window.set_background_appearance(WindowBackgroundAppearance::Transparent);
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }
  std::size_t frame() {
    cx.advance_clock(std::chrono::microseconds(16667));
    return fendrel::testing::draw_frame(cx, handle, true);
  }
  std::size_t platform_calls() {
    fendrel::testing::TestWindow& window = fendrel::testing::test_window(cx, handle);
    return window.client_insets().size() + window.window_moves() + window.window_resizes().size() +
           window.window_menus().size() + window.minimize_count();
  }
};

void run_chrome(benchmark::State& state, bool client) {
  ChromeWindow window(client);
  const std::size_t before = window.platform_calls();
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  benchmark::DoNotOptimize(quads);
  state.counters["platform_calls_per_frame"] = benchmark::Counter(
      static_cast<double>(window.platform_calls() - before), benchmark::Counter::kAvgIterations);
}

void with_chrome(benchmark::State& state) { run_chrome(state, true); }
void without_chrome(benchmark::State& state) { run_chrome(state, false); }

}  // namespace

BENCHMARK(with_chrome)->Name("frame_window_frame_page/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(without_chrome)->Name("frame_window_frame_page/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_window_frame_page/baseline")
      .ratio("a frame with the title bar and window border drawn against the window manager's frame (aim: within "
             "1.05)",
             "frame_window_frame_page/ours", "frame_window_frame_page/baseline");
  return bench::run(reporter);
}

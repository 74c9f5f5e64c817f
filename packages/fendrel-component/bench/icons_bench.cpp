// Icons and rings against plain boxes of the same size, in the same run, on
// the test platform: a frame of 1,000 built-in icons (their rasters cached
// after the first frame) next to a frame of 1,000 plain 16-pixel divs; a
// frame of 100 loading progress rings next to 100 still rings. Each frame
// renders the tree afresh, lays it out, prepaints and paints it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/progress/progress_circle.h"
#include "fendrel_component/theme/theme.h"

namespace {

using namespace fendrel;
namespace fc = fendrel_component;

// Times whole frames of a test window filled with many copies of one kind of element. Each
// benchmark hands run_frames a function that builds the element tree; BenchWindow keeps it in its
// view, warms the window up, and frame() then draws it once per timed pass. The two sides of a
// pair use the same grid and element count, so the ratio reflects the element itself.
constexpr std::size_t k_bench_icons = 1000;
constexpr std::size_t k_bench_rings = 100;

Div bench_grid() {
  return div().display(Display::Flex).flex_wrap(FlexWrap::Wrap).size(Size<Length>{Length(px(1200)), Length(px(900))});
}

struct BenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  // The theme and the icon asset source are set before the window opens, so they are there for its
  // first draw. The inner lambda captures build by reference and moves from it, so open_view has
  // to call it once, before this constructor returns.
  explicit BenchWindow(std::function<AnyElement(Window&, App&)> build) {
    cx.update([](App& app) {
      fc::theme::init(app);
      app.set_asset_source(fc::icon::builtin_asset_source());
    });
    handle = fendrel::testing::open_view<fendrel::testing::Tree>(
        cx, [&](auto&) { return fendrel::testing::Tree{std::move(build)}; }, {px(1200), px(900)});
    // Untimed frames take the first-draw costs, such as filling caches, out of the measurement.
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }
  // The virtual clock moves a 60 Hz frame on, so animations advance.
  std::size_t frame() {
    // The clock moves before the draw, so the frame about to be drawn sees the new time; 16,667 µs
    // is 1/60 s.
    cx.advance_clock(std::chrono::microseconds(16667));
    return fendrel::testing::draw_frame(cx, handle, true);
  }
};

void run_frames(benchmark::State& state, std::function<AnyElement(Window&, App&)> build) {
  BenchWindow window(std::move(build));
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  benchmark::DoNotOptimize(quads);
}

// Names repeat once the list runs out: with 300 names, icon 300 would show name 0 again. The list
// must not be empty, as the index is taken modulo its size.
void icons(benchmark::State& state) {
  run_frames(state, [](Window&, App&) {
    Div grid = bench_grid();
    const auto names = fc::icon::all_icon_names();
    for (std::size_t i = 0; i < k_bench_icons; ++i)
      grid.push_child(into_any_element(fc::icon::Icon(names[i % names.size()]).with_size(fc::styled::ComponentSize::Medium)));
    return into_any_element(std::move(grid));
  });
}

// At 16 pixels a box, 75 fit across the 1,200-pixel grid, so 1,000 boxes wrap into 14 rows. The
// background gives each box something to paint.
void divs(benchmark::State& state) {
  run_frames(state, [](Window&, App&) {
    Div grid = bench_grid();
    for (std::size_t i = 0; i < k_bench_icons; ++i)
      grid.push_child(into_any_element(
          div().flex_shrink(0.0f).size(Size<Length>{Length(rems(1)), Length(rems(1))}).background(Fill(Hsla::black()))));
    return into_any_element(std::move(grid));
  });
}

// Both variants use the same value, size and ids, so loading is the one difference. Ids are
// distinct within a frame and the same from frame to frame.
void rings(benchmark::State& state, bool loading) {
  run_frames(state, [loading](Window&, App&) {
    Div grid = bench_grid();
    for (std::size_t i = 0; i < k_bench_rings; ++i)
      grid.push_child(into_any_element(
          fc::progress::progress_circle(ElementId::integer(i)).value(60).loading(loading).with_size(fc::styled::ComponentSize::Large)));
    return into_any_element(std::move(grid));
  });
}

void loading_rings(benchmark::State& state) { rings(state, true); }
void still_rings(benchmark::State& state) { rings(state, false); }

}  // namespace

BENCHMARK(icons)->Name("frame_1000_icons/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(divs)->Name("frame_1000_divs/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(loading_rings)->Name("frame_100_loading_rings/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(still_rings)->Name("frame_100_still_rings/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv, so anything left over is a mistyped or
  // foreign argument and ends the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter
      .times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_1000_divs/baseline")
      .ratio("a frame of 1,000 icons against 1,000 plain divs (aim: under 2)", "frame_1000_icons/ours",
             "frame_1000_divs/baseline")
      .ratio("a frame of 100 loading rings against 100 still rings (aim: under 3)", "frame_100_loading_rings/ours",
             "frame_100_still_rings/baseline");
  return bench::run(reporter);
}

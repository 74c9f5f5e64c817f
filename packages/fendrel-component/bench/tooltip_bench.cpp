// Managed tooltips against bare buttons, in the same run, on the test
// platform, in a window under the component root: (a) a frame of 300
// component buttons, each with a text tooltip, next to the same buttons
// without; (b) a pointer move onto the next button, with its frame, the
// same two ways (with tooltips, each move asks the overlay for a tooltip
// and hides the last one's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/init.h"

namespace {

using namespace fendrel;
namespace fc = fendrel_component;

// At 20 per row, 300 buttons make 15 rows, and 15 * 24 = 360 px, so the whole grid fits in the 400
// px high window. Raising the count or the height can push rows out of view and change what a
// frame paints.
constexpr std::size_t k_bench_buttons = 300;
constexpr float k_bench_button_width = 60;
constexpr float k_bench_button_height = 24;
constexpr std::size_t k_bench_per_row = 20;

struct TooltipBenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;
  // Counts the moves made so far and is left to grow; move() reduces it to a button index.
  std::size_t next = 0;

  // Both variants go through the same steps and differ only in the flag, so the ratio shows the
  // tooltips' share alone.
  explicit TooltipBenchWindow(bool tooltips) {
    cx.update([](App& app) {
      app.set_asset_source(fc::icon::builtin_asset_source());
      fc::init(app);
    });
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(1200), px(400)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        Entity<fendrel::testing::Tree> content = app.new_entity<fendrel::testing::Tree>([&](auto&) {
          // The flag is captured by value because this closure runs again for every frame, long
          // after the constructor's parameter is gone.
          return fendrel::testing::Tree{[tooltips](Window&, App&) {
            // The grid is 60 * 20 = 1200 px wide, exactly one full row, so the wrap falls after
            // each 20th button. move() relies on this to turn an index into a row and a column.
            Div grid = div().display(Display::Flex).flex_wrap(FlexWrap::Wrap).size(
                Size<Length>{Length(px(k_bench_button_width * k_bench_per_row)), Length(px(400))});
            for (std::size_t i = 0; i < k_bench_buttons; ++i) {
              // The index makes each id distinct and equal from frame to frame, which matters
              // because the window keeps a button's focus handle under its id.
              fc::button::Button b = fc::button::Button("bench", i).label("Tool");
              // The setters need an rvalue and return a reference to the same button.
              // auto(std::move(b)) makes a separate temporary, so the assignment back to b is not
              // a move from itself.
              if (tooltips)
                b = auto(std::move(b)).tooltip("Runs the tool");
              // The caller's style is refined last and wins over the button's own size, so the
              // label cannot change the geometry that move() computes with.
              b.style().size.width = Length(px(k_bench_button_width));
              b.style().size.height = Length(px(k_bench_button_height));
              grid.push_child(into_any_element(std::move(b)));
            }
            return into_any_element(std::move(grid));
          }};
        });
        return AnyView(app.new_entity<fendrel_base::root::Root>(
            [&](Context<fendrel_base::root::Root>& rcx) { return fendrel_base::root::Root(AnyView(content), w, rcx); }));
      });
      // A window that does not open throws here, before any frame is timed.
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    // Pending work is drained and three frames are drawn first, so that the cost of the first
    // frames stays out of the timed loop.
    cx.run_until_parked();
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }
  std::size_t frame() {
    cx.advance_clock(std::chrono::microseconds(16667));
    return fendrel::testing::draw_frame(cx, handle, true);
  }
  // Onto the next button of the first rows, then its frame.
  std::size_t move() {
    // The index cycles through the first 20 * 3 = 60 buttons, so each move lands on another button
    // than the last. With next at 25, the column is 5 and the row 1, and the added half aims at
    // the centre: x = 5.5 * 60 = 330, y = 1.5 * 24 = 36.
    const std::size_t i = next++ % (k_bench_per_row * 3);
    const float x = (static_cast<float>(i % k_bench_per_row) + 0.5f) * k_bench_button_width;
    const float y = (static_cast<float>(i / k_bench_per_row) + 0.5f) * k_bench_button_height;
    // The event goes in before the frame, so the measured time covers both its dispatch and the
    // drawing that follows.
    fendrel::testing::test_window(cx, handle).simulate_input(MouseMoveEvent{{px(x), px(y)}, std::nullopt, {}});
    return frame();
  }
};

void tooltip_frame(benchmark::State& state, bool tooltips) {
  TooltipBenchWindow window(tooltips);
  std::size_t drawn = 0;
  // The window is built before the loop, so setting it up is not timed. The last result goes to
  // DoNotOptimize to keep the compiler from discarding it.
  for (auto _ : state)
    drawn = window.frame();
  benchmark::DoNotOptimize(drawn);
}
void tooltip_move(benchmark::State& state, bool tooltips) {
  TooltipBenchWindow window(tooltips);
  std::size_t drawn = 0;
  for (auto _ : state)
    drawn = window.move();
  benchmark::DoNotOptimize(drawn);
}
void frame_with_tooltips(benchmark::State& state) { tooltip_frame(state, true); }
void frame_without_tooltips(benchmark::State& state) { tooltip_frame(state, false); }
void move_with_tooltips(benchmark::State& state) { tooltip_move(state, true); }
void move_without_tooltips(benchmark::State& state) { tooltip_move(state, false); }

}  // namespace

// The names are the keys by which main() pairs the runs, so a name changed here must be changed
// there too.
BENCHMARK(frame_with_tooltips)->Name("frame_300_buttons/tooltips")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame_without_tooltips)->Name("frame_300_buttons/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(move_with_tooltips)->Name("pointer_move_300_buttons/tooltips")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(move_without_tooltips)->Name("pointer_move_300_buttons/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  // Initialize removes the flags it knows from argc and argv; whatever is left over is reported
  // and ends the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_300_buttons/baseline")
      .ratio("a frame of 300 buttons with managed tooltips against the same without (aim: under 1.1)",
             "frame_300_buttons/tooltips", "frame_300_buttons/baseline")
      .ratio("a pointer move across them with its frame, with tooltips against without (aim: under 1.5)",
             "pointer_move_300_buttons/tooltips", "pointer_move_300_buttons/baseline");
  return bench::run(reporter);
}

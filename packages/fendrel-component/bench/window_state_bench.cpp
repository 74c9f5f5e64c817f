// The window's component state against the bare window root, in the same
// run, on the test platform: a frame of 2,000 styled divs under a root with
// the component state and nothing open, the same with three stand-in dialogs
// open, and the same content under a root without the plugin. Each frame
// renders the tree afresh (the plugin's hooks, its view and layers, every
// open dialog through its builder), lays it out, prepaints and paints it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <stdexcept>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/theme/theme.h"

namespace {

using namespace fendrel;
namespace fc = fendrel_component;

// Divs 20 px wide fit 60 to a row of 1200 px, so 2000 of them take 34 rows, or 34 * 14 = 476 px.
// All of them lie within the 900 px high window.
constexpr std::size_t k_bench_divs = 2000;

// A free function with no state of its own, so the tree can hold a plain pointer to it and every
// variant draws the same content.
AnyElement bench_content(Window&, App&) {
  Div grid = div().display(Display::Flex).flex_wrap(FlexWrap::Wrap).size(Size<Length>{Length(px(1200)), Length(px(900))});
  for (std::size_t i = 0; i < k_bench_divs; ++i) {
    // The hue repeats every 12 divs: i = 15 gives 3 / 12 = 0.25. It stays below 1, and neighbours
    // in a row differ in colour.
    const float hue = static_cast<float>(i % 12) / 12.0f;
    grid.push_child(into_any_element(div()
                                         .flex_shrink(0.0f)
                                         .size(Size<Length>{Length(px(20)), Length(px(14))})
                                         .background(Fill(Hsla{hue, 0.6f, 0.5f, 1}))
                                         .border_color(Hsla::black())
                                         .border_widths(AbsoluteLength(px(1)))
                                         .corner_radii(AbsoluteLength(px(3)))));
  }
  return into_any_element(std::move(grid));
}

enum class BenchRoot { Bare, ComponentState };

struct BenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  // The dialogs go through the component layer, so a count above zero belongs with ComponentState;
  // the callers below pass 0 for Bare.
  BenchWindow(BenchRoot kind, std::size_t dialogs) {
    cx.update([kind](App& app) {
      // This is the only step that depends on the kind of root. It has to come before the window
      // opens, as the code that opens it is the same for both. Bare still gets the theme and the
      // base library, which leaves the component state as the difference.
      if (kind == BenchRoot::ComponentState) {
        fc::init(app);
      } else {
        fc::theme::init(app);
        fendrel_base::init(app);
      }
    });
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(1200), px(900)}});
      // The root takes the content as a view, so the divs sit below it in the same way in each
      // variant.
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [](Window& w, App& app) {
        Entity<fendrel::testing::Tree> content = app.new_entity<fendrel::testing::Tree>(
            [](Context<fendrel::testing::Tree>&) { return fendrel::testing::Tree{&bench_content}; });
        return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& rcx) {
          return fendrel_base::root::Root(AnyView(content), w, rcx);
        }));
      });
      // A failed opening throws, so the handle is valid in every step that follows.
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    // The dialogs are opened once, after the window exists and before the warm-up, so the timed
    // frames pay for showing them and not for opening them. With a count of 0 the loop does
    // nothing.
    fendrel::testing::in_window(cx, handle, [dialogs](Window& w, App& app) {
      for (std::size_t i = 0; i < dialogs; ++i)
        fc::root::WindowExt::open_dialog(w, app, fc::root::dialog_builder([](fc::dialog::Dialog d, Window&, App&) {
                                           return std::move(d).child(div()
                                                                         .size(Size<Length>{Length(px(200)), Length(px(80))})
                                                                         .child(SharedString::from_static("Stand-in")));
                                         }));
    });
    // The three frames move the virtual clock on by 3 * 16.667 ms, about 50 ms, before timing
    // starts.
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }
  // The clock is virtual, so advancing it costs no waiting; anything driven by time sees a steady
  // 60 Hz whatever the real speed of the machine.
  std::size_t frame() {
    cx.advance_clock(std::chrono::microseconds(16667));
    return fendrel::testing::draw_frame(cx, handle, true);
  }
};

// One window serves all iterations of a run, so the dialogs opened by its constructor are there
// for every timed frame.
void run_frames(benchmark::State& state, BenchRoot kind, std::size_t dialogs) {
  BenchWindow window(kind, dialogs);
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  benchmark::DoNotOptimize(quads);
}

void bare_root(benchmark::State& state) { run_frames(state, BenchRoot::Bare, 0); }
void empty_state(benchmark::State& state) { run_frames(state, BenchRoot::ComponentState, 0); }
void three_dialogs(benchmark::State& state) { run_frames(state, BenchRoot::ComponentState, 3); }

}  // namespace

// Both component variants are measured against the single baseline below, so its name appears in
// two ratios in main().
BENCHMARK(empty_state)->Name("frame_2000_divs_empty_state/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(three_dialogs)->Name("frame_2000_divs_three_dialogs/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bare_root)->Name("frame_2000_divs/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  // The two ratios share a denominator and can be compared directly: the gap between them is the
  // cost of the three dialogs, in units of a bare frame.
  reporter
      .times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_2000_divs/baseline")
      .ratio("a frame under the component state with nothing open against the bare root (aim: within 1.05)",
             "frame_2000_divs_empty_state/ours", "frame_2000_divs/baseline")
      .ratio("a frame under three open stand-in dialogs against the bare root (aim: within 1.3)",
             "frame_2000_divs_three_dialogs/ours", "frame_2000_divs/baseline");
  return bench::run(reporter);
}

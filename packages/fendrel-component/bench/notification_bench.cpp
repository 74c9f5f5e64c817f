// The notification list against a frame with no toast, in the same run, on
// the test platform: one timer step (`advance`) over 200 queued toasts, and
// a frame of a window whose ten toasts are entering in two stacks, against
// the same window's frame with no toast. The clock stands still through the
// frames, so the ten toasts stay entering and the timer does not run.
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
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/notification/list.h"
#include "fendrel_component/root/window_state.h"

namespace {

using namespace fendrel;
namespace fc = fendrel_component;
namespace fn = fendrel_component::notification;

// The page is laid out at 1200 by 900, the same as the window bounds set in BenchWindow, so it
// fills the window. All three benchmarks draw it, which leaves the toasts as the only difference
// between the two frame timings.
AnyElement bench_page(Window&, App&) {
  return into_any_element(div().size(Size<Length>{Length(px(1200)), Length(px(900))}).child(
      SharedString::from_static("A page under the toasts")));
}

// Each benchmark makes its own instance, so toasts pushed in one run never show up in the window
// of another.
struct BenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  BenchWindow() {
    // The component library is initialised in an update of its own, before open_window builds any
    // view.
    cx.update([](App& app) { fc::init(app); });
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(1200), px(900)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [](Window& w, App& app) {
        Entity<fendrel::testing::Tree> content = app.new_entity<fendrel::testing::Tree>(
            [](Context<fendrel::testing::Tree>&) { return fendrel::testing::Tree{&bench_page}; });
        return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& rcx) {
          return fendrel_base::root::Root(AnyView(content), w, rcx);
        }));
      });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
  }
  // Queues `count` toasts within one window update. With `two_stacks` the odd indices go to the
  // bottom left and the even ones keep the default placement, so a count of 10 gives five toasts
  // in each stack.
  void push(std::size_t count, bool two_stacks) {
    fendrel::testing::in_window(cx, handle, [&](Window& w, App& app) {
      for (std::size_t i = 0; i < count; ++i) {
        fn::Notification n = fn::Notification().title("Agent").message("The agent needs your answer.");
        // `auto(std::move(n))` makes a temporary out of n for `placement` to be called on, and the
        // result is assigned back to n.
        if (two_stacks && i % 2 == 1)
          n = auto(std::move(n)).placement(AnchorCorner::BottomLeft);
        fc::root::WindowExt::push_notification(w, app, std::move(n));
      }
    });
  }
  std::size_t frame() { return fendrel::testing::draw_frame(cx, handle, true); }
};

void frame_no_toast(benchmark::State& state) {
  BenchWindow window;
  // Three untimed frames keep first-draw costs out of the loop. frame_ten_entering warms up the
  // same way, so the two frame timings stay comparable.
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  benchmark::DoNotOptimize(quads);
}

void frame_ten_entering(benchmark::State& state) {
  BenchWindow window;
  // The toasts go in before the warm-up, so their first layout is not timed either.
  window.push(10, true);
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  benchmark::DoNotOptimize(quads);
}

// The timed body covers the clock step, entering the window and looking up the list as well as
// `advance`, so the reported time is an upper bound for the step itself. The clock moves by
// iterations times 1 µs: 10,000 iterations add up to 10 ms.
void advance_200(benchmark::State& state) {
  BenchWindow window;
  window.push(200, false);
  window.frame();
  // Keeps the last result of `advance`, so the call has a use after the loop.
  bool more = false;
  for (auto _ : state) {
    // A microsecond a step: every toast counts it, none changes phase
    // within the run.
    window.cx.advance_clock(std::chrono::microseconds(1));
    fendrel::testing::in_window(window.cx, window.handle, [&](Window& w, App& app) {
      const Entity<fn::NotificationList> list = fc::root::WindowState::read(w, app).notifications();
      more = app.update_entity(list, [&](fn::NotificationList& l, fn::NotificationList::Cx& lcx) {
        return l.advance(w, lcx);
      });
    });
  }
  benchmark::DoNotOptimize(more);
}

}  // namespace

// main refers to these benchmarks by the strings given to Name, so a renamed one has to be changed
// in both places.
BENCHMARK(advance_200)->Name("advance_200_toasts/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame_ten_entering)->Name("frame_10_entering_toasts/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame_no_toast)->Name("frame_no_toast/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken out the flags it knows, so whatever is left is a mistyped
  // argument, and the program ends with 1 before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per step or frame", "frame_no_toast/baseline")
      .ratio("one timer step over 200 queued toasts against a frame with no toast (aim: the step under 50 µs)",
             "advance_200_toasts/ours", "frame_no_toast/baseline")
      .ratio("a frame with ten toasts entering in two stacks against a frame with no toast (aim: within 1.5)",
             "frame_10_entering_toasts/ours", "frame_no_toast/baseline");
  return bench::run(reporter);
}

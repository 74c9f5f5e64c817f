// Motion: sampling each easing over 1,000,000 progress values next to the
// linear one, and one whole frame of a window on the test platform with
// 1,000 boxes placed by springs that move, by springs at rest, and by no
// motion at all, in the same run. Each frame is one frame request of the
// platform window, as a real frame is: the callbacks queued for the next
// frame (the moving springs' notifies) run in it, and none pile up.
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/motion/easing.h"
#include "fendrel_base/motion/spring.h"

namespace {

using namespace fendrel;
using namespace fendrel_base::motion;
using namespace std::chrono_literals;

constexpr int k_samples = 1'000'000;
constexpr int k_boxes = 1000;

// A name that matches no case falls through to linear, so a name added to the lists in main needs
// a case here too, or it would be timed as linear.
Easing easing_named(const std::string& name) {
  if (name == "ease")
    return Easing::ease();
  if (name == "cubic_bezier")
    return Easing::cubic_bezier(0.34f, 1.56f, 0.64f, 1);
  // The results of steps and points are dereferenced without a check, so their arguments have to
  // be ones those functions accept.
  if (name == "steps")
    return *Easing::steps(8, StepPosition::JumpBoth);
  if (name == "points")
    return *Easing::points({{0, 0}, {0.2f, 0.5f}, {0.5f, 0.6f}, {0.8f, 0.9f}, {1, 1}});
  if (name == "custom")
    return Easing::custom(&ease_out_cubic);
  return Easing::linear();
}

void sample(benchmark::State& state, const std::string& name) {
  // Built once before the loop, so neither the name comparisons nor the construction of the easing
  // count in the time.
  const Easing easing = easing_named(name);
  for (auto _ : state) {
    float sum = 0;
    // Progress runs from 0 up to 0.999999 and never reaches 1. Every i below 1,000,000 fits a
    // float exactly, so i = 250,000 samples at 0.25.
    for (int i = 0; i < k_samples; ++i)
      sum += easing.sample(static_cast<float>(i) / k_samples);
    // Without a use of the sum the compiler could drop the whole sampling loop.
    benchmark::DoNotOptimize(sum);
  }
}

enum class Placement { Moving, AtRest, None };

struct Boxes {
  Placement placement = Placement::None;
  int frame = 0;

  Div render(Window& window, Context<Boxes>& cx) {
    // The count has two uses: its parity picks the moving target below, and BoxWindow reads it
    // back to prove that a request really rendered.
    ++frame;
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    const fendrel_base::motion::SpringMotion settings;
    for (int i = 0; i < k_boxes; ++i) {
      float left = 0;
      // With no motion the spring call is skipped and left stays 0. Moving targets alternate with
      // the count: frame 1 aims at 100, frame 2 at 0, frame 3 at 100. At rest the target is 10 in
      // every frame.
      if (placement != Placement::None) {
        // Moving springs get a new target every frame and never rest.
        const float target = placement == Placement::Moving ? static_cast<float>((frame % 2) * 100) : 10.0f;
        // The key pairs the box index with a fixed name, so it differs between boxes but stays the
        // same for one box from frame to frame.
        left = spring(MotionKey(ElementId(i), SharedString::from_static("left")), settings, window, cx.app(), target);
      }
      // The boxes are built alike in all three cases and only the left inset differs, which keeps
      // the comparison down to the cost of the springs.
      column.push_child(into_any_element(div()
                                             .position(Position::Relative)
                                             .inset(Edges<Length>{Length(px(0)), Length(px(0)), Length(px(0)),
                                                                  Length(px(left))})
                                             .size(Size<Length>{Length(px(20)), Length(px(2))})
                                             .background(Fill(Hsla{0.6f, 0.5f, 0.5f, 1}))));
    }
    return column;
  }
};

struct BoxWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  explicit BoxWindow(Placement placement) {
    handle = cx.update([&](App& app) {
      WindowOptions options;
      // Tall enough for the whole column: 1,000 boxes of 2 px make 2,000 px.
      options.window_bounds = WindowBounds::windowed({{}, {px(400), px(2000)}});
      return *app.open_window(std::move(options), [&](Window&, App& app) {
        return AnyView(app.new_entity<Boxes>([&](Context<Boxes>&) { return Boxes{placement}; }));
      });
    });
  }

  void frame() {
    // The clock moves before the request, so the springs see 16 ms pass between two renders.
    cx.advance_clock(16ms);
    // Rendering is demanded outright because without motion nothing in Boxes asks for another
    // frame.
    fendrel::testing::test_window(cx, handle).simulate_request_frame({.must_present = false, .must_render = true});
  }

  // Returns 0 if the window update does not run its callback, since its result is dropped.
  int frames_rendered() {
    return cx.update([&](App& app) {
      int frames = 0;
      static_cast<void>(app.update_window(handle, [&](AnyView& root, Window&, App& app) {
        frames = app.read_entity(*root.entity().downcast<Boxes>()).frame;
      }));
      return frames;
    });
  }
};

void frame(benchmark::State& state, Placement placement) {
  BoxWindow boxes(placement);
  // Opening the window and these first frames stay outside the timed loop.
  for (int warm = 0; warm < 3; ++warm)
    boxes.frame();
  // Taken after the warm frames, so only timed ones are compared: from a count of 3, 100
  // iterations must end at 103.
  const int before = boxes.frames_rendered();
  for (auto _ : state)
    boxes.frame();
  // A frame request that drew nothing would make the case look cheap.
  if (boxes.frames_rendered() - before != static_cast<int>(state.iterations()))
    state.SkipWithError("a frame request did not render the boxes");
}

}  // namespace

int main(int argc, char** argv) {
  // The lambda keeps a copy of the pointer, which stays valid when the benchmark runs later
  // because it points at a string literal.
  for (const char* name : {"linear", "ease", "cubic_bezier", "steps", "points", "custom"})
    benchmark::RegisterBenchmark((std::string("sample_1m/") + name).c_str(),
                                 [name](benchmark::State& state) { sample(state, name); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RegisterBenchmark("frame_1k_boxes/moving_springs",
                               [](benchmark::State& state) { frame(state, Placement::Moving); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("frame_1k_boxes/springs_at_rest",
                               [](benchmark::State& state) { frame(state, Placement::AtRest); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("frame_1k_boxes/no_motion", [](benchmark::State& state) { frame(state, Placement::None); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds", "sample_1m/linear");
  // Linear is left out as it is the other side of each ratio. The names built here must match the
  // registered ones.
  for (const char* name : {"ease", "cubic_bezier", "steps", "points", "custom"})
    reporter.ratio((std::string("1,000,000 samples of ") + name + " against linear").c_str(),
                   (std::string("sample_1m/") + name).c_str(), "sample_1m/linear");
  reporter.ratio("a frame of 1,000 moving springs against the same boxes without motion",
                 "frame_1k_boxes/moving_springs", "frame_1k_boxes/no_motion")
      .ratio("a frame of 1,000 springs at rest against the same boxes without motion", "frame_1k_boxes/springs_at_rest",
             "frame_1k_boxes/no_motion");
  return bench::run(reporter);
}

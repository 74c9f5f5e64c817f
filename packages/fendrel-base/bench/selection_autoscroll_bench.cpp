// Frames of a scroll area of 300 selectable labels while a selection drag
// held below it (then above it) auto-scrolls: each frame one 16 ms tick, its
// wheel event, the scroll, the selection's head republished to every label
// and the frame drawn; against frames of the same window scrolled by the
// same wheel deltas with nothing selected, in the same run on the test
// platform without a GPU.
#include <chrono>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_base/text_selection/layer.h"

namespace {

using namespace fendrel;
using namespace fendrel_base;

constexpr int k_labels = 300;
constexpr float k_row = 22;
constexpr float k_area_top = 60;
constexpr float k_area_height = 300;
constexpr float k_area_bottom = k_area_top + k_area_height;
// Where the pointer is held: 48 px past the inner border of the bottom or
// the top edge zone, so 12 + 52 / 2 = 38 px per tick.
constexpr float k_below = k_area_bottom - 16 + 48;
constexpr float k_above = k_area_top + 16 - 48;
constexpr float k_speed = 38;
// Each pass: this many frames down, as many back up.
constexpr int k_half = 50;
// Where the area starts scrolled to, far from both ends.
constexpr float k_start = 2000;
constexpr Duration k_tick = std::chrono::milliseconds(16);

// The layer first, as the window root draws it, then the area of labels.
struct Rows {
  ScrollHandle scroll;

  Div render(Window&, Context<Rows>&) {
    Div area = div()
                   .id("rows")
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .overflow_y_scroll()
                   .track_scroll(scroll)
                   .size(Size<Length>{Length(px(360)), Length(px(k_area_height))});
    for (int i = 0; i < k_labels; ++i)
      area = auto(std::move(area)).child(
          div()
              .size(Size<Length>{Length(DefiniteLength::from_fraction(1)), Length(px(k_row))})
              .flex_shrink(0.0f)
              .child(selectable_text::SelectableText(ElementId::integer(static_cast<std::uint64_t>(i)),
                                                     SharedString("Row " + std::to_string(i + 1) + " of 300"))));
    Div page = div().size(Size<Length>{Length(px(400)), Length(px(420))});
    page.push_child(into_any_element(text_selection::TextSelectionLayer{}));
    Div spacer = div().size(Size<Length>{Length(px(400)), Length(px(k_area_top))});
    page.push_child(into_any_element(std::move(spacer)));
    page.push_child(into_any_element(std::move(area)));
    return page;
  }
};

struct RowsWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;
  ScrollHandle scroll;

  RowsWindow() {
    handle = cx.update([&](App& app) {
      fendrel_base::init(app);
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(400), px(420)}});
      return *app.open_window(std::move(options), [&](Window&, App& app) {
        return AnyView(app.new_entity<Rows>([&](Context<Rows>&) { return Rows{scroll}; }));
      });
    });
    scroll.set_offset({px(0), px(-k_start)});
    frame();
  }

  // Through the platform window, as the shell hands input over.
  void input(PlatformInput event) {
    fendrel::testing::test_window(cx, handle).simulate_input(std::move(event));
    cx.run_until_parked();
    frame();
  }
  void frame() {
    fendrel::testing::draw_frame(cx, handle);
    cx.run_until_parked();
  }
  // A wheel event as the auto-scroll sends its own: through the window's
  // input path, which also moves the window's pointer there.
  void wheel(Point<Pixels> at, float pixels) {
    fendrel::testing::in_window(cx, handle, [&](Window& window, App& app) {
      static_cast<void>(window.dispatch_event(
          PlatformInput(ScrollWheelEvent{at, ScrollDelta::pixels({px(0), px(pixels)}), {}, TouchPhase::Moved}), app));
    });
  }
  float scrolled() const { return -scroll.offset().y.value(); }
  std::string selected() {
    return fendrel::testing::in_window(
        cx, handle, [](Window& window, App& app) { return text_selection::TextSelection::selected_text(window, app); });
  }
};

// A press on the first row that shows, and the pointer held below the area.
void start_drag(RowsWindow& window) {
  window.input(MouseDownEvent{{px(100), px(k_area_top + k_row / 2)}, MouseButton::Left, 1, {}, false});
  window.input(MouseMoveEvent{{px(100), px(k_below)}, MouseButton::Left, {}});
}

// One pass: the ticks of 50 frames scroll down, the pointer goes above the
// area, 50 more scroll back up, and it goes below again.
void auto_scroll_pass(RowsWindow& window) {
  for (int i = 0; i < k_half; ++i) {
    window.cx.advance_clock(k_tick);
    window.frame();
  }
  window.input(MouseMoveEvent{{px(100), px(k_above)}, MouseButton::Left, {}});
  for (int i = 0; i < k_half; ++i) {
    window.cx.advance_clock(k_tick);
    window.frame();
  }
  window.input(MouseMoveEvent{{px(100), px(k_below)}, MouseButton::Left, {}});
}

// The same pass by wheel events of the same deltas at the same point, with
// nothing selected; the two pointer moves too.
void wheel_pass(RowsWindow& window) {
  const Point<Pixels> at{px(100), px(k_area_bottom - 1)};
  for (int i = 0; i < k_half; ++i) {
    window.cx.advance_clock(k_tick);
    window.wheel(at, -k_speed);
    window.frame();
  }
  window.input(MouseMoveEvent{{px(100), px(k_above)}, std::nullopt, {}});
  for (int i = 0; i < k_half; ++i) {
    window.cx.advance_clock(k_tick);
    window.wheel({px(100), px(k_area_top + 1)}, k_speed);
    window.frame();
  }
  window.input(MouseMoveEvent{{px(100), px(k_below)}, std::nullopt, {}});
}

template <bool Selecting>
void frames(benchmark::State& state) {
  RowsWindow window;
  if (Selecting)
    start_drag(window);
  auto pass = [&] { Selecting ? auto_scroll_pass(window) : wheel_pass(window); };
  // A first pass, checked: down and back up by the same amount, and, with
  // the drag, a selection over the rows it passed.
  const float before = window.scrolled();
  for (int i = 0; i < k_half; ++i) {
    window.cx.advance_clock(k_tick);
    if (!Selecting)
      window.wheel({px(100), px(k_area_bottom - 1)}, -k_speed);
    window.frame();
  }
  const float down = window.scrolled() - before;
  if (down != k_half * k_speed) {
    state.SkipWithError(("the frames scrolled " + std::to_string(down) + " px, not 50 steps of 38").c_str());
    return;
  }
  if (Selecting && window.selected().find("Row 100 of 300") == std::string::npos) {
    state.SkipWithError("the selection did not follow the scroll");
    return;
  }
  window.scroll.set_offset({px(0), px(-before)});
  window.frame();
  if (Selecting)
    window.input(MouseMoveEvent{{px(100), px(k_below)}, MouseButton::Left, {}});
  for (auto _ : state)
    pass();
  if (window.scrolled() != before) {
    state.SkipWithError("a pass did not come back to where it started");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * k_half);
}

BENCHMARK(frames<true>)->Name("frames_300_labels/auto_scrolled_selection")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frames<false>)->Name("frames_300_labels/wheeled_nothing_selected")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Item, "microseconds per frame")
      .ratio("frames of 300 labels auto-scrolled by a held selection drag against the same frames wheeled with "
             "nothing selected (aim: within 1.5x)",
             "frames_300_labels/auto_scrolled_selection", "frames_300_labels/wheeled_nothing_selected");
  return bench::run(reporter);
}

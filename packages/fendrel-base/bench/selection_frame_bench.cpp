// A frame of 300 selectable labels with one selection dragged across all of
// them, next to the same frame with nothing selected, in the same run on the
// test platform without a GPU; for scale, the same texts as plain styled
// text without a selection layer; and copying the 300 selected pieces.
#include <algorithm>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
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
// The test platform's rows are 26 px apart.
constexpr float k_row = 26;

// The layer first, as the window root draws it, then the labels in a column.
// With `plain`, styled text and no layer.
struct Labels {
  bool plain = false;

  Div render(Window&, Context<Labels>&) {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    if (!plain)
      column.push_child(into_any_element(text_selection::TextSelectionLayer{}));
    for (int i = 0; i < k_labels; ++i) {
      SharedString text("Label number " + std::to_string(i) + " of the list");
      if (plain)
        column.push_child(into_any_element(StyledText(std::move(text))));
      else
        column.push_child(into_any_element(
            selectable_text::SelectableText(ElementId::integer(static_cast<std::uint64_t>(i)), std::move(text))));
    }
    return column;
  }
};

enum class Shown { Selected, NothingSelected, PlainText };

struct LabelsWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  explicit LabelsWindow(Shown shown) {
    handle = cx.update([&](App& app) {
      fendrel_base::init(app);
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(400), px(k_row * k_labels + 40)}});
      return *app.open_window(std::move(options), [&](Window&, App& app) {
        return AnyView(
            app.new_entity<Labels>([&](Context<Labels>&) { return Labels{shown == Shown::PlainText}; }));
      });
    });
    frame();
    if (shown != Shown::Selected)
      return;
    // A press on the first label, a drag to the end of the last, a release.
    const float last = k_row * (k_labels - 1) + k_row / 2;
    dispatch(MouseDownEvent{{px(2), px(k_row / 2)}, MouseButton::Left, 1, {}, false});
    dispatch(MouseMoveEvent{{px(390), px(last)}, MouseButton::Left, {}});
    dispatch(MouseUpEvent{{px(390), px(last)}, MouseButton::Left, 1, {}});
    frame();
  }

  // Through the platform window, as the shell hands input over, so that
  // the window's hit test follows the pointer.
  void dispatch(PlatformInput event) {
    fendrel::testing::test_window(cx, handle).simulate_input(std::move(event));
    frame();
  }
  std::size_t frame() {
    const std::size_t quads = fendrel::testing::draw_frame(cx, handle, true);
    cx.run_until_parked();
    return quads;
  }
  std::string selected() {
    return fendrel::testing::in_window(
        cx, handle, [](Window& window, App& app) { return text_selection::TextSelection::selected_text(window, app); });
  }
  std::size_t participants() {
    return cx.update([&](App& app) -> std::size_t {
      const auto state = text_selection::WindowSelectionState::existing(handle.id, app);
      return state ? state->read(app).participants.size() : 0;
    });
  }
};

template <Shown S>
void frame(benchmark::State& state) {
  LabelsWindow window(S);
  const std::string selected = window.selected();
  const std::size_t pieces =
      selected.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(selected.begin(), selected.end(), '\n'));
  if (S == Shown::Selected && pieces != k_labels) {
    state.SkipWithError("the drag did not select every label");
    return;
  }
  for (int warm = 0; warm < 3; ++warm)
    window.frame();
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  state.counters["quads"] = static_cast<double>(quads);
  state.counters["participants"] = static_cast<double>(window.participants());
}

BENCHMARK(frame<Shown::Selected>)->Name("frame_300_labels/selected")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame<Shown::NothingSelected>)
    ->Name("frame_300_labels/nothing_selected")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(frame<Shown::PlainText>)->Name("frame_300_labels/plain_text")->Unit(benchmark::kMicrosecond)->UseRealTime();

void copy(benchmark::State& state) {
  LabelsWindow window(Shown::Selected);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = window.selected();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(copy)->Name("selected_text_300_pieces")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "microseconds per frame or copy")
      .ratio("a frame of 300 labels all selected by one drag against the same frame with nothing selected "
             "(aim: within 1.5x)",
             "frame_300_labels/selected", "frame_300_labels/nothing_selected")
      .ratio("a frame of 300 selectable labels with nothing selected against the same texts as plain styled text",
             "frame_300_labels/nothing_selected", "frame_300_labels/plain_text");
  return bench::run(reporter);
}

// The toggles and the component text view against their bare forms, in the
// same run, on the test platform: (a) a frame laying out a component text
// view over a 1 MB markdown message next to the base text view of the same
// state; (b) a frame of 500 check boxes and 500 switches whose marks and
// thumbs are all in motion next to the same at rest. Each frame renders the
// tree afresh, lays it out, prepaints and paints it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/state.h"
#include "fendrel_component/checkbox.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/switch.h"
#include "fendrel_component/text/compat.h"
#include "fendrel_component/theme/theme.h"

namespace {

using namespace fendrel;
namespace fc = fendrel_component;
using fc::text::compat::TextViewState;

constexpr std::size_t k_bench_toggles = 500;

struct TogglesBenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  explicit TogglesBenchWindow(std::function<AnyElement(Window&, App&)> build) {
    cx.update([](App& app) {
      fc::theme::init(app);
      app.set_asset_source(fc::icon::builtin_asset_source());
    });
    handle = fendrel::testing::open_view<fendrel::testing::Tree>(
        cx, [&](auto&) { return fendrel::testing::Tree{std::move(build)}; }, {px(1200), px(900)});
  }
  void warm() {
    cx.run_until_parked();
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }
  // The virtual clock moves a 60 Hz frame on, so springs advance.
  std::size_t frame() {
    cx.advance_clock(std::chrono::microseconds(16667));
    return fendrel::testing::draw_frame(cx, handle, true);
  }
};

std::string toggles_bench_message() {
  std::string text;
  const std::string block =
      "## Section\n\nA paragraph with **bold**, *emphasis*, `code` and a [link](https://example.com).\n\n"
      "- first item\n- second item\n\n```cpp\nint main() { return 0; }\n```\n\n";
  while (text.size() < 1024 * 1024)
    text += block;
  return text;
}

void text_view(benchmark::State& state, bool component) {
  auto entity = std::make_shared<std::optional<Entity<TextViewState>>>();
  const std::string message = toggles_bench_message();
  TogglesBenchWindow window([entity, component](Window&, App&) -> AnyElement {
    if (!*entity)
      return into_any_element(div());
    Div page = div().size(Size<Length>{Length(px(1000)), Length::automatic()});
    if (component)
      return into_any_element(std::move(page).child(fc::text::compat::TextView(**entity).stream_fade(true)));
    // The same fade, given straight to the base view.
    return into_any_element(
        std::move(page).child(fc::text::compat::BaseTextView(**entity).motion(fc::text::compat::stream_fade_motion())));
  });
  *entity = window.cx.update([&](App& app) { return TextViewState::create(app, false, message); });
  window.warm();
  std::size_t drawn = 0;
  for (auto _ : state)
    drawn = window.frame();
  benchmark::DoNotOptimize(drawn);
}

void component_text_view(benchmark::State& state) { text_view(state, true); }
void base_text_view(benchmark::State& state) { text_view(state, false); }

void toggles(benchmark::State& state, bool moving) {
  auto frames = std::make_shared<std::size_t>(0);
  TogglesBenchWindow window([frames, moving](Window&, App&) {
    // Moving: every control flips every 8 frames, so no spring ever rests.
    const bool on = moving ? (*frames / 8) % 2 == 0 : true;
    ++*frames;
    Div grid = div().display(Display::Flex).flex_wrap(FlexWrap::Wrap).size(Size<Length>{Length(px(1200)), Length(px(900))});
    for (std::size_t i = 0; i < k_bench_toggles; ++i) {
      grid.push_child(into_any_element(fc::checkbox::Checkbox(ElementId::integer(2 * i)).checked(on)));
      grid.push_child(into_any_element(fc::switch_::Switch(ElementId::integer(2 * i + 1)).checked(on)));
    }
    return into_any_element(std::move(grid));
  });
  window.warm();
  std::size_t drawn = 0;
  for (auto _ : state)
    drawn = window.frame();
  benchmark::DoNotOptimize(drawn);
}

void moving_toggles(benchmark::State& state) { toggles(state, true); }
void resting_toggles(benchmark::State& state) { toggles(state, false); }

}  // namespace

// A frame over 1 MB takes about a second: a fixed count keeps the run short.
BENCHMARK(component_text_view)->Name("text_view_1mb/component")->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(6);
BENCHMARK(base_text_view)->Name("text_view_1mb/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(6);
BENCHMARK(moving_toggles)->Name("frame_1000_toggles_moving/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(resting_toggles)->Name("frame_1000_toggles_resting/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter
      .times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "text_view_1mb/baseline")
      .ratio("a component text view over 1 MB of markdown against the base view (aim: under 1.05)",
             "text_view_1mb/component", "text_view_1mb/baseline")
      .ratio("a frame of 500 check boxes and 500 switches in motion against the same at rest (aim: under 2)",
             "frame_1000_toggles_moving/ours", "frame_1000_toggles_resting/baseline");
  return bench::run(reporter);
}

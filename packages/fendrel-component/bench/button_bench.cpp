// A frame of 1,000 themed buttons (mixed families, labels and icons, the
// looks read from the theme at every render) next to a frame of 1,000 base
// buttons styled by hand to the same sizes and colours, with the same hover
// and press styles, content row, label and icon, in the same run, on the
// test platform. The ratio is what the themed button's own work costs: the
// colour look-ups, the skin and bare-button checks, the size table, the
// press and click guards.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/theme/theme.h"

namespace {

using namespace fendrel;
namespace fc = fendrel_component;
using fc::button::ButtonVariant;

constexpr std::size_t k_bench_buttons = 1000;

// Variants and labels both have six entries, so they step together: button 7 is Primary with
// "Cancel". Icons go to even indices only, and `i % 3` over 0, 2, 4 gives entries 0, 2, 1, so all
// three are used.
const ButtonVariant k_bench_variants[] = {ButtonVariant::Default, ButtonVariant::Primary, ButtonVariant::Secondary,
                                          ButtonVariant::Danger,  ButtonVariant::Ghost,   ButtonVariant::Success};
const char* const k_bench_labels[] = {"Save", "Cancel", "Open file", "Run", "Delete branch", "Retry"};
const fc::icon::IconName k_bench_icons[] = {fc::icon::IconName::Check, fc::icon::IconName::Plus,
                                            fc::icon::IconName::Settings};

// Both benchmarks lay their buttons out in this same grid, as large as the window, so layout
// differs only by what the buttons themselves bring.
Div bench_grid() {
  return div()
      .display(Display::Flex)
      .flex_wrap(FlexWrap::Wrap)
      .gap(DefiniteLength(px(2)))
      .size(Size<Length>{Length(px(1600)), Length(px(1200))});
}

// A test window over one build function. The theme and the asset source are set before the view
// opens, because the build function may read the theme and draw icons on its first frame.
struct BenchWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  explicit BenchWindow(std::function<AnyElement(Window&, App&)> build) {
    cx.update([](App& app) {
      fc::theme::init(app);
      app.set_asset_source(fc::icon::builtin_asset_source());
    });
    handle = fendrel::testing::open_view<fendrel::testing::Tree>(
        cx, [&](auto&) { return fendrel::testing::Tree{std::move(build)}; }, {px(1600), px(1200)});
    // Three frames are drawn before any timing, so that first-frame work stays out of the measured
    // loop.
    for (int warm = 0; warm < 3; ++warm)
      frame();
  }
  // Moves the test clock on by 16,667 µs, about a 60th of a second, before each draw and returns
  // the count the draw reports.
  std::size_t frame() {
    cx.advance_clock(std::chrono::microseconds(16667));
    return fendrel::testing::draw_frame(cx, handle, true);
  }
};

// The window, with its warm-up frames, is built ahead of the state loop, so only `frame` is timed.
void run_frames(benchmark::State& state, std::function<AnyElement(Window&, App&)> build) {
  BenchWindow window(std::move(build));
  std::size_t quads = 0;
  for (auto _ : state)
    quads = window.frame();
  benchmark::DoNotOptimize(quads);
}

// Both kinds of button count into this, so their click handlers are alike. The benchmarks send no
// clicks; the handlers are only built and registered.
int g_bench_clicks = 0;

// The whole grid is rebuilt inside the callback, so a frame's time includes making 1,000 buttons,
// each with its index as its id.
void themed(benchmark::State& state) {
  run_frames(state, [](Window&, App&) {
    Div grid = bench_grid();
    for (std::size_t i = 0; i < k_bench_buttons; ++i) {
      fc::button::Button b = fc::button::button(ElementId::integer(i))
                                 .variant(k_bench_variants[i % std::size(k_bench_variants)])
                                 .label(k_bench_labels[i % std::size(k_bench_labels)])
                                 .on_click([](const ClickEvent&, Window&, App&) { ++g_bench_clicks; });
      // `auto(...)` moves the button into a fresh temporary, so the assignment back never has `b`
      // itself as its source.
      if (i % 2 == 0)
        b = auto(std::move(b)).icon(k_bench_icons[i % std::size(k_bench_icons)]);
      grid.push_child(into_any_element(std::move(b)));
    }
    return into_any_element(std::move(grid));
  });
}

// The same looks, spelled out over base buttons.
void base_buttons(benchmark::State& state) {
  run_frames(state, [](Window&, App& app) {
    // The theme is looked up once a frame, but the three state colour sets are worked out for each
    // button below, 3,000 in a frame, so the baseline pays for colours too.
    const fc::theme::Theme& theme = fc::theme::Theme::global(app);
    Div grid = bench_grid();
    for (std::size_t i = 0; i < k_bench_buttons; ++i) {
      const ButtonVariant& variant = k_bench_variants[i % std::size(k_bench_variants)];
      const fc::button::ButtonStateColors rest = variant.resting(false, theme);
      const fc::button::ButtonStateColors hover = variant.hovered(false, theme);
      const fc::button::ButtonStateColors press = variant.active(false, theme);
      Stateful<Div> content = div()
                                  .display(Display::Flex)
                                  .align_items(AlignItems::Center)
                                  .justify_content(AlignContent::Center)
                                  .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                                  .gap(DefiniteLength(rems(0.5f)))
                                  .id(ElementId::name(SharedString::from_static("label")));
      // The same even-index rule as in `themed`, with the icon pushed before the label so that it
      // comes first in the row.
      if (i % 2 == 0)
        content.push_child(into_any_element(fc::icon::Icon(k_bench_icons[i % std::size(k_bench_icons)])));
      content.push_child(
          into_any_element(div().truncate().child(SharedString::from_static(k_bench_labels[i % std::size(k_bench_labels)]))));
      fendrel_base::button::Button b = fendrel_base::button::button(ElementId::integer(i))
                                           .flex_shrink(0.0f)
                                           .corner_radii(AbsoluteLength(theme.radius))
                                           .background(Fill(rest.background))
                                           .border_color(rest.border)
                                           .on_click([](const ClickEvent&, Window&, App&) { ++g_bench_clicks; });
      // Sizes are in rems: at 16 px a rem this is 32 px high with 10 px of padding on each side.
      // They have to follow the themed button's sizes, or the two frames no longer draw the same
      // thing.
      b.style().size.height = Length(rems(2));
      b.style().padding.left = DefiniteLength(rems(0.625f));
      b.style().padding.right = DefiniteLength(rems(0.625f));
      b.style().text.line_height = relative(1.25f);
      // Every variant gets a border colour above, but only Default is given a width here.
      if (variant.is(ButtonVariant::Kind::Default))
        b.style().border_widths = Edges<AbsoluteLength>::Refinement::all(AbsoluteLength(px(1)));
      b.style().text.color = rest.text;
      // The callback borrows `hover`, a local of this loop pass, so it must not be kept beyond the
      // pass. The same goes for `press` below.
      std::move(b).hover([&](StyleBuilder s) {
        s.style().background = Fill(hover.background);
        return s;
      });
      std::move(b).active([&](StyleBuilder s) {
        s.style().background = Fill(press.background);
        return s;
      });
      b.push_child(into_any_element(std::move(content)));
      grid.push_child(into_any_element(std::move(b)));
    }
    return into_any_element(std::move(grid));
  });
}

}  // namespace

// The reporter in `main` finds the runs by these names, so a rename has to be made in both places.
BENCHMARK(themed)->Name("frame_1000_buttons/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(base_buttons)->Name("frame_1000_base_buttons/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A mistyped flag ends the program with 1 before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  // The first name of `ratio` is the measured run, the second its baseline. With a baseline frame
  // of 2,000 µs, the aim of 1.5 allows the themed frame 3,000 µs.
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_1000_base_buttons/baseline")
      .ratio("a frame of 1,000 themed buttons against 1,000 base buttons styled alike (aim: within 1.5)",
             "frame_1000_buttons/ours", "frame_1000_base_buttons/baseline");
  return bench::run(reporter);
}

// What a theme switch and the loaders cost against frames, in the same run
// on the test platform:
// - apply_theme switching between "tavrolith" and "vs_code" over a
//   wallpaper, plus one redraw of a 1,000-element view that paints with the
//   palette, against the redraw alone; the aim is a switch that costs less
//   than one extra frame (a ratio under 2), and the switch alone;
// - a frame of 40 animated loaders of 9 × 9 dots against a frame that
//   paints the same number of static quads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/color/background.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/loader/loader.h"
#include "tavrolith_ui/theme/apply.h"

namespace {

using namespace fendrel;
namespace theme = tavrolith_ui::theme;
using tavrolith_components::typeface::Typeface;

// Times two separate things: theme switches against plain redraws, and frames of animated loaders
// against frames of still dots. The theme benchmarks share ThemedWindow, which opens a warmed-up
// window on a grid that takes its colours from the global palette. The loader benchmarks go
// through bench_frames, and the first of them leaves its quad count in a global that sets how many
// dots the second paints. Those two therefore have to run in that order.
constexpr std::size_t k_bench_elements = 1000;
constexpr std::size_t k_bench_loaders = 40;

// A wallpaper of two blue-greys with the default glass settings.
theme::BackdropGlass bench_wallpaper() {
  return {{fendrel::rgb(0x5a6070).to_hsla(), fendrel::rgb(0xc8ccd4).to_hsla()}, theme::Glass{}};
}

// The one path by which this benchmark's themes are applied. The surfaces, wallpaper and typefaces
// stay fixed, so a switch changes nothing but the theme choice.
void bench_apply(theme::ThemeChoice choice, App& app) {
  theme::apply_theme(choice, true, theme::Surfaces{}, bench_wallpaper(), Typeface::Theme, Typeface::Theme, app);
}

AnyElement bench_grid(Window&, App& app) {
  // Looked up on every build, so the redraw after a switch paints with the new colours.
  const theme::Palette& p = app.global<theme::Palette>();
  Div grid = div()
                 .display(Display::Flex)
                 .flex_wrap(FlexWrap::Wrap)
                 .size(Size<Length>{Length(px(1200)), Length(px(900))})
                 .background(Fill(p.center));
  // At 16 pixels each, 75 squares fit in a 1200-pixel row, so 1,000 of them take 14 rows, or 224
  // pixels, and all stay inside the window. Alternating two palette colours makes each square
  // depend on the theme.
  for (std::size_t i = 0; i < k_bench_elements; ++i)
    grid.push_child(into_any_element(div()
                                         .flex_shrink(0.0f)
                                         .size(Size<Length>{Length(px(16)), Length(px(16))})
                                         .background(Fill(i % 2 ? p.card : p.hover))));
  return into_any_element(std::move(grid));
}

// A window ready for timing. The constructor sets up the components and applies a theme before
// opening the view, since the grid needs the palette global, and then draws three frames to keep
// first-use work out of the loops.
struct ThemedWindow {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle;

  ThemedWindow() {
    cx.update([](App& app) {
      fendrel_component::init(app);
      bench_apply(theme::ThemeChoice::Tavrolith, app);
    });
    handle = fendrel::testing::open_view<fendrel::testing::Tree>(
        cx, [](auto&) { return fendrel::testing::Tree{&bench_grid}; }, {px(1200), px(900)});
    for (int warm = 0; warm < 3; ++warm)
      fendrel::testing::draw_frame(cx, handle, true);
  }
};

void redraw_1000_elements(benchmark::State& state) {
  ThemedWindow w;
  std::size_t quads = 0;
  for (auto _ : state) {
    // The clock step is the same as in switch_theme_and_redraw, so the two loops differ only in
    // the theme switch.
    w.cx.advance_clock(std::chrono::microseconds(16667));
    quads = fendrel::testing::draw_frame(w.cx, w.handle, true);
  }
  // Keeps the result in use, so the compiler can't treat the drawn count as dead.
  benchmark::DoNotOptimize(quads);
}

void switch_theme_and_redraw(benchmark::State& state) {
  ThemedWindow w;
  bool vs_code = false;
  std::size_t quads = 0;
  for (auto _ : state) {
    // Flipped before use. The window starts on Tavrolith, so the first iteration already applies
    // the other theme, and no iteration applies the one in force.
    vs_code = !vs_code;
    w.cx.update([vs_code](App& app) {
      bench_apply(vs_code ? theme::ThemeChoice::VsCode : theme::ThemeChoice::Tavrolith, app);
    });
    w.cx.advance_clock(std::chrono::microseconds(16667));
    quads = fendrel::testing::draw_frame(w.cx, w.handle, true);
  }
  benchmark::DoNotOptimize(quads);
}

// The switch alone, for the absolute figure behind the ratio.
void switch_theme(benchmark::State& state) {
  // The window is opened and warmed up but not drawn in the loop, so the time covers the update
  // call alone.
  ThemedWindow w;
  bool vs_code = false;
  for (auto _ : state) {
    vs_code = !vs_code;
    w.cx.update([vs_code](App& app) {
      bench_apply(vs_code ? theme::ThemeChoice::VsCode : theme::ThemeChoice::Tavrolith, app);
    });
  }
}

AnyElement bench_loaders(Window&, App&) {
  Div grid = div().display(Display::Flex).flex_wrap(FlexWrap::Wrap).size(Size<Length>{Length(px(400)), Length(px(200))});
  // Each loader's wrapper has its own id, the same in every frame. The last argument runs through
  // 0 to 7, so each value is used by five of the 40 loaders.
  for (std::size_t i = 0; i < k_bench_loaders; ++i)
    grid.push_child(into_any_element(div()
                                         .id(ElementId::integer(i))
                                         .child(tavrolith_ui::loader::Loader{std::nullopt, px(24),
                                                                             static_cast<std::uint8_t>(i % 8)})));
  return into_any_element(std::move(grid));
}

// The quads a frame of the loaders drew, measured once and painted here as
// plain dots.
std::size_t g_loader_quads = 0;

struct StaticDots {
  void operator()(Bounds<Pixels>, NoState&, Window& window, App&) const {
    const Hsla colour = tavrolith_ui::loader::default_color(1, true);
    for (std::size_t i = 0; i < g_loader_quads; ++i) {
      // Lays the dots out 120 to a row on a 3-pixel pitch, so dot 250 goes to x 30, y 6. A row
      // ends at 359 of the 400 pixels. The 40 × 81 loader dots would fill 27 rows, or about 80 of
      // the 200 pixels.
      const float x = static_cast<float>(i % 120) * 3, y = static_cast<float>(i / 120) * 3;
      window.paint_quad(PaintQuad{{{px(x), px(y)}, {px(2), px(2)}},
                                  Corners<Pixels>::all(px(1)),
                                  solid_background(colour.with_alpha(0.5f)),
                                  {},
                                  Hsla{},
                                  BorderStyle::Solid});
    }
  }
};

AnyElement bench_static_dots(Window&, App&) {
  // The first callback has nothing to prepare, so all of this canvas's work is the paint call. The
  // size matches the loaders' grid.
  return into_any_element(div().child(canvas([](Bounds<Pixels>, Window&, App&) {}, StaticDots{})
                                          .size(Size<Length>{Length(px(400)), Length(px(200))})));
}

// Returns the quads of the last frame as well as reporting them, which is how the loaders' count
// reaches the static benchmark.
std::size_t bench_frames(benchmark::State& state, AnyElement (*build)(Window&, App&)) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    fendrel_component::init(app);
    bench_apply(theme::ThemeChoice::Tavrolith, app);
  });
  const AnyWindowHandle handle = fendrel::testing::open_view<fendrel::testing::Tree>(
      cx, [build](auto&) { return fendrel::testing::Tree{build}; }, {px(400), px(200)});
  std::size_t quads = 0;
  for (int warm = 0; warm < 3; ++warm)
    quads = fendrel::testing::draw_frame(cx, handle, true);
  // The step is a little over a thirtieth of a second, 33,333.3 µs, so each one spans a full tick
  // and no frame falls just short of the next.
  for (auto _ : state) {
    // A loader's frame step: the next 30-a-second tick.
    cx.advance_clock(std::chrono::microseconds(33334));
    quads = fendrel::testing::draw_frame(cx, handle, true);
  }
  state.counters["quads"] = static_cast<double>(quads);
  return quads;
}

// The library may call this more than once while it picks an iteration count. Each call overwrites
// the number, and the last one stands.
void frame_40_loaders(benchmark::State& state) { g_loader_quads = bench_frames(state, &bench_loaders); }
void frame_static_quads(benchmark::State& state) { benchmark::DoNotOptimize(bench_frames(state, &bench_static_dots)); }

}  // namespace

BENCHMARK(redraw_1000_elements)->Name("redraw_1000_elements/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(switch_theme_and_redraw)->Name("switch_theme_and_redraw/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(switch_theme)->Name("switch_theme/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
// Registered ahead of frame_static_quads because the library runs benchmarks in registration order
// by default, and the static one needs the count from this one.
BENCHMARK(frame_40_loaders)->Name("frame_40_loaders/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame_static_quads)->Name("frame_static_quads/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  // One redraw baseline serves two ratios. The first includes a redraw, so a switch that cost
  // nothing would give 1. The second has none, so it shows the switch as a share of a frame.
  reporter
      .times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per run", "redraw_1000_elements/baseline")
      .ratio("apply_theme over a wallpaper plus a redraw against the redraw alone (aim: under 2, less than one "
             "extra frame)",
             "switch_theme_and_redraw/ours", "redraw_1000_elements/baseline")
      .ratio("apply_theme alone against the redraw", "switch_theme/ours", "redraw_1000_elements/baseline")
      .ratio("a frame of 40 loaders of 9 x 9 dots against as many static quads", "frame_40_loaders/ours",
             "frame_static_quads/baseline");
  return bench::run(reporter);
}

// What a theme or typeface change costs against one frame, in the same run:
// registering every embedded face with the real font back end (fontconfig
// and FreeType, once per run in the program), and `theme::activate` with
// both typefaces set (their fonts registered already, as after the first
// change), each next to one frame of a 1,000-element view on the test
// platform. The aim is an activation cheaper than that frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_components/typeface/typeface.h"

namespace {

using namespace fendrel;
namespace theme = tavrolith_components::theme;
namespace typeface = tavrolith_components::typeface;

// Runs three benchmarks in one process and reports two of them as ratios to the third, the frame.
// The bodies share no state; what ties them together is the names given at registration, which
// main repeats word for word when it asks for the ratios. Set-up is kept out of the measured time,
// either before the loop or between PauseTiming and ResumeTiming.
constexpr std::size_t k_bench_elements = 1000;

void frame_1000_elements(benchmark::State& state) {
  fendrel::testing::TestAppContext cx;
  const AnyWindowHandle handle = fendrel::testing::open_view<fendrel::testing::Tree>(
      cx,
      [](auto&) {
        return fendrel::testing::Tree{[](Window&, App&) {
          Div grid = div().display(Display::Flex).flex_wrap(FlexWrap::Wrap).size(
              Size<Length>{Length(px(1200)), Length(px(900))});
          // With no shrinking the squares stay 16 pixels wide, so 1200 / 16 = 75 fit in a row and
          // 1,000 of them wrap onto 14 rows, which the 900-pixel height has room for.
          for (std::size_t i = 0; i < k_bench_elements; ++i)
            grid.push_child(into_any_element(div()
                                                 .flex_shrink(0.0f)
                                                 .size(Size<Length>{Length(px(16)), Length(px(16))})
                                                 .background(Fill(Hsla::black()))));
          return into_any_element(std::move(grid));
        }};
      },
      {px(1200), px(900)});
  // Draws a few frames untimed, so that one-time work of the first ones does not weigh on the
  // average.
  for (int warm = 0; warm < 3; ++warm)
    fendrel::testing::draw_frame(cx, handle, true);
  std::size_t quads = 0;
  for (auto _ : state) {
    // Moves the test clock on by about a sixtieth of a second, so that no two frames fall at the
    // same instant.
    cx.advance_clock(std::chrono::microseconds(16667));
    quads = fendrel::testing::draw_frame(cx, handle, true);
  }
  benchmark::DoNotOptimize(quads);
}

void register_embedded_faces(benchmark::State& state) {
  fendrel::testing::use_test_fonts();
  // The spans only view the embedded files. The start-up files come first, then the set of each
  // typeface choice.
  std::vector<std::span<const typeface::FontFile>> sets{typeface::start_font_files()};
  for (typeface::Typeface choice : typeface::k_all_typefaces)
    sets.push_back(typeface::font_files(choice));
  for (auto _ : state) {
    // Each iteration needs a new FontSystem, as one used before would hold the faces already. The
    // data list is rebuilt too, because add_fonts is given it by move.
    state.PauseTiming();
    auto fonts = std::make_unique<fendrel::fonts::FontSystem>();
    std::vector<FontData> data;
    for (std::span<const typeface::FontFile> files : sets)
      for (const typeface::FontFile& file : files)
        data.emplace_back(file.bytes);
    state.ResumeTiming();
    base::Result<void> added = fonts->add_fonts(std::move(data));
    benchmark::DoNotOptimize(added);
    // Destroys the font system while paused; otherwise its teardown would be charged to
    // registration.
    state.PauseTiming();
    fonts.reset();
    state.ResumeTiming();
  }
}

void activate_with_typefaces(benchmark::State& state) {
  fendrel::testing::TestAppContext cx;
  static_cast<void>(fendrel::testing::open_view<fendrel::testing::Blank>(
      cx, [](auto&) { return fendrel::testing::Blank{}; }));
  // This first activation is untimed and uses the same `true` that `light` starts with below, so
  // the first timed call already switches to the other value.
  cx.update([](App& app) {
    app.set_global(typeface::Installed{});
    theme::activate(theme::KitKind::LiquidGlass, true, typeface::Typeface::InstrumentSerif,
                    typeface::Typeface::Geist, app);
  });
  bool light = true;
  for (auto _ : state) {
    // Flipping the flag makes each activation a real change, not a repeat of the theme in force.
    light = !light;
    cx.update([light](App& app) {
      theme::activate(theme::KitKind::LiquidGlass, light, typeface::Typeface::InstrumentSerif,
                      typeface::Typeface::Geist, app);
    });
  }
}

}  // namespace

// UseRealTime goes by wall-clock time, not the main thread's CPU time, so waiting counts as well.
BENCHMARK(frame_1000_elements)->Name("frame_1000_elements/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(register_embedded_faces)->Name("register_embedded_faces/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(activate_with_typefaces)->Name("activate_with_typefaces/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize takes out the flags it knows, so whatever is left is a mistyped option and ends the
  // run before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter
      .times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per run", "frame_1000_elements/baseline")
      .ratio("registering every embedded face against a frame of 1,000 elements", "register_embedded_faces/ours",
             "frame_1000_elements/baseline")
      .ratio("theme::activate with both typefaces set against that frame (aim: under 1)",
             "activate_with_typefaces/ours", "frame_1000_elements/baseline");
  return bench::run(reporter);
}

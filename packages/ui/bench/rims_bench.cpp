// What painted rims cost: a frame with the main panel's outline, three
// joined rows and 50 cards with box rims in the "glow" palette (the
// outline and the joins paint 24 lines; box rims paint as "line") against
// the same frame with one-pixel borders, in the same run on the test
// platform. The ratio is reported.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/theme/palette.h"

namespace {

using namespace fendrel;
namespace ui = tavrolith_ui::components;

// Times frames of one scene drawn in two ways, with painted rims or with one-pixel borders. A flag
// picks the variant: rims_bench_frames sets it before the window opens, and the scene builder
// reads it on every build. Boxes, fills and palette are the same in both variants, so the ratio
// that main reports comes down to the edges.
bool g_rims_bench_rims = true;

// Places each box absolutely, so the joins, notches and rims added later can't shift any of the
// scene's boxes between the variants.
Div rims_bench_box(float left, float top, float width, float height) {
  Div d = div();
  d.style().position = Position::Absolute;
  d.style().inset.left = Length(px(left));
  d.style().inset.top = Length(px(top));
  d.style().size = SizeRefinement<Length>{Length(px(width)), Length(px(height))};
  return d;
}

Div rims_bench_bordered(Div d) {
  d.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  d.style().border_color = Hsla{0, 0, 0.5f, 0.4f};
  return d;
}

AnyElement rims_bench_build(Window&, App& app) {
  const tavrolith_ui::theme::Palette& p = app.global<tavrolith_ui::theme::Palette>();
  const bool rims = g_rims_bench_rims;
  Div root = rims_bench_box(0, 0, 1200, 900);
  for (int i = 0; i < 3; ++i) {
    // The rows sit at y 60, 110 and 160. Each runs from x 10 to x 200, which is exactly the
    // panel's left edge, so the joins meet it.
    Div row = rims_bench_box(10, 60 + 50 * static_cast<float>(i), 190, 32);
    row.style().background = Fill(p.center);
    if (rims) {
      auto join = ui::panel_join(1, app);
      // The join fills the whole row, 190 × 32, so its lines are laid out over the same box that
      // the other variant borders.
      join.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
      row = auto(std::move(row)).child(std::move(join));
    } else {
      row = rims_bench_bordered(std::move(row));
    }
    root.push_child(into_any_element(std::move(row)));
  }
  Div panel = rims_bench_box(200, 20, 980, 860);
  panel.style().background = Fill(p.center);
  panel = rims ? auto(std::move(panel)).child(ui::panel_notches(app)) : rims_bench_bordered(std::move(panel));
  for (int i = 0; i < 50; ++i) {
    // Five columns by ten rows. The division is done on integers before the cast, so it gives a
    // whole row number. Card 49 lands in column 4, row 9, at x 780 and y 740, and ends at 950 ×
    // 804, inside the 980 × 860 panel.
    Div card = rims_bench_box(20 + 190 * static_cast<float>(i % 5), 20 + 80 * static_cast<float>(i / 5), 170, 64);
    card.style().background = Fill(p.card);
    // Matches the radius given to box_rim below. Change both together, or the rim won't follow the
    // card's corners.
    card.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(10)));
    card = rims ? auto(std::move(card)).child(ui::box_rim(app, 10)) : rims_bench_bordered(std::move(card));
    panel.push_child(into_any_element(std::move(card)));
  }
  root.push_child(into_any_element(std::move(panel)));
  return into_any_element(std::move(root));
}

void rims_bench_frames(benchmark::State& state, bool rims) {
  // Set before open_view, so that no frame of this run is built with the other variant's flag.
  g_rims_bench_rims = rims;
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    tavrolith_ui::theme::Palette p = tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
    // Changed on a local copy before it becomes the global, and for both variants, so that they
    // read the same palette.
    p.rim_style = tavrolith_ui::theme::RimStyle::Glow;
    app.set_global(p);
  });
  const AnyWindowHandle handle = fendrel::testing::open_view<fendrel::testing::Tree>(
      cx, [](auto&) { return fendrel::testing::Tree{&rims_bench_build}; }, Size<Pixels>{px(1200), px(900)});
  std::size_t quads = 0;
  // Draws untimed frames first, so one-off work isn't charged to the timed loop.
  for (int warm = 0; warm < 3; ++warm)
    quads = fendrel::testing::draw_frame(cx, handle, true);
  for (auto _ : state) {
    cx.advance_clock(std::chrono::microseconds(16667));
    quads = fendrel::testing::draw_frame(cx, handle, true);
  }
  state.counters["quads"] = static_cast<double>(quads);
}

void frame_rims(benchmark::State& state) { rims_bench_frames(state, true); }
void frame_borders(benchmark::State& state) { rims_bench_frames(state, false); }

}  // namespace

// Both names appear again in main's ratio call and must stay in step with it.
BENCHMARK(frame_rims)->Name("frame_rims/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame_borders)->Name("frame_borders/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_borders/baseline")
      .ratio("the panel outline, three joins and 50 rimmed cards in the glow palette against one-pixel borders",
             "frame_rims/ours", "frame_borders/baseline");
  return bench::run(reporter);
}

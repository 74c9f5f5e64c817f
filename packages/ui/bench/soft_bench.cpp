// What the soft scroll area costs: scrolling a 10,000-row virtual list in
// a soft area over a wallpaper (frosted fades) at scale 2, one frame per
// 40 pixels, against the same list without it, in the same run on the test
// platform. Aim: at most 1.3 times the baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/virtual_list/virtual_list.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace {

using namespace fendrel;
namespace vl = fendrel_base::virtual_list;

// Times scrolling a long virtual list, once inside a soft area and once bare. Each run of
// soft_bench_frames puts its state on the stack, publishes it through a global pointer, opens a
// window on soft_bench_build and then moves the scroll offset before every timed draw. The list
// and the soft edges share one scroll handle, so a single offset drives both. The row height and
// the viewport size recur in the sizes, the rows, the list style and the scroll limit, and they
// have to agree.
constexpr std::size_t k_soft_bench_rows = 10'000;
constexpr float k_soft_bench_row = 28;

struct SoftBenchOwner {
  int unused = 0;
};

// Holds what must outlive a single build: the list's owner, the scroll handle and the row sizes.
// The tree is rebuilt each frame, and the scroll position would be lost if the handle were made
// there.
struct SoftBenchState {
  std::optional<Entity<SoftBenchOwner>> owner;
  vl::VirtualListScrollHandle handle;
  // One shared, immutable vector with an entry per row, made once per run, so the timed frames
  // don't fill 10,000 sizes again.
  vl::ItemSizes sizes = std::make_shared<const std::vector<Size<Pixels>>>(
      k_soft_bench_rows, Size<Pixels>{px(300), px(k_soft_bench_row)});
  bool soft = true;
};

// The builder is a plain function pointer without captures, so it reaches its state through this.
// It is valid only while soft_bench_frames runs.
SoftBenchState* g_soft_bench = nullptr;

Div soft_bench_row() {
  Div row = div();
  // The height must equal the one in the sizes vector, because the list places rows by those sizes
  // and not by this style.
  row.style().size = SizeRefinement<Length>{Length(relative(1)), Length(px(k_soft_bench_row))};
  row.style().border_widths.bottom = AbsoluteLength(px(1));
  row.style().border_color = Hsla{0, 0, 0.5f, 0.3f};
  return row;
}

vl::VirtualList soft_bench_list(SoftBenchState& s) {
  vl::VirtualList list = vl::virtual_list(*s.owner, ElementId::name(SharedString("bench rows")),
                                          fendrel::layout::Axis::Vertical, s.sizes,
                                          [](SoftBenchOwner&, vl::ItemRange range, Window&, Context<SoftBenchOwner>&) {
                                            std::vector<Div> rows;
                                            // The range is half open and covers the rows the list
                                            // asks for. A 600-pixel viewport holds about 22 rows
                                            // of 28 pixels, so a frame builds a small part of the
                                            // 10,000.
                                            for (std::size_t i = range.start; i < range.end; ++i)
                                              rows.push_back(soft_bench_row());
                                            return rows;
                                          });
  list.style().size = SizeRefinement<Length>{Length(px(300)), Length(px(600))};
  return std::move(list).track_scroll(s.handle);
}

AnyElement soft_bench_build(Window&, App& app) {
  SoftBenchState& s = *g_soft_bench;
  // Created on the first build, where an App is at hand, and kept after that, so every frame
  // passes the list the same entity.
  if (!s.owner)
    s.owner = app.new_entity<SoftBenchOwner>([](Context<SoftBenchOwner>&) { return SoftBenchOwner{}; });
  const tavrolith_ui::theme::Palette& p = app.global<tavrolith_ui::theme::Palette>();
  Div panel = div();
  panel.style().background = Fill(p.center);
  // Both branches use the same panel and the same list. Only the soft_edges wrapper and its radii
  // differ, and that is the cost being measured.
  if (s.soft)
    return into_any_element(std::move(panel).child(
        tavrolith_ui::soft::soft_edges(soft_bench_list(s), s.handle, p.center).top_radius(10).bottom_radius(10)));
  return into_any_element(std::move(panel).child(soft_bench_list(s)));
}

std::shared_ptr<const RenderImage> soft_bench_wallpaper() {
  ImageFrame frame;
  frame.width = 512;
  frame.height = 512;
  frame.pixels.assign(std::size_t{512} * 512 * 4, 0x90);
  std::vector<ImageFrame> frames;
  frames.push_back(std::move(frame));
  return std::make_shared<const RenderImage>(std::move(frames));
}

void soft_bench_frames(benchmark::State& state, bool soft) {
  SoftBenchState s;
  s.soft = soft;
  g_soft_bench = &s;
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    tavrolith_ui::theme::Palette p = tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
    // The glass settings and the image are set for both variants, before the window opens, so the
    // plain list has the same theme around it.
    p.glass = true;
    p.tint = Hsla{0.6f, 0.2f, 0.1f, 0.5f};
    p.center = Hsla{0.6f, 0.1f, 0.2f, 0.6f};
    app.set_global(p);
    app.set_global(tavrolith_ui::soft::GlassImage{soft_bench_wallpaper()});
  });
  const Size<Pixels> size{px(320), px(620)};
  const AnyWindowHandle handle = fendrel::testing::open_view<fendrel::testing::Tree>(
      cx, [](auto&) { return fendrel::testing::Tree{&soft_bench_build}; }, size);
  // Keeps the logical size and doubles the scale, giving 640 × 1240 device pixels. It comes before
  // the warm-up, so those frames already run at the final scale.
  fendrel::testing::test_window(cx, handle).simulate_resize(size, 2.0f);
  std::size_t quads = 0;
  for (int warm = 0; warm < 3; ++warm)
    quads = fendrel::testing::draw_frame(cx, handle, true);
  // The furthest scroll offset: 10,000 × 28 less the 600-pixel viewport is 279,400.
  const float extent = k_soft_bench_rows * k_soft_bench_row - 600;
  float y = 0;
  for (auto _ : state) {
    // Offsets go negative as the list scrolls down. At 40 pixels a frame the end is reached
    // exactly after 6,985 frames, and the next step passes it and starts again from the top. Long
    // runs thus keep scrolling instead of timing a list stuck at its end.
    y -= 40;
    if (-y > extent)
      y = 0;
    ScrollHandle(s.handle.base_handle()).set_offset({px(0), px(y)});
    quads = fendrel::testing::draw_frame(cx, handle, true);
  }
  state.counters["quads"] = static_cast<double>(quads);
  // The state dies with this function, so the pointer is cleared and doesn't dangle.
  g_soft_bench = nullptr;
}

void frame_soft_list(benchmark::State& state) { soft_bench_frames(state, true); }
void frame_plain_list(benchmark::State& state) { soft_bench_frames(state, false); }

}  // namespace

// The names are the keys that main's ratio call uses to find the two timings.
BENCHMARK(frame_soft_list)->Name("frame_soft_list/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame_plain_list)->Name("frame_plain_list/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_plain_list/baseline")
      .ratio("a 10,000-row virtual list scrolled 40 px a frame in a soft area over a wallpaper at scale 2 against "
             "the same list without it (aim: at most 1.3)",
             "frame_soft_list/ours", "frame_plain_list/baseline");
  return bench::run(reporter);
}

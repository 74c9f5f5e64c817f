// What the kit's controls cost against plain divs, in the same run on the
// test platform:
// - a frame of 200 switches and 20 segmented controls whose springs move
//   (every switch flips, and every control picks anew, every 12 frames)
//   against the same trees of plain divs with the same styles; aim: at most
//   1.5 times the baseline;
// - a 36-pixel glass fade at scale 2 with a corner radius (one band per
//   device pixel, two elements each) against the flat gradient fade of the
//   same size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "fendrel/app/app.h"
#include "fendrel/color/background.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/scroll_bar/scroll_bar.h"
#include "tavrolith_components/segmented/segmented.h"
#include "tavrolith_components/switch_/switch.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_ui/soft/glass.h"

namespace {

using namespace fendrel;
namespace kt = tavrolith_components::theme;
using tavrolith_components::ControlSize;

// Times whole frames of the kit's controls and of hand-built div trees that stand for the same
// boxes. Each benchmark passes a builder to bench_frames, which sets up a test app, opens a window
// on that builder, warms it up and then draws one frame per iteration. The builders take no state
// of their own: they derive which switches are on and which segments are picked from a shared
// frame counter, so both sides show the same picture at the same iteration. The main function then
// pairs the timings by benchmark name and reports their ratios.
constexpr int k_bench_switches = 200;
constexpr int k_bench_segmented = 20;
constexpr std::uint64_t k_bench_flip_every = 12;

// A global because the builders are passed as plain function pointers and can't capture anything.
// bench_frames resets it and steps it once per timed frame.
std::uint64_t g_bench_frame = 0;

// Integer division holds the state for 12 frames, and adding i puts neighbours in opposite states.
// Switch 0 is off in frames 0 to 11 and on from frame 12, while switch 1 does the reverse, so half
// of the 200 are on at any time and all of them flip together.
bool bench_on(int i) { return ((g_bench_frame / k_bench_flip_every) + static_cast<std::uint64_t>(i)) % 2 == 1; }
// Moves each control on by one segment every 12 frames and wraps from 2 to 0. Control 2 starts at
// segment 2, and at frame 12 it gets (1 + 2) % 3 = 0. The 3 must match the number of texts in
// bench_texts.
std::size_t bench_pick(int i) {
  return static_cast<std::size_t>((g_bench_frame / k_bench_flip_every + static_cast<std::uint64_t>(i)) % 3);
}

// Built once on first use, so making the strings isn't part of each frame's cost, and both trees
// show the same three labels.
const std::vector<SharedString>& bench_texts() {
  static const std::vector<SharedString> texts{SharedString("Outer panels"), SharedString("Center panel"),
                                               SharedString("Cards")};
  return texts;
}

// Shared by both trees, so wrapping, gap and area are the same on either side of the ratio.
Div bench_grid() {
  return div().display(Display::Flex).flex_wrap(FlexWrap::Wrap).gap(DefiniteLength(px(4))).size(
      Size<Length>{Length(px(1200)), Length(px(900))});
}

AnyElement bench_controls(Window&, App&) {
  Div grid = bench_grid();
  // The switches take ids 0 to 199 and the segmented controls 1000 to 1019, so none collide within
  // the grid. The ids stay the same from frame to frame. The size cast relies on ControlSize
  // having the values 0 to 4, and the plain tree cycles through them in the same way.
  for (int i = 0; i < k_bench_switches; ++i)
    grid.push_child(into_any_element(tavrolith_components::switch_::Switch(ElementId::integer(i), bench_on(i))
                                         .size(static_cast<ControlSize>(i % 5))
                                         .on_toggle([](bool, Window&, App&) {})));
  // The fixed width of 320 is repeated as a literal in bench_plain_segmented. Change both
  // together, or the two trees no longer have the same boxes.
  for (int i = 0; i < k_bench_segmented; ++i)
    grid.push_child(into_any_element(
        tavrolith_components::segmented::SegmentedControl(ElementId::integer(1000 + i), bench_texts())
            .width(tavrolith_components::segmented::SegmentWidth::fixed(320))
            .selected(bench_pick(i))
            .on_pick([](std::size_t, Window&, App&) {})));
  return into_any_element(std::move(grid));
}

// The same boxes as the controls draw, as plain divs with their styles.
Div bench_plain_switch(const kt::Kit& kit, int i) {
  namespace color = kt::color;
  // Size and state come from the same expressions as in bench_controls, so plain switch i matches
  // kit switch i.
  const ControlSize size = static_cast<ControlSize>(i % 5);
  const bool on = bench_on(i);
  const auto m = tavrolith_components::switch_::compact_metrics(size);
  // Asks for the idle place of the current state, so the plain thumb jumps to its new side on a
  // flip. The moving springs are therefore a cost of the kit side alone.
  const auto place = tavrolith_components::switch_::thumb_place(false, size, tavrolith_components::ControlState::Idle, on);
  const Hsla ink = kit.named(color::ink);
  Div shade = div();
  shade.style().position = Position::Absolute;
  shade.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
  // Half the track's height as the radius gives fully rounded ends, here and on the track itself.
  shade.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(m.track_height / 2)));
  shade.style().background = Fill(linear_gradient(180, linear_color_stop(ink.with_alpha(0), 0),
                                                  linear_color_stop(ink.with_alpha(0.2f), 1)));
  Div gloss = div();
  gloss.style().position = Position::Absolute;
  gloss.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
  gloss.style().background = Fill(linear_gradient(180, linear_color_stop(kit.named(color::thumb_highlight), 0),
                                                  linear_color_stop(kit.named(color::thumb_highlight_end), 1)));
  Div thumb = div();
  StyleRefinement& th = thumb.style();
  // Out of the flex flow, with its offsets taken from the metrics, so a flip changes only the
  // position and colours and never the layout around it.
  th.position = Position::Absolute;
  th.inset.top = Length(px(place.top));
  th.inset.left = Length(px(place.left));
  th.size = SizeRefinement<Length>{Length(px(place.width)), Length(px(place.height))};
  th.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(place.radius)));
  th.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(0.5f)));
  th.border_color = kit.named(color::thumb_highlight);
  th.background = Fill(kit.named(on ? color::thumb_on : color::thumb_off));
  th.box_shadow = kit.elevation.thumb();
  Div track = div();
  StyleRefinement& t = track.style();
  // The shade and the thumb are absolute children, and this makes the track the box their insets
  // are measured from.
  t.position = Position::Relative;
  t.size = SizeRefinement<Length>{Length(px(m.track_width)), Length(px(m.track_height))};
  t.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(m.track_height / 2)));
  t.background = Fill(kit.named(on ? color::track_on : color::track_off));
  t.box_shadow = on ? kit.elevation.track_on() : kit.elevation.track_off();
  Div slot = div().display(Display::Flex).align_items(AlignItems::Center).flex_shrink(0.0f);
  slot.style().size.height = Length(px(m.track_height));
  // The nesting is outer, slot, track, then shade and thumb side by side, with the gloss inside
  // the thumb. That makes six divs per switch, or 1,200 for the 200 in a frame.
  return div().display(Display::Flex).child(std::move(slot).child(
      std::move(track).child(std::move(shade)).child(std::move(thumb).child(std::move(gloss)))));
}

Div bench_plain_segmented(const kt::Kit& kit, int i) {
  namespace color = kt::color;
  // The 320 pixels less 2 of padding on each side leave 316, so each of the three segments is
  // about 105.33 wide.
  const float w = (320.0f - 4) / 3;
  Div root = tavrolith_components::kit::text_style(div(), kit, kit.body_text());
  StyleRefinement& r = root.style();
  r.position = Position::Relative;
  r.display = Display::Flex;
  r.align_items = AlignItems::Center;
  r.size = SizeRefinement<Length>{Length(px(320)), Length(px(28))};
  r.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(2)));
  r.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(14)));
  r.background = Fill(kit.named(color::hover_fill));
  Div indicator = div();
  StyleRefinement& s = indicator.style();
  s.position = Position::Absolute;
  s.inset.top = Length(px(2));
  // Adds the left padding to the segment's offset. For pick 2 that is 2 × 105.33 + 2 = 212.67, and
  // the indicator ends at 318, just inside the right padding.
  s.inset.left = Length(px(w * static_cast<float>(bench_pick(i)) + 2));
  s.size = SizeRefinement<Length>{Length(px(w)), Length(px(24))};
  s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
  s.background = Fill(kit.named(color::indicator_fill));
  s.box_shadow = kit.elevation.raised();
  // Moves root into a temporary and calls child on that, so the assignment doesn't read from the
  // object it writes to. The loop below does the same for each segment.
  root = auto(std::move(root)).child(std::move(indicator));
  for (const SharedString& text : bench_texts()) {
    Div segment = div();
    StyleRefinement& g = segment.style();
    g.position = Position::Relative;
    g.display = Display::Flex;
    g.flex_grow = 1.0f;
    // A zero basis, equal growth and a minimum width of 0 split the row into equal thirds whatever
    // the label lengths, which is what w assumes for the indicator. Without the zero minimum a
    // long label could widen its segment.
    g.flex_basis = Length(relative(0));
    g.min_size.width = Length(px(0));
    g.size.height = Length(px(24));
    g.padding.left = DefiniteLength(px(12));
    g.padding.right = DefiniteLength(px(12));
    g.align_items = AlignItems::Center;
    g.justify_content = AlignContent::Center;
    g.text.color = kit.named(color::text_secondary);
    root = auto(std::move(root)).child(std::move(segment).child(div().truncate().child(text)));
  }
  return root;
}

AnyElement bench_plain(Window&, App& app) {
  // Reads the active kit on each build, so it counts on the kt::activate call that bench_frames
  // makes before it opens the window.
  const kt::Kit& kit = *app.global<kt::Active>().kit;
  Div grid = bench_grid();
  for (int i = 0; i < k_bench_switches; ++i)
    grid.push_child(into_any_element(bench_plain_switch(kit, i)));
  for (int i = 0; i < k_bench_segmented; ++i)
    grid.push_child(into_any_element(bench_plain_segmented(kit, i)));
  return into_any_element(std::move(grid));
}

std::shared_ptr<const RenderImage> bench_wallpaper() {
  ImageFrame frame;
  frame.width = 256;
  frame.height = 256;
  // Four bytes per pixel, 262,144 in all, filled with one value, so the image is a single flat
  // colour.
  frame.pixels.assign(std::size_t{256} * 256 * 4, 0x90);
  std::vector<ImageFrame> frames;
  frames.push_back(std::move(frame));
  return std::make_shared<const RenderImage>(std::move(frames));
}

AnyElement bench_glass(Window&, App&) {
  // Static, so the image is made on the first build and the same one is used in every later frame.
  // Otherwise each timed frame would pay for filling a new wallpaper.
  static const tavrolith_ui::soft::GlassSource source{bench_wallpaper(), Hsla{0.6f, 0.1f, 0.2f, 0.5f}};
  Div fade = div().position(Position::Relative).size(Size<Length>{Length(px(400)), Length(px(36))});
  // Moves each returned element into the fade. By the count at the top of the file, 36 pixels at
  // scale 2 make 72 bands and so 144 elements.
  for (AnyElement& e : tavrolith_ui::soft::glass_fade(source, true, 1, 36, 10, 2))
    fade.push_child(std::move(e));
  return into_any_element(div().child(std::move(fade)));
}

AnyElement bench_flat(Window&, App&) {
  // Uses the glass source's tint, the same 36-pixel height and the same radius of 10, so the two
  // fades differ in how they are painted and not in their area.
  Div fade = tavrolith_components::scroll_bar::scroll_edges(true, 36, Hsla{0.6f, 0.1f, 0.2f, 0.5f}, px(10));
  fade.style().size.height = Length(px(36));
  return into_any_element(div().position(Position::Relative).size(Size<Length>{Length(px(400)), Length(px(36))}).child(
      std::move(fade)));
}

void bench_frames(benchmark::State& state, AnyElement (*build)(Window&, App&), Size<Pixels> size) {
  fendrel::testing::TestAppContext cx;
  // The components and the theme are set up before the window opens, because the builders depend
  // on them as soon as a frame is built.
  cx.update([](App& app) {
    fendrel_component::init(app);
    kt::activate(kt::KitKind::Tavrolith, true, tavrolith_components::typeface::Typeface::Theme,
                 tavrolith_components::typeface::Typeface::Theme, app);
  });
  const AnyWindowHandle handle = fendrel::testing::open_view<fendrel::testing::Tree>(
      cx, [build](auto&) { return fendrel::testing::Tree{build}; }, size);
  // The benchmark library can call this function several times while it settles on an iteration
  // count. The reset makes each call start from the same states.
  g_bench_frame = 0;
  std::size_t quads = 0;
  // The counter and the clock stand still here. These frames absorb first-use work, so that it
  // stays out of the timed loop.
  for (int warm = 0; warm < 3; ++warm)
    quads = fendrel::testing::draw_frame(cx, handle, true);
  for (auto _ : state) {
    // Stepped before the draw, so the twelfth iteration is the first to show flipped states. With
    // the clock moving about a sixtieth of a second per frame, that leaves the springs some 200 ms
    // between flips.
    ++g_bench_frame;
    cx.advance_clock(std::chrono::microseconds(16667));
    quads = fendrel::testing::draw_frame(cx, handle, true);
  }
  // The count from the last frame drawn, not an average. It shows how much each side paints when
  // the times are compared.
  state.counters["quads"] = static_cast<double>(quads);
}

void frame_kit_controls(benchmark::State& state) { bench_frames(state, &bench_controls, {px(1200), px(900)}); }
void frame_plain_divs(benchmark::State& state) { bench_frames(state, &bench_plain, {px(1200), px(900)}); }
void frame_glass_fade(benchmark::State& state) { bench_frames(state, &bench_glass, {px(400), px(60)}); }
void frame_flat_fade(benchmark::State& state) { bench_frames(state, &bench_flat, {px(400), px(60)}); }

}  // namespace

// The names here are repeated in main's ratio calls, so rename them in both places. UseRealTime
// makes the library measure by wall clock instead of CPU time.
BENCHMARK(frame_kit_controls)->Name("frame_kit_controls/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame_plain_divs)->Name("frame_plain_divs/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame_glass_fade)->Name("frame_glass_fade/ours")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(frame_flat_fade)->Name("frame_flat_fade/baseline")->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv first. Whatever is left counts as unrecognized and
  // ends the program before anything is timed.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMicrosecond, bench::Per::Iteration, "µs per frame", "frame_plain_divs/baseline")
      .ratio("200 switches and 20 segmented controls with moving springs against the same plain divs (aim: at most "
             "1.5)",
             "frame_kit_controls/ours", "frame_plain_divs/baseline")
      .ratio("a 36 px glass fade at scale 2 with a radius against the flat gradient fade", "frame_glass_fade/ours",
             "frame_flat_fade/baseline");
  return bench::run(reporter);
}

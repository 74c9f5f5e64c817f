// Panel rims: pass counts and factors, line widths, the colour solver over
// plain surfaces and over a wallpaper (with sampling outside the picture),
// run merging, the glint's run and end, box rims, the outline's fillets,
// and the join registry across windows.
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/test_app_context.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::components {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;
using theme::RimStyle;

using RimHook = std::function<void(Bounds<Pixels>, Window&, App&)>;

// A window whose 200 × 120 canvas at (20, 20) runs `hook` in its paint.
std::unique_ptr<PointerWindow> rim_window(std::shared_ptr<RimHook> hook, std::function<void(App&)> setup = {}) {
  // The flag sits behind a shared pointer because this lambda is not mutable and may be copied,
  // yet every copy has to see that the setup has run.
  return std::make_unique<PointerWindow>([hook, setup, done = std::make_shared<bool>(false)](Window&, App& app) {
    // Setup runs on the first build only; repeating it on a rebuild would set its globals again
    // behind the test's back.
    if (setup && !std::exchange(*done, true))
      setup(app);
    auto c = canvas([](Bounds<Pixels>, Window&, App&) {},
                    [hook](Bounds<Pixels> b, NoState&, Window& window, App& app) { (*hook)(b, window, app); });
    c.style().size = SizeRefinement<Length>{Length(px(200)), Length(px(120))};
    Div frame = div();
    frame.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(20)));
    return into_any_element(std::move(frame).child(std::move(c)));
  });
}

// Builds a one-frame picture of a single colour, given in blue, green, red, alpha order. A nonzero
// `bytes` replaces the buffer length that the size calls for, so 4 × 4 with 4 bytes claims sixteen
// pixels and holds one.
std::shared_ptr<const RenderImage> rim_picture(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> bgra,
                                               std::size_t bytes = 0) {
  ImageFrame frame;
  frame.width = w;
  frame.height = h;
  // Widening the width first keeps the whole product in size_t instead of 32 bits.
  const std::size_t n = bytes ? bytes : std::size_t{w} * h * 4;
  frame.pixels.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    frame.pixels[i] = bgra[i % 4];
  std::vector<ImageFrame> frames;
  frames.push_back(std::move(frame));
  return std::make_shared<const RenderImage>(std::move(frames));
}

TEST(RimStyles, PassesFactorsAndLineWidths) {
  EXPECT_EQ(rim_passes(RimStyle::Soft), 2u) << "\"line\", also read from \"soft\"";
  EXPECT_EQ(rim_passes(RimStyle::Hairline), 1u);
  EXPECT_EQ(rim_passes(RimStyle::Etched), 2u);
  EXPECT_EQ(rim_passes(RimStyle::Sheen), 2u);
  EXPECT_EQ(rim_passes(RimStyle::Glow), 24u);
  EXPECT_FLOAT_EQ(rim_factor(RimStyle::Soft, 0), 1);
  EXPECT_FLOAT_EQ(rim_factor(RimStyle::Soft, 1), 0.4f);
  EXPECT_FLOAT_EQ(rim_factor(RimStyle::Glow, 0), 0.6f);
  // Both ends of the glow fit 0.6 · ((24 − pass) / 24)^1.5: pass 0 gives 0.6 and pass 23 about
  // 0.0051, so the last line is barely visible.
  EXPECT_NEAR(rim_factor(RimStyle::Glow, 23), 0.6f * std::pow(1.0f / 24, 1.5f), 1e-6);
  struct Case {
    float scale, line;
  };
  // A line covers whole device pixels. Scale 1.75 gives two of them, 2 / 1.75 ≈ 1.14 logical,
  // while 1.5 gives one, 1 / 1.5 ≈ 0.67, so a half does not round up. A scale of zero or NaN falls
  // back to a width of 1.
  for (const Case c : {Case{1, 1}, Case{1.5f, 1 / 1.5f}, Case{2, 1}, Case{1.75f, 2 / 1.75f}, Case{3, 1},
                       Case{0, 1}, Case{NAN, 1}})
    EXPECT_FLOAT_EQ(rim_line(c.scale), c.line) << c.scale;
  // Snapping rounds in device pixels and scales back: 10.3 · 2 = 20.6 becomes 21, which is 10.5;
  // at 1.5, 15.45 becomes 15, which is 10.
  EXPECT_FLOAT_EQ(rim_snap(10.3f, 2), 10.5f);
  EXPECT_FLOAT_EQ(rim_snap(10.3f, 1.5f), std::round(10.3f * 1.5f) / 1.5f);
}

// Builds a rim by hand, without a window or a picture, so that the solver sees only flat greys. On
// each side the middle colour is opaque and its two neighbours are clear; the greys differ
// slightly from the base, as a panel's surfaces would.
Rim rim_plain(bool dark, RimStyle style) {
  Rim rim;
  rim.base = Hsla{0, 0, dark ? 0.1f : 0.9f, 1};
  rim.light = Hsla{0, 0, 0.98f, 1};
  rim.outside = {Hsla{0, 0, 0, 0}, Hsla{0, 0, dark ? 0.12f : 0.92f, 1}, Hsla{0, 0, 0, 0}};
  rim.inside = {Hsla{0, 0, 0, 0}, Hsla{0, 0, dark ? 0.15f : 0.96f, 1}, Hsla{0, 0, 0, 0}};
  rim.dark = dark;
  rim.style = style;
  rim.sheen_length = 1000;
  return rim;
}

TEST(RimInk, SolvesAgainstBothSidesAndQuantises) {
  const Rim dark = rim_plain(true, RimStyle::Soft);
  const Hsla lit = dark.ink(0, {px(10), px(10)}, 1);
  EXPECT_EQ(lit.l, 0.98f) << "a dark palette's light line";
  EXPECT_GT(lit.a, 0);
  // A whole number after multiplying by 510 means that the alpha lies on a step. Coarse steps let
  // neighbouring pixels come out equal, which the run merging below relies on.
  EXPECT_FLOAT_EQ(std::round(lit.a * 510), lit.a * 510) << "alpha in 1/510 steps";
  // The second pass has factor 0.4. Both alphas are rounded separately, so the ratio is not exact,
  // and two steps of 1/510, about 0.004, are allowed.
  EXPECT_NEAR(dark.ink(1, {px(10), px(10)}, 1).a, std::round(lit.a * 0.4f * 510) / 510, 2.0f / 510);
  const Rim light = rim_plain(false, RimStyle::Soft);
  const Hsla line = light.ink(0, {px(10), px(10)}, 0);
  EXPECT_EQ(line.l, 0) << "a light palette darkens with black";
  EXPECT_GT(line.a, 0);
  // Etched: a dark line, then a light one.
  const Rim etched = rim_plain(true, RimStyle::Etched);
  EXPECT_EQ(etched.ink(0, {px(10), px(10)}, 1).l, 0);
  EXPECT_EQ(etched.ink(1, {px(10), px(10)}, 1).l, 0.98f);
  // Sheen: brightest near the window's corners.
  const Rim sheen = rim_plain(true, RimStyle::Sheen);
  EXPECT_GT(sheen.ink(0, {px(0), px(0)}, 1).a, sheen.ink(0, {px(250), px(250)}, 1).a);
  // The same colour over a flat stretch merges into one run.
  const Stop flat[] = {{0, 0}};
  // A profile that never changes gives one run for the whole 400, however many device pixels that
  // is.
  EXPECT_EQ(dark.down(0, flat, 5, 0, 400, 2).size(), 1u);
  // This profile holds 1 up to 2, falls to 0 at 12 and stays there, so the runs are short in the
  // slope and the long rest can merge.
  const Stop lit_top[] = {{0, 1}, {2, 1}, {12, 0}};
  const std::vector<ColorRun> runs = etched.down(1, lit_top, 5, 0, 400, 1);
  EXPECT_GT(runs.size(), 2u) << "one device pixel where the profile changes";
  EXPECT_EQ(runs.back().to, 400);
  // Runs must meet exactly: a gap would break the line, and an overlap would paint a translucent
  // colour twice.
  for (std::size_t i = 1; i < runs.size(); ++i)
    EXPECT_EQ(runs[i].from, runs[i - 1].to);
  // A NaN or infinite end leaves no finite stretch to divide, so the answer is no runs at all.
  EXPECT_TRUE(dark.down(0, flat, 5, NAN, 400, 1).empty());
  EXPECT_TRUE(dark.down(0, flat, 5, 0, INFINITY, 1).empty());
}

TEST(RimInk, SlicesOfBoxes) {
  const Rim line = rim_plain(true, RimStyle::Soft);
  // A plain line needs just two slices, which meet at the middle, (10 + 110) / 2 = 60, and take
  // their colours at the box's two ends.
  const std::vector<Slice> two = line.slices(10, 110, 1);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].sample, 10);
  EXPECT_EQ(two[0].to, 60);
  EXPECT_EQ(two[1].sample, 110);
  const Rim sheen = rim_plain(true, RimStyle::Sheen);
  // Sheen varies along the edge, so it is cut into strips: 100 / 12 is 8.33, hence eight full ones
  // and a ninth from 96 to 100.
  const std::vector<Slice> strips = sheen.slices(0, 100, 1);
  ASSERT_EQ(strips.size(), 9u) << "12 wide, the last cut";
  // The outer strips reach far past the box, so no part of the edge is left without a colour.
  EXPECT_EQ(strips.front().from, -1'000'000.0f);
  EXPECT_EQ(strips.back().to, 1'000'000.0f);
  // Strips are sampled at their middle: the second spans 12 to 24, hence 18.
  EXPECT_EQ(strips[1].sample, 18);
}

// Over a red wallpaper a dark palette's rim takes a reddish light (hue in
// 5-degree steps, saturation at most 0.5); a light palette's line stays
// black. Any picture size, short pixel data and NaN bounds read nothing
// outside the picture.
TEST(RimInk, WallpaperTintAndSafeSampling) {
  Rim dark = rim_plain(true, RimStyle::Soft);
  dark.picture = rim_picture(8, 8, {0, 0, 255, 255});
  dark.picture_bounds = {{px(0), px(0)}, {px(400), px(300)}};
  const Hsla red = dark.ink(0, {px(100), px(100)}, 1);
  EXPECT_NEAR(red.h, 0, 1e-6);
  // The picture is pure red with saturation 1, so 0.5 here is the cap at work.
  EXPECT_FLOAT_EQ(red.s, 0.5f);
  // 72 steps of 5 degrees make the full circle of 360.
  EXPECT_FLOAT_EQ(std::round(red.h * 72), red.h * 72);
  Rim light = dark;
  light.dark = false;
  EXPECT_EQ(light.ink(0, {px(100), px(100)}, 0).l, 0);
  EXPECT_EQ(light.ink(0, {px(100), px(100)}, 0).s, 0);

  Rim odd = dark;
  // A zero asks for the full buffer. The short ones hold 4 of 64 bytes, and 3 bytes, less than a
  // single pixel.
  for (const auto& [w, h, bytes] :
       {std::tuple<std::uint32_t, std::uint32_t, std::size_t>{1, 1, 0}, {4, 4, 4}, {3, 1, 0}, {2, 2, 3}}) {
    odd.picture = rim_picture(w, h, {0, 0, 255, 255}, bytes);
    // Besides ordinary bounds these are NaN, an empty size that would divide by zero, and a tiny
    // size far away, where 1e30 / 1e-30 overflows a float.
    for (const Bounds<Pixels> bounds : {Bounds<Pixels>{{px(0), px(0)}, {px(400), px(300)}},
                                        Bounds<Pixels>{{px(NAN), px(NAN)}, {px(NAN), px(NAN)}},
                                        Bounds<Pixels>{{px(0), px(0)}, {px(0), px(0)}},
                                        Bounds<Pixels>{{px(-1e30f), px(1e30f)}, {px(1e-30f), px(1e-30f)}}}) {
      odd.picture_bounds = bounds;
      for (const Point<Pixels> at : {Point<Pixels>{px(5), px(5)}, {px(-1e9f), px(1e9f)}, {px(NAN), px(NAN)}}) {
        const Hsla c = odd.ink(0, at, 1);
        EXPECT_TRUE(std::isfinite(c.h) && std::isfinite(c.s) && std::isfinite(c.l) && std::isfinite(c.a))
            << w << "×" << h;
      }
    }
  }
}

TEST(RimMake, OffAtZeroAndTheGlintRunsOnce) {
  auto results = std::make_shared<std::vector<std::optional<float>>>();
  auto made = std::make_shared<int>(0);
  auto strength = std::make_shared<float>(1);
  auto hook = std::make_shared<RimHook>([=](Bounds<Pixels>, Window& window, App& app) {
    // The palette is copied, so changing the strength touches this paint only and leaves the
    // application's global alone.
    theme::Palette p = app.global<theme::Palette>();
    p.rim = *strength;
    const Hsla clear{0, 0, 0, 0};
    // A rim that is off comes back empty and adds nothing to either record, which is why the
    // checks below compare counts instead of the last result.
    if (const std::optional<Rim> rim = Rim::make(p, {clear, p.outer, clear}, {clear, p.center, clear}, window, app)) {
      ++*made;
      results->push_back(rim->glint);
    }
  });
  auto win = rim_window(hook, [](App& app) {
    app.set_global(theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, true));
  });
  ASSERT_FALSE(results->empty());
  EXPECT_FALSE(results->back()) << "no glint set";
  *strength = 0;
  const int before = *made;
  win->frame();
  EXPECT_EQ(*made, before) << "rim 0 is off";
  *strength = -1;
  win->frame();
  EXPECT_EQ(*made, before) << "below 0 is off";
  *strength = 1;
  // A start in the future: the glint waits at −70.
  win->cx.update([](App& app) { app.set_global(Glint{app.background_executor().now() + std::chrono::seconds(5)}); });
  win->frame();
  ASSERT_TRUE(results->back());
  EXPECT_FLOAT_EQ(*results->back(), -70);
  win->cx.update([](App& app) { app.set_global(Glint{app.background_executor().now()}); });
  win->frame();
  ASSERT_TRUE(results->back());
  win->advance(std::chrono::milliseconds(1200), std::chrono::milliseconds(100));
  EXPECT_FALSE(results->back()) << "over after 1.1 s";
  // A finished glint has to stop asking for frames, or an idle window would keep redrawing.
  const bool wants = fendrel::testing::in_window(win->cx, win->handle,
                                                 [](Window& window, App&) { return window.needs_frame(); });
  EXPECT_FALSE(wants) << "and no more frames asked for";
}

// Counts the quads that draw only a border: a top border wider than zero around a fully
// transparent fill. Filled surfaces are left out.
std::size_t rim_outline_quads(const Scene& scene) {
  std::size_t n = 0;
  for (const Quad& q : scene.quads())
    n += q.border_widths.top.value() > 0 && q.background.solid.a == 0;
  return n;
}

TEST(RimElements, BoxRimsNeverSheenOrGlowAndTheOutlineKeepsItsFillets) {
  std::size_t counts[3] = {};
  const RimStyle styles[3] = {RimStyle::Soft, RimStyle::Sheen, RimStyle::Glow};
  for (int k = 0; k < 3; ++k) {
    PointerWindow win([style = styles[k]](Window&, App& app) {
      theme::Palette p = theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, true);
      p.rim_style = style;
      app.set_global(p);
      Div card = div();
      card.style().size = SizeRefinement<Length>{Length(px(160)), Length(px(80))};
      card.style().position = Position::Relative;
      return into_any_element(std::move(card).child(box_rim(app, 10)));
    });
    counts[k] = rim_outline_quads(win.scene());
  }
  // Without this check the two comparisons after it would also hold if no style painted anything.
  EXPECT_GT(counts[0], 0u);
  EXPECT_EQ(counts[1], counts[0]) << "sheen painted as line";
  EXPECT_EQ(counts[2], counts[0]) << "glow painted as line";

  // The panel outline: with rim 0 only the two corner fillets; "glow"
  // paints 24 lines, "hairline" one.
  std::size_t lines[3] = {};
  std::size_t fillets[3] = {};
  std::size_t paths[3] = {};
  const std::pair<RimStyle, float> outlines[3] = {{RimStyle::Soft, 0}, {RimStyle::Glow, 1}, {RimStyle::Hairline, 1}};
  for (int k = 0; k < 3; ++k) {
    PointerWindow win([o = outlines[k]](Window&, App& app) {
      theme::Palette p = theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, true);
      p.rim_style = o.first;
      p.rim = o.second;
      app.set_global(p);
      Div panel = div();
      panel.style().size = SizeRefinement<Length>{Length(px(300)), Length(px(200))};
      panel.style().position = Position::Relative;
      panel.style().margin = EdgesRefinement<Length>::all(Length(px(20)));
      return into_any_element(std::move(panel).child(panel_notches(app)));
    });
    paths[k] = win.scene().paths().size();
    // A fillet: a ring of radius 12 + 6 around its circle's centre, clipped
    // to its 12 × 12 square.
    for (const Quad& q : win.scene().quads())
      if (q.corner_radii.top_left.value() == 18 && q.border_widths.top.value() == 6 &&
          q.content_mask.bounds.size.width.value() == 12 && q.content_mask.bounds.size.height.value() == 12)
        ++fillets[k];
    // Lines are told apart by their x, and a set counts a line split into several runs down the
    // side once. The filter takes visible borderless quads at most one pixel wide, with 0.01 for
    // rounding, whose lower end passes y = 100, well down the panel's sides.
    std::set<float> xs;
    for (const Quad& q : win.scene().quads())
      if (q.border_widths.top.value() == 0 && q.bounds.size.width.value() <= 1.01f && q.background.solid.a > 0 &&
          q.bounds.origin.y.value() + q.bounds.size.height.value() > 100)
        xs.insert(q.bounds.origin.x.value());
    lines[k] = xs.size();
  }
  EXPECT_EQ(fillets[0], 2u) << "rim 0 keeps the fillets";
  EXPECT_EQ(paths[0], 0u) << "drawn as quads, which the first frame needs anyway";
  EXPECT_EQ(lines[0], 0u);
  // 24 lines each side; the deepest may solve to nothing and is not drawn.
  EXPECT_LE(lines[1], 48u);
  // The lower limit lets four of the 48 lines vanish, two for each side.
  EXPECT_GE(lines[1], 44u);
  EXPECT_EQ(lines[2], 2u) << "one line each side";
}

TEST(RimJoins, EachPanelTakesOnlyItsOwnWindowsJoinsOfItsFrame) {
  const WindowId a{1, 1};
  const WindowId b{2, 1};
  // The registry outlives a single test, so both windows are cleared first; the pending counts
  // below would otherwise include leftovers. The calls matter for their effect, so the results are
  // discarded.
  static_cast<void>(joins::take(a, 0));
  static_cast<void>(joins::take(b, 0));
  joins::add({10, 20, 0, true, true, a, 5});
  joins::add({30, 40, 1, true, true, a, 4});
  joins::add({50, 60, 2, true, true, b, 9});
  // Taking for frame 5 returns the join from 10 to 20, drops window a's join of frame 4 and leaves
  // window b's alone.
  const std::vector<Join> mine = joins::take(a, 5);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].start, 10);
  EXPECT_EQ(joins::pending(), 1u) << "window a's older join dropped, b's kept";
  EXPECT_TRUE(joins::take(a, 6).empty());
  EXPECT_EQ(joins::take(b, 9).size(), 1u);
  EXPECT_EQ(joins::pending(), 0u);
  // Each join carries another frame number and none is taken in between, so only the registry's
  // own limit can hold the count down.
  for (std::size_t i = 0; i < joins::k_max_joins + 10; ++i)
    joins::add({0, 1, 0, false, false, b, i});
  EXPECT_EQ(joins::pending(), joins::k_max_joins) << "bounded";
  static_cast<void>(joins::take(b, 0));
}

}  // namespace
}  // namespace tavrolith_ui::components

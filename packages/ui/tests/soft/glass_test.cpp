// Frosted fades: which surfaces show the wallpaper, the bands' heights,
// insets and opacities, a fade drawn over a wallpaper, and the ends of the
// three kinds of scroll handle.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/view/view.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/soft/scroll_ends.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::soft {
namespace {

using namespace fendrel;

// The picture has one frame of four bytes per pixel, all with the same value, so the tests can
// only depend on its size. `std::size_t{w}` comes first so that the whole product is computed in
// `std::size_t` rather than in 32 bits. A 16000 × 1 picture takes 64000 bytes.
std::shared_ptr<const RenderImage> wallpaper(std::uint32_t w, std::uint32_t h) {
  ImageFrame frame;
  frame.width = w;
  frame.height = h;
  frame.pixels.assign(std::size_t{w} * h * 4, 0x80);
  std::vector<ImageFrame> frames;
  frames.push_back(std::move(frame));
  return std::make_shared<const RenderImage>(std::move(frames));
}

// The surfaces and the tint all have an alpha below 1, which a surface needs to count as glass.
// Their lightness and alpha differ from one another, so a result computed from the wrong surface
// does not compare equal.
theme::Palette glass_palette() {
  theme::Palette p = theme::Palette::for_theme(theme::ThemeChoice::Tavrolith, true);
  p.glass = true;
  p.tint = Hsla{0.6f, 0.2f, 0.1f, 0.5f};
  p.center = Hsla{0.6f, 0.1f, 0.2f, 0.6f};
  p.outer = Hsla{0.6f, 0.1f, 0.15f, 0.4f};
  p.card = Hsla{0.6f, 0.1f, 0.3f, 0.7f};
  return p;
}

TEST(GlassUnder, OnlyTranslucentGlassSurfacesOverAWallpaper) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    const theme::Palette p = glass_palette();
    // The palette goes in before any picture, so the first check fails to find glass for one
    // reason alone: there is no `GlassImage` global.
    app.set_global(p);
    EXPECT_FALSE(glass_under(p.center, app)) << "no wallpaper yet";
    app.set_global(GlassImage{wallpaper(4, 4)});
    const std::optional<GlassSource> center = glass_under(p.center, app);
    // An ASSERT, because the next line reads through the optional.
    ASSERT_TRUE(center);
    // The source's tint is the surface laid over the palette's tint, as one flattened colour.
    EXPECT_EQ(center->tint, tavrolith_components::kit::over(p.center, p.tint));
    EXPECT_EQ(glass_under(p.outer, app)->tint, tavrolith_components::kit::over(p.outer, p.tint));
    // A card lies on the center surface, so its tint has three layers: the card over the center
    // over the palette's tint. Leaving the middle one out gives another colour.
    EXPECT_EQ(glass_under(p.card, app)->tint,
              tavrolith_components::kit::over(p.card, tavrolith_components::kit::over(p.center, p.tint)));
    EXPECT_FALSE(glass_under(p.center.with_alpha(1), app)) << "opaque";
    // Moves the lightness to the next float up by adding one to its bits. Surfaces are recognised
    // by exact equality, so even the smallest possible difference in one channel makes a colour no
    // surface at all. The copies through `memcpy` read and write the bits without breaking the
    // aliasing rules.
    Hsla near = p.center;
    std::uint32_t bits;
    std::memcpy(&bits, &near.l, 4);
    ++bits;
    std::memcpy(&near.l, &bits, 4);
    EXPECT_FALSE(glass_under(near, app)) << "one bit off";
    // The wallpaper stays in place here, so the result hangs on the palette's `glass` flag alone.
    theme::Palette off = p;
    off.glass = false;
    app.set_global(off);
    EXPECT_FALSE(glass_under(p.center, app)) << "the glass look is off";
    // Puts the glass palette back first; otherwise the check of an empty `GlassImage` would pass
    // because of the flag.
    app.set_global(p);
    app.set_global(GlassImage{});
    EXPECT_FALSE(glass_under(p.center, app)) << "the global holds no picture";
  });
}

TEST(GlassBands, HeightsFollowTheFormula) {
  // `fade`, `radius` and `scale` go in; `count` and `step` are expected back. `step` is the height
  // of the first band, since the last one may be cut short: a fade of 5 in steps of 2 gives 0–2,
  // 2–4 and 4–5.
  struct Case {
    float fade, radius, scale;
    std::size_t count;
    float step;
  };
  // The steps start from 2 logical pixels with square corners and 1 with a radius, rounded to
  // whole device pixels. At scale 1.5 with a radius, 1 × 1.5 rounds to 2 device pixels, a step of
  // 2 ÷ 1.5 = 1.333, and 24 ÷ 1.333 gives 18 bands.
  const Case cases[] = {
      {24, 0, 1, 12, 2},     {24, 0, 1.5f, 12, 2},  {24, 6, 1, 24, 1},
      {36, 8, 2, 36, 1},     {36, 0, 2, 18, 2}, {5, 0, 1, 3, 2},
      {24, 6, 1.5f, 18, 2.0f / 1.5f},
      // Bad scales count as 1, bad lengths give no bands.
      {24, 0, 0, 12, 2},     {24, 0, NAN, 12, 2},   {NAN, 0, 1, 0, 0}, {-5, 0, 1, 0, 0}, {0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<GlassBand> bands = glass_bands(1, c.fade, c.radius, c.scale, 0.5f);
    // Stops the test on a wrong count, since the lines below index the first and the last band.
    ASSERT_EQ(bands.size(), c.count) << c.fade << " " << c.radius << " " << c.scale;
    if (bands.empty())
      continue;
    EXPECT_FLOAT_EQ(bands[0].end - bands[0].start, c.step);
    EXPECT_FLOAT_EQ(bands.back().end, c.fade) << "the last band stops at the fade's end";
  }
  // In steps of 2 this fade would need 5 × 10¹¹ bands. The cap keeps a huge length from becoming a
  // huge allocation.
  EXPECT_EQ(glass_bands(1, 1e12f, 0, 1, 0.5f).size(), k_max_glass_bands);
}

TEST(GlassBands, InsetsFollowTheCornerAndOpacitiesCoverK) {
  const std::vector<GlassBand> round = glass_bands(1, 24, 6, 1, 0.5f);
  for (const GlassBand& b : round) {
    // The inset is taken at the middle of a band. On a circle of radius 6, the band 0–1 has its
    // middle at 0.5 and an inset of 6 − √(36 − 5.5²) ≈ 3.60; the band 1–2 gives about 2.03. From a
    // depth of 6 on, the side is straight and the inset is 0.
    const float mid = (b.start + b.end) / 2;
    if (mid >= 6)
      EXPECT_EQ(b.inset, 0);
    else
      EXPECT_NEAR(b.inset, 6 - std::sqrt(36 - (6 - mid) * (6 - mid)), 1e-5);
  }
  EXPECT_GT(round[0].inset, round[1].inset);
  // A radius far beyond the fade insets every band by nearly all of it,
  // never by a number that is not one.
  for (const float huge : {1e30f, 3e38f})
    for (const GlassBand& b : glass_bands(1, 24, huge, 2, 0.5f)) {
      // The square of either radius overflows a float, so the plain circle formula would subtract
      // infinity from infinity and yield NaN.
      EXPECT_TRUE(std::isfinite(b.inset)) << huge;
      EXPECT_GE(b.inset, 0) << huge;
      EXPECT_LE(b.inset, huge) << huge;
      // Next to such a radius the depth of a band vanishes in rounding, so the band sits at the
      // very start of the arc, where the inset is close to the whole radius.
      EXPECT_GT(b.inset, huge / 2) << huge;
    }
  // A tint of alpha 1: tint layers of alpha k, pictures hidden; alpha 0:
  // pictures of opacity k, invisible tints. k runs from the edge inwards.
  for (const GlassBand& b : glass_bands(0.8f, 24, 0, 1, 1)) {
    // k is the share of the content the fade hides at the middle of a band. With strength 0.8 and
    // a depth of 24, the first band (0–2) has k = (1 − 1/24) × 0.8 ≈ 0.767 and the last (22–24)
    // about 0.033.
    const float k = (1 - (b.start + b.end) / 2 / 24) * 0.8f;
    EXPECT_NEAR(b.tint, k, 1e-6);
    EXPECT_EQ(b.picture, 0);
  }
  for (const GlassBand& b : glass_bands(0.8f, 24, 0, 1, 0)) {
    const float k = (1 - (b.start + b.end) / 2 / 24) * 0.8f;
    EXPECT_NEAR(b.picture, k, 1e-6);
    EXPECT_EQ(b.tint, 0);
  }
  // The glass covers exactly k: h + (1 − h) × p = k.
  for (const GlassBand& b : glass_bands(1, 24, 0, 1, 0.3f)) {
    // The tint lies over the picture: it hides h of what is below and lets 1 − h of the picture
    // count. For example, a tint of 0.2 over a picture of 0.5 hides 0.2 + 0.8 × 0.5 = 0.6.
    const float k = 1 - (b.start + b.end) / 2 / 24;
    EXPECT_NEAR(b.tint + (1 - b.tint) * b.picture, k, 1e-5);
  }
  // A sum that is NaN fails the comparison with 0 as well, so this also shows that a NaN strength
  // does not leak into the layers.
  for (const float strength : {NAN, -1.0f})
    for (const GlassBand& b : glass_bands(strength, 24, 0, 1, 0.3f))
      EXPECT_EQ(b.tint + b.picture, 0) << "nothing hidden";
}

// The fade over a wallpaper of any size, or of none, draws its bands.
TEST(GlassFade, DrawsTwoLayersPerBandOverAnyWallpaper) {
  // A single pixel, an ordinary picture, and one so wide and flat that covering the window
  // stretches it enormously.
  for (const auto& [w, h] : {std::pair<std::uint32_t, std::uint32_t>{1, 1}, {64, 48}, {16000, 1}}) {
    const GlassSource source{wallpaper(w, h), Hsla{0.5f, 0.5f, 0.5f, 0.4f}};
    fendrel::testing::PointerWindow win([source](Window& window, App&) {
      Div frame = div().position(Position::Relative).size(Size<Length>{Length(px(200)), Length(px(36))});
      for (AnyElement& e : glass_fade(source, false, 1, 36, 8, window.scale_factor()))
        frame.push_child(std::move(e));
      return into_any_element(std::move(frame));
    });
    // Called directly with scale 2, whatever the window's own scale is: a depth of 36 with a
    // radius gives 36 bands, and a picture plus a tint for each makes 72 elements.
    EXPECT_EQ(glass_fade(source, true, 1, 36, 8, 2).size(), 72u) << "36 bands of one device pixel, two each";
    int tints = 0;
    // The hue 0.5 comes from the source's tint and tells the tint layers from other solid quads in
    // the scene.
    for (const Quad& q : win.scene().quads())
      tints += q.background.tag == BackgroundTag::Solid && q.background.solid.h == 0.5f;
    EXPECT_GT(tints, 0);
    EXPECT_FALSE(win.scene().polychrome_sprites().empty()) << w << "×" << h << ": the picture shows";
  }
}

// A fade box of `width` × `fade` with its bands, either one layer element
// per band or the single painting layer, laid out and prepainted as a root
// at `origin` the way a soft scroller places its fades.
struct GlassRootCase {
  // True builds the fade from `glass_fade`, false from `glass_fade_layer`. The comparison below
  // flips this field alone between its two windows.
  bool per_band = true;
  GlassSource source;
  bool top = true;
  // Lengths are in logical pixels; `strength` is the share hidden at the edge.
  float strength = 1, fade = 36, radius = 0, width = 200;
  Point<Pixels> origin;
};

// Only the per-band form takes the scale here, because it cuts its bands while being built;
// `glass_fade_layer` is handed none.
AnyElement glass_root_box(const GlassRootCase& c, float scale) {
  Div box = div().size(Size<Length>{Length(px(c.width)), Length(px(c.fade))});
  if (c.per_band) {
    for (AnyElement& e : glass_fade(c.source, c.top, c.strength, c.fade, c.radius, scale))
      box.push_child(std::move(e));
  } else {
    box.push_child(glass_fade_layer(c.source, c.top, c.strength, c.fade, c.radius));
  }
  return into_any_element(std::move(box));
}

// The canvas hands its paint step the element its prepaint step returned, so the very box that was
// laid out is the one painted.
struct GlassRootPaint {
  void operator()(Bounds<Pixels>, AnyElement& box, Window& window, App& app) const { box.paint(window, app); }
};

// The case is captured by value in both closures. A caller may therefore change its own copy
// afterwards, as the comparison does, without altering what this window draws.
std::unique_ptr<fendrel::testing::PointerWindow> glass_root_window(const GlassRootCase& c, float scale) {
  auto win = std::make_unique<fendrel::testing::PointerWindow>([c](Window&, App&) {
    auto root = canvas(
        [c](Bounds<Pixels>, Window& window, App& app) {
          // Built during prepaint, so it uses the scale the window has in that frame. Laying it
          // out as a root puts it at exactly `c.origin`, fractions included, rather than where a
          // parent's layout would place it.
          AnyElement box = glass_root_box(c, window.scale_factor());
          box.prepaint_as_root(c.origin, {AvailableSpace::definite(px(c.width)), AvailableSpace::definite(px(c.fade))},
                               window, app);
          return box;
        },
        GlassRootPaint{});
    root.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    return into_any_element(std::move(root));
  });
  // The window is constructed before it gets the wanted scale, so a further frame is needed for
  // the scene to be drawn at it.
  win->window().simulate_resize({px(400), px(300)}, scale);
  win->frame();
  return win;
}

// The one painting layer draws exactly what the per-band elements draw:
// the same pictures, opacities and tints on the same device pixels, in the
// same order, at whole and fractional scales and places, with square,
// rounded and oversized corners, at both edges.
TEST(GlassFade, OnePaintingLayerDrawsWhatTheBandElementsDraw) {
  // The loops give 5 scales × 2 edges × 3 radii × 2 origins = 60 pairs of windows.
  const GlassSource source{wallpaper(64, 48), Hsla{0.5f, 0.5f, 0.5f, 0.4f}};
  std::size_t compared = 0;
  for (const float scale : {1.0f, 1.5f, 1.75f, 2.0f, 3.0f})
    for (const bool top : {true, false})
      for (const float radius : {0.0f, 6.0f, 80.0f})
        for (const Point<Pixels> origin : {Point<Pixels>{px(10), px(20)}, Point<Pixels>{px(10.3f), px(97.77f)}}) {
          GlassRootCase c;
          c.source = source;
          c.top = top;
          // Full strength at the top and a partial one at the bottom, so the opacities are
          // compared for both.
          c.strength = top ? 1.0f : 0.45f;
          // The radius of 80 goes with a fractional depth it far exceeds; the fractional width
          // goes with the fractional origin.
          c.fade = radius > 50 ? 23.5f : 36;
          c.radius = radius;
          c.width = origin.x.value() > 10 ? 133.3f : 200;
          c.origin = origin;
          const auto banded = glass_root_window(c, scale);
          c.per_band = false;
          const auto painted = glass_root_window(c, scale);
          const Scene& a = banded->scene();
          const Scene& b = painted->scene();
          const std::string where = fmt::format("scale {} {} radius {} at ({}, {})", scale, top ? "top" : "bottom",
                                                radius, origin.x.value(), origin.y.value());
          // Two empty scenes would compare equal, so there must be pictures to compare before the
          // sizes are.
          ASSERT_FALSE(a.polychrome_sprites().empty()) << where;
          ASSERT_EQ(a.polychrome_sprites().size(), b.polychrome_sprites().size()) << where;
          for (std::size_t i = 0; i < a.polychrome_sprites().size(); ++i) {
            const PolychromeSprite& x = a.polychrome_sprites()[i];
            const PolychromeSprite& y = b.polychrome_sprites()[i];
            // The draw order is compared too: overlapping translucent layers blend differently
            // when swapped.
            EXPECT_EQ(x.order, y.order) << where << " picture " << i;
            EXPECT_EQ(x.bounds, y.bounds) << where << " picture " << i;
            EXPECT_EQ(x.content_mask, y.content_mask) << where << " picture " << i;
            EXPECT_EQ(x.corner_radii, y.corner_radii) << where << " picture " << i;
            EXPECT_EQ(x.tile, y.tile) << where << " picture " << i;
            // Compares the bits, which is stricter than `==`: it tells 0 from −0, so the two paths
            // must arrive at the same float and not just a close one.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(x.opacity), std::bit_cast<std::uint32_t>(y.opacity))
                << where << " picture " << i;
          }
          ASSERT_EQ(a.quads().size(), b.quads().size()) << where;
          for (std::size_t i = 0; i < a.quads().size(); ++i) {
            const Quad& x = a.quads()[i];
            const Quad& y = b.quads()[i];
            EXPECT_EQ(x.order, y.order) << where << " tint " << i;
            EXPECT_EQ(x.bounds, y.bounds) << where << " tint " << i;
            EXPECT_EQ(x.content_mask, y.content_mask) << where << " tint " << i;
            EXPECT_EQ(x.background, y.background) << where << " tint " << i;
            EXPECT_EQ(x.border_color, y.border_color) << where << " tint " << i;
            EXPECT_EQ(x.corner_radii, y.corner_radii) << where << " tint " << i;
            EXPECT_EQ(x.border_widths, y.border_widths) << where << " tint " << i;
          }
          compared += a.polychrome_sprites().size() + a.quads().size();
        }
  // Guards the loops themselves: over 60 pairs this demands roughly 17 compared items a pair on
  // average.
  EXPECT_GT(compared, 1000u);
}

// The painting layer never draws outside its box's bands or a NaN, for
// degenerate fades and scales.
TEST(GlassFade, ThePaintingLayerTakesDegenerateFades) {
  const GlassSource source{wallpaper(1, 1), Hsla{0.5f, 0.5f, 0.5f, 0.4f}};
  struct Case {
    float strength, fade, radius, width, scale;
  };
  // In turn: no usable strength, depth or radius, a depth of 0, a radius whose square overflows, a
  // width of 0, and a strength above 1, which must still give opacities of at most 1.
  for (const Case d : {Case{NAN, 36, 0, 200, 2}, Case{1, NAN, 0, 200, 2}, Case{1, 36, NAN, 200, 1.75f},
                       Case{1, 0, 0, 200, 1}, Case{1, 36, 1e30f, 200, 3}, Case{1, 36, 0, 0, 2},
                       Case{5, 36, 4, 200, 2}}) {
    GlassRootCase c;
    c.per_band = false;
    c.source = source;
    c.strength = d.strength;
    c.fade = d.fade;
    c.radius = d.radius;
    c.width = d.width;
    c.origin = {px(10), px(10)};
    const auto win = glass_root_window(c, d.scale);
    const auto finite = [](const Bounds<ScaledPixels>& b) {
      return std::isfinite(b.origin.x.value()) && std::isfinite(b.origin.y.value()) &&
             std::isfinite(b.size.width.value()) && std::isfinite(b.size.height.value());
    };
    for (const PolychromeSprite& sprite : win->scene().polychrome_sprites()) {
      EXPECT_TRUE(finite(sprite.bounds)) << d.radius;
      EXPECT_TRUE(std::isfinite(sprite.opacity) && sprite.opacity >= 0 && sprite.opacity <= 1);
      // The box starts at 10 logical pixels, which is 10 × scale in device pixels; half a device
      // pixel is allowed for rounding to the grid.
      EXPECT_GE(sprite.bounds.origin.y.value(), 10 * d.scale - 0.5f);
    }
    for (const Quad& q : win->scene().quads()) {
      EXPECT_TRUE(finite(q.bounds)) << d.radius;
      EXPECT_TRUE(std::isfinite(q.background.solid.a));
    }
  }
}

// The wallpaper covers the window grown by one picture pixel, whatever its
// size; a picture without pixels is left out.
TEST(GlassFade, ThePictureCoversTheWindowGrownByOnePicturePixel) {
  // `w` and `h` are in picture pixels; the rest is the expected placement in the window's logical
  // pixels.
  struct Case {
    int w, h;
    float x, y, width, height;
  };
  const Size<Pixels> viewport{px(400), px(300)};
  const Case cases[] = {
      // 400 wide: a picture pixel is 1 logical pixel; grown to 402 × 302,
      // covered by 402 × 402 centred.
      {400, 400, -1, -51, 402, 402},
      // One pixel: 400 logical pixels a picture pixel, grown by 400 each side.
      {1, 1, -400 - 0, -400 - 50, 1200, 1200},
      {16000, 16000, -400.0f / 16000, -400.0f / 16000 - 50, 400 + 2 * 400.0f / 16000, 400 + 2 * 400.0f / 16000},
  };
  for (const Case& c : cases) {
    // For the 1 × 1 picture, covering 400 × 300 makes its pixel 400 wide. The window grown by that
    // on each side is 1200 × 1100, which takes a 1200 × 1200 square; centred, it starts at (400 −
    // 1200) ÷ 2 = −400 and (300 − 1200) ÷ 2 = −450.
    const std::optional<Bounds<Pixels>> placed =
        glass_picture_bounds(viewport, {DevicePixels(c.w), DevicePixels(c.h)});
    ASSERT_TRUE(placed) << c.w;
    // The tolerance of 0.01 stays below the smallest growth tested, the 0.025 of the 16000-pixel
    // picture, so a missing growth would still show.
    EXPECT_NEAR(placed->origin.x.value(), c.x, 1e-2) << c.w;
    EXPECT_NEAR(placed->origin.y.value(), c.y, 1e-2) << c.w;
    EXPECT_NEAR(placed->size.width.value(), c.width, 1e-2) << c.w;
    EXPECT_NEAR(placed->size.height.value(), c.height, 1e-2) << c.w;
  }
  EXPECT_FALSE(glass_picture_bounds(viewport, {DevicePixels(0), DevicePixels(10)}));
  EXPECT_FALSE(glass_picture_bounds(viewport, {DevicePixels(10), DevicePixels(0)}));
}

TEST(ScrollEnds, AboveAndBelowForEveryHandle) {
  ScrollHandle plain;
  plain.set_offset({px(0), px(-30)});
  // Nothing is laid out in this test, so the extent is written straight into the handle's state.
  // Scrolling down makes the offset negative: −30 of 100 leaves 30 above and 100 − 30 = 70 below.
  plain.state()->max_offset = {px(0), px(100)};
  EXPECT_EQ(scroll_ends(plain)->hidden(), (Hidden{px(30), px(70)}));
  // An offset past the top comes through as it is, with −20 above and 120 below, so callers must
  // cope with negative amounts.
  plain.set_offset({px(0), px(20)});
  EXPECT_EQ(scroll_ends(plain)->hidden(), (Hidden{px(-20), px(120)})) << "not clamped";

  UniformListScrollHandle uniform;
  uniform.base_handle().set_offset({px(0), px(-5)});
  uniform.base_handle().state()->max_offset = {px(0), px(50)};
  EXPECT_EQ(scroll_ends(uniform)->hidden(), (Hidden{px(5), px(45)}));

  fendrel_base::virtual_list::VirtualListScrollHandle list;
  list.base_handle().state()->max_offset = {px(0), px(80)};
  // `base` is a copy, yet its offset is seen through `list` below: copies of a handle share one
  // scroll state.
  ScrollHandle base = list.base_handle();
  base.set_offset({px(0), px(-80)});
  EXPECT_EQ(scroll_ends(list)->hidden(), (Hidden{px(80), px(0)}));
}

}  // namespace
}  // namespace tavrolith_ui::soft

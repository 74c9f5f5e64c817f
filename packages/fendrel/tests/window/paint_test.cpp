// Paint operations and their device-pixel rules, style painting (radius
// clamp, visibility, order), the div's overflow clip, hit testing, and the
// dispatch tree.
#include "fendrel/window/device_pixels.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/element/style_paint.h"
#include "fendrel/key_dispatch/dispatch_tree.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::in_window;
using testing::open_view;
using testing::test_window;

using testing::Blank;

// NaN is unequal to itself, so an expected NaN can't be checked with a plain float comparison; the
// tests that feed it in go through isnan or compare bit patterns.
constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

TEST(DevicePixels, RoundingSnappingAndLengthRules) {
  struct Case {
    const char* rule;
    float value;
    float scale;
    float expected;
  };
  // Each value is multiplied by the scale before its rule applies. 10.25 at scale 2 is 20.5, a
  // half, and goes down to 20, while 10.3 gives 20.6 and goes up to 21; -2.5 goes to -2, so halves
  // move toward zero on both sides. A length other than zero never falls below one device pixel:
  // 0.2 becomes 1, and so does -3, but an exact 0 stays 0.
  const Case cases[] = {
      {"round", 10.25f, 2, 20}, {"round", 10.3f, 2, 21}, {"round", 2.5f, 1, 2},  {"round", 2.6f, 1, 3},
      {"round", -2.5f, 1, -2},  {"round", -2.6f, 1, -3}, {"length", 0.2f, 1, 1}, {"length", 0, 1, 0},
      {"length", -3, 1, 1},     {"length", 1.5f, 2, 3},  {"length", 0.7f, 2, 1}, {"floor", 0.4f, 2, 0},
      {"ceil", 10.4f, 2, 21},
  };
  for (const Case& c : cases) {
    float actual = 0;
    const std::string rule = c.rule;
    // The floor and ceil rules are read through snap_outward, since that is where they take
    // effect: floor from a left edge, ceil from a far edge. With the origin at 0 the width equals
    // the far edge, so 10.4 at scale 2 is 20.8 and reads back as 21.
    if (rule == "round")
      actual = device_pixels::round_half_toward_zero(c.value * c.scale);
    else if (rule == "length")
      actual = device_pixels::length(px(c.value), c.scale).value();
    else if (rule == "floor")
      actual = device_pixels::snap_outward({{px(c.value), px(0)}, {px(10), px(1)}}, c.scale).origin.x.value();
    else
      actual = (device_pixels::snap_outward({{px(0), px(0)}, {px(c.value), px(1)}}, c.scale).size.width).value();
    EXPECT_EQ(actual, c.expected) << c.rule << " of " << c.value << " at scale " << c.scale;
  }
}

// The rounding helpers avoid the library calls; they must agree with them
// bit for bit (the sign of zero included) on halves, whole numbers, the
// edges of the fast range, infinities, NaN, and a sweep through every
// exponent of both signs.
TEST(DevicePixels, WholeNumberHelpersAgreeWithTheLibrary) {
  const float inf = std::numeric_limits<float>::infinity();
  // The hand-picked values sit where shortcuts fail. 0.49999997 is the largest float below one
  // half, and adding 0.5 to it rounds up to 1. 8388607.5 is the last float with a fraction, as
  // from 8388608 (2 to the 23rd) upward each float is whole. 2147483648 is one past the largest
  // 32-bit signed integer, so a conversion through int can't hold it.
  std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f,
                               1.0f, -1.0f, 8388607.5f, -8388607.5f, 8388608.0f, -8388608.0f, 8388609.0f,
                               16777215.0f, 2147483648.0f, -2147483648.0f, 3e38f, -3e38f, inf, -inf, k_nan,
                               -k_nan, std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min()};
  // Counts through bit patterns instead of values, which spreads the samples evenly over the
  // exponents. 0x7f800000 is the pattern of infinity, so the loop stays on finite floats. One
  // exponent spans 8388608 patterns and the step is 659201, which gives 12 or 13 samples for each;
  // the step is odd, so the low mantissa bits vary too.
  for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 0x000a0f01u) {
    values.push_back(std::bit_cast<float>(bits));
    values.push_back(-std::bit_cast<float>(bits));
  }
  // Comparing bits tells -0 from +0, which == would not. NaN needs its own branch because its sign
  // and payload bits may differ between two correct results.
  auto same = [](float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  };
  for (const float v : values) {
    EXPECT_PRED2(same, device_pixels::floor(v), std::floor(v)) << "floor of " << v;
    EXPECT_PRED2(same, device_pixels::ceil(v), std::ceil(v)) << "ceil of " << v;
    // Rounds half toward zero using library calls: for 2.5, ceil(2.0) is 2, and for 2.6, ceil(2.1)
    // is 3. Working on the magnitude and restoring the sign afterwards treats both signs alike.
    // The final + 0.0f turns -0 into +0: -0.5 gives a zero that copysign makes negative, and the
    // addition clears that sign.
    const float reference = std::copysign(std::ceil(std::fabs(v) - 0.5f), v) + 0.0f;
    EXPECT_PRED2(same, device_pixels::round_half_toward_zero(v), reference) << "round of " << v;
    // The rectangle forms round all four edges at once; every lane must
    // follow the same rule.
    const Bounds<ScaledPixels> rounded = device_pixels::round({{px(v), px(-v)}, {px(0), px(0)}}, 1);
    // The left edge carries v and the top edge -v, so one call checks two lanes with opposite
    // signs. A lane that took its neighbour's value or sign would show up here.
    EXPECT_PRED2(same, rounded.origin.x.value(), reference) << "rounded left edge of " << v;
    EXPECT_PRED2(same, rounded.origin.y.value(), std::copysign(std::ceil(std::fabs(v) - 0.5f), -v) + 0.0f)
        << "rounded top edge of " << -v;
    // A far edge is origin + size: 0 + v, which turns −0 into +0.
    const float far = 0.0f + v;
    const float far_up = 0.0f + -v;
    // With a zero origin, width and height equal the rounded far edges, except that a far edge
    // below the origin gives 0 and not a negative size: v = -3 puts the right edge at -3 and the
    // width at 0. The expected value goes through the same larger helper, so for NaN the choice
    // between the operands follows that helper.
    const Bounds<ScaledPixels> from = device_pixels::round({{px(0), px(0)}, {px(v), px(-v)}}, 1);
    EXPECT_PRED2(same, from.size.width.value(),
                 device_pixels::larger(std::copysign(std::ceil(std::fabs(far) - 0.5f), far) + 0.0f, 0.0f) - 0.0f)
        << "rounded width " << v;
    // The near edges are floored. The far edges get their own call below with the origin at zero,
    // so that the size shows the ceil alone and not a difference of two rounded edges.
    const Bounds<ScaledPixels> snapped = device_pixels::snap_outward({{px(v), px(-v)}, {px(0), px(0)}}, 1);
    EXPECT_PRED2(same, snapped.origin.x.value(), std::floor(v)) << "snapped left edge of " << v;
    EXPECT_PRED2(same, snapped.origin.y.value(), std::floor(-v)) << "snapped top edge of " << -v;
    const Bounds<ScaledPixels> out = device_pixels::snap_outward({{px(0), px(0)}, {px(v), px(-v)}}, 1);
    EXPECT_PRED2(same, out.size.width.value(), device_pixels::larger(std::ceil(far), 0.0f) - 0.0f)
        << "snapped width " << v;
    EXPECT_PRED2(same, out.size.height.value(), device_pixels::larger(std::ceil(far_up), 0.0f) - 0.0f)
        << "snapped height " << -v;
  }
}

// Gives each test its own app context and one 400 by 400 window. A test sets the scale, paints
// into the next frame's scene through quads() and examines the device-pixel primitives recorded
// there; nothing has to be drawn on a screen.
class Painting : public ::testing::Test {
 protected:
  // Keeps the logical size at 400 by 400 and changes the scale, which stays in force for later
  // paints until the next call.
  void at_scale(float scale) { test_window(cx, window).simulate_resize({px(400), px(400)}, scale); }
  // Paints `paint(Window&)` into a fresh next frame and returns its quads.
  template <class F>
  std::vector<Quad> quads(F&& paint) {
    // The scene is cleared first, or the quads of earlier table rows would still be in the list.
    // The result is copied into a vector because the span only views the scene's own storage,
    // which the next call clears.
    return in_window(cx, window, [&](Window& w, App&) {
      w.next_frame().scene.clear();
      paint(w);
      std::span<const Quad> list = w.next_frame().scene.quads();
      return std::vector<Quad>(list.begin(), list.end());
    });
  }

  TestAppContext cx;
  // Members are initialised in declaration order and this initialiser uses cx, so cx has to stay
  // declared above it.
  AnyWindowHandle window = open_view<Blank>(cx, [](auto&) { return Blank{}; }, {px(400), px(400)});
};

TEST_F(Painting, QuadOriginsRoundHalvesTowardZeroAndBordersKeepOneDevicePixel) {
  struct Case {
    float scale;
    float x;
    float border;
    float device_x;
    float device_border;
  };
  // At scale 2, x = 10.25 lands on 20.5 and becomes 20, while 10.3 lands on 20.6 and becomes 21. A
  // border of 0.2 at scale 1 is kept as one device pixel; a border of 0 stays absent.
  const Case cases[] = {{2, 10.25f, 0, 20, 0}, {2, 10.3f, 0, 21, 0}, {1, 5, 0.2f, 5, 1}, {1, 5, 0, 5, 0}};
  for (const Case& c : cases) {
    at_scale(c.scale);
    std::vector<Quad> painted = quads([&](Window& w) {
      // The opaque fill matters: a quad with a clear fill and a border may be inserted several
      // times, once per band, and the check for a single quad would then fail.
      w.paint_quad(PaintQuad{{{px(c.x), px(0)}, {px(20), px(20)}},
                             {},
                             solid_background(Hsla{0, 1, 0.5f, 1}),
                             Edges<Pixels>::all(px(c.border)),
                             Hsla::black(),
                             BorderStyle::Solid});
    });
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].bounds.origin.x.value(), c.device_x) << c.x << " at scale " << c.scale;
    EXPECT_EQ(painted[0].border_widths.left.value(), c.device_border) << c.border;
  }
}

// Equal sides share one rounding; every side must still come out as
// `device_pixels::length` gives it on its own, equal or not.
TEST_F(Painting, BorderWidthsMatchTheLengthRuleSideBySide) {
  const float inf = std::numeric_limits<float>::infinity();
  // Rows mix equal and unequal sides. {-0, 0, 0, 0} is the subtle one: its sides compare equal
  // although their bits differ. NaN sides are the opposite, unequal even when their bits match.
  // Negative, huge and infinite widths check that the shared path and the single-side path treat
  // extremes alike.
  const std::array<float, 4> widths[] = {
      {0, 0, 0, 0}, {-0.0f, -0.0f, -0.0f, -0.0f}, {-0.0f, 0, 0, 0},
      {1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.5f, 0.5f},
      {1.5f, 1.5f, 1.5f, 1.5f}, {2.5f, 2.5f, 2.5f, 2.5f}, {1, 1, 1, 2},
      {2, 1, 1, 1}, {0, 1, 0, 1}, {3.25f, 0.75f, 0, 0.25f},
      {-1, -1, -1, -1}, {inf, inf, inf, inf}, {inf, 1, 1, 1},
      {-inf, -inf, -inf, -inf}, {1e30f, 1e30f, 1e30f, 1e30f}, {k_nan, k_nan, k_nan, k_nan},
      {k_nan, 1, 1, 1}, {1, 1, 1, k_nan},
  };
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    at_scale(scale);
    for (const std::array<float, 4>& w : widths) {
      std::vector<Quad> painted = quads([&](Window& window) {
        window.paint_quad(PaintQuad{{{px(10), px(10)}, {px(40), px(30)}},
                                    {},
                                    solid_background(Hsla{0, 1, 0.5f, 1}),
                                    Edges<Pixels>{px(w[0]), px(w[1]), px(w[2]), px(w[3])},
                                    Hsla::black(),
                                    BorderStyle::Solid});
      });
      ASSERT_EQ(painted.size(), 1u);
      const Edges<ScaledPixels>& got = painted[0].border_widths;
      // Listed in the order in which the widths went into Edges above, so that index side names
      // the same side in both arrays.
      const ScaledPixels sides[] = {got.top, got.right, got.bottom, got.left};
      for (std::size_t side = 0; side < 4; ++side)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sides[side].value()),
                  std::bit_cast<std::uint32_t>(device_pixels::length(px(w[side]), scale).value()))
            << "side " << side << " of {" << w[0] << ", " << w[1] << ", " << w[2] << ", " << w[3] << "} at scale "
            << scale;
    }
  }
}

TEST_F(Painting, AHollowQuadIsInsertedOncePerBandOfItsBorder) {
  using Mask = std::array<float, 4>;  // x0, y0, x1, y1
  struct Case {
    const char* name;
    Size<Pixels> size;
    float border;
    float radius;
    std::vector<Mask> masks;
  };
  // Masks are in device pixels. A border of 2 gives bands 3 thick, one pixel more than the border.
  // With radius 8 and border 1 on a 100 by 40 quad, the side bands are 9 wide and the top and
  // bottom bands 2 high, leaving a hole from 9 to 91 and from 2 to 38. The side bands start where
  // the top band ends, so no pixel is covered twice. On the 6 by 6 quad an inset of 4 from both
  // sides leaves no hole.
  const Case cases[] = {
      {"square border, no radii",
       {px(100), px(100)},
       2,
       0,
       {{0, 0, 100, 3}, {0, 97, 100, 100}, {0, 3, 3, 97}, {97, 3, 100, 97}}},
      {"rounded: the wider hole wins",
       {px(100), px(40)},
       1,
       8,
       {{0, 0, 100, 2}, {0, 38, 100, 40}, {0, 2, 9, 38}, {91, 2, 100, 38}}},
      {"no interior left: one copy under the whole clip", {px(6), px(6)}, 3, 0, {{0, 0, 400, 400}}},
  };
  // At scale 1 logical and device pixels agree, so the table's masks can be read straight off the
  // quad sizes, and the whole clip is the window's 400 by 400.
  at_scale(1);
  for (const Case& c : cases) {
    std::vector<Quad> painted = quads([&](Window& w) {
      w.paint_quad(PaintQuad{{{}, c.size},
                             Corners<Pixels>::all(px(c.radius)),
                             solid_background(Hsla{0, 0, 0, 0}),
                             Edges<Pixels>::all(px(c.border)),
                             Hsla::black(),
                             BorderStyle::Solid});
    });
    std::vector<Mask> masks;
    for (const Quad& quad : painted) {
      const Bounds<ScaledPixels>& m = quad.content_mask.bounds;
      // The mask is stored as origin and size; it is turned into two corners here to match the
      // table.
      masks.push_back({m.origin.x.value(), m.origin.y.value(), (m.origin.x + m.size.width).value(),
                       (m.origin.y + m.size.height).value()});
      EXPECT_EQ(quad.bounds.size.width.value(), c.size.width.value()) << c.name << ": every copy is the whole quad";
    }
    // Comparing whole vectors also fixes the number and order of the bands: top, bottom, left,
    // right.
    EXPECT_EQ(masks, c.masks) << c.name;
  }
}

TEST_F(Painting, ElementOpacityFadesColoursAndShadowsSnapOutward) {
  at_scale(1);
  in_window(cx, window, [](Window& w, App&) {
    w.next_frame().scene.clear();
    // The same pair goes to both paint calls, and each call must pick its own kind by the last
    // field. The inset shadow's spread of 30 on a 20-wide box leaves no opening.
    const BoxShadow shadows[] = {{Hsla{0, 0, 0, 0.5f}, {px(0), px(2)}, px(4), px(1), false},
                                 {Hsla{0, 0, 0, 1}, {px(0), px(0)}, px(2), px(30), true}};
    w.with_element_opacity(0.5f, [&] {
      w.paint_drop_shadows({{px(10.5f), px(10)}, {px(20), px(20)}}, {}, shadows);
      w.paint_inset_shadows({{px(10), px(10)}, {px(20), px(20)}}, {}, shadows);
    });
    std::span<const Shadow> painted = w.next_frame().scene.shadows();
    ASSERT_EQ(painted.size(), 1u) << "an inset spread beyond half the box leaves nothing to draw";
    // The shadow's own alpha of 0.5 times the element opacity of 0.5. The bounds checked below
    // come from the spread alone: x runs from 10.5 - 1 = 9.5 to 10.5 + 20 + 1 = 31.5, snapped to 9
    // and 32, hence a width of 23.
    EXPECT_EQ(painted[0].color.a, 0.25f);
    EXPECT_EQ(painted[0].bounds.origin.x.value(), 9.0f) << "10.5 - 1 spread, floored";
    EXPECT_EQ(painted[0].bounds.size.width.value(), 23.0f) << "to ceil(31.5)";
    EXPECT_EQ(painted[0].inset, 0u);
  });
}

TEST(StylePainting, RadiiAreClampedToHalfTheSmallerSide) {
  struct Case {
    Size<Pixels> size;
    float radius;
    float other;
    float expected;
    float expected_other;
  };
  // The limit is half the smaller side: 5 for 40 by 10, so 100 becomes 5 while 2 is kept, and 0 as
  // soon as one side is 0. Only the upper end is limited, so -3 passes through unchanged.
  const Case cases[] = {
      {{px(40), px(10)}, 100, 2, 5, 2},
      {{px(0), px(30)}, 4, 1, 0, 0},
      {{px(30), px(30)}, -3, 4, -3, 4},
      {{px(10), px(40)}, 7, 7, 5, 5},
  };
  for (const Case& c : cases) {
    Style style;
    // One corner differs from the other three, which shows that each corner is clamped by itself
    // and that an oversized one doesn't scale its neighbours down.
    style.corner_radii = {px(c.radius), px(c.other), px(c.other), px(c.other)};
    const Corners<Pixels> radii = clamped_corner_radii(style, c.size, px(16));
    EXPECT_EQ(radii.top_left.value(), c.expected) << c.radius;
    EXPECT_EQ(radii.bottom_right.value(), c.expected_other) << c.radius;
  }
  // Radii in rems are resolved with the rem size passed in before they are clamped: 0.25 times 20
  // is 5, well under the limit of 50.
  Style rems;
  rems.corner_radii = Corners<AbsoluteLength>::all(AbsoluteLength::from_rems(0.25f));
  EXPECT_EQ(clamped_corner_radii(rems, {px(100), px(100)}, px(20)).top_right.value(), 5.0f);
}

TEST(StylePainting, VisibilityOfFillsAndBorders) {
  const Hsla clear{0, 0, 0, 0};
  const Hsla red{0, 1, 0.5f, 1};
  struct FillCase {
    const char* name;
    Background background;
    bool visible;
  };
  // A gradient counts as visible when either stop is. A NaN alpha counts as visible as well, so
  // such a fill is painted and not skipped.
  const FillCase fills[] = {
      {"transparent solid", solid_background(clear), false},
      {"opaque solid", solid_background(red), true},
      {"NaN alpha", solid_background(Hsla{0, 0, 0, k_nan}), true},
      {"gradient, one stop visible", linear_gradient(90, linear_color_stop(clear, 0), linear_color_stop(red, 1)), true},
      {"gradient, both stops clear", linear_gradient(90, linear_color_stop(clear, 0), linear_color_stop(clear, 1)),
       false},
      {"checkerboard by its solid colour", checkerboard(clear, 4), false},
  };
  for (const FillCase& c : fills)
    EXPECT_EQ(background_visible(c.background), c.visible) << c.name;

  struct BorderCase {
    const char* name;
    std::optional<Hsla> color;
    Edges<AbsoluteLength> widths;
    bool visible;
  };
  // A border needs a colour, an alpha that isn't zero and at least one width that isn't zero; the
  // first four rows each break one of these. border_visible gets no rem size, so rem widths are
  // tested as they stand, which works because 0 rems is 0 at any rem size.
  const BorderCase borders[] = {
      {"no colour", std::nullopt, Edges<AbsoluteLength>::all(px(1)), false},
      {"transparent colour", clear, Edges<AbsoluteLength>::all(px(1)), false},
      {"all widths zero", red, Edges<AbsoluteLength>::all(px(0)), false},
      {"all widths zero rems", red, Edges<AbsoluteLength>::all(AbsoluteLength::from_rems(0)), false},
      {"one side half a rem", red, {AbsoluteLength::from_rems(0.5f), px(0), px(0), px(0)}, true},
  };
  for (const BorderCase& c : borders) {
    Style style;
    style.border_color = c.color;
    style.border_widths = c.widths;
    EXPECT_EQ(border_visible(style), c.visible) << c.name;
  }
}

TEST(StylePainting, DecorationOrderAndTheContinuationRunsOnce) {
  TestAppContext cx;
  AnyWindowHandle window = open_view<Blank>(cx, [](auto&) { return Blank{}; });
  in_window(cx, window, [](Window& w, App& app) {
    // An empty style paints nothing of its own, yet the content callback must still run, and
    // exactly once. It would be easy to lose in an early return.
    int runs = 0;
    paint_style(Style(), {{}, {px(10), px(10)}}, w, app, [&](Window&, App&) { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(w.next_frame().scene.paint_operations().empty()) << "an empty style paints nothing";

    Style style;
    style.background = Fill(Hsla{0.3f, 1, 0.5f, 1});
    style.border_color = Hsla{0.6f, 1, 0.5f, 1};
    style.border_widths = Edges<AbsoluteLength>::all(px(1));
    // The inset shadow is listed before the drop shadow on purpose for this check: the order found
    // later has to come from paint_style and not from the list.
    style.box_shadow = {{Hsla::black(), {}, px(3), px(0), true}, {Hsla::black(), {}, px(3), px(0), false}};
    std::vector<std::string> order;
    // Names the recorded operations in paint order. Background and border are both quads, so a top
    // border width above 0 tells them apart.
    auto kinds = [&] {
      std::vector<std::string> names;
      const Scene& painted = w.next_frame().scene;
      for (const PaintOperation& op : painted.paint_operations()) {
        const Primitive primitive = painted.recorded_primitive(op).value();
        if (const Quad* quad = std::get_if<Quad>(&primitive))
          names.push_back(quad->border_widths.top.value() > 0 ? "border" : "background");
        else if (const Shadow* shadow = std::get_if<Shadow>(&primitive))
          names.push_back(shadow->inset ? "inset" : "drop");
      }
      return names;
    };
    // The names are taken inside the callback, so order holds just what was painted before the
    // content. The scene needs no clearing, as the empty style above left it empty.
    paint_style(style, {{px(20), px(20)}, {px(30), px(30)}}, w, app, [&](Window&, App&) {
      order = kinds();
      order.push_back("content");
    });
    std::vector<std::string> all = kinds();
    // The border's quad has a clear fill and may be recorded once per band, so the last name
    // stands for all of its copies.
    order.push_back(all.back());
    EXPECT_EQ(order, (std::vector<std::string>{"drop", "background", "inset", "content", "border"}));
    const Quad& background = w.next_frame().scene.quads()[0];
    EXPECT_EQ(background.border_color.a, 0.0f);
    EXPECT_EQ(background.border_color.h, 0.3f) << "the fill's hue with alpha 0";
    // The border's quad fills with its border colour made clear, a solid
    // fill whose other fields are all zero.
    const Quad& border = w.next_frame().scene.quads().back();
    EXPECT_EQ(border.border_color, (Hsla{0.6f, 1, 0.5f, 1}));
    Background clear_border;
    clear_border.solid = Hsla{0.6f, 1, 0.5f, 0};
    EXPECT_EQ(border.background, clear_border);
    EXPECT_EQ(border.background.tag, BackgroundTag::Solid);
  });
}

TEST(DivOverflow, TheClipInsetsByAVisibleBorderAndKeepsAVisibleAxisWhole) {
  const Bounds<Pixels> bounds{{px(10), px(10)}, {px(100), px(50)}};
  struct Case {
    const char* name;
    Overflow x;
    Overflow y;
    float border_alpha;
    std::optional<Bounds<Pixels>> expected;
  };
  // The border widths set below are 1 top, 2 right, 3 bottom and 2 left. With both axes hidden,
  // the clip starts at 10 + 2 = 12 and 10 + 1 = 11 and measures 100 - 4 = 96 by 50 - 4 = 46. With
  // a clear border the widths no longer count and the clip is the full bounds.
  const Case cases[] = {
      {"visible", Overflow::Visible, Overflow::Visible, 1, std::nullopt},
      {"hidden with a visible border", Overflow::Hidden, Overflow::Hidden, 1,
       Bounds<Pixels>{{px(12), px(11)}, {px(96), px(46)}}},
      {"hidden with a clear border", Overflow::Hidden, Overflow::Hidden, 0, bounds},
      {"hidden on x only", Overflow::Hidden, Overflow::Visible, 1, Bounds<Pixels>{{px(10), px(11)}, {px(100), px(46)}}},
  };
  for (const Case& c : cases) {
    Style style;
    style.overflow = {c.x, c.y};
    style.border_color = Hsla{0, 0, 0, c.border_alpha};
    style.border_widths = {px(1), px(2), px(3), px(2)};
    EXPECT_EQ(overflow_clip(style, bounds, px(16)), c.expected) << c.name;
  }
}

TEST(HitTest, BlockingModesDecideWhatIsHitAndHovered) {
  // Each box covers 10 up to 30 on both axes, and the default mask contains it whole, so the mask
  // matters just where a case passes its own.
  auto box = [](std::uint64_t id, HitboxMode mode, Bounds<Pixels> mask = {{}, {px(100), px(100)}}) {
    return Hitbox{HitboxId{id}, {{px(10), px(10)}, {px(20), px(20)}}, mask, mode};
  };
  using M = HitboxMode;
  struct Case {
    const char* name;
    std::vector<Hitbox> hitboxes;
    Point<Pixels> at;
    std::vector<std::uint64_t> ids;
    std::size_t hovered;
  };
  // Hitboxes inserted later lie on top, so ids run from last to first, and hover_count says how
  // many of them, from the front, are hovered. BlockHover at box 2 still lists box 1 but ends the
  // count at 2; BlockAll ends the list itself. Bounds are half open: 10 is inside and 30 is
  // outside.
  const Case cases[] = {
      {"stacked, middle blocks hover",
       {box(1, M::PassThrough), box(2, M::BlockHover), box(3, M::PassThrough)},
       {px(15), px(15)},
       {3, 2, 1},
       2},
      {"stacked, middle blocks all",
       {box(1, M::PassThrough), box(2, M::BlockAll), box(3, M::PassThrough)},
       {px(15), px(15)},
       {3, 2},
       2},
      {"nothing blocks", {box(1, M::PassThrough), box(2, M::PassThrough)}, {px(15), px(15)}, {2, 1}, 2},
      {"left and top edges are in", {box(1, M::PassThrough)}, {px(10), px(10)}, {1}, 1},
      {"right and bottom edges are out", {box(1, M::PassThrough)}, {px(30), px(29)}, {}, 0},
      {"a mask apart from the bounds is never hit",
       {box(1, M::PassThrough, {{px(50), px(50)}, {px(5), px(5)}})},
       {px(15), px(15)},
       {},
       0},
      {"no hitboxes", {}, {px(15), px(15)}, {}, 0},
  };
  for (const Case& c : cases) {
    HitTestResult result = hit_test(c.hitboxes, c.at);
    std::vector<std::uint64_t> ids;
    for (HitboxId id : result.ids)
      ids.push_back(id.value);
    EXPECT_EQ(ids, c.ids) << c.name;
    EXPECT_EQ(result.hover_count, c.hovered) << c.name;
  }
}

TEST(HitTest, FramesNeverReuseHitboxIds) {
  TestAppContext cx;
  AnyWindowHandle window = open_view<Blank>(cx, [](auto&) { return Blank{}; });
  std::vector<std::uint64_t> ids;
  for (int frame = 0; frame < 2; ++frame) {
    in_window(cx, window, [&](Window& w, App&) {
      // Clearing stands in for the start of a new frame. If ids restarted with it, both inserts
      // would get the same id, and an id held from the first frame would point at a different
      // hitbox in the second.
      w.next_frame().clear();
      ids.push_back(w.insert_hitbox({{}, {px(5), px(5)}}, HitboxMode::PassThrough).id.value);
    });
  }
  EXPECT_NE(ids[0], ids[1]);
}

TEST(DispatchTree, NodesPathsAndActiveNodes) {
  DispatchTree tree;
  // Nodes are numbered in push order, and each becomes a child of the innermost open node. Nothing
  // is popped here, so the four nodes form one chain from 0 to 3.
  EXPECT_EQ(tree.push_node(), 0u);
  EXPECT_EQ(tree.push_node(), 1u);
  EXPECT_EQ(tree.node(1).parent, std::optional<DispatchNodeId>(0));
  // The focus id goes to the innermost open node, so {1, 1} belongs to node 1 and {2, 1} to node
  // 3.
  tree.set_focus_id(FocusId{1, 1});
  EXPECT_EQ(tree.push_node(), 2u);
  EXPECT_EQ(tree.push_node(), 3u);
  tree.set_focus_id(FocusId{2, 1});
  EXPECT_EQ(tree.dispatch_path(3), (std::vector<DispatchNodeId>{0, 1, 2, 3}));
  EXPECT_EQ(tree.dispatch_path(0), (std::vector<DispatchNodeId>{0}));
  // An index outside the tree yields a path with just itself, so callers get a path that isn't
  // empty and no failure.
  EXPECT_EQ(tree.dispatch_path(99), (std::vector<DispatchNodeId>{99}));
  // Follows the path from the root to node 3 and keeps the nodes that carry a focus id; 0 and 2
  // have none and drop out.
  EXPECT_EQ(tree.focus_path(FocusId{2, 1}), (std::vector<FocusId>{{1, 1}, {2, 1}}));
  EXPECT_TRUE(tree.focus_path(FocusId{9, 1}).empty());
  EXPECT_TRUE(tree.focus_contains(FocusId{1, 1}, FocusId{2, 1}));
  EXPECT_FALSE(tree.focus_contains(FocusId{2, 1}, FocusId{1, 1}));
  // An id contains itself even when no node has recorded it.
  EXPECT_TRUE(tree.focus_contains(FocusId{7, 7}, FocusId{7, 7}));
  // Re-entering a node whose parent is not open rebuilds the whole path.
  tree.pop_node();
  tree.pop_node();
  tree.pop_node();
  tree.pop_node();
  tree.set_active_node(3);
  EXPECT_EQ(tree.node_stack(), (std::vector<DispatchNodeId>{0, 1, 2, 3}));
  // Going to an ancestor cuts the stack back to it, so node 1 is now the innermost open one.
  tree.set_active_node(1);
  EXPECT_EQ(tree.node_stack(), (std::vector<DispatchNodeId>{0, 1}));
  tree.set_view_id(EntityId{4, 1});
  tree.set_view_id(EntityId{4, 1});
  EXPECT_EQ(tree.view_stack().size(), 1u) << "the innermost recorded view is not recorded again";
  // Clearing must empty the open stack along with the nodes. Otherwise the next node, again number
  // 0, would be given a parent from the old tree.
  tree.clear();
  EXPECT_EQ(tree.push_node(), 0u);
  EXPECT_FALSE(tree.node(0).parent.has_value());
}

TEST(DispatchTree, BrokenIndicesStopWithAMessage) {
  DispatchTree tree;
  EXPECT_FATAL(tree.pop_node(), "DispatchTree::pop_node: no dispatch node is open");
  tree.push_node();
  EXPECT_FATAL(tree.set_active_node(5),
               "DispatchTree::set_active_node: dispatch node 5 is not in the "
               "tree (1 nodes)");
  // The node count itself is still a valid index to truncate to, so 2 is the first one refused
  // with a single node.
  EXPECT_FATAL(tree.truncate(2), "DispatchTree::truncate: index 2 is beyond the 1 nodes");
}

// A rolled-back attempt that recorded the focused element's id again must
// leave the focus with the node drawn before it.
TEST(DispatchTree, TruncateKeepsAFocusIdThatAKeptNodeRecorded) {
  DispatchTree tree;
  tree.push_node();
  tree.push_node();
  tree.set_focus_id(FocusId{3, 1});
  tree.pop_node();
  // Two nodes exist: 0, still open, and 1, closed and holding focus {3, 1}. The attempt adds node
  // 2 with the same focus id and node 3 with {4, 1}.
  const std::size_t attempt = tree.len();
  tree.push_node();
  tree.set_focus_id(FocusId{3, 1});
  tree.push_node();
  tree.set_focus_id(FocusId{4, 1});
  // Both nodes of the attempt are closed before truncating, so the open stack holds none of the
  // nodes about to be dropped.
  tree.pop_node();
  tree.pop_node();
  tree.truncate(attempt);
  // Recording {3, 1} again pointed it at node 2. Dropping that node must bring node 1 back and not
  // merely erase the entry, while {4, 1} had no earlier holder and disappears.
  EXPECT_EQ(tree.node_for_focus(FocusId{3, 1}), std::optional<DispatchNodeId>(1));
  EXPECT_EQ(tree.node_for_focus(FocusId{4, 1}), std::nullopt);
  // Truncating to the current length drops nothing.
  tree.truncate(tree.len());
  EXPECT_EQ(tree.len(), 2u);
  // A node whose focus id was recorded and then replaced leaves no entry
  // behind that names it.
  tree.push_node();
  tree.set_focus_id(FocusId{5, 1});
  // Node 2 now holds {6, 1}, so a cleanup that looked just at each dropped node's current id would
  // miss {5, 1} and leave it naming an index that a later node can take.
  tree.set_focus_id(FocusId{6, 1});
  tree.pop_node();
  tree.truncate(2);
  EXPECT_EQ(tree.node_for_focus(FocusId{5, 1}), std::nullopt);
}

}  // namespace
}  // namespace fendrel

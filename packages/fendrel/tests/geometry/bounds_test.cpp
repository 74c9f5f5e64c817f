// Rectangle intersection, union, emptiness and centring a window on a display.
#include "fendrel/geometry/bounds.h"

#include <cmath>
#include <compare>
#include <limits>
#include <utility>
#include <optional>

#include <gtest/gtest.h>

#include "fendrel/geometry/debug_text.h"

namespace fendrel {
namespace {

// Takes an origin and a size, not two corners, and passes the floats on as given: negative widths,
// −0 and NaN reach the code under test without being normalised.
Bounds<Pixels> rect(float x, float y, float width, float height) {
  return {{px(x), px(y)}, {px(width), px(height)}};
}

// The intersection runs from the larger origin to the smaller far corner on each axis, and a
// negative difference becomes zero. The origin is kept even when the result is empty, so the
// expected values pin down where an empty result lies.
TEST(BoundsIntersect, NeverGivesANegativeSize) {
  struct Case {
    Bounds<Pixels> a;
    Bounds<Pixels> b;
    Bounds<Pixels> expected;
    const char* why;
  };
  // In the first case the x origin is max(0, 20) = 20 and the far edge min(10, 25) = 10, so the
  // width of −10 becomes 0. In the last, the far edge min(−5, 10) = −5 lies before the origin 0,
  // which gives width 0 while the height stays 10.
  const Case cases[] = {
      {rect(0, 0, 10, 10), rect(20, 20, 5, 5), rect(20, 20, 0, 0), "disjoint: empty at the larger origins"},
      {rect(10, 10, 10, 10), rect(0, 0, 10, 10), rect(10, 10, 0, 0), "the other's far corner is this origin"},
      {rect(10, 10, 10, 10), rect(0, 10, 10, 5), rect(10, 10, 0, 5), "touching along an edge: zero width"},
      {rect(0, 0, 10, 10), rect(5, 5, 10, 10), rect(5, 5, 5, 5), "overlapping corners"},
      {rect(0, 0, 10, 10), rect(2, 3, 4, 5), rect(2, 3, 4, 5), "contained"},
      {rect(0, 0, -5, 10), rect(-10, 0, 20, 10), rect(0, 0, 0, 10), "a negative width operand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.a.intersect(c.b), c.expected) << debug_text(c.a.intersect(c.b));
    EXPECT_EQ(c.b.intersect(c.a), c.expected) << "intersection is symmetric";
  }
}

TEST(BoundsIntersect, ComparesInTotalOrder) {
  // Ordinary max would keep whichever zero came first; the total order always
  // picks +0 as the larger origin.
  Bounds<Pixels> negative_zero = rect(-0.0f, 0, 10, 10);
  Bounds<Pixels> zero = rect(0, 0, 10, 10);
  // The sign bit is read because −0 and +0 compare equal as floats. Both operand orders are tried,
  // since a result that depended on the order would pass one of them by luck.
  EXPECT_FALSE(std::signbit(negative_zero.intersect(zero).origin.x.value()));
  EXPECT_FALSE(std::signbit(zero.intersect(negative_zero).origin.x.value()));

  // The same rule in another unit. On x the result spans 2 to min(4, 6) = 4, so width 2. On y the
  // origin 6 is past the far edge min(4, 10) = 4, so height 0.
  Bounds<DevicePixels> a{{DevicePixels(0), DevicePixels(0)}, {DevicePixels(4), DevicePixels(4)}};
  Bounds<DevicePixels> b{{DevicePixels(2), DevicePixels(6)}, {DevicePixels(4), DevicePixels(4)}};
  Bounds<DevicePixels> expected{{DevicePixels(2), DevicePixels(6)}, {DevicePixels(2), DevicePixels(0)}};
  EXPECT_EQ(a.intersect(b), expected);
}

TEST(Bounds, EmptinessContainmentAndUnion) {
  EXPECT_TRUE(rect(0, 0, 0, 10).is_empty());
  EXPECT_TRUE(rect(0, 0, -0.0f, 10).is_empty()) << "negative zero is empty";
  // One side of zero or less is enough, whatever the other side is.
  EXPECT_TRUE(rect(0, 0, 10, -1).is_empty());
  EXPECT_FALSE(rect(0, 0, 1, 1).is_empty());

  EXPECT_FALSE(rect(0, 0, 10, 10).intersects(rect(10, 0, 10, 10))) << "touching edges do not overlap";
  EXPECT_TRUE(rect(0, 0, 10, 10).intersects(rect(9, 9, 10, 10)));

  EXPECT_TRUE(rect(0, 0, 10, 10).contains({px(0), px(9.5f)}));
  EXPECT_FALSE(rect(0, 0, 10, 10).contains({px(10), px(5)})) << "the far edge is outside";

  // The smallest origin is (0, −5) and the largest far corner (25, 10), which makes the size 25 by
  // 15.
  EXPECT_EQ(rect(0, 0, 10, 10).union_with(rect(20, -5, 5, 5)), rect(0, -5, 25, 15));
  // Empty operands are not skipped: their origins still count, so the result spans (1, 2) to (5,
  // 5).
  EXPECT_EQ(rect(5, 5, 0, 0).union_with(rect(1, 2, 0, 0)), rect(1, 2, 4, 3)) << "points grow into a rectangle";
  // Each edge moves out by 1, so the origin drops by 1 and each side grows by 2: 3 becomes 5 and 4
  // becomes 6.
  EXPECT_EQ(rect(1, 2, 3, 4).dilate(px(1)), rect(0, 1, 5, 6));
  EXPECT_EQ(rect(1, 2, 3, 4).scale(2).size.height, ScaledPixels(8));
}

// Negating this flips its sign bit, and the sign decides which end of the total order a NaN takes.
constexpr float k_bounds_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_bounds_inf = std::numeric_limits<float>::infinity();

// A point is inside when, on both axes, near edge <= point < far edge in the total order. With
// zero width the two edges coincide, so no x can satisfy both.
TEST(BoundsContains, NearEdgesInFarEdgesOutInTotalOrder) {
  struct Case {
    Bounds<Pixels> bounds;
    float x;
    float y;
    bool inside;
    const char* why;
  };
  // For the bounds starting at −10 with width 10, the far edge is −10 + 10 = +0. −0 sorts before
  // it and is inside, while +0 equals it and is outside.
  const Case cases[] = {
      {rect(0, 0, 10, 10), 0, 0, true, "the top-left corner"},
      {rect(0, 0, 10, 10), 0, 5, true, "on the left edge"},
      {rect(0, 0, 10, 10), 5, 0, true, "on the top edge"},
      {rect(0, 0, 10, 10), 10, 5, false, "on the right edge"},
      {rect(0, 0, 10, 10), 5, 10, false, "on the bottom edge"},
      {rect(0, 0, 10, 10), 9.999f, 9.999f, true, "just inside the far corner"},
      {rect(0, 0, 10, 10), 10, 10, false, "the far corner"},
      {rect(3, 4, 0, 10), 3, 5, false, "zero width holds nothing, not even its origin"},
      {rect(3, 4, 10, 0), 5, 4, false, "zero height holds nothing"},
      {rect(0, 0, 10, 10), -0.0f, 5, false, "−0 lies before a +0 left edge"},
      {rect(0, 0, 10, 10), 5, -0.0f, false, "−0 lies before a +0 top edge"},
      {rect(-0.0f, -0.0f, 10, 10), 0, 0, true, "+0 lies after a −0 edge"},
      {rect(-0.0f, -0.0f, 10, 10), -0.0f, -0.0f, true, "−0 on a −0 edge"},
      {rect(-10, 0, 10, 10), -0.0f, 5, true, "−0 lies before the far edge at +0"},
      {rect(-10, 0, 10, 10), 0, 5, false, "+0 is the far edge"},
      {rect(0, 0, 10, 10), k_bounds_nan, 5, false, "a NaN lies after every number"},
      {rect(0, 0, 10, 10), -k_bounds_nan, 5, false, "a negative NaN lies before every number"},
      {rect(0, 0, k_bounds_inf, 10), k_bounds_nan, 5, false, "a NaN lies after +∞ too"},
      {rect(-k_bounds_inf, 0, 1, 10), -k_bounds_nan, 5, false, "a negative NaN lies before −∞ too"},
      {rect(0, 0, k_bounds_inf, 10), 1e30f, 5, true, "an unbounded width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.bounds.contains({px(c.x), px(c.y)}), c.inside);
  }
}

TEST(BoundsUnion, OriginsAndFarCornersInTotalOrder) {
  struct Case {
    Bounds<Pixels> a;
    Bounds<Pixels> b;
    Bounds<Pixels> expected;
    const char* why;
  };
  const Case cases[] = {
      {rect(0, 0, 10, 10), rect(5, 5, 10, 10), rect(0, 0, 15, 15), "overlapping"},
      {rect(0, 0, 10, 10), rect(2, 2, 2, 2), rect(0, 0, 10, 10), "contained: the outer one"},
      {rect(0, 0, 10, 10), rect(0, 0, 10, 10), rect(0, 0, 10, 10), "equal rectangles tie on every side"},
      {rect(4, 4, 0, 0), rect(4, 4, 0, 0), rect(4, 4, 0, 0), "one point twice"},
      {rect(0, 0, 0, 0), rect(-0.0f, -0.0f, 0, 0), rect(-0.0f, -0.0f, 0, 0), "−0 is the smaller origin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Swapping the operands shows that a tie between −0 and +0 is settled by the total order, not
    // by which rectangle comes first.
    for (const auto& [first, second] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}}) {
      const Bounds<Pixels> got = first.union_with(second);
      EXPECT_EQ(got, c.expected) << debug_text(got);
      // The sign is checked apart from the equality above, as float equality cannot tell the two
      // zeros apart.
      EXPECT_EQ(std::signbit(got.origin.x.value()), std::signbit(c.expected.origin.x.value()));
      EXPECT_EQ(std::signbit(got.origin.y.value()), std::signbit(c.expected.origin.y.value()));
    }
  }

  // NaN origins: a positive NaN is above every number, a negative one below.
  const Bounds<Pixels> nan_origin = rect(k_bounds_nan, 0, 0, 0);
  const Bounds<Pixels> negative_nan_origin = rect(-k_bounds_nan, 0, 0, 0);
  for (const Bounds<Pixels>& plain : {rect(0, 0, 10, 10), rect(-k_bounds_inf, 0, 10, 10)}) {
    // The smaller origin wins, so the plain one is kept against a positive NaN. The negative NaN
    // wins below, even against −∞, and needs isnan because a NaN is not equal to itself under ==.
    EXPECT_EQ(total_cmp(nan_origin.union_with(plain).origin.x, plain.origin.x), std::strong_ordering::equal);
    EXPECT_EQ(total_cmp(plain.union_with(nan_origin).origin.x, plain.origin.x), std::strong_ordering::equal);
    EXPECT_TRUE(std::isnan(negative_nan_origin.union_with(plain).origin.x.value()));
    EXPECT_TRUE(std::isnan(plain.union_with(negative_nan_origin).origin.x.value()));
  }
}

TEST(BoundsCentered, ClampsToTheVisibleAreaAndCentres) {
  struct Case {
    std::optional<Bounds<Pixels>> visible;
    Size<Pixels> requested;
    Bounds<Pixels> expected;
    const char* why;
  };
  // Each side is the smaller of the requested and visible lengths, and half the space left is
  // added to the visible origin. For 800 by 600 in 1920 by 1080 that is (1920 − 800) / 2 = 560 and
  // (1080 − 600) / 2 = 240. In the third case x is 100 + (1000 − 400) / 2 = 400, while the height
  // is cut to 800 and leaves y at 50.
  const Case cases[] = {
      {rect(0, 40, 1920, 1040), {px(2000), px(2000)}, rect(0, 40, 1920, 1040), "larger than the display"},
      {rect(0, 0, 1920, 1080), {px(800), px(600)}, rect(560, 240, 800, 600), "fits: centred"},
      {rect(100, 50, 1000, 800), {px(400), px(1000)}, rect(400, 50, 400, 800), "one axis clamped"},
      {std::nullopt, {px(800), px(600)}, rect(0, 0, 800, 600), "no display: the requested size at the origin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Bounds<Pixels>::centered(c.visible, c.requested), c.expected);
  }
}

}  // namespace
}  // namespace fendrel

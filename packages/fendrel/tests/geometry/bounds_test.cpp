// Rectangle intersection, union, emptiness and centring a window on a display.
#include "fendrel/geometry/bounds.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "fendrel/geometry/debug_text.h"

namespace fendrel {
namespace {

Bounds<Pixels> rect(float x, float y, float width, float height) {
  return {{px(x), px(y)}, {px(width), px(height)}};
}

TEST(BoundsIntersect, NeverGivesANegativeSize) {
  struct Case {
    Bounds<Pixels> a;
    Bounds<Pixels> b;
    Bounds<Pixels> expected;
    const char* why;
  };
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
  EXPECT_FALSE(std::signbit(negative_zero.intersect(zero).origin.x.value()));
  EXPECT_FALSE(std::signbit(zero.intersect(negative_zero).origin.x.value()));

  Bounds<DevicePixels> a{{DevicePixels(0), DevicePixels(0)}, {DevicePixels(4), DevicePixels(4)}};
  Bounds<DevicePixels> b{{DevicePixels(2), DevicePixels(6)}, {DevicePixels(4), DevicePixels(4)}};
  Bounds<DevicePixels> expected{{DevicePixels(2), DevicePixels(6)}, {DevicePixels(2), DevicePixels(0)}};
  EXPECT_EQ(a.intersect(b), expected);
}

// Float units clip with plain comparisons unless an edge is NaN; the result
// must be the total-order rule's to the bit, on every axis made of these
// edges: zeros of both signs, infinities, NaN of both signs, inverted
// (negative) sizes and sums that overflow or cancel into NaN.
TEST(BoundsIntersect, FloatUnitsAgreeBitForBitWithTheTotalOrderRule) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, 10.0f, -10.0f, 3e38f, inf, -inf, nan, -nan};
  auto reference = [](const Bounds<ScaledPixels>& a, const Bounds<ScaledPixels>& b) {
    auto axis = [](ScaledPixels a_origin, ScaledPixels a_far, ScaledPixels b_origin, ScaledPixels b_far) {
      const ScaledPixels low = total_max(a_origin, b_origin);
      const ScaledPixels high = total_max(total_min(a_far, b_far), low);
      return std::pair{low, high - low};
    };
    const auto [x, width] = axis(a.origin.x, a.right(), b.origin.x, b.right());
    const auto [y, height] = axis(a.origin.y, a.bottom(), b.origin.y, b.bottom());
    return Bounds<ScaledPixels>{{x, y}, {width, height}};
  };
  auto bits = [](ScaledPixels value) { return std::bit_cast<std::uint32_t>(value.value()); };
  auto scaled = [](float x, float y, float width, float height) {
    return Bounds<ScaledPixels>{{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(width), ScaledPixels(height)}};
  };
  int checked = 0;
  for (const float a_origin : values) {
    for (const float a_size : values) {
      for (const float b_origin : values) {
        for (const float b_size : values) {
          // The x axis takes the edges as given; y the same ones, the
          // rectangles swapped, so that either may hold the NaN.
          const Bounds<ScaledPixels> a = scaled(a_origin, b_origin, a_size, b_size);
          const Bounds<ScaledPixels> b = scaled(b_origin, a_origin, b_size, a_size);
          const Bounds<ScaledPixels> fast = a.intersect(b);
          const Bounds<ScaledPixels> expected = reference(a, b);
          const bool same = bits(fast.origin.x) == bits(expected.origin.x) &&
                            bits(fast.origin.y) == bits(expected.origin.y) &&
                            bits(fast.size.width) == bits(expected.size.width) &&
                            bits(fast.size.height) == bits(expected.size.height);
          EXPECT_TRUE(same) << debug_text(a) << " ∩ " << debug_text(b) << " gave " << debug_text(fast)
                            << ", the total order " << debug_text(expected);
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 12 * 12 * 12 * 12);
  // Logical pixels take the same path.
  const Bounds<Pixels> zero = rect(0, 0, 10, 10);
  const Bounds<Pixels> clipped = rect(-0.0f, -0.0f, 10, 10).intersect(zero);
  EXPECT_FALSE(std::signbit(clipped.origin.x.value()));
  EXPECT_FALSE(std::signbit(clipped.origin.y.value()));
}

TEST(Bounds, EmptinessContainmentAndUnion) {
  EXPECT_TRUE(rect(0, 0, 0, 10).is_empty());
  EXPECT_TRUE(rect(0, 0, -0.0f, 10).is_empty()) << "negative zero is empty";
  EXPECT_TRUE(rect(0, 0, 10, -1).is_empty());
  EXPECT_FALSE(rect(0, 0, 1, 1).is_empty());

  EXPECT_FALSE(rect(0, 0, 10, 10).intersects(rect(10, 0, 10, 10))) << "touching edges do not overlap";
  EXPECT_TRUE(rect(0, 0, 10, 10).intersects(rect(9, 9, 10, 10)));

  EXPECT_TRUE(rect(0, 0, 10, 10).contains({px(0), px(9.5f)}));
  EXPECT_FALSE(rect(0, 0, 10, 10).contains({px(10), px(5)})) << "the far edge is outside";

  EXPECT_EQ(rect(0, 0, 10, 10).union_with(rect(20, -5, 5, 5)), rect(0, -5, 25, 15));
  EXPECT_EQ(rect(5, 5, 0, 0).union_with(rect(1, 2, 0, 0)), rect(1, 2, 4, 3)) << "points grow into a rectangle";
  EXPECT_EQ(rect(1, 2, 3, 4).dilate(px(1)), rect(0, 1, 5, 6));
  EXPECT_EQ(rect(1, 2, 3, 4).scale(2).size.height, ScaledPixels(8));
}

TEST(BoundsCentered, ClampsToTheVisibleAreaAndCentres) {
  struct Case {
    std::optional<Bounds<Pixels>> visible;
    Size<Pixels> requested;
    Bounds<Pixels> expected;
    const char* why;
  };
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

// The total order of floats over the pixel units, and snapping to device pixels.
#include "fendrel/geometry/pixels.h"

#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Exercises a total order over floats in which signed zeros and NaNs have fixed places, and a
// rounding rule that sends exact halves toward zero. Comparison, minimum, maximum and clamping
// share that order, so their results do not depend on argument order or on unordered NaN
// comparisons. The rounding rule also underlies snapping logical pixels to the device grid at a
// scale factor.
constexpr float k_inf = std::numeric_limits<float>::infinity();
constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

// Ordinary == cannot tell -0 from 0 and never matches a NaN, so checks on the exact result compare
// the bit patterns.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(TotalOrder, OrdersSignedZerosAndNaNsDeterministically) {
  struct Case {
    float a;
    float b;
    std::strong_ordering expected;
    const char* why;
  };
  const Case cases[] = {
      {-0.0f, 0.0f, std::strong_ordering::less, "negative zero sorts before zero"},
      {0.0f, -0.0f, std::strong_ordering::greater, "and the reverse"},
      {k_nan, k_inf, std::strong_ordering::greater, "a NaN with the sign bit clear sorts above infinity"},
      {-k_nan, -k_inf, std::strong_ordering::less, "a NaN with the sign bit set sorts below minus infinity"},
      {k_nan, k_nan, std::strong_ordering::equal, "a NaN equals the identical NaN"},
      {-1.0f, -2.0f, std::strong_ordering::greater, "negative numbers keep their order"},
      {std::numeric_limits<float>::denorm_min(), 0.0f, std::strong_ordering::greater, "the smallest subnormal"},
      {1.0f, 2.0f, std::strong_ordering::less, "ordinary numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The unit types must order exactly as the bare floats inside them do.
    EXPECT_EQ(total_cmp(c.a, c.b), c.expected);
    EXPECT_EQ(total_cmp(Pixels(c.a), Pixels(c.b)), c.expected);
    EXPECT_EQ(total_cmp(ScaledPixels(c.a), ScaledPixels(c.b)), c.expected);
  }
}

TEST(TotalOrder, MinMaxAndClampPickBitExactResults) {
  EXPECT_TRUE(same_bits(total_min(0.0f, -0.0f), -0.0f));
  EXPECT_TRUE(same_bits(total_max(-0.0f, 0.0f), 0.0f));
  // Swapping the arguments must not change which zero comes back.
  EXPECT_TRUE(same_bits(total_max(-0.0f, 0.0f), total_max(0.0f, -0.0f)));
  EXPECT_TRUE(std::isnan(total_max(k_inf, k_nan)));
  EXPECT_TRUE(std::isnan(total_min(-k_inf, -k_nan)));
  EXPECT_EQ(total_min(5.0f, k_nan), 5.0f);
  // Clamping follows the total order, so a positive NaN lies above the range and gives the upper
  // bound 1, while a negative NaN gives the lower bound 0.
  EXPECT_EQ(total_clamp(k_nan, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(total_clamp(-k_nan, 0.0f, 1.0f), 0.0f);
  // -0 sorts below the lower bound 0, so clamping returns the bound with its positive sign.
  EXPECT_TRUE(same_bits(total_clamp(-0.0f, 0.0f, 1.0f), 0.0f));
  EXPECT_EQ(total_clamp(0.5f, 0.0f, 1.0f), 0.5f);
  EXPECT_EQ(total_max(DevicePixels(-3), DevicePixels(2)), DevicePixels(2));
}

// Operator == keeps the usual float rules and total_eq follows the total order. They disagree on a
// pair of opposite zeros and on identical NaNs, and agree on 1.5.
TEST(TotalOrder, EqualityDiffersFromOrdinaryEqualityOnlyForZerosAndNaNs) {
  EXPECT_TRUE(Pixels(-0.0f) == Pixels(0.0f));
  EXPECT_FALSE(total_eq(Pixels(-0.0f), Pixels(0.0f)));
  EXPECT_FALSE(Pixels(k_nan) == Pixels(k_nan));
  EXPECT_TRUE(total_eq(Pixels(k_nan), Pixels(k_nan)));
  EXPECT_TRUE(total_eq(Pixels(1.5f), Pixels(1.5f)));
}

TEST(RoundHalfTowardZero, ExactHalvesGoTowardZero) {
  struct Case {
    float value;
    float expected;
    const char* why;
  };
  const Case cases[] = {
      {2.5f, 2.0f, "an exact half goes down"},
      {2.51f, 3.0f, "just above a half goes up"},
      {-2.5f, -2.0f, "a negative half goes toward zero"},
      {-2.51f, -3.0f, "just below a negative half goes away"},
      {0.5f, 0.0f, "one half becomes zero"},
      {1.49f, 1.0f, "below a half goes down"},
      {3.0f, 3.0f, "whole numbers stay"},
      {k_inf, k_inf, "infinity passes through"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(round_half_toward_zero(c.value), c.expected);
  }
  // Kept out of the table, because its equality check would fail on NaN even for the right result.
  EXPECT_TRUE(std::isnan(round_half_toward_zero(k_nan)));
  // The result is -0, which == would accept as 0, so the sign bit is read directly.
  EXPECT_TRUE(std::signbit(round_half_toward_zero(-0.4f))) << "the sign is kept on a zero result";
}

TEST(RoundHalfTowardZero, SnapsLogicalPixelsAtTheScaleFactor) {
  EXPECT_EQ(snap_to_device_pixels(px(1.25f), 2.0f), px(1.0f));
  EXPECT_EQ(snap_to_device_pixels(px(1.26f), 2.0f), px(1.5f));
  EXPECT_EQ(snap_to_device_pixels(px(10.4f), 1.0f), px(10.0f));
}

}  // namespace
}  // namespace fendrel

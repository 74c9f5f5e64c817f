// The saturating and exact numeric conversions: every edge where a plain
// cast would be undefined or would wrap.
#include "base/saturate.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace base {
namespace {

// Exercises three templates at the edges of their target types: saturate_cast moves an
// out-of-range value to the nearest limit, exact_cast gives an empty optional unless the target
// can hold the very same value, and saturating_add stops at the maximum. The floating-point cases
// are tables in which one input runs against both the unsigned and the signed 64-bit target,
// because the two part ways at negative values and at 2^63. The limits below supply the inputs and
// expected values of those tables and of the 64-bit integer cases.
constexpr double k_inf = std::numeric_limits<double>::infinity();
constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t k_u64_max = std::numeric_limits<std::uint64_t>::max();
// 2^63 - 1 has no double of its own and rounds up to 2^63 when converted, so a check of the form
// value <= max done in double would let 2^63 through. The 2^63 rows pin that edge.
constexpr std::int64_t k_i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t k_i64_min = std::numeric_limits<std::int64_t>::min();
// 2^63 and 2^64, exact as doubles.
constexpr double k_two_63 = 9223372036854775808.0;
constexpr double k_two_64 = 18446744073709551616.0;

TEST(SaturateCastTest, ClampsFloatsToTheTargetRange) {
  struct Case {
    double value;
    std::uint64_t as_u64;
    std::int64_t as_i64;
    const char* why;
  };
  const Case cases[] = {
      {0.0, 0, 0, "zero"},
      {-0.0, 0, 0, "negative zero"},
      {12.9, 12, 12, "fractions are cut toward zero"},
      {-12.9, 0, -12, "negative fractions"},
      {k_nan, 0, 0, "NaN"},
      {k_inf, k_u64_max, k_i64_max, "infinity"},
      {-k_inf, 0, k_i64_min, "negative infinity"},
      {k_two_63, 9223372036854775808u, k_i64_max, "2^63: in range unsigned, past the signed range"},
      {k_two_64, k_u64_max, k_i64_max, "2^64 is past both"},
      {1e300, k_u64_max, k_i64_max, "huge"},
      {-1e300, 0, k_i64_min, "hugely negative"},
  };
  // Each input is cast to both targets, so 2^63 must come back unchanged as unsigned and one
  // lower, as 2^63 - 1, as signed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(saturate_cast<std::uint64_t>(c.value), c.as_u64);
    EXPECT_EQ(saturate_cast<std::int64_t>(c.value), c.as_i64);
  }
}

TEST(SaturateCastTest, ClampsIntegersAcrossSignedness) {
  EXPECT_EQ(saturate_cast<std::uint64_t>(std::int64_t{-1}), 0u);
  EXPECT_EQ(saturate_cast<std::int64_t>(k_u64_max), k_i64_max);
  // A plain conversion would keep the low 8 bits: 300 - 256 = 44 here, and -300 + 256 = -44 on the
  // next line.
  EXPECT_EQ(saturate_cast<std::uint8_t>(300), 255);
  EXPECT_EQ(saturate_cast<std::int8_t>(-300), -128);
  EXPECT_EQ(saturate_cast<std::uint32_t>(std::int64_t{42}), 42u);
}

TEST(ExactCastTest, RefusesWhatTheTargetCannotHold) {
  struct Case {
    double value;
    // A plain number in a row makes an optional that holds it, so 0 means "accepted as zero" and
    // differs from std::nullopt, which means "refused".
    std::optional<std::uint64_t> as_u64;
    std::optional<std::int64_t> as_i64;
    const char* why;
  };
  // Just below 2^64 doubles lie 2048 apart, so 18446744073709549568 is 2^64 - 2048, the last one
  // the unsigned target can accept.
  const Case cases[] = {
      {0.0, 0, 0, "zero"},
      {-0.0, 0, 0, "negative zero is zero"},
      {12.0, 12, 12, "a whole number"},
      {12.5, std::nullopt, std::nullopt, "a fraction"},
      {-1.0, std::nullopt, -1, "negative"},
      {k_nan, std::nullopt, std::nullopt, "NaN"},
      {k_inf, std::nullopt, std::nullopt, "infinity"},
      {-k_inf, std::nullopt, std::nullopt, "negative infinity"},
      {k_two_63, 9223372036854775808u, std::nullopt, "2^63"},
      {-k_two_63, std::nullopt, k_i64_min, "-2^63 is the signed minimum"},
      {k_two_64, std::nullopt, std::nullopt, "2^64"},
      {18446744073709549568.0, 18446744073709549568u, std::nullopt, "the largest double below 2^64"},
      {1e300, std::nullopt, std::nullopt, "huge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(exact_cast<std::uint64_t>(c.value), c.as_u64);
    EXPECT_EQ(exact_cast<std::int64_t>(c.value), c.as_i64);
  }
}

TEST(ExactCastTest, SmallTargetsKeepTheirWholeRange) {
  // For small types the float form of max is exact; it must stay accepted.
  EXPECT_EQ(exact_cast<std::uint8_t>(255.0), std::optional<std::uint8_t>(255));
  EXPECT_EQ(exact_cast<std::uint8_t>(256.0), std::nullopt);
  EXPECT_EQ(exact_cast<std::int8_t>(-128.0f), std::optional<std::int8_t>(-128));
  EXPECT_EQ(exact_cast<std::int8_t>(127.0f), std::optional<std::int8_t>(127));
  // The signed range is lopsided: -128 is accepted above, while +128 is already one past the
  // maximum of 127.
  EXPECT_EQ(exact_cast<std::int8_t>(128.0f), std::nullopt);
  EXPECT_EQ(exact_cast<std::uint32_t>(4294967295.0), std::optional<std::uint32_t>(4294967295u));
  EXPECT_EQ(exact_cast<std::uint32_t>(4294967296.0), std::nullopt);
}

TEST(ExactCastTest, IntegersConvertOnlyWithinRange) {
  EXPECT_EQ(exact_cast<std::uint64_t>(std::int64_t{-1}), std::nullopt);
  EXPECT_EQ(exact_cast<std::uint64_t>(k_i64_max), std::optional<std::uint64_t>(9223372036854775807u));
  EXPECT_EQ(exact_cast<std::int64_t>(k_u64_max), std::nullopt);
  EXPECT_EQ(exact_cast<std::uint8_t>(256), std::nullopt);
}

TEST(SaturatingAddTest, StopsAtTheLargestValue) {
  EXPECT_EQ(saturating_add<std::uint64_t>(2, 3), 5u);
  EXPECT_EQ(saturating_add<std::uint64_t>(k_u64_max, 1), k_u64_max);
  // This sum reaches the maximum without overflowing, whereas the one above would wrap to 0 in
  // plain arithmetic.
  EXPECT_EQ(saturating_add<std::uint64_t>(k_u64_max - 1, 1), k_u64_max);
  EXPECT_EQ(saturating_add<std::uint64_t>(k_u64_max, k_u64_max), k_u64_max);
  // 8-bit operands are added as int, giving 300; narrowing that back would leave 44, so the clamp
  // has to respect the 8-bit type.
  EXPECT_EQ(saturating_add<std::uint8_t>(200, 100), 255);
}

}  // namespace
}  // namespace base

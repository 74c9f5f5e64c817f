// Saturating numeric conversions: the one place where narrowing and
// float-to-integer conversions happen, so that none of them is undefined.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <utility>

namespace engine {

// Converts `value` to `To`, clamping to To's range; NaN becomes 0.
template <std::integral To, class From>
  requires std::integral<From> || std::floating_point<From>
constexpr To saturate_cast(From value) {
  using Limits = std::numeric_limits<To>;
  if constexpr (std::floating_point<From>) {
    if (std::isnan(value))
      return 0;
    // The bounds as floats can round up past the integer range (2^63 for
    // int64), so compare with >= against the rounded bound.
    if (value <= static_cast<From>(Limits::min()))
      return Limits::min();
    if (value >= static_cast<From>(Limits::max()))
      return Limits::max();
    return static_cast<To>(value);
  } else {
    if (std::cmp_less(value, Limits::min()))
      return Limits::min();
    if (std::cmp_greater(value, Limits::max()))
      return Limits::max();
    return static_cast<To>(value);
  }
}

}  // namespace engine

// Saturating numeric conversions: the one place where narrowing and
// float-to-integer conversions happen, so that none of them is undefined.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <utility>

namespace base {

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

// `value` as `To` only when To holds it exactly: NaN, infinities, fractions
// and values outside To's range give nothing. For readers that must refuse a
// number rather than bend it.
template <std::integral To, class From>
  requires std::integral<From> || std::floating_point<From>
constexpr std::optional<To> exact_cast(From value) {
  using Limits = std::numeric_limits<To>;
  if constexpr (std::floating_point<From>) {
    if (!std::isfinite(value) || std::trunc(value) != value)
      return std::nullopt;
    // To's range is [min, 2^digits) with min 0 or a negative power of two;
    // both bounds are exact as floats, unlike max itself, which a float may
    // round up past the range.
    From end = 1;
    for (int i = 0; i < Limits::digits; ++i)
      end *= 2;
    if (value < static_cast<From>(Limits::min()) || value >= end)
      return std::nullopt;
    return static_cast<To>(value);
  } else {
    if (std::cmp_less(value, Limits::min()) || std::cmp_greater(value, Limits::max()))
      return std::nullopt;
    return static_cast<To>(value);
  }
}

// a + b, staying at the largest value instead of wrapping.
template <std::unsigned_integral T>
constexpr T saturating_add(T a, T b) {
  T sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return std::numeric_limits<T>::max();
  return sum;
}

}  // namespace base

// A size in any unit, and its refinement (each dimension optional).
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "fendrel/geometry/compact_optional.h"

#include "fendrel/geometry/pixels.h"

namespace fendrel {

template <class T>
struct SizeRefinement;

// A width and a height in the unit T (Pixels, ScaledPixels, DevicePixels, a
// plain number or a length type). Operations exist where T supports them.
// Plain value.
template <class T>
struct Size {
  using Refinement = SizeRefinement<T>;

  T width{};
  T height{};

  // Both dimensions `value`.
  static constexpr Size square(T value) { return {value, value}; }

  // Replaces exactly the dimensions that `refinement` sets.
  constexpr void refine(const SizeRefinement<T>& refinement);

  template <class F>
  constexpr auto map(F&& f) const -> Size<std::invoke_result_t<F&, const T&>> {
    return {f(width), f(height)};
  }

  template <class U = T>
  constexpr auto scale(float factor) const -> Size<decltype(std::declval<const U&>().scale(factor))> {
    return {width.scale(factor), height.scale(factor)};
  }

  // Width or height zero or below, in total order (so −0 counts as empty and
  // a NaN with the sign bit clear does not).
  constexpr bool is_empty() const { return total_cmp(width, T{}) <= 0 || total_cmp(height, T{}) <= 0; }

  // Component-wise minimum and maximum in total order.
  constexpr Size min(const Size& other) const { return {total_min(width, other.width), total_min(height, other.height)}; }
  constexpr Size max(const Size& other) const { return {total_max(width, other.width), total_max(height, other.height)}; }

  constexpr Size& operator+=(const Size& other) {
    width += other.width;
    height += other.height;
    return *this;
  }
  constexpr Size& operator-=(const Size& other) {
    width -= other.width;
    height -= other.height;
    return *this;
  }

  friend constexpr Size operator+(const Size& a, const Size& b) { return {a.width + b.width, a.height + b.height}; }
  friend constexpr Size operator-(const Size& a, const Size& b) { return {a.width - b.width, a.height - b.height}; }
  template <class S>
  friend constexpr auto operator*(const Size& a, S factor) -> Size<decltype(a.width * factor)> {
    return {a.width * factor, a.height * factor};
  }
  template <class S>
  friend constexpr auto operator/(const Size& a, S divisor) -> Size<decltype(a.width / divisor)> {
    return {a.width / divisor, a.height / divisor};
  }

  // Ordinary equality of T.
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// A size with each dimension optional: what a style refinement sets.
// Plain value.
template <class T>
struct SizeRefinement {
  OptionalComponent<T> width{};
  OptionalComponent<T> height{};

  static constexpr SizeRefinement from(const Size<T>& size) { return {size.width, size.height}; }

  constexpr bool is_empty() const { return !width && !height; }

  // Later refinements win: each dimension that `other` sets replaces ours.
  constexpr void refine(const SizeRefinement& other) {
    if (other.width)
      width = other.width;
    if (other.height)
      height = other.height;
  }

  friend constexpr bool operator==(const SizeRefinement&, const SizeRefinement&) = default;
};

template <class T>
constexpr void Size<T>::refine(const SizeRefinement<T>& refinement) {
  if (refinement.width)
    width = *refinement.width;
  if (refinement.height)
    height = *refinement.height;
}

}  // namespace fendrel

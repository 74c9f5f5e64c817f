// A point in any unit, and its refinement (each coordinate optional).
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "fendrel/geometry/compact_optional.h"

#include "fendrel/geometry/pixels.h"

namespace fendrel {

template <class T>
struct PointRefinement;

// Two coordinates in the unit T (Pixels, ScaledPixels, DevicePixels, a plain
// number, a length type or, for the overflow pair of a style, an
// enumeration). Operations exist where T supports them. Plain value.
template <class T>
struct Point {
  using Refinement = PointRefinement<T>;

  T x{};
  T y{};

  // Replaces exactly the coordinates that `refinement` sets.
  constexpr void refine(const PointRefinement<T>& refinement);

  template <class F>
  constexpr auto map(F&& f) const -> Point<std::invoke_result_t<F&, const T&>> {
    return {f(x), f(y)};
  }

  // Pixels to scaled pixels (or any unit whose values have `scale`).
  template <class U = T>
  constexpr auto scale(float factor) const -> Point<decltype(std::declval<const U&>().scale(factor))> {
    return {x.scale(factor), y.scale(factor)};
  }

  // Component-wise minimum and maximum in total order.
  constexpr Point min(const Point& other) const { return {total_min(x, other.x), total_min(y, other.y)}; }
  constexpr Point max(const Point& other) const { return {total_max(x, other.x), total_max(y, other.y)}; }

  constexpr Point operator-() const { return {-x, -y}; }
  constexpr Point& operator+=(const Point& other) {
    x += other.x;
    y += other.y;
    return *this;
  }
  constexpr Point& operator-=(const Point& other) {
    x -= other.x;
    y -= other.y;
    return *this;
  }

  friend constexpr Point operator+(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Point operator-(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y}; }
  template <class S>
  friend constexpr auto operator*(const Point& a, S factor) -> Point<decltype(a.x * factor)> {
    return {a.x * factor, a.y * factor};
  }
  template <class S>
  friend constexpr auto operator/(const Point& a, S divisor) -> Point<decltype(a.x / divisor)> {
    return {a.x / divisor, a.y / divisor};
  }

  // Ordinary equality of T (for floats: 0 == −0, NaN unequal).
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

// A point with each coordinate optional: what a style refinement sets.
// Plain value.
template <class T>
struct PointRefinement {
  OptionalComponent<T> x{};
  OptionalComponent<T> y{};

  // Both coordinates set to the point's.
  static constexpr PointRefinement from(const Point<T>& point) { return {point.x, point.y}; }

  constexpr bool is_empty() const { return !x && !y; }

  // Later refinements win: each coordinate that `other` sets replaces ours.
  constexpr void refine(const PointRefinement& other) {
    if (other.x)
      x = other.x;
    if (other.y)
      y = other.y;
  }

  friend constexpr bool operator==(const PointRefinement&, const PointRefinement&) = default;
};

template <class T>
constexpr void Point<T>::refine(const PointRefinement<T>& refinement) {
  if (refinement.x)
    x = *refinement.x;
  if (refinement.y)
    y = *refinement.y;
}

}  // namespace fendrel

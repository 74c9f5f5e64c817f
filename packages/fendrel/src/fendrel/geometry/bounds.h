// A rectangle in any unit: its corners, intersection, union and the initial
// bounds of a window centred on a display.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"

namespace fendrel {

// An origin and a size in the unit T; the far corner is origin + size.
// Rectangles are half-open: the far edges are not inside. Plain value.
template <class T>
struct Bounds {
  Point<T> origin{};
  Size<T> size{};

  // The rectangle from `origin` to the far corner `far` (its size may be
  // negative if `far` lies before `origin`).
  static constexpr Bounds from_corners(const Point<T>& origin, const Point<T>& far) {
    return {origin, {far.x - origin.x, far.y - origin.y}};
  }

  // Initial bounds for a new window of `requested` size on a display whose
  // visible area is `visible` (the display chosen by the caller; none when
  // there is no display at all). The size is clamped to the visible size in
  // total order and centred in the visible area; with no display the
  // requested size is returned at the origin. Never fails.
  static constexpr Bounds centered(const std::optional<Bounds>& visible, const Size<T>& requested);

  constexpr T left() const { return origin.x; }
  constexpr T top() const { return origin.y; }
  constexpr T right() const { return origin.x + size.width; }
  constexpr T bottom() const { return origin.y + size.height; }

  constexpr Point<T> top_left() const { return origin; }
  constexpr Point<T> top_right() const { return {right(), origin.y}; }
  constexpr Point<T> bottom_right() const { return {right(), bottom()}; }
  constexpr Point<T> bottom_left() const { return {origin.x, bottom()}; }
  constexpr Point<T> center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }

  // Width or height zero or below in total order (−0 included).
  constexpr bool is_empty() const { return size.is_empty(); }

  // The point lies inside: origin ≤ p < far corner on both axes, compared
  // in total order, so a −0 coordinate lies before a +0 edge and a NaN lies
  // beyond every finite one (after +∞ for a positive NaN, before −∞ for a
  // negative one).
  constexpr bool contains(const Point<T>& p) const {
    return total_cmp(origin.x, p.x) <= 0 && total_cmp(p.x, right()) < 0 && total_cmp(origin.y, p.y) <= 0 &&
           total_cmp(p.y, bottom()) < 0;
  }

  // The two share an area; rectangles that only touch along an edge do not.
  constexpr bool intersects(const Bounds& other) const { return !intersect(other).is_empty(); }

  // Per axis: origin = the larger origin, far = the smaller far corner raised
  // to origin if below it, size = far − origin; all comparisons in total
  // order. Disjoint rectangles give a zero width and/or height at the larger
  // origin, never a negative size.
  constexpr Bounds intersect(const Bounds& other) const;

  // The smallest rectangle holding both: the smaller origins (this one's on
  // a tie) and the larger far corners (the other's on a tie), in total
  // order.
  constexpr Bounds union_with(const Bounds& other) const;

  // Grown by `amount` on every side.
  constexpr Bounds dilate(T amount) const {
    return {{origin.x - amount, origin.y - amount}, {size.width + amount + amount, size.height + amount + amount}};
  }
  // Shrunk by `amount` on every side.
  constexpr Bounds inset(T amount) const { return dilate(-amount); }

  constexpr Bounds translate(const Point<T>& offset) const { return {origin + offset, size}; }

  template <class U = T>
  constexpr auto scale(float factor) const -> Bounds<decltype(std::declval<const U&>().scale(factor))> {
    return {origin.scale(factor), size.scale(factor)};
  }

  // Ordinary equality of T.
  friend constexpr bool operator==(const Bounds&, const Bounds&) = default;
};

template <class T>
constexpr Bounds<T> Bounds<T>::intersect(const Bounds& other) const {
  auto axis = [](T a_origin, T a_far, T b_origin, T b_far) {
    T low = total_max(a_origin, b_origin);
    T high = total_max(total_min(a_far, b_far), low);
    return std::pair<T, T>{low, high - low};
  };
  auto [x, width] = axis(origin.x, right(), other.origin.x, other.right());
  auto [y, height] = axis(origin.y, bottom(), other.origin.y, other.bottom());
  return {{x, y}, {width, height}};
}

template <class T>
constexpr Bounds<T> Bounds<T>::union_with(const Bounds& other) const {
  Point<T> low = origin.min(other.origin);
  Point<T> high = other.bottom_right().max(bottom_right());
  return from_corners(low, high);
}

template <class T>
constexpr Bounds<T> Bounds<T>::centered(const std::optional<Bounds>& visible, const Size<T>& requested) {
  if (!visible)
    return {{}, requested};
  Size<T> clamped = requested.min(visible->size);
  return {{visible->origin.x + visible->size.width * 0.5f - clamped.width * 0.5f,
           visible->origin.y + visible->size.height * 0.5f - clamped.height * 0.5f},
          clamped};
}

}  // namespace fendrel

// Per-corner quadruples (corner radii) in any unit, and their refinement (each
// corner optional).
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "fendrel/geometry/compact_optional.h"

namespace fendrel {

template <class T>
struct CornersRefinement;

// Top left, top right, bottom right and bottom left, in that order (clockwise
// from the origin). Plain value.
template <class T>
struct Corners {
  using Refinement = CornersRefinement<T>;

  T top_left{};
  T top_right{};
  T bottom_right{};
  T bottom_left{};

  // Every corner `value`.
  static constexpr Corners all(T value) { return {value, value, value, value}; }

  // Replaces exactly the corners that `refinement` sets.
  constexpr void refine(const CornersRefinement<T>& refinement);

  template <class F>
  constexpr auto map(F&& f) const -> Corners<std::invoke_result_t<F&, const T&>> {
    return {f(top_left), f(top_right), f(bottom_right), f(bottom_left)};
  }

  template <class U = T>
  constexpr auto scale(float factor) const -> Corners<decltype(std::declval<const U&>().scale(factor))> {
    return {top_left.scale(factor), top_right.scale(factor), bottom_right.scale(factor), bottom_left.scale(factor)};
  }

  // Ordinary equality of T.
  friend constexpr bool operator==(const Corners&, const Corners&) = default;
};

// Corners with each corner optional: what a style refinement sets. Plain value.
template <class T>
struct CornersRefinement {
  OptionalComponent<T> top_left{};
  OptionalComponent<T> top_right{};
  OptionalComponent<T> bottom_right{};
  OptionalComponent<T> bottom_left{};

  // Every corner set to `value`.
  static constexpr CornersRefinement all(T value) { return {value, value, value, value}; }
  // Every corner set to the corners' values.
  static constexpr CornersRefinement from(const Corners<T>& corners) {
    return {corners.top_left, corners.top_right, corners.bottom_right, corners.bottom_left};
  }

  constexpr bool is_empty() const { return !top_left && !top_right && !bottom_right && !bottom_left; }

  // Later refinements win: each corner that `other` sets replaces ours.
  constexpr void refine(const CornersRefinement& other) {
    if (other.top_left)
      top_left = other.top_left;
    if (other.top_right)
      top_right = other.top_right;
    if (other.bottom_right)
      bottom_right = other.bottom_right;
    if (other.bottom_left)
      bottom_left = other.bottom_left;
  }

  friend constexpr bool operator==(const CornersRefinement&, const CornersRefinement&) = default;
};

template <class T>
constexpr void Corners<T>::refine(const CornersRefinement<T>& refinement) {
  if (refinement.top_left)
    top_left = *refinement.top_left;
  if (refinement.top_right)
    top_right = *refinement.top_right;
  if (refinement.bottom_right)
    bottom_right = *refinement.bottom_right;
  if (refinement.bottom_left)
    bottom_left = *refinement.bottom_left;
}

}  // namespace fendrel

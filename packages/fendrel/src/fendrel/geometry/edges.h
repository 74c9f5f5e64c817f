// Per-side quadruples (padding, margins, border widths, insets) in any unit,
// and their refinement (each side optional).
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "fendrel/geometry/compact_optional.h"

namespace fendrel {

template <class T>
struct EdgesRefinement;

// Top, right, bottom and left, in that order. Plain value.
template <class T>
struct Edges {
  using Refinement = EdgesRefinement<T>;

  T top{};
  T right{};
  T bottom{};
  T left{};

  // Every side `value`.
  static constexpr Edges all(T value) { return {value, value, value, value}; }

  // Replaces exactly the sides that `refinement` sets.
  constexpr void refine(const EdgesRefinement<T>& refinement);

  template <class F>
  constexpr auto map(F&& f) const -> Edges<std::invoke_result_t<F&, const T&>> {
    return {f(top), f(right), f(bottom), f(left)};
  }

  template <class U = T>
  constexpr auto scale(float factor) const -> Edges<decltype(std::declval<const U&>().scale(factor))> {
    return {top.scale(factor), right.scale(factor), bottom.scale(factor), left.scale(factor)};
  }

  // Ordinary equality of T.
  friend constexpr bool operator==(const Edges&, const Edges&) = default;
};

// Edges with each side optional: what a style refinement sets. Plain value.
template <class T>
struct EdgesRefinement {
  OptionalComponent<T> top{};
  OptionalComponent<T> right{};
  OptionalComponent<T> bottom{};
  OptionalComponent<T> left{};

  // Every side set to `value`.
  static constexpr EdgesRefinement all(T value) { return {value, value, value, value}; }
  // Every side set to the edges' values.
  static constexpr EdgesRefinement from(const Edges<T>& edges) {
    return {edges.top, edges.right, edges.bottom, edges.left};
  }

  constexpr bool is_empty() const { return !top && !right && !bottom && !left; }

  // Later refinements win: each side that `other` sets replaces ours.
  constexpr void refine(const EdgesRefinement& other) {
    if (other.top)
      top = other.top;
    if (other.right)
      right = other.right;
    if (other.bottom)
      bottom = other.bottom;
    if (other.left)
      left = other.left;
  }

  friend constexpr bool operator==(const EdgesRefinement&, const EdgesRefinement&) = default;
};

template <class T>
constexpr void Edges<T>::refine(const EdgesRefinement<T>& refinement) {
  if (refinement.top)
    top = *refinement.top;
  if (refinement.right)
    right = *refinement.right;
  if (refinement.bottom)
    bottom = *refinement.bottom;
  if (refinement.left)
    left = *refinement.left;
}

}  // namespace fendrel

// Axis-generic access to sizes, points and edges, so that flex and grid
// algorithms are written once for rows and columns.
#pragma once

#include <cstdint>

#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"

namespace fendrel::layout {

// A physical axis: horizontal (widths, x) or vertical (heights, y).
enum class Axis : std::uint8_t { Horizontal, Vertical };

constexpr Axis other(Axis axis) { return axis == Axis::Horizontal ? Axis::Vertical : Axis::Horizontal; }

template <class T>
constexpr T& along(Size<T>& size, Axis axis) {
  return axis == Axis::Horizontal ? size.width : size.height;
}
template <class T>
constexpr const T& along(const Size<T>& size, Axis axis) {
  return axis == Axis::Horizontal ? size.width : size.height;
}
template <class T>
constexpr T& along(Point<T>& point, Axis axis) {
  return axis == Axis::Horizontal ? point.x : point.y;
}
template <class T>
constexpr const T& along(const Point<T>& point, Axis axis) {
  return axis == Axis::Horizontal ? point.x : point.y;
}

// The edge where the axis starts (left or top) and where it ends.
template <class T>
constexpr const T& start_edge(const Edges<T>& edges, Axis axis) {
  return axis == Axis::Horizontal ? edges.left : edges.top;
}
template <class T>
constexpr const T& end_edge(const Edges<T>& edges, Axis axis) {
  return axis == Axis::Horizontal ? edges.right : edges.bottom;
}
template <class T>
constexpr T& start_edge(Edges<T>& edges, Axis axis) {
  return axis == Axis::Horizontal ? edges.left : edges.top;
}
template <class T>
constexpr T& end_edge(Edges<T>& edges, Axis axis) {
  return axis == Axis::Horizontal ? edges.right : edges.bottom;
}

// The sum of both edges along the axis.
constexpr float edges_sum(const Edges<float>& edges, Axis axis) {
  return axis == Axis::Horizontal ? edges.left + edges.right : edges.top + edges.bottom;
}

// A size built from its main-axis and cross-axis parts.
template <class T>
constexpr Size<T> size_from(Axis main, T main_value, T cross_value) {
  return main == Axis::Horizontal ? Size<T>{main_value, cross_value} : Size<T>{cross_value, main_value};
}

}  // namespace fendrel::layout

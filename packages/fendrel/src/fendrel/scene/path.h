// A filled vector path as triangles: built in logical pixels, stored in the
// scene in scaled pixels.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fendrel/color/background.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/scene/content_mask.h"

namespace fendrel {

// One corner of a triangle. `st_position` carries per-vertex coordinates with
// which the renderer shades curved edges; the content mask is left empty when
// the vertex is pushed. Plain value.
template <class T>
struct PathVertex {
  Point<T> xy_position;
  Point<float> st_position;
  ContentMask<T> content_mask;

  friend bool operator==(const PathVertex&, const PathVertex&) = default;
};

// A list of triangles with one fill. Its bounds are the smallest rectangle
// holding the start point and every vertex. `id` is the path's index in the
// scene's path list, set when the scene stores it. Plain value (owns its
// vertex list).
template <class T>
struct Path {
  std::size_t id = 0;
  std::uint32_t order = 0;
  Bounds<T> bounds;
  ContentMask<T> content_mask;
  std::vector<PathVertex<T>> vertices;
  Background color;
  Point<T> start;

  Path() = default;
  // An empty path at `start_point`: zero-size bounds there, no vertices,
  // default colour, empty content mask.
  explicit Path(Point<T> start_point) : bounds{start_point, {}}, start(start_point) {}

  // Grows the bounds by each point in turn, then appends the three vertices.
  void push_triangle(const std::array<Point<T>, 3>& xy, const std::array<Point<float>, 3>& st) {
    for (const Point<T>& point : xy)
      bounds = bounds.union_with(Bounds<T>{point, {}});
    for (std::size_t i = 0; i < 3; ++i)
      vertices.push_back({xy[i], st[i], {}});
  }

  // The path in scaled pixels: positions, masks, bounds and start multiplied
  // by `factor`; st coordinates, colour, id and order unchanged.
  Path<ScaledPixels> scale(float factor) const
    requires std::same_as<T, Pixels>;
};

extern template struct Path<Pixels>;
extern template struct Path<ScaledPixels>;

}  // namespace fendrel

// Flattening, measuring, dashing and triangulating outlines. Private to the
// path builder.
#pragma once

#include <span>
#include <vector>

#include "base/result.h"
#include "fendrel/path_builder/path_builder.h"

namespace fendrel::path_detail {

// A flattened sub-path. A closed one ends where it started only implicitly:
// its last point joins its first.
struct Polyline {
  std::vector<Point<float>> points;
  bool closed = false;
};

// The outline as polylines, every curve within `tolerance` of its chord.
std::vector<Polyline> flatten(const Outline& outline, float tolerance);

// The dashes of `lines` for an even-length pattern with a positive entry:
// open polylines, a dash crossing a sub-path boundary split in two.
std::vector<Polyline> dash(const std::vector<Polyline>& lines, std::span<const float> pattern);

// Even-odd fill of the closed polylines as trapezoids cut between the
// vertices' and crossings' heights.
base::Result<void> fill_even_odd(const std::vector<Polyline>& lines, VertexBuffers& out);

// Stroke of the polylines: a quad per segment, miter joins (bevel past the
// limit), butt caps.
base::Result<void> stroke(const std::vector<Polyline>& lines, const StrokeOptions& options, VertexBuffers& out);

}  // namespace fendrel::path_detail

// The sector's outline: trimmed for the pad, traced with the path builder in
// double precision and filled at a tolerance of 0.1 px.
#include "fendrel_base/plot/shape/arc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "fendrel/path_builder/path_builder.h"
#include "fendrel/window/window.h"

namespace fendrel_base::plot::shape {

using namespace fendrel;

namespace {

constexpr double k_arc_epsilon = 1e-12;
// The pad of a sector of half a turn or more: just enough to keep the start
// and the end of a full ring apart.
constexpr double k_arc_wide_pad = 1e-4;
constexpr double k_arc_turn = 2 * std::numbers::pi;

Point<Pixels> arc_point(double cx, double cy, double radius, double angle) {
  return {px(static_cast<float>(cx + radius * std::cos(angle))), px(static_cast<float>(cy + radius * std::sin(angle)))};
}

// Traces the circle of `radius` from angle `from` to `to` (the current point
// is already at `from`), clockwise when `clockwise`. An edge longer than half
// a turn goes in two halves: the builder finds an arc's centre from its end
// points, and two end points that nearly meet (a full ring less its small
// pad) would let float rounding move that centre.
void arc_trace(PathBuilder& builder, double cx, double cy, double radius, double from, double to, bool clockwise) {
  const Point<Pixels> radii{px(static_cast<float>(radius)), px(static_cast<float>(radius))};
  if (std::fabs(to - from) > std::numbers::pi) {
    const double middle = (from + to) / 2;
    builder.arc_to(radii, 0, false, clockwise, arc_point(cx, cy, radius, middle));
  }
  builder.arc_to(radii, 0, false, clockwise, arc_point(cx, cy, radius, to));
}

}  // namespace

std::optional<Path<Pixels>> Arc::sector_path(float start_angle, float end_angle, float pad_angle,
                                             Bounds<Pixels> bounds) const {
  const double cx = static_cast<double>(bounds.origin.x.value()) + bounds.size.width.value() / 2.0;
  const double cy = static_cast<double>(bounds.origin.y.value()) + bounds.size.height.value() / 2.0;
  // An infinite angle would pass the checks below and put NaN points into
  // the tessellator.
  for (double value : {static_cast<double>(inner_radius), static_cast<double>(outer_radius),
                       static_cast<double>(start_angle), static_cast<double>(end_angle),
                       static_cast<double>(pad_angle), cx, cy}) {
    if (!std::isfinite(value))
      return std::nullopt;
  }
  const double r_in = std::max<double>(inner_radius, 0);
  const double r_out = std::max<double>(outer_radius, 0);
  if (r_out < k_arc_epsilon)
    return std::nullopt;
  // Every point must be a float: a circle past that range has no outline.
  if (!(r_out + std::fabs(cx) + std::fabs(cy) < std::numeric_limits<float>::max()))
    return std::nullopt;
  const double a0 = start_angle - std::numbers::pi / 2;
  // A progress above 100 % still draws one full ring.
  const double a1 = std::min<double>(end_angle - std::numbers::pi / 2, a0 + k_arc_turn);
  const double sweep = a1 - a0;
  if (std::fabs(sweep) < k_arc_epsilon)
    return std::nullopt;
  const double pad = sweep < std::numbers::pi ? std::max<double>(pad_angle, 0) : k_arc_wide_pad;

  const bool ring = r_in > k_arc_epsilon;
  const double outer_from = a0 + pad / 2;
  const double outer_to = a1 - pad / 2;
  double inner_from = outer_from;
  double inner_to = outer_to;
  if (ring && pad > 0) {
    // The same gap in pixels on both circles, but never more than 80 % of
    // the sweep on the inner one, so a thin sector keeps its inner edge.
    const double half = std::min(0.8 * sweep, pad * r_out / r_in) / 2;
    inner_from = a0 + half;
    inner_to = a1 - half;
  }
  if (!(outer_to > outer_from))
    return std::nullopt;

  PathBuilder builder = PathBuilder::fill();
  builder.move_to(arc_point(cx, cy, r_out, outer_from));
  arc_trace(builder, cx, cy, r_out, outer_from, outer_to, true);
  if (ring) {
    builder.line_to(arc_point(cx, cy, r_in, inner_to));
    arc_trace(builder, cx, cy, r_in, inner_to, inner_from, false);
  } else {
    builder.line_to({px(static_cast<float>(cx)), px(static_cast<float>(cy))});
  }
  builder.close();
  base::Result<Path<Pixels>> path = std::move(builder).build();
  if (!path)
    return std::nullopt;
  return std::move(*path);
}

void Arc::paint_sector(float start_angle, float end_angle, float pad_angle, Hsla color, Bounds<Pixels> bounds,
                       Window& window) const {
  std::optional<Path<Pixels>> path = sector_path(start_angle, end_angle, pad_angle, bounds);
  if (path)
    window.paint_path(std::move(*path), color);
}

}  // namespace fendrel_base::plot::shape

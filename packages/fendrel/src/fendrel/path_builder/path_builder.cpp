// Tracing, the dash pattern, and turning tessellator output into a scene path.
#include "fendrel/path_builder/path_builder.h"

#include "fendrel/path_builder/tessellator.h"
#include "fendrel/util/fatal.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace fendrel {

namespace {

using P = Point<float>;

P to_float(Point<Pixels> point) { return {point.x.value(), point.y.value()}; }

}  // namespace

// An engaged m_fill is what makes build() tessellate a fill. stroke() leaves it empty, so the
// factory used decides the kind of path.
PathBuilder PathBuilder::fill() {
  PathBuilder builder;
  builder.m_fill = FillOptions{};
  return builder;
}

PathBuilder PathBuilder::stroke(Pixels width) {
  PathBuilder builder;
  builder.m_stroke.line_width = width.value();
  return builder;
}

void PathBuilder::move_to(Point<Pixels> point) {
  // m_start is kept so that close() can bring the pen back to it; m_current is the start point
  // arc_to works from.
  m_current = m_start = to_float(point);
  m_outline.push_back({PathCommand::Kind::Move, {m_current, {}, {}}});
}

void PathBuilder::line_to(Point<Pixels> point) {
  m_current = to_float(point);
  m_outline.push_back({PathCommand::Kind::Line, {m_current, {}, {}}});
}

void PathBuilder::curve_to(Point<Pixels> control_a, Point<Pixels> control_b, Point<Pixels> to) {
  m_current = to_float(to);
  m_outline.push_back({PathCommand::Kind::Cubic, {to_float(control_a), to_float(control_b), m_current}});
}

// The SVG arc in centre form (SVG 1.1, appendix F.6.5), then cubic curves of
// at most a quarter turn each.
void PathBuilder::arc_to(Point<Pixels> radii, float x_rotation, bool large_arc, bool sweep, Point<Pixels> to) {
  const P p0 = m_current;
  const P p1 = to_float(to);
  double rx = std::fabs(radii.x.value());
  double ry = std::fabs(radii.y.value());
  if (p0.x == p1.x && p0.y == p1.y)
    return;
  // Zero or non-finite radii define no ellipse and would spoil the divisions below, so the arc
  // becomes its chord.
  if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry)) {
    line_to(to);
    return;
  }
  const double phi = x_rotation * std::numbers::pi / 180.0;
  const double cos_phi = std::cos(phi);
  const double sin_phi = std::sin(phi);
  const double dx = (p0.x - p1.x) / 2.0;
  const double dy = (p0.y - p1.y) / 2.0;
  // Half the chord, turned into the ellipse's own axes. The centre is found in these axes and
  // turned back for cx and cy.
  const double x1 = cos_phi * dx + sin_phi * dy;
  const double y1 = -sin_phi * dx + cos_phi * dy;
  // Radii too small to reach the end point grow just enough.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // From (0,0) to (40,0) with radii 10, x1 is -20 and lambda is 400 / 100 = 4, so both radii
  // double to 20, exactly half the chord.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // For radii that were just grown the numerator is zero in theory and may round below it; the
  // clamp keeps the square root from giving NaN.
  double factor = denominator == 0 ? 0 : std::sqrt(std::max(0.0, numerator / denominator));
  // Two ellipses of these radii pass through both ends; the sign picks the centre that fits the
  // two flags.
  if (large_arc == sweep)
    factor = -factor;
  const double cx1 = factor * rx * y1 / ry;
  const double cy1 = -factor * ry * x1 / rx;
  const double cx = cos_phi * cx1 - sin_phi * cy1 + (p0.x + p1.x) / 2.0;
  const double cy = sin_phi * cx1 + cos_phi * cy1 + (p0.y + p1.y) / 2.0;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  // atan2 gives the shorter way round, so the result may run against `sweep` and is then shifted
  // by a full turn. From (10,0) to (0,10) with radii 10, large_arc and sweep both set, the centre
  // is (10,10) and delta comes out as -90 degrees, becomes 270 and takes three cubics.
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  if (!sweep && delta > 0)
    delta -= 2 * std::numbers::pi;
  else if (sweep && delta < 0)
    delta += 2 * std::numbers::pi;
  // The small subtraction stops rounding noise on an exact quarter turn from adding another cubic,
  // and the minimum of one keeps the division below valid.
  const int quarters = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / quarters;
  // Control distance of a cubic that follows a unit circle over `step`.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double a, double ox, double oy) {
    const double x = rx * (std::cos(a) + ox);
    const double y = ry * (std::sin(a) + oy);
    return P{static_cast<float>(cos_phi * x - sin_phi * y + cx), static_cast<float>(sin_phi * x + cos_phi * y + cy)};
  };
  double a0 = theta;
  for (int i = 0; i < quarters; ++i) {
    const double a1 = a0 + step;
    // The control points lie along the tangents at a0 and a1. With a negative step k is negative
    // too, which turns the tangents to the direction of travel.
    const P c1 = point(a0, -k * std::sin(a0), k * std::cos(a0));
    const P c2 = point(a1, k * std::sin(a1), -k * std::cos(a1));
    // The last curve ends on the requested point itself, so rounding in the trigonometry leaves no
    // gap before the next segment.
    const P end = i + 1 == quarters ? p1 : point(a1, 0, 0);
    m_outline.push_back({PathCommand::Kind::Cubic, {c1, c2, end}});
    a0 = a1;
  }
  m_current = p1;
}

void PathBuilder::close() {
  m_outline.push_back({PathCommand::Kind::Close, {}});
  // Drawing after a close continues from the sub-path's start; flatten applies the same rule to
  // its own current point.
  m_current = m_start;
}

PathBuilder& PathBuilder::dash_array(std::span<const Pixels> lengths) & {
  std::vector<float> pattern;
  pattern.reserve(lengths.size() * 2);
  for (Pixels length : lengths)
    pattern.push_back(length.value());
  if (pattern.size() % 2 == 1)
    pattern.insert(pattern.end(), pattern.begin(), pattern.end());
  m_dash = std::move(pattern);
  return *this;
}

PathBuilder&& PathBuilder::dash_array(std::span<const Pixels> lengths) && {
  // Here *this is an lvalue, so the call picks the & overload and does not recurse.
  dash_array(lengths);
  return std::move(*this);
}

base::Result<Path<Pixels>> PathBuilder::build() && {
  Outline outline = std::move(m_outline);
  if (m_transform) {
    // Only outline points are transformed: line width and dash lengths keep their values. The
    // unused points of a command are transformed as well, but flatten reads just those its kind
    // defines.
    for (PathCommand& command : outline) {
      for (P& point : command.points) {
        const auto [x, y] = m_transform->apply(point.x, point.y);
        point = {x, y};
      }
    }
  }
  if (m_fill)
    return tessellate_fill(outline, *m_fill);
  return tessellate_stroke(m_dash ? std::span<const float>(*m_dash) : std::span<const float>(), outline, m_stroke);
}

base::Result<Path<Pixels>> PathBuilder::tessellate_fill(const Outline& outline, const FillOptions& options) {
  VertexBuffers buffers;
  buffers.vertices.reserve(512);
  buffers.indices.reserve(1024);
  TRY(path_detail::fill_even_odd(path_detail::flatten(outline, options.tolerance), buffers));
  return build_path(std::move(buffers));
}

base::Result<Path<Pixels>> PathBuilder::tessellate_stroke(std::span<const float> dash, const Outline& outline,
                                                          const StrokeOptions& options) {
  std::vector<path_detail::Polyline> lines;
  // A pattern that never advances (empty, or no positive entry) would walk
  // forever: such a stroke is drawn undashed.
  const bool dashed = std::any_of(dash.begin(), dash.end(), [](float length) { return length > 0.0f; });
  // Dashes are measured along the polyline, so it is flattened more finely than the default 0.1. A
  // pattern such as {0, 4} counts as dashed here, yet dash() finds no dash in it and the path
  // comes out empty.
  if (dashed)
    lines = path_detail::dash(path_detail::flatten(outline, 0.01f), dash);
  else
    lines = path_detail::flatten(outline, options.tolerance);
  VertexBuffers buffers;
  buffers.vertices.reserve(512);
  buffers.indices.reserve(1024);
  TRY(path_detail::stroke(lines, options, buffers));
  return build_path(std::move(buffers));
}

Path<Pixels> PathBuilder::build_path(VertexBuffers buffers) {
  // The path is started from vertex 0, so empty output has to leave before position(0) would stop
  // the program.
  if (buffers.vertices.empty())
    return Path<Pixels>();
  auto position = [&](std::uint16_t index) {
    if (index >= buffers.vertices.size())
      fatal(fmt::format("path index {} names no vertex (there are {})", index, buffers.vertices.size()));
    const P& point = buffers.vertices[index];
    return Point<Pixels>{px(point.x), px(point.y)};
  };
  Path<Pixels> path(position(0));
  const Point<float> inside{0.0f, 1.0f};
  path.vertices.reserve(buffers.indices.size() / 3 * 3);
  // Adding to i rather than subtracting from the size avoids unsigned wrap-around on short lists.
  // With 7 indices the loop runs at 0 and 3 and leaves index 6 unread.
  for (std::size_t i = 0; i + 2 < buffers.indices.size(); i += 3) {
    path.push_triangle({position(buffers.indices[i]), position(buffers.indices[i + 1]),
                        position(buffers.indices[i + 2])},
                       {inside, inside, inside});
  }
  return path;
}

}  // namespace fendrel

// Our own small tessellator: curves flattened by subdivision, fills cut into
// trapezoids along a sweep over the vertices' and crossings' heights (so
// crossing outlines and holes need no special case), strokes as quads with
// joins.
#include "fendrel/path_builder/tessellator.h"

#include <algorithm>
#include <cmath>

namespace fendrel::path_detail {

namespace {

using P = Point<float>;

float cross(P a, P b) { return a.x * b.y - a.y * b.x; }
float dot(P a, P b) { return a.x * b.x + a.y * b.y; }
float length(P a) { return std::sqrt(dot(a, a)); }
P lerp(P a, P b, float t) { return a + (b - a) * t; }

// Subdivisions that keep a cubic within `tolerance` of its polyline: the
// second differences bound the deviation of uniform steps.
int cubic_steps(P p0, P p1, P p2, P p3, float tolerance) {
  // Second differences of the control points: both are zero for a straight, evenly spaced cubic,
  // and they grow with its bend.
  const P d1 = p0 - p1 * 2.0f + p2;
  const P d2 = p1 - p2 * 2.0f + p3;
  const float dd = std::max(length(d1), length(d2));
  // The deviation falls with the square of the step count, hence the root. A difference of 12 at
  // tolerance 0.1 gives sqrt(90), about 9.5, so 10 steps.
  const float steps = std::ceil(std::sqrt(dd * 0.75f / std::max(tolerance, 1e-4f)));
  if (!std::isfinite(steps))
    return 1;
  // At least one step is needed because flatten divides by the count; the upper bound limits the
  // points a huge curve can produce.
  return std::clamp(static_cast<int>(steps), 1, 10000);
}

P cubic_at(P p0, P p1, P p2, P p3, float t) {
  const P a = lerp(p0, p1, t);
  const P b = lerp(p1, p2, t);
  const P c = lerp(p2, p3, t);
  return lerp(lerp(a, b, t), lerp(b, c, t), t);
}

// Appends to the caller's buffers. Each triangle or quad brings its own vertices, so neighbouring
// shapes share none and the vertex limit is used up per shape. After a failure the buffers hold
// what was emitted so far; PathBuilder's tessellate functions return the error without building a
// path from them.
class Emitter {
 public:
  explicit Emitter(VertexBuffers& out) : m_out(out) {}

  base::Result<std::uint16_t> vertex(P point) {
    // Checked before the push, so the last vertex accepted has index 65,535 and the cast below
    // loses nothing.
    if (m_out.vertices.size() >= k_max_path_vertices)
      return base::failure("Too many vertices");
    m_out.vertices.push_back(point);
    return static_cast<std::uint16_t>(m_out.vertices.size() - 1);
  }

  void triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    m_out.indices.push_back(a);
    m_out.indices.push_back(b);
    m_out.indices.push_back(c);
  }

  base::Result<void> triangle(P a, P b, P c) {
    // All three vertices are made before any index is written, so a failure cannot leave part of a
    // triangle in the index list.
    const std::uint16_t ia = TRY(vertex(a));
    const std::uint16_t ib = TRY(vertex(b));
    const std::uint16_t ic = TRY(vertex(c));
    triangle(ia, ib, ic);
    return {};
  }

  // Two triangles over a quadrilateral given corner by corner.
  base::Result<void> quad(P a, P b, P c, P d) {
    const std::uint16_t ia = TRY(vertex(a));
    const std::uint16_t ib = TRY(vertex(b));
    const std::uint16_t ic = TRY(vertex(c));
    const std::uint16_t id = TRY(vertex(d));
    // The split runs along the diagonal from a to c, so the corners must come in order around the
    // shape.
    triangle(ia, ib, ic);
    triangle(ia, ic, id);
    return {};
  }

 private:
  VertexBuffers& m_out;
};

// fill_even_odd orders the ends so that top has the smaller y and leaves out horizontal edges.
struct Edge {
  P top;
  P bottom;

  float x_at(float y) const {
    const float dy = bottom.y - top.y;
    return dy == 0.0f ? top.x : top.x + (bottom.x - top.x) * ((y - top.y) / dy);
  }
};

}  // namespace

// Each polyline begins with its start point. A closed one does not repeat that point at the end:
// it only carries the flag, and later steps wrap from the last point to the first.
std::vector<Polyline> flatten(const Outline& outline, float tolerance) {
  std::vector<Polyline> lines;
  P current{};
  // Drawing with no open sub-path (at the start, or after a close) opens
  // one at the current point.
  auto open = [&]() -> Polyline& {
    if (lines.empty() || lines.back().closed)
      lines.push_back(Polyline{{current}, false});
    return lines.back();
  };
  for (const PathCommand& command : outline) {
    switch (command.kind) {
      case PathCommand::Kind::Move:
        current = command.points[0];
        lines.push_back(Polyline{{current}, false});
        break;
      case PathCommand::Kind::Line:
        open().points.push_back(command.points[0]);
        current = command.points[0];
        break;
      case PathCommand::Kind::Cubic: {
        Polyline& line = open();
        const int steps = cubic_steps(current, command.points[0], command.points[1], command.points[2], tolerance);
        // Starts at 1 because the curve's start is already the last point of the line.
        for (int i = 1; i <= steps; ++i)
          line.points.push_back(cubic_at(current, command.points[0], command.points[1], command.points[2],
                                         static_cast<float>(i) / static_cast<float>(steps)));
        current = command.points[2];
        break;
      }
      case PathCommand::Kind::Close:
        // A close with no open sub-path does nothing, so closing twice has the effect of closing
        // once.
        if (!lines.empty() && !lines.back().closed) {
          lines.back().closed = true;
          current = lines.back().points.front();
        }
        break;
    }
  }
  // A sub-path of one point draws nothing.
  std::erase_if(lines, [](const Polyline& line) { return line.points.size() < 2; });
  return lines;
}

// The pattern runs on from one sub-path to the next without restarting, and the jump between them
// adds no length. The dashes returned are all open polylines, even those cut from a closed
// outline.
std::vector<Polyline> dash(const std::vector<Polyline>& lines, std::span<const float> pattern) {
  // The segments in order over all sub-paths, closing segments included.
  struct Segment {
    P from;
    P to;
    float start;
    float length;
    std::size_t line;
  };
  std::vector<Segment> segments;
  float total = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const auto& points = lines[l].points;
    // A closed line has one more segment, from its last point back to the first. The subtraction
    // relies on lines not being empty, which flatten ensures by dropping those under two points.
    const std::size_t count = lines[l].closed ? points.size() : points.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
      const P from = points[i];
      const P to = points[(i + 1) % points.size()];
      const float len = length(to - from);
      segments.push_back({from, to, total, len, l});
      total += len;
    }
  }
  std::vector<Polyline> dashes;
  if (segments.empty() || !(total > 0.0f))
    return dashes;
  // The stretch [from, to] of the outline, split where the sub-path changes.
  std::size_t cursor = 0;
  auto stretch = [&](float from, float to) {
    // Stretches are asked for in rising order, so the cursor only moves forward and segments
    // already passed are not searched again. The loop below uses its own index, since the next
    // dash may begin in the same segment.
    while (cursor < segments.size() && segments[cursor].start + segments[cursor].length < from)
      ++cursor;
    std::size_t current_line = SIZE_MAX;
    for (std::size_t s = cursor; s < segments.size() && segments[s].start <= to; ++s) {
      const Segment& segment = segments[s];
      if (segment.length <= 0.0f)
        continue;
      const float t0 = std::clamp((from - segment.start) / segment.length, 0.0f, 1.0f);
      const float t1 = std::clamp((to - segment.start) / segment.length, 0.0f, 1.0f);
      // Drops segments that the stretch merely touches at an end.
      if (t1 <= t0)
        continue;
      // With two sub-paths of length 10 and the pattern {6, 2}, the stretch from 8 to 14 becomes
      // two polylines: the last 2 of the first and the first 4 of the second. Inside one sub-path
      // the corners are kept as points, so the stroke joins them.
      if (segment.line != current_line) {
        dashes.push_back(Polyline{{lerp(segment.from, segment.to, t0)}, false});
        current_line = segment.line;
      }
      dashes.back().points.push_back(lerp(segment.from, segment.to, t1));
    }
  };
  const std::size_t n = pattern.size();
  bool any_dash = false;
  for (std::size_t i = 0; i < n; i += 2)
    any_dash = any_dash || pattern[i] > 0.0f;
  if (!any_dash)
    return dashes;
  float position = 0;
  float period_start = 0;
  for (std::size_t i = 0;; ++i) {
    // Negative entries advance by nothing, and the last one is cut at the total. For a total of 25
    // and {10, 5} the dashes are 0 to 10 and 15 to 25, where the walk ends. The running index
    // decides between dash and gap, so an entry keeps its role in every period only if the
    // pattern's length is even.
    const float end = std::min(position + std::max(pattern[i % n], 0.0f), total);
    if (i % 2 == 0 && end > position)
      stretch(position, end);
    if (!(end < total))
      break;
    position = end;
    // Each dash takes at least four vertices: past this many the stroke
    // fails on the vertex limit however the walk goes on.
    if (dashes.size() > k_max_path_vertices / 4)
      break;
    // Lengths too small to move the position at its float precision would
    // walk forever.
    if ((i + 1) % n == 0) {
      // Compared once per period, because a single zero entry may rightly leave the position where
      // it was.
      if (!(position > period_start))
        break;
      period_start = position;
    }
  }
  return dashes;
}

base::Result<void> fill_even_odd(const std::vector<Polyline>& lines, VertexBuffers& out) {
  std::vector<Edge> edges;
  for (const Polyline& line : lines) {
    // The wrap to the first point ignores the closed flag: a fill treats every sub-path as closed.
    for (std::size_t i = 0; i < line.points.size(); ++i) {
      P a = line.points[i];
      P b = line.points[(i + 1) % line.points.size()];
      // A horizontal edge never crosses the middle of a band, and its ends still enter the heights
      // through the sloping edges that meet it.
      if (a.y == b.y || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        continue;
      if (a.y > b.y)
        std::swap(a, b);
      edges.push_back({a, b});
    }
  }
  if (edges.empty())
    return {};
  // The order by top lets the pair loop stop at the first edge starting below the current one, and
  // lets the sweep take edges in with a single index.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.top.y < b.top.y; });
  // Every height where the order of the edges can change: their ends and
  // the heights where two of them cross.
  std::vector<float> heights;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    heights.push_back(edges[i].top.y);
    heights.push_back(edges[i].bottom.y);
    for (std::size_t j = i + 1; j < edges.size() && edges[j].top.y < edges[i].bottom.y; ++j) {
      const Edge& e = edges[i];
      const Edge& f = edges[j];
      const P r = e.bottom - e.top;
      const P s = f.bottom - f.top;
      const float denominator = cross(r, s);
      if (denominator == 0.0f)
        continue;
      // For edges (0,0) to (10,10) and (10,0) to (0,10) the denominator is 200 and t and u are
      // both 0.5, which adds the height 5. Meetings at an end are left out, since ends are heights
      // already.
      const float t = cross(f.top - e.top, s) / denominator;
      const float u = cross(f.top - e.top, r) / denominator;
      if (t > 0.0f && t < 1.0f && u > 0.0f && u < 1.0f)
        heights.push_back(e.top.y + r.y * t);
    }
  }
  std::sort(heights.begin(), heights.end());
  // Without duplicates every band has y0 below y1.
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  Emitter emit(out);
  std::vector<const Edge*> active;
  std::vector<std::pair<float, const Edge*>> crossing;
  std::size_t next = 0;
  for (std::size_t h = 0; h + 1 < heights.size(); ++h) {
    const float y0 = heights[h];
    const float y1 = heights[h + 1];
    while (next < edges.size() && edges[next].top.y <= y0)
      active.push_back(&edges[next++]);
    std::erase_if(active, [&](const Edge* edge) { return edge->bottom.y <= y0; });
    // Edges may meet on a band's borders, where their x values tie. No two cross inside the band,
    // so the middle gives the left-to-right order for all of it.
    const float middle = (y0 + y1) * 0.5f;
    crossing.clear();
    for (const Edge* edge : active) {
      if (edge->top.y <= y0 && edge->bottom.y >= y1)
        crossing.emplace_back(edge->x_at(middle), edge);
    }
    std::sort(crossing.begin(), crossing.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Even-odd: inside between the first and second crossing, the third and
    // fourth, and so on.
    for (std::size_t k = 0; k + 1 < crossing.size(); k += 2) {
      const Edge* left = crossing[k].second;
      const Edge* right = crossing[k + 1].second;
      const P a{left->x_at(y0), y0};
      const P b{right->x_at(y0), y0};
      const P c{right->x_at(y1), y1};
      const P d{left->x_at(y1), y1};
      // Edges meeting at the top or bottom of the band leave a triangle, which costs three
      // vertices instead of four. The bow-tie (0,0), (10,10), (10,0), (0,10) has bands 0 to 5 and
      // 5 to 10 with two such triangles in each.
      if (a.x == b.x) {
        TRY(emit.triangle(a, c, d));
      } else if (c.x == d.x) {
        TRY(emit.triangle(a, b, c));
      } else {
        TRY(emit.quad(a, b, c, d));
      }
    }
  }
  return {};
}

base::Result<void> stroke(const std::vector<Polyline>& lines, const StrokeOptions& options, VertexBuffers& out) {
  const float half = options.line_width * 0.5f;
  // Written as a negation so that a NaN width also draws nothing; the result is success with no
  // output.
  if (!(half > 0.0f))
    return {};
  Emitter emit(out);
  std::vector<P> points;
  for (const Polyline& line : lines) {
    // Repeated points have no direction.
    points.clear();
    for (const P& point : line.points) {
      if (points.empty() || point.x != points.back().x || point.y != points.back().y)
        points.push_back(point);
    }
    const bool closed = line.closed && points.size() > 2;
    // An outline drawn back to its start and then closed holds that point twice; the closing
    // segment would have no length and its normal would divide by zero.
    if (closed && points.front().x == points.back().x && points.front().y == points.back().y)
      points.pop_back();
    if (points.size() < 2)
      continue;
    const std::size_t count = closed ? points.size() : points.size() - 1;
    auto normal = [&](std::size_t segment) {
      const P d = points[(segment + 1) % points.size()] - points[segment];
      const float len = length(d);
      return P{-d.y / len, d.x / len};
    };
    for (std::size_t s = 0; s < count; ++s) {
      const P a = points[s];
      const P b = points[(s + 1) % points.size()];
      const P n = normal(s) * half;
      TRY(emit.quad(a + n, b + n, b - n, a - n));
    }
    // Joins at the inner points, and at every point of a closed line.
    for (std::size_t s = closed ? 0 : 1; s < count; ++s) {
      // On a closed line the first point is joined to the closing segment, the last one counted.
      const std::size_t before = s == 0 ? count - 1 : s - 1;
      const P n0 = normal(before);
      const P n1 = normal(s);
      // Turning a normal back by a quarter gives the segment's direction.
      const P d0{n0.y, -n0.x};
      const P d1{n1.y, -n1.x};
      const float turn = cross(d0, d1);
      // A straight continuation needs no join. A full reversal has no turn either, but its dot
      // product is negative, so it goes on to the bevel.
      if (std::fabs(turn) < 1e-6f && dot(d0, d1) > 0.0f)
        continue;
      // The segment quads leave a wedge open on the outer side of the turn, opposite the normals
      // when the turn is positive.
      const float side = turn > 0.0f ? -1.0f : 1.0f;
      const P p = points[s];
      const P a = p + n0 * (half * side);
      const P b = p + n1 * (half * side);
      const P bisector = n0 + n1;
      const float bisector_length = length(bisector);
      // The miter's length over the line width is 1 / cos(half the turn).
      const float ratio = bisector_length > 0.0f ? 2.0f / bisector_length : INFINITY;
      // Going from (1,0) to (0,1) with half = 1, the ratio is about 1.41 and m lies at p + (1,-1),
      // the outer corner. A limit of 4 admits turns up to about 151 degrees; sharper ones get the
      // plain triangle. A zero bisector gives an infinite ratio, which a finite limit keeps away
      // from the division below.
      if (ratio <= options.miter_limit) {
        const P m = p + bisector * (half * side * ratio / bisector_length);
        TRY(emit.quad(p, a, m, b));
      } else {
        TRY(emit.triangle(p, a, b));
      }
    }
  }
  return {};
}

}  // namespace fendrel::path_detail

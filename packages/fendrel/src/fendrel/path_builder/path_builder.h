// Vector shapes that are neither rectangles nor glyphs (dashed separators,
// gauges and rings, chart arcs, fillets, match highlights) traced in logical
// pixels and tessellated into a scene path of solid triangles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/scene/path.h"
#include "fendrel/scene/transformation_matrix.h"

namespace fendrel {

// One step of a traced outline, in logical pixels. Plain value.
struct PathCommand {
  enum class Kind : std::uint8_t { Move, Line, Cubic, Close };
  Kind kind;
  // Line: [0] the end; Cubic: two control points, then the end; Move: [0].
  std::array<Point<float>, 3> points;
};

// A traced outline: sub-paths of lines and cubic curves. Plain value.
using Outline = std::vector<PathCommand>;

enum class FillRule : std::uint8_t { EvenOdd };
enum class LineCap : std::uint8_t { Butt };
enum class LineJoin : std::uint8_t { Miter };

// How a fill builder tessellates. Plain value.
struct FillOptions {
  float tolerance = 0.1f;
  FillRule fill_rule = FillRule::EvenOdd;
};

// How a stroke builder tessellates. Plain value.
struct StrokeOptions {
  float line_width = 1.0f;
  float miter_limit = 4.0f;
  float tolerance = 0.1f;
  LineCap start_cap = LineCap::Butt;
  LineCap end_cap = LineCap::Butt;
  LineJoin line_join = LineJoin::Miter;
};

// Tessellator output: positions and, three at a time, the triangles over
// them. At most 65,536 vertices, so every index fits 16 bits. Plain value.
struct VertexBuffers {
  std::vector<Point<float>> vertices;
  std::vector<std::uint16_t> indices;
};

inline constexpr std::size_t k_max_path_vertices = 65536;

// Traces a fill or a stroke and builds it. Plain value, consumed by `build`;
// main thread in practice, any single thread in principle.
class PathBuilder {
 public:
  // Even-odd fill with tolerance 0.1; the outline may cross itself.
  static PathBuilder fill();
  // Stroke of `width` with miter joins (limit 4), butt caps and tolerance 0.1.
  static PathBuilder stroke(Pixels width);

  // Starts a new sub-path at `point`, ending the open one.
  void move_to(Point<Pixels> point);
  void line_to(Point<Pixels> point);
  void curve_to(Point<Pixels> control_a, Point<Pixels> control_b, Point<Pixels> to);
  // An elliptical arc to `to` in the SVG manner; zero radii draw a line.
  void arc_to(Point<Pixels> radii, float x_rotation, bool large_arc, bool sweep, Point<Pixels> to);
  // Closes the current sub-path back to its start.
  void close();

  // Applied to the finished outline before tessellation (so a dash pattern
  // is measured along the transformed outline).
  void set_transform(const TransformationMatrix& transform) { m_transform = transform; }

  // Replaces the dash pattern: even entries are dashes, odd ones gaps, in
  // logical pixels; an odd-length list is stored twice over. Only strokes
  // use it. A pattern that is empty or has no positive entry draws the
  // stroke undashed; negative entries count as zero.
  PathBuilder& dash_array(std::span<const Pixels> lengths) &;
  PathBuilder&& dash_array(std::span<const Pixels> lengths) &&;
  const std::optional<std::vector<float>>& dash_pattern() const { return m_dash; }

  // The scene path in logical pixels, or the tessellator's error ("Too many
  // vertices" past 65,536); never a partial path.
  base::Result<Path<Pixels>> build() &&;

  static base::Result<Path<Pixels>> tessellate_fill(const Outline& outline, const FillOptions& options);
  // `dash` empty means undashed.
  static base::Result<Path<Pixels>> tessellate_stroke(std::span<const float> dash, const Outline& outline,
                                                      const StrokeOptions& options);
  // Every full triple of indices as one solid triangle (curve coordinates
  // (0, 1) at each corner); trailing indices are ignored. An index naming no
  // vertex is a broken invariant.
  static Path<Pixels> build_path(VertexBuffers buffers);

 private:
  PathBuilder() = default;

  Outline m_outline;
  std::optional<TransformationMatrix> m_transform;
  std::optional<FillOptions> m_fill;
  StrokeOptions m_stroke;
  std::optional<std::vector<float>> m_dash;
  Point<float> m_current{};
  Point<float> m_start{};
};

}  // namespace fendrel

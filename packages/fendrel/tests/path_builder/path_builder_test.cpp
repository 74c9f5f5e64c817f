// The path builder: fills, strokes, dashes, arcs, transforms, the vertex
// limit and the scene path made from tessellator output.
#include "fendrel/path_builder/path_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "fendrel/testing/expect_fatal.h"

namespace fendrel {
namespace {

// Builds paths with PathBuilder and checks the triangles that come out by their geometry. A
// builder takes its outline through calls such as move_to and line_to, then is moved into build(),
// which gives a path or an error with a message. The helpers read path.vertices as consecutive
// triples, one triangle each, and reduce them to an area, a yes or no for one point, or spans
// along the x axis. Expected numbers therefore come from the drawn shape and do not fix which
// triangles it is split into.
Point<Pixels> pt(float x, float y) { return {px(x), px(y)}; }

// Twice the signed area of a triangle.
float doubled_area(const Point<Pixels>& a, const Point<Pixels>& b, const Point<Pixels>& c) {
  // The sign follows the winding: (0,0), (4,0), (0,3) gives 4 * 3 - 0 * 0 = 12, and swapping the
  // last two points gives -12.
  return (b.x.value() - a.x.value()) * (c.y.value() - a.y.value()) -
         (c.x.value() - a.x.value()) * (b.y.value() - a.y.value());
}

// Adds triangle areas without looking for overlap, so the sum equals the area of the shape only
// when no two triangles cover the same spot.
float covered_area(const Path<Pixels>& path) {
  float area = 0;
  // Writing the bound as i + 2 < size keeps all three reads in range and avoids the unsigned wrap
  // that size - 2 would have on an empty path.
  for (std::size_t i = 0; i + 2 < path.vertices.size(); i += 3)
    area += std::fabs(doubled_area(path.vertices[i].xy_position, path.vertices[i + 1].xy_position,
                                   path.vertices[i + 2].xy_position)) /
            2;
  return area;
}

// Whether a point lies inside any triangle of the path.
bool covers(const Path<Pixels>& path, float x, float y) {
  const Point<Pixels> p = pt(x, y);
  for (std::size_t i = 0; i + 2 < path.vertices.size(); i += 3) {
    const auto& a = path.vertices[i].xy_position;
    const auto& b = path.vertices[i + 1].xy_position;
    const auto& c = path.vertices[i + 2].xy_position;
    // Each value tells on which side of one edge the point lies. Inside the triangle the three
    // agree in sign, whichever way it is wound.
    const float d1 = doubled_area(a, b, p);
    const float d2 = doubled_area(b, c, p);
    const float d3 = doubled_area(c, a, p);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    // A zero is neither negative nor positive, so a point exactly on an edge or corner counts as
    // covered.
    if (!(negative && positive))
      return true;
  }
  return false;
}

// The horizontal extents of a thin dashed line's dashes, merged where they touch.
std::vector<std::pair<float, float>> dashes_along_x(const Path<Pixels>& path) {
  std::vector<std::pair<float, float>> spans;
  for (std::size_t i = 0; i + 2 < path.vertices.size(); i += 3) {
    // Starting from the infinities lets the first vertex set both ends.
    float lo = INFINITY;
    float hi = -INFINITY;
    for (std::size_t k = 0; k < 3; ++k) {
      lo = std::min(lo, path.vertices[i + k].xy_position.x.value());
      hi = std::max(hi, path.vertices[i + k].xy_position.x.value());
    }
    spans.emplace_back(lo, hi);
  }
  // Sorted by left end, a span can only touch the last merged one, so the loop below need not look
  // further back.
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<float, float>> merged;
  for (const auto& span : spans) {
    // The small slack joins triangles whose shared edge differs by rounding. A dash made of two
    // triangles that both span [0, 4] becomes one entry, while [6, 10] starts a new one because 6
    // > 4.0001.
    if (!merged.empty() && span.first <= merged.back().second + 1e-4f)
      merged.back().second = std::max(merged.back().second, span.second);
    else
      merged.push_back(span);
  }
  return merged;
}

TEST(PathBuilder, AnEmptyBuilderGivesAnEmptyPath) {
  // The elements of a braced list are const, so the loop variable is a copy that can be moved into
  // build().
  for (PathBuilder builder : {PathBuilder::fill(), PathBuilder::stroke(px(2))}) {
    auto path = std::move(builder).build();
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->vertices.empty());
    EXPECT_EQ(path->bounds, (Bounds<Pixels>{}));
    EXPECT_EQ(path->start, (Point<Pixels>{}));
  }
}

TEST(PathBuilder, AFilledTriangleCoversItsBoundingBoxAndIsSolid) {
  PathBuilder builder = PathBuilder::fill();
  builder.move_to(pt(10, 10));
  builder.line_to(pt(30, 10));
  builder.line_to(pt(10, 40));
  builder.close();
  auto path = std::move(builder).build();
  ASSERT_TRUE(path.has_value()) << path.error().message;
  // Bounds hold an origin and a size, not two corners: 30 - 10 = 20 wide and 40 - 10 = 30 high.
  EXPECT_EQ(path->bounds, (Bounds<Pixels>{pt(10, 10), {px(20), px(30)}}));
  // A right triangle with legs 20 and 30 has the area 20 * 30 / 2 = 300.
  EXPECT_NEAR(covered_area(*path), 300.0f, 0.01f);
  for (const PathVertex<Pixels>& vertex : path->vertices)
    EXPECT_EQ(vertex.st_position, (Point<float>{0.0f, 1.0f}));
}

TEST(PathBuilder, AnEvenOddStarHasAHole) {
  // A pentagram drawn in one stroke: its centre is crossed twice.
  PathBuilder builder = PathBuilder::fill();
  for (int i = 0; i < 5; ++i) {
    // The first tip is at (50, 10). Each step turns by 4/5 of pi, or 144 degrees, which skips one
    // tip of the five and makes the lines cross.
    const double angle = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    const auto point = pt(50 + 40 * static_cast<float>(std::cos(angle)), 50 + 40 * static_cast<float>(std::sin(angle)));
    if (i == 0)
      builder.move_to(point);
    else
      builder.line_to(point);
  }
  builder.close();
  auto path = std::move(builder).build();
  ASSERT_TRUE(path.has_value()) << path.error().message;
  // The outline winds twice around the centre, so a non-zero rule would fill it. The hole's upper
  // side lies near y = 50 - 40 * cos(72°) = 37.6, which puts (50, 35) just outside the hole.
  EXPECT_FALSE(covers(*path, 50, 50));  // the centre
  EXPECT_TRUE(covers(*path, 50, 14));   // the top point
  EXPECT_TRUE(covers(*path, 50, 35));   // between the hole and the top point
}

TEST(PathBuilder, NestedSquaresLeaveTheInnerOneOpen) {
  PathBuilder builder = PathBuilder::fill();
  // Both squares run in the same direction, so only the even-odd rule leaves the inner one open.
  // With inset 10 it reaches from 10 to 30, an area of 20 * 20 = 400.
  for (float inset : {0.0f, 10.0f}) {
    builder.move_to(pt(inset, inset));
    builder.line_to(pt(40 - inset, inset));
    builder.line_to(pt(40 - inset, 40 - inset));
    builder.line_to(pt(inset, 40 - inset));
    builder.close();
  }
  auto path = std::move(builder).build();
  ASSERT_TRUE(path.has_value());
  EXPECT_NEAR(covered_area(*path), 1600.0f - 400.0f, 0.01f);
}

TEST(PathBuilder, DashesFollowThePattern) {
  struct Case {
    const char* why;
    std::vector<Pixels> pattern;
    float length;
    std::vector<std::pair<float, float>> dashes;
  };
  // The line ends at 13 to cut a dash short: [4, 2] repeats every 6, so dashes start at 0, 6 and
  // 12, and the last has only 1 left. A lone 3 acts as [3, 3].
  const std::vector<Case> cases = {
      {"[4, 2] over 13", {px(4), px(2)}, 13, {{0, 4}, {6, 10}, {12, 13}}},
      {"[3] is dashes and gaps of 3", {px(3)}, 13, {{0, 3}, {6, 9}, {12, 13}}},
      {"an empty pattern draws the stroke undashed", {}, 13, {{0, 13}}},
      {"a pattern without a positive length draws it undashed", {px(0), px(-1)}, 13, {{0, 13}}},
      {"a zero gap joins the dashes", {px(5), px(0)}, 13, {{0, 13}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PathBuilder builder = PathBuilder::stroke(px(1));
    builder.move_to(pt(0, 0));
    builder.line_to(pt(c.length, 0));
    auto path = std::move(builder).dash_array(c.pattern).build();
    ASSERT_TRUE(path.has_value()) << path.error().message;
    // Butt caps add nothing to a dash, so its ends can be compared with the pattern directly.
    const auto dashes = dashes_along_x(*path);
    // The loop below indexes both lists, so a different count has to stop the test here.
    ASSERT_EQ(dashes.size(), c.dashes.size());
    for (std::size_t i = 0; i < dashes.size(); ++i) {
      EXPECT_NEAR(dashes[i].first, c.dashes[i].first, 1e-3f);
      EXPECT_NEAR(dashes[i].second, c.dashes[i].second, 1e-3f);
    }
  }
}

// Patterns whose walk would never end or never stop drawing: a dash far
// below the float precision of the position, and dashes too many for the
// vertex limit.
TEST(PathBuilder, DashWalksAlwaysEnd) {
  PathBuilder tiny = PathBuilder::stroke(px(1));
  tiny.move_to(pt(0, 0));
  tiny.line_to(pt(4096, 0));
  // Near 4096 neighbouring floats are more than 0.0002 apart, so adding 1e-6 to such a position
  // leaves it unchanged and a plain walk would stand still.
  const std::vector<Pixels> below_precision = {px(1e-6f), px(1e-6f)};
  auto path = std::move(tiny).dash_array(below_precision).build();
  EXPECT_FALSE(path.has_value());

  PathBuilder many = PathBuilder::stroke(px(1));
  many.move_to(pt(0, 0));
  many.line_to(pt(1e6f, 0));
  // The pattern repeats every 1 unit, which asks for a million dashes on this line.
  const std::vector<Pixels> short_dashes = {px(0.5f), px(0.5f)};
  auto too_many = std::move(many).dash_array(short_dashes).build();
  ASSERT_FALSE(too_many.has_value());
  EXPECT_EQ(too_many.error().message, "Too many vertices");

  PathBuilder gaps_only = PathBuilder::stroke(px(1));
  gaps_only.move_to(pt(0, 0));
  gaps_only.line_to(pt(1e6f, 0));
  // The gap is positive, so this does not fall back to an undashed stroke as {0, -1} does. Walking
  // it would take about 1e6 / 1e-3 = 1e9 repeats, none of which draws anything, and the result
  // must be an empty path, not an error.
  const std::vector<Pixels> no_dash = {px(0), px(1e-3f)};
  auto nothing = std::move(gaps_only).dash_array(no_dash).build();
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->vertices.empty());
}

TEST(PathBuilder, DashPatternsAreStoredEvenAndReplaced) {
  PathBuilder builder = PathBuilder::stroke(px(1));
  // A builder never given a pattern reports nullopt, which differs from the empty pattern stored
  // at the end of this test.
  EXPECT_FALSE(builder.dash_pattern().has_value());
  const std::vector<Pixels> odd = {px(3), px(1), px(2)};
  builder.dash_array(odd);
  // An odd list is written out twice, so that dashes and gaps keep alternating when the pattern
  // repeats.
  EXPECT_EQ(builder.dash_pattern(), (std::vector<float>{3, 1, 2, 3, 1, 2}));
  const std::vector<Pixels> single = {px(3)};
  builder.dash_array(single);
  EXPECT_EQ(builder.dash_pattern(), (std::vector<float>{3, 3}));
  builder.dash_array({});
  EXPECT_EQ(builder.dash_pattern(), (std::vector<float>{}));
}

TEST(PathBuilder, DashesRunOnAcrossSubPathsAndAZeroLengthOutlineDrawsNothing) {
  // Two lines of 5: the dash [0, 4] ends on the first, [6, 10] lies on the
  // second from 1 to 5.
  PathBuilder builder = PathBuilder::stroke(px(1));
  builder.move_to(pt(0, 0));
  builder.line_to(pt(5, 0));
  builder.move_to(pt(0, 10));
  builder.line_to(pt(5, 10));
  const std::vector<Pixels> pattern = {px(4), px(2)};
  auto path = std::move(builder).dash_array(pattern).build();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(covers(*path, 2, 0));
  EXPECT_FALSE(covers(*path, 4.5f, 0));
  // This point is 5 + 0.5 = 5.5 along the whole outline, inside the gap [4, 6]. A pattern
  // restarted at each move_to would draw here.
  EXPECT_FALSE(covers(*path, 0.5f, 10));
  EXPECT_TRUE(covers(*path, 3, 10));

  PathBuilder dot = PathBuilder::stroke(px(1));
  dot.move_to(pt(3, 3));
  dot.line_to(pt(3, 3));
  auto nothing = std::move(dot).dash_array(pattern).build();
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->vertices.empty());
}

TEST(PathBuilder, StrokesHaveMiterJoinsButtCapsAndTheirWidth) {
  PathBuilder builder = PathBuilder::stroke(px(2));
  builder.move_to(pt(0, 0));
  builder.line_to(pt(10, 0));
  builder.line_to(pt(10, 10));
  auto path = std::move(builder).build();
  ASSERT_TRUE(path.has_value());
  // Half the width is 1, so the outer edges meet at (11, -1), and this point lies just inside that
  // corner.
  EXPECT_TRUE(covers(*path, 10.9f, -0.9f));  // the miter's corner
  EXPECT_FALSE(covers(*path, -0.5f, 0));     // butt cap: nothing past the start
  EXPECT_FALSE(covers(*path, 10, 10.5f));    // nor past the end
  EXPECT_FALSE(covers(*path, 5, 1.5f));      // half the width on each side
  // From the outer edge at y = -1 to the butt end at y = 10.
  EXPECT_NEAR(path->bounds.size.height.value(), 11.0f, 1e-4f);

  // A sharp turn passes the miter limit of 4 and is bevelled.
  PathBuilder sharp = PathBuilder::stroke(px(2));
  sharp.move_to(pt(0, 0));
  sharp.line_to(pt(20, 0));
  // The line turns back at under 3 degrees, where a miter would reach about 40 half-widths past
  // the corner. A bevel stays within 1 of x = 20, hence the bound of 22.
  sharp.line_to(pt(0, 1));
  auto bevelled = std::move(sharp).build();
  ASSERT_TRUE(bevelled.has_value());
  EXPECT_LT(bevelled->bounds.right().value(), 22.0f);
}

TEST(PathBuilder, ArcsAndCurvesStayWithinTolerance) {
  // A full circle of radius 10 from two half arcs.
  PathBuilder builder = PathBuilder::stroke(px(0.5f));
  builder.move_to(pt(10, 0));
  // One arc back to its own start would not determine a circle, so two halves are needed. The
  // points (0, 10) and (0, -10) below show that they take opposite sides.
  builder.arc_to(pt(10, 10), 0, false, true, pt(-10, 0));
  builder.arc_to(pt(10, 10), 0, false, true, pt(10, 0));
  auto circle = std::move(builder).build();
  ASSERT_TRUE(circle.has_value());
  // The outer edge is the radius plus half the stroke, 10 + 0.25. The slack allows for flattening
  // the curve.
  EXPECT_NEAR(circle->bounds.origin.x.value(), -10.25f, 0.1f);
  EXPECT_NEAR(circle->bounds.size.width.value(), 20.5f, 0.2f);
  EXPECT_TRUE(covers(*circle, 0, 10));
  EXPECT_TRUE(covers(*circle, 0, -10));
  EXPECT_FALSE(covers(*circle, 0, 0));

  PathBuilder curve = PathBuilder::fill();
  curve.move_to(pt(0, 0));
  curve.curve_to(pt(0, 20), pt(20, 20), pt(20, 0));
  curve.close();
  auto filled = std::move(curve).build();
  ASSERT_TRUE(filled.has_value());
  // The area under this cubic is 240; chords within 0.1 of a curve about 50
  // long lose at most 5 of it.
  EXPECT_NEAR(covered_area(*filled), 240.0f, 5.0f);
  // The curve bulges outward, so its chords run inside it and the flattened area can only fall
  // short.
  EXPECT_LT(covered_area(*filled), 240.0f);
}

TEST(PathBuilder, TheTransformComesBeforeTheDashes) {
  PathBuilder builder = PathBuilder::stroke(px(1));
  builder.move_to(pt(0, 0));
  builder.line_to(pt(6, 0));
  // Set after the points were added, the transform still applies to them, but it does not stretch
  // the pattern. Scaled to [8, 4], the pattern would give a single dash on this line.
  builder.set_transform(TransformationMatrix::identity().scale(2, 2));
  const std::vector<Pixels> pattern = {px(4), px(2)};
  auto path = std::move(builder).dash_array(pattern).build();
  ASSERT_TRUE(path.has_value());
  // Measured along the 12-long transformed line: [0, 4], [6, 10].
  const auto dashes = dashes_along_x(*path);
  ASSERT_EQ(dashes.size(), 2u);
  EXPECT_NEAR(dashes[1].first, 6.0f, 1e-3f);
  EXPECT_NEAR(dashes[1].second, 10.0f, 1e-3f);
}

TEST(PathBuilder, MoreThan65536VerticesIsAnError) {
  // Each segment of a stroke takes four vertices.
  PathBuilder builder = PathBuilder::stroke(px(1));
  builder.move_to(pt(0, 0));
  // 16400 segments of four vertices make 65600, just past the limit. The zigzag keeps neighbouring
  // segments from lying on one straight line.
  for (int i = 1; i <= 16400; ++i)
    builder.line_to(pt(static_cast<float>(i), static_cast<float>(i % 2)));
  auto path = std::move(builder).build();
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error().message, "Too many vertices");
}

TEST(PathBuilder, BuildPathTakesWholeTriplesOnly) {
  VertexBuffers buffers;
  buffers.vertices = {{1, 1}, {5, 1}, {1, 4}};
  // The first three indices form a triangle and the remaining two are dropped.
  buffers.indices = {0, 1, 2, 2, 1};
  const Path<Pixels> path = PathBuilder::build_path(buffers);
  ASSERT_EQ(path.vertices.size(), 3u);
  EXPECT_EQ(path.start, pt(1, 1));
  EXPECT_EQ(path.bounds, (Bounds<Pixels>{pt(1, 1), {px(4), px(3)}}));

  // Index 3 is one past the last of the three vertices. This ends in a fatal error, not in a
  // returned one as for too many vertices.
  buffers.indices = {0, 1, 3};
  EXPECT_FATAL(PathBuilder::build_path(buffers), "path index 3 names no vertex (there are 3)");
}

}  // namespace
}  // namespace fendrel

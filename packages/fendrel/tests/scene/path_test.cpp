// Building and scaling paths, and composing sprite transformations.
#include "fendrel/scene/path.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "fendrel/scene/transformation_matrix.h"

namespace fendrel {
namespace {

Point<Pixels> at(float x, float y) { return {px(x), px(y)}; }

TEST(PathTest, BoundsHoldStartAndEveryVertex) {
  Path<Pixels> path(at(10, 10));
  EXPECT_EQ(path.bounds, (Bounds<Pixels>{at(10, 10), {}}));
  EXPECT_TRUE(path.vertices.empty());
  path.push_triangle({at(12, 20), at(30, 15), at(14, 11)}, {{{0, 1}, {0.5f, 0}, {1, 1}}});
  path.push_triangle({at(-5, 12), at(0, 0), at(1, 1)}, {{{0, 1}, {0, 1}, {0, 1}}});
  // The x values run from -5 to 30 and the y values from 0 to 20, which gives origin (-5, 0) and
  // size (35, 20). The start (10, 10) lies inside that area, so here it no longer sets an edge.
  EXPECT_EQ(path.bounds, (Bounds<Pixels>{at(-5, 0), {px(35), px(20)}}));
  ASSERT_EQ(path.vertices.size(), 6u);
  EXPECT_EQ(path.vertices[1].xy_position, at(30, 15));
  EXPECT_EQ(path.vertices[1].st_position, (Point<float>{0.5f, 0}));
  EXPECT_TRUE(path.vertices[1].content_mask.bounds.is_empty());
}

TEST(PathTest, ScaleMultipliesPositionsNotStCoordinates) {
  Path<Pixels> path(at(1, 2));
  path.push_triangle({at(1, 2), at(3, 2), at(3, 4)}, {{{0, 1}, {0.5f, 0}, {1, 1}}});
  path.content_mask = {{at(0, 0), {px(10), px(10)}}};
  path.vertices[2].content_mask = {{at(1, 1), {px(2), px(2)}}};
  path.order = 4;
  path.id = 7;
  path.color.solid.l = 0.5f;

  Path<ScaledPixels> scaled = path.scale(2);
  auto sp = [](float x, float y) { return Point<ScaledPixels>{ScaledPixels(x), ScaledPixels(y)}; };
  EXPECT_EQ(scaled.start, sp(2, 4));
  // The unscaled path spans (1, 2) to (3, 4), a 2 by 2 box, so doubling moves the origin to (2, 4)
  // and makes the size 4 by 4.
  EXPECT_EQ(scaled.bounds, (Bounds<ScaledPixels>{sp(2, 4), {ScaledPixels(4), ScaledPixels(4)}}));
  EXPECT_EQ(scaled.content_mask.bounds.size.width, ScaledPixels(20));
  EXPECT_EQ(scaled.vertices[2].xy_position, sp(6, 8));
  EXPECT_EQ(scaled.vertices[2].st_position, (Point<float>{1, 1}));
  EXPECT_EQ(scaled.vertices[2].content_mask.bounds.origin, sp(2, 2));
  // Order, id and colour are not lengths, so they must come through the scaling as they were set.
  EXPECT_EQ(scaled.order, 4u);
  EXPECT_EQ(scaled.id, 7u);
  EXPECT_EQ(scaled.color, path.color);
}

TEST(TransformationMatrixTest, NoOpArgumentsLeaveTheMatrix) {
  const TransformationMatrix start = TransformationMatrix::identity().translate(3, 4).scale(2, 5);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    TransformationMatrix result;
    bool unchanged;
    const char* why;
  };
  const Case cases[] = {
      {start.rotate(0), true, "rotating by 0"},
      {start.scale(1, 1), true, "scaling by (1, 1)"},
      {start.translate(0, 0), true, "translating by (0, 0)"},
      {start.translate(-0.0f, 0), true, "translating by −0 equals 0"},
      {start.scale(1, 2), false, "scaling one axis"},
      {start.translate(nan, 0), false, "NaN is composed in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto same = [](const TransformationMatrix& a, const TransformationMatrix& b) {
      // Comparing bytes is stricter than comparing floats: a -0 left in place of a 0 counts as a
      // change, where `==` would call the two equal.
      return std::memcmp(&a, &b, sizeof a) == 0;
    };
    EXPECT_EQ(same(c.result, start), c.unchanged);
  }
}

TEST(TransformationMatrixTest, NewestOperationAppliesFirst) {
  // The float nearest to a quarter turn has a cosine that is not exactly 0, so the results are
  // compared with a tolerance.
  auto quarter = TransformationMatrix::identity().rotate(std::numbers::pi_v<float> / 2);
  auto turned = quarter.apply(1, 0);
  EXPECT_NEAR(turned[0], 0, 1e-6);
  EXPECT_NEAR(turned[1], 1, 1e-6);

  // Scale first, then move.
  auto moved = TransformationMatrix::identity().translate(10, 0).scale(2, 3).apply(1, 1);
  // The scale was added last, so it meets the point first: (1, 1) becomes (2, 3), and the move
  // then gives (12, 3).
  EXPECT_EQ(moved, (std::array<float, 2>{12, 3}));
  // Move first, then scale.
  auto scaled = TransformationMatrix::identity().scale(2, 3).translate(10, 0).apply(1, 1);
  // Here the move meets the point first: (1, 1) becomes (11, 1), and the scale then gives (22, 3).
  // The offset itself is scaled, unlike above.
  EXPECT_EQ(scaled, (std::array<float, 2>{22, 3}));
}

}  // namespace
}  // namespace fendrel

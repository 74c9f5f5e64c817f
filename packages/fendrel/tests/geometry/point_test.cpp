// Points: refinement per coordinate (the overflow pair of a style) and
// arithmetic.
#include "fendrel/geometry/point.h"

#include <gtest/gtest.h>

#include "fendrel/geometry/pixels.h"

namespace fendrel {
namespace {

// Refines and combines points coordinate by coordinate. A plain enum as the coordinate type shows
// that refinement needs no arithmetic, while the second test uses pixels for the operations that
// do.
enum class Axis { Visible, Hidden, Scroll };

TEST(PointRefinement, ReplacesExactlyTheSetCoordinate) {
  Point<Axis> overflow{Axis::Visible, Axis::Visible};
  overflow.refine({.y = Axis::Scroll});
  EXPECT_EQ(overflow, (Point<Axis>{Axis::Visible, Axis::Scroll}));

  // Merging fills the unset y and then lets the later x win, so Hidden gives way to Scroll.
  PointRefinement<Axis> refinement{.x = Axis::Hidden};
  refinement.refine({.y = Axis::Hidden});
  refinement.refine({.x = Axis::Scroll});
  EXPECT_EQ(refinement, (PointRefinement<Axis>{Axis::Scroll, Axis::Hidden}));
}

TEST(Point, ArithmeticIsPerCoordinate) {
  Point<Pixels> a{px(1), px(2)};
  Point<Pixels> b{px(10), px(-20)};
  EXPECT_EQ(a + b, (Point<Pixels>{px(11), px(-18)}));
  EXPECT_EQ(b - a, (Point<Pixels>{px(9), px(-22)}));
  EXPECT_EQ(a * 3.0f, (Point<Pixels>{px(3), px(6)}));
  // Scaling changes the unit to ScaledPixels, whereas multiplying by a number keeps Pixels.
  EXPECT_EQ(a.scale(1.5f), (Point<ScaledPixels>{ScaledPixels(1.5f), ScaledPixels(3)}));
  // The maximum may mix its operands: x = 10 comes from b and y = 2 from a.
  EXPECT_EQ(a.max(b), (Point<Pixels>{px(10), px(2)}));
}

}  // namespace
}  // namespace fendrel

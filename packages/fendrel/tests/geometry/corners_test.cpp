// Refining corner radii replaces exactly the set corners.
#include "fendrel/geometry/corners.h"

#include <gtest/gtest.h>

#include "fendrel/geometry/length.h"
#include "fendrel/geometry/pixels.h"

namespace fendrel {
namespace {

// Folds one partial set of corner radii into another, then applies the result to a full set. The
// zero set for bottom_left is a real value and replaces 4, while the two unset corners keep it.
TEST(CornersRefinement, ReplacesExactlyTheSetCorners) {
  Corners<AbsoluteLength> radii = Corners<AbsoluteLength>::all(px(4));
  CornersRefinement<AbsoluteLength> refinement{.top_right = rems(1)};
  refinement.refine({.bottom_left = px(0)});
  radii.refine(refinement);
  EXPECT_EQ(radii, (Corners<AbsoluteLength>{px(4), rems(1), px(4), px(0)}));
  // Scaling multiplies each corner by the factor and changes the unit type from Pixels to
  // ScaledPixels.
  Corners<ScaledPixels> scaled = Corners<Pixels>{px(1), px(2), px(3), px(4)}.scale(2.0f);
  EXPECT_EQ(scaled, (Corners<ScaledPixels>{ScaledPixels(2), ScaledPixels(4), ScaledPixels(6), ScaledPixels(8)}));
}

}  // namespace
}  // namespace fendrel

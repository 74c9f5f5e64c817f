// Sizes: refinement per dimension, emptiness in total order, scaling.
#include "fendrel/geometry/size.h"

#include <gtest/gtest.h>

#include "fendrel/geometry/length.h"
#include "fendrel/geometry/pixels.h"

namespace fendrel {
namespace {

// Refines sizes one dimension at a time, then checks emptiness and the minimum of two sizes. Auto
// counts as a set value, so it replaces a width of 100% instead of leaving it alone.
TEST(SizeRefinement, ReplacesExactlyTheSetDimension) {
  Size<Length> size;  // auto × auto
  size.refine({.height = px(20)});
  EXPECT_TRUE(size.width.is_auto());
  EXPECT_EQ(size.height, Length(px(20)));

  SizeRefinement<Length> refinement = SizeRefinement<Length>::from({relative(1.0f), rems(2)});
  refinement.refine({.width = auto_length()});
  EXPECT_EQ(refinement, (SizeRefinement<Length>{auto_length(), rems(2)}));
}

TEST(Size, EmptyWhenEitherDimensionIsZeroOrBelow) {
  EXPECT_TRUE((Size<Pixels>{px(0), px(5)}).is_empty());
  // Negative zero is not above zero in the total order either, so it makes a size empty.
  EXPECT_TRUE((Size<Pixels>{px(5), px(-0.0f)}).is_empty());
  EXPECT_FALSE((Size<Pixels>{px(5), px(0.001f)}).is_empty());
  EXPECT_TRUE((Size<DevicePixels>{DevicePixels(3), DevicePixels(0)}).is_empty());
  // The minimum is taken per dimension: the width stays 800 and the height drops from 600 to 500.
  EXPECT_EQ((Size<Pixels>{px(800), px(600)}).min({px(1920), px(500)}), (Size<Pixels>{px(800), px(500)}));
}

}  // namespace
}  // namespace fendrel

// Tests of fendrel/style/object_fit.h: where an image is drawn in its box.
#include "fendrel/style/object_fit.h"

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Gives get_bounds() a box in Pixels and an image size in DevicePixels and compares the rectangle
// it returns, for each mode in the table. In the modes that keep the natural size, one device
// pixel of the image counts as one pixel of the box.
Bounds<Pixels> bounds(float x, float y, float width, float height) {
  return {{Pixels(x), Pixels(y)}, {Pixels(width), Pixels(height)}};
}

Size<DevicePixels> image(int width, int height) { return {DevicePixels(width), DevicePixels(height)}; }

TEST(ObjectFitTest, FitsEachMode) {
  struct Case {
    ObjectFit fit;
    Bounds<Pixels> box;
    Size<DevicePixels> image;
    Bounds<Pixels> expected;
    const char* why;
  };
  // Contain takes the smaller of the two ratios of box to image, cover the larger, and both centre
  // the result. For a 200 × 100 image in a 100 × 100 box, contain scales by 0.5 to 100 × 50 and
  // starts at y = (100 - 50) / 2 = 25. For the square image in the box at (10, 10), cover scales
  // by 1 and starts at y = 10 + (50 - 100) / 2 = -15.
  const Case cases[] = {
      {ObjectFit::Fill, bounds(5, 6, 100, 100), image(200, 100), bounds(5, 6, 100, 100), "fill keeps the box"},
      {ObjectFit::Contain, bounds(0, 0, 100, 100), image(200, 100), bounds(0, 25, 100, 50),
       "contain: wide image fits the width, centred vertically"},
      {ObjectFit::Contain, bounds(0, 0, 100, 100), image(50, 200), bounds(37.5f, 0, 25, 100),
       "contain: tall image fits the height, centred horizontally"},
      {ObjectFit::Cover, bounds(0, 0, 100, 100), image(200, 100), bounds(-50, 0, 200, 100),
       "cover: wide image fills the height and overflows the width"},
      {ObjectFit::Cover, bounds(10, 10, 100, 50), image(100, 100), bounds(10, -15, 100, 100),
       "cover: square image in a wide box overflows the height"},
      {ObjectFit::ScaleDown, bounds(0, 0, 100, 100), image(50, 20), bounds(25, 40, 50, 20),
       "scale down: a smaller image keeps its size, centred"},
      {ObjectFit::ScaleDown, bounds(0, 0, 100, 100), image(100, 100), bounds(0, 0, 100, 100),
       "scale down: an image exactly the box's size fits"},
      {ObjectFit::ScaleDown, bounds(0, 0, 100, 100), image(200, 100), bounds(0, 25, 100, 50),
       "scale down: a larger image is contained"},
      {ObjectFit::None, bounds(0, 0, 100, 100), image(200, 100), bounds(0, 0, 200, 100),
       "none: the natural size at the origin, not centred"},
      {ObjectFit::None, bounds(7, 8, 100, 100), image(20, 10), bounds(7, 8, 20, 10),
       "none: a small image stays at the origin"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    // The expected numbers are exact in a float, so the rectangles are compared without a
    // tolerance.
    EXPECT_EQ(test.fit.get_bounds(test.box, test.image), test.expected);
  }
}

}  // namespace
}  // namespace fendrel

// Fitting an image into its box.
#include "fendrel/style/object_fit.h"

namespace fendrel {

// `size` centred in `box`.
static Bounds<Pixels> centred(const Bounds<Pixels>& box, Size<Pixels> size) {
  // Half the leftover space goes on each side; a size larger than the box gives a negative offset,
  // so 200 wide in a 100 wide box starts 50 before its origin.
  Point<Pixels> origin{box.origin.x + (box.size.width - size.width) * 0.5f,
                       box.origin.y + (box.size.height - size.height) * 0.5f};
  return {origin, size};
}

static Bounds<Pixels> contain(const Bounds<Pixels>& box, float image_width, float image_height) {
  float image_ratio = image_width / image_height;
  float box_ratio = box.size.width / box.size.height;
  // The narrower ratio is limited by height, otherwise by width: 200x100 in a 100x100 box compares
  // 2 with 1 and becomes 100x50.
  if (image_ratio < box_ratio)
    return centred(box, {Pixels(image_width * (box.size.height.value() / image_height)), box.size.height});
  return centred(box, {box.size.width, Pixels(image_height * (box.size.width.value() / image_width))});
}

Bounds<Pixels> ObjectFit::get_bounds(const Bounds<Pixels>& box, Size<DevicePixels> image) const {
  auto image_width = static_cast<float>(image.width.value());
  auto image_height = static_cast<float>(image.height.value());
  // Device pixels are taken one for one as Pixels, with no scale factor.
  Size<Pixels> natural{Pixels(image_width), Pixels(image_height)};
  switch (mode) {
    case Fill:
      return box;
    case Contain:
      return contain(box, image_width, image_height);
    case Cover: {
      float image_ratio = image_width / image_height;
      float box_ratio = box.size.width / box.size.height;
      // Same test as in contain with the results exchanged, so 200x100 in a 100x100 box stays
      // 200x100 and overhangs by 50 on each side.
      if (image_ratio < box_ratio)
        return centred(box, {box.size.width, Pixels(image_height * (box.size.width.value() / image_width))});
      return centred(box, {Pixels(image_width * (box.size.height.value() / image_height)), box.size.height});
    }
    case ScaleDown:
      // Both axes must fit, equality included; otherwise contain shrinks the image.
      if (total_cmp(box.size.width, natural.width) >= 0 && total_cmp(box.size.height, natural.height) >= 0)
        return centred(box, natural);
      return contain(box, image_width, image_height);
    case None:
      return {box.origin, natural};
  }
  // Each enumerator returns above, so a new Mode needs its own case: reaching this point is
  // undefined behaviour.
  __builtin_unreachable();
}

}  // namespace fendrel

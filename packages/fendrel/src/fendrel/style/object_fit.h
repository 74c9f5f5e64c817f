// How an image of a natural size is fitted into the box it is drawn in.
#pragma once

#include <cstdint>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"

namespace fendrel {

// The fitting mode of an image: `ObjectFit::Cover`, or a value holding one.
// Plain value.
struct ObjectFit {
  enum Mode : std::uint8_t {
    // Stretched to the box.
    Fill,
    // Scaled to fit inside the box, keeping its ratio, centred.
    Contain,
    // Scaled to cover the box, keeping its ratio, centred; may extend beyond it.
    Cover,
    // The natural size centred when it fits the box, otherwise as Contain.
    ScaleDown,
    // The natural size at the box's origin, not centred.
    None,
  };

  Mode mode = Fill;

  constexpr ObjectFit() = default;
  constexpr ObjectFit(Mode value) : mode(value) {}  // NOLINT(google-explicit-constructor)

  // Where an image of natural size `image` is drawn in `box`. Degenerate sizes
  // (zero, negative, NaN) flow through the arithmetic; nothing fails.
  Bounds<Pixels> get_bounds(const Bounds<Pixels>& box, Size<DevicePixels> image) const;

  friend constexpr bool operator==(ObjectFit, ObjectFit) = default;
};

}  // namespace fendrel

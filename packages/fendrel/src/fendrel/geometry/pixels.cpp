// Snapping lengths to whole device pixels.
#include "fendrel/geometry/pixels.h"

#include <cmath>

namespace fendrel {

float round_half_toward_zero(float device_value) {
  // ceil(|v| − ½) keeps exact halves on the lower magnitude; copysign puts the
  // sign back, also on a zero result, and lets NaN and infinities through.
  return std::copysign(std::ceil(std::fabs(device_value) - 0.5f), device_value);
}

Pixels snap_to_device_pixels(Pixels value, float scale_factor) {
  return Pixels(round_half_toward_zero(value.value() * scale_factor) / scale_factor);
}

}  // namespace fendrel

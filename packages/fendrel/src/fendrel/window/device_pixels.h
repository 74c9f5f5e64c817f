// The one place where logical pixels become device pixels for painting, so
// that every painter snaps the same way: shapes round to the nearest device
// pixel with exact halves toward zero, clips snap outward, and a non-zero
// line is never thinner than one device pixel.
#pragma once

#include <cmath>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"

namespace fendrel::device_pixels {

// The nearest whole number, exact halves toward zero: 2.5 → 2, 2.6 → 3,
// −2.5 → −2.
inline float round_half_toward_zero(float value) {
  const float magnitude = std::ceil(std::fabs(value) - 0.5f);
  return std::copysign(magnitude, value) + 0.0f;
}

// std::fmax without the library call it compiles to: the larger of the two;
// when one is NaN, the other; when neither is larger (equal, or ±0), `a`.
inline float larger(float a, float b) {
  if (a >= b)
    return a;
  if (a < b)
    return b;
  return std::isnan(a) ? b : a;
}

// A rectangle whose corners are rounded by the rule above; its size never
// goes below zero.
inline Bounds<ScaledPixels> round(const Bounds<Pixels>& bounds, float scale) {
  const float x0 = round_half_toward_zero(bounds.origin.x.value() * scale);
  const float y0 = round_half_toward_zero(bounds.origin.y.value() * scale);
  const float x1 = round_half_toward_zero((bounds.origin.x + bounds.size.width).value() * scale);
  const float y1 = round_half_toward_zero((bounds.origin.y + bounds.size.height).value() * scale);
  return {{ScaledPixels(x0), ScaledPixels(y0)},
          {ScaledPixels(larger(x1, x0) - x0), ScaledPixels(larger(y1, y0) - y0)}};
}

inline Point<ScaledPixels> round(Point<Pixels> point, float scale) {
  return {ScaledPixels(round_half_toward_zero(point.x.value() * scale)),
          ScaledPixels(round_half_toward_zero(point.y.value() * scale))};
}

// The smallest device-pixel rectangle that covers `bounds`.
inline Bounds<ScaledPixels> snap_outward(const Bounds<Pixels>& bounds, float scale) {
  const float x0 = std::floor(bounds.origin.x.value() * scale);
  const float y0 = std::floor(bounds.origin.y.value() * scale);
  const float x1 = std::ceil((bounds.origin.x + bounds.size.width).value() * scale);
  const float y1 = std::ceil((bounds.origin.y + bounds.size.height).value() * scale);
  return {{ScaledPixels(x0), ScaledPixels(y0)},
          {ScaledPixels(larger(x1, x0) - x0), ScaledPixels(larger(y1, y0) - y0)}};
}

// 0 for exactly 0; otherwise at least one device pixel.
inline ScaledPixels length(Pixels value, float scale) {
  if (value.value() == 0)
    return ScaledPixels(0);
  return ScaledPixels(larger(round_half_toward_zero(larger(value.value(), 0.0f) * scale), 1.0f));
}

// Radii, blurs and other lengths that are scaled but never rounded.
inline ScaledPixels scale(Pixels value, float scale) { return ScaledPixels(value.value() * scale); }

// The offset rule of element bounds: each axis rounded to the device grid at
// `scale`, then back in logical pixels.
inline Point<Pixels> snap_offset(Point<Pixels> offset, float scale) {
  return {Pixels(round_half_toward_zero(offset.x.value() * scale) / scale),
          Pixels(round_half_toward_zero(offset.y.value() * scale) / scale)};
}

}  // namespace fendrel::device_pixels

// The one place where logical pixels become device pixels for painting, so
// that every painter snaps the same way: shapes round to the nearest device
// pixel with exact halves toward zero, clips snap outward, and a non-zero
// line is never thinner than one device pixel.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"

namespace fendrel::device_pixels {

// Whole-number rounding without the library calls that std::floor and
// std::ceil compile to on the baseline x86-64 instruction set: a truncating
// conversion and a compare, with no branch, so that loops over them
// vectorise. Results equal the std ones bit for bit, the sign of a zero
// result and NaN and infinities included. From 2^23 up every float is whole
// already and is returned as it is; below that the conversion is exact.
namespace detail {

inline constexpr float k_whole_from = 8388608.0f;  // 2^23

// `value` toward zero when it is below 2^23 in magnitude; otherwise 0, so
// that the conversion never overflows (whose result is undefined).
inline float truncated_if_small(float value, bool small) {
  return static_cast<float>(static_cast<std::int32_t>(small ? value : 0.0f));
}

// The same rules four lanes at a time, for the four edges of a rectangle:
// one vector instruction where the scalar forms take one per edge.
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));

inline Floats4 select4(Ints4 mask, Floats4 yes, Floats4 no) {
  return std::bit_cast<Floats4>((std::bit_cast<Ints4>(yes) & mask) | (std::bit_cast<Ints4>(no) & ~mask));
}

inline Floats4 abs4(Floats4 value) { return std::bit_cast<Floats4>(std::bit_cast<Ints4>(value) & INT32_MAX); }

inline Floats4 copysign4(Floats4 magnitude, Floats4 sign) {
  return std::bit_cast<Floats4>((std::bit_cast<Ints4>(magnitude) & INT32_MAX) |
                                (std::bit_cast<Ints4>(sign) & INT32_MIN));
}

// `step` is +1 for ceil, −1 for floor: the truncated value moves one step
// when it lies on the wrong side of `value`.
inline Floats4 whole4(Floats4 value, float step) {
  const Ints4 small = abs4(value) < k_whole_from;
  const Floats4 safe = select4(small, value, Floats4{});
  const Floats4 t = __builtin_convertvector(__builtin_convertvector(safe, Ints4), Floats4);
  const Ints4 wrong_side = step > 0 ? t < value : t > value;
  const Floats4 moved = t + select4(wrong_side, Floats4{step, step, step, step}, Floats4{});
  return select4(small, copysign4(moved, value), value);
}

inline Floats4 round_half_toward_zero4(Floats4 value) {
  return copysign4(whole4(abs4(value) - 0.5f, 1.0f), value) + 0.0f;
}

}  // namespace detail

inline float floor(float value) {
  const bool small = std::fabs(value) < detail::k_whole_from;
  const float t = detail::truncated_if_small(value, small);
  const float down = t - (t > value ? 1.0f : 0.0f);
  return small ? std::copysign(down, value) : value;
}

inline float ceil(float value) {
  const bool small = std::fabs(value) < detail::k_whole_from;
  const float t = detail::truncated_if_small(value, small);
  const float up = t + (t < value ? 1.0f : 0.0f);
  return small ? std::copysign(up, value) : value;
}

// The nearest whole number, exact halves toward zero: 2.5 → 2, 2.6 → 3,
// −2.5 → −2.
inline float round_half_toward_zero(float value) {
  const float magnitude = device_pixels::ceil(std::fabs(value) - 0.5f);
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
  const detail::Floats4 edges = detail::round_half_toward_zero4(
      detail::Floats4{bounds.origin.x.value(), bounds.origin.y.value(), (bounds.origin.x + bounds.size.width).value(),
                      (bounds.origin.y + bounds.size.height).value()} *
      scale);
  const float x0 = edges[0];
  const float y0 = edges[1];
  const float x1 = edges[2];
  const float y1 = edges[3];
  return {{ScaledPixels(x0), ScaledPixels(y0)},
          {ScaledPixels(larger(x1, x0) - x0), ScaledPixels(larger(y1, y0) - y0)}};
}

inline Point<ScaledPixels> round(Point<Pixels> point, float scale) {
  return {ScaledPixels(round_half_toward_zero(point.x.value() * scale)),
          ScaledPixels(round_half_toward_zero(point.y.value() * scale))};
}

// The smallest device-pixel rectangle that covers `bounds`.
inline Bounds<ScaledPixels> snap_outward(const Bounds<Pixels>& bounds, float scale) {
  const detail::Floats4 near = detail::whole4(
      detail::Floats4{bounds.origin.x.value(), bounds.origin.y.value(), 0, 0} * scale, -1.0f);
  const detail::Floats4 far = detail::whole4(
      detail::Floats4{(bounds.origin.x + bounds.size.width).value(), (bounds.origin.y + bounds.size.height).value(), 0,
                      0} *
          scale,
      1.0f);
  const float x0 = near[0];
  const float y0 = near[1];
  const float x1 = far[0];
  const float y1 = far[1];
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

// Pixel units (logical, scaled and device pixels), the IEEE 754 total order of
// 32-bit floats, and the rule that snaps a length to whole device pixels.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>

namespace fendrel {

// ---------------------------------------------------------------------------
// Total order of 32-bit floats
//
// The IEEE 754 total order: −NaN < −∞ < … < −0 < +0 < … < +∞ < +NaN. Two
// floats are equal in it exactly when their bit patterns are equal, so −0 and
// +0 differ and a NaN equals the identical NaN. Places that must stay
// deterministic whatever the inputs (rectangle intersection, clipping, image
// fitting, colour equality) compare in this order instead of with the
// ordinary operators.

// The float's bits as a signed integer, with the 31 low bits flipped when the
// sign bit is set; integers compare like the floats they came from.
constexpr std::int32_t total_order_key(float value) {
  auto bits = std::bit_cast<std::int32_t>(value);
  return bits < 0 ? bits ^ INT32_MAX : bits;
}

constexpr std::strong_ordering total_cmp(float a, float b) { return total_order_key(a) <=> total_order_key(b); }

// ---------------------------------------------------------------------------
// Units

// The value and arithmetic that the float units share; `Unit` is the unit
// itself, so sums and rounding stay in it and different units never mix.
// Ordinary comparisons (==, <) follow float rules (0 == −0, NaN unordered);
// use total_cmp and friends where the total order is wanted.
template <class Unit>
class FloatPixelUnit {
 public:
  constexpr FloatPixelUnit() = default;
  constexpr explicit FloatPixelUnit(float value) : m_value(value) {}

  constexpr float value() const { return m_value; }

  constexpr Unit floor() const { return Unit(__builtin_floorf(m_value)); }
  constexpr Unit ceil() const { return Unit(__builtin_ceilf(m_value)); }
  // Halves away from zero.
  constexpr Unit round() const { return Unit(__builtin_roundf(m_value)); }
  constexpr Unit trunc() const { return Unit(__builtin_truncf(m_value)); }
  constexpr Unit abs() const { return Unit(__builtin_fabsf(m_value)); }

  constexpr Unit operator-() const { return Unit(-m_value); }
  constexpr Unit& operator+=(Unit other) { m_value += other.m_value; return self(); }
  constexpr Unit& operator-=(Unit other) { m_value -= other.m_value; return self(); }
  constexpr Unit& operator*=(float factor) { m_value *= factor; return self(); }
  constexpr Unit& operator/=(float divisor) { m_value /= divisor; return self(); }

  friend constexpr Unit operator+(Unit a, Unit b) { return Unit(a.m_value + b.m_value); }
  friend constexpr Unit operator-(Unit a, Unit b) { return Unit(a.m_value - b.m_value); }
  friend constexpr Unit operator*(Unit a, float factor) { return Unit(a.m_value * factor); }
  friend constexpr Unit operator*(float factor, Unit a) { return Unit(factor * a.m_value); }
  friend constexpr Unit operator/(Unit a, float divisor) { return Unit(a.m_value / divisor); }
  // The ratio of two lengths.
  friend constexpr float operator/(Unit a, Unit b) { return a.m_value / b.m_value; }

  friend constexpr bool operator==(Unit a, Unit b) { return a.m_value == b.m_value; }
  friend constexpr std::partial_ordering operator<=>(Unit a, Unit b) { return a.m_value <=> b.m_value; }

 private:
  constexpr Unit& self() { return static_cast<Unit&>(*this); }

  float m_value = 0;
};

class ScaledPixels;

// Logical pixels: layout, hit testing and painting work in this unit.
// Plain value.
class Pixels : public FloatPixelUnit<Pixels> {
 public:
  using FloatPixelUnit::FloatPixelUnit;

  // Logical pixels times the window's scale factor.
  constexpr ScaledPixels scale(float factor) const;
};

// Logical pixels times the window's scale factor; the scene works in this
// unit. Plain value.
class ScaledPixels : public FloatPixelUnit<ScaledPixels> {
 public:
  using FloatPixelUnit::FloatPixelUnit;
};

constexpr ScaledPixels Pixels::scale(float factor) const { return ScaledPixels(value() * factor); }

// Whole device pixels: texture, atlas and image sizes. Plain value.
class DevicePixels {
 public:
  constexpr DevicePixels() = default;
  constexpr explicit DevicePixels(std::int32_t value) : m_value(value) {}

  constexpr std::int32_t value() const { return m_value; }

  constexpr DevicePixels operator-() const { return DevicePixels(-m_value); }
  constexpr DevicePixels& operator+=(DevicePixels other) { m_value += other.m_value; return *this; }
  constexpr DevicePixels& operator-=(DevicePixels other) { m_value -= other.m_value; return *this; }

  friend constexpr DevicePixels operator+(DevicePixels a, DevicePixels b) { return DevicePixels(a.m_value + b.m_value); }
  friend constexpr DevicePixels operator-(DevicePixels a, DevicePixels b) { return DevicePixels(a.m_value - b.m_value); }
  friend constexpr DevicePixels operator*(DevicePixels a, std::int32_t factor) { return DevicePixels(a.m_value * factor); }
  friend constexpr DevicePixels operator*(std::int32_t factor, DevicePixels a) { return DevicePixels(factor * a.m_value); }
  friend constexpr DevicePixels operator/(DevicePixels a, std::int32_t divisor) { return DevicePixels(a.m_value / divisor); }

  friend constexpr bool operator==(DevicePixels, DevicePixels) = default;
  friend constexpr std::strong_ordering operator<=>(DevicePixels, DevicePixels) = default;

 private:
  std::int32_t m_value = 0;
};

static_assert(sizeof(Pixels) == 4 && sizeof(ScaledPixels) == 4 && sizeof(DevicePixels) == 4);

constexpr Pixels px(float value) { return Pixels(value); }

// ---------------------------------------------------------------------------
// Total order over the units. Float units compare by the total order of their
// float; integers and DevicePixels compare as integers (already total).

constexpr std::strong_ordering total_cmp(Pixels a, Pixels b) { return total_cmp(a.value(), b.value()); }
constexpr std::strong_ordering total_cmp(ScaledPixels a, ScaledPixels b) { return total_cmp(a.value(), b.value()); }
constexpr std::strong_ordering total_cmp(DevicePixels a, DevicePixels b) { return a <=> b; }
template <std::integral T>
constexpr std::strong_ordering total_cmp(T a, T b) {
  return a <=> b;
}

template <class T>
concept TotallyOrdered = requires(T a, T b) {
  { total_cmp(a, b) } -> std::same_as<std::strong_ordering>;
};

// Equal bit patterns for floats: −0 differs from +0, a NaN equals itself.
template <TotallyOrdered T>
constexpr bool total_eq(T a, T b) {
  return total_cmp(a, b) == 0;
}

// The smaller of the two in total order; `a` when they are equal.
template <TotallyOrdered T>
constexpr T total_min(T a, T b) {
  return total_cmp(b, a) < 0 ? b : a;
}

// The larger of the two in total order; `a` when they are equal.
template <TotallyOrdered T>
constexpr T total_max(T a, T b) {
  return total_cmp(b, a) > 0 ? b : a;
}

// `low` when value is below it, else `high` when value is above that, else
// value, all in total order. Never fails: with low above high, values below
// low give low and all others give high.
template <TotallyOrdered T>
constexpr T total_clamp(T value, T low, T high) {
  if (total_cmp(value, low) < 0)
    return low;
  if (total_cmp(value, high) > 0)
    return high;
  return value;
}

// ---------------------------------------------------------------------------
// Snapping to device pixels

// Rounds a value already in device pixels to a whole number: the magnitude
// less one half, rounded up, with the value's sign, so exact halves go toward
// zero (2.5 → 2, 2.51 → 3, −2.5 → −2). NaN and infinities pass through.
float round_half_toward_zero(float device_value);

// `value` snapped to whole device pixels at `scale_factor` and brought back to
// logical pixels.
Pixels snap_to_device_pixels(Pixels value, float scale_factor);

}  // namespace fendrel

// Colours in HSLA and RGBA form: conversions, blending, the colour text
// parser ("#rgb", "#rgba", "#rrggbb", "#rrggbbaa") and bitwise equality.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace fendrel {

struct Rgba;

// Hue as a fraction of a full turn (0..1, 0 is red), saturation, lightness
// and alpha, each 0..1. Plain value; the field layout is shared with the
// renderer's shaders.
//
// Equality is bitwise per component (the IEEE total order of floats): −0
// differs from 0 and a NaN equals the identical NaN, so colours can key
// caches and be compared deterministically.
struct Hsla {
  float h = 0;
  float s = 0;
  float l = 0;
  float a = 0;

  static constexpr Hsla black() { return {0, 0, 0, 1}; }
  static constexpr Hsla white() { return {0, 0, 1, 1}; }
  // All four components 0.
  static constexpr Hsla transparent_black() { return {0, 0, 0, 0}; }

  // The same colour with alpha `alpha`.
  constexpr Hsla with_alpha(float alpha) const { return {h, s, l, alpha}; }
  // The same colour with its alpha multiplied by `factor`.
  constexpr Hsla opacity(float factor) const { return {h, s, l, a * factor}; }

  // `other` laid over this colour. An opaque `other` (alpha ≥ 1) is returned
  // unchanged and an invisible one (alpha ≤ 0) returns this colour unchanged;
  // otherwise both are mixed in RGBA by other's alpha and converted back,
  // keeping this colour's alpha (not a composite alpha). A NaN alpha takes
  // neither shortcut.
  Hsla blend(const Hsla& other) const;

  Rgba to_rgba() const;

  friend constexpr bool operator==(const Hsla& a, const Hsla& b) {
    return std::bit_cast<std::uint32_t>(a.h) == std::bit_cast<std::uint32_t>(b.h) &&
           std::bit_cast<std::uint32_t>(a.s) == std::bit_cast<std::uint32_t>(b.s) &&
           std::bit_cast<std::uint32_t>(a.l) == std::bit_cast<std::uint32_t>(b.l) &&
           std::bit_cast<std::uint32_t>(a.a) == std::bit_cast<std::uint32_t>(b.a);
  }
};

static_assert(sizeof(Hsla) == 16);

constexpr Hsla hsla(float h, float s, float l, float a) { return {h, s, l, a}; }

// Red, green, blue and alpha, each 0..1. Plain value; ordinary float
// equality.
struct Rgba {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;

  // Parses colour text: white space around it is ignored, then "#" and three,
  // four, six or eight hexadecimal digits (r, g, b and an optional alpha; one
  // digit per component in the short forms, each times 17; two in the long
  // forms, where a pair may start with "+"). A missing alpha is opaque. The
  // error messages quote `text` exactly as passed:
  //   "invalid RGBA hex color: '…'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa"
  //   "invalid digit found in string"
  //   "invalid unicode characters in color: <component> for value: '…'"
  // where the component is e.g. "r component of #rgb/#rgba" or
  // "a component of #rrggbbaa", for a component whose bytes start or end
  // inside a multi-byte character.
  static base::Result<Rgba> try_from(std::string_view text);

  Hsla to_hsla() const;

  friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

static_assert(sizeof(Rgba) == 16);

// 0xRRGGBB as an opaque colour.
constexpr Rgba rgb(std::uint32_t hex) {
  return {static_cast<float>((hex >> 16) & 0xFF) / 255.0f, static_cast<float>((hex >> 8) & 0xFF) / 255.0f,
          static_cast<float>(hex & 0xFF) / 255.0f, 1.0f};
}

// 0xRRGGBBAA.
constexpr Rgba rgba(std::uint32_t hex) {
  return {static_cast<float>((hex >> 24) & 0xFF) / 255.0f, static_cast<float>((hex >> 16) & 0xFF) / 255.0f,
          static_cast<float>((hex >> 8) & 0xFF) / 255.0f, static_cast<float>(hex & 0xFF) / 255.0f};
}

// HSLA to RGBA. Channels are clamped to 0..1 (a NaN stays NaN); a hue of
// exactly 1 converts like 0, and hues outside 0..7/6 fall in the last sector.
// Alpha is copied.
Rgba rgba_from_hsla(const Hsla& color);

// RGBA to HSLA. A NaN channel is ignored when finding the largest and
// smallest channel; grey gives hue 0, black and white saturation 0. Alpha is
// copied.
Hsla hsla_from_rgba(const Rgba& color);

}  // namespace fendrel

// OKLab, the perceptual colour space in which the theme derives one colour
// from two: the conversions between gamma-encoded sRGB and OKLab, and the
// alpha-weighted mix of two colours there.
#pragma once

#include "fendrel/color/hsla.h"

namespace fendrel_component::theme {

// A colour in OKLab: lightness and the two opponent axes; no alpha. Plain
// value.
struct Oklab {
  float l = 0;
  float a = 0;
  float b = 0;

  friend constexpr bool operator==(const Oklab&, const Oklab&) = default;
};

// Gamma-encoded sRGB to OKLab, in single precision; the alpha is ignored.
Oklab rgb_to_oklab(const fendrel::Rgba& color);

// OKLab to gamma-encoded sRGB, each channel clamped to 0..1 (a NaN channel
// becomes 0), alpha 1.
fendrel::Rgba oklab_to_rgb(float l, float a, float b);

// The colour operations that the component library adds to Hsla.
struct Colorize {
  // `self` mixed with `other` in OKLab, each weighted by its own alpha:
  // `factor` is the weight of `self` (1 gives `self`, 0 gives `other`),
  // clamped to 0..1, a NaN factor counting as 0 (alphas are clamped the same
  // way). The result's alpha is the factor's mix of the two alphas; a fully transparent colour adds nothing
  // to the hue or lightness, and a zero result alpha gives transparent black.
  // Pure; any thread.
  static fendrel::Hsla mix_oklab(const fendrel::Hsla& self, const fendrel::Hsla& other, float factor);
};

// Shorthand for Colorize::mix_oklab.
inline fendrel::Hsla mix_oklab(const fendrel::Hsla& self, const fendrel::Hsla& other, float factor) {
  return Colorize::mix_oklab(self, other, factor);
}

}  // namespace fendrel_component::theme

// OKLab conversions and mixing. Every step is single precision, with
// OKLab's published matrices, so that derived theme colours come out the
// same on every machine.
#include "fendrel_component/theme/oklab.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/saturate.h"

namespace fendrel_component::theme {

namespace {

using fendrel::Hsla;
using fendrel::Rgba;

// 0..1, with a NaN taken as 0 so that no NaN reaches a colour.
float oklab_clamp_unit(float value) {
  if (!(value > 0))
    return 0;
  return value < 1 ? value : 1;
}

float oklab_linearise(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float oklab_encode(float c) {
  return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// HSL to gamma-encoded RGB by hue sectors. The sector index saturates and a
// NaN hue lands in sector 0, so any float hue picks a defined sector.
Rgba oklab_rgb_from_hsl(const Hsla& color) {
  const float c = (1.0f - std::fabs(2.0f * color.l - 1.0f)) * color.s;
  const float h6 = color.h * 6.0f;
  const float x = c * (1.0f - std::fabs(std::fmod(h6, 2.0f) - 1.0f));
  const float m = color.l - c / 2.0f;
  float r = 0;
  float g = 0;
  float b = 0;
  switch (base::saturate_cast<std::int32_t>(std::floor(h6))) {
    case 0:
    case 6:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  return {oklab_clamp_unit(r + m), oklab_clamp_unit(g + m), oklab_clamp_unit(b + m), color.a};
}

Hsla oklab_hsl_from_rgb(const Rgba& color, float alpha) {
  const float max = std::max({color.r, color.g, color.b});
  const float min = std::min({color.r, color.g, color.b});
  const float l = (max + min) * 0.5f;
  const float d = max - min;
  float s = 0;
  if (l != 0.0f && l != 1.0f)
    s = l < 0.5f ? d / (2.0f * l) : d / (2.0f - 2.0f * l);
  float h = 0;
  if (d != 0.0f) {
    if (max == color.r) {
      h = std::fmod((color.g - color.b) / d, 6.0f);
      if (h < 0)
        h += 6.0f;
      h /= 6.0f;
    } else if (max == color.g) {
      h = ((color.b - color.r) / d + 2.0f) / 6.0f;
    } else {
      h = ((color.r - color.g) / d + 4.0f) / 6.0f;
    }
  }
  return {h, s, l, alpha};
}

}  // namespace

Oklab rgb_to_oklab(const Rgba& color) {
  const float r = oklab_linearise(color.r);
  const float g = oklab_linearise(color.g);
  const float b = oklab_linearise(color.b);
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

Rgba oklab_to_rgb(float lightness, float a, float b) {
  const float l_ = lightness + 0.3963377774f * a + 0.2158037573f * b;
  const float m_ = lightness - 0.1055613458f * a - 0.0638541728f * b;
  const float s_ = lightness - 0.0894841775f * a - 1.2914855480f * b;
  const float l = l_ * l_ * l_;
  const float m = m_ * m_ * m_;
  const float s = s_ * s_ * s_;
  const float r = 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s;
  const float g = -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s;
  const float bl = -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s;
  return {oklab_clamp_unit(oklab_encode(r)), oklab_clamp_unit(oklab_encode(g)), oklab_clamp_unit(oklab_encode(bl)),
          1.0f};
}

Hsla Colorize::mix_oklab(const Hsla& self, const Hsla& other, float factor) {
  const float t = oklab_clamp_unit(factor);
  // Alphas outside 0..1 (or NaN) are clamped like the factor, so that no
  // weight can be infinite or NaN and the mix is always a drawable colour.
  const float self_weight = t * oklab_clamp_unit(self.a);
  const float other_weight = (1.0f - t) * oklab_clamp_unit(other.a);
  const float alpha = other_weight + self_weight;
  if (alpha == 0.0f)
    return Hsla::transparent_black();
  const Oklab from = rgb_to_oklab(oklab_rgb_from_hsl(self));
  const Oklab to = rgb_to_oklab(oklab_rgb_from_hsl(other));
  const Rgba mixed = oklab_to_rgb((other_weight * to.l + self_weight * from.l) / alpha,
                                  (other_weight * to.a + self_weight * from.a) / alpha,
                                  (other_weight * to.b + self_weight * from.b) / alpha);
  return oklab_hsl_from_rgb(mixed, alpha);
}

}  // namespace fendrel_component::theme

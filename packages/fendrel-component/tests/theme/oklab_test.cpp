// OKLab conversions and the alpha-weighted mix, against the colours a
// designer checks by eye: red with blue, white with black, fades to
// transparent black, and factors or alphas out of range.
#include "fendrel_component/theme/oklab.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace fendrel_component::theme {
namespace {

using fendrel::Hsla;
using fendrel::Rgba;

constexpr Hsla k_mix_red{0, 1, 0.5f, 1};
constexpr Hsla k_mix_blue{2.0f / 3.0f, 1, 0.5f, 1};
constexpr Hsla k_mix_white{0, 0, 1, 1};
constexpr Hsla k_mix_black{0, 0, 0, 1};
constexpr Hsla k_mix_clear{0, 0, 0, 0};

void mix_expect_near(const Hsla& actual, const Hsla& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.h, expected.h, tolerance) << "hue";
  EXPECT_NEAR(actual.s, expected.s, tolerance) << "saturation";
  EXPECT_NEAR(actual.l, expected.l, tolerance) << "lightness";
  EXPECT_NEAR(actual.a, expected.a, tolerance) << "alpha";
}

bool mix_finite(const Hsla& c) {
  return std::isfinite(c.h) && std::isfinite(c.s) && std::isfinite(c.l) && std::isfinite(c.a);
}

TEST(Oklab, ConvertsTheCornersOfSrgbToTheirKnownLabValues) {
  struct Case {
    Rgba rgb;
    Oklab lab;
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, {1.0f, 0.0f, 0.0f}},
      {{0, 0, 0, 1}, {0.0f, 0.0f, 0.0f}},
      {{1, 0, 0, 1}, {0.6279554f, 0.2248631f, 0.1258463f}},
      {{0, 1, 0, 1}, {0.8664396f, -0.2338876f, 0.1794985f}},
      {{0, 0, 1, 1}, {0.4520137f, -0.0324570f, -0.3115281f}},
  };
  for (const Case& c : cases) {
    const Oklab lab = rgb_to_oklab(c.rgb);
    EXPECT_NEAR(lab.l, c.lab.l, 1e-4f) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
    EXPECT_NEAR(lab.a, c.lab.a, 1e-4f) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
    EXPECT_NEAR(lab.b, c.lab.b, 1e-4f) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
    const Rgba back = oklab_to_rgb(lab.l, lab.a, lab.b);
    EXPECT_NEAR(back.r, c.rgb.r, 1e-4f);
    EXPECT_NEAR(back.g, c.rgb.g, 1e-4f);
    EXPECT_NEAR(back.b, c.rgb.b, 1e-4f);
    EXPECT_EQ(back.a, 1.0f);
  }
  // Out of gamut, and not a number: each channel clamped into 0..1.
  const Rgba bright = oklab_to_rgb(2.0f, 0.5f, -0.5f);
  const Rgba nan = oklab_to_rgb(std::numeric_limits<float>::quiet_NaN(), 0, 0);
  for (const Rgba& c : {bright, nan})
    for (float channel : {c.r, c.g, c.b})
      EXPECT_TRUE(channel >= 0 && channel <= 1) << channel;
}

TEST(Oklab, MixesInThePerceptualSpaceWeightedByAlpha) {
  struct Case {
    const char* what;
    Hsla self;
    Hsla other;
    float factor;
    Hsla expected;
  };
  const Case cases[] = {
      {"red and blue meet in a muted violet", k_mix_red, k_mix_blue, 0.5f, {0.787f, 0.323f, 0.481f, 1}},
      {"factor 1 is the colour itself", k_mix_red, k_mix_blue, 1.0f, k_mix_red},
      {"factor 0 is the other colour", k_mix_red, k_mix_blue, 0.0f, k_mix_blue},
      {"a factor above 1 acts as 1", k_mix_red, k_mix_blue, 7.0f, k_mix_red},
      {"a factor below 0 acts as 0", k_mix_red, k_mix_blue, -3.0f, k_mix_blue},
      {"an infinite factor acts as 1", k_mix_red, k_mix_blue, std::numeric_limits<float>::infinity(), k_mix_red},
      {"a NaN factor acts as 0", k_mix_red, k_mix_blue, std::numeric_limits<float>::quiet_NaN(), k_mix_blue},
      {"a fade to transparent black keeps the colour", k_mix_red, k_mix_clear, 0.3f, {0, 1, 0.5f, 0.3f}},
      {"a fade of a translucent colour scales its alpha", k_mix_blue.with_alpha(0.5f), k_mix_clear, 0.4f,
       {2.0f / 3.0f, 1, 0.5f, 0.2f}},
      {"a fade at factor 0 is transparent black", k_mix_red, k_mix_clear, 0.0f, k_mix_clear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mix_expect_near(mix_oklab(c.self, c.other, c.factor), c.expected);
  }
  // The muted violet in RGB, not the RGB midpoint (0.5, 0, 0.5).
  const Rgba violet = mix_oklab(k_mix_red, k_mix_blue, 0.5f).to_rgba();
  EXPECT_NEAR(violet.r, 0.550f, 1e-3f);
  EXPECT_NEAR(violet.g, 0.326f, 1e-3f);
  EXPECT_NEAR(violet.b, 0.637f, 1e-3f);
  // White and black meet at OKLab's middle lightness, a grey of HSL
  // lightness 0.389 (not 0.5) whose saturation is zero within rounding; the
  // hue of such a grey means nothing and is not checked.
  const Hsla grey = mix_oklab(k_mix_white, k_mix_black, 0.5f);
  EXPECT_NEAR(grey.l, 0.389f, 1e-3f);
  EXPECT_NEAR(grey.s, 0.0f, 1e-3f);
  EXPECT_EQ(grey.a, 1.0f);
  EXPECT_NEAR(rgb_to_oklab(grey.to_rgba()).l, 0.5f, 1e-3f);
}

TEST(Oklab, TransparentColoursAddNothingToTheMix) {
  for (float factor : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    EXPECT_EQ(mix_oklab(k_mix_clear, k_mix_clear.with_alpha(0), factor), k_mix_clear) << factor;
  // A fully transparent colour with a hue of its own still adds no hue.
  mix_expect_near(mix_oklab(k_mix_blue.with_alpha(0), k_mix_red, 0.9f), k_mix_red.with_alpha(0.1f));
  // Half-transparent red against opaque blue at 0.5: alpha 0.75, and the blue
  // weighs twice the red, as opaque red against blue at a third does.
  const Hsla half = mix_oklab(k_mix_red.with_alpha(0.5f), k_mix_blue, 0.5f);
  EXPECT_NEAR(half.a, 0.75f, 1e-6f);
  mix_expect_near(half, mix_oklab(k_mix_red, k_mix_blue, 1.0f / 3.0f).with_alpha(0.75f));
}

// Channels that are not numbers, or out of range, still mix into a colour
// that can be drawn.
TEST(Oklab, OutOfRangeOrNonFiniteChannelsGiveAFiniteColour) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Hsla odd[] = {{nan, nan, nan, nan}, {inf, inf, -inf, inf}, {-5, 2, 3, -1}, {1e30f, 0.5f, 0.5f, 1},
                      {nan, 1, 0.5f, 1},    {0.5f, 1, 0.5f, inf}};
  for (const Hsla& self : odd) {
    for (const Hsla& other : {k_mix_red, k_mix_clear, self}) {
      for (float factor : {0.0f, 0.5f, 1.0f, nan, inf, -inf}) {
        const Hsla mixed = mix_oklab(self, other, factor);
        EXPECT_TRUE(mix_finite(mixed)) << self.h << " " << self.a << " with " << other.h << " at " << factor;
        EXPECT_TRUE(mixed.a >= 0 && mixed.a <= 1) << mixed.a;
      }
    }
  }
}

}  // namespace
}  // namespace fendrel_component::theme

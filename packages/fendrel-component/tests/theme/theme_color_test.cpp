// Token equality: colours by their bits, the angle and stop positions as
// floats, so that reconciling a theme sees exactly the changes that matter.
#include "fendrel_component/theme/theme_color.h"

#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace fendrel_component::theme {
namespace {

using fendrel::Hsla;

constexpr Hsla k_token_white{0, 0, 1, 1};

ThemeToken token_gradient(float angle, float from_position = 0) {
  const fendrel::Background paint = fendrel::linear_gradient(angle, {k_token_white, from_position}, {Hsla{0, 0, 0, 1}, 1});
  return {paint, k_token_white};
}

TEST(ThemeToken, TheSolidFormHoldsOnlyItsColour) {
  const ThemeToken token = ThemeToken::solid(k_token_white);
  EXPECT_EQ(token.paint.tag, fendrel::BackgroundTag::Solid);
  EXPECT_EQ(token.paint.color_space, fendrel::ColorSpace::Srgb);
  EXPECT_EQ(token.paint.solid, k_token_white);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(token.paint.gradient_angle_or_pattern_height), 0u);
  for (const fendrel::LinearColorStop& stop : token.paint.colors) {
    EXPECT_EQ(stop.color, Hsla::transparent_black());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(stop.percentage), 0u);
  }
  EXPECT_EQ(token.paint.pad, 0u);
  EXPECT_EQ(token.color, k_token_white);
}

TEST(ThemeToken, Equality) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    ThemeToken a;
    ThemeToken b;
    bool equal;
  };
  const Case cases[] = {
      {"the same solid colour", ThemeToken::solid(k_token_white), ThemeToken::solid(Hsla{0, 0, 1, 1}), true},
      {"a hue of -0.0 is another colour", ThemeToken::solid(k_token_white), ThemeToken::solid(Hsla{-0.0f, 0, 1, 1}), false},
      {"the same NaN colour equals itself", ThemeToken::solid(Hsla{nan, 0, 1, 1}), ThemeToken::solid(Hsla{nan, 0, 1, 1}),
       true},
      {"gradients at the same angle", token_gradient(90), token_gradient(90), true},
      {"an angle of -0.0 equals 0.0", token_gradient(0), token_gradient(-0.0f), true},
      {"a position of -0.0 equals 0.0", token_gradient(90, 0), token_gradient(90, -0.0f), true},
      {"a NaN angle equals nothing, not even the same bits", token_gradient(nan), token_gradient(nan), false},
      {"a NaN position equals nothing", token_gradient(90, nan), token_gradient(90, nan), false},
      {"a gradient is not the solid token of its first stop", token_gradient(90), ThemeToken::solid(k_token_white), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what;
  }
  // The gradient and the solid token share their flat colour.
  EXPECT_EQ(token_gradient(90).color, ThemeToken::solid(k_token_white).color);
}

}  // namespace
}  // namespace fendrel_component::theme

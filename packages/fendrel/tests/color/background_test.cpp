// Backgrounds: the builders fill the record the renderer reads, and equality
// compares every field (colours bitwise).
#include "fendrel/color/background.h"

#include <gtest/gtest.h>

namespace fendrel {
namespace {

TEST(Background, BuildersFillOnlyTheirFields) {
  Background solid = solid_background(Hsla::white());
  EXPECT_EQ(solid.tag, BackgroundTag::Solid);
  EXPECT_EQ(solid.solid, Hsla::white());
  // Fields a solid does not use must still hold their defaults, because equality compares them too
  // and a stray value would make two identical solids unequal.
  EXPECT_EQ(solid.colors[0], LinearColorStop{});
  EXPECT_EQ(solid.pad, 0u);

  Background gradient = linear_gradient(90, linear_color_stop(Hsla::black(), 0), linear_color_stop(Hsla::white(), 1),
                                        ColorSpace::Oklab);
  EXPECT_EQ(gradient.tag, BackgroundTag::LinearGradient);
  EXPECT_EQ(gradient.color_space, ColorSpace::Oklab);
  EXPECT_EQ(gradient.solid, Hsla::transparent_black());
  // One float serves two roles by tag: the angle here, 90, and the pattern size for the
  // checkerboard below, 8.
  EXPECT_EQ(gradient.gradient_angle_or_pattern_height, 90.0f);
  EXPECT_EQ(gradient.colors[1].color, Hsla::white());

  EXPECT_EQ(pattern_slash(Hsla::black(), 4).tag, BackgroundTag::PatternSlash);
  EXPECT_EQ(checkerboard(Hsla::black(), 8).gradient_angle_or_pattern_height, 8.0f);
}

TEST(Background, EqualityComparesColoursBitwiseAndNumbersOrdinarily) {
  // Ordinary float comparison treats -0.0f and 0.0f as equal, so only a comparison of the bits,
  // where the sign differs, can tell these hues apart.
  EXPECT_NE(solid_background(Hsla{-0.0f, 0, 0, 1}), solid_background(Hsla{0, 0, 0, 1}));
  EXPECT_EQ(pattern_slash(Hsla::black(), -0.0f), pattern_slash(Hsla::black(), 0.0f)) << "the size is a number";
  // Passing size 0 keeps a non-zero size from being what separates the two.
  EXPECT_NE(solid_background(Hsla::black()), checkerboard(Hsla::black(), 0)) << "the tag counts";
}

}  // namespace
}  // namespace fendrel

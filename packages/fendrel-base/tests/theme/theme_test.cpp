// The base theme: the built-in defaults, reading without installing,
// installing once, and the elevation shadows.
#include "fendrel_base/theme/theme.h"

#include <gtest/gtest.h>

#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/motion/easing.h"

namespace fendrel_base::theme {
namespace {

using namespace fendrel;

// The reads come first and the has_global check last, in the same update on a fresh context, so a
// read that installed the theme as a side effect would fail the final line.
TEST(BaseThemeTest, WithoutAnInstalledThemeTheBuiltInOneIsReadAndNothingIsInstalled) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    const Theme theme = Theme::global(app);
    EXPECT_EQ(theme.tokens.typography.font_family, ".SystemUIFont");
    EXPECT_EQ(theme.tokens.typography.mono_font_family, "DejaVu Sans Mono");
    EXPECT_EQ(theme.tokens.radius.medium, 6);
    EXPECT_EQ(theme.tokens.radius.full, 9999);
    EXPECT_EQ(theme.scrollbar_hide_delay, std::chrono::seconds(2));
    EXPECT_EQ(theme.scrollbar_show, ScrollbarShowMode::WhileScrolling);
    EXPECT_EQ(theme.mode, 0);
    EXPECT_TRUE(theme.tokens.shadows.small.empty());
    EXPECT_EQ(theme.tokens.typography.code.size, 13);
    EXPECT_EQ(theme.tokens.typography.heading.line_height, 28);
    EXPECT_EQ(theme.tokens.spacing.xxl, 32);
    EXPECT_FALSE(theme.scrollbar_thumb_idle.thickness);
    EXPECT_FALSE(app.has_global<Theme>());
  });
}

// The two writes go through separate global_mut calls, and the first value must survive the second
// call. If that call installed a fresh theme, mode would be back at its default of 0.
TEST(BaseThemeTest, GlobalMutInstallsOnceAndKeepsWhatWasWritten) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    Theme::global_mut(app).mode = 1;
    EXPECT_TRUE(app.has_global<Theme>());
    Theme::global_mut(app).tokens.radius.small = 4;
  });
  // Reading in a second update shows that the values belong to the app and outlive the callback
  // that wrote them.
  cx.update([](App& app) {
    const Theme theme = Theme::global(app);
    EXPECT_EQ(theme.mode, 1);
    EXPECT_EQ(theme.tokens.radius.small, 4);
  });
}

TEST(BaseThemeTest, TheLightColoursAndThePlotMotion) {
  const ColorTokens light = ColorTokens::light();
  EXPECT_EQ(light.background, (Hsla{0, 0, 1, 1}));
  EXPECT_EQ(light.danger, (Hsla{0, 0.842f, 0.602f, 1}));
  EXPECT_EQ(light.selection.a, 0.3f);
  EXPECT_EQ(light.ring.l, 0.639f);
  const PlotMotion plot = PlotMotion::default_motion();
  EXPECT_EQ(plot.enter.duration, Duration::zero());
  EXPECT_EQ(plot.enter.easing.kind(), motion::Easing::Kind::Custom);
  // The Custom kind does not say which curve is held, so the curve is compared by its value at the
  // midpoint. A cubic ease-out gives 1 - 0.5^3 = 0.875 there, where a linear curve would give 0.5.
  EXPECT_FLOAT_EQ(plot.update.easing.sample(0.5f), motion::ease_out_cubic(0.5f));
  EXPECT_EQ(plot.spring.period, Duration::zero());
  EXPECT_TRUE(plot.spring.enabled);
}

TEST(BaseThemeTest, ElevationsGiveOneShadowPerLevel) {
  const Hsla color{0.5f, 0.2f, 0.1f, 0.18f};
  const ShadowTokens shadows = ShadowTokens::elevations(color);
  // These sizes are asserted because the checks below index element 0, which must not run on an
  // empty list.
  ASSERT_EQ(shadows.small.size(), 1u);
  ASSERT_EQ(shadows.medium.size(), 1u);
  ASSERT_EQ(shadows.large.size(), 1u);
  // The colour must come through unchanged, alpha 0.18 included, at each level; only the lengths
  // differ.
  EXPECT_EQ(shadows.small[0], (BoxShadow{color, {px(0), px(1)}, px(2), px(0), false}));
  EXPECT_EQ(shadows.medium[0], (BoxShadow{color, {px(0), px(4)}, px(8), px(-2), false}));
  EXPECT_EQ(shadows.large[0], (BoxShadow{color, {px(0), px(12)}, px(24), px(-4), false}));
}

}  // namespace
}  // namespace fendrel_base::theme

// Rich-text styles over the theme: the base style the theme gives (and the
// base library's text-view defaults hold), the heading sizes, and how a
// component style merges onto it.
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_base/theme/theme.h"
#include "fendrel_component/text/style.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::text::style {
namespace {

using fendrel::AbsoluteLength;
using fendrel::App;
using fendrel::Hsla;
using fendrel::Pixels;
using fendrel::testing::TestAppContext;

// Calls the style's heading callback for one level and converts the font size it gives to pixels,
// counting 16 px to the rem. The style must hold a callback, since it is dereferenced directly. A
// level without a size records a failure but does not stop the test; the -1 returned then fails
// the caller's comparison as well.
float text_style_heading_px(const fendrel_base::text::TextViewStyle& style, std::uint8_t level) {
  const fendrel::StyleRefinement heading = (*style.heading)(level);
  // The cast makes the message print a number; a uint8_t would be streamed as a character.
  EXPECT_TRUE(heading.text.font_size.has_value()) << "level " << int(level);
  return heading.text.font_size ? heading.text.font_size->to_pixels(Pixels(16)).value() : -1;
}

TEST(TextStyleTest, TheThemeGivesTheBaseStyle) {
  // The theme is assembled by hand because base_text_view_style takes nothing but a theme, so no
  // app is needed here.
  theme::Theme theme = theme::Theme::from(*theme::ThemeColor::dark());
  theme.mode = theme::ThemeMode::Dark;
  theme.radius = Pixels(5);
  const auto base = base_text_view_style(theme);
  const theme::ThemeColor& c = theme.colors;
  EXPECT_EQ(base.text_color, c.foreground);
  EXPECT_EQ(base.quote_text_color, c.muted_foreground);
  EXPECT_EQ(base.link_color, c.link);
  EXPECT_EQ(base.selection_color, c.selection_background);
  EXPECT_EQ(base.code_background, c.muted_background);
  EXPECT_EQ(base.rule_color, c.border);
  EXPECT_EQ(base.code_block.corner_radii, fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(Pixels(5))));
  // Together with the check before it, this pins the table's corners to 5 px too.
  EXPECT_EQ(base.table.corner_radii, base.code_block.corner_radii);
  EXPECT_EQ(base.table_header.background, fendrel::Fill(c.table_head_background));
  EXPECT_EQ(base.table_header.text.color, c.table_head_foreground);
  EXPECT_EQ(base.table_cell, fendrel::StyleRefinement{}) << "as the base library's defaults give it";
  // The expected style starts empty and gets one field, and the whole struct is compared, so any
  // further field set by the theme would fail the check.
  fendrel::HighlightStyle inline_code;
  inline_code.background_color = c.accent_background;
  EXPECT_EQ(base.inline_code, inline_code) << "the background only";
  EXPECT_EQ(base.paragraph_gap, 1.0f);
  EXPECT_TRUE(base.dark);
  // Only the mode changes while the dark palette stays, so the flag must follow the mode and not
  // the colours.
  theme.mode = theme::ThemeMode::Light;
  EXPECT_FALSE(base_text_view_style(theme).dark);
}

// Runs the merge inside an app with an initialised theme. Both helpers read the theme again on
// each call, so a mode change made between two calls shows in the later one.
class TextStyleResolveTest : public ::testing::Test {
 protected:
  // The theme must be in the app before either helper runs, as both read it from there.
  void SetUp() override {
    cx.update([](App& app) { theme::init(app); });
  }
  fendrel_base::text::TextViewStyle resolve(const TextViewStyle& style) {
    return cx.with_app([&](App& app) { return resolve_component_style(style, app); });
  }
  fendrel_base::text::TextViewStyle theme_base() {
    return cx.with_app([](App& app) { return base_text_view_style(theme::Theme::global(app)); });
  }
  TestAppContext cx;
};

TEST_F(TextStyleResolveTest, HeadingSizes) {
  // Indexed by level. With the base size of 14, levels 1 to 4 scale by 2, 1.5, 1.25 and 1.125;
  // levels 5 and 6, and the out-of-range 0 and 7, give the base size itself.
  const float defaults[] = {14, 28, 21, 17.5f, 15.75f, 14, 14, 14};
  const auto resolved = resolve(TextViewStyle{});
  for (std::uint8_t level = 0; level <= 7; ++level)
    EXPECT_FLOAT_EQ(text_style_heading_px(resolved, level), defaults[level]) << "level " << int(level);

  TextViewStyle larger;
  // The factors apply to the new base: level 1 gives 20 × 2 = 40 and level 6 gives 20 × 1.
  larger.heading_base_size = Pixels(20);
  EXPECT_FLOAT_EQ(text_style_heading_px(resolve(larger), 1), 40);
  EXPECT_FLOAT_EQ(text_style_heading_px(resolve(larger), 6), 20);

  TextViewStyle custom;
  // A custom function replaces the built-in factors and receives the base size, here still 14, so
  // level 5 gives 19 where the built-in sizes give 14.
  custom.heading_size = std::make_shared<const HeadingSize>(
      [](std::uint8_t level, Pixels base) { return Pixels(base.value() + static_cast<float>(level)); });
  for (std::uint8_t level : {1, 4, 5, 6})
    EXPECT_FLOAT_EQ(text_style_heading_px(resolve(custom), level), 14.0f + level) << "every level, 5 and 6 too";
  EXPECT_FLOAT_EQ(heading_font_size(custom, 2).value(), 16);
}

TEST_F(TextStyleResolveTest, MergesOntoTheThemeStyle) {
  const auto base = theme_base();
  const auto plain = resolve(TextViewStyle{});
  EXPECT_EQ(plain.code_block, base.code_block);
  EXPECT_EQ(plain.table_header, base.table_header);
  EXPECT_EQ(plain.inline_code, base.inline_code);
  EXPECT_EQ(plain.paragraph_gap, 1.0f);
  EXPECT_EQ(plain.text_color, base.text_color);

  TextViewStyle style;
  // A default underline still counts as set, because the field is an optional that now holds a
  // value.
  style.inline_code.underline = fendrel::UnderlineStyle{};
  style.table_header.text.color = Hsla{0.1f, 1, 0.5f, 1};
  // Sets one side of one nested field. The merge must go down to single properties, or the theme's
  // corner radii would be lost along with the unset paddings.
  style.code_block.padding.top = fendrel::DefiniteLength(Pixels(7));
  // The component's block_gap comes out as paragraph_gap, replacing the theme's 1.0.
  style.block_gap = 0.5f;
  const auto merged = resolve(style);
  EXPECT_EQ(merged.inline_code.background_color, base.inline_code.background_color)
      << "an underline alone keeps the theme's background";
  EXPECT_TRUE(merged.inline_code.underline.has_value());
  EXPECT_EQ(merged.table_header.text.color, (Hsla{0.1f, 1, 0.5f, 1})) << "the component's setting wins";
  EXPECT_EQ(merged.table_header.background, base.table_header.background) << "the rest comes from the theme";
  EXPECT_EQ(merged.code_block.corner_radii, base.code_block.corner_radii);
  EXPECT_TRUE(merged.code_block.padding.top.has_value());
  EXPECT_EQ(merged.paragraph_gap, 0.5f);
  EXPECT_EQ(merged.selection_color, base.selection_color) << "colours come from the theme unchanged";

  // The dark flag: either side switches it on.
  TextViewStyle dark;
  // The app still has its initial light theme, so the flag can only come from the component. This
  // has to run before the mode change below.
  dark.is_dark = true;
  EXPECT_TRUE(resolve(dark).dark) << "base light, component dark";
  cx.update([](App& app) { theme::Theme::change(theme::ThemeMode::Dark, app); });
  EXPECT_TRUE(resolve(TextViewStyle{}).dark) << "base dark, component light";
  EXPECT_EQ(resolve(TextViewStyle{}).text_color, theme_base().text_color) << "the current theme";
}

TEST_F(TextStyleResolveTest, TheTextViewDefaultsAreTheThemeStyle) {
  // The lambda returns by value, so the test holds its own copy of the defaults after with_app has
  // ended.
  const auto defaults = cx.with_app(
      [](App& app) { return app.global<fendrel_base::text::text_view::TextViewDefaults>(); });
  // Stops the test here if no style is set, because the lines below dereference it.
  ASSERT_TRUE(defaults.style.has_value());
  const auto base = theme_base();
  EXPECT_EQ(defaults.style->text_color, base.text_color);
  EXPECT_EQ(defaults.style->code_block, base.code_block);
  EXPECT_EQ(defaults.style->inline_code, base.inline_code);
  EXPECT_FALSE(defaults.style->dark);
}

}  // namespace
}  // namespace fendrel_component::text::style

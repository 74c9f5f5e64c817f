// The button's colours: every family with and without the outline look, in
// the resting, hovered, pressed, selected and disabled looks, in light and
// dark, against the theme keys each is made of. The theme here gives every
// key a colour of its own (and an alpha of its own), so a colour taken from
// the wrong key, or faded by the wrong factor, shows.
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_component/button/colors.h"
#include "fendrel_component/theme/oklab.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::button {
namespace {

using fendrel::Background;
using fendrel::Hsla;
using theme::Theme;
using theme::ThemeColor;
using theme::ThemeMode;
using theme::ThemeToken;
using theme::ThemeTokens;
using Kind = ButtonVariant::Kind;

// Mixing a colour with this at a weight of 0.4 leaves 40 % of its alpha, which is how the faint
// outline borders are expected to look.
constexpr Hsla k_clear_white{0, 0, 1, 0};

// Field `i` gets hue i / 139 and alpha 0.5 + i / 400, so field 0 has alpha 0.5 and field 40 has
// 0.6. The unequal alphas matter for the faded looks, where a right factor on a wrong key still
// gives another result. The mode is set after `Theme::from`, so both modes share the same colours
// and differ only by what the button code makes of the mode.
Theme colors_theme(ThemeMode mode) {
  ThemeColor colors{};
  for (std::size_t i = 0; i < theme::k_theme_color_fields; ++i)
    colors.at(i) = Hsla{static_cast<float>(i) / 139.0f, 0.5f, 0.4f, 0.5f + static_cast<float>(i) / 400.0f};
  Theme t = Theme::from(colors);
  t.mode = mode;
  return t;
}

Background solid(Hsla color) { return fendrel::solid_background(color); }
// Fades the token's paint rather than its flat colour, so a gradient would be expected to stay
// one.
Background fade(const ThemeToken& token, float factor) { return fade_fill(token.paint, factor); }

// What one family shows in each look, with and without the outline.
struct Looks {
  // Filled by position in the tests: five fills, then two borders, then three text colours. The
  // selected and disabled text colours have no field, because `expect_looks` derives the first
  // from the pressed text and the second from the muted foreground.
  Background rest, hover, press, selected, disabled;
  Hsla border, disabled_border, text, hover_text, press_text;
};

// Compares one family with its expected looks. The scoped trace names the family, the outline flag
// and the mode, since a failing line here is shared by all the calls.
void expect_looks(const ButtonVariant& variant, bool outline, const Theme& t, const Looks& e, const char* what) {
  SCOPED_TRACE(::testing::Message() << what << (outline ? " outline" : "") << " in "
                                    << (t.mode == ThemeMode::Dark ? "dark" : "light"));
  const ButtonStateColors rest = variant.resting(outline, t);
  const ButtonStateColors hover = variant.hovered(outline, t);
  const ButtonStateColors press = variant.active(outline, t);
  const ButtonStateColors selected = variant.selected(outline, t);
  const ButtonStateColors disabled = variant.disabled(outline, t);
  EXPECT_EQ(rest.background, e.rest);
  EXPECT_EQ(hover.background, e.hover);
  EXPECT_EQ(press.background, e.press);
  EXPECT_EQ(selected.background, e.selected);
  EXPECT_EQ(disabled.background, e.disabled);
  // Resting, hovered, pressed and selected share one border; the disabled look alone has its own.
  for (const ButtonStateColors* look : {&rest, &hover, &press, &selected})
    EXPECT_EQ(look->border, e.border);
  EXPECT_EQ(disabled.border, e.disabled_border);
  EXPECT_EQ(rest.text, e.text);
  // The single-colour getters must agree with the resting look, as callers can use them without
  // building a whole state.
  EXPECT_EQ(variant.text_color(outline, t), e.text);
  EXPECT_EQ(variant.border_color(outline, t), e.border);
  EXPECT_EQ(hover.text, e.hover_text);
  EXPECT_EQ(press.text, e.press_text);
  // Selected text follows the pressed text for each family, even where the selected fill differs
  // from the pressed one, as it does for Ghost.
  EXPECT_EQ(selected.text, e.press_text);
  EXPECT_EQ(disabled.text, t.colors.muted_foreground.opacity(0.5f));
  for (const ButtonStateColors* look : {&rest, &hover, &press, &selected, &disabled})
    EXPECT_EQ(look->underline, variant.is(Kind::Link));
}

// The six coloured families, by their keys.
struct ColouredRow {
  // The columns are pointers to members, not colours, so one table serves both modes: `k.*r.rest`
  // picks the token out of whichever theme is being tested. Fills point into the tokens, which
  // carry a paint, while text and borders point into the plain colours.
  const char* name;
  ButtonVariant variant;
  ThemeToken ThemeTokens::*rest;
  ThemeToken ThemeTokens::*hover;
  ThemeToken ThemeTokens::*press;
  Hsla ThemeColor::*foreground;
  // The outline look: its text, its border (faint: mixed to 40 % of its
  // alpha), its three fills.
  Hsla ThemeColor::*outline_text;
  // The plain and the outline border can come from different keys. Danger takes
  // `button_danger_background` without the outline and a faint `danger_background` with it.
  Hsla ThemeColor::*border;
  Hsla ThemeColor::*outline_border;
  bool faint_outline_border;
  ThemeToken ThemeTokens::*outline_rest;
  ThemeToken ThemeTokens::*outline_hover;
  ThemeToken ThemeTokens::*outline_press;
  // The factor on the resting fill and border when disabled without the outline. Secondary's 1.0
  // leaves both as strong as at rest; the others drop to 0.15.
  float disabled_fade;
};

// Built on the first call and shared afterwards. Rows are filled by position, and several
// neighbouring columns have the same type, so two swapped keys would still compile.
const std::vector<ColouredRow>& coloured_rows() {
  static const std::vector<ColouredRow> rows{
      {"Primary", ButtonVariant::Primary, &ThemeTokens::button_primary_background,
       &ThemeTokens::button_primary_hover_background, &ThemeTokens::button_primary_active_background,
       &ThemeColor::button_primary_foreground, &ThemeColor::primary_background, &ThemeColor::primary_background,
       &ThemeColor::primary_background, false, &ThemeTokens::primary_background,
       &ThemeTokens::primary_hover_background, &ThemeTokens::primary_active_background, 0.15f},
      {"Secondary", ButtonVariant::Secondary, &ThemeTokens::button_secondary_background,
       &ThemeTokens::button_secondary_hover_background, &ThemeTokens::button_secondary_active_background,
       &ThemeColor::button_secondary_foreground, &ThemeColor::secondary_foreground, &ThemeColor::border,
       &ThemeColor::border, false, &ThemeTokens::secondary_background, &ThemeTokens::secondary_hover_background,
       &ThemeTokens::secondary_active_background, 1.0f},
      {"Danger", ButtonVariant::Danger, &ThemeTokens::button_danger_background,
       &ThemeTokens::button_danger_hover_background, &ThemeTokens::button_danger_active_background,
       &ThemeColor::button_danger_foreground, &ThemeColor::danger_background, &ThemeColor::button_danger_background,
       &ThemeColor::danger_background, true, &ThemeTokens::danger_background, &ThemeTokens::danger_hover_background,
       &ThemeTokens::danger_active_background, 0.15f},
      {"Info", ButtonVariant::Info, &ThemeTokens::button_info_background, &ThemeTokens::button_info_hover_background,
       &ThemeTokens::button_info_active_background, &ThemeColor::button_info_foreground, &ThemeColor::info_background,
       &ThemeColor::button_info_background, &ThemeColor::info_background, true, &ThemeTokens::info_background,
       &ThemeTokens::info_hover_background, &ThemeTokens::info_active_background, 0.15f},
      {"Success", ButtonVariant::Success, &ThemeTokens::button_success_background,
       &ThemeTokens::button_success_hover_background, &ThemeTokens::button_success_active_background,
       &ThemeColor::button_success_foreground, &ThemeColor::success_background,
       &ThemeColor::button_success_background, &ThemeColor::success_background, true,
       &ThemeTokens::success_background, &ThemeTokens::success_hover_background,
       &ThemeTokens::success_active_background, 0.15f},
      {"Warning", ButtonVariant::Warning, &ThemeTokens::button_warning_background,
       &ThemeTokens::button_warning_hover_background, &ThemeTokens::button_warning_active_background,
       &ThemeColor::button_warning_foreground, &ThemeColor::warning_background,
       &ThemeColor::button_warning_background, &ThemeColor::warning_background, true,
       &ThemeTokens::warning_background, &ThemeTokens::warning_hover_background,
       &ThemeTokens::warning_active_background, 0.15f},
  };
  return rows;
}

TEST(ButtonColorsTest, ColouredFamiliesInEveryLookWithAndWithoutOutline) {
  for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
    const Theme t = colors_theme(mode);
    const ThemeTokens& k = t.tokens;
    const ThemeColor& c = t.colors;
    for (const ColouredRow& r : coloured_rows()) {
      // The disabled border without the outline comes from the resting fill's flat colour, not
      // from the family's border key.
      const Hsla rest_colour = (k.*r.rest).color;
      // The pressed paint stands twice because a coloured family looks the same selected as
      // pressed.
      expect_looks(r.variant, false, t,
                   {(k.*r.rest).paint, (k.*r.hover).paint, (k.*r.press).paint, (k.*r.press).paint,
                    fade(k.*r.rest, r.disabled_fade), c.*r.border, rest_colour.opacity(r.disabled_fade),
                    c.*r.foreground, c.*r.foreground, c.*r.foreground},
                   r.name);
      const Hsla outline_border =
          r.faint_outline_border ? theme::mix_oklab(c.*r.outline_border, k_clear_white, 0.4f) : c.*r.outline_border;
      // The outline fills are the family's tokens at 0.1 at rest, 0.2 hovered and 0.4 pressed or
      // selected. The disabled one halves the resting fill once more, which leaves 0.05 of the
      // token's alpha.
      const Background outline_rest = fade(k.*r.outline_rest, 0.1f);
      expect_looks(r.variant, true, t,
                   {outline_rest, fade(k.*r.outline_hover, 0.2f), fade(k.*r.outline_press, 0.4f),
                    fade(k.*r.outline_press, 0.4f), fade_fill(outline_rest, 0.5f), outline_border,
                    outline_border.opacity(0.5f), c.*r.outline_text, c.*r.outline_text, c.*r.outline_text},
                   r.name);
    }
  }
}

TEST(ButtonColorsTest, DefaultHasADarkOnlyRestingOutlineFill) {
  for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
    const Theme t = colors_theme(mode);
    const ThemeTokens& k = t.tokens;
    const ThemeColor& c = t.colors;
    // The weight is the share of the input border's colour; the rest is transparent, so a larger
    // weight gives a stronger fill: 0.3 at rest in dark, 0.5 hovered, 0.7 pressed.
    const auto border_mix = [&](float w) { return theme::mix_oklab(c.input_border, t.transparent, w); };
    const Hsla resting_outline = mode == ThemeMode::Dark ? border_mix(0.3f) : c.background;
    EXPECT_EQ(ButtonVariant::Default.outline_background(ButtonOutlineState::Resting, t), solid(resting_outline));
    EXPECT_EQ(ButtonVariant::Default.outline_background(ButtonOutlineState::Hovered, t), solid(border_mix(0.5f)));
    EXPECT_EQ(ButtonVariant::Default.outline_background(ButtonOutlineState::Pressed, t), solid(border_mix(0.7f)));
    // Even without the outline, a disabled Default button takes the outline look's resting fill at
    // half opacity instead of fading its own background.
    expect_looks(ButtonVariant::Default, false, t,
                 {k.button_background.paint, k.button_hover_background.paint, k.button_active_background.paint,
                  k.button_active_background.paint, solid(resting_outline.opacity(0.5f)), c.input_border,
                  c.input_border.opacity(0.5f), c.button_foreground, c.button_foreground, c.button_foreground},
                 "Default");
    expect_looks(ButtonVariant::Default, true, t,
                 {solid(resting_outline), solid(border_mix(0.5f)), solid(border_mix(0.7f)), solid(border_mix(0.7f)),
                  solid(resting_outline.opacity(0.5f)), c.input_border, c.input_border.opacity(0.5f),
                  c.button_foreground, c.button_foreground, c.button_foreground},
                 "Default");
  }
  // The two modes differ there and nowhere else for `Default`.
  const Theme light = colors_theme(ThemeMode::Light);
  const Theme dark = colors_theme(ThemeMode::Dark);
  // This compares the fills alone, while the two checks below compare whole states, so a border or
  // text colour that depended on the mode would show there.
  EXPECT_NE(ButtonVariant::Default.resting(true, light).background,
            ButtonVariant::Default.resting(true, dark).background);
  EXPECT_EQ(ButtonVariant::Default.resting(false, light), ButtonVariant::Default.resting(false, dark));
  EXPECT_EQ(ButtonVariant::Default.hovered(false, light), ButtonVariant::Default.hovered(false, dark));
}

TEST(ButtonColorsTest, GhostLinkTextAndCustomRows) {
  for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
    const Theme t = colors_theme(mode);
    const ThemeTokens& k = t.tokens;
    const ThemeColor& c = t.colors;
    const Background clear = solid(t.transparent);
    // Dark halves the accent fill under the pointer; light uses it as it is.
    const Background ghost_hover =
        mode == ThemeMode::Dark ? fade(k.accent_background, 0.5f) : k.accent_background.paint;
    for (bool outline : {false, true}) {
      // Ghost presses with the button's pressed fill but is selected with
      // the secondary one; with the outline flag, selected is the pressed look.
      expect_looks(ButtonVariant::Ghost, outline, t,
                   {clear, ghost_hover, k.button_active_background.paint,
                    outline ? k.button_active_background.paint : k.secondary_active_background.paint, clear,
                    t.transparent, t.transparent, c.secondary_foreground, c.accent_foreground,
                    c.secondary_foreground},
                   "Ghost");
      // Link and Text show no fill or border in any look and ignore the outline flag. What changes
      // is the text: Link has a key for each look, while Text fades the foreground to 0.9 at rest
      // and 0.7 when pressed.
      expect_looks(ButtonVariant::Link, outline, t,
                   {clear, clear, clear, clear, clear, t.transparent, t.transparent, c.link, c.link_hover,
                    c.link_active},
                   "Link");
      expect_looks(ButtonVariant::Text, outline, t,
                   {clear, clear, clear, clear, clear, t.transparent, t.transparent, c.foreground.opacity(0.9f),
                    c.foreground, c.foreground.opacity(0.7f)},
                   "Text");
    }
    // The colours have different alphas, so the checks on the faded results cannot pass with the
    // wrong one.
    const ButtonCustomVariant colours{Hsla{0.1f, 0.6f, 0.5f, 0.8f}, Hsla{0.2f, 0.6f, 0.5f, 1.0f},
                                      Hsla{0.3f, 0.6f, 0.5f, 0.9f}, Hsla{0.4f, 0.6f, 0.5f, 0.7f}, true};
    const ButtonVariant custom = ButtonVariant::custom(colours);
    const Background custom_rest = solid(theme::mix_oklab(colours.color, t.transparent, 0.2f));
    // At rest at a fifth of its colour; hover at full strength.
    EXPECT_NEAR(custom_rest.solid.a, 0.8f * 0.2f, 1e-5);
    expect_looks(custom, false, t,
                 {custom_rest, solid(colours.hover), solid(colours.active), solid(colours.active),
                  solid(colours.color.opacity(0.15f)), colours.color, colours.color.opacity(0.15f),
                  colours.foreground, colours.foreground, colours.foreground},
                 "Custom");
    // The outline border keeps 0.4 of the colour's 0.8 alpha, which is 0.32, and the disabled one
    // halves that to 0.16.
    const Hsla faint = theme::mix_oklab(colours.color, k_clear_white, 0.4f);
    expect_looks(custom, true, t,
                 {custom_rest, solid(colours.hover), solid(colours.active), solid(colours.active),
                  fade_fill(custom_rest, 0.5f), faint, faint.opacity(0.5f), colours.foreground, colours.foreground,
                  colours.foreground},
                 "Custom");
    EXPECT_NEAR(faint.a, 0.8f * 0.4f, 1e-5);
  }
}

// The other tests use flat fills. Here the two stops have alphas of 1 and 0.6, so fading must
// scale each by itself and leave angle, colour space and stop positions alone.
TEST(ButtonColorsTest, GradientTokensKeepTheirGradientAndFadeEveryStop) {
  Theme t = colors_theme(ThemeMode::Light);
  const Hsla from{0.6f, 0.7f, 0.5f, 1.0f};
  const Hsla to{0.8f, 0.7f, 0.4f, 0.6f};
  // A token pairs a paint with a flat colour. `from` is the flat one here, and it is what a border
  // made from this token shows.
  t.tokens.button_primary_background = {
      fendrel::linear_gradient(135, fendrel::linear_color_stop(from, 0.1f), fendrel::linear_color_stop(to, 0.9f),
                               fendrel::ColorSpace::Oklab),
      from};
  // The outline look reads this second token, so it needs the gradient too.
  t.tokens.primary_background = t.tokens.button_primary_background;

  const Background rest = ButtonVariant::Primary.resting(false, t).background;
  EXPECT_EQ(rest, t.tokens.button_primary_background.paint);

  // Disabled: the same gradient at 15 % of each stop's alpha.
  const Background disabled = ButtonVariant::Primary.disabled(false, t).background;
  EXPECT_EQ(disabled.tag, fendrel::BackgroundTag::LinearGradient);
  EXPECT_EQ(disabled.color_space, fendrel::ColorSpace::Oklab);
  EXPECT_EQ(disabled.gradient_angle_or_pattern_height, 135);
  EXPECT_FLOAT_EQ(disabled.colors[0].percentage, 0.1f);
  EXPECT_FLOAT_EQ(disabled.colors[1].percentage, 0.9f);
  EXPECT_FLOAT_EQ(disabled.colors[0].color.a, 0.15f);
  // Scaled, not replaced: 0.6 × 0.15 = 0.09.
  EXPECT_FLOAT_EQ(disabled.colors[1].color.a, 0.6f * 0.15f);
  // `from` is opaque, so setting the faded stop's alpha back to 1 must give it again exactly. This
  // catches a fade that touches hue, saturation or lightness.
  EXPECT_EQ(disabled.colors[0].color.with_alpha(1), from);
  EXPECT_EQ(disabled.colors[1].color.h, to.h);

  // The outline look fades the primary token's stops by a tenth.
  const Background outline = ButtonVariant::Primary.resting(true, t).background;
  EXPECT_EQ(outline.tag, fendrel::BackgroundTag::LinearGradient);
  EXPECT_FLOAT_EQ(outline.colors[0].color.a, 0.1f);
  EXPECT_FLOAT_EQ(outline.colors[1].color.a, 0.06f);

  // Secondary's disabled fade of 1.5 is capped: its resting gradient, whole.
  t.tokens.button_secondary_background = t.tokens.button_primary_background;
  EXPECT_EQ(ButtonVariant::Secondary.disabled(false, t).background, t.tokens.button_primary_background.paint);
  // A border is one colour, so it takes the token's flat colour, not its gradient.
  EXPECT_EQ(ButtonVariant::Secondary.disabled(false, t).border, from);

  EXPECT_TRUE(fill_visible(rest));
  // A factor of 0 clears both stops and hides the fill. Raising just the second stop to 0.01 makes
  // it count as visible again, so a check of the first stop alone would fail here.
  Background clear_gradient = fade_fill(rest, 0);
  EXPECT_FALSE(fill_visible(clear_gradient));
  clear_gradient.colors[1].color.a = 0.01f;
  EXPECT_TRUE(fill_visible(clear_gradient));
  EXPECT_FALSE(fill_visible(solid(Hsla{0.5f, 1, 0.5f, 0})));
}

}  // namespace
}  // namespace fendrel_component::button

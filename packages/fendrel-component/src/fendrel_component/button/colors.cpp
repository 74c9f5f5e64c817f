/*
 * Maps a button's colour family, outline flag and theme to the fill, border, text and underline of
 * one state. Filled looks mostly take a theme token as it is, while outlined ones go through
 * outline_background, which mostly fades or mixes one. resting, hovered and active share
 * border_color, and take their text from text_color unless the family changes it by state.
 * selected starts from active, and disabled works out a faded look of its own.
 */
#include "fendrel_component/button/colors.h"

#include <algorithm>

#include "fendrel/app/app.h"
#include "fendrel_component/theme/oklab.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::button {

using fendrel::Background;
using fendrel::Hsla;
using theme::Theme;
using Kind = ButtonVariant::Kind;

namespace {

// The colour with hue 0, saturation 0, lightness 1 and alpha 0: mixing a
// colour with it keeps the colour at a share of its alpha.
constexpr Hsla k_colors_transparent_white{0, 0, 1, 0};

Background colors_solid(Hsla color) { return fendrel::solid_background(color); }

// Every fade of the disabled look is capped at 1.
Background colors_disabled_fade(const Background& fill, float factor) {
  // Caps only from above: a factor of 0.15 passes unchanged and 1.5 becomes 1, so a disabled fill
  // is never stronger than the one it fades.
  return fade_fill(fill, std::min(factor, 1.0f));
}

// The resting fill token of a filled coloured member.
const theme::ThemeToken& colors_resting_token(Kind kind, const Theme& theme) {
  const theme::ThemeTokens& t = theme.tokens;
  switch (kind) {
    case Kind::Primary:
      return t.button_primary_background;
    case Kind::Secondary:
      return t.button_secondary_background;
    case Kind::Danger:
      return t.button_danger_background;
    case Kind::Info:
      return t.button_info_background;
    case Kind::Success:
      return t.button_success_background;
    case Kind::Warning:
      return t.button_warning_background;
    // Default lands here, and so would a kind without a filled token; the callers in this file
    // pass only Default to Warning.
    default:
      return t.button_background;
  }
}

// "input.border" mixed with the theme's transparent colour at `weight`.
Hsla colors_input_border_mix(const Theme& theme, float weight) {
  return theme::mix_oklab(theme.colors.input_border, theme.transparent, weight);
}

}  // namespace

// Fades all three colours without looking at the tag, so one call serves solid and gradient fills.
// With a factor of 0.5, stops of alpha 0.8 and 0.4 become 0.4 and 0.2. The factor is not capped
// here.
Background fade_fill(Background fill, float factor) {
  fill.solid = fill.solid.opacity(factor);
  fill.colors[0].color = fill.colors[0].color.opacity(factor);
  fill.colors[1].color = fill.colors[1].color.opacity(factor);
  return fill;
}

// The tag decides which colours count: stops of alpha 0 and 0.3 make a gradient visible whatever
// its solid colour, while every other tag is judged by the solid colour alone.
bool fill_visible(const Background& fill) {
  if (fill.tag == fendrel::BackgroundTag::LinearGradient)
    return fill.colors[0].color.a != 0 || fill.colors[1].color.a != 0;
  return fill.solid.a != 0;
}

// hovered and active ask this before they use outline_background. The four kinds left out go on to
// the filled switch there, so an outlined Custom button still gets its own hover and active
// colours.
bool ButtonVariant::outline_fills(bool outline) const {
  return outline && m_kind != Kind::Ghost && m_kind != Kind::Link && m_kind != Kind::Text && m_kind != Kind::Custom;
}

// Outlined Primary, Danger, Info, Success and Warning write in the family's background colour,
// since their fill is only a faint tint. Secondary keeps a foreground colour either way.
Hsla ButtonVariant::text_color(bool outline, const Theme& theme) const {
  const theme::ThemeColor& c = theme.colors;
  switch (m_kind) {
    case Kind::Default:
      return c.button_foreground;
    case Kind::Primary:
      return outline ? c.primary_background : c.button_primary_foreground;
    case Kind::Secondary:
      return outline ? c.secondary_foreground : c.button_secondary_foreground;
    case Kind::Danger:
      return outline ? c.danger_background : c.button_danger_foreground;
    case Kind::Info:
      return outline ? c.info_background : c.button_info_foreground;
    case Kind::Success:
      return outline ? c.success_background : c.button_success_foreground;
    case Kind::Warning:
      return outline ? c.warning_background : c.button_warning_foreground;
    case Kind::Ghost:
      return c.secondary_foreground;
    case Kind::Link:
      return c.link;
    case Kind::Text:
      // The Text kind shows its state by alpha: 0.9 of the foreground's at rest, all of it in
      // hovered, 0.7 of it in active.
      return c.foreground.opacity(0.9f);
    case Kind::Custom:
      return m_custom.foreground;
  }
  // The switch names every Kind, so this serves only a value outside the enum.
  return c.button_foreground;
}

// Takes no state, so the border stays the same at rest, hovered and pressed. Only Danger, Info,
// Success, Warning and Custom react to the flag.
Hsla ButtonVariant::border_color(bool outline, const Theme& theme) const {
  const theme::ThemeColor& c = theme.colors;
  const auto faint = [](Hsla color) { return theme::mix_oklab(color, k_colors_transparent_white, 0.4f); };
  switch (m_kind) {
    case Kind::Default:
      return c.input_border;
    case Kind::Primary:
      return c.primary_background;
    case Kind::Secondary:
      return c.border;
    case Kind::Danger:
      return outline ? faint(c.danger_background) : c.button_danger_background;
    case Kind::Info:
      return outline ? faint(c.info_background) : c.button_info_background;
    case Kind::Success:
      return outline ? faint(c.success_background) : c.button_success_background;
    case Kind::Warning:
      return outline ? faint(c.warning_background) : c.button_warning_background;
    case Kind::Ghost:
    case Kind::Link:
    case Kind::Text:
      return theme.transparent;
    case Kind::Custom:
      return outline ? faint(m_custom.color) : m_custom.color;
  }
  return c.input_border;
}

Background ButtonVariant::outline_background(ButtonOutlineState state, const Theme& theme) const {
  const theme::ThemeTokens& t = theme.tokens;
  // Used only by the Default row, which relies on the values the enum fixes: 0 at rest, 1 hovered,
  // 2 pressed.
  const int s = static_cast<int>(state);
  // The coloured rows: the state's token at a tenth, a fifth or two fifths
  // of its alphas, gradient and all.
  const auto coloured = [&](const theme::ThemeToken& rest, const theme::ThemeToken& hover,
                            const theme::ThemeToken& press) {
    // Pressed breaks out to the return below, so every path returns a fill. A stop of alpha 0.5
    // comes out at 0.05, 0.1 or 0.2 by state.
    switch (state) {
      case ButtonOutlineState::Resting:
        return fade_fill(rest.paint, 0.1f);
      case ButtonOutlineState::Hovered:
        return fade_fill(hover.paint, 0.2f);
      case ButtonOutlineState::Pressed:
        break;
    }
    return fade_fill(press.paint, 0.4f);
  };
  switch (m_kind) {
    // At rest the light theme uses the plain background and the dark one a border mix of weight
    // 0.3. Hovered and pressed use the border mix in both modes, at 0.5 and 0.7.
    case Kind::Default:
      if (s == 0)
        return colors_solid(theme.mode == theme::ThemeMode::Dark ? colors_input_border_mix(theme, 0.3f)
                                                                 : theme.colors.background);
      return colors_solid(colors_input_border_mix(theme, s == 1 ? 0.5f : 0.7f));
    // The coloured rows read the family's general tokens, such as primary_background, not the
    // button_primary_background ones of the filled look.
    case Kind::Primary:
      return coloured(t.primary_background, t.primary_hover_background, t.primary_active_background);
    case Kind::Secondary:
      return coloured(t.secondary_background, t.secondary_hover_background, t.secondary_active_background);
    case Kind::Danger:
      return coloured(t.danger_background, t.danger_hover_background, t.danger_active_background);
    case Kind::Info:
      return coloured(t.info_background, t.info_hover_background, t.info_active_background);
    case Kind::Success:
      return coloured(t.success_background, t.success_hover_background, t.success_active_background);
    case Kind::Warning:
      return coloured(t.warning_background, t.warning_hover_background, t.warning_active_background);
    case Kind::Ghost:
    case Kind::Link:
    case Kind::Text:
      return colors_solid(theme.transparent);
    case Kind::Custom:
      return colors_solid(theme::mix_oklab(m_custom.color, theme.transparent, 0.2f));
  }
  return colors_solid(theme.transparent);
}

ButtonStateColors ButtonVariant::hovered(bool outline, const Theme& theme) const {
  const theme::ThemeTokens& t = theme.tokens;
  ButtonStateColors look;
  if (outline_fills(outline)) {
    look.background = outline_background(ButtonOutlineState::Hovered, theme);
  } else {
    switch (m_kind) {
      case Kind::Default:
        look.background = t.button_hover_background.paint;
        break;
      case Kind::Primary:
        look.background = t.button_primary_hover_background.paint;
        break;
      case Kind::Secondary:
        look.background = t.button_secondary_hover_background.paint;
        break;
      case Kind::Danger:
        look.background = t.button_danger_hover_background.paint;
        break;
      case Kind::Info:
        look.background = t.button_info_hover_background.paint;
        break;
      case Kind::Success:
        look.background = t.button_success_hover_background.paint;
        break;
      case Kind::Warning:
        look.background = t.button_warning_hover_background.paint;
        break;
      // An accent of alpha 1 becomes 0.5 in the dark theme and stays 1 otherwise. outline_fills is
      // false for Ghost, so this holds with the outline flag too.
      case Kind::Ghost:
        look.background = theme.mode == theme::ThemeMode::Dark ? fade_fill(t.accent_background.paint, 0.5f)
                                                               : t.accent_background.paint;
        break;
      case Kind::Link:
      case Kind::Text:
        look.background = colors_solid(theme.transparent);
        break;
      case Kind::Custom:
        look.background = colors_solid(m_custom.hover);
        break;
    }
  }
  look.border = border_color(outline, theme);
  switch (m_kind) {
    case Kind::Ghost:
      look.text = theme.colors.accent_foreground;
      break;
    case Kind::Link:
      look.text = theme.colors.link_hover;
      break;
    case Kind::Text:
      look.text = theme.colors.foreground;
      break;
    default:
      look.text = text_color(outline, theme);
      break;
  }
  look.underline = m_kind == Kind::Link;
  return look;
}

// Also the base of selected, so a change to these colours shows in the selected look as well.
ButtonStateColors ButtonVariant::active(bool outline, const Theme& theme) const {
  const theme::ThemeTokens& t = theme.tokens;
  ButtonStateColors look;
  if (outline_fills(outline)) {
    look.background = outline_background(ButtonOutlineState::Pressed, theme);
  } else {
    switch (m_kind) {
      case Kind::Default:
      case Kind::Ghost:
        look.background = t.button_active_background.paint;
        break;
      case Kind::Primary:
        look.background = t.button_primary_active_background.paint;
        break;
      case Kind::Secondary:
        look.background = t.button_secondary_active_background.paint;
        break;
      case Kind::Danger:
        look.background = t.button_danger_active_background.paint;
        break;
      case Kind::Info:
        look.background = t.button_info_active_background.paint;
        break;
      case Kind::Success:
        look.background = t.button_success_active_background.paint;
        break;
      case Kind::Warning:
        look.background = t.button_warning_active_background.paint;
        break;
      case Kind::Link:
      case Kind::Text:
        look.background = colors_solid(theme.transparent);
        break;
      case Kind::Custom:
        look.background = colors_solid(m_custom.active);
        break;
    }
  }
  look.border = border_color(outline, theme);
  switch (m_kind) {
    case Kind::Link:
      look.text = theme.colors.link_active;
      break;
    case Kind::Text:
      look.text = theme.colors.foreground.opacity(0.7f);
      break;
    // Ghost lands here, so it goes back from the accent text of hovered to its resting text.
    default:
      look.text = text_color(outline, theme);
      break;
  }
  look.underline = m_kind == Kind::Link;
  return look;
}

ButtonStateColors ButtonVariant::resting(bool outline, const Theme& theme) const {
  ButtonStateColors look;
  // Tests the flag itself, not outline_fills: for Ghost, Link, Text and Custom, outline_background
  // gives the same resting fill as the switch below.
  if (outline) {
    look.background = outline_background(ButtonOutlineState::Resting, theme);
  } else {
    switch (m_kind) {
      case Kind::Default:
      case Kind::Primary:
      case Kind::Secondary:
      case Kind::Danger:
      case Kind::Info:
      case Kind::Success:
      case Kind::Warning:
        look.background = colors_resting_token(m_kind, theme).paint;
        break;
      case Kind::Ghost:
      case Kind::Link:
      case Kind::Text:
        look.background = colors_solid(theme.transparent);
        break;
      case Kind::Custom:
        look.background = colors_solid(theme::mix_oklab(m_custom.color, theme.transparent, 0.2f));
        break;
    }
  }
  look.border = border_color(outline, theme);
  look.text = text_color(outline, theme);
  look.underline = m_kind == Kind::Link;
  return look;
}

// A selected button looks pressed, border and text included. Only a Ghost button without the
// outline trades its fill for the secondary pressed token.
ButtonStateColors ButtonVariant::selected(bool outline, const Theme& theme) const {
  ButtonStateColors look = active(outline, theme);
  if (!outline && m_kind == Kind::Ghost)
    look.background = theme.tokens.secondary_active_background.paint;
  return look;
}

ButtonStateColors ButtonVariant::disabled(bool outline, const Theme& theme) const {
  ButtonStateColors look;
  // One muted text colour serves every kind, so a Custom button's foreground is not read here.
  look.text = theme.colors.muted_foreground.opacity(0.5f);
  look.underline = m_kind == Kind::Link;
  // Settles the outlined look for all kinds by halving the resting one. A Danger stop of alpha 1
  // leaves outline_background at 0.1 and ends at 0.05.
  if (outline) {
    look.background = colors_disabled_fade(outline_background(ButtonOutlineState::Resting, theme), 0.5f);
    look.border = border_color(true, theme).opacity(0.5f);
    return look;
  }
  switch (m_kind) {
    // Starts from the same colours as the outlined resting fill, not from button_background; an
    // opaque light background ends at alpha 0.5.
    case Kind::Default: {
      const Hsla fill =
          theme.mode == theme::ThemeMode::Dark ? colors_input_border_mix(theme, 0.3f) : theme.colors.background;
      look.background = colors_solid(fill.opacity(0.5f));
      look.border = theme.colors.input_border.opacity(0.5f);
      break;
    }
    case Kind::Primary:
    case Kind::Danger:
    case Kind::Info:
    case Kind::Success:
    case Kind::Warning: {
      // The fill may be a gradient but the border is a single colour, so it comes from the token's
      // color and is faded separately by the same 0.15.
      const theme::ThemeToken& token = colors_resting_token(m_kind, theme);
      look.background = colors_disabled_fade(token.paint, 0.15f);
      look.border = token.color.opacity(0.15f);
      break;
    }
    case Kind::Secondary: {
      // A fade of 1.5, capped like every disabled fade: the resting fill
      // and colour, whole.
      constexpr float k_secondary_fade = 1.5f;
      const theme::ThemeToken& token = colors_resting_token(m_kind, theme);
      // The cap turns 1.5 into 1, so a fill of alpha 0.8 stays at 0.8. The border calls opacity
      // directly and needs its own min.
      look.background = colors_disabled_fade(token.paint, k_secondary_fade);
      look.border = token.color.opacity(std::min(k_secondary_fade, 1.0f));
      break;
    }
    case Kind::Ghost:
    case Kind::Link:
    case Kind::Text:
      look.background = colors_solid(theme.transparent);
      look.border = theme.transparent;
      break;
    // Fades the full custom colour, not the mix that resting uses.
    case Kind::Custom:
      look.background = colors_solid(m_custom.color.opacity(0.15f));
      look.border = m_custom.color.opacity(0.15f);
      break;
  }
  return look;
}

// The App overloads fetch the global theme on each call and hand it on; the Theme argument selects
// the other overload, so they do not recurse. resting, selected and disabled take a Theme only.
Hsla ButtonVariant::text_color(bool outline, const fendrel::App& app) const {
  return text_color(outline, Theme::global(app));
}
Hsla ButtonVariant::border_color(bool outline, const fendrel::App& app) const {
  return border_color(outline, Theme::global(app));
}
Background ButtonVariant::outline_background(ButtonOutlineState state, const fendrel::App& app) const {
  return outline_background(state, Theme::global(app));
}
ButtonStateColors ButtonVariant::hovered(bool outline, const fendrel::App& app) const {
  return hovered(outline, Theme::global(app));
}
ButtonStateColors ButtonVariant::active(bool outline, const fendrel::App& app) const {
  return active(outline, Theme::global(app));
}

}  // namespace fendrel_component::button

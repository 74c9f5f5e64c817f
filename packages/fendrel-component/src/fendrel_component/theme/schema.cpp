// Theme tokens from colour texts, and a theme configuration resolved into
// the theme's colours and tokens.
#include "fendrel_component/theme/schema.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "fendrel_component/theme/color.h"
#include "fendrel_component/theme/oklab.h"
#include "fendrel_component/theme/theme_set.h"

namespace fendrel_component::theme {

using fendrel::Hsla;

// The colour reader goes first and its error is dropped; TRY passes the gradient reader's error to
// the caller. Alphas come through as written, since apply_config limits them in a later pass.
base::Result<ThemeToken> try_parse_theme_token(std::string_view text) {
  if (const base::Result<fendrel::Hsla> color = try_parse_color(text))
    return ThemeToken::solid(*color);
  // One reading gives both halves: the gradient paints, its first stop is
  // the flat colour.
  const LinearGradient gradient = TRY(parse_linear_gradient(text));
  return ThemeToken{fendrel::linear_gradient(gradient.angle, gradient.from, gradient.to), gradient.from.color};
}

// ---------------------------------------------------------------------------
// The rule table

ConfigFallback ConfigRule::fallback(ThemeMode mode) const { return mode == ThemeMode::Dark ? dark : light; }

// The rows stand in resolution order, not in enum order, so a field's rule cannot be found by
// indexing with the field. When adding a field, add its row below every field that its fallbacks
// name. A forgotten row still compiles: the array fills up with default rules, which would resolve
// the enum's zero-valued field again from the base.
const std::array<ConfigRule, k_theme_color_fields>& config_rules() {
  using enum ThemeColorField;
  using K = ConfigValueKind;
  using T = ConfigOnFallback;
  // Each use passes the row's own field. That is what lets apply_config run with the set as its
  // own base: the old value is read just before it is overwritten.
  constexpr auto from_base = [](ThemeColorField x) { return ConfigFallback{ConfigFallbackOp::Base, x, x, 1.0f}; };
  // Reads the value this pass has already resolved, so a configured border, for example, also
  // reaches input_border.
  constexpr auto same = [](ThemeColorField x) { return ConfigFallback{ConfigFallbackOp::Field, x, x, 1.0f}; };
  // The arguments run from bottom to top, under first, while ConfigFallback stores x before under.
  // For base_red_light, an opaque base_red is laid over background with alpha 0.8.
  constexpr auto blend = [](ThemeColorField under, ThemeColorField x, float f) {
    return ConfigFallback{ConfigFallbackOp::BlendAlpha, x, under, f};
  };
  // Here the factor changes the lightness and x keeps its own alpha, unlike blend, where the
  // factor thins the colour.
  constexpr auto blend_lightness = [](ThemeColorField under, ThemeColorField x, float f) {
    return ConfigFallback{ConfigFallbackOp::BlendLightness, x, under, f};
  };
  // The other side of the mix is fully transparent, so it adds no hue or lightness and the factor
  // only scales alpha: an opaque input_border mixed at 0.3 gives alpha 0.3.
  constexpr auto mix = [](ThemeColorField x, float f) { return ConfigFallback{ConfigFallbackOp::MixClear, x, x, f}; };
  constexpr auto alpha = [](ThemeColorField x, float f) { return ConfigFallback{ConfigFallbackOp::Alpha, x, x, f}; };
  // Factors above 1 lighten: chart_1 turns a base_blue lightness of 0.5 into 0.7, and chart_5
  // turns it into 0.3.
  constexpr auto lightness = [](ThemeColorField x, float f) {
    return ConfigFallback{ConfigFallbackOp::Lightness, x, x, f};
  };
  // A flat colour; its token is always solid.
  constexpr auto colour = [](ThemeColorField field, ConfigFallback fallback) {
    // Both modes share the fallback, so a flat colour that differs by mode needs a ConfigRule
    // written out in full.
    return ConfigRule{field, K::Color, T::Solid, fallback, fallback};
  };
  // A colour or a gradient, the same fallback in both modes.
  constexpr auto paint = [](ThemeColorField field, ConfigFallback fallback, T token) {
    // Copy belongs only with a fallback made by same: apply_config then copies the token of x and
    // ignores the operation and the factor, so a blend or mix given with Copy would have no
    // effect.
    return ConfigRule{field, K::ColorOrGradient, token, fallback, fallback};
  };
  // The token is fixed to Solid here. In light mode button_background therefore takes only the
  // flat colour of background, which for a gradient is its first stop.
  constexpr auto paint_modes = [](ThemeColorField field, ConfigFallback light, ConfigFallback dark) {
    return ConfigRule{field, K::ColorOrGradient, T::Solid, light, dark};
  };

  // In resolution order: each fallback names only fields above it.
  static constexpr std::array<ConfigRule, k_theme_color_fields> rules{{
      paint(background, from_base(background), T::Solid),
      colour(base_red, from_base(base_red)),
      colour(base_red_light, blend(background, base_red, 0.8f)),
      colour(base_green, from_base(base_green)),
      colour(base_green_light, blend(background, base_green, 0.8f)),
      colour(base_blue, from_base(base_blue)),
      colour(base_blue_light, blend(background, base_blue, 0.8f)),
      colour(base_magenta, from_base(base_magenta)),
      colour(base_magenta_light, blend(background, base_magenta, 0.8f)),
      colour(base_yellow, from_base(base_yellow)),
      colour(base_yellow_light, blend(background, base_yellow, 0.8f)),
      colour(base_cyan, from_base(base_cyan)),
      colour(base_cyan_light, blend(background, base_cyan, 0.8f)),
      colour(border, from_base(border)),
      colour(foreground, from_base(foreground)),
      colour(input_border, same(border)),
      paint(muted_background, from_base(muted_background), T::Solid),
      colour(muted_foreground, blend(muted_background, foreground, 0.7f)),
      paint_modes(button_background, same(background), mix(input_border, 0.3f)),
      colour(button_foreground, same(foreground)),
      paint(button_hover_background, mix(input_border, 0.5f), T::Solid),
      paint(button_active_background, mix(input_border, 0.7f), T::Solid),
      paint(primary_background, from_base(primary_background), T::Solid),
      colour(primary_foreground, same(foreground)),
      paint(primary_hover_background, blend(background, primary_background, 0.9f), T::Solid),
      paint_modes(primary_active_background, lightness(primary_background, 0.9f),
                  lightness(primary_background, 0.8f)),
      paint(button_primary_background, same(primary_background), T::Copy),
      colour(button_primary_foreground, same(primary_foreground)),
      paint(button_primary_hover_background, same(primary_hover_background), T::Copy),
      paint(button_primary_active_background, same(primary_active_background), T::Copy),
      paint(secondary_background, from_base(secondary_background), T::Solid),
      colour(secondary_foreground, same(foreground)),
      paint(secondary_hover_background, blend(background, secondary_background, 0.9f), T::Solid),
      paint_modes(secondary_active_background, lightness(secondary_background, 0.9f),
                  lightness(secondary_background, 0.8f)),
      paint(button_secondary_background, same(secondary_background), T::Copy),
      colour(button_secondary_foreground, same(secondary_foreground)),
      paint(button_secondary_hover_background, same(secondary_hover_background), T::Copy),
      paint(button_secondary_active_background, same(secondary_active_background), T::Copy),
      paint(success_background, same(base_green), T::Solid),
      colour(success_foreground, same(primary_foreground)),
      paint(success_hover_background, blend(background, success_background, 0.9f), T::Solid),
      paint_modes(success_active_background, lightness(success_background, 0.9f),
                  lightness(success_background, 0.8f)),
      paint(button_success_background, mix(success_background, 0.2f), T::Solid),
      colour(button_success_foreground, same(success_background)),
      paint(button_success_hover_background, mix(success_background, 0.3f), T::Solid),
      paint(button_success_active_background, mix(success_background, 0.4f), T::Solid),
      paint(info_background, same(base_cyan), T::Solid),
      colour(info_foreground, same(primary_foreground)),
      paint(info_hover_background, blend(background, info_background, 0.9f), T::Solid),
      paint_modes(info_active_background, lightness(info_background, 0.9f), lightness(info_background, 0.8f)),
      paint(button_info_background, mix(info_background, 0.2f), T::Solid),
      colour(button_info_foreground, same(info_background)),
      paint(button_info_hover_background, mix(info_background, 0.3f), T::Solid),
      paint(button_info_active_background, mix(info_background, 0.4f), T::Solid),
      paint(warning_background, same(base_yellow), T::Solid),
      colour(warning_foreground, same(primary_foreground)),
      paint(warning_hover_background, blend(background, warning_background, 0.9f), T::Solid),
      paint_modes(warning_active_background, blend_lightness(background, warning_background, 0.9f),
                  blend_lightness(background, warning_background, 0.8f)),
      paint(button_warning_background, mix(warning_background, 0.2f), T::Solid),
      colour(button_warning_foreground, same(warning_background)),
      paint(button_warning_hover_background, mix(warning_background, 0.3f), T::Solid),
      paint(button_warning_active_background, mix(warning_background, 0.4f), T::Solid),
      paint(accent_background, same(secondary_background), T::Copy),
      colour(accent_foreground, same(foreground)),
      paint(accordion_background, same(background), T::Copy),
      paint_modes(group_box_background, blend(background, secondary_background, 0.4f),
                  blend(background, secondary_background, 0.3f)),
      colour(group_box_foreground, same(foreground)),
      colour(caret, same(primary_background)),
      colour(chart_1, lightness(base_blue, 1.4f)),
      colour(chart_2, lightness(base_blue, 1.2f)),
      colour(chart_3, same(base_blue)),
      colour(chart_4, lightness(base_blue, 0.8f)),
      colour(chart_5, lightness(base_blue, 0.6f)),
      colour(chart_bullish, same(base_green)),
      colour(chart_bearish, same(base_red)),
      colour(chart_grid, alpha(border, 0.6f)),
      paint(danger_background, same(base_red), T::Solid),
      paint_modes(danger_active_background, lightness(danger_background, 0.9f), lightness(danger_background, 0.8f)),
      colour(danger_foreground, same(primary_foreground)),
      paint(danger_hover_background, blend(background, danger_background, 0.9f), T::Solid),
      paint(button_danger_background, mix(danger_background, 0.2f), T::Solid),
      colour(button_danger_foreground, same(danger_background)),
      paint(button_danger_hover_background, mix(danger_background, 0.3f), T::Solid),
      paint(button_danger_active_background, mix(danger_background, 0.4f), T::Solid),
      paint(description_list_label_background, blend(background, border, 0.2f), T::Solid),
      colour(description_list_label_foreground, same(muted_foreground)),
      colour(drag_border, alpha(primary_background, 0.65f)),
      paint(drop_target_background, alpha(primary_background, 0.2f), T::Solid),
      colour(link, same(primary_background)),
      colour(link_active, same(link)),
      colour(link_hover, same(link)),
      paint(list_background, same(background), T::Copy),
      paint(list_active_background, blend(background, primary_background, 0.1f), T::Solid),
      colour(list_active_border, blend(background, primary_background, 0.6f)),
      paint(list_even_background, same(list_background), T::Copy),
      paint(list_head_background, same(list_background), T::Copy),
      paint(list_hover_background, alpha(accent_background, 0.6f), T::Solid),
      paint(popover_background, same(background), T::Copy),
      colour(popover_foreground, same(foreground)),
      paint(progress_bar_background, same(primary_background), T::Copy),
      colour(ring, same(base_blue)),
      paint(scrollbar_background, same(background), T::Copy),
      paint(scrollbar_thumb_background, same(accent_background), T::Copy),
      paint(scrollbar_thumb_hover_background, same(scrollbar_thumb_background), T::Copy),
      paint(selection_background, same(primary_background), T::Copy),
      paint(sidebar_background, blend(background, border, 0.15f), T::Solid),
      paint(sidebar_accent_background, same(accent_background), T::Copy),
      colour(sidebar_accent_foreground, same(accent_foreground)),
      colour(sidebar_border, same(border)),
      colour(sidebar_foreground, same(foreground)),
      paint(sidebar_primary_background, same(primary_background), T::Copy),
      colour(sidebar_primary_foreground, same(primary_foreground)),
      paint(skeleton_background, same(secondary_background), T::Copy),
      paint(slider_background, same(primary_background), T::Copy),
      paint(slider_thumb_background, same(primary_foreground), T::Solid),
      paint(switch_background, same(secondary_active_background), T::Copy),
      paint(switch_thumb_background, same(background), T::Copy),
      paint(tab_background, same(background), T::Copy),
      paint(tab_active_background, same(background), T::Copy),
      colour(tab_active_foreground, same(foreground)),
      paint(tab_bar_background, same(background), T::Copy),
      paint(tab_bar_segmented_background, same(secondary_background), T::Copy),
      colour(tab_foreground, same(foreground)),
      paint(table_background, same(list_background), T::Copy),
      paint(table_active_background, same(list_active_background), T::Copy),
      colour(table_active_border, same(list_active_border)),
      paint(table_even_background, same(list_even_background), T::Copy),
      paint(table_head_background, same(list_head_background), T::Copy),
      colour(table_head_foreground, same(muted_foreground)),
      paint(table_foot_background, same(list_head_background), T::Copy),
      colour(table_foot_foreground, same(muted_foreground)),
      paint(table_hover_background, same(list_hover_background), T::Copy),
      colour(table_row_border, same(border)),
      paint(title_bar_background, same(background), T::Copy),
      colour(title_bar_border, same(border)),
      paint(status_bar_background, same(title_bar_background), T::Copy),
      colour(status_bar_border, same(title_bar_border)),
      paint(overlay, from_base(overlay), T::Solid),
      colour(window_border, same(border)),
  }};
  // The table is a compile-time constant with static storage, so the reference stays valid for the
  // whole run.
  return rules;
}

// The header's extern declaration gives this const array external linkage; without it, the
// definition would be local to this source file.
const std::array<ConfigAlphaLimit, 3> k_config_alpha_limits{{
    {ThemeColorField::list_active_background, 0.2f},
    {ThemeColorField::table_active_background, 0.2f},
    {ThemeColorField::selection_background, 0.3f},
}};

// ---------------------------------------------------------------------------
// Resolving

namespace {

// Rejects infinities as well as NaN, but does not check ranges: a finite lightness of 1.4 passes.
bool config_finite_color(const Hsla& color) {
  return std::isfinite(color.h) && std::isfinite(color.s) && std::isfinite(color.l) && std::isfinite(color.a);
}

// A configured paint that a renderer can draw: every number finite. The
// parsers keep to that already; this guards the one place a theme text
// becomes paint.
bool config_finite_token(const ThemeToken& token) {
  // Every part of the paint is checked, whichever kind it is, so a solid paint must also have
  // finite gradient stops and a finite angle.
  const fendrel::Background& paint = token.paint;
  return config_finite_color(token.color) && config_finite_color(paint.solid) &&
         std::isfinite(paint.gradient_angle_or_pattern_height) && config_finite_color(paint.colors[0].color) &&
         config_finite_color(paint.colors[1].color) && std::isfinite(paint.colors[0].percentage) &&
         std::isfinite(paint.colors[1].percentage);
}

// A missing text, an unreadable one and one with a non-finite number all come back as nullopt. A
// misspelt colour thus falls back as if the key were absent, and no error reaches the caller of
// apply_config.
std::optional<Hsla> config_read_color(std::optional<std::string_view> text) {
  if (!text)
    return std::nullopt;
  base::Result<Hsla> color = try_parse_color(*text);
  if (!color || !config_finite_color(*color))
    return std::nullopt;
  return *color;
}

// The same reading for fields that also take a gradient. apply_config calls it again in the limit
// pass, to learn whether a field's text was used.
std::optional<ThemeToken> config_read_token(std::optional<std::string_view> text) {
  if (!text)
    return std::nullopt;
  base::Result<ThemeToken> token = try_parse_theme_token(*text);
  if (!token || !config_finite_token(*token))
    return std::nullopt;
  return *token;
}

// Sets the alpha rather than scaling it, so callers pass the finished product. It works on a copy,
// which leaves the resolved field untouched.
Hsla config_with_alpha(Hsla color, float a) {
  color.a = a;
  return color;
}

Hsla config_with_lightness(Hsla color, float l) {
  color.l = l;
  return color;
}

// Computes one flat colour and writes nothing. The fields it reads from resolved must already be
// settled in this pass, which the row order of config_rules provides.
Hsla config_fallback_color(const ConfigFallback& fallback, const ThemeColor& resolved, const ThemeColor& base) {
  // For Base this refers to a field the pass has not written yet; that case ignores it and reads
  // base instead.
  const Hsla& x = resolved[fallback.x];
  switch (fallback.op) {
    case ConfigFallbackOp::Base:
      return base[fallback.x];
    case ConfigFallbackOp::Field:
      return x;
    case ConfigFallbackOp::BlendAlpha:
      // The factor multiplies the alpha that x already has: 0.5 with factor 0.9 is laid over under
      // at 0.45.
      return resolved[fallback.under].blend(config_with_alpha(x, x.a * fallback.factor));
    case ConfigFallbackOp::BlendLightness:
      return resolved[fallback.under].blend(config_with_lightness(x, x.l * fallback.factor));
    case ConfigFallbackOp::MixClear:
      // The factor is the weight of x, so success_background at alpha 1 with factor 0.2 comes out
      // at alpha 0.2.
      return mix_oklab(x, Hsla::transparent_black(), fallback.factor);
    case ConfigFallbackOp::Alpha:
      return config_with_alpha(x, x.a * fallback.factor);
    case ConfigFallbackOp::Lightness:
      // A lightness of 0.5 with factor 0.8 becomes 0.4; hue, saturation and alpha stay.
      return config_with_lightness(x, x.l * fallback.factor);
  }
  // Reached only with a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new operation is not handled above.
  return x;
}

void config_scale_alpha(Hsla& color, float f) { color.a *= f; }

}  // namespace

// Works in two passes: the rules settle every field in table order, then the alpha limits are
// applied to three of them. The flat colours land in this object and the paints in the returned
// tokens. A caller that discards the tokens, as the built-in table does, keeps only the first stop
// of a gradient.
ThemeTokens ThemeColor::apply_config(const schema::ThemeConfig& config, const ThemeColor& base) {
  // Every field below is written once and read only after it is written,
  // so `base` may even be this very set.
  ThemeTokens tokens = ThemeTokens::from(base);
  const schema::ThemeConfigColors& texts = config.colors;

  for (const ConfigRule& rule : config_rules()) {
    // The enum value indexes the colours, the tokens and the key table alike, so all three must
    // keep the same field order.
    const std::size_t index = static_cast<std::size_t>(rule.field);
    const std::optional<std::string_view> text = texts.text(k_theme_color_keys[index].key_index);
    // References into the two sets: what is stored through them is what later rows read as their x
    // or under.
    fendrel::Hsla& color = at(index);
    ThemeToken& token = tokens.at(index);
    if (rule.kind == ConfigValueKind::Color) {
      // The argument of value_or is evaluated even when the text gives a colour, so the fallback
      // must stay free of side effects.
      color = config_read_color(text).value_or(config_fallback_color(rule.fallback(config.mode), *this, base));
      token = ThemeToken::solid(color);
      continue;
    }
    // A usable text wins over either kind of fallback, and it is the only way a gradient enters
    // the tokens; Copy merely passes it on.
    if (const std::optional<ThemeToken> given = config_read_token(text)) {
      token = *given;
    } else if (rule.token == ConfigOnFallback::Copy) {
      // Copies paint and flat colour together: with a gradient for secondary_background and no
      // text of its own, accent_background shows the same gradient.
      token = tokens[rule.fallback(config.mode).x];
    } else {
      // Computed fallbacks work on flat colours, so a gradient in primary_background gives a solid
      // primary_hover_background made from its first stop.
      token = ThemeToken::solid(config_fallback_color(rule.fallback(config.mode), *this, base));
    }
    // Keeps the flat colour in step with the token. Later rows compute from this value, so it must
    // be set before the loop moves on.
    color = token.color;
  }

  // Runs on the finished sets and changes only the limited field itself: selection_background may
  // be a copy of primary_background, which keeps its full alpha.
  for (const ConfigAlphaLimit& limit : k_config_alpha_limits) {
    fendrel::Hsla& color = (*this)[limit.field];
    ThemeToken& token = tokens[limit.field];
    const float alpha = color.a;
    // The NaN test is needed because std::min would return a NaN first argument unchanged. A NaN
    // alpha takes the limit itself.
    const float m = std::isnan(alpha) ? limit.max_alpha : std::min(alpha, limit.max_alpha);
    // The factor that brings the flat colour down to its limit: alpha 1 with limit 0.2 gives 0.2,
    // while alpha 0.1 is already below it and gives 1. Zero, negative and NaN alphas also give 1,
    // which avoids dividing by zero.
    const float f = std::clamp(alpha > 0 ? m / alpha : 1.0f, 0.0f, 1.0f);
    const std::optional<std::string_view> text =
        texts.text(k_theme_color_keys[static_cast<std::size_t>(limit.field)].key_index);
    // A text that counted as given in the first pass is read again with the
    // limit applied to each of its colours.
    std::optional<fendrel::Background> clamped;
    // This test also guarantees that text holds a value before it is dereferenced below. If the
    // limited reading fails, clamped stays empty and the paint is scaled instead.
    if (config_read_token(text))
      if (base::Result<fendrel::Background> read = try_parse_background_clamped(*text, limit.max_alpha))
        clamped = *read;
    if (clamped) {
      token.paint = *clamped;
    } else {
      // A paint that came from a fallback has no text to read again, so its colours are scaled by
      // one shared factor. A copied gradient with stops at alpha 1 and 0.5 and limit 0.3 ends at
      // 0.3 and 0.15.
      config_scale_alpha(token.paint.solid, f);
      config_scale_alpha(token.paint.colors[0].color, f);
      config_scale_alpha(token.paint.colors[1].color, f);
    }
    // A negative alpha passes through std::min and is raised to 0 here. The flat colour is set
    // from m directly, whichever way the paint was limited.
    color.a = std::max(0.0f, m);
    // Neither branch above touches the token's flat colour, so it is brought in line with the set
    // here.
    token.color = color;
  }
  return tokens;
}

}  // namespace fendrel_component::theme

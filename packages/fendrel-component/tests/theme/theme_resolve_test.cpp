// A theme configuration resolved into the theme's 139 colours and tokens: the
// field table, the rule table's order, and the fallbacks that a theme meets
// when it leaves keys out or writes them in texts that do not read.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fendrel_component/theme/color.h"
#include "fendrel_component/theme/oklab.h"
#include "fendrel_component/theme/schema.h"
#include "fendrel_component/theme/theme_color.h"
#include "fendrel_component/theme/theme_set.h"

namespace fendrel_component::theme {
namespace {

using fendrel::Hsla;
using schema::ThemeConfig;
using schema::ThemeConfigColors;
using F = ThemeColorField;

// An enumerator's value doubles as the position of its field in k_theme_color_keys, so the enum
// and that table must keep the same order.
std::size_t resolve_index(F field) { return static_cast<std::size_t>(field); }

// Builds a config from key and text pairs. A key that index_of does not know fails the test but is
// skipped, so the remaining pairs are still set. EXPECT is used because an ASSERT cannot return
// from a function that has a result.
ThemeConfig resolve_config(ThemeMode mode, std::initializer_list<std::pair<std::string_view, std::string_view>> texts) {
  ThemeConfig config;
  config.mode = mode;
  for (const auto& [key, text] : texts) {
    const std::optional<std::size_t> index = ThemeConfigColors::index_of(key);
    EXPECT_TRUE(index.has_value()) << key;
    if (index)
      config.colors.set(*index, text);
  }
  return config;
}

// Both results of one apply_config call: the colours it wrote into its target and the tokens it
// returned.
struct Resolved {
  ThemeColor colors;
  ThemeTokens tokens;
};

// Applies the config to a fresh, value-initialised target. When no base is given, the base is
// value-initialised too, and its colours are all transparent black.
Resolved resolve(const ThemeConfig& config, const ThemeColor& base = {}) {
  Resolved out{};
  out.tokens = out.colors.apply_config(config, base);
  return out;
}

// A base whose every colour is different and opaque, so a test sees which
// base colour a field took.
ThemeColor distinct_base() {
  ThemeColor base{};
  // Field 0 gets hue 0 and lightness 0.25; field 138 gets hue 138/139, about 0.993, and lightness
  // 0.595. Both stay below 1, so no hue wraps round to equal another. Alpha 1 lets the alpha limit
  // tests start from opaque colours.
  for (std::size_t i = 0; i < k_theme_color_fields; ++i)
    base.at(i) = Hsla{static_cast<float>(i) / 139.0f, 0.5f, 0.25f + static_cast<float>(i) / 400.0f, 1};
  return base;
}

// The colour is taken by value, so the caller's base keeps its own alpha.
Hsla with_alpha(Hsla c, float a) {
  c.a = a;
  return c;
}

// Checks each row of the key table in both directions: its index must lead back to its key, and
// its field name must follow from that key.
TEST(ThemeColorFields, EveryColourHasItsOwnKeyAndGroupBoxTitleHasNone) {
  std::set<std::size_t> key_indexes;
  for (std::size_t i = 0; i < k_theme_color_fields; ++i) {
    const ThemeColorKey& names = k_theme_color_keys[i];
    // This must hold before the next line uses the index to read the key array.
    ASSERT_LT(names.key_index, ThemeConfigColors::keys.size());
    EXPECT_EQ(ThemeConfigColors::keys[names.key_index], names.key) << i;
    // Field names are keys with "." written "_".
    std::string expected(names.key);
    std::ranges::replace(expected, '.', '_');
    EXPECT_EQ(names.field, expected);
    key_indexes.insert(names.key_index);
  }
  // The set drops duplicates, so a size equal to the field count proves that no two fields share a
  // key.
  EXPECT_EQ(key_indexes.size(), k_theme_color_fields);
  // The config accepts this key, so index_of finds it, yet no colour field is filled from it.
  const std::size_t title = *ThemeConfigColors::index_of("group_box.title.foreground");
  EXPECT_FALSE(key_indexes.contains(title));
  // The twelve base colours depart from the key order: red, green, blue,
  // yellow, magenta, cyan, each before its light variant.
  EXPECT_EQ(k_theme_color_keys[127].key, "base.red");
  EXPECT_EQ(k_theme_color_keys[132].key, "base.blue.light");
  EXPECT_EQ(k_theme_color_keys[138].key, "base.cyan.light");
  EXPECT_EQ(k_theme_color_keys[resolve_index(F::window_border)].key, "window.border");
}

TEST(ThemeTokensFrom, EveryTokenIsTheSolidTokenOfItsOwnColour) {
  const ThemeTokens zero = ThemeTokens::from(ThemeColor{});
  const ThemeColor base = distinct_base();
  const ThemeTokens tokens = ThemeTokens::from(base);
  for (std::size_t i = 0; i < k_theme_color_fields; ++i) {
    EXPECT_EQ(zero.at(i), ThemeToken::solid(Hsla::transparent_black())) << i;
    EXPECT_EQ(tokens.at(i), ThemeToken::solid(base.at(i))) << i;
  }
}

// Walks the rules in table order and keeps the fields of the rules already passed. A fallback that
// named a later field would depend on a value the pass had not yet produced, so moving a rule up
// or adding one in the wrong place fails here.
TEST(ThemeColorRules, EachFallbackNamesOnlyFieldsResolvedBeforeIt) {
  std::set<F> resolved;
  for (const ConfigRule& rule : config_rules()) {
    const std::string_view name = k_theme_color_keys[resolve_index(rule.field)].field;
    // Both modes are checked for each rule, since a wrong order in the dark fallback would not
    // show in a light theme.
    for (const ConfigFallback& fallback : {rule.light, rule.dark}) {
      if (fallback.op == ConfigFallbackOp::Base) {
        // A base rule reads the base set's colour of the same field only.
        EXPECT_EQ(fallback.x, rule.field) << name;
        // The base set is complete before the pass starts, so these fallbacks have no order to
        // keep.
        continue;
      }
      EXPECT_TRUE(resolved.contains(fallback.x)) << name << " falls back to a field not yet resolved";
      // The two blend operations read a second field, under, which has to be resolved just as
      // early as x.
      if (fallback.op == ConfigFallbackOp::BlendAlpha || fallback.op == ConfigFallbackOp::BlendLightness) {
        EXPECT_TRUE(resolved.contains(fallback.under)) << name << " blends over a field not yet resolved";
      }
    }
    // Copy hands on the whole token, gradient included. That fits a fallback which takes another
    // field unchanged; a blended or scaled colour has no single source token to copy.
    if (rule.token == ConfigOnFallback::Copy) {
      // Only a colour-or-gradient field copies, and only a whole field.
      EXPECT_EQ(rule.kind, ConfigValueKind::ColorOrGradient) << name;
      EXPECT_EQ(rule.light.op, ConfigFallbackOp::Field) << name;
      EXPECT_EQ(rule.dark.op, ConfigFallbackOp::Field) << name;
    }
    // The insert comes after the checks, so a rule that falls back to its own field is caught as
    // unresolved. insert reports false in second when the field already had a rule.
    EXPECT_TRUE(resolved.insert(rule.field).second) << name << " has two rules";
  }
  // Since duplicates were refused above, a full count means that no field lacks a rule.
  EXPECT_EQ(resolved.size(), k_theme_color_fields);
  // The limited fields may hold gradients, whose stops the limit scales.
  for (const ConfigAlphaLimit& limit : k_config_alpha_limits)
    for (const ConfigRule& rule : config_rules()) {
      if (rule.field == limit.field) {
        EXPECT_EQ(rule.kind, ConfigValueKind::ColorOrGradient);
      }
    }
}

// Resolves the same config into a clean target and into one full of junk, and expects equal
// results, so a target can be reused without being cleared first.
TEST(ThemeColorApply, NeverReadsTheTargetAndKeepsColoursAndTokensTogether) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ThemeConfig config = resolve_config(ThemeMode::Light, {{"background", "linear-gradient(90deg, #ff0000, #0000ff)"},
                                                               {"primary.background", "blue-500"}});
  const ThemeColor base = distinct_base();
  ThemeColor junk{};
  // NaN, negative zero and out-of-range numbers fill the target, so a field left unwritten, or
  // read before it is written, would differ from the clean result.
  for (std::size_t i = 0; i < k_theme_color_fields; ++i)
    junk.at(i) = Hsla{nan, -0.0f, 7, -3};
  const Resolved clean = resolve(config, base);
  ThemeColor target = junk;
  const ThemeTokens tokens = target.apply_config(config, base);
  EXPECT_EQ(target, clean.colors);
  EXPECT_EQ(tokens, clean.tokens);
  for (std::size_t i = 0; i < k_theme_color_fields; ++i)
    EXPECT_EQ(tokens.at(i).color, target.at(i)) << k_theme_color_keys[i].key;
  // Applying twice gives the same; the base may be the target itself.
  EXPECT_EQ(target.apply_config(config, base), clean.tokens);
  // Target and base are one object here. A rule that took another field's base colour could find
  // it already overwritten, which is why a Base rule may name only its own field.
  ThemeColor self = base;
  const ThemeTokens self_tokens = self.apply_config(config, self);
  EXPECT_EQ(self, clean.colors);
  EXPECT_EQ(self_tokens, clean.tokens);
}

TEST(ThemeColorApply, EmptyColoursTakeTheBaseForBaseRulesAndDeriveTheRest) {
  const ThemeConfig empty = resolve_config(ThemeMode::Light, {});
  // These are the fields whose colour comes straight from the base when the config gives none.
  // Adding a Base rule to the table means adding its field here.
  const F base_fields[] = {F::background,   F::border,       F::foreground,           F::muted_background,
                           F::primary_background, F::secondary_background, F::overlay, F::base_red,
                           F::base_green,   F::base_blue,    F::base_magenta,         F::base_yellow,
                           F::base_cyan};
  const Resolved zero = resolve(empty);
  const ThemeColor base = distinct_base();
  const Resolved over = resolve(empty, base);
  for (const F field : base_fields) {
    EXPECT_EQ(zero.colors[field], Hsla::transparent_black()) << resolve_index(field);
    // Because the colours of distinct_base all differ, equality here also proves that the field
    // did not take its neighbour's colour.
    EXPECT_EQ(over.colors[field], base[field]) << resolve_index(field);
    EXPECT_EQ(over.tokens[field], ThemeToken::solid(base[field])) << resolve_index(field);
  }
  // Everything else is derived from those within the pass.
  EXPECT_EQ(over.colors.input_border, base.border);
  EXPECT_EQ(over.colors.link_hover, base.primary_background);
  EXPECT_EQ(over.colors.success_background, base.base_green);
  EXPECT_EQ(over.colors.accent_background, base.secondary_background);
  // The background lies underneath and the red is laid over it at alpha 0.8. The muted foreground
  // below is built the same way, over the muted background at 0.7.
  EXPECT_EQ(over.colors.base_red_light, base.background.blend(with_alpha(base.base_red, 0.8f)));
  EXPECT_EQ(over.colors.muted_foreground, base.muted_background.blend(with_alpha(base.foreground, 0.7f)));
  // The border is mixed half and half with transparent black in Oklab, whereas the chart grid
  // below keeps the border's hue, saturation and lightness and changes its alpha alone.
  EXPECT_EQ(over.colors.button_hover_background, mix_oklab(base.border, Hsla::transparent_black(), 0.5f));
  EXPECT_EQ(over.colors.chart_grid, with_alpha(base.border, 0.6f));
  // On the zero base every derived colour is transparent black as well.
  for (std::size_t i = 0; i < k_theme_color_fields; ++i)
    EXPECT_EQ(zero.colors.at(i), Hsla::transparent_black()) << k_theme_color_keys[i].key;
}

// Sets one unreadable text under one key at a time and expects the result of an empty config, so a
// bad text neither stops the pass nor disturbs another field.
TEST(ThemeColorApply, UnreadableTextsResolveLikeAbsentKeys) {
  const ThemeColor base = distinct_base();
  const Resolved absent = resolve(resolve_config(ThemeMode::Light, {}), base);
  // The array below holds string_views, so these two long strings must be named locals that
  // outlive it. One is 100,000 hex digits without a leading #, the other the same digits with it.
  const std::string long_text(100000, 'f');
  const std::string long_hex = "#" + long_text;
  const std::string_view unreadable[] = {
      "nuetral-500",
      "",
      " ",
      "#12345",
      "#gggggg",
      long_text,
      long_hex,
      "linear-gradient(nandeg, #000, #fff)",
      "linear-gradient(infdeg, #000, #fff)",
      "linear-gradient(90deg, #000)",
      "\xff\xfe",
  };
  for (const std::string_view text : unreadable) {
    // The loop runs over the config keys and not the colour fields, so it also covers the group
    // box title key, which has no field.
    for (std::size_t key = 0; key < ThemeConfigColors::keys.size(); ++key) {
      ThemeConfig config = resolve_config(ThemeMode::Light, {});
      config.colors.set(key, text);
      const Resolved got = resolve(config, base);
      // The text is cut to 40 characters to keep a failure on the long inputs readable.
      EXPECT_EQ(got.colors, absent.colors) << ThemeConfigColors::keys[key] << " = " << text.substr(0, 40);
      EXPECT_EQ(got.tokens, absent.tokens) << ThemeConfigColors::keys[key] << " = " << text.substr(0, 40);
    }
  }
  // Whatever reads, no colour or paint is ever NaN or infinite: positions
  // and opacities that are not numbers are clamped or ignored.
  const std::string_view odd[] = {"linear-gradient(90deg, #000 nan%, #fff)",
                                  "linear-gradient(90deg, #000 inf%, #fff -inf%)", "red-500/nan", "red-500/inf",
                                  "linear-gradient(1e39deg, #000, #fff)", long_text};
  // Here all keys get the odd text at once, so it is met both as a given value and as the source
  // of derived colours.
  for (const std::string_view text : odd) {
    ThemeConfig config = resolve_config(ThemeMode::Light, {});
    for (std::size_t key = 0; key < ThemeConfigColors::keys.size(); ++key)
      config.colors.set(key, text);
    const Resolved got = resolve(config, base);
    for (std::size_t i = 0; i < k_theme_color_fields; ++i) {
      const ThemeToken& token = got.tokens.at(i);
      // Covers the flat colour, the gradient angle, and the position and alpha of both stops,
      // where a NaN or infinite number from the text could end up.
      for (const float v : {token.color.h, token.color.s, token.color.l, token.color.a,
                            token.paint.gradient_angle_or_pattern_height, token.paint.colors[0].percentage,
                            token.paint.colors[1].percentage, token.paint.colors[0].color.a,
                            token.paint.colors[1].color.a})
        EXPECT_TRUE(std::isfinite(v)) << k_theme_color_keys[i].key << " = " << text.substr(0, 40);
    }
  }
}

// The text is a readable colour, unlike those in the test above, so an unchanged result shows that
// the key itself has no effect.
TEST(ThemeColorApply, GroupBoxTitleForegroundChangesNothing) {
  const ThemeColor base = distinct_base();
  const Resolved absent = resolve(resolve_config(ThemeMode::Light, {}), base);
  const Resolved given = resolve(resolve_config(ThemeMode::Light, {{"group_box.title.foreground", "red-500"}}), base);
  EXPECT_EQ(given.colors, absent.colors);
  EXPECT_EQ(given.tokens, absent.tokens);
}

TEST(ThemeColorApply, AGradientBackgroundReachesOnlyTheFieldsThatCopyIt) {
  const std::string_view gradient = "linear-gradient(90deg, #ff000080, #0000ff)";
  // The parser is called directly to get the expected token, so the test compares against the same
  // reading of the text that the config should receive.
  const ThemeToken expected = *try_parse_theme_token(gradient);
  ASSERT_EQ(expected.paint.tag, fendrel::BackgroundTag::LinearGradient);
  const ThemeColor base = distinct_base();
  const Resolved got = resolve(resolve_config(ThemeMode::Light, {{"background", gradient}}), base);
  // These fields fall back to the background, directly or through another field, and must receive
  // the full gradient token. A new rule that copies the background belongs in this list.
  const F copies[] = {F::background,         F::accordion_background,  F::list_background,
                      F::popover_background, F::scrollbar_background,  F::switch_thumb_background,
                      F::tab_background,     F::tab_active_background, F::tab_bar_background,
                      F::title_bar_background, F::list_even_background, F::list_head_background,
                      F::table_background,   F::table_even_background, F::table_head_background,
                      F::table_foot_background, F::status_bar_background};
  for (const F field : copies)
    EXPECT_EQ(got.tokens[field], expected) << k_theme_color_keys[resolve_index(field)].key;
  // The flat colour only, as a solid token: the light button and every blend.
  const F flats[] = {F::button_background, F::base_red_light, F::primary_hover_background, F::sidebar_background,
                     F::list_active_border, F::description_list_label_background};
  // Comparing with the solid token of the field's own colour shows that no gradient came through,
  // whatever the derived colour is.
  for (const F field : flats) {
    EXPECT_EQ(got.tokens[field], ThemeToken::solid(got.colors[field])) << k_theme_color_keys[resolve_index(field)].key;
  }
  EXPECT_EQ(got.colors.button_background, expected.color);
  // The background part of the blend is now the gradient's flat colour, while the red still comes
  // from the base because the config does not give it.
  EXPECT_EQ(got.colors.base_red_light, expected.color.blend(with_alpha(base.base_red, 0.8f)));
}

TEST(ThemeColorApply, APrimaryGradientReachesThePrimaryButton) {
  const std::string_view gradient = "linear-gradient(45deg, blue-500, blue-700)";
  const ThemeToken expected = *try_parse_theme_token(gradient);
  const Resolved got = resolve(resolve_config(ThemeMode::Light, {{"primary.background", gradient}}), distinct_base());
  for (const F field : {F::primary_background, F::button_primary_background, F::progress_bar_background,
                        F::sidebar_primary_background, F::slider_background})
    EXPECT_EQ(got.tokens[field], expected) << k_theme_color_keys[resolve_index(field)].key;
  // The caret also derives from the primary colour but takes its flat colour alone, so it stays
  // solid.
  EXPECT_EQ(got.tokens.caret, ThemeToken::solid(expected.color));
}

// Alpha is capped at 0.2 for the active list and table backgrounds and at 0.3 for the selection.
// The cap only lowers: a smaller alpha is kept as it is.
TEST(ThemeColorApply, AlphaLimits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    ThemeConfig config;
    ThemeColor base;
    F field;
    float alpha;
  };
  ThemeColor opaque_primary = distinct_base();
  ThemeColor faint_primary = distinct_base();
  // 0.25 lies under the selection limit of 0.3, so this base shows that the alpha is not raised to
  // the limit.
  faint_primary.primary_background.a = 0.25f;
  ThemeColor nan_primary = distinct_base();
  nan_primary.primary_background.a = nan;
  // The alpha byte of #ff000010 is 16, giving 16/255, about 0.063, which is under 0.3 and stays.
  // The checks after the loop use cases[0] and cases[3] by position, so new rows go at the end.
  const Case cases[] = {
      {"an opaque list-active colour", resolve_config(ThemeMode::Light, {{"list.active.background", "#3b82f6"}}),
       opaque_primary, F::list_active_background, 0.2f},
      {"an opaque table-active colour", resolve_config(ThemeMode::Light, {{"table.active.background", "#3b82f6"}}),
       opaque_primary, F::table_active_background, 0.2f},
      {"a selection from an opaque primary", resolve_config(ThemeMode::Light, {}), opaque_primary,
       F::selection_background, 0.3f},
      {"a selection from a primary under the limit", resolve_config(ThemeMode::Light, {}), faint_primary,
       F::selection_background, 0.25f},
      {"a selection given under the limit", resolve_config(ThemeMode::Light, {{"selection.background", "#ff000010"}}),
       opaque_primary, F::selection_background, 16.0f / 255.0f},
      {"a NaN alpha takes the limit", resolve_config(ThemeMode::Light, {}), nan_primary, F::selection_background,
       0.3f},
  };
  for (const Case& c : cases) {
    const Resolved got = resolve(c.config, c.base);
    const Hsla color = got.colors[c.field];
    EXPECT_FLOAT_EQ(color.a, c.alpha) << c.what;
    // The limit has to be applied to the colour set and to the token alike, or the two would drift
    // apart.
    EXPECT_EQ(got.tokens[c.field].color, color) << c.what;
    EXPECT_EQ(got.tokens[c.field].paint.tag, fendrel::BackgroundTag::Solid) << c.what;
    // A NaN alpha is replaced in the colour; the paint's f is 1, so its NaN
    // stays for the renderer's clamp.
    if (std::isnan(c.base.primary_background.a))
      EXPECT_TRUE(std::isnan(got.tokens[c.field].paint.solid.a)) << c.what;
    else
      EXPECT_FLOAT_EQ(got.tokens[c.field].paint.solid.a, c.alpha) << c.what;
  }
  // The opaque list colour keeps hue, saturation and lightness.
  const Resolved list = resolve(cases[0].config, opaque_primary);
  const Hsla blue = *try_parse_color("#3b82f6");
  EXPECT_EQ(list.colors.list_active_background, with_alpha(blue, 0.2f));
  EXPECT_EQ(list.tokens.list_active_background, ThemeToken::solid(with_alpha(blue, 0.2f)));
  // Below the limit nothing changes: f is 1.
  const Resolved faint = resolve(cases[3].config, faint_primary);
  // The selection falls back to the primary, whose alpha of 0.25 is under the limit, so the whole
  // token comes through equal.
  EXPECT_EQ(faint.tokens.selection_background, faint.tokens.primary_background);
}

// A gradient is limited by one common factor and not by capping its stops one by one. The stops'
// alphas cc and 66 are 0.8 and 0.4, and after scaling they still stand two to one.
TEST(ThemeColorApply, ASelectionFromAPrimaryGradientScalesEachStop) {
  const std::string_view gradient = "linear-gradient(30deg, #ff0000cc 10%, #00ff0066 80%)";
  const Resolved got = resolve(resolve_config(ThemeMode::Light, {{"primary.background", gradient}}));
  const ThemeToken primary = *try_parse_theme_token(gradient);
  const fendrel::Background& paint = got.tokens.selection_background.paint;
  ASSERT_EQ(paint.tag, fendrel::BackgroundTag::LinearGradient);
  EXPECT_EQ(paint.gradient_angle_or_pattern_height, primary.paint.gradient_angle_or_pattern_height);
  // The factor is the limit divided by the alpha of the flat colour, so the flat colour lands on
  // 0.3 and both stops shrink in proportion.
  const float f = 0.3f / primary.color.a;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(paint.colors[i].percentage, primary.paint.colors[i].percentage);
    EXPECT_FLOAT_EQ(paint.colors[i].color.a, primary.paint.colors[i].color.a * f);
    EXPECT_EQ(paint.colors[i].color.h, primary.paint.colors[i].color.h);
  }
  EXPECT_EQ(got.colors.selection_background, with_alpha(primary.color, 0.3f));
  EXPECT_EQ(got.tokens.selection_background.color, got.colors.selection_background);
  // The primary colour itself is not limited.
  EXPECT_EQ(got.tokens.primary_background, primary);
}

TEST(ThemeColorApply, TableActiveCopiesTheListColourBeforeItsLimit) {
  const ThemeColor base = distinct_base();
  // An opaque list-active text: the table copies the opaque token, then is
  // limited on its own to the same colour.
  const Resolved got = resolve(resolve_config(ThemeMode::Light, {{"list.active.background", "#3b82f6"}}), base);
  EXPECT_EQ(got.colors.table_active_background, got.colors.list_active_background);
  // The copied token has alpha 1 and the table's own limit brings it to 0.2, the same value the
  // list reaches.
  EXPECT_FLOAT_EQ(got.colors.table_active_background.a, 0.2f);
  EXPECT_EQ(got.tokens.table_active_background, got.tokens.list_active_background);
}

// The five chart colours are the base blue with its lightness multiplied by 1.4, 1.2, 1, 0.8 and
// 0.6; hue, saturation and the alpha of 0.75 carry over. From 0.8 the first gives 1.12, which
// stays above 1.
TEST(ThemeColorApply, ChartLightnessFactorsAreNotClamped) {
  ThemeColor base{};
  base.base_blue = Hsla{0.6f, 0.9f, 0.8f, 0.75f};
  const Resolved got = resolve(resolve_config(ThemeMode::Light, {}), base);
  const struct {
    F field;
    float lightness;
  } cases[] = {{F::chart_1, 0.8f * 1.4f}, {F::chart_2, 0.8f * 1.2f}, {F::chart_3, 0.8f}, {F::chart_4, 0.8f * 0.8f},
               {F::chart_5, 0.8f * 0.6f}};
  for (const auto& c : cases) {
    const Hsla colour = got.colors[c.field];
    // Exact equality works because the expected lightness comes from the same float
    // multiplication. The decimal literals below need the tolerance of EXPECT_FLOAT_EQ.
    EXPECT_EQ(colour, (Hsla{0.6f, 0.9f, c.lightness, 0.75f})) << resolve_index(c.field);
  }
  EXPECT_FLOAT_EQ(got.colors.chart_1.l, 1.12f);
  EXPECT_FLOAT_EQ(got.colors.chart_5.l, 0.48f);
}

// Resolves one base in both modes, so any difference comes from the rules' light and dark
// fallbacks.
TEST(ThemeColorApply, DarkModeFallbacks) {
  const ThemeColor base = distinct_base();
  const Resolved light = resolve(resolve_config(ThemeMode::Light, {}), base);
  const Resolved dark = resolve(resolve_config(ThemeMode::Dark, {}), base);
  Hsla primary_light = base.primary_background;
  // The active primary is darkened by scaling its lightness, by 0.9 in light mode and by 0.8 in
  // dark mode.
  primary_light.l *= 0.9f;
  Hsla primary_dark = base.primary_background;
  primary_dark.l *= 0.8f;
  EXPECT_EQ(light.colors.primary_active_background, primary_light);
  EXPECT_EQ(dark.colors.primary_active_background, primary_dark);
  EXPECT_EQ(light.colors.group_box_background, base.background.blend(with_alpha(base.secondary_background, 0.4f)));
  EXPECT_EQ(dark.colors.group_box_background, base.background.blend(with_alpha(base.secondary_background, 0.3f)));
  // The two modes use different kinds of fallback here: light takes the background as it is, dark
  // mixes 0.3 of the border with transparent black.
  EXPECT_EQ(light.colors.button_background, base.background);
  EXPECT_EQ(dark.colors.button_background, mix_oklab(base.border, Hsla::transparent_black(), 0.3f));
  Hsla warning = base.base_yellow;
  warning.l *= 0.8f;
  // The dark warning colour is scaled first and then blended over the background, so the order of
  // the two steps matters.
  EXPECT_EQ(dark.colors.warning_active_background, base.background.blend(warning));
  // Fields whose rule has no mode agree.
  EXPECT_EQ(light.colors.link, dark.colors.link);
}

}  // namespace
}  // namespace fendrel_component::theme

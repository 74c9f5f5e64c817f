// The token writer, in its steps, and the preset code colours.
#include "tavrolith_ui/theme/tokens.h"

#include <initializer_list>
#include <memory>
#include <utility>

#include "base/saturate.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_components/theme/theme.h"

namespace tavrolith_ui::theme {

using fendrel::Hsla;
using fendrel::SharedString;
using fendrel_component::highlighter::HighlightTheme;
using fendrel_component::highlighter::SyntaxColors;
using fendrel_component::highlighter::ThemeStyle;
using fendrel_component::theme::ThemeColor;
using C = fendrel_component::theme::ThemeColor;
using S = fendrel_component::highlighter::SyntaxColors;

namespace {

// Turns a palette into a component theme by laying colours down in layers, where a later write to
// the same field wins. write_tokens runs the steps: the common coat goes first, the choice of
// preset decides which steps go over it, and an edited copy of the highlight theme is put in place
// last. The tokens_put helpers spread one colour over a list of fields named by member pointers,
// and syntax fields get theirs through syntax_style. Fields that no step names are left as they
// were, so the theme passed in has to hold usable values already.
Hsla tokens_hex(std::uint32_t rgb) { return fendrel::rgb(rgb).to_hsla(); }

// The list holds pointers to members, so one call gives one colour to many fields. Order within a
// list has no effect, but order between calls does: a field named again later takes the later
// colour.
void tokens_put(ThemeColor& colors, Hsla color, std::initializer_list<Hsla C::*> fields) {
  for (Hsla C::*field : fields)
    colors.*field = color;
}

// The style is built once and assigned whole, which replaces whatever the key held before, not
// just its colour. A key that had no style gets one.
void tokens_put(SyntaxColors& syntax, Hsla color, std::initializer_list<std::optional<ThemeStyle> S::*> keys) {
  const ThemeStyle style = syntax_style(color);
  for (std::optional<ThemeStyle> S::*key : keys)
    syntax.*key = style;
}

// Decides whether write_tokens moves the table head onto the card colour. Sage gives true;
// Viduzevava gives false and so keeps the outer colour that viduzevava_controls put there.
bool tokens_two_tone(ThemeChoice choice) {
  using enum ThemeChoice;
  return choice == Graphite || choice == Cocoa || choice == Sage || choice == Dusk || choice == Cobalt;
}

// 2. The colour tokens every preset sets.
void tokens_write_common(ThemeColor& c, const Palette& p, Hsla pressed) {
  // Every field set in this function is set again by viduzevava_controls, so a change here does
  // not show in that preset.
  tokens_put(c, p.active, {&C::accent_background, &C::button_active_background, &C::secondary_active_background});
  tokens_put(c, p.text,
      {&C::accent_foreground, &C::button_foreground, &C::foreground, &C::popover_foreground, &C::secondary_foreground});
  c.background = p.center;
  c.border = p.border;
  tokens_put(c, p.card, {&C::button_background, &C::muted_background, &C::secondary_background});
  tokens_put(c, p.hover, {&C::button_hover_background, &C::secondary_hover_background});
  tokens_put(c, p.primary, {&C::button_primary_background, &C::primary_background});
  // The pressed colour comes from the caller as its own argument, not from the palette.
  tokens_put(c, pressed, {&C::button_primary_active_background, &C::primary_active_background});
  tokens_put(c, p.on_primary, {&C::button_primary_foreground, &C::primary_foreground});
  tokens_put(c, p.primary_hover, {&C::button_primary_hover_background, &C::primary_hover_background});
  c.danger_background = p.danger;
  c.muted_foreground = p.muted;
  c.popover_background = p.raised;
  c.ring = p.accent;
  // A fifth of full opacity, so the text under a selection still shows through.
  c.selection_background = p.accent.with_alpha(0.2f);
  // The bar's border takes the bar's own colour, so no line appears along its edge.
  tokens_put(c, p.outer, {&C::title_bar_background, &C::title_bar_border});
}

}  // namespace

// Takes the colour to RGB, squeezes the four channels into one 0xrrggbbaa word and reads that word
// back. A channel of 0.5 becomes 127.5, rounds to 128 and returns as 128 / 255, about 0.502.
ThemeStyle syntax_style(Hsla color) {
  // The colour text holds each channel as a byte; reading "#rrggbbaa" back
  // gives the bytes over 255, which is what this builds without the text.
  const fendrel::Rgba rgba = fendrel::rgba_from_hsla(color);
  // Clamps as well as rounds: 1.2 gives 306 and is held at 255, and a slightly negative channel is
  // held at 0. A plain cast of such floats to a byte would be undefined. The result is widened to
  // 32 bits so that the shift by 24 stays in unsigned arithmetic.
  const auto byte = [](float channel) {
    return static_cast<std::uint32_t>(base::saturate_cast<std::uint8_t>(std::round(channel * 255.0f)));
  };
  // Red 1, green 0.5, blue 0 and alpha 1 pack to 0xff8000ff.
  const std::uint32_t packed = byte(rgba.r) << 24 | byte(rgba.g) << 16 | byte(rgba.b) << 8 | byte(rgba.a);
  ThemeStyle style;
  style.color = fendrel::hsla_from_rgba(fendrel::rgba(packed));
  return style;
}

// Has to run after tokens_write_common, since both set the same basic fields and this palette is
// meant to win. The muted background, for one, goes from the card colour to the active colour.
void viduzevava_controls(ThemeColor& c, const Palette& p) {
  tokens_put(c, p.active,
      {&C::accent_background, &C::button_active_background, &C::button_info_active_background,
       &C::button_secondary_active_background, &C::button_warning_active_background, &C::info_active_background,
       &C::list_active_background, &C::muted_background, &C::secondary_active_background, &C::selection_background,
       &C::sidebar_accent_background, &C::skeleton_background, &C::table_active_background,
       &C::warning_active_background, &C::base_blue_light, &C::base_cyan_light, &C::base_green_light,
       &C::base_magenta_light, &C::base_red_light, &C::base_yellow_light});
  tokens_put(c, p.text,
      {&C::accent_foreground, &C::button_foreground, &C::button_info_foreground, &C::button_secondary_foreground,
       &C::button_warning_foreground, &C::group_box_foreground, &C::caret, &C::chart_1, &C::chart_2, &C::chart_3,
       &C::chart_4, &C::chart_5, &C::foreground, &C::info_foreground, &C::popover_foreground,
       &C::secondary_foreground, &C::sidebar_accent_foreground, &C::sidebar_foreground, &C::tab_active_foreground,
       &C::table_head_foreground, &C::table_foot_foreground, &C::warning_foreground});
  tokens_put(c, p.center,
      {&C::accordion_background, &C::background, &C::list_background, &C::tab_bar_background, &C::table_background,
       &C::status_bar_background});
  tokens_put(c, p.border,
      {&C::border, &C::chart_grid, &C::input_border, &C::sidebar_border, &C::table_row_border, &C::window_border});
  tokens_put(c, p.card,
      {&C::button_background, &C::button_secondary_background, &C::group_box_background, &C::secondary_background,
       &C::slider_thumb_background, &C::switch_thumb_background, &C::tab_active_background});
  // Info and warning controls have the same colour at rest and under the pointer; only pressing
  // them moves them to the active colour.
  tokens_put(c, p.hover,
      {&C::button_hover_background, &C::button_info_background, &C::button_info_hover_background,
       &C::button_secondary_hover_background, &C::button_warning_background, &C::button_warning_hover_background,
       &C::info_background, &C::info_hover_background, &C::list_hover_background, &C::secondary_hover_background,
       &C::table_hover_background, &C::warning_background, &C::warning_hover_background});
  // The danger states share one colour, so hovering or pressing such a button does not change its
  // fill.
  tokens_put(c, p.danger,
      {&C::button_danger_background, &C::button_danger_active_background, &C::button_danger_hover_background,
       &C::chart_bearish, &C::danger_background, &C::danger_active_background, &C::danger_hover_background,
       &C::base_blue, &C::base_red});
  tokens_put(c, tokens_hex(0xffffff),
      {&C::button_danger_foreground, &C::button_success_foreground, &C::danger_foreground, &C::success_foreground});
  tokens_put(c, p.primary,
      {&C::button_primary_background, &C::drag_border, &C::list_active_border, &C::primary_background,
       &C::progress_bar_background, &C::ring, &C::sidebar_primary_background, &C::table_active_border});
  // This replaces the caller's pressed colour, so TokenInputs::pressed has no effect on the
  // primary buttons of this preset.
  tokens_put(c, p.accent, {&C::button_primary_active_background, &C::primary_active_background});
  tokens_put(c, p.on_primary, {&C::button_primary_foreground, &C::primary_foreground, &C::sidebar_primary_foreground});
  tokens_put(c, p.primary_hover, {&C::button_primary_hover_background, &C::primary_hover_background});
  tokens_put(c, tokens_hex(0x1f8a65),
      {&C::button_success_background, &C::button_success_active_background, &C::button_success_hover_background,
       &C::chart_bullish, &C::success_background, &C::success_hover_background, &C::success_active_background,
       &C::base_cyan, &C::base_green, &C::base_magenta, &C::base_yellow});
  tokens_put(c, p.outer,
      {&C::description_list_label_background, &C::list_head_background, &C::sidebar_background,
       &C::tab_bar_segmented_background, &C::table_head_background, &C::table_foot_background,
       &C::title_bar_background, &C::title_bar_border, &C::status_bar_border});
  tokens_put(c, tokens_hex(0x5a5852),
      {&C::description_list_label_foreground, &C::link, &C::link_active, &C::link_hover, &C::tab_foreground});
  tokens_put(c, tokens_hex(0xfafaf7), {&C::list_even_background, &C::tab_background, &C::table_even_background});
  tokens_put(c, tokens_hex(0xcfcdc4), {&C::slider_background, &C::switch_background});
  c.muted_foreground = p.muted;
  c.popover_background = p.raised;
  c.drop_target_background = p.primary.with_alpha(0.12f);
  // Alpha 0 keeps the tone but paints nothing, so the track shows what lies under it; the thumb
  // colours come later, from write_tokens.
  c.scrollbar_background = p.center.with_alpha(0);
  c.overlay = p.text.with_alpha(0.3f);
}

void viduzevava_syntax(SyntaxColors& s, const Palette& p) {
  // The text colour first, then the four groups over it.
  const ThemeStyle text = syntax_style(p.text);
  // Walks the key table instead of naming fields, so no style of the copied highlight theme
  // survives. It must run before the groups below, which it would otherwise erase.
  for (const auto& [name, member] : SyntaxColors::keys)
    s.*member = text;
  tokens_put(s, p.muted, {&S::comment, &S::comment_doc, &S::predictive});
  tokens_put(s, tokens_hex(0x5a5852),
      {&S::punctuation, &S::punctuation_bracket, &S::punctuation_delimiter, &S::punctuation_list_marker});
  tokens_put(s, tokens_hex(0x1f8a65),
      {&S::string, &S::string_escape, &S::string_regex, &S::string_special, &S::string_special_symbol,
       &S::link_uri});
}

// There is no base coat here: the lists name 4 + 7 + 3 + 4 + 3 + 4 + 4 + 2 + 10 = 41 keys between
// them. A key added to SyntaxColors must be added to a list as well, or it keeps the style of the
// copied theme.
void preset_syntax(SyntaxColors& s, const PresetSyntax& colors, const Palette& p) {
  tokens_put(s, colors.keyword, {&S::keyword, &S::preproc, &S::tag, &S::tag_doctype});
  tokens_put(s, colors.string,
      {&S::string, &S::string_escape, &S::string_regex, &S::string_special, &S::string_special_symbol,
       &S::text_literal, &S::link_uri});
  tokens_put(s, colors.function, {&S::function, &S::title, &S::label});
  tokens_put(s, colors.type, {&S::type, &S::enum_, &S::constructor, &S::variant});
  tokens_put(s, colors.number, {&S::number, &S::boolean, &S::constant});
  tokens_put(s, colors.comment, {&S::comment, &S::comment_doc, &S::hint, &S::predictive});
  tokens_put(s, colors.property, {&S::property, &S::attribute, &S::variable_special, &S::link_text});
  tokens_put(s, colors.operator_, {&S::operator_, &S::punctuation_special});
  tokens_put(s, p.text,
      {&S::variable, &S::embedded, &S::emphasis, &S::emphasis_strong, &S::primary, &S::text_code_span,
       &S::punctuation, &S::punctuation_bracket, &S::punctuation_delimiter, &S::punctuation_list_marker});
}

void write_tokens(fendrel_component::theme::Theme& theme, const TokenInputs& in) {
  using enum ThemeChoice;
  const Palette& p = in.palette;
  const bool glass_preset = in.choice == TavrolithGlass;
  const bool viduzevava = in.choice == Viduzevava;
  ThemeColor& c = theme.colors;

  // 1. Fonts and sizes.
  theme.font_family = in.family;
  // The glass preset without a kit falls through to the last branch and gets the general monospace
  // font, so a null kit is never read.
  if (glass_preset && in.kit != nullptr)
    theme.mono_font_family = in.kit->fonts.mono;
  else if (viduzevava)
    theme.mono_font_family = SharedString::from_static("JetBrains Mono");
  else
    theme.mono_font_family = SharedString::from_static("DejaVu Sans Mono");
  theme.font_size = fendrel::Pixels(viduzevava ? 14 : 13);
  theme.mono_font_size = fendrel::Pixels(13);
  theme.radius = fendrel::Pixels(6);
  theme.radius_lg = fendrel::Pixels(12);
  theme.shadow = false;

  // 2, 3. The common tokens, then the viduzevava controls over them.
  tokens_write_common(c, p, in.pressed);
  if (viduzevava)
    viduzevava_controls(c, p);
  // 4. Two-tone table heads.
  if (tokens_two_tone(in.choice))
    c.table_head_background = p.card;
  // 5. Glass sliders.
  if (glass_preset && in.kit != nullptr) {
    namespace kit_color = tavrolith_components::theme::color;
    // The common step sets no slider colours, so a glass preset without a kit keeps those the
    // theme came with.
    c.slider_background = in.kit->named(kit_color::track_off);
    c.slider_thumb_background = in.kit->named(kit_color::thumb_off);
  }
  // 6. Scrollbar thumbs: mid grey over the two surfaces of a two-tone
  // palette.
  if (!p.outer_ink) {
    // With no separate outer ink the thumb follows the text colour, going from a tenth to four
    // tenths opacity under the pointer.
    c.scrollbar_thumb_background = p.text.with_alpha(0.1f);
    c.scrollbar_thumb_hover_background = p.text.with_alpha(0.4f);
  } else {
    c.scrollbar_thumb_background = Hsla{0, 0, 0.5f, 0.3f};
    c.scrollbar_thumb_hover_background = Hsla{0, 0, 0.5f, 0.6f};
  }

  // 7. Editor colours, on a copy of the shared highlight theme.
  auto highlight = std::make_shared<HighlightTheme>(
      theme.highlight_theme ? *theme.highlight_theme : *HighlightTheme::default_light());
  // The steps below write through this reference into the copy. Other holders of the shared
  // highlight theme see no change.
  auto& style = highlight->style;
  // The centre tone is the default. A glass palette clears it so that what is behind shows, and
  // this test comes first; Viduzevava uses its own paper tone only while the centre setting is
  // neutral, so a tinted centre still reaches the editor.
  Hsla editor_background = p.center;
  if (p.glass)
    editor_background = Hsla::transparent_black();
  else if (viduzevava && neutral(in.center))
    editor_background = tokens_hex(0xfafaf7);
  style.editor_background = editor_background;
  style.editor_active_line_background = p.card;
  // The gutter follows the editor background here and in the Viduzevava step; otherwise it keeps
  // the highlight theme's colour.
  if (p.glass)
    style.editor_gutter_background = editor_background;
  // 8. Viduzevava's editor and code.
  if (viduzevava) {
    style.editor_foreground = p.text;
    style.editor_line_number = p.muted;
    style.editor_active_line_number = p.text;
    style.editor_gutter_background = editor_background;
    style.editor_invisible = tokens_hex(0xcfcdc4);
    viduzevava_syntax(style.syntax, p);
  }
  // 9. The presets of the tone tables.
  if (in.choice != Tavrolith && !viduzevava && !glass_preset) {
    style.editor_foreground = p.text;
    style.editor_line_number = p.muted;
    style.editor_active_line_number = p.text;
    // A palette without code colours leaves the copied syntax styles alone, though the editor text
    // and line numbers above have changed.
    if (const std::optional<PresetSyntax> code = p.syntax())
      preset_syntax(style.syntax, *code, p);
  }
  // Comes last because the copy was made from the theme's current pointer; until this line the
  // theme still holds its old highlight theme.
  theme.highlight_theme = std::move(highlight);
}

}  // namespace tavrolith_ui::theme

// Rich-text styles resolved over the theme.
#include "fendrel_component/text/style.h"

#include "fendrel/app/app.h"
#include "fendrel_base/theme/theme.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::text::style {

using namespace fendrel;

// Builds the style that the base text view draws with, in two layers. base_text_view_style maps
// the theme onto the base library's style, and resolve_component_style lays a caller's partial
// style over that, reading the global theme on each call. Heading sizes are not stored: the result
// carries a callback that asks heading_font_size for each level.
fendrel::Pixels heading_font_size(const TextViewStyle& style, std::uint8_t level) {
  if (style.heading_size)
    return (*style.heading_size)(level, style.heading_base_size);
  float factor = 1.0f;
  switch (level) {
    case 1: factor = 2.0f; break;
    case 2: factor = 1.5f; break;
    case 3: factor = 1.25f; break;
    case 4: factor = 1.125f; break;
    default: break;
  }
  // With the default base of 14, level 3 gives 14 * 1.25 = 17.5, and level 0 or 6 gives 14.
  return Pixels(style.heading_base_size.value() * factor);
}

fendrel_base::text::TextViewStyle base_text_view_style(const theme::Theme& theme) {
  // What is not assigned below keeps the light default in a dark theme too, so a new field must be
  // set here to follow the theme.
  fendrel_base::text::TextViewStyle base =
      fendrel_base::text::TextViewStyle::from_colors(fendrel_base::theme::ColorTokens::light(), false);
  const theme::ThemeColor& colors = theme.colors;
  base.text_color = colors.foreground;
  base.quote_text_color = colors.muted_foreground;
  base.link_color = colors.link;
  base.selection_color = colors.selection_background;
  base.code_background = colors.muted_background;
  base.rule_color = colors.border;
  const auto rounded = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(theme.radius));
  base.code_block.corner_radii = rounded;
  base.table.corner_radii = rounded;
  base.table_header.background = Fill(colors.table_head_background);
  base.table_header.text.color = colors.table_head_foreground;
  // Cleared first so that nothing from the light defaults survives beside the background.
  base.inline_code = HighlightStyle{};
  base.inline_code.background_color = colors.accent_background;
  base.dark = theme.mode == theme::ThemeMode::Dark;
  return base;
}

namespace {

// An empty slot means "not set" and leaves the theme's value in place.
template <class T>
void text_style_take(std::optional<T>& into, const std::optional<T>& from) {
  if (from)
    into = from;
}

}  // namespace

fendrel_base::text::TextViewStyle resolve_component_style(const TextViewStyle& style, const fendrel::App& app) {
  fendrel_base::text::TextViewStyle resolved = base_text_view_style(theme::Theme::global(app));
  resolved.code_block.refine(style.code_block);
  resolved.table.refine(style.table);
  resolved.table_header.refine(style.table_header);
  resolved.table_cell.refine(style.table_cell);
  HighlightStyle& code = resolved.inline_code;
  // Members are copied one by one, so a new member of HighlightStyle needs its own line here.
  text_style_take(code.color, style.inline_code.color);
  text_style_take(code.font_weight, style.inline_code.font_weight);
  text_style_take(code.background_color, style.inline_code.background_color);
  text_style_take(code.fade_out, style.inline_code.fade_out);
  text_style_take(code.underline, style.inline_code.underline);
  text_style_take(code.strikethrough, style.inline_code.strikethrough);
  text_style_take(code.font_style, style.inline_code.font_style);
  // block_gap has no unset state: a caller who leaves it alone still gets 1.0 here.
  resolved.paragraph_gap = style.block_gap;
  if (style.text_color)
    resolved.text_color = *style.text_color;
  resolved.dark = resolved.dark || style.is_dark;
  // The style is captured by value because the callback outlives this call and the caller's
  // reference.
  return resolved.with_heading([style](std::uint8_t level) {
    StyleRefinement heading;
    heading.text.font_size = AbsoluteLength(heading_font_size(style, level));
    return heading;
  });
}

}  // namespace fendrel_component::text::style

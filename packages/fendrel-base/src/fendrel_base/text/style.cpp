/*
 * Builds text view styles from a theme's colour tokens and compares them field by field. The
 * heading callback sits behind a shared pointer, and equality looks at the pointer, so default
 * styles share one callback while `with_heading` wraps its argument in a new one.
 */
#include "fendrel_base/text/style.h"

#include "fendrel_base/theme/theme.h"

namespace fendrel_base::text {

// One callback for every default style, so that two styles built from equal
// colours compare equal.
static const std::shared_ptr<const HeadingStyle>& text_style_empty_heading() {
  static const std::shared_ptr<const HeadingStyle> heading =
      std::make_shared<const HeadingStyle>([](std::uint8_t) { return fendrel::StyleRefinement(); });
  return heading;
}

TextViewStyle TextViewStyle::from_colors(const theme::ColorTokens& colors, bool dark) {
  TextViewStyle style;
  style.paragraph_gap = 1.0f;
  style.heading = text_style_empty_heading();
  style.inline_code.background_color = colors.accent;
  style.text_color = colors.foreground;
  style.quote_text_color = colors.muted_foreground;
  style.link_color = colors.primary;
  style.selection_color = colors.selection;
  style.code_background = colors.accent;
  style.rule_color = colors.border;
  style.dark = dark;
  return style;
}

TextViewStyle TextViewStyle::with_heading(HeadingStyle heading_style) const {
  TextViewStyle style = *this;
  // Each call allocates, so two styles given the same callback separately compare unequal, while
  // copies of one result stay equal.
  style.heading = std::make_shared<const HeadingStyle>(std::move(heading_style));
  return style;
}

bool operator==(const TextViewStyle& a, const TextViewStyle& b) {
  // A field added to the style has to be compared here as well, or two styles that differ only in
  // it count as equal.
  return a.paragraph_gap == b.paragraph_gap && a.heading == b.heading && a.code_block == b.code_block &&
         a.table == b.table && a.table_header == b.table_header && a.table_cell == b.table_cell &&
         a.inline_code == b.inline_code && a.text_color == b.text_color && a.quote_text_color == b.quote_text_color &&
         a.link_color == b.link_color && a.selection_color == b.selection_color &&
         a.code_background == b.code_background && a.rule_color == b.rule_color && a.dark == b.dark;
}

std::shared_ptr<const TextViewStyle> default_text_view_style() {
  // Built on the first call from the light colours; later calls return the same pointer.
  static const std::shared_ptr<const TextViewStyle> style =
      std::make_shared<const TextViewStyle>(TextViewStyle::from_colors(theme::ColorTokens::light(), false));
  return style;
}

}  // namespace fendrel_base::text

// The component side of rich-text styling: a partial style that a caller
// attaches to a text view, resolved onto the base style that the theme
// gives (`base_text_view_style`, also what the base library's text-view
// defaults hold), and the heading sizes it sets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "fendrel/geometry/pixels.h"
#include "fendrel/style/highlight.h"
#include "fendrel/style/style.h"
#include "fendrel_base/text/style.h"
#include "fendrel_component/highlighter/theme.h"

namespace fendrel {
class App;
}

namespace fendrel_component::theme {
struct Theme;
}

namespace fendrel_component::text::style {

// From a heading level (1 to 6) and the base size to the heading's size.
using HeadingSize = std::function<fendrel::Pixels(std::uint8_t level, fendrel::Pixels base)>;

// Plain value; copies share the highlight theme and the heading-size
// function. Its refinements and inline-code style refine what the theme
// gives; its heading sizes, block gap and highlight theme replace the
// theme's; its dark flag can only switch the dark look on.
struct TextViewStyle {
  std::shared_ptr<const HeadingSize> heading_size;
  std::shared_ptr<const highlighter::HighlightTheme> highlight_theme = highlighter::HighlightTheme::default_light();
  fendrel::StyleRefinement code_block;
  fendrel::StyleRefinement table;
  fendrel::StyleRefinement table_header;
  fendrel::StyleRefinement table_cell;
  fendrel::HighlightStyle inline_code;
  float block_gap = 1.0f;
  fendrel::Pixels heading_base_size{14};
  bool is_dark = false;
  // The colour of the text in place of the theme's foreground; the view
  // sets its colour on its own container, so one set around it does not
  // reach its text.
  std::optional<fendrel::Hsla> text_color;
};

// The size of a heading of `level`: `heading_size` when given, else the
// base size times 2, 1.5, 1.25 or 1.125 for levels 1 to 4 and 1 for any
// other level (also 0).
fendrel::Pixels heading_font_size(const TextViewStyle& style, std::uint8_t level);

// The base style that `theme` gives: the base library's light defaults with
// the theme's text, muted, link, selection, muted background and border
// colours, code blocks and tables rounded by the theme radius, the table
// header in the theme's head colours, inline code on "accent.background"
// only, and dark when the theme is.
fendrel_base::text::TextViewStyle base_text_view_style(const theme::Theme& theme);

// `style` over the current theme's base style: refinements slot by slot
// (the component's settings win), inline code member by member, the
// component's block gap, the dark flag of either, and headings sized by
// `heading_font_size` (setting the text size only).
fendrel_base::text::TextViewStyle resolve_component_style(const TextViewStyle& style, const fendrel::App& app);

}  // namespace fendrel_component::text::style

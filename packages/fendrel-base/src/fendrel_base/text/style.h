// The style set of a rich-text view: spacing between blocks, the refinements
// of headings, code blocks and tables, the inline-code highlight and the
// view's colours, with the default set built from the theme's colour tokens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "fendrel/color/hsla.h"
#include "fendrel/style/highlight.h"
#include "fendrel/style/style.h"

namespace fendrel_base::theme {
struct ColorTokens;
}

namespace fendrel_base::text {

// From a heading level (1 to 6) to the refinement of that heading's box.
using HeadingStyle = std::function<fendrel::StyleRefinement(std::uint8_t level)>;

// Plain value; copies share the heading callback. Compared as a whole: the
// heading callbacks by identity, everything else by value (colours bit for
// bit).
struct TextViewStyle {
  // Rems of space below each block.
  float paragraph_gap = 1.0f;
  // Never null once built by `from_colors`.
  std::shared_ptr<const HeadingStyle> heading;
  // Refinements of code block containers, the table frame (its horizontal
  // overflow chooses the table's scroll layout), the header row and every
  // cell (a white-space setting of no wrapping stops column shrinking).
  fendrel::StyleRefinement code_block;
  fendrel::StyleRefinement table;
  fendrel::StyleRefinement table_header;
  fendrel::StyleRefinement table_cell;
  fendrel::HighlightStyle inline_code;
  // Text of the view, task check boxes and table headers.
  fendrel::Hsla text_color;
  // Text of block quotes.
  fendrel::Hsla quote_text_color;
  fendrel::Hsla link_color;
  // Behind selected text, and the touch handles.
  fendrel::Hsla selection_color;
  // Code blocks, their actions overlay and table header backgrounds.
  fendrel::Hsla code_background;
  // Block-quote bars, thematic breaks and table borders.
  fendrel::Hsla rule_color;
  // Made for a dark theme: the task check mark is drawn black, not white.
  bool dark = false;

  // The default rich-text style over a colour set, colours copied unchanged:
  // text from `foreground`, quotes from `muted_foreground`, links from
  // `primary`, selections from `selection`, code backgrounds (and the inline
  // code highlight's background, its only attribute) from `accent`, rules
  // from `border`; a gap of 1 rem; empty refinements, also for every heading
  // level.
  static TextViewStyle from_colors(const theme::ColorTokens& colors, bool dark);

  // This style with `heading` as its heading callback.
  TextViewStyle with_heading(HeadingStyle heading_style) const;

  friend bool operator==(const TextViewStyle& a, const TextViewStyle& b);
};

// `from_colors` over the light colour set, not dark: what a view and its
// parser start from. One shared instance.
std::shared_ptr<const TextViewStyle> default_text_view_style();

}  // namespace fendrel_base::text

// The edit preview of a file step: the step's button with a hover card that
// shows the first lines of the edit's diff, coloured by kind, and how many
// lines the details hold beyond them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/work/work.h"
#include "fendrel/elements/div.h"
#include "fendrel_component/hover_card/hover_card.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai::messages {

namespace {

using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;

// One diff line on one line, cut with an ellipsis when it is wider than
// the card; its colour tells its kind.
fendrel::AnyElement preview_line(std::string_view line, const tavrolith_ui::theme::Palette& palette) {
  const std::array<fendrel::Hsla, 16> colours = palette.terminal_colors();
  // Context, file headers and empty lines stay in the background.
  fendrel::Hsla colour = palette.muted;
  // The kinds take palette entries 2, 1 and 6, which ANSI terminals number as green, red and cyan.
  switch (diff_line_kind(line)) {
    case DiffLine::Added:
      colour = colours[2];
      break;
    case DiffLine::Removed:
      colour = colours[1];
      break;
    case DiffLine::Hunk:
      colour = colours[6];
      break;
    case DiffLine::Other:
      break;
  }
  fendrel::Div row = fendrel::div();
  fendrel::StyleRefinement& s = row.style();
  // Rows keep their height when the column reaches its maximum, so it scrolls instead of squeezing
  // them. The minimum width of 0 lets a row be narrower than its text, which the ellipsis needs.
  s.flex_shrink = 0.0f;
  s.min_size.width = Length(px(0));
  s.overflow.x = fendrel::Overflow::Hidden;
  s.text.white_space = fendrel::WhiteSpace::Nowrap;
  s.text.text_overflow = fendrel::TextOverflow::truncate(fendrel::SharedString("…"));
  s.text.color = colour;
  // An empty line keeps its height.
  std::string shown = base::unicode::lossy(line);
  if (shown.empty())
    shown = " ";
  return fendrel::into_any_element(std::move(row).child(fendrel::SharedString(std::move(shown))));
}

}  // namespace

// The tripled sign tells file headers from changes: "+int x;" is Added, while "+++ b/x.cpp" is
// Other. A lone "+" is an added empty line.
DiffLine diff_line_kind(std::string_view line) {
  if (line.starts_with('+') && !line.starts_with("+++"))
    return DiffLine::Added;
  if (line.starts_with('-') && !line.starts_with("---"))
    return DiffLine::Removed;
  if (line.starts_with("@@"))
    return DiffLine::Hunk;
  return DiffLine::Other;
}

// total counts the whole diff, not the shown part. The early return covers a preview that holds
// everything and keeps the unsigned subtraction from wrapping; five lines past k_preview_lines
// give "5 more lines in the details".
std::optional<std::string> preview_remainder(std::uint64_t total) {
  if (total <= k_preview_lines)
    return std::nullopt;
  return fmt::format("{} more lines in the details", total - k_preview_lines);
}

// Draws every line of text without cutting it, so the caller passes just the head of the diff, and
// total carries the full line count for the closing note.
fendrel::AnyElement edit_preview_card(fendrel::SharedString id, fendrel::SharedString text, std::uint64_t total,
                                      const fendrel::App& app) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
  fendrel::Div column = fendrel::div();
  {
    fendrel::StyleRefinement& s = column.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Column;
    s.size.width = Length(px(460));
    s.max_size.height = Length(px(280));
    s.overflow.y = fendrel::Overflow::Scroll;
    s.padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(8)));
  }
  column = fendrel_component::styled::popover_style(std::move(column), app);
  // Set after popover_style, so it replaces any background that call gave the column.
  column.style().background = fendrel::Fill(palette.raised);
  column = tavrolith_ui::soft::floating(std::move(column), 12, app);
  {
    fendrel::StyleRefinement& s = column.style();
    s.text.font_size = AbsoluteLength(px(12));
    s.text.font_family = fendrel_component::theme::Theme::global(app).mono_font_family;
  }
  for (std::string_view line : base::unicode::lines(text.view()))
    column.push_child(preview_line(line, palette));
  // Added last, so the note stands below the lines and scrolls with them.
  if (std::optional<std::string> remainder = preview_remainder(total)) {
    fendrel::Div more = fendrel::div();
    more.style().padding.top = DefiniteLength(px(4));
    more.style().text.color = palette.muted;
    column.push_child(fendrel::into_any_element(std::move(more).child(fendrel::SharedString(std::move(*remainder)))));
  }
  return fendrel::into_any_element(tavrolith_ui::soft::soft_scroll(std::move(column).id(fendrel::ElementId(std::move(id))),
                                                                   tavrolith_ui::soft::floating_fade_color(app)));
}

// Without a preview the button is returned bare, with no hover card around it. Both ids derive
// from key: "step" gives "step-preview" for the hover element and "step-hover" for its card, so
// keys must differ between buttons shown together.
fendrel::AnyElement edit_preview(fendrel::SharedString key, std::optional<Preview> preview,
                                 fendrel_component::button::Button button) {
  if (!preview)
    return fendrel::into_any_element(std::move(button));
  const fendrel::SharedString id(fmt::format("{}-preview", key.view()));
  const fendrel::SharedString card_id(fmt::format("{}-hover", key.view()));
  return fendrel::into_any_element(
      fendrel_component::hover_card::HoverCard(fendrel::ElementId(id))
          .trigger(std::move(button))
          .content([id = card_id, text = std::move(preview->head), total = preview->lines](
                       fendrel_base::hover_card::HoverCardState&, fendrel::Window&,
                       fendrel::Context<fendrel_base::hover_card::HoverCardState>& cx) {
            // The handler owns its strings because it can run after edit_preview has returned. It
            // passes copies on rather than moving them out, so a later call can build the card
            // again.
            return edit_preview_card(id, text, total, cx.app());
          }));
}

}  // namespace desktop::ai::messages

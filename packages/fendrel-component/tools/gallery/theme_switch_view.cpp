// The "theme-switch" view. Everything it paints comes from the theme at
// render time: its own page, list rows and toggle from the component theme,
// the scrollbar and the text view from the base library's theme and
// text-view defaults that the theme rebuilds. So one click repaints the
// whole window in the other mode on the next frame. The list starts at the
// top and the scrollbar is always shown, so the first frame is the same
// whenever it is drawn.
#include "theme_switch_view.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using theme::Theme;
using theme::ThemeMode;

// 40 rows of 22 px make 880 px of content for a list 250 px high, so the list overflows and has
// something to scroll. With 11 rows or fewer (242 px) everything would fit.
constexpr std::size_t k_switch_rows = 40;
constexpr float k_switch_row = 22;
constexpr float k_switch_list_width = 220;
constexpr float k_switch_list_height = 250;

// Holds one heading, one paragraph, one table with a header and two body rows, and one fenced
// block, so a theme change shows on each of these kinds of block.
constexpr std::string_view k_switch_document =
    "### Theme tokens\n"
    "\n"
    "The base library follows the component theme.\n"
    "\n"
    "| Token | Light | Dark |\n"
    "|---|---|---|\n"
    "| background | white | near black |\n"
    "| border | grey | dark grey |\n"
    "\n"
    "```\n"
    "Theme::change(ThemeMode::Dark, app);\n"
    "```\n";

Length switch_px(float value) { return Length(px(value)); }

// Sets only family, size and colour; all other fields stay as a default refinement has them. The
// family is read from the theme passed in, so text follows a theme that brings another font.
TextStyleRefinement switch_text(const Theme& theme, Hsla color, float size = 13) {
  TextStyleRefinement text;
  text.font_family = theme.font_family;
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

// The view keeps no copy of the mode or of any colour, so nothing here can disagree with the
// global theme. The scroll handle is a member because render builds new elements each time, and
// the list's position has to outlive them.
struct ThemeSwitchView {
  ScrollHandle list;

  Div render(Window&, Context<ThemeSwitchView>& cx) {
    // These references into the global theme serve only while the elements are being built.
    // Nothing that runs later, such as the click handler, may hold on to them.
    const Theme& theme = Theme::global(cx.app());
    const theme::ThemeColor& c = theme.colors;
    const bool dark = theme.mode == ThemeMode::Dark;
    // The button names the mode it leads to, while the caption beside it names the current one: in
    // dark mode the button reads "Light" and the caption "Default Dark".
    const ThemeMode other = dark ? ThemeMode::Light : ThemeMode::Dark;

    Div label = div().text(switch_text(theme, c.button_primary_foreground)).child(
        SharedString::from_static(dark ? "Light" : "Dark"));
    // The handler copies `other`, since it runs after render has returned and a reference to the
    // local would dangle. It does not notify this view itself; the redraw rests on Theme::change.
    fendrel_base::button::Button toggle =
        fendrel_base::button::button(ElementId::name(SharedString::from_static("theme-toggle")))
            .accessibility_label(SharedString::from_static(dark ? "Switch to the light theme"
                                                                : "Switch to the dark theme"))
            .size(Size<Length>{switch_px(96), switch_px(30)})
            .background(Fill(c.button_primary_background))
            .corner_radii(AbsoluteLength(theme.radius))
            .on_click([other](const ClickEvent&, Window&, App& app) { Theme::change(other, app); })
            .child(std::move(label));

    Div rows = div()
                   .id(ElementId::name(SharedString::from_static("theme-list")))
                   .role(A11yRole::ScrollView)
                   .aria_label(SharedString::from_static("Rows"))
                   .size(Size<Length>{switch_px(k_switch_list_width), switch_px(k_switch_list_height)})
                   .background(Fill(c.list_background))
                   .border_color(c.border)
                   .border_widths(AbsoluteLength(px(1)))
                   .overflow_y_scroll()
                   .track_scroll(list);
    // The stripe counts from 0 and the caption from 1: row 0 gets list_background and reads "Row
    // 1", row 1 gets list_even_background and reads "Row 2".
    for (std::size_t row = 0; row < k_switch_rows; ++row) {
      Div line = div()
                     .size(Size<Length>{Length::automatic(), switch_px(k_switch_row)})
                     .flex_shrink(0.0f)
                     .display(Display::Flex)
                     .align_items(AlignItems::Center)
                     .background(Fill(row % 2 == 0 ? c.list_background : c.list_even_background))
                     .text(switch_text(theme, c.foreground))
                     .child(SharedString(fmt::format("Row {}", row + 1)));
      line.style().padding.left = DefiniteLength(px(8));
      rows.push_child(into_any_element(std::move(line)));
    }
    // The rows and the bar are siblings joined only by the handle `list`. Giving one of them a
    // different handle would leave the bar out of step with the rows.
    Div list_box = div()
                       .child(std::move(rows))
                       .child(fendrel_base::scrollbar::Scrollbar(list)
                                  .id(ElementId::name(SharedString::from_static("theme-list-bar")))
                                  .axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical));
    // Makes this box, and not the page, the frame that absolutely placed children are laid out
    // against.
    list_box.style().position = Position::Relative;

    Div document = div()
                       .size(Size<Length>{switch_px(380), Length::automatic()})
                       .text(switch_text(theme, c.foreground, 14))
                       .child(fendrel_base::text::text_view::TextView::markdown(
                           ElementId::name(SharedString::from_static("theme-document")),
                           SharedString(k_switch_document)));

    // The lower line needs 220 for the list, 24 for the gap and 380 for the document; with 16 of
    // padding on both sides that is 656 px of window width.
    Div page = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(14)))
                   .padding(DefiniteLength(px(16)))
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                   .background(Fill(c.background))
                   .text(switch_text(theme, c.foreground))
                   .child(div()
                              .display(Display::Flex)
                              .align_items(AlignItems::Center)
                              .gap(DefiniteLength(px(12)))
                              .child(std::move(toggle))
                              .child(div()
                                         .text(switch_text(theme, c.muted_foreground))
                                         .child(SharedString::from_static(dark ? "Default Dark" : "Default Light"))))
                   .child(div()
                              .display(Display::Flex)
                              .gap(DefiniteLength(px(24)))
                              .child(std::move(list_box))
                              .child(std::move(document)));
    return page;
  }
};

}  // namespace

// Each call makes a new entity with a scroll handle of its own, so two such views scroll
// independently.
AnyView make_theme_switch_view(App& app) {
  return AnyView(app.new_entity<ThemeSwitchView>([](Context<ThemeSwitchView>&) { return ThemeSwitchView{}; }));
}

}  // namespace fendrel_component::gallery

// The "window-frame" view: the title bar with its tabs and controls, the
// ink and theme switches, and a line on what the frame does.
#include "window_frame_view.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_component/switch.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/title_bar/controls.h"
#include "fendrel_component/title_bar/title_bar.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using theme::Theme;
using theme::ThemeMode;
using title_bar::TitleBar;
using title_bar::TitleBarInk;
using switch_::Switch;

// Draws a title bar with three tabs above two switches. The switches keep no state in the view:
// one sets or removes the application's TitleBarInk global, the other changes the theme, and
// render reads both back to pick the colours and the checked positions. The view itself stores
// just the selected tab, which a click on a tab replaces before asking for a new render.
constexpr std::array<std::string_view, 3> k_frame_tabs = {"Agents", "Terminal", "Notes"};
// The bar's own colour while the ink is on, and the ink that matches it.
constexpr Hsla k_frame_ink_bar{0.6f, 0.45f, 0.32f, 1};
// The last two colours share the bar's hue and saturation and differ from it in lightness alone:
// 0.42 is lighter than the bar's 0.32, 0.24 is darker. The tabs read the same values, so a change
// here alters them too.
constexpr TitleBarInk k_frame_ink{{0, 0, 0.98f, 1}, {0.6f, 0.45f, 0.42f, 1}, {0.6f, 0.45f, 0.24f, 1}};

TextStyleRefinement window_frame_text(const Theme& theme, Hsla color, float size = 13) {
  TextStyleRefinement text;
  text.font_family = theme.font_family;
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

struct WindowFrameView {
  // An index into k_frame_tabs. It is written only by the tabs' click listeners, whose index comes
  // from the loop over that array, so it stays in range. Selecting a tab changes the highlight and
  // nothing else.
  std::size_t selected_tab = 0;

  Div render(Window&, Context<WindowFrameView>& cx) {
    App& app = cx.app();
    const Theme& theme = Theme::global(app);
    const theme::ThemeColor& c = theme.colors;
    // The ink counts as on when the global exists at all; its value is not looked at.
    const bool inked = app.has_global<TitleBarInk>();
    const bool dark = theme.mode == ThemeMode::Dark;

    TitleBar bar;
    // With the ink off the background is left unset here, so the title bar keeps its own.
    if (inked)
      bar.style().background = Fill(k_frame_ink_bar);
    for (std::size_t i = 0; i < k_frame_tabs.size(); ++i) {
      const bool selected = i == selected_tab;
      const Hsla ink = inked ? k_frame_ink.foreground : c.foreground;
      Div label = div().text(window_frame_text(theme, ink)).child(SharedString::from_static(k_frame_tabs[i]));
      // The id joins a shared name with the index, so each tab has an id of its own. The buttons
      // refuse the focus, so a click on a tab does not take it from elsewhere.
      auto tab = fendrel_base::button::button(ElementId::named_integer(SharedString::from_static("frame-tab"), i))
                     .focusable(false)
                     .accessibility_label(SharedString::from_static(k_frame_tabs[i]))
                     .size(Size<Length>{Length(px(96)), Length(px(26))})
                     .display(Display::Flex)
                     .align_items(AlignItems::Center)
                     .justify_content(AlignContent::Center)
                     .corner_radii(AbsoluteLength(theme.radius))
                     .on_click(cx.listener<ClickEvent>([i](WindowFrameView& view, const ClickEvent&, Window&,
                                                           Context<WindowFrameView>& cx) {
                       // The listener captures the index by value, since it runs long after the
                       // loop variable is gone.
                       view.selected_tab = i;
                       cx.notify();
                     }))
                     .child(std::move(label));
      // Inside auto(...) the button is moved into a temporary before the setter runs. The
      // assignment then has a separate object as its source, and does not move the button onto
      // itself if the setter returns a reference. The bar is rebuilt in the same way below.
      if (selected)
        tab = auto(std::move(tab)).background(Fill(inked ? k_frame_ink.hover_background : c.secondary_hover_background));
      bar = auto(std::move(bar)).child(into_any_element(std::move(tab)));
    }
    // The tabs sit at the row's start, the rest of the bar is for dragging.
    bar = auto(std::move(bar)).child(into_any_element(div().flex_grow(1.0f)));

    Div switches = div()
                       .display(Display::Flex)
                       .flex_direction(FlexDirection::Column)
                       .gap(DefiniteLength(px(12)))
                       .padding(DefiniteLength(px(16)))
                       .text(window_frame_text(theme, c.foreground))
                       .child(into_any_element(
                           Switch("frame-ink")
                               .label("Ink on the title bar")
                               .accessibility_label(SharedString::from_static("Ink on the title bar"))
                               .checked(inked)
                               .on_change([](const bool& on, Window&, App& app) {
                                 // The global belongs to the whole application, so the ink is not
                                 // limited to this window. The has_global test keeps the removal
                                 // from running when there is nothing to remove.
                                 if (on)
                                   app.set_global(k_frame_ink);
                                 else if (app.has_global<TitleBarInk>())
                                   app.remove_global<TitleBarInk>();
                               })))
                       .child(into_any_element(
                           Switch("frame-theme")
                               .label("Dark theme")
                               .accessibility_label(SharedString::from_static("Dark theme"))
                               .checked(dark)
                               .on_change([](const bool& on, Window&, App& app) {
                                 // Takes the wanted mode from the switch's new value instead of
                                 // flipping the current one, so a repeated event with the same
                                 // value asks for the same theme.
                                 Theme::change(on ? ThemeMode::Dark : ThemeMode::Light, app);
                               })))
                       .child(SharedString::from_static(
                           "Drag the bar to move the window, double-click it to maximise, drag an edge to resize."));

    Div page = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))});
    // The page is a column, so the bar has to go in first to be at the top.
    page.push_child(into_any_element(std::move(bar)));
    page.push_child(into_any_element(std::move(switches)));
    return page;
  }
};

}  // namespace

// The global outlives the view that set it, so without the removal an ink left on by an earlier
// view would still colour this one.
AnyView make_window_frame_view(App& app) {
  // The ink is the view's own setting: it starts off in every window.
  if (app.has_global<TitleBarInk>())
    app.remove_global<TitleBarInk>();
  return AnyView(app.new_entity<WindowFrameView>([](Context<WindowFrameView>&) { return WindowFrameView{}; }));
}

}  // namespace fendrel_component::gallery

// The "controls" view: the kit's switches in every size, look and forced
// state, segmented controls in each width mode, menu rows, icon and
// primary buttons, key caps, chevrons that open and close, a column
// divider and copy buttons. Every control is named for assistive
// technology and prints its changes on standard output.
#include "kit_gallery_views.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/segmented/segmented.h"
#include "tavrolith_components/switch_/switch.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::gallery {

namespace {

using namespace fendrel;
using tavrolith_components::ControlSize;
using tavrolith_components::ControlState;
using tavrolith_components::segmented::SegmentedControl;
using tavrolith_components::segmented::SegmentWidth;
using tavrolith_components::switch_::Switch;
namespace ui = tavrolith_ui::components;

// Flushes after each line because standard output is usually buffered in blocks when it goes to a
// pipe. Without the flush, a program reading along would see the changes late.
void controls_print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

TextStyleRefinement controls_caption(Hsla color) {
  TextStyleRefinement text;
  text.font_family = SharedString::from_static("DejaVu Sans");
  text.font_size = AbsoluteLength(px(11));
  text.color = color;
  return text;
}

Div controls_row() { return div().display(Display::Flex).align_items(AlignItems::Center).gap(DefiniteLength(px(10))); }

// A static element named for assistive technology.
Div controls_named(Div element, const char* name) {
  return std::move(element).id(ElementId(SharedString::from_static(name))).role(A11yRole::Group).aria_label(
      SharedString::from_static(name));
}

// The key does three jobs: it is the holder's id, the copy button's key and the start of both the
// printed line and the inner button's id. Two copy buttons therefore need different keys.
Div controls_copy(const char* key, const char* text, const char* label) {
  const std::string line = fmt::format("{} copied", key);
  return div()
      .id(ElementId(SharedString::from_static(key)))
      .on_click([line](const ClickEvent&, Window&, App&) { controls_print(line); })
      .child(ui::CopyButton(key, text, ui::icon_button(SharedString(fmt::format("{} button", key)), label, ui::Symbol::Copy)));
}

// What the user has changed, kept outside the elements because these are built anew on each
// render. Handlers write here, and the next render reads it.
struct ControlsState {
  // Entries 0 to 4 belong to the sizes and entry 5 to the standard look.
  std::array<bool, 16> switches{};
  // One pick for each segmented control, in the order of the widths array in render. Nullopt means
  // that nothing is selected, which is how the third control starts.
  std::array<std::optional<std::size_t>, 4> picks{std::size_t{0}, std::size_t{1}, std::nullopt, std::size_t{2}};
  std::array<bool, 2> chevrons{true, false};
  // An index into the menu rows, so "Open project" is checked at first.
  std::size_t menu_choice = 1;
};

struct ControlsView {
  // Shared, because the handlers outlive the render call that creates them. They hold a copy of
  // this pointer rather than a reference to the view.
  std::shared_ptr<ControlsState> state = std::make_shared<ControlsState>();

  Div render(Window&, Context<ControlsView>& cx) {
    App& app = cx.app();
    const theme::Palette& p = app.global<theme::Palette>();
    const Hsla base = p.dark ? Hsla::black() : Hsla::white();
    // Layered from the bottom up: the base for the mode, then the outer colour, then the centre.
    // Changing the nesting would change the resulting page colour.
    const Hsla page = tavrolith_components::kit::over(p.center, tavrolith_components::kit::over(p.outer, base));
    const EntityId view = cx.entity_id();
    std::shared_ptr<ControlsState> s = state;
    // Asks for a new render of this view. The handlers store the change first and then call this;
    // without it the controls would go on showing the values of the last render.
    auto redraw = [view](App& app) { app.notify(view); };

    // Switches: every size in the compact look, then the standard look, then
    // the forced states.
    Div switches = controls_row();
    // Names and ControlSize values are paired by position through the cast below, so this list has
    // to keep the order of the enum.
    constexpr const char* k_sizes[] = {"XSmall", "Small", "Medium", "Large", "XLarge"};
    for (int i = 0; i < 5; ++i) {
      const std::string name = fmt::format("switch {}", k_sizes[i]);
      switches = auto(std::move(switches))
                     .child(Switch(ElementId(SharedString(name)), s->switches[i])
                                .label(SharedString(name))
                                .hide_label()
                                .size(static_cast<ControlSize>(i))
                                .on_toggle([s, i, name, redraw](bool on, Window&, App& app) {
                                  // The control does not keep the new value for the view: it
                                  // reports it, and the switch shows it because the next render
                                  // passes this entry back in.
                                  s->switches[i] = on;
                                  controls_print(fmt::format("{} {}", name, on ? "on" : "off"));
                                  redraw(app);
                                }));
    }
    switches = auto(std::move(switches))
                   .child(Switch(ElementId("switch standard"), s->switches[5])
                              .label(SharedString("Standard"))
                              .description(SharedString("the bordered look"))
                              .standard()
                              .on_toggle([s, redraw](bool on, Window&, App& app) {
                                s->switches[5] = on;
                                controls_print(fmt::format("switch standard {}", on ? "on" : "off"));
                                redraw(app);
                              }));
    Div states = controls_row();
    // Also paired with ControlState by position. The loops make 2 looks x 5 states x 2 values, 20
    // switches in all.
    constexpr const char* k_states[] = {"Idle", "Hovered", "Pressed", "Focused", "Disabled"};
    for (int look = 0; look < 2; ++look)
      for (int i = 0; i < 5; ++i)
        for (const bool on : {false, true}) {
          // Look, state and value together make each name unique, as in "standard Hovered on", and
          // the name is also the element's id.
          const std::string name = fmt::format("{} {} {}", look ? "standard" : "compact", k_states[i], on ? "on" : "off");
          // No toggle handler: the value comes from the loop, so these switches display a fixed
          // state and print nothing.
          Switch sw = Switch(ElementId(SharedString(name)), on).label(SharedString(name)).hide_label().state(
              static_cast<ControlState>(i));
          if (look)
            sw = auto(std::move(sw)).standard();
          states = auto(std::move(states)).child(std::move(sw));
        }

    // Segmented controls in the four width modes.
    Div segmented = div().display(Display::Flex).flex_direction(FlexDirection::Column).gap(DefiniteLength(px(8)));
    const std::vector<SharedString> two{SharedString("Dark"), SharedString("Light")};
    const std::vector<SharedString> three{SharedString("Outer panels"), SharedString("Center panel"),
                                          SharedString("Cards")};
    const std::array<std::pair<const char*, SegmentWidth>, 4> widths{
        std::pair{"Fixed 160", SegmentWidth::fixed(160)}, std::pair{"Fixed 320", SegmentWidth::fixed(320)},
        std::pair{"Fit", SegmentWidth::fit()}, std::pair{"Fill", SegmentWidth::fill()}};
    for (std::size_t k = 0; k < widths.size(); ++k) {
      const std::string name = widths[k].first;
      // The first control has two segments and the others three, so its pick has to stay below 2.
      // The handler captures name and k by value because both end with this loop pass.
      SegmentedControl c(ElementId(SharedString(fmt::format("segmented {}", k))), k == 0 ? two : three);
      c = auto(std::move(c)).width(widths[k].second).label(SharedString(name)).on_pick(
          [s, k, name, redraw](std::size_t i, Window&, App& app) {
            s->picks[k] = i;
            controls_print(fmt::format("segmented {} picked {}", name, i));
            redraw(app);
          });
      // Selected is called only when there is a pick, so the control without one is drawn with no
      // chosen segment.
      if (s->picks[k])
        c = auto(std::move(c)).selected(*s->picks[k]);
      Div holder = div();
      // Each control sits in a box of definite width, so the width modes can be compared. The last
      // one, Fill, gets 360 pixels and the others 400.
      holder.style().size.width = Length(px(k == 3 ? 360 : 400));
      segmented = auto(std::move(segmented)).child(std::move(holder).child(std::move(c)));
    }

    // Menu rows with and without detail and check.
    Div menu = div().display(Display::Flex).flex_direction(FlexDirection::Column).size(
        Size<Length>{Length(px(260)), Length::automatic()});
    const std::array<std::pair<const char*, const char*>, 3> rows{
        std::pair{"New thread", ""}, std::pair{"Open project", "~/work/tavrolith"}, std::pair{"Snooze", "until tomorrow"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::optional<SharedString> detail;
      // Tests the first character, so an empty text leaves detail unset instead of passing on an
      // empty string.
      if (*rows[i].second)
        detail = SharedString::from_static(rows[i].second);
      const std::string label = rows[i].first;
      menu = auto(std::move(menu)).child(
          ui::menu_item(std::pair<const char*, std::size_t>("menu row", i), SharedString(label), detail,
                        s->menu_choice == i, app)
              .on_click([s, i, label, redraw](const ClickEvent&, Window&, App& app) {
                // One index for the whole menu: storing it checks this row and unchecks the
                // previous one, since each row compares itself with it on the next render.
                s->menu_choice = i;
                controls_print(fmt::format("menu row {} chosen", label));
                redraw(app);
              }));
    }

    // Buttons, key caps, chevrons and copy buttons.
    Div small = controls_row();
    // These two buttons just print and change no state, so they need no redraw. The key caps have
    // no handler and are wrapped by controls_named to get an id and a label.
    small = auto(std::move(small))
                .child(ui::icon_button("icon search", "Search", ui::Symbol::Search)
                           .on_click([](const ClickEvent&, Window&, App&) { controls_print("icon button Search clicked"); }))
                .child(ui::primary_button("primary open", "Open folder").on_click([](const ClickEvent&, Window&, App&) {
                  controls_print("primary button Open folder clicked");
                }))
                .child(controls_named(ui::keycap("⌘K", app), "keycap command K"))
                .child(controls_named(ui::keycap("", app), "keycap empty"))
                .child(controls_named(ui::keycap("Ctrl Shift P", app), "keycap control shift P"));
    // The bound matches the two entries of the chevrons array.
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string name = fmt::format("chevron {}", i);
      small = auto(std::move(small)).child(
          div()
              .id(ElementId(SharedString(name)))
              .role(A11yRole::Button)
              .aria_label(SharedString(name))
              .aria_expanded(s->chevrons[i])
              .on_click([s, i, name, redraw](const ClickEvent&, Window&, App& app) {
                // Flipped before printing, so the line reports the new state: the first chevron
                // starts open and prints "chevron 0 closed" on its first click.
                s->chevrons[i] = !s->chevrons[i];
                controls_print(fmt::format("{} {}", name, s->chevrons[i] ? "open" : "closed"));
                redraw(app);
              })
              .child(ui::disclosure_chevron(SharedString(name), s->chevrons[i], ui::icon(ui::Symbol::ChevronRight), app)));
    }
    // The copy buttons keep their own click; the holder around each hears
    // it too and prints it.
    small = auto(std::move(small))
                .child(controls_copy("copy one", "The first copied text", "Copy the first text"))
                .child(controls_copy("copy two", "Zweiter Text ✓", "Copy the second text"));

    // A column divider at x = 240 of a positioned box.
    Div columns = div().position(Position::Relative).size(Size<Length>{Length(px(480)), Length(px(40))});
    columns.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    columns.style().border_color = p.border;
    columns = auto(std::move(columns))
                  .id("divider area")
                  .role(A11yRole::Group)
                  .aria_label(SharedString("divider area"))
                  .on_drag_move<ui::SidebarDivider>([](const DragMoveEvent<ui::SidebarDivider>& e, Window&, App&) {
                    // Prints the pointer's x and stores nothing. The divider is built with the
                    // constant 240 on each render, so a drag does not move it. The listener is
                    // typed by SidebarDivider, so drags carrying another type do not reach it.
                    controls_print(fmt::format("divider dragged to {}", e.event.position.x.value()));
                  })
                  .child(ui::column_divider<ui::SidebarDivider>("sidebar divider", 240, app));

    // The sections are moved into the root in the order they appear on the page, and none of them
    // may be used after this.
    return div()
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(12)))
        .padding(DefiniteLength(px(16)))
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(page))
        .text(controls_caption(p.text))
        .child(std::move(switches))
        .child(std::move(states))
        .child(std::move(segmented))
        .child(std::move(menu))
        .child(std::move(small))
        .child(std::move(columns));
  }
};

}  // namespace

// Each call creates an entity with a ControlsState of its own, so two such views do not share
// their switches or picks.
AnyView make_controls_view(App& app) {
  return AnyView(app.new_entity<ControlsView>([](Context<ControlsView>&) { return ControlsView{}; }));
}

}  // namespace tavrolith_ui::gallery

// The mode rail at the window's side: a button per mode, the light and dark
// switch and the settings button.
#include <utility>

#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::shell {

using namespace commands;
using namespace fendrel;
namespace kit = tavrolith_ui::components;
using tavrolith_ui::theme::ThemeChoice;

namespace {

using RailCx = Context<Desktop>;

// Fixes the icon at 20 by 20; in the 36 square of rail_button that leaves 8 on each side when
// centred.
kit::Icon rail_icon(kit::Symbol symbol) {
  kit::Icon out = kit::icon(symbol);
  view_style::width(out.style(), 20);
  view_style::height(out.style(), 20);
  return out;
}

void rail_set_mode(Desktop& desktop, Mode mode, Window& window, RailCx& cx) { desktop.set_mode(mode, window, cx); }

}  // namespace

// The common start of the mode, appearance and settings buttons. The 36 by 36 set at the end is
// only a default: mode_rail sets its own sizes on the returned button, and must do so after this
// call.
kit::Button rail_button(SharedString id, std::string_view label, std::string_view command, kit::Symbol icon,
                        const App& app) {
  // The tool tip shows the keys beside the name; a reader hears the name,
  // and the keys as the press's binding.
  kit::Button button = kit::Button(ElementId(std::move(id)))
                           .ghost()
                           .tooltip(shortcuts::with_hint(label, command, app))
                           .accessibility_label(SharedString(label))
                           .rounded(fendrel_component::button::ButtonRounded::custom(px(6)));
  // A command without keys yields no hint, and the button then carries no shortcut.
  if (std::optional<std::string> keys = shortcuts::hint(command, app))
    button = auto(std::move(button)).keyboard_shortcut(SharedString(std::move(*keys)));
  button = auto(std::move(button)).child(rail_icon(icon));
  view_style::width(button.style(), 36);
  view_style::height(button.style(), 36);
  return button;
}

// Builds the rail from top to bottom: a space that can shrink, the mode buttons, a growing spacer,
// the appearance switch where there is a choice, and the settings button. It reads the current
// mode and settings_open on each build, and its click handlers go back through the Desktop entity
// to change them.
AnyElement Desktop::mode_rail(Window& window, RailCx& cx) {
  const App& app = cx.app();
  // Without a global palette a default one stands in, so that the reads below stay valid. The flag
  // then keeps its colours off the rail's background and the buttons' fill and text.
  const bool has_palette = app.has_global<tavrolith_ui::theme::Palette>();
  const tavrolith_ui::theme::Palette palette =
      has_palette ? app.global<tavrolith_ui::theme::Palette>() : tavrolith_ui::theme::Palette{};
  const tavrolith_ui::theme::Palette outer = palette.on_outer();
  // A height exactly at the limit still gets the roomy layout. Compact rows are 30 high with gaps
  // of 2, against 48 and 12.
  const bool compact = window.viewport_size().height.value() < k_compact_height;
  const float row_height = compact ? 30.0f : 48.0f;

  Div rail = div();
  view_style::column(rail.style());
  rail.style().align_items = AlignItems::Center;
  view_style::width(rail.style(), k_rail_width);
  rail.style().size.height = Length(relative(1));
  rail.style().flex_shrink = 0.0f;
  if (has_palette)
    rail.style().background = Fill(outer.outer);
  rail.style().padding.bottom = DefiniteLength(px(compact ? 8 : 16));
  const float gap = compact ? 2.0f : 12.0f;
  view_style::gap(rail.style(), gap);
  // The 22 above the first item, as a space that gives way: in the smallest
  // window at twice the zoom the compact rail is taller than the room under
  // the title bar, and the foot's settings button would be cut by the
  // window's edge. The items themselves keep their heights.
  Div top = div();
  // The column adds its own gap after this space, so the gap is taken off here: 20 + 2 when
  // compact, 10 + 12 otherwise, 22 both times.
  view_style::height(top.style(), 22.0f - gap);
  top.style().min_size.height = Length(px(0));
  top.style().flex_shrink = 1.0f;
  rail = auto(std::move(rail)).child(std::move(top));

  for (std::size_t i = 0; i < k_mode_count; ++i) {
    // The cast relies on the modes being numbered from 0 without holes up to k_mode_count.
    const ModeFacts& facts = mode_facts(static_cast<Mode>(i));
    // While the settings page is open no mode counts as selected, although mode keeps its value.
    // Together with the settings button's own test this leaves one selected tab at a time.
    const bool selected = facts.mode == mode && !settings_open;
    kit::Button button =
        rail_button(SharedString::from_static(facts.rail_id), facts.label, facts.command, facts.icon, app);
    button = kit::outer_button::on_outer(std::move(button), app);
    // The rail is the window's choice of page, which a reader hears as
    // tabs with the current one selected, as the settings sections are.
    button = auto(std::move(button))
                 .rounded(fendrel_component::button::ButtonRounded::custom(px(10)))
                 .role(fendrel_component::button::ButtonRole::named(A11yRole::Tab))
                 .selected(selected);
    // Replaces the 36 from rail_button: the button fills its item, whose height is row_height.
    button.style().size.height = Length(relative(1));
    // A copy for the handler, so each button keeps the mode of its own turn of the loop.
    const Mode target = facts.mode;
    button = auto(std::move(button))
                 .on_click(Window::listener_for<ClickEvent>(
                     cx.entity(), [target](Desktop& d, const ClickEvent&, Window& w, RailCx& dcx) {
                       rail_set_mode(d, target, w, dcx);
                     }));
    Div item = div();
    // Makes the item the frame that the absolute insets of the join and the corners below are
    // measured from.
    item.style().position = Position::Relative;
    item.style().size.width = Length(relative(1));
    view_style::height(item.style(), row_height);
    item.style().flex_shrink = 0.0f;
    view_style::row(item.style());
    if (selected) {
      // The selected button starts at the item's left edge and is 56 wide with 8 of padding; the
      // others are 48 wide after a margin of 8. Both end at 56, so change these numbers together.
      view_style::width(button.style(), 56);
      button.style().padding.left = DefiniteLength(px(8));
      if (has_palette) {
        button.style().background = Fill(palette.center);
        button.style().text.color = palette.text;
      }
      Div join = div();
      // Out of the row's flow, so the join and the corners take no width from the button. From 8
      // on, 56 wide, it reaches 64, which is 8 past the button's right edge.
      join.style().position = Position::Absolute;
      join.style().inset.left = Length(px(8));
      join.style().inset.top = Length(px(0));
      view_style::width(join.style(), 56);
      join.style().size.height = Length(relative(1));
      Div above = div();
      above.style().position = Position::Absolute;
      above.style().inset.left = Length(px(8));
      // Minus 10 with a height of 10 puts the corner directly above the item, touching its top
      // edge; the one below mirrors it. In the roomy layout both stay within the gap of 12 between
      // rows.
      above.style().inset.top = Length(px(-10));
      view_style::width(above.style(), 10);
      view_style::height(above.style(), 10);
      Div below = div();
      below.style().position = Position::Absolute;
      below.style().inset.left = Length(px(8));
      below.style().inset.bottom = Length(px(-10));
      view_style::width(below.style(), 10);
      view_style::height(below.style(), 10);
      item = auto(std::move(item))
                 .child(std::move(join).child(kit::panel_join(2, app)))
                 .child(std::move(above).child(kit::concave_corner(2, palette.center)))
                 .child(std::move(below).child(kit::concave_corner(0, palette.center)));
    } else {
      view_style::width(button.style(), 48);
      button.style().margin.left = Length(px(8));
      if (has_palette)
        button.style().text.color = outer.muted;
    }
    rail = auto(std::move(rail)).child(std::move(item).child(std::move(button)));
  }

  Div spacer = div();
  // Takes up whatever height is left and so pushes the buttons after it to the rail's foot; with
  // no height left it shrinks to nothing.
  spacer.style().flex_grow = 1.0f;
  rail = auto(std::move(rail)).child(std::move(spacer));

  // Where the palette's choice fixes the appearance there is nothing to switch, and the button is
  // left out altogether.
  if (!fixed_appearance(palette.choice)) {
    const bool dark = palette.dark;
    // Label and icon name the appearance a press leads to, not the present one: dark shows the
    // sun. The id stays the same in both states.
    kit::Button toggle =
        rail_button(SharedString::from_static("toggle-theme"),
                    dark ? "Switch to light appearance" : "Switch to dark appearance", "toggle-dark-mode",
                    dark ? kit::Symbol::Sun : kit::Symbol::Moon, app);
    toggle = kit::outer_button::on_outer(std::move(toggle), app);
    // Only the height follows the compact layout; the width stays at the 36 from rail_button.
    view_style::height(toggle.style(), compact ? 30 : 36);
    toggle.style().flex_shrink = 0.0f;
    toggle = auto(std::move(toggle))
                 .on_click(Window::listener_for<ClickEvent>(
                     cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, RailCx& dcx) { d.toggle_dark(w, dcx); }));
    rail = auto(std::move(rail)).child(std::move(toggle));
  }

  kit::Button open_settings =
      rail_button(SharedString::from_static("open-settings"), "Settings", "open-settings", kit::Symbol::Settings, app);
  open_settings = kit::outer_button::on_outer(std::move(open_settings), app);
  // The settings page is the rail's sixth page: a tab, selected while open.
  open_settings = auto(std::move(open_settings))
                      .role(fendrel_component::button::ButtonRole::named(A11yRole::Tab))
                      .selected(settings_open);
  // Otherwise the 36 from rail_button stands.
  if (compact)
    view_style::height(open_settings.style(), 30);
  open_settings.style().flex_shrink = 0.0f;
  open_settings = auto(std::move(open_settings))
                      .on_click(Window::listener_for<ClickEvent>(
                          cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, RailCx& dcx) {
                            d.show_settings(w, dcx);
                          }));
  rail = auto(std::move(rail)).child(std::move(open_settings));
  // The list role here is the counterpart of the tab role on the mode and settings buttons; the
  // appearance switch is in the same container but is no tab.
  return into_any_element(std::move(rail).id(ElementId(SharedString::from_static("mode-rail"))).role(A11yRole::TabList));
}

}  // namespace desktop::shell

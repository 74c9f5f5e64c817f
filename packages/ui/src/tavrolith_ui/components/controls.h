// The kit's small building blocks that the pages use over and over: menu
// rows with a detail line and a check mark, square icon buttons, the pill
// primary button, key caps, disclosure chevrons that turn on the kit's
// spring, the shimmering working text, the draggable column divider,
// captions, the icon of a symbol and the mascot of a name.
//
// Threading: main-thread-only, while a view renders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/animation.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/img.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/view/view.h"
#include "fendrel/window/element_id.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/icon/icon.h"
#include "tavrolith_ui/components/symbol.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::components {

using fendrel_component::button::Button;
using fendrel_component::icon::Icon;

// The id and text forms the builders take.
namespace convert {
inline fendrel::ElementId element_id(fendrel::ElementId id) { return id; }
inline fendrel::ElementId element_id(const fendrel::SharedString& name) { return fendrel::ElementId(name); }
inline fendrel::ElementId element_id(const char* name) {
  return fendrel::ElementId(fendrel::SharedString::from_static(name));
}
inline fendrel::ElementId element_id(std::pair<const char*, std::size_t> named) {
  return fendrel::ElementId::named_integer(fendrel::SharedString::from_static(named.first), named.second);
}
inline fendrel::SharedString text(fendrel::SharedString text) { return text; }
inline fendrel::SharedString text(std::string text) { return fendrel::SharedString(std::move(text)); }
inline fendrel::SharedString text(const char* text) { return fendrel::SharedString::from_static(text); }
}  // namespace convert

// "icons/<stem>.svg", 17 × 17; "claude-mark" in its own terracotta.
Icon icon(Symbol symbol);

// One menu row: the label, a smaller detail line under it when given (the
// row is then 52 high instead of 34), and a check mark in a trailing slot
// that is always reserved. Every row is a menu item to a reader; a selected
// row has the hover fill and reads as checked, any other reads as a plain
// command, so a caller whose rows are all choices names them (radio buttons
// with their selected state). The caller adds the click handler.
Button menu_row(fendrel::ElementId id, fendrel::SharedString label, std::optional<fendrel::SharedString> detail,
                bool selected, const fendrel::App& cx);
template <class Id, class Label>
Button menu_item(Id id, Label label, std::optional<fendrel::SharedString> detail, bool selected,
                 const fendrel::App& cx) {
  return menu_row(convert::element_id(std::move(id)), convert::text(std::move(label)), std::move(detail), selected,
                  cx);
}

// A 36 × 36 ghost button showing the symbol, named by its tooltip and its
// accessible label.
Button icon_button_of(fendrel::ElementId id, fendrel::SharedString label, Symbol symbol);
template <class Id, class Label>
Button icon_button(Id id, Label label, Symbol symbol) {
  return icon_button_of(convert::element_id(std::move(id)), convert::text(std::move(label)), symbol);
}

// The pill-shaped primary action with the folder icon and a label.
Button primary_button_of(fendrel::ElementId id, fendrel::SharedString label);
template <class Label>
Button primary_button(const char* id, Label label) {
  return primary_button_of(convert::element_id(id), convert::text(std::move(label)));
}

// A small chip holding a key or shortcut text.
fendrel::Div keycap_of(fendrel::SharedString text, const fendrel::App& cx);
template <class Text>
fendrel::Div keycap(Text text, const fendrel::App& cx) {
  return keycap_of(convert::text(std::move(text)), cx);
}

// The icon turned a quarter turn clockwise when open, on the kit's spring
// keyed by `id`; a chevron first shown open is drawn open at once.
fendrel::SpringAnimationElement<Icon> disclosure_chevron_of(fendrel::SharedString id, bool open, Icon icon,
                                                           const fendrel::App& cx);
template <class Id>
fendrel::SpringAnimationElement<Icon> disclosure_chevron(Id id, bool open, Icon icon, const fendrel::App& cx) {
  return disclosure_chevron_of(convert::text(std::move(id)), open, std::move(icon), cx);
}

// The text with the moving shimmer, in the primary text colour.
fendrel::Div working_text_of(fendrel::SharedString text, const fendrel::App& cx);
template <class Text>
fendrel::Div working_text(Text text, const fendrel::App& cx) {
  return working_text_of(convert::text(std::move(text)), cx);
}

// The drag payload of the sidebar dividers; also the view under the pointer
// while dragging, which draws nothing. Plain value.
struct SidebarDivider {
  fendrel::Empty render(fendrel::Window&, fendrel::Context<SidebarDivider>&) { return {}; }
};

// The 8-wide hit zone of a column divider at `x` (a value that is not a
// finite number counts as 0), its hover colour, and its resize cursor.
fendrel::Stateful<fendrel::Div> divider_zone(const char* id, float x, const fendrel::App& cx);

// The thin divider between a sidebar and the content beside it, centred on
// `x` from the positioned parent's left edge: invisible until hovered, with
// the left-right resize cursor; dragging it carries a `Payload` that the
// owning page listens for.
template <class Payload>
fendrel::Stateful<fendrel::Div> column_divider(const char* id, float x, const fendrel::App& cx) {
  fendrel::Div zone = divider_zone(id, x, cx);
  return fendrel::Stateful<fendrel::Div>(std::move(zone).on_drag(
      Payload{}, [](const Payload& payload, fendrel::Point<fendrel::Pixels>, fendrel::Window&, fendrel::App& app) {
        return fendrel::AnyView(
            app.new_entity<Payload>([&](fendrel::Context<Payload>&) { return Payload(payload); }));
      }));
}

// The caption above a group of menu rows.
fendrel::Div menu_heading(fendrel::SharedString text, const fendrel::App& cx);
// The caption of a group of settings.
fendrel::Div section_label(fendrel::SharedString text, const fendrel::App& cx);

// The mascot shape a name gets: FNV-1a of its bytes modulo 8; the empty name
// gets the heart.
inline constexpr std::string_view k_mascot_shapes[] = {"ball", "pebble", "pill", "play",
                                                       "diamond", "heart", "clover", "gem"};
std::size_t mascot_index(std::string_view name);
// The mascot picture of a name, 22 × 22, not shrinking.
fendrel::Img mascot(std::string_view name);

}  // namespace tavrolith_ui::components

namespace tavrolith_ui::components {

// Scrolls the menu so that row `index` (rows `row_height` high from
// `top_inset` down the scrolled content) shows clear of its fades.
void menu_reveal_row(const fendrel::ScrollHandle& menu, std::size_t index, float row_height, float top_inset);

}  // namespace tavrolith_ui::components

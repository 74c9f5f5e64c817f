/*
 * Draws a floating row of buttons, with a vertical rule between neighbours, centred above an
 * anchor rectangle. `render` consumes the menu: it styles a container, turns the items into
 * entries in order, and hands the container to a positioner that does the placing. Each entry gets
 * a cleaned label and corners worked out from its place in the row, and sits in a wrapper with an
 * id made from the raw label and the index. If a bounds callback is set, an invisible canvas over
 * the container reports where the menu ended up.
 */
#include "fendrel_component/touch/edit_menu.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/positioner/positioner.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/separator.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::touch {

using namespace fendrel;
using fendrel_base::positioner::BoundsPlacement;
using fendrel_base::positioner::PositionerAlign;
using fendrel_base::positioner::PositionerSide;

namespace {

// The label as drawn: bytes that are not UTF-8 become U+FFFD, so that the
// text system is only ever handed text.
SharedString edit_menu_shown_label(const SharedString& label) {
  const std::string_view text = label.view();
  std::string shown;
  bool replaced = false;
  for (std::size_t at = 0; at < text.size();) {
    // Good sequences are copied whole and `at` jumps past them, so the next decode starts on a
    // character boundary.
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(text, at);
    if (point) {
      shown.append(text.substr(at, point->length));
      at += point->length;
      continue;
    }
    shown.append("\xEF\xBF\xBD");
    replaced = true;
    // Steps one byte, not one run, so decoding resumes at the very next byte: `a`, FF, FE, `b` is
    // shown as `a`, two U+FFFD and `b`.
    ++at;
  }
  return replaced ? SharedString(std::move(shown)) : label;
}

// The corners of entry `index` of `count` that take the menu's radius: the
// outer ones of the row only.
button::ButtonCorners edit_menu_corners(std::size_t index, std::size_t count) {
  // With three entries, index 0 gives {true, false, false, true}, index 1 none and index 2 {false,
  // true, true, false}. A lone entry is first and last at once and rounds all four.
  const bool first = index == 0;
  const bool last = index + 1 == count;
  return button::ButtonCorners{first, last, last, first};
}

AnyElement edit_menu_entry(const EditMenuItem& item, std::size_t index, std::size_t count, const theme::Theme& theme) {
  const button::ButtonCustomVariant colors{theme.transparent, theme.colors.popover_foreground,
                                           theme.colors.accent_background, theme.colors.accent_background, false};
  button::Button entry = button::Button(ElementId(index))
                             .label(edit_menu_shown_label(item.label))
                             .large()
                             .custom(colors)
                             .rounded(button::ButtonRounded::custom(theme.radius_lg))
                             .corners(edit_menu_corners(index, count))
                             .tab_stop(false);
  StyleRefinement& style = entry.style();
  style.size.height = Length(px(k_edit_menu_button_height));
  style.padding.left = DefiniteLength(rems(0.75f));
  style.padding.right = DefiniteLength(rems(0.75f));
  // An item without an action is still drawn but gets no click listener. The listener keeps its
  // own copy of the action pointer, because the item goes away with the consumed menu.
  if (item.action)
    entry = auto(std::move(entry)).on_click([action = item.action](const ClickEvent&, Window& window, App& app) {
      (*action)(window, app);
    });
  Stateful<Div> wrapper = div().id(edit_menu_entry_id(item.label, index));
  wrapper.push_child(into_any_element(std::move(entry)));
  return into_any_element(std::move(wrapper));
}

}  // namespace

ElementId edit_menu_entry_id(const SharedString& label, std::size_t index) {
  // The index keeps two items with the same label apart. Callers must pass the raw label, as the
  // entry does, not the cleaned one, or the ids differ for labels with broken bytes.
  return ElementId::named_integer(label, index);
}

AnyElement EditMenu::render(Window&, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  const Pixels radius = theme.radius_lg;

  Stateful<Div> container = div().id(m_id);
  {
    // Stretch gives the entries and rules the full height of the row. The relative position makes
    // this container the box that the absolute canvas below is pinned to.
    StyleRefinement& s = container.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Row;
    s.align_items = AlignItems::Stretch;
    s.overflow.x = Overflow::Hidden;
    s.overflow.y = Overflow::Hidden;
    s.position = Position::Relative;
  }
  container = styled::popover_style(std::move(container), app);
  // Set after `popover_style` so that this radius is the one that stays; it equals the radius of
  // the entries' outer corners.
  container.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(radius));

  const std::size_t count = m_items.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A rule goes before each entry but the first, so three items get two rules and an empty list
    // gets none.
    if (i > 0) {
      separator::Separator rule = separator::Separator::vertical();
      rule.style().size.height = Length(relative(1));
      container.push_child(into_any_element(std::move(rule)));
    }
    container.push_child(edit_menu_entry(m_items[i], i, count, theme));
  }
  if (m_on_ui_bounds) {
    // The first callback reports the box; the second, for painting, draws nothing.
    auto measure = canvas(
        [report = m_on_ui_bounds](Bounds<Pixels> bounds, Window& window, App& app) { (*report)(bounds, window, app); },
        [](Bounds<Pixels>, NoState&, Window&, App&) {});
    StyleRefinement& s = measure.style();
    // Absolute and pinned to all four edges, the canvas covers the container yet takes no room in
    // the row.
    s.position = Position::Absolute;
    s.inset.top = Length(px(0));
    s.inset.right = Length(px(0));
    s.inset.bottom = Length(px(0));
    s.inset.left = Length(px(0));
    container.push_child(into_any_element(std::move(measure)));
  }

  BoundsPlacement placement;
  placement.side = PositionerSide::Top;
  placement.align = PositionerAlign::Center;
  placement.bounds = m_anchor;
  placement.gap = px(k_edit_menu_gap);
  fendrel_base::positioner::Positioner positioner = fendrel_base::positioner::Positioner()
                                                        .placement(placement)
                                                        .window_margin(px(k_edit_menu_margin))
                                                        .block_mouse(true);
  positioner.push_child(into_any_element(std::move(container)));
  return into_any_element(std::move(positioner));
}

}  // namespace fendrel_component::touch

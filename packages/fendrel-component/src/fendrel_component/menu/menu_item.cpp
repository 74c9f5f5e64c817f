// The menu row's render.
#include "fendrel_component/menu/menu_item.h"

#include <string>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::menu::menu_item {

using namespace fendrel;

// The inline slots fill first, and once a child has spilled all later ones follow it. `drain`
// visits the slots before the vector, so the order of insertion is kept.
void MenuItemChildren::push_back(AnyElement child) {
  if (m_inline_count < m_inline.size() && m_spilled.empty()) {
    m_inline[m_inline_count++].emplace(std::move(child));
    return;
  }
  // The third child is the first to land here and to need the vector's memory.
  m_spilled.push_back(std::move(child));
}

// Consumes the element: handlers and children are moved out, so it can be rendered only once.
Stateful<Div> MenuItemElement::render(Window&, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  // 1.
  Div row = div().display(Display::Flex).flex_direction(FlexDirection::Row).align_items(AlignItems::Center);
  std::move(row).role(A11yRole::MenuItem);
  // 2.
  if (m_accessibility_label)
    std::move(row).aria_label(*m_accessibility_label);
  std::move(row).aria_selected(m_selected);
  // 3.
  const std::string group(m_group_name.view());
  // The same name is given to `group_hover` below; the two must match for the hover look to apply.
  std::move(row).group(group);
  // 4.
  StyleRefinement& base = row.style();
  base.padding.top = base.padding.bottom = DefiniteLength(rems(0.25f));
  base.padding.left = base.padding.right = DefiniteLength(rems(0.5f));
  base.gap.width = DefiniteLength(rems(0.25f));
  base.text.font_size = AbsoluteLength(rems(1.0f));
  base.text.color = theme.colors.foreground;
  base.position = Position::Relative;
  base.align_items = AlignItems::Center;
  base.justify_content = AlignContent::SpaceBetween;
  // 5.
  base.refine(m_style);
  // 6.
  if (m_on_hover)
    std::move(row).on_hover(std::move(m_on_hover));
  // The hover listener is already attached, so a disabled row still reports hovering. The colours
  // set from here on come after the caller's style and override it.
  if (!m_disabled) {
    // 7.1
    const Fill accent(theme.tokens.accent_background.paint);
    const Hsla accent_text = theme.colors.accent_foreground;
    std::move(row).group_hover(group, [accent, accent_text](StyleBuilder&& s) {
      TextStyleRefinement text;
      text.color = accent_text;
      return std::move(s).background(accent).text(std::move(text));
    });
    // 7.2
    if (m_selected) {
      row.style().background = accent;
      row.style().text.color = accent_text;
    }
    // 7.3
    if (m_on_click) {
      // Stops the press from travelling on to other handlers; only rows with a click handler do
      // so.
      std::move(row).on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& app) {
        app.set_propagate_event(false);
      });
      std::move(row).on_click(std::move(m_on_click));
    }
  } else {
    // 8.
    m_on_click = nullptr;
    row.style().text.color = theme.colors.muted_foreground;
  }
  // 9.
  m_children.drain([&](AnyElement child) { row.push_child(std::move(child)); });
  return std::move(row).id(m_id);
}

}  // namespace fendrel_component::menu::menu_item

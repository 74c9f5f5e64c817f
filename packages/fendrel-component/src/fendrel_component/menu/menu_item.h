// One row of a popup menu: the children it is handed (check mark or icon,
// label, key caps, submenu arrow) in one horizontal line, its hover, selected
// and disabled looks from the theme, its place in the accessibility tree as a
// menu item, and the click and hover handlers the menu installs. It knows
// nothing of actions, submenus or the keyboard; the popup menu does.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/div.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::menu::menu_item {

// The row's children in order; the first two sit in the value itself, so a
// row of an icon and a label allocates nothing for them. Move-only, like the
// elements it holds.
class MenuItemChildren {
 public:
  MenuItemChildren() = default;
  MenuItemChildren(MenuItemChildren&&) noexcept = default;
  MenuItemChildren& operator=(MenuItemChildren&&) noexcept = default;

  void push_back(fendrel::AnyElement child);
  std::size_t size() const { return m_inline_count + m_spilled.size(); }
  bool empty() const { return size() == 0; }
  // Whether the children went past the inline slots.
  bool spilled() const { return !m_spilled.empty(); }
  // Hands every child to `f(AnyElement)` in order and empties the list.
  template <class F>
  void drain(F&& f) {
    for (std::size_t i = 0; i < m_inline_count; ++i)
      f(std::move(*m_inline[i]));
    for (fendrel::AnyElement& child : m_spilled)
      f(std::move(child));
    m_inline = {};
    m_inline_count = 0;
    m_spilled.clear();
  }

 private:
  std::array<std::optional<fendrel::AnyElement>, 2> m_inline;
  std::size_t m_inline_count = 0;
  std::vector<fendrel::AnyElement> m_spilled;
};

// A component value: built for every visible entry of a menu every frame and
// consumed by `render`. Threading: main-thread-only.
class MenuItemElement : public fendrel::Styled<MenuItemElement>, public fendrel::ParentElement<MenuItemElement> {
 public:
  using ClickHandler = std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;
  using HoverHandler = std::function<void(bool, fendrel::Window&, fendrel::App&)>;

  // `id` keeps the row's hover and click state from frame to frame;
  // `group_name` names the hover group the row opens.
  MenuItemElement(fendrel::ElementId id, fendrel::SharedString group_name)
      : m_id(std::move(id)), m_group_name(std::move(group_name)) {}
  MenuItemElement(MenuItemElement&&) noexcept = default;
  MenuItemElement& operator=(MenuItemElement&&) noexcept = default;

  // Each replaces what was set before.
  MenuItemElement&& on_click(ClickHandler handler) && {
    m_on_click = std::move(handler);
    return std::move(*this);
  }
  MenuItemElement&& on_hover(HoverHandler handler) && {
    m_on_hover = std::move(handler);
    return std::move(*this);
  }
  MenuItemElement&& disabled(bool disabled) && {
    m_disabled = disabled;
    return std::move(*this);
  }
  MenuItemElement&& selected(bool selected) && {
    m_selected = selected;
    return std::move(*this);
  }
  MenuItemElement&& accessibility_label(fendrel::SharedString label) && {
    m_accessibility_label = std::move(label);
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push_back(std::move(child)); }

  const fendrel::ElementId& element_id() const { return m_id; }
  const fendrel::SharedString& group_name() const { return m_group_name; }
  bool is_disabled() const { return m_disabled; }
  bool is_selected() const { return m_selected; }
  const std::optional<fendrel::SharedString>& label() const { return m_accessibility_label; }
  bool has_click_handler() const { return static_cast<bool>(m_on_click); }
  bool has_hover_handler() const { return static_cast<bool>(m_on_hover); }
  const MenuItemChildren& children() const { return m_children; }

  // The row's div, in this order: the menu-item role, the label and the
  // selected state (always published), the hover group, the base style, the
  // caller's style over it, the hover listener, then either the enabled
  // looks and listeners or the disabled colour, and the children.
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::ElementId m_id;
  fendrel::SharedString m_group_name;
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::SharedString> m_accessibility_label;
  ClickHandler m_on_click;
  HoverHandler m_on_hover;
  MenuItemChildren m_children;
  bool m_disabled = false;
  bool m_selected = false;
};

}  // namespace fendrel_component::menu::menu_item

// Application menus: the described form, its owned form and deep copies.
#include "fendrel/platform/app_menu.h"

namespace fendrel {

// Turns described menus into owned ones and makes deep copies of those. The two owned() methods
// call each other down the tree, consuming each menu level and moving its actions across, so a
// described menu can be converted only once. Copying takes a similar path: an OwnedMenuItem that
// holds a submenu copies the whole OwnedMenu, whose item vector calls the item's copy constructor
// again.
MenuItem MenuItem::submenu(Menu menu) { return {std::make_unique<Menu>(std::move(menu))}; }

OwnedMenuItem MenuItem::owned() && {
  return std::visit(
      [](auto&& item) -> OwnedMenuItem {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, MenuSeparator>) {
          return {MenuSeparator{}};
        } else if constexpr (std::is_same_v<T, std::unique_ptr<Menu>>) {
          // The submenu pointer must not be null here: it is dereferenced before the recursion.
          return {std::make_unique<OwnedMenu>(std::move(*item).owned())};
        } else if constexpr (std::is_same_v<T, OsMenu>) {
          return {OwnedOsMenu{SharedString(item.name.view())}};
        } else {
          return {OwnedMenuActionItem{item.name.str(), std::move(item.action), item.os_action, item.checked,
                                      item.disabled}};
        }
      },
      std::move(kind));
}

OwnedMenu Menu::owned() && {
  // Items start empty and are filled below in their original order.
  OwnedMenu menu{SharedString(name.view()), {}, disabled};
  menu.items.reserve(items.size());
  for (MenuItem& item : items)
    menu.items.push_back(std::move(item).owned());
  return menu;
}

OwnedMenuItem::OwnedMenuItem(const OwnedMenuItem& other) {
  // The lambda names the variant as its return type because its branches yield different types.
  kind = std::visit(
      [](const auto& item) -> decltype(kind) {
        using T = std::decay_t<decltype(item)>;
        // A unique_ptr can't be copied, so the pointed-to menu is cloned; a null action stays
        // null.
        if constexpr (std::is_same_v<T, std::unique_ptr<OwnedMenu>>)
          return std::make_unique<OwnedMenu>(*item);
        else if constexpr (std::is_same_v<T, OwnedMenuActionItem>)
          return OwnedMenuActionItem{item.name, item.action ? item.action->boxed_clone() : nullptr, item.os_action,
                                     item.checked, item.disabled};
        else
          return item;
      },
      other.kind);
}

OwnedMenuItem& OwnedMenuItem::operator=(const OwnedMenuItem& other) {
  // The copy is finished before anything is replaced, so a throwing copy leaves this item
  // unchanged.
  if (this != &other)
    *this = OwnedMenuItem(other);
  return *this;
}

}  // namespace fendrel

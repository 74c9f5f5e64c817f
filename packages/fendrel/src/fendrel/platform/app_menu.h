// Application menus: the application describes them as plain values whose
// entries carry actions, and the platform back end keeps owned copies that it
// can store, copy out and show. The platform's menu events reach the
// application through `init_app_menus`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "fendrel/action/action.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {

class AppCell;
class Platform;

// A menu the operating system fills itself. Plain value.
struct OsMenu {
  SharedString name;
};
struct OwnedOsMenu {
  SharedString name;
};

struct Menu;
struct OwnedMenu;

struct MenuSeparator {};
struct MenuActionItem {
  SharedString name;
  BoxedAction action;
  // Carried over unchanged for the back end that shows the menu.
  std::uint8_t os_action = 0;
  std::uint8_t checked = 0;
  std::uint8_t disabled = 0;
};
struct OwnedMenuActionItem {
  std::string name;
  BoxedAction action;
  std::uint8_t os_action = 0;
  std::uint8_t checked = 0;
  std::uint8_t disabled = 0;
};

// Move-only: it owns its actions.
struct MenuItem {
  std::variant<MenuSeparator, std::unique_ptr<Menu>, OsMenu, MenuActionItem> kind;

  static MenuItem separator();
  static MenuItem submenu(Menu menu);
  static MenuItem os_submenu(std::string_view name);
  template <std::derived_from<Action> A>
  static MenuItem action(std::string_view name, A action);
  // Hands the item's action over.
  struct OwnedMenuItem owned() &&;
};

struct Menu {
  SharedString name;
  std::vector<MenuItem> items;
  std::uint8_t disabled = 0;

  OwnedMenu owned() &&;
};

// Building an item may destroy its submenu pointer, which needs the whole
// Menu: clang checks that where the body stands, so the bodies stand here.
inline MenuItem MenuItem::separator() { return {MenuSeparator{}}; }
inline MenuItem MenuItem::os_submenu(std::string_view name) { return {OsMenu{SharedString(name)}}; }
template <std::derived_from<Action> A>
MenuItem MenuItem::action(std::string_view name, A action) {
  return {MenuActionItem{SharedString(name), std::make_unique<A>(std::move(action))}};
}

// Copying is deep: an action item's copy holds its own action.
struct OwnedMenuItem {
  std::variant<MenuSeparator, std::unique_ptr<OwnedMenu>, OwnedOsMenu, OwnedMenuActionItem> kind;

  OwnedMenuItem() = default;
  OwnedMenuItem(decltype(kind) k);  // NOLINT(google-explicit-constructor)
  OwnedMenuItem(const OwnedMenuItem& other);
  OwnedMenuItem& operator=(const OwnedMenuItem& other);
  OwnedMenuItem(OwnedMenuItem&&) noexcept = default;
  OwnedMenuItem& operator=(OwnedMenuItem&&) noexcept = default;
};

struct OwnedMenu {
  SharedString name;
  std::vector<OwnedMenuItem> items;
  std::uint8_t disabled = 0;
};

// After OwnedMenu for the same reason as MenuItem's builders.
inline OwnedMenuItem::OwnedMenuItem(decltype(kind) k) : kind(std::move(k)) {}

// Connects the platform's menu events to the application, each holding it
// weakly: a menu about to open drops every window's pending keystrokes, a
// menu entry asks whether its action is available, and choosing one
// dispatches its action. After the application is gone they do nothing
// (validation answers false).
void init_app_menus(Platform& platform, std::weak_ptr<AppCell> app);

}  // namespace fendrel

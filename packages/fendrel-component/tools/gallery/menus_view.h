// The gallery view "menus": popup menus shown through the in-window fallback
// menu. A text area whose right click opens Cut, Copy, Paste and Select All
// at the pointer, and buttons that open a menu with icons, a checked and a
// disabled entry; submenus three levels deep; a menu far taller than the
// window; and one menu with a submenu at each corner of the window. Every
// action an entry dispatches is printed on standard output as
// "menus: action NAME".
#pragma once

#include <optional>
#include <string>

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::gallery {

fendrel::AnyView make_menus_view(fendrel::App& app);

// What a window showing the view holds now. Plain value.
struct MenusViewStatus {
  // The text area's text, and whether it has the focus.
  std::string text;
  bool area_focused = false;
};

// None when the window does not show the view.
std::optional<MenusViewStatus> menus_view_status(fendrel::Window& window, fendrel::App& app);

}  // namespace fendrel_component::gallery

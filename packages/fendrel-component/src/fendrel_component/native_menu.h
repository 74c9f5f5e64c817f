// Context menus described as data (the base library's `NativeMenu`, taken
// over here so that the request an input hands over and the description a
// caller edits are one value), the builders that append to one, the adapter
// that lets the component `Icon` stand in a description, and the in-window
// fallback menu that shows a description as a popup menu at a point of the
// window. No Linux desktop draws menus for the program, so `fallback::show`
// is how every context menu appears.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "fendrel/action/action.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/entity/entity.h"
#include "fendrel/entity/subscription.h"
#include "fendrel/geometry/point.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_base/native_menu.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/menu/popup_menu.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::native_menu {

using fendrel_base::native_menu::NativeMenu;
using fendrel_base::native_menu::NativeMenuIcon;
using fendrel_base::native_menu::NativeMenuItem;

// A component icon as a description's icon. Threading: main-thread-only;
// immutable once made.
class IconAdapter final : public NativeMenuIcon {
 public:
  explicit IconAdapter(icon::Icon icon) : m_icon(std::move(icon)) {}
  // The icon at the menu's icon size, in the row's text colour unless the
  // icon has a colour of its own.
  fendrel::AnyElement build_element() const override;
  const icon::Icon& icon() const { return m_icon; }

 private:
  icon::Icon m_icon;
};

// Each appends one entry to `menu` and hands it back, so calls chain. A given
// icon is wrapped in an `IconAdapter`; no action leaves the entry out when
// the menu is shown.
NativeMenu menu_with(NativeMenu menu, fendrel::SharedString label, bool disabled, bool checked,
                     std::optional<icon::Icon> icon = std::nullopt, fendrel::BoxedAction action = nullptr);
NativeMenu menu_with(NativeMenu menu, std::string_view label, bool disabled, bool checked,
                     std::optional<icon::Icon> icon = std::nullopt, fendrel::BoxedAction action = nullptr);
NativeMenu separator(NativeMenu menu);
NativeMenu submenu(NativeMenu menu, fendrel::SharedString label, bool disabled, NativeMenu nested);

}  // namespace fendrel_component::native_menu

namespace fendrel_component::native_menu::fallback {

// The open menu of the overlay: the popup menu, where its top-left corner
// goes in window coordinates, and the subscriptions that close it.
// Move-only; dropping it releases the menu and the subscriptions.
struct OpenMenu {
  fendrel::Entity<menu::popup_menu::PopupMenu> menu;
  fendrel::Point<fendrel::Pixels> position;
  fendrel::Subscription subscription;
  // The menu goes when its window stops being the active one.
  fendrel::Subscription deactivation;
};

// The window's in-window menu. Threading: main-thread-only; one entity per
// window's component state, closed when made.
class FallbackMenuOverlay {
 public:
  using Cx = fendrel::Context<FallbackMenuOverlay>;

  FallbackMenuOverlay() = default;
  FallbackMenuOverlay(FallbackMenuOverlay&&) noexcept = default;
  FallbackMenuOverlay& operator=(FallbackMenuOverlay&&) noexcept = default;

  // Shows `menu` at `position`, replacing (and releasing, with no dismiss
  // event) a menu open before; focuses it. `action_context` is where its
  // actions go.
  void open_menu(NativeMenu menu, std::optional<fendrel::FocusHandle> action_context,
                 fendrel::Point<fendrel::Pixels> position, fendrel::Window& window, Cx& cx);
  // Closes the open menu, if any, and notifies.
  void close(Cx& cx);

  // An empty div; while open, a deferred element at priority 100 holding an
  // anchored element at the position, kept 8 px inside the window.
  fendrel::Div render(fendrel::Window& window, Cx& cx);

  const std::optional<OpenMenu>& open() const { return m_open; }

 private:
  std::optional<OpenMenu> m_open;
};

// The margin the shown menu keeps from every window edge.
inline constexpr fendrel::Pixels k_fallback_window_margin{8};

// The popup menu of `items`: separators by the separator rule, entries
// without an action left out, submenus converted the same way (kept even
// when emptied), flags and icons kept, `action_context` on every level.
fendrel::Entity<menu::popup_menu::PopupMenu> build_popup(NativeMenu menu,
                                                         std::optional<fendrel::FocusHandle> action_context,
                                                         fendrel::Window& window, fendrel::App& app);

// Shows `menu` in `window` with its top-left corner at `position` (window
// coordinates): the focused element becomes its action context and the menu
// takes the focus. Nothing happens in a window without the component state,
// and a menu that converts to no entries shows nothing and leaves the focus
// where it is.
void show(NativeMenu menu, fendrel::Window& window, fendrel::App& app, fendrel::Point<fendrel::Pixels> position);

}  // namespace fendrel_component::native_menu::fallback

namespace fendrel_component::menu {

// Binds "escape", "left" and "right" in context "AppMenuBar" (no element of
// this library declares it), then the popup menu's keys. Called once by
// `fendrel_component::init`.
void init(fendrel::App& app);

}  // namespace fendrel_component::menu

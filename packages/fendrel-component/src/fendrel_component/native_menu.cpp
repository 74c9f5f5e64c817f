// Menu descriptions, their builders and the in-window fallback menu.
#include "fendrel_component/native_menu.h"

#include <utility>
#include <variant>

#include "fendrel/elements/anchored.h"
#include "fendrel/keymap/binding.h"
#include "fendrel/view/view.h"
#include "fendrel/window/dismiss_event.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_component/root/window_state.h"

namespace fendrel_component::native_menu {

using namespace fendrel;
using menu::popup_menu::PopupMenu;
using menu::popup_menu::PopupMenuItem;

// Builds from a copy because the method is const and the adapter may be asked again; the element
// takes the copy over and `m_icon` stays as it was. An icon that already has a component size
// keeps it, any other gets XSmall.
AnyElement IconAdapter::build_element() const {
  icon::Icon copy = m_icon;
  if (!copy.component_size())
    std::move(copy).with_size(styled::ComponentSize::XSmall);
  return into_any_element(std::move(copy));
}

NativeMenu menu_with(NativeMenu menu, SharedString label, bool disabled, bool checked, std::optional<icon::Icon> icon,
                     BoxedAction action) {
  // Stays null when no icon is given; `build_popup` hands the pointer on as it is, so a null one
  // reaches the popup row too.
  std::shared_ptr<const NativeMenuIcon> shown;
  if (icon)
    shown = std::make_shared<const IconAdapter>(std::move(*icon));
  menu.items.emplace_back(NativeMenuItem::Item(std::move(label), std::move(shown), std::move(action), disabled, checked));
  return menu;
}

NativeMenu menu_with(NativeMenu menu, std::string_view label, bool disabled, bool checked,
                     std::optional<icon::Icon> icon, BoxedAction action) {
  // Passing a SharedString selects the other overload by exact match; with the string_view label
  // this would call itself without end.
  return native_menu::menu_with(std::move(menu), SharedString(label), disabled, checked, std::move(icon),
                                std::move(action));
}

NativeMenu separator(NativeMenu menu) {
  menu.items.emplace_back(NativeMenuItem::Separator{});
  return menu;
}

// The nested menu is taken by value and stored inside the entry, so it has to be filled before
// this call.
NativeMenu submenu(NativeMenu menu, SharedString label, bool disabled, NativeMenu nested) {
  menu.items.emplace_back(NativeMenuItem::Submenu{std::move(label), disabled, std::move(nested)});
  return menu;
}

}  // namespace fendrel_component::native_menu

namespace fendrel_component::native_menu::fallback {

using namespace fendrel;
using menu::popup_menu::PopupMenu;
using menu::popup_menu::PopupMenuItem;

// Consumes the description: labels, icons and actions are moved out of the entries, and each
// submenu is built by a recursive call. The builder lambda borrows `menu` and `action_context`, so
// it relies on `PopupMenu::build` running it before returning.
Entity<PopupMenu> build_popup(NativeMenu menu, std::optional<FocusHandle> action_context, Window& window, App& app) {
  return PopupMenu::build(window, app, [&](PopupMenu popup, Window& w, PopupMenu::Cx& cx) {
    // Copied, not moved, since the same handle is needed again for every nested menu below.
    if (action_context)
      popup = auto(std::move(popup)).action_context(*action_context);
    for (NativeMenuItem& entry : menu.items) {
      if (entry.is_separator()) {
        popup = auto(std::move(popup)).separator();
      } else if (NativeMenuItem::Item* item = std::get_if<NativeMenuItem::Item>(&entry.value)) {
        // An entry without an action leaves no row, while its neighbours stay: an item without
        // action, a separator and an item with one become a separator call and a single row.
        if (!item->action)
          continue;
        popup = auto(std::move(popup)).item(
            PopupMenuItem::item(std::move(item->label), item->disabled, item->checked, std::move(item->icon))
                .action(std::move(item->action)));
      } else if (NativeMenuItem::Submenu* nested = std::get_if<NativeMenuItem::Submenu>(&entry.value)) {
        // The nested popup is an entity of its own and must exist before the row that opens it. It
        // gets the same action context, so an action sends to the same place from any depth.
        Entity<PopupMenu> inner = build_popup(std::move(nested->menu), action_context, w, cx.app());
        popup = auto(std::move(popup)).submenu(std::move(nested->label), nested->disabled, std::move(inner));
      }
    }
    return popup;
  });
}

void FallbackMenuOverlay::open_menu(NativeMenu menu, std::optional<FocusHandle> action_context,
                                    Point<Pixels> position, Window& window, Cx& cx) {
  App& app = cx.app();
  // A menu of entries without actions opens as an empty popup all the
  // same, replacing one that is open; it closes as any other does.
  Entity<PopupMenu> popup = build_popup(std::move(menu), std::move(action_context), window, app);
  Subscription dismissed = cx.template subscribe<DismissEvent>(
      popup, [](FallbackMenuOverlay& overlay, Entity<PopupMenu>, const DismissEvent&, Cx& ocx) { overlay.close(ocx); });
  // The observer is stored in `OpenMenu` beside the strong handle; a weak one keeps it from
  // holding the popup alive by itself.
  const WeakEntity<PopupMenu> weak = popup.downgrade();
  Subscription deactivated = window.observe_window_activation([weak](Window& w, App& a) {
    if (w.is_window_active())
      return true;
    // Goes through the popup's own dismissal instead of calling `close`, so the `DismissEvent`
    // subscription above remains the one way the overlay is cleared.
    if (std::optional<Entity<PopupMenu>> shown = weak.upgrade())
      a.update_entity(*shown, [&](PopupMenu& m, PopupMenu::Cx& mcx) { m.dismiss(w, mcx); });
    return false;
  });
  // Has to come before the next statement, which moves `popup` away.
  window.focus(app.read_entity(popup).focus_handle());
  // Replacing the old value drops its subscriptions along with its menu, so a dismissal of the old
  // popup can't close the new one.
  m_open.emplace(OpenMenu{std::move(popup), position, std::move(dismissed), std::move(deactivated)});
  cx.notify();
}

// With nothing open it returns before notifying, so a repeated close causes no redraw.
void FallbackMenuOverlay::close(Cx& cx) {
  if (!m_open)
    return;
  m_open.reset();
  cx.notify();
}

Div FallbackMenuOverlay::render(Window&, Cx&) {
  Div view = div();
  if (!m_open)
    return view;
  // For example, a popup 200 px wide asked for at x = 700 in a window 800 px wide would end at
  // 900; the 8 px margin puts its right edge at 792 and its left at 592.
  Anchored placed = anchored()
                        .anchor(AnchorCorner::TopLeft)
                        .position(m_open->position)
                        .position_mode(AnchoredPositionMode::Window)
                        .snap_to_window_with_margin(Edges<Pixels>::all(k_fallback_window_margin));
  placed.push_child(into_any_element(m_open->menu));
  view.push_child(into_any_element(deferred(std::move(placed)).with_priority(menu::popup_menu::k_top_level_priority)));
  return view;
}

// Whether `id` is the focus of `menu` or of one of its nested menus.
static bool fallback_chain_holds(const Entity<PopupMenu>& menu, FocusId id, const App& app) {
  const PopupMenu& read = app.read_entity(menu);
  if (read.focus_handle().id() == id)
    return true;
  for (const PopupMenuItem& entry : read.menu_items()) {
    if (const PopupMenuItem::Submenu* submenu = entry.as_submenu(); submenu && fallback_chain_holds(submenu->menu, id, app))
      return true;
  }
  return false;
}

// Example: with an editor focused, the first menu gets the editor as its context and takes the
// focus. A second `show` then finds the focus inside that menu and reuses its context, so the
// editor still receives the actions. The focus must be read before `open_menu` moves it.
void show(NativeMenu menu, Window& window, App& app, Point<Pixels> position) {
  std::optional<Entity<FallbackMenuOverlay>> overlay = root::WindowState::native_menu_overlay(window, app);
  std::optional<FocusHandle> focused;
  if (const std::optional<FocusId> id = window.focused())
    focused = FocusHandle::for_id(*id, app.focus_handles());
  if (!overlay)
    return;
  // A menu shown over an open one whose chain has the focus sends its
  // actions where the open one would have: the open menu is about to go.
  if (const std::optional<OpenMenu>& open = app.read_entity(*overlay).open();
      open && focused && fallback_chain_holds(open->menu, focused->id(), app))
    focused = app.read_entity(open->menu).action_context();
  app.update_entity(*overlay, [&](FallbackMenuOverlay& o, FallbackMenuOverlay::Cx& cx) {
    o.open_menu(std::move(menu), std::move(focused), position, window, cx);
  });
}

}  // namespace fendrel_component::native_menu::fallback

namespace fendrel_component::menu {

void init(fendrel::App& app) {
  using namespace fendrel_base::actions;
  // The third argument limits the bindings to that key context, so these common keys keep their
  // meaning elsewhere.
  app.bind_keys({
      fendrel::KeyBinding("escape", Cancel(), "AppMenuBar"),
      fendrel::KeyBinding("left", SelectLeft(), "AppMenuBar"),
      fendrel::KeyBinding("right", SelectRight(), "AppMenuBar"),
  });
  popup_menu::init(app);
}

}  // namespace fendrel_component::menu

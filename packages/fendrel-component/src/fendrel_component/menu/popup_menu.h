// The popup menu: an entity holding its entries (actions, separators and
// submenus), the one selected, and a focus handle that takes the keyboard
// while it is open. Its keyboard and pointer handling, the submenus that open
// beside their row and the dismissal up the chain of parents are here; so is
// its render, which measures the list, picks the side its submenus open on
// and draws the open submenu deferred above everything. The fallback menu of
// native_menu.h builds one from a menu description and shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/action/action.h"
#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/native_menu.h"
#include "fendrel_component/kbd.h"

namespace fendrel {
class Window;
struct MouseDownEvent;
}  // namespace fendrel

namespace fendrel_component::icon {
class Icon;
}  // namespace fendrel_component::icon

namespace fendrel_component::menu::popup_menu {

class PopupMenu;

// One entry of a popup menu. Move-only: an `Item` owns its action.
struct PopupMenuItem {
  struct Separator {};
  struct Item {
    fendrel::SharedString label;
    // Drawn through the interface, so that a menu description's icons of
    // any kind show; the component `Icon` comes in through
    // `native_menu::IconAdapter`.
    std::shared_ptr<const fendrel_base::native_menu::NativeMenuIcon> icon;
    fendrel::BoxedAction action;
    bool disabled = false;
    bool checked = false;
  };
  struct Submenu {
    fendrel::SharedString label;
    // Held strongly: the nested menu lives as long as its entry.
    fendrel::Entity<PopupMenu> menu;
    bool disabled = false;
  };
  using Variant = std::variant<Separator, Item, Submenu>;

  PopupMenuItem(Separator separator) : value(separator) {}    // NOLINT(google-explicit-constructor)
  PopupMenuItem(Item item) : value(std::move(item)) {}        // NOLINT(google-explicit-constructor)
  PopupMenuItem(Submenu submenu) : value(std::move(submenu)) {}  // NOLINT(google-explicit-constructor)

  // An `Item` without an action; `action` gives it one.
  static PopupMenuItem item(fendrel::SharedString label, bool disabled = false, bool checked = false,
                            std::shared_ptr<const fendrel_base::native_menu::NativeMenuIcon> icon = nullptr);
  // The same with a component icon.
  static PopupMenuItem item(fendrel::SharedString label, bool disabled, bool checked, icon::Icon icon);

  // On an `Item`, its action becomes `action` (the one it had is dropped);
  // on any other kind `action` is dropped and the entry stays as it was.
  PopupMenuItem action(fendrel::BoxedAction action) &&;

  bool is_separator() const { return std::holds_alternative<Separator>(value); }
  const Item* as_item() const { return std::get_if<Item>(&value); }
  const Submenu* as_submenu() const { return std::get_if<Submenu>(&value); }
  // An `Item` or a `Submenu` that is not disabled.
  bool is_selectable() const;

  Variant value;
};

// Where a menu's submenus open: the corner of the submenu placed at the
// anchor point, and the horizontal offset from the row. Plain value.
struct SubmenuAnchor {
  fendrel::AnchorCorner corner = fendrel::AnchorCorner::TopLeft;
  fendrel::Pixels offset{0};

  friend bool operator==(const SubmenuAnchor&, const SubmenuAnchor&) = default;
};

// The width assumed for a submenu when choosing its side, and the drawing
// priority of a top-level menu.
inline constexpr fendrel::Pixels k_submenu_width_guess{500};
inline constexpr std::uint32_t k_top_level_priority = 100;

// Threading: main-thread-only; an entity's state. A menu is filled once by
// its builder and keeps its entries; the selection, the parent, the bounds
// and the anchor change while it is shown.
class PopupMenu {
 public:
  using Cx = fendrel::Context<PopupMenu>;

  // Empty, nothing selected, no action context, no parent, zero bounds,
  // anchor top-left at 0, priority 100, with a new focus handle.
  static PopupMenu make(fendrel::App& app);
  // A new entity holding what `builder(PopupMenu, Window&, Cx&)` returns
  // for a fresh menu. Focuses nothing and draws nothing.
  template <class F>
  static fendrel::Entity<PopupMenu> build(fendrel::Window& window, fendrel::App& app, F&& builder);

  PopupMenu(PopupMenu&&) noexcept = default;
  PopupMenu& operator=(PopupMenu&&) noexcept = default;

  // -------------------------------------------------------------------------
  // Filling

  // The element the entries' actions go to, replacing one set before.
  PopupMenu action_context(fendrel::FocusHandle handle) &&;
  // A separator, unless the menu is empty or already ends in one.
  PopupMenu separator() &&;
  PopupMenu item(PopupMenuItem item) &&;
  PopupMenu submenu(fendrel::SharedString label, bool disabled, fendrel::Entity<PopupMenu> menu) &&;

  // -------------------------------------------------------------------------
  // The keyboard: each handler of the menu's key context

  void select_up(const fendrel_base::actions::SelectUp&, fendrel::Window& window, Cx& cx);
  void select_down(const fendrel_base::actions::SelectDown&, fendrel::Window& window, Cx& cx);
  void select_left(const fendrel_base::actions::SelectLeft&, fendrel::Window& window, Cx& cx);
  void select_right(const fendrel_base::actions::SelectRight&, fendrel::Window& window, Cx& cx);
  void confirm(const fendrel_base::actions::Confirm&, fendrel::Window& window, Cx& cx);
  void dismiss(const fendrel_base::actions::Cancel&, fendrel::Window& window, Cx& cx) { dismiss(window, cx); }

  // Clears the selection, emits `DismissEvent`, gives the focus back to the
  // action context when the focus was inside the menu (or nowhere), and
  // dismisses the parent, so the whole chain goes.
  void dismiss(fendrel::Window& window, Cx& cx);
  // A press outside the menu: ignored on the parent's rows or while a
  // submenu of this menu is open; otherwise `dismiss`.
  void on_mouse_down_out(const fendrel::MouseDownEvent& event, fendrel::Window& window, Cx& cx);
  // Focuses the action context (when set) and dispatches a copy of `action`
  // through the window, which delivers it at the next effect flush.
  void dispatch_confirm_action(const fendrel::Action& action, fendrel::Window& window, Cx& cx);
  // Selects `index` and notifies, unless it is selected already; keeps the
  // row in view.
  void set_selected_index(std::size_t index, Cx& cx);

  // The submenu steps. Opening selects the nested menu's first entry and
  // focuses it, whether or not the submenu entry is disabled (Up and Down
  // skip a disabled one; hover still selects it). Closing clears the nested
  // selection and leaves the focus. Both answer whether the selected entry
  // was a submenu.
  bool _select_submenu(fendrel::Window& window, Cx& cx);
  bool _unselect_submenu(fendrel::Window& window, Cx& cx);
  // Back to the live parent: clears this selection and focuses the parent.
  void _focus_parent_menu(fendrel::Window& window, Cx& cx);
  // Whether the live parent opens its submenus to the left (so it lies to
  // this menu's right).
  bool parent_side(const fendrel::App& app) const;

  // The rows' handlers: the pointer entering or leaving row `index`, and a
  // click on an enabled `Item` row.
  void on_row_hover(std::size_t index, bool is_submenu, bool hovered, Cx& cx);
  void on_row_click(std::size_t index, const fendrel::ClickEvent& event, fendrel::Window& window, Cx& cx);

  // -------------------------------------------------------------------------
  // Rendering

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, Cx& cx);
  // The side of the submenus from the list's bounds and the window's
  // viewport: left of the menu when it lies within 500 px of the right edge,
  // anchored at a bottom corner when its list reaches below the window.
  static SubmenuAnchor submenu_anchor_for(fendrel::Bounds<fendrel::Pixels> bounds,
                                          fendrel::Size<fendrel::Pixels> viewport);
  // The key cap shown beside an entry of `action`: the binding in the
  // action context's key context, else in the menu's own, else the global
  // one; none without a binding.
  std::optional<kbd::Kbd> key_hint_for(const fendrel::Action& action, fendrel::Window& window,
                                       fendrel::App& app) const;
  // "<menu entity id>:item-<index>".
  static fendrel::SharedString group_name(fendrel::EntityId menu, std::size_t index);

  // -------------------------------------------------------------------------
  // Reading

  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }
  const std::vector<PopupMenuItem>& menu_items() const { return m_menu_items; }
  // Never outside the list: an index that is reads as none.
  std::optional<std::size_t> selected_index() const;
  const std::optional<fendrel::FocusHandle>& action_context() const { return m_action_context; }
  const std::optional<fendrel::WeakEntity<PopupMenu>>& parent_menu() const { return m_parent_menu; }
  fendrel::Bounds<fendrel::Pixels> bounds() const { return m_bounds; }
  SubmenuAnchor submenu_anchor() const { return m_submenu_anchor; }
  std::uint32_t overlay_priority() const { return m_overlay_priority; }
  const fendrel::ScrollHandle& scroll_handle() const { return m_scroll_handle; }
  // Whether the menu opens its submenus to the left.
  bool opens_left() const;
  // Sets the selection as the pointer does: no notification, no scrolling.
  void set_selected_index_raw(std::optional<std::size_t> index) { m_selected_index = index; }

 private:
  explicit PopupMenu(fendrel::FocusHandle focus_handle) : m_focus_handle(std::move(focus_handle)) {}

  const PopupMenuItem* selected_entry() const;
  // The row of entry `index`.
  fendrel::AnyElement render_row(std::size_t index, bool icon_column, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement render_submenu_overlay(const fendrel::Entity<PopupMenu>& menu, fendrel::Window& window) const;

  fendrel::FocusHandle m_focus_handle;
  std::vector<PopupMenuItem> m_menu_items;
  std::optional<std::size_t> m_selected_index;
  std::optional<fendrel::FocusHandle> m_action_context;
  std::optional<fendrel::WeakEntity<PopupMenu>> m_parent_menu;
  fendrel::Bounds<fendrel::Pixels> m_bounds{};
  SubmenuAnchor m_submenu_anchor;
  std::uint32_t m_overlay_priority = k_top_level_priority;
  // The list scrolls when it is taller than the window.
  fendrel::ScrollHandle m_scroll_handle;
  // Whether the rows were taller than the list in the last frame drawn; a
  // list that shows all of them draws no scrollbar.
  bool m_overflowing = false;
};

// Binds the six keys of context "PopupMenu" in one batch: enter, escape, up,
// down, left, right.
void init(fendrel::App& app);

template <class F>
fendrel::Entity<PopupMenu> PopupMenu::build(fendrel::Window& window, fendrel::App& app, F&& builder) {
  return app.new_entity<PopupMenu>(
      [&](Cx& cx) -> PopupMenu { return builder(PopupMenu::make(cx.app()), window, cx); });
}

}  // namespace fendrel_component::menu::popup_menu

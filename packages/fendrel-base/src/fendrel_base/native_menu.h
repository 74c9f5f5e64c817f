// A context menu described as plain data: labelled entries that carry an
// action, separators and submenus, apart from how a menu is shown. Inputs
// and other views build one and hand it to whoever shows menus (the
// component library's in-window menu, for one), which also supplies the
// icons through `NativeMenuIcon`.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/action/action.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {
class AnyElement;
}  // namespace fendrel

namespace fendrel_base::native_menu {

// The picture before an entry's label. The base library draws no icons of
// its own: the component library's icon type implements this.
//
// Threading: main-thread-only; immutable once made, so entries that are
// copies of one another share it.
class NativeMenuIcon {
 public:
  virtual ~NativeMenuIcon();
  // A fresh element that draws the icon, for the menu row showing it.
  virtual fendrel::AnyElement build_element() const = 0;

 protected:
  NativeMenuIcon() = default;
  NativeMenuIcon(const NativeMenuIcon&) = default;
  NativeMenuIcon& operator=(const NativeMenuIcon&) = default;
};

struct NativeMenuItem;

// The entries of one menu, top to bottom; a new menu has none. Plain value:
// copies are deep (each copy owns clones of the actions) apart from the
// icons, which copies share.
struct NativeMenu {
  std::vector<NativeMenuItem> items;

  // Appends an `Item` and hands the menu back, so calls chain. No icon (a
  // null one) and no action (a null one) are allowed; the menu that shows
  // the entries leaves an entry without an action out.
  NativeMenu menu_with(fendrel::SharedString label, bool disabled, bool checked,
                       std::shared_ptr<const NativeMenuIcon> icon, fendrel::BoxedAction action) &&;
  NativeMenu menu_with(std::string_view label, bool disabled, bool checked,
                       std::shared_ptr<const NativeMenuIcon> icon, fendrel::BoxedAction action) &&;

  // Same entries in the same order: equal labels, flags and nested menus,
  // the same icon object, and actions of one kind with equal fields.
  friend bool operator==(const NativeMenu&, const NativeMenu&);
};

// One entry of a menu. Plain value (see `NativeMenu`).
struct NativeMenuItem {
  // A line between groups of entries.
  struct Separator {
    friend bool operator==(const Separator&, const Separator&) = default;
  };

  // An entry that dispatches its action when picked.
  struct Item {
    fendrel::SharedString label;
    std::shared_ptr<const NativeMenuIcon> icon;
    fendrel::BoxedAction action;
    bool disabled = false;
    bool checked = false;

    Item() = default;
    Item(fendrel::SharedString label, std::shared_ptr<const NativeMenuIcon> icon, fendrel::BoxedAction action,
         bool disabled, bool checked)
        : label(std::move(label)),
          icon(std::move(icon)),
          action(std::move(action)),
          disabled(disabled),
          checked(checked) {}
    // A copy holds its own clone of the action.
    Item(const Item& other);
    Item& operator=(const Item& other);
    Item(Item&&) noexcept = default;
    Item& operator=(Item&&) noexcept = default;
    ~Item() = default;

    friend bool operator==(const Item& a, const Item& b);
  };

  // A labelled entry that opens the nested entries; it has no icon and no
  // action of its own.
  struct Submenu {
    fendrel::SharedString label;
    bool disabled = false;
    NativeMenu menu;

    friend bool operator==(const Submenu&, const Submenu&) = default;
  };

  using Variant = std::variant<Separator, Item, Submenu>;

  NativeMenuItem(Separator separator) : value(separator) {}    // NOLINT(google-explicit-constructor)
  NativeMenuItem(Item item) : value(std::move(item)) {}        // NOLINT(google-explicit-constructor)
  NativeMenuItem(Submenu submenu) : value(std::move(submenu)) {}  // NOLINT(google-explicit-constructor)

  bool is_separator() const { return std::holds_alternative<Separator>(value); }
  // The alternative held, or null.
  const Item* as_item() const { return std::get_if<Item>(&value); }
  const Submenu* as_submenu() const { return std::get_if<Submenu>(&value); }

  friend bool operator==(const NativeMenuItem&, const NativeMenuItem&) = default;

  Variant value;
};

}  // namespace fendrel_base::native_menu

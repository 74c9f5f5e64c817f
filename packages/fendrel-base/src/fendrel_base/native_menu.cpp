// The plain data of a context menu (native_menu.h): deep copies of entries
// and their comparison.
#include "fendrel_base/native_menu.h"

#include <memory>
#include <string_view>
#include <utility>

namespace fendrel_base::native_menu {

// Defined out of line so that the class's virtual table has one home, in this source file.
NativeMenuIcon::~NativeMenuIcon() = default;

namespace {

// Entries may carry no action, so a null one is passed through instead of being dereferenced.
fendrel::BoxedAction nm_clone(const fendrel::BoxedAction& action) {
  return action ? action->boxed_clone() : nullptr;
}

}  // namespace

NativeMenuItem::Item::Item(const Item& other)
    : label(other.label),
      icon(other.icon),
      action(nm_clone(other.action)),
      disabled(other.disabled),
      checked(other.checked) {}

NativeMenuItem::Item& NativeMenuItem::Item::operator=(const Item& other) {
  if (this != &other) {
    // Cloned first: a copy from inside this item's own action stays valid.
    fendrel::BoxedAction cloned = nm_clone(other.action);
    label = other.label;
    icon = other.icon;
    action = std::move(cloned);
    disabled = other.disabled;
    checked = other.checked;
  }
  return *this;
}

bool operator==(const NativeMenuItem::Item& a, const NativeMenuItem::Item& b) {
  if (a.label != b.label || a.icon != b.icon || a.disabled != b.disabled || a.checked != b.checked)
    return false;
  // Two missing actions are equal and a single missing one is not; past this point both can be
  // dereferenced.
  if (!a.action || !b.action)
    return !a.action && !b.action;
  return a.action->partial_eq(*b.action);
}

// Compares entry by entry through each one's variant, and a submenu's comparison comes back here,
// so nested menus are compared to their full depth. The body needs `NativeMenuItem` complete,
// which it is not yet where `NativeMenu` is declared.
bool operator==(const NativeMenu& a, const NativeMenu& b) {
  return a.items == b.items;
}

NativeMenu NativeMenu::menu_with(fendrel::SharedString label, bool disabled, bool checked,
                                 std::shared_ptr<const NativeMenuIcon> icon, fendrel::BoxedAction action) && {
  items.emplace_back(NativeMenuItem::Item(std::move(label), std::move(icon), std::move(action), disabled, checked));
  // The entries move into the returned menu, so a caller holding a named menu must keep the
  // result, as in `menu = std::move(menu).menu_with(...)`.
  return std::move(*this);
}

NativeMenu NativeMenu::menu_with(std::string_view label, bool disabled, bool checked,
                                 std::shared_ptr<const NativeMenuIcon> icon, fendrel::BoxedAction action) && {
  // `*this` is an lvalue even in an rvalue-qualified method, so it is moved again to reach the
  // other overload.
  return std::move(*this).menu_with(fendrel::SharedString(label), disabled, checked, std::move(icon),
                                    std::move(action));
}

}  // namespace fendrel_base::native_menu

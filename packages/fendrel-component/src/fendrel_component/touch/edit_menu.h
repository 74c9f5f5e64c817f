// The floating bar of edit actions beside a touch selection: one row of
// text buttons ("Copy", "Select All") split by thin vertical lines, drawn as
// a popover with rounded corners above the selection, or below it when
// there is no room above, and kept inside the window. The menu never opens
// or closes itself: an entry does what it does and the owner decides whether
// the menu shows next frame.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"
#include "fendrel_component/touch/geometry.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::touch {

// The distance kept between the anchor and the menu, and between the menu
// and the window's edges.
inline constexpr float k_edit_menu_gap = 8;
inline constexpr float k_edit_menu_margin = 4;
inline constexpr float k_edit_menu_button_height = 32;

using EditMenuAction = std::shared_ptr<const std::function<void(fendrel::Window&, fendrel::App&)>>;

// One entry: its visible text and what a press runs. Plain value; copies
// share the action.
struct EditMenuItem {
  fendrel::SharedString label;
  EditMenuAction action;

  template <class Text, class F>
    requires std::is_constructible_v<fendrel::SharedString, Text&&> &&
             std::is_invocable_v<F&, fendrel::Window&, fendrel::App&>
  static EditMenuItem make(Text&& label, F&& action) {
    return EditMenuItem{fendrel::SharedString(std::forward<Text>(label)),
                        std::make_shared<const std::function<void(fendrel::Window&, fendrel::App&)>>(
                            std::forward<F>(action))};
  }
};

// The element id of the wrapper of entry `index`: its label together with
// its place, so that two entries with the same text keep their own hover and
// press state.
fendrel::ElementId edit_menu_entry_id(const fendrel::SharedString& label, std::size_t index);

// A component, consumed by its render. Threading: main-thread-only; lives
// for one frame.
class EditMenu {
 public:
  EditMenu(fendrel::ElementId id, fendrel::Bounds<fendrel::Pixels> anchor) : m_id(std::move(id)), m_anchor(anchor) {}
  EditMenu(EditMenu&&) noexcept = default;
  EditMenu& operator=(EditMenu&&) noexcept = default;

  // Appends entries, left to right.
  EditMenu&& items(std::vector<EditMenuItem> items) && {
    for (EditMenuItem& item : items)
      m_items.push_back(std::move(item));
    return std::move(*this);
  }
  // Told the menu's box, in window pixels, every frame it is laid out.
  EditMenu&& on_ui_bounds(UiBoundsCallback callback) && {
    m_on_ui_bounds = std::move(callback);
    return std::move(*this);
  }

  const std::vector<EditMenuItem>& item_list() const { return m_items; }
  const fendrel::Bounds<fendrel::Pixels>& anchor() const { return m_anchor; }

  // A positioner holding the menu's row: above the anchor 8 px away (below
  // when only that fits, else the side with more room), centred on it and
  // kept 4 px inside the window, over a hitbox that lets no press through.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  std::vector<EditMenuItem> m_items;
  fendrel::ElementId m_id;
  fendrel::Bounds<fendrel::Pixels> m_anchor;
  UiBoundsCallback m_on_ui_bounds;
};

}  // namespace fendrel_component::touch

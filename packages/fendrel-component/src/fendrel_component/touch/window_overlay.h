// The edit menu of the window-wide text selection when it was made by
// touch: "Copy" and "Select All" above the selection, drawn in the window's
// touch layer. The selection draws its own handles, so this overlay shows
// only the menu. One per window, made with the window's component state.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "fendrel/elements/div.h"
#include "fendrel/entity/subscription.h"
#include "fendrel_component/touch/edit_menu.h"
#include "fendrel_component/touch/geometry.h"

namespace fendrel {
class App;
class Window;
template <class T>
class Context;
}  // namespace fendrel

namespace fendrel_component::touch {

// The menu's element id.
inline constexpr const char* k_window_touch_selection_id = "window-touch-selection";

// The window-wide selection's touch geometry, read without changing
// anything; none when the window has no selection state or no touch
// selection.
std::optional<TouchSelectionGeometry> window_touch_geometry(const fendrel::Window& window, const fendrel::App& app);

// Puts `text` without white space at either end on the clipboard, as one
// plain-text entry without metadata, when anything is left; true when it
// wrote. The text may be of any size.
bool copy_trimmed(std::string_view text, fendrel::App& app);

// A view. Threading: main-thread-only; an entity, one per window state.
class WindowTouchSelectionOverlay {
 public:
  using Cx = fendrel::Context<WindowTouchSelectionOverlay>;

  // Renders again whenever the window's selection state announces a change
  // (the state is made when the window has none yet).
  static WindowTouchSelectionOverlay make(fendrel::Window& window, Cx& cx);
  WindowTouchSelectionOverlay(WindowTouchSelectionOverlay&&) noexcept = default;
  WindowTouchSelectionOverlay& operator=(WindowTouchSelectionOverlay&&) noexcept = default;

  // An empty div without a touch selection; otherwise a div holding the
  // overlay's menu, whose drawn areas are reserved for the touch interface.
  fendrel::Div render(fendrel::Window& window, Cx& cx);

  // The menu's entries in the current locale: "Input.Copy" running `copy`
  // and "Input.Select All" running `select_all`.
  static std::vector<EditMenuItem> menu_items();

  // Copies the selected text without white space at either end, when any
  // is left, and closes the menu in every case; the selection stays.
  static void copy(fendrel::Window& window, fendrel::App& app);
  // Selects all text of the active selection scope; the menu stays as the
  // selection leaves it.
  static void select_all(fendrel::Window& window, fendrel::App& app);

 private:
  explicit WindowTouchSelectionOverlay(fendrel::Subscription subscription)
      : m_subscription(std::move(subscription)) {}

  fendrel::Subscription m_subscription;
};

}  // namespace fendrel_component::touch

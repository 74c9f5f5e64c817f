/*
 * Connects the window's text selection to the general touch overlay. make subscribes to the
 * selection so that a change notifies this view; render then reads the geometry afresh, builds the
 * overlay and passes the drawn bounds back to TextSelection. The menu's actions are static
 * functions that reach the selection through the window, so they need no reference to the view.
 */
#include "fendrel_component/touch/window_overlay.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_component/locale.h"
#include "fendrel_component/touch/overlay.h"

namespace fendrel_component::touch {

using namespace fendrel;
using fendrel_base::text_selection::TextSelection;
using fendrel_base::text_selection::WindowSelectionState;

std::optional<TouchSelectionGeometry> window_touch_geometry(const Window& window, const App& app) {
  const std::optional<Entity<WindowSelectionState>> state = WindowSelectionState::existing(window.window_id(), app);
  if (!state)
    return std::nullopt;
  return state->read(app).touch_selection();
}

WindowTouchSelectionOverlay WindowTouchSelectionOverlay::make(Window& window, Cx& cx) {
  return WindowTouchSelectionOverlay(TextSelection::observe_touch_selection(
      window, cx, [](WindowTouchSelectionOverlay&, Cx& overlay_cx) { overlay_cx.notify(); }));
}

Div WindowTouchSelectionOverlay::render(Window& window, Cx& cx) {
  App& app = cx.app();
  Div view = div();
  if (!window_touch_geometry(window, app))
    return view;
  // With no drag callback given, into_elements yields at most one element.
  std::vector<AnyElement> elements =
      TouchSelectionOverlay(ElementId(k_window_touch_selection_id), GeometryFn(&window_touch_geometry))
          .items(menu_items())
          .on_ui_bounds([](Bounds<Pixels> bounds, Window& w, App& a) { TextSelection::register_touch_ui(w, a, bounds); })
          .into_elements(window, app);
  for (AnyElement& element : elements)
    view.push_child(std::move(element));
  return view;
}

// Labels are translated on each call, and render calls this anew, so a changed locale shows at the
// next render.
std::vector<EditMenuItem> WindowTouchSelectionOverlay::menu_items() {
  std::vector<EditMenuItem> items;
  items.reserve(2);
  items.push_back(EditMenuItem::make(SharedString(locale::translate("Input.Copy")), &WindowTouchSelectionOverlay::copy));
  items.push_back(
      EditMenuItem::make(SharedString(locale::translate("Input.Select All")), &WindowTouchSelectionOverlay::select_all));
  return items;
}

bool copy_trimmed(std::string_view text, App& app) {
  const std::string_view kept = base::unicode::trim(text);
  if (kept.empty())
    return false;
  // The trimmed view still points into the caller's text, so the clipboard gets its own string.
  app.platform()->write_to_clipboard(ClipboardItem::new_string(std::string(kept)));
  return true;
}

void WindowTouchSelectionOverlay::copy(Window& window, App& app) {
  // The selected text need only last until this statement ends, since copy_trimmed keeps no view
  // of it.
  static_cast<void>(copy_trimmed(TextSelection::selected_text(window, app), app));
  TextSelection::close_edit_menu(window, app);
}

void WindowTouchSelectionOverlay::select_all(Window& window, App& app) { TextSelection::select_all(window, app); }

}  // namespace fendrel_component::touch

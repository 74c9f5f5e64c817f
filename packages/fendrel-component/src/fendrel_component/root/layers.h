// How the window's component state draws over the window content, bottom to
// top: the open sheet, the open dialogs (bottom of the stack first), the
// notifications; then, above them, the touch-selection overlay, the managed
// tooltip and the in-window menu (`WindowState::render`). Nothing is cached:
// every frame builds the dialogs and the sheet afresh through their
// builders.
#pragma once

#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/entity/entity.h"
#include "fendrel_component/root/window_state.h"

namespace fendrel_component::root {

// The sheet, dialog and notification layers of one window, made anew by
// every render of the state and drawn once the state is no longer leased,
// so that the builders may read the window state. Plain value, consumed by
// `render`.
class WindowStateLayers {
 public:
  explicit WindowStateLayers(fendrel::Entity<WindowState> state) : m_state(std::move(state)) {}

  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::Entity<WindowState> m_state;
};

}  // namespace fendrel_component::root

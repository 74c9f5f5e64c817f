// What makes a stateful element one of the kit's controls: a keyed,
// tab-navigable focus handle that survives re-rendering, a click handler,
// and whether to draw the focus ring (after keyboard navigation, not after
// a click).
//
// Threading: main-thread-only, during a view's rendering.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "fendrel/elements/div.h"
#include "fendrel/window/focus.h"

namespace fendrel {
class App;
class Window;
struct ClickEvent;
}  // namespace fendrel

namespace tavrolith_components::control {

// A click handler that several renders may share.
using ClickHandler = std::shared_ptr<const std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>>;

// The focus handle the window keeps under `id` in the current element path;
// made the first time as a tab stop. The same id gives the same handle on
// later frames and to every control rendered with it in one frame.
fendrel::FocusHandle focus_handle(const fendrel::ElementId& id, fendrel::Window& window, fendrel::App& app);

// The element and whether it shows the focus ring. Plain value.
struct Interactive {
  fendrel::Stateful<fendrel::Div> element;
  bool focus_ring = false;
};

// Disabled: the element unchanged, no ring, the handler dropped. Enabled:
// the element tracks the control's focus handle and calls `on_click` (when
// given) on a click; the ring shows while that handle holds the window's
// focus and the window's last input came from the keyboard.
Interactive interactive(fendrel::Stateful<fendrel::Div> element, const fendrel::ElementId& id, bool enabled,
                        ClickHandler on_click, fendrel::Window& window, fendrel::App& app);

}  // namespace tavrolith_components::control

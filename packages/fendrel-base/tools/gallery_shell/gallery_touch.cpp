/*
 * Turns left-button mouse events into the touch events of one finger. A capture-phase listener
 * matches the event, stops it there and defers the dispatch of a `TouchEvent` with the same
 * position. The `replaying` flag, shared by the listener and the deferred call, lets mouse events
 * raised during that dispatch through.
 */
#include "gallery_touch.h"

#include <optional>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/window/window.h"

namespace fendrel_base::gallery {

using namespace fendrel;

void touch_from_pointer(std::shared_ptr<bool> on, Window& window) {
  auto replaying = std::make_shared<bool>(false);
  window.on_any_mouse_event([on, replaying](TypeId type, const void* event, DispatchPhase phase, Window& w, App& app) {
    if (!*on || *replaying || phase != DispatchPhase::Capture)
      return;
    std::optional<TouchEvent> touch;
    if (type == TypeId::of<MouseDownEvent>()) {
      const auto& down = *static_cast<const MouseDownEvent*>(event);
      if (down.button == MouseButton::Left)
        touch = TouchEvent{1, down.position, std::nullopt, TouchPhase::Started};
    } else if (type == TypeId::of<MouseMoveEvent>()) {
      const auto& move = *static_cast<const MouseMoveEvent*>(event);
      // A move without the left button held makes no touch, so plain hovering stays a mouse event.
      if (move.pressed_button == MouseButton::Left)
        touch = TouchEvent{1, move.position, std::nullopt, TouchPhase::Moved};
    } else if (type == TypeId::of<MouseUpEvent>()) {
      const auto& up = *static_cast<const MouseUpEvent*>(event);
      if (up.button == MouseButton::Left)
        touch = TouchEvent{1, up.position, std::nullopt, TouchPhase::Ended};
    }
    if (!touch)
      return;
    // Reached only with a touch in hand, so other buttons keep their normal path.
    app.set_propagate_event(false);
    // After this event's dispatch: a window does not dispatch inside one.
    w.defer(app, [replaying, touch = *touch](Window& w, App& app) {
      *replaying = true;
      static_cast<void>(w.dispatch_event(PlatformInput(touch), app));
      *replaying = false;
    });
  });
}

}  // namespace fendrel_base::gallery

// Input events: evdev buttons and scaling positions by the window's zoom.
#include "fendrel/platform/input_event.h"

namespace fendrel {

// Translates Linux pointer button codes into `MouseButton` and rescales the positions inside an
// event. The translation is a plain lookup whose result is empty for an unknown code, so callers
// must test it. Rescaling starts at `scale_coordinates`, which visits the stored variant with a
// `Scaler` holding the factor; the overload for the record held multiplies its points in place, so
// the event keeps its kind.
std::optional<MouseButton> mouse_button_from_evdev(std::uint32_t code) {
  switch (code) {
    case k_evdev_button_left: return MouseButton::Left;
    case k_evdev_button_right: return MouseButton::Right;
    case k_evdev_button_middle: return MouseButton::Middle;
    case k_evdev_button_side:
    case k_evdev_button_back: return MouseButton::NavigateBack;
    case k_evdev_button_extra:
    case k_evdev_button_forward: return MouseButton::NavigateForward;
    default: return std::nullopt;
  }
}

namespace {

// Scales the positions of one record; a visitor over the variants. Plain value.
struct Scaler {
  float factor;

  void scale(Point<Pixels>& point) const { point = point * factor; }

  // `std::visit` needs an overload for every alternative of the variant, so records without a
  // position get an empty one.
  void operator()(KeyDownEvent&) const {}
  void operator()(KeyUpEvent&) const {}
  void operator()(ModifiersChangedEvent&) const {}
  void operator()(MouseDownEvent& event) const { scale(event.position); }
  void operator()(MouseUpEvent& event) const { scale(event.position); }
  void operator()(MousePressureEvent& event) const { scale(event.position); }
  void operator()(MouseMoveEvent& event) const { scale(event.position); }
  void operator()(MouseExitEvent& event) const { scale(event.position); }
  void operator()(ScrollWheelEvent& event) const {
    scale(event.position);
    if (event.delta.is_pixels())
      event.delta = ScrollDelta::pixels(event.delta.pixel_delta() * factor);
  }
  void operator()(PinchEvent& event) const { scale(event.position); }
  void operator()(LongPressEvent& event) const {
    scale(event.origin);
    scale(event.position);
  }
  void operator()(TouchDragEvent& event) const {
    scale(event.origin);
    scale(event.position);
  }
  void operator()(FileDropEvent& event) const {
    std::visit([this](auto& phase) {
      // `Exited` and `DragEnded` have no position; the check removes the call for them at compile
      // time.
      if constexpr (requires { phase.position; })
        scale(phase.position);
    }, event.phase);
  }
  void operator()(TouchEvent& event) const {
    scale(event.position);
    // Scaled along with `position`, so that both stay in the same units.
    if (event.alternate_position)
      scale(*event.alternate_position);
  }
};

}  // namespace

void PlatformInput::scale_coordinates(float factor) { std::visit(Scaler{factor}, m_event); }

}  // namespace fendrel

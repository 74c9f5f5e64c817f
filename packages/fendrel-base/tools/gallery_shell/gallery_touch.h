// A finger for gallery views on platforms that deliver no touch: while a
// switch is on, the left button's presses, drags and releases reach the
// window as the touch points of one finger, so that long presses, touch
// drags and the touch selection's handles and menus can be tried with a
// mouse.
#pragma once

#include <memory>

namespace fendrel {
class Window;
}  // namespace fendrel

namespace fendrel_base::gallery {

// Registers, for the frame being built, the listener that turns the pointer
// into touch while `*on` holds. Call it in prepaint, ahead of every
// listener that paint registers, so that nothing sees the pointer first.
// What the touch gestures themselves send on (a tap's press and release)
// passes through.
void touch_from_pointer(std::shared_ptr<bool> on, fendrel::Window& window);

}  // namespace fendrel_base::gallery

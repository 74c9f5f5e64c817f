// Pointer-side records of a window: which kind of input came last, and the
// tooltips that elements offer the window while they prepaint.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/view/any_view.h"

namespace fendrel {

class Window;
class App;

// The kind of the last input that changes how hover shows: while the user
// types no element counts as hovered, and touches never hover. Plain value.
enum class InputModality : std::uint8_t { Mouse = 0, Keyboard = 1, Touch = 2 };

// A tooltip an element asks the window to draw above the frame.
// Threading: main-thread-only; cheap to copy.
struct AnyTooltip {
  AnyView view;
  // The pointer position when the tooltip was shown; the window places the
  // tooltip beside it.
  Point<Pixels> mouse_position;
  // Given the tooltip's laid-out bounds, whether it stays visible (and the
  // element's tooltip state moves on).
  std::shared_ptr<std::function<bool(Bounds<Pixels>, Window&, App&)>> check_visible_and_update;
};

// Plain value.
struct TooltipRequest {
  std::uint64_t id = 0;
  AnyTooltip tooltip;
};

}  // namespace fendrel

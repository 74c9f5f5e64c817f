// Pointer-side records of a window: which kind of input came last, and the
// tooltips that elements offer the window while they prepaint.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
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
  // The bounds of the element the tooltip belongs to, in window pixels, when
  // it asked to be shown beside them (a row whose tooltip must not cover the
  // rows around it); absent, the tooltip goes beside the pointer.
  std::optional<Bounds<Pixels>> beside;
};

// Where the window places a tooltip of `size` in a viewport of `viewport`:
// beside the element's bounds `beside` when given, else by the pointer at
// `mouse`.
Point<Pixels> tooltip_origin(Point<Pixels> mouse, const std::optional<Bounds<Pixels>>& beside, Size<Pixels> size,
                             Size<Pixels> viewport);

// Plain value.
struct TooltipRequest {
  std::uint64_t id = 0;
  AnyTooltip tooltip;
};

}  // namespace fendrel

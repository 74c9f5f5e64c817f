// The touch selection a text view shows for the overlay that draws its two
// handles and its edit menu: where each end's caret stands, which handle a
// finger drags and what is visible. Inputs answer it, and so does the
// window-wide text selection.
#pragma once

#include <cstdint>
#include <optional>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"

namespace fendrel_base {

// One end of a selection, as a handle stands for it. Plain value.
enum class SelectionEdge : std::uint8_t { Start, End };

// Plain value. The caret bounds are in window coordinates, zero wide and one
// line high; a caret whose end lies out of view is parked at the edge of the
// view and its handle reported not visible.
struct TouchSelection {
  fendrel::Bounds<fendrel::Pixels> start;
  fendrel::Bounds<fendrel::Pixels> end;
  // The handle a finger is dragging, if any.
  std::optional<SelectionEdge> dragged;
  bool start_visible = false;
  bool end_visible = false;
  bool menu_shown = false;

  friend bool operator==(const TouchSelection&, const TouchSelection&) = default;
};

}  // namespace fendrel_base

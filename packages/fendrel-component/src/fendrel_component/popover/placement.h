// Where a floating panel lies relative to the control that opened it, in
// the base library's numbering of the eight anchors, and the side of the
// control that an arrow points from.
#pragma once

#include <cstdint>

#include "fendrel_base/positioner/positioner.h"

namespace fendrel_component::popover {

// Plain value; the order is the value's number, shared with the base
// popover and the positioner.
enum class PopoverPlacement : std::uint8_t {
  BelowStart,
  BelowEnd,
  AboveStart,
  AboveEnd,
  BelowCenter,
  AboveCenter,
  Right,
  Left,
};

// The side of the trigger the panel lies on: `Top` is above the trigger
// (the arrow on the panel's bottom edge, pointing down), `Bottom` below,
// `Left` and `Right` beside it. Plain value.
enum class ArrowSide : std::uint8_t { Top, Bottom, Left, Right };

constexpr ArrowSide arrow_side(PopoverPlacement placement) {
  switch (placement) {
    case PopoverPlacement::BelowStart:
    case PopoverPlacement::BelowEnd:
    case PopoverPlacement::BelowCenter:
      return ArrowSide::Bottom;
    case PopoverPlacement::AboveStart:
    case PopoverPlacement::AboveEnd:
    case PopoverPlacement::AboveCenter:
      return ArrowSide::Top;
    case PopoverPlacement::Right:
      return ArrowSide::Right;
    case PopoverPlacement::Left:
      return ArrowSide::Left;
  }
  return ArrowSide::Bottom;
}

// The positioner's side for a placement: below is the bottom side, above
// the top one.
constexpr fendrel_base::positioner::PositionerSide positioner_side(PopoverPlacement placement) {
  using fendrel_base::positioner::PositionerSide;
  switch (arrow_side(placement)) {
    case ArrowSide::Top:
      return PositionerSide::Top;
    case ArrowSide::Bottom:
      return PositionerSide::Bottom;
    case ArrowSide::Left:
      return PositionerSide::Left;
    case ArrowSide::Right:
      return PositionerSide::Right;
  }
  return PositionerSide::Bottom;
}

}  // namespace fendrel_component::popover

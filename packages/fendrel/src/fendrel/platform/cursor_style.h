// The pointer shapes that the window asks the platform to show, with their
// debugging texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace fendrel {

// A pointer shape. Plain value; `Arrow` is the default.
enum class CursorStyle : std::uint8_t {
  // Values are implicit and run without gaps from 0, so a value-initialised CursorStyle{} is
  // Arrow.
  Arrow,
  IBeam,
  Crosshair,
  ClosedHand,
  OpenHand,
  PointingHand,
  ResizeLeft,
  ResizeRight,
  ResizeLeftRight,
  ResizeUp,
  ResizeDown,
  ResizeUpDown,
  ResizeUpLeftDownRight,
  ResizeUpRightDownLeft,
  ResizeColumn,
  ResizeRow,
  IBeamCursorForVerticalLayout,
  OperationNotAllowed,
  DragLink,
  DragCopy,
  // The last shape, with value 20. A shape added anywhere in the list also needs a higher count
  // below and its own case in debug_text.
  ContextualMenu,
};

// One more than the highest value, so an array of this size can be indexed by any shape. Nothing
// ties it to the enumeration, so it must be kept in step by hand.
inline constexpr std::size_t k_cursor_style_count = 21;

// The shape's name, as written in the enumeration.
constexpr std::string_view debug_text(CursorStyle style) {
  // There is no default case, which lets compilers warn when a shape has no text. The returned
  // views point at string literals and stay valid for the whole run.
  switch (style) {
    case CursorStyle::Arrow: return "Arrow";
    case CursorStyle::IBeam: return "IBeam";
    case CursorStyle::Crosshair: return "Crosshair";
    case CursorStyle::ClosedHand: return "ClosedHand";
    case CursorStyle::OpenHand: return "OpenHand";
    case CursorStyle::PointingHand: return "PointingHand";
    case CursorStyle::ResizeLeft: return "ResizeLeft";
    case CursorStyle::ResizeRight: return "ResizeRight";
    case CursorStyle::ResizeLeftRight: return "ResizeLeftRight";
    case CursorStyle::ResizeUp: return "ResizeUp";
    case CursorStyle::ResizeDown: return "ResizeDown";
    case CursorStyle::ResizeUpDown: return "ResizeUpDown";
    case CursorStyle::ResizeUpLeftDownRight: return "ResizeUpLeftDownRight";
    case CursorStyle::ResizeUpRightDownLeft: return "ResizeUpRightDownLeft";
    case CursorStyle::ResizeColumn: return "ResizeColumn";
    case CursorStyle::ResizeRow: return "ResizeRow";
    case CursorStyle::IBeamCursorForVerticalLayout: return "IBeamCursorForVerticalLayout";
    case CursorStyle::OperationNotAllowed: return "OperationNotAllowed";
    case CursorStyle::DragLink: return "DragLink";
    case CursorStyle::DragCopy: return "DragCopy";
    case CursorStyle::ContextualMenu: return "ContextualMenu";
  }
  // Reached only by a value outside the enumeration, for example one cast from an integer of 21 or
  // more; that is undefined behaviour, so check such integers first.
  std::unreachable();
}

}  // namespace fendrel

// Every cursor style shows one of SDL's system cursors.
#include "fendrel/sdl/cursor.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_mouse.h>

namespace fendrel::sdl {
namespace {

TEST(SdlCursor, EveryStyleHasASystemCursor) {
  struct Case {
    CursorStyle style;
    SDL_SystemCursor expected;
  };
  // Styles may share a cursor: SDL 2 has no one-sided resize arrows, so left, right and column
  // resizing all take the two-way SIZEWE. Likewise it has no grabbing, copy or menu cursor, so
  // those styles take the nearest one or the plain arrow.
  const Case cases[] = {
      {CursorStyle::Arrow, SDL_SYSTEM_CURSOR_ARROW},
      {CursorStyle::IBeam, SDL_SYSTEM_CURSOR_IBEAM},
      {CursorStyle::Crosshair, SDL_SYSTEM_CURSOR_CROSSHAIR},
      {CursorStyle::ClosedHand, SDL_SYSTEM_CURSOR_SIZEALL},
      {CursorStyle::OpenHand, SDL_SYSTEM_CURSOR_HAND},
      {CursorStyle::PointingHand, SDL_SYSTEM_CURSOR_HAND},
      {CursorStyle::ResizeLeft, SDL_SYSTEM_CURSOR_SIZEWE},
      {CursorStyle::ResizeRight, SDL_SYSTEM_CURSOR_SIZEWE},
      {CursorStyle::ResizeLeftRight, SDL_SYSTEM_CURSOR_SIZEWE},
      {CursorStyle::ResizeUp, SDL_SYSTEM_CURSOR_SIZENS},
      {CursorStyle::ResizeDown, SDL_SYSTEM_CURSOR_SIZENS},
      {CursorStyle::ResizeUpDown, SDL_SYSTEM_CURSOR_SIZENS},
      {CursorStyle::ResizeUpLeftDownRight, SDL_SYSTEM_CURSOR_SIZENWSE},
      {CursorStyle::ResizeUpRightDownLeft, SDL_SYSTEM_CURSOR_SIZENESW},
      {CursorStyle::ResizeColumn, SDL_SYSTEM_CURSOR_SIZEWE},
      {CursorStyle::ResizeRow, SDL_SYSTEM_CURSOR_SIZENS},
      {CursorStyle::IBeamCursorForVerticalLayout, SDL_SYSTEM_CURSOR_IBEAM},
      {CursorStyle::OperationNotAllowed, SDL_SYSTEM_CURSOR_NO},
      {CursorStyle::DragLink, SDL_SYSTEM_CURSOR_HAND},
      {CursorStyle::DragCopy, SDL_SYSTEM_CURSOR_ARROW},
      {CursorStyle::ContextualMenu, SDL_SYSTEM_CURSOR_ARROW},
  };
  // Adding a style that raises the count stops this from compiling until the table gets a row for
  // it. Only the number of rows is compared, so each style must be listed exactly once.
  static_assert(std::size(cases) == k_cursor_style_count);
  // A mismatch doesn't end the loop, so the style's text is printed to tell which rows failed.
  for (const auto& c : cases)
    EXPECT_EQ(system_cursor(c.style), c.expected) << debug_text(c.style);
}

}  // namespace
}  // namespace fendrel::sdl

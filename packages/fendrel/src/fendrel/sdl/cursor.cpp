// CursorStyle → SDL system cursors.
#include "fendrel/sdl/cursor.h"

#include <utility>

#include <SDL2/SDL_mouse.h>

namespace fendrel::sdl {

// Maps a CursorStyle to an SDL system cursor id and shows that cursor, the id doubling as the
// index into the cache of cursors already made. This assertion ties the literal size of the array
// in the header to SDL's enum, so an SDL with another number of shapes stops the build before an
// id can index past the end.
static_assert(SDL_NUM_SYSTEM_CURSORS == 12, "the cursor cache holds one slot per SDL system cursor");

int system_cursor(CursorStyle style) {
  switch (style) {
    case CursorStyle::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
    case CursorStyle::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorStyle::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorStyle::ClosedHand: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorStyle::OpenHand: return SDL_SYSTEM_CURSOR_HAND;
    case CursorStyle::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
    case CursorStyle::ResizeLeft: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorStyle::ResizeRight: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorStyle::ResizeLeftRight: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorStyle::ResizeUp: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorStyle::ResizeDown: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorStyle::ResizeUpDown: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorStyle::ResizeUpLeftDownRight: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorStyle::ResizeUpRightDownLeft: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorStyle::ResizeColumn: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorStyle::ResizeRow: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorStyle::IBeamCursorForVerticalLayout: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorStyle::OperationNotAllowed: return SDL_SYSTEM_CURSOR_NO;
    case CursorStyle::DragLink: return SDL_SYSTEM_CURSOR_HAND;
    case CursorStyle::DragCopy: return SDL_SYSTEM_CURSOR_ARROW;
    case CursorStyle::ContextualMenu: return SDL_SYSTEM_CURSOR_ARROW;
  }
  // A value without a case above would make this undefined behaviour, so a new style needs its
  // case first.
  std::unreachable();
}

void CursorCache::set(CursorStyle style) {
  auto id = system_cursor(style);
  // Styles that map to one id share a slot: ResizeLeft and ResizeColumn both use the SIZEWE
  // cursor.
  auto& slot = m_cursors[static_cast<std::size_t>(id)];
  if (!slot) {
    slot.reset(SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(id)));
    // The slot stays empty after a failure, so the next call for this shape tries again.
    if (!slot)
      return;
  }
  SDL_SetCursor(slot.get());
}

}  // namespace fendrel::sdl

// The pointer shapes of the SDL shell: which system cursor shows each
// `CursorStyle`, and the cursors made so far.
#pragma once

#include <array>
#include <cstddef>

#include "fendrel/platform/cursor_style.h"
#include "fendrel/sdl/sdl_handles.h"

namespace fendrel::sdl {

// SDL's system cursor (an `SDL_SystemCursor` value) that stands for the
// style. SDL has fewer shapes than there are styles: the horizontal resizes
// share the west-east arrow, the vertical ones the north-south arrow, a
// closed hand shows the move cross, the other hands and the link drag the
// pointing hand, and a copy drag and the context menu the plain arrow.
int system_cursor(CursorStyle style);

// Sets the pointer shape, making each SDL cursor once and keeping it until
// the cache goes (after every window). Threading: main-thread-only; SDL's
// video subsystem must be up while it lives.
class CursorCache {
 public:
  // Shows the style; a cursor SDL cannot make leaves the current one.
  void set(CursorStyle style);

 private:
  // Indexed by SDL_SystemCursor; SDL has twelve.
  std::array<SdlCursorHandle, 12> m_cursors;
};

}  // namespace fendrel::sdl

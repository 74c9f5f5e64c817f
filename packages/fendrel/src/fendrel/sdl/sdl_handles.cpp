// Releasing SDL's resources.
#include "fendrel/sdl/sdl_handles.h"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_video.h>

namespace fendrel::sdl {

void SdlWindowDeleter::operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }

void SdlCursorDeleter::operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }

SdlGlContext& SdlGlContext::operator=(SdlGlContext&& other) noexcept {
  // Moving a context onto itself must skip `reset()`, which would delete the context being kept.
  if (this != &other) {
    reset();
    m_context = std::exchange(other.m_context, nullptr);
  }
  return *this;
}

void SdlGlContext::reset() {
  // The member is nulled before the delete, so a repeated call, or the destructor afterwards,
  // finds nothing to delete.
  if (m_context != nullptr)
    SDL_GL_DeleteContext(std::exchange(m_context, nullptr));
}

}  // namespace fendrel::sdl

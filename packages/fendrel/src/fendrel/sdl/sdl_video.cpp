// Starting and stopping SDL's video subsystem.
#include "fendrel/sdl/sdl_video.h"

#include <fmt/format.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_hints.h>

namespace fendrel::sdl {

base::Result<SdlVideo> SdlVideo::start() {
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A desktop program must not stop the screen saver.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The first click into an inactive window still reaches it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return base::failure(fmt::format("cannot start SDL's video: {}", SDL_GetError()));
  return SdlVideo();
}

SdlVideo& SdlVideo::operator=(SdlVideo&& other) noexcept {
  if (this != &other) {
    stop();
    m_running = std::exchange(other.m_running, false);
  }
  return *this;
}

void SdlVideo::stop() {
  if (!std::exchange(m_running, false))
    return;
  SDL_Quit();
}

}  // namespace fendrel::sdl

// Finding the shell's windows, and starting the GL driver's early load.
#include "fendrel/sdl/shell_state.h"

#include <utility>

#include "fendrel/sdl/sdl_window.h"

namespace fendrel::sdl {

SdlWindow* ShellState::window_with_sdl_id(std::uint32_t sdl_id) const {
  for (auto* window : windows) {
    if (window->sdl_window_id() == sdl_id)
      return window;
  }
  return nullptr;
}

void ShellState::start_gl_driver_load() {
  if (std::exchange(gl_driver_load_started, true))
    return;
  gl_driver_load = GlDriverLoad::start();
}

}  // namespace fendrel::sdl

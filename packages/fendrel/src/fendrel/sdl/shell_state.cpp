// Finding the shell's windows.
#include "fendrel/sdl/shell_state.h"

#include "fendrel/sdl/sdl_window.h"

namespace fendrel::sdl {

SdlWindow* ShellState::window_with_sdl_id(std::uint32_t sdl_id) const {
  for (auto* window : windows) {
    if (window->sdl_window_id() == sdl_id)
      return window;
  }
  return nullptr;
}

}  // namespace fendrel::sdl

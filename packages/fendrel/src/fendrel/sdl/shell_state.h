// What the SDL platform and its windows share: the open windows, the cursors
// and whether a callback is running.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fendrel/atspi/atspi_bridge.h"
#include "fendrel/color/hsla.h"
#include "fendrel/platform/window_id.h"
#include "fendrel/sdl/cursor.h"
#include "fendrel/sdl/gl_driver.h"

namespace fendrel::sdl {

class SdlWindow;

// Shared (by reference count) between the platform and each window, so a
// window that outlives its platform still finds it. Windows are listed, not
// owned: the application owns them, and each removes itself when dropped.
//
// Threading: main-thread-only.
struct ShellState {
  std::vector<SdlWindow*> windows;
  std::optional<WindowId> active_window;
  CursorCache cursors;
  bool cursor_hidden_until_move = false;
  // What windows show where no frame covers them (see `SdlPlatformOptions`).
  Rgba background;
  // On X11, logical pixels are this many of SDL's (the X server's) pixels:
  // the desktop's scale, from its Xft.dpi resource. Always 1 on Wayland,
  // where SDL's coordinates are logical and the compositor's scale shows in
  // the drawable's size instead.
  float x11_scale = 1;
  bool x11 = false;
  // Whether changes of the desktop's resources are reported yet.
  bool watching_x11_resources = false;
  // Above zero while the shell runs a callback. SDL may call back into the
  // shell while a platform call pumps its queue (the hit test); such a call
  // must not reach the application, which is then busy.
  int callback_depth = 0;
  // The last native X key event, taken by the key event SDL makes of it
  // next (see `x11_native_key_event`).
  std::optional<atspi::KeyEvent> native_key;
  // The accessibility bridge, started when the first window joins it.
  std::shared_ptr<atspi::Bridge> a11y_bridge;
  // The GL driver loading for the first window (see `GlDriverLoad`): waited
  // for before the first window is made, dropped once it is.
  std::unique_ptr<GlDriverLoad> gl_driver_load;
  bool gl_driver_load_started = false;

  // Starts the driver's load, the first time only: when the run loop starts,
  // or else when the first window is made.
  void start_gl_driver_load();

  SdlWindow* window_with_sdl_id(std::uint32_t sdl_id) const;
};

// Marks a callback as running for its lifetime. Threading: main-thread-only.
class CallbackScope {
 public:
  explicit CallbackScope(ShellState& state) : m_state(state) { ++m_state.callback_depth; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
  ~CallbackScope() { --m_state.callback_depth; }

 private:
  ShellState& m_state;
};

}  // namespace fendrel::sdl

// SDL's video subsystem, started for the shell with GLES on EGL.
#pragma once

#include <utility>

#include "base/result.h"

namespace fendrel::sdl {

// While it lives, SDL's video and event subsystems run. Before starting them
// it asks SDL to load GLES through EGL on X11 as on Wayland, so GL comes one
// way whatever the display server, and to leave quitting to the application
// (SDL would otherwise report a quit when the last window closes).
//
// The video driver is chosen here, never left to SDL, which would fall back
// to its offscreen driver when no display answers and so run a program
// forever with no window: Wayland when WAYLAND_DISPLAY names a compositor
// that answers and offers a seat (SDL's Wayland driver crashes without one),
// else X11 when DISPLAY names a server that answers. A driver the user named
// in SDL_VIDEODRIVER is taken as it is, except Wayland on a compositor
// without a seat.
//
// Move-only; the last handle shuts SDL down.
//
// Threading: main-thread-only; the thread that starts it is SDL's main thread.
class SdlVideo {
 public:
  // Fails when no display answers, naming what DISPLAY and WAYLAND_DISPLAY
  // hold ("no display to open windows on: DISPLAY is unset and
  // WAYLAND_DISPLAY is unset", "... WAYLAND_DISPLAY=wayland-1 offers no seat
  // (no keyboard or pointer)"), or with SDL's reason when SDL cannot start.
  static base::Result<SdlVideo> start();

  SdlVideo(SdlVideo&& other) noexcept : m_running(std::exchange(other.m_running, false)) {}
  SdlVideo& operator=(SdlVideo&& other) noexcept;
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo() { stop(); }

 private:
  SdlVideo() : m_running(true) {}
  void stop();

  bool m_running = false;
};

}  // namespace fendrel::sdl

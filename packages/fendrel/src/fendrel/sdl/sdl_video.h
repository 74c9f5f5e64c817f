// SDL's video subsystem, started for the shell with GLES on EGL.
#pragma once

#include <utility>

#include "base/result.h"

namespace fendrel::sdl {

// While it lives, SDL's video and event subsystems run. Before starting them
// it asks SDL to load GLES through EGL on X11 as on Wayland, so GL comes one
// way whatever the display server, and to leave quitting to the application
// (SDL would otherwise report a quit when the last window closes). Move-only;
// the last handle shuts SDL down.
//
// Threading: main-thread-only; the thread that starts it is SDL's main thread.
class SdlVideo {
 public:
  // Fails with SDL's reason, for example when no display can be opened.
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

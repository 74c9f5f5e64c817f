// A window manager on a test's own X server: openbox, and when asked the
// xcompmgr compositing manager, started on that display only, waited for
// until each has announced itself, and ended by their process ids.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

#include "base/result.h"

namespace fendrel::testing {

struct WindowManagerOptions {
  // Also run xcompmgr, so windows on a translucent visual show translucent.
  bool compositor = false;
  std::chrono::milliseconds start_timeout{10'000};
};

// Move-only; dropping it ends the compositing manager, then openbox, and
// reaps both. Threading: thread-compatible; start it on the thread that
// started the X server (the parent-death signal is tied to it).
class WindowManager {
 public:
  // Fails with the reason when a program is missing, exits early, or has not
  // announced itself (openbox: _NET_SUPPORTING_WM_CHECK on the root window;
  // xcompmgr: the owner of _NET_WM_CM_S0) within the timeout.
  static base::Result<WindowManager> start(const std::string& display_name, const WindowManagerOptions& options = {});

  WindowManager(WindowManager&& other) noexcept;
  WindowManager& operator=(WindowManager&& other) noexcept;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager();

  pid_t window_manager_pid() const { return m_window_manager; }
  // -1 without a compositing manager.
  pid_t compositor_pid() const { return m_compositor; }

 private:
  WindowManager() = default;
  void stop();

  pid_t m_window_manager = -1;
  pid_t m_compositor = -1;
};

}  // namespace fendrel::testing

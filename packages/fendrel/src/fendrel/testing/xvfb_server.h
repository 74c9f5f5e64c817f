// A private X server for one test: Xvfb started on a display number of its
// own choosing and stopped when the handle is dropped.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

#include "base/result.h"

namespace fendrel::testing {

// The server's size and depth, and how long to wait for it to come up.
struct XvfbOptions {
  int width = 1280;
  int height = 1024;
  int depth = 24;
  std::chrono::milliseconds start_timeout{20'000};
};

// Runs `Xvfb -displayfd`, so the server picks a free display itself and
// parallel tests never share one (they would take each other's keyboard
// focus). The server runs with no window manager, listens on no TCP port and
// ends with the test process even if the process is killed (parent-death
// signal). Move-only; dropping it terminates the server and reaps it.
//
// Threading: thread-compatible. Start it on a thread that lives as long as
// the server should (the main thread of a test), since the parent-death
// signal is tied to the starting thread.
class XvfbServer {
 public:
  // Fails with the reason when Xvfb is missing, exits early or does not
  // report its display within the timeout.
  static base::Result<XvfbServer> start(const XvfbOptions& options = {});

  XvfbServer(XvfbServer&& other) noexcept;
  XvfbServer& operator=(XvfbServer&& other) noexcept;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer();

  // The display name for DISPLAY, for example ":12".
  const std::string& display_name() const { return m_display_name; }
  pid_t pid() const { return m_pid; }

  // Points DISPLAY of this process at the server, removes WAYLAND_DISPLAY
  // and asks SDL for its X11 driver, so a window opened afterwards lands here.
  base::Result<void> make_default_display() const;

 private:
  XvfbServer(pid_t pid, std::string display_name) : m_pid(pid), m_display_name(std::move(display_name)) {}
  void stop();

  pid_t m_pid = -1;
  std::string m_display_name;
};

}  // namespace fendrel::testing

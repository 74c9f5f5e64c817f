// A private Wayland compositor for one test: Weston in a runtime folder of
// its own, nested in the test's X server (a desktop with a seat: keyboard
// and pointer) or headless (no seat, as a kiosk or a remote session may
// be), stopped when the handle is dropped.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/types.h>

#include "base/result.h"

namespace fendrel::testing {

enum class WestonBackend {
  // An X window on `WestonOptions::x_display`, whose keyboard and pointer
  // become the compositor's seat: XTest input given to that window reaches
  // the Wayland clients, and its pixels are what they drew.
  nested_x11,
  // No output window and no input devices: the compositor offers no seat.
  headless,
};

// Plain value.
struct WestonOptions {
  WestonBackend backend = WestonBackend::nested_x11;
  // The X server to nest in (DISPLAY's form, ":12"); the nested back end only.
  std::string x_display;
  int width = 1024;
  int height = 768;
  // The output's scale, which clients are told.
  int scale = 1;
  std::chrono::milliseconds start_timeout{20'000};
};

// Runs Weston with its desktop shell, no panel, no animations and a plain
// background, in a fresh runtime folder (mode 0700) that holds its socket,
// its configuration and its log. Weston says it is ready through the
// service manager's notification protocol on a socket in that folder, so no
// socket is polled for. Move-only; dropping it terminates Weston (and the
// clients it started) and removes the folder.
//
// Threading: start it on a thread that lives as long as the compositor
// should (the parent-death signal is tied to the starting thread).
class WestonServer {
 public:
  // Fails with the reason and Weston's log when Weston is missing, ends
  // early or does not report that it is ready within the timeout.
  static base::Result<WestonServer> start(const WestonOptions& options);

  WestonServer(WestonServer&& other) noexcept;
  WestonServer& operator=(WestonServer&& other) noexcept;
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;
  ~WestonServer();

  // For WAYLAND_DISPLAY, a name within `runtime_folder()` ("wayland-test").
  const std::string& socket_name() const { return m_socket_name; }
  // For XDG_RUNTIME_DIR.
  const std::filesystem::path& runtime_folder() const { return m_folder; }
  pid_t pid() const { return m_pid; }
  // What Weston has logged so far, for failure messages.
  std::string log() const;

  // The environment entries a client of this compositor needs, as NAME=value.
  std::vector<std::string> environment() const;
  // Makes this compositor this process's display: WAYLAND_DISPLAY and
  // XDG_RUNTIME_DIR point at it; DISPLAY and SDL_VIDEODRIVER are removed, so
  // the window shell chooses for itself.
  base::Result<void> make_default_display() const;

 private:
  WestonServer() = default;
  void stop();

  pid_t m_pid = -1;
  std::filesystem::path m_folder;
  std::string m_socket_name;
};

}  // namespace fendrel::testing

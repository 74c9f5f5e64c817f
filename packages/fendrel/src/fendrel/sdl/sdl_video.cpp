// Starting and stopping SDL's video subsystem.
#include "fendrel/sdl/sdl_video.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_hints.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <wayland-client.h>

#include "base/system.h"
#include "fendrel/platform/session_bus.h"
#include "fendrel/sdl/x11_desktop.h"

namespace fendrel::sdl {

namespace {

// An environment variable's value; unset and empty are alike.
std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// A connection to the socket, or none when it does not accept one.
std::optional<base::system::Fd> unix_socket_connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    return std::nullopt;
  std::memcpy(address.sun_path, path.data(), path.size());
  auto socket = base::system::socket(AF_UNIX, SOCK_STREAM, 0);
  if (!socket)
    return std::nullopt;
  if (!base::system::connect(socket->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address))
    return std::nullopt;
  return std::move(*socket);
}

// A compositor that answers but has not answered this soon is taken for hung.
constexpr std::chrono::milliseconds k_compositor_answer_limit{10'000};

// What a compositor offers that decides whether SDL may run on it.
enum class Compositor { with_seat, without_seat, silent };

struct RegistryScan {
  bool seat = false;
  bool done = false;
};

// SDL 2.26's Wayland driver reads the seat's keyboard and pointer without
// looking whether there is a seat at all, and crashes on a compositor that
// offers none (a kiosk, a remote session, one still starting). One registry
// round trip of our own on the connection `fd` (taken over) says which it is;
// the connection is closed again before SDL makes its own.
Compositor scan_compositor(base::system::Fd fd) {
  // Taken over even when the connection fails (then closed by libwayland).
  wl_display* display = wl_display_connect_to_fd(fd.release());
  if (display == nullptr)
    return Compositor::silent;
  RegistryScan scan;
  static const wl_registry_listener registry_listener = {
      .global =
          [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::string_view(interface) == wl_seat_interface.name)
              static_cast<RegistryScan*>(data)->seat = true;
          },
      .global_remove = [](void*, wl_registry*, std::uint32_t) {},
  };
  static const wl_callback_listener done_listener = {
      .done = [](void* data, wl_callback*, std::uint32_t) { static_cast<RegistryScan*>(data)->done = true; },
  };
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &scan);
  // Answered after every global the registry announces.
  wl_callback* sync = wl_display_sync(display);
  wl_callback_add_listener(sync, &done_listener, &scan);
  // wl_display_roundtrip would wait forever on a compositor that accepted
  // the connection and then hung; this waits with a limit.
  const auto deadline = std::chrono::steady_clock::now() + k_compositor_answer_limit;
  bool failed = false;
  while (!scan.done && !failed) {
    while (wl_display_prepare_read(display) != 0)
      wl_display_dispatch_pending(display);
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      failed = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd poll_fd{wl_display_get_fd(display), POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&poll_fd, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) {
      wl_display_cancel_read(display);
      continue;
    }
    if (ready <= 0) {
      wl_display_cancel_read(display);
      failed = true;
      break;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
      failed = true;
  }
  wl_callback_destroy(sync);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (failed || !scan.done)
    return Compositor::silent;
  return scan.seat ? Compositor::with_seat : Compositor::without_seat;
}

// Whether Wayland may be taken; when not, why ("WAYLAND_DISPLAY is unset").
struct WaylandChoice {
  bool usable = false;
  std::string reason;
};

WaylandChoice look_at_wayland() {
  std::string_view wayland = variable("WAYLAND_DISPLAY");
  if (wayland.empty())
    return {false, "WAYLAND_DISPLAY is unset"};
  // Wayland's rule: a relative name lives in the runtime folder.
  std::string_view runtime = variable("XDG_RUNTIME_DIR");
  if (wayland.front() != '/' && runtime.empty())
    return {false, fmt::format("WAYLAND_DISPLAY={} does not answer (XDG_RUNTIME_DIR is unset)", wayland)};
  std::string path = wayland.front() == '/' ? std::string(wayland) : fmt::format("{}/{}", runtime, wayland);
  std::optional<base::system::Fd> connection = unix_socket_connect(path);
  if (!connection)
    return {false, fmt::format("WAYLAND_DISPLAY={} does not answer", wayland)};
  switch (scan_compositor(std::move(*connection))) {
    case Compositor::with_seat:
      return {true, {}};
    case Compositor::without_seat:
      return {false, fmt::format("WAYLAND_DISPLAY={} offers no seat (no keyboard or pointer)", wayland)};
    case Compositor::silent:
      break;
  }
  return {false, fmt::format("WAYLAND_DISPLAY={} accepts a connection but does not answer", wayland)};
}

// The drivers to try, in order; when none answers, why, in the words the
// error gives ("DISPLAY is unset", "WAYLAND_DISPLAY=wayland-0 does not answer").
struct DriverChoice {
  std::vector<const char*> drivers;
  std::string wayland_reason;
  std::string x11_reason;
};

DriverChoice choose_drivers() {
  DriverChoice choice;
  WaylandChoice wayland = look_at_wayland();
  if (wayland.usable)
    choice.drivers.push_back("wayland");
  else
    choice.wayland_reason = std::move(wayland.reason);
  std::string_view x11 = variable("DISPLAY");
  if (x11.empty())
    choice.x11_reason = "DISPLAY is unset";
  else if (x11_display_answers(std::string(x11)))
    choice.drivers.push_back("x11");
  else
    choice.x11_reason = fmt::format("DISPLAY={} does not answer", x11);
  return choice;
}

// Whether SDL_VIDEODRIVER's comma-separated list names the Wayland driver.
bool names_wayland(std::string_view drivers) {
  while (!drivers.empty()) {
    const std::size_t comma = drivers.find(',');
    std::string_view name = drivers.substr(0, comma);
    if (name.size() == 7 && SDL_strncasecmp(name.data(), "wayland", 7) == 0)
      return true;
    drivers = comma == std::string_view::npos ? std::string_view() : drivers.substr(comma + 1);
  }
  return false;
}

constexpr std::uint32_t k_subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

}  // namespace

base::Result<SdlVideo> SdlVideo::start() {
  // SDL's video start looks for the session bus (for its input methods):
  // without one it must not launch one.
  const NoBusAutolaunch no_autolaunch;
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A desktop program must not stop the screen saver.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The first click into an inactive window still reaches it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (std::string_view named = variable("SDL_VIDEODRIVER"); !named.empty()) {
    // Even a named Wayland driver is not handed a compositor it crashes on.
    if (names_wayland(named)) {
      WaylandChoice wayland = look_at_wayland();
      if (!wayland.usable)
        return base::failure(fmt::format("cannot start SDL's video: SDL_VIDEODRIVER={} and {}", named, wayland.reason));
    }
    if (SDL_Init(k_subsystems) != 0)
      return base::failure(fmt::format("cannot start SDL's video: {}", SDL_GetError()));
    return SdlVideo();
  }
  DriverChoice choice = choose_drivers();
  if (choice.drivers.empty())
    return base::failure(
        fmt::format("no display to open windows on: {} and {}", choice.x11_reason, choice.wayland_reason));
  // A display that answers may still be one SDL was built without.
  std::string errors;
  for (const char* driver : choice.drivers) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_Init(k_subsystems) == 0)
      return SdlVideo();
    errors += fmt::format("{}{}: {}", errors.empty() ? "" : "; ", driver, SDL_GetError());
  }
  return base::failure(fmt::format("cannot start SDL's video: {}", errors));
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

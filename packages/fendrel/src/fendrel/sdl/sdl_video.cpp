// Starting and stopping SDL's video subsystem.
#include "fendrel/sdl/sdl_video.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_hints.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "base/system.h"
#include "fendrel/sdl/gl_driver.h"
#include "fendrel/sdl/x11_desktop.h"

namespace fendrel::sdl {

namespace {

// An environment variable's value; unset and empty are alike.
std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

bool unix_socket_accepts(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  auto socket = base::system::socket(AF_UNIX, SOCK_STREAM, 0);
  if (!socket)
    return false;
  return base::system::connect(socket->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address).has_value();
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
  std::string_view wayland = variable("WAYLAND_DISPLAY");
  if (wayland.empty()) {
    choice.wayland_reason = "WAYLAND_DISPLAY is unset";
  } else {
    // Wayland's rule: a relative name lives in the runtime folder.
    std::string_view runtime = variable("XDG_RUNTIME_DIR");
    if (wayland.front() != '/' && runtime.empty()) {
      choice.wayland_reason = fmt::format("WAYLAND_DISPLAY={} does not answer (XDG_RUNTIME_DIR is unset)", wayland);
    } else {
      std::string path = wayland.front() == '/' ? std::string(wayland) : fmt::format("{}/{}", runtime, wayland);
      if (unix_socket_accepts(path))
        choice.drivers.push_back("wayland");
      else
        choice.wayland_reason = fmt::format("WAYLAND_DISPLAY={} does not answer", wayland);
    }
  }
  std::string_view x11 = variable("DISPLAY");
  if (x11.empty())
    choice.x11_reason = "DISPLAY is unset";
  else if (x11_display_answers(std::string(x11)))
    choice.drivers.push_back("x11");
  else
    choice.x11_reason = fmt::format("DISPLAY={} does not answer", x11);
  return choice;
}

constexpr std::uint32_t k_subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

}  // namespace

base::Result<SdlVideo> SdlVideo::start() {
#if defined(__SANITIZE_ADDRESS__)
  // The leak check at exit reads the GL driver's memory as roots only while
  // the driver is still mapped.
  keep_gl_driver_mapped();
#endif
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A desktop program must not stop the screen saver.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The first click into an inactive window still reaches it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (!variable("SDL_VIDEODRIVER").empty()) {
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

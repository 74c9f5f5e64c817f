// The run loop's wait on a Wayland compositor.
#include "fendrel/sdl/wayland_wait.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <expected>
#include <utility>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

namespace fendrel::sdl {

namespace {

// How long a wait lasts at most while a key that repeats is held: SDL makes
// the repeats that are due when it pumps.
constexpr int k_key_repeat_wait_ms = 5;

// Whether a key that the keyboard repeats is down; modifiers never repeat.
bool repeating_key_down() {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int code = 0; code < count; ++code) {
    if (state[code] == 0)
      continue;
    if (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI)
      continue;
    return true;
  }
  return false;
}

}  // namespace

base::Result<std::shared_ptr<WaylandWait>> WaylandWait::create() {
  base::system::Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid())
    return std::unexpected(base::system::errno_error("eventfd", errno));
  return std::shared_ptr<WaylandWait>(new WaylandWait(std::move(wake)));
}

wl_display* WaylandWait::display_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND)
    return nullptr;
  return info.info.wl.display;
}

void WaylandWait::wake() {
  const std::uint64_t one = 1;
  // A full counter (never reached) still reads as readable: nothing is lost.
  while (::write(m_wake.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void WaylandWait::wait(wl_display* display, int timeout_ms) {
  // What SDL holds or has read already is handled before sleeping.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE)
    return;
  // Preparing fails while the queue holds events already read from the
  // socket by another reader of the connection: the wait ends at once and
  // the caller's next pump dispatches them.
  if (wl_display_prepare_read(display) != 0)
    return;
  // SDL's own wait sends what is still buffered, too; a full socket (EAGAIN)
  // is sent at the next pump, and a broken one is reported by it.
  wl_display_flush(display);
  if (repeating_key_down())
    timeout_ms = timeout_ms < 0 ? k_key_repeat_wait_ms : std::min(timeout_ms, k_key_repeat_wait_ms);
  pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
  // Not retried on EINTR: a signal may have queued SDL's quit event.
  const int ready = ::poll(fds, 2, timeout_ms);
  // A hang-up or an error is read too, so that the connection's failure is
  // known to libwayland and SDL's next pump reports it (as a quit).
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
    wl_display_read_events(display);
  else
    wl_display_cancel_read(display);
  if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    (void)::read(m_wake.get(), &count, sizeof count);
  }
}

}  // namespace fendrel::sdl

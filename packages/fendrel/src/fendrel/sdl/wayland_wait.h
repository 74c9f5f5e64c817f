// The run loop's wait on a Wayland compositor, in place of SDL's own.
#pragma once

#include <memory>
#include <utility>

#include "base/result.h"
#include "base/system.h"

struct SDL_Window;
struct wl_display;

namespace fendrel::sdl {

// SDL 2.26's wait on Wayland (SDL_WaitEvent and SDL_WaitEventTimeout while a
// window is open) is woken, when an event is queued while it waits, through
// a sync sent to the compositor, and SDL never frees that sync's callback:
// each such wake loses a Wayland object (80 bytes) for the life of the
// connection. Another thread's SDL_PushEvent (a timer, background work
// ending) does it, and so does the first event SDL queues as it pumps
// inside that wait (a pointer motion, a key). So while a Wayland window is
// open the loop waits here instead, on the compositor's connection and on
// an event fd of its own, which the dispatcher's wake signals besides the
// SDL event; SDL then never sleeps with a window open, and no queued event
// reaches its wake.
//
// A wait returns when the compositor sends something, on a wake, on a
// signal (SDL queues the quit it makes of SIGINT and SIGTERM), or after its
// timeout; SDL's next pump then reads and dispatches what came. SDL repeats a
// held key only when it pumps, so while a key that repeats is down a wait
// lasts at most a few milliseconds.
//
// Threading: `wake` from any thread; `wait` on the main thread.
class WaylandWait {
 public:
  // Fails when no event fd can be had.
  static base::Result<std::shared_ptr<WaylandWait>> create();

  // The compositor's connection that `window` is shown through; none for a
  // window of another driver.
  static wl_display* display_of(SDL_Window* window);

  // Makes the current or the next wait return.
  void wake();

  // Waits on `display` for at most `timeout_ms` (none: -1).
  void wait(wl_display* display, int timeout_ms);

 private:
  explicit WaylandWait(base::system::Fd wake) : m_wake(std::move(wake)) {}

  base::system::Fd m_wake;
};

}  // namespace fendrel::sdl

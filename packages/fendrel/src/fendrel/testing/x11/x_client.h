// A test's own connection to its X server: synthetic keys, pointer motion
// and clicks through XTest, window focus and close requests, and the pixels
// on the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

struct SDL_Window;

namespace fendrel::testing {

// An opaque colour read from the screen. Plain value.
struct ScreenColor {
  int r = 0;
  int g = 0;
  int b = 0;
};

// A rectangle of the screen, row after row. Plain value.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<ScreenColor> pixels;

  ScreenColor at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Every request is flushed at once; the events it causes reach the program's
// own connection some time later, so tests wait for their effects. Keys are
// named by their X keysym names ("a", "Return", "F5", "Shift_L"). A press and
// its release should be sent on different turns of the program's loop: SDL
// drops the release of a text key that reaches it in the same millisecond as
// the press.
// Move-only. Threading: thread-compatible.
class XClient {
 public:
  static base::Result<XClient> connect(const std::string& display_name);

  XClient(XClient&& other) noexcept;
  XClient& operator=(XClient&& other) noexcept;
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  ~XClient();

  // Whether the server offers XTest.
  bool has_xtest() const;

  // A keysym that no key types (an accented letter on Xvfb's default map)
  // is given a spare keycode first, which keeps it from then on. Fails for
  // a name that is no keysym or when no keycode is spare.
  base::Result<void> key(std::string_view keysym_name, bool down);
  void move_pointer(int x, int y);
  // X buttons: 1 left, 2 middle, 3 right.
  void button(int button, bool down);
  // `count` presses and releases of the button, sent to the server at once:
  // a program counts a double click by the time between the presses as it
  // reads them, so presses that reach it a frame apart on a loaded machine
  // would count as single clicks.
  void click(int button, int count);

  // Gives the keyboard focus to the window (there is no window manager).
  void focus(unsigned long window);
  // The window that holds the keyboard focus now (0 for none, 1 for the
  // pointer root).
  unsigned long focused_window();
  // Puts the window above its siblings, as a click to focus would.
  void raise(unsigned long window);
  // Resizes the window as a window manager would when its edge is dragged
  // (there is none, so the server applies the request at once and the
  // window's owner hears of it as of any other resize).
  void resize(unsigned long window, int width, int height);
  // Paints the window's background over all its pixels and tells its owner
  // that they must be drawn again (an Expose), as the server does when a
  // window that covered it goes away.
  void clear(unsigned long window);
  // Asks the window to close as a window manager's close button does.
  void request_close(unsigned long window);
  // Asks the owner of the selection ("CLIPBOARD", "PRIMARY") for its text;
  // the answer comes through `take_selection` once the owner replied.
  void request_selection(std::string_view selection);
  // The requested text once the owner answered; none before. An owner that
  // refused gives the empty text.
  std::optional<std::string> take_selection();
  // Takes ownership of the selection and never answers a request for it: an
  // owner that hangs.
  void own_selection(std::string_view selection);
  // The screen's pixels of the rectangle.
  base::Result<ScreenImage> capture(int x, int y, int width, int height);
  // The window's WM_CLASS, instance name then class name; none when unset.
  std::optional<std::pair<std::string, std::string>> window_class(unsigned long window);
  // The root window's children that are mapped, bottom first.
  std::vector<unsigned long> top_level_windows();

 private:
  struct Connection;
  explicit XClient(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> m_connection;
};

// The keysym name that types `c` on a US layout and whether it needs shift:
// letters, digits, the space and the punctuation tests type; any other
// character types "?".
std::pair<std::string, bool> keysym_for(char c);

// The X window behind an SDL window; 0 when it is not an X11 window.
unsigned long x_window_of(SDL_Window* window);

// Merges `resources` ("Xft.dpi: 192") into the X server's resource database
// as a desktop's settings do, through `xrdb -merge`; returns once xrdb ended.
base::Result<void> merge_x_resources(const std::string& display_name, std::string_view resources);

}  // namespace fendrel::testing

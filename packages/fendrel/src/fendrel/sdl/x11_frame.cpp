// The frame requests of a window drawing its own decorations, through Xlib
// on SDL's own connection. Built on its own (not merged with other files):
// Xlib's macros would reach the framework headers of a file after it.
#include "fendrel/sdl/x11_frame.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fendrel::sdl {

namespace {

// The atom lists a manager sets are short; more is not read.
constexpr long k_frame_atoms_limit = 1024;

// unique_ptr runs this for a non-null pointer only, so a property read that yields no data makes
// no XFree call.
struct FrameXFree {
  void operator()(unsigned char* data) const { XFree(data); }
};
using FrameXData = std::unique_ptr<unsigned char, FrameXFree>;

// Used for the connection that x11_argb_visual opens itself. The per-window functions borrow SDL's
// connection and must not close it.
struct FrameDisplayCloser {
  void operator()(::Display* display) const { XCloseDisplay(display); }
};

// A borrowed pair: SDL owns both the connection and the window, so this is looked up again in each
// call rather than kept.
struct FrameX11Window {
  ::Display* display = nullptr;
  ::Window window = 0;
};

// The gate of every per-window function below: a null window, one of another video system or one
// without a connection gives none, and the caller then returns its default or does nothing.
std::optional<FrameX11Window> frame_x11_window(SDL_Window* window) {
  if (window == nullptr)
    return std::nullopt;
  SDL_SysWMinfo info;
  // SDL reads the version to learn which layout of the struct the caller has, and the query fails
  // when it is not set first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr)
    return std::nullopt;
  return FrameX11Window{info.info.x11.display, info.info.x11.window};
}

::Atom frame_atom(::Display* display, const char* name) { return XInternAtom(display, name, False); }

// The atoms of an ATOM-list property; none when it is absent or of another
// type.
std::optional<std::vector<::Atom>> frame_atom_list(::Display* display, ::Window window, ::Atom property) {
  ::Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  // Reads from the start of the property and leaves it in place (delete is False). The limit
  // counts 32-bit units, so it is a number of atoms. An absent property succeeds with type 0,
  // which is why the type is checked as well as the status.
  const int status = XGetWindowProperty(display, window, property, 0, k_frame_atoms_limit, False, XA_ATOM, &type,
                                        &format, &count, &after, &raw);
  // Takes ownership before the checks, so the early return frees the data too.
  FrameXData data(raw);
  if (status != Success || type != XA_ATOM || format != 32 || raw == nullptr)
    return std::nullopt;
  // Xlib hands 32-bit items back as longs.
  const auto* atoms = reinterpret_cast<const ::Atom*>(raw);
  // Copied, because Xlib's buffer is freed on return. A property that is present but empty gives
  // an empty list, which x11_window_controls treats differently from none.
  return std::vector<::Atom>(atoms, atoms + count);
}

bool frame_contains(const std::vector<::Atom>& atoms, ::Atom atom) {
  return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// A display can have several screens, each with its own root window and compositing selection, so
// the window's own screen is asked for. The default screen stands in when the query fails.
int frame_screen_of(::Display* display, ::Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.screen == nullptr)
    return DefaultScreen(display);
  return XScreenNumberOfScreen(attributes.screen);
}

// Window manager requests are client messages that name the window concerned but are sent to the
// root. The two substructure masks make the server deliver them to the manager, which selects
// those events there. The flush sends the request now instead of leaving it in Xlib's output
// buffer.
void frame_send_to_root(::Display* display, ::Window window, ::Atom type, const long (&data)[5]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i)
    event.xclient.data.l[i] = data[i];
  const ::Window root = RootWindow(display, frame_screen_of(display, window));
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

}  // namespace

// Needs no window, so it can run before one is created. It opens a connection of its own and
// closes it on return; the visual's id is a plain number that outlives it.
std::optional<std::uint64_t> x11_argb_visual(const std::string& display_name) {
  std::unique_ptr<::Display, FrameDisplayCloser> display(XOpenDisplay(display_name.c_str()));
  if (!display)
    return std::nullopt;
  XVisualInfo info;
  if (XMatchVisualInfo(display.get(), DefaultScreen(display.get()), 32, TrueColor, &info) == 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(info.visualid);
}

bool x11_window_has_alpha(SDL_Window* window) {
  const std::optional<FrameX11Window> x = frame_x11_window(window);
  if (!x)
    return false;
  XWindowAttributes attributes;
  return XGetWindowAttributes(x->display, x->window, &attributes) != 0 && attributes.depth == 32;
}

bool x11_compositing(SDL_Window* window) {
  const std::optional<FrameX11Window> x = frame_x11_window(window);
  if (!x)
    return false;
  // The selection is named after the screen's number, so a window on screen 0 looks for the owner
  // of _NET_WM_CM_S0.
  const std::string name = "_NET_WM_CM_S" + std::to_string(frame_screen_of(x->display, x->window));
  return XGetSelectionOwner(x->display, frame_atom(x->display, name.c_str())) != 0;
}

WindowControls x11_window_controls(SDL_Window* window) {
  WindowControls controls;
  const std::optional<FrameX11Window> x = frame_x11_window(window);
  if (!x)
    return controls;
  ::Display* display = x->display;
  const ::Window root = RootWindow(display, frame_screen_of(display, x->window));
  const std::optional<std::vector<::Atom>> supported =
      frame_atom_list(display, root, frame_atom(display, "_NET_SUPPORTED"));
  // A root without a readable _NET_SUPPORTED list turns the window menu off. This is set before
  // the early return below, which leaves just the other three controls at their defaults.
  controls.window_menu = supported && frame_contains(*supported, frame_atom(display, "_GTK_SHOW_WINDOW_MENU"));
  const std::optional<std::vector<::Atom>> allowed =
      frame_atom_list(display, x->window, frame_atom(display, "_NET_WM_ALLOWED_ACTIONS"));
  if (!allowed)
    return controls;
  controls.minimize = frame_contains(*allowed, frame_atom(display, "_NET_WM_ACTION_MINIMIZE"));
  // A manager that allows vertical maximising alone gives false here.
  controls.maximize = frame_contains(*allowed, frame_atom(display, "_NET_WM_ACTION_MAXIMIZE_HORZ")) &&
                      frame_contains(*allowed, frame_atom(display, "_NET_WM_ACTION_MAXIMIZE_VERT"));
  controls.fullscreen = frame_contains(*allowed, frame_atom(display, "_NET_WM_ACTION_FULLSCREEN"));
  return controls;
}

// The directions run clockwise from the top left corner, 0 to 7; a value outside the enumerators
// falls through to the move direction, 8.
int x11_moveresize_direction(ResizeEdge edge) {
  switch (edge) {
    case ResizeEdge::TopLeft:
      return 0;
    case ResizeEdge::Top:
      return 1;
    case ResizeEdge::TopRight:
      return 2;
    case ResizeEdge::Right:
      return 3;
    case ResizeEdge::BottomRight:
      return 4;
    case ResizeEdge::Bottom:
      return 5;
    case ResizeEdge::BottomLeft:
      return 6;
    case ResizeEdge::Left:
      return 7;
  }
  return k_x11_moveresize_move;
}

bool x11_start_move_resize(SDL_Window* window, int direction, std::optional<std::pair<int, int>> press_root) {
  const std::optional<FrameX11Window> x = frame_x11_window(window);
  if (!x)
    return false;
  ::Window root = 0;
  ::Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int window_x = 0;
  int window_y = 0;
  unsigned int mask = 0;
  // Fails when the pointer is on another screen. It comes before the ungrab, so a false return
  // leaves the grab as it was. Its window coordinates also serve the release event below.
  if (XQueryPointer(x->display, x->window, &root, &child, &root_x, &root_y, &window_x, &window_y, &mask) == 0)
    return false;
  // With a press at (100, 40) and the pointer now at (108, 43), the manager is told (100, 40) and
  // so can make up the 8 and 3 pixels already travelled.
  if (press_root) {
    root_x = press_root->first;
    root_y = press_root->second;
  }
  // The manager cannot take a pointer the program still holds.
  XUngrabPointer(x->display, CurrentTime);
  // Root position, direction, button, then the source indication, where 1 means an ordinary
  // application.
  const long data[5] = {root_x, root_y, direction, Button1, 1};
  // Goes out on the same connection as the ungrab, so the server handles the ungrab first.
  frame_send_to_root(x->display, x->window, frame_atom(x->display, "_NET_WM_MOVERESIZE"), data);
  // The manager takes the drag and its release, so SDL would hold the
  // button down for ever and drop the next press as a repeat: the window is
  // sent a release of its own, which SDL reads like the real one.
  XEvent release{};
  release.xbutton.type = ButtonRelease;
  release.xbutton.display = x->display;
  release.xbutton.window = x->window;
  release.xbutton.root = root;
  release.xbutton.time = CurrentTime;
  release.xbutton.x = window_x;
  release.xbutton.y = window_y;
  release.xbutton.x_root = root_x;
  release.xbutton.y_root = root_y;
  // X reports the button state from just before the event, so a release still shows its own button
  // as held.
  release.xbutton.state = Button1Mask;
  release.xbutton.button = Button1;
  release.xbutton.same_screen = True;
  XSendEvent(x->display, x->window, False, ButtonReleaseMask, &release);
  XFlush(x->display);
  return true;
}

// Sends the request without asking whether the manager knows it; the window_menu flag of
// x11_window_controls tells that.
void x11_show_window_menu(SDL_Window* window, int x_pos, int y_pos) {
  const std::optional<FrameX11Window> x = frame_x11_window(window);
  if (!x)
    return;
  const ::Window root = RootWindow(x->display, frame_screen_of(x->display, x->window));
  int root_x = 0;
  int root_y = 0;
  ::Window child = 0;
  // The message wants root coordinates: for a window whose corner is at (200, 100), the point (10,
  // 5) becomes (210, 105).
  if (XTranslateCoordinates(x->display, x->window, root, x_pos, y_pos, &root_x, &root_y, &child) == 0)
    return;
  XUngrabPointer(x->display, CurrentTime);
  // The root position sits in the second and third items here, not in the first two as in the move
  // request.
  const long data[5] = {0, root_x, root_y, 0, 0};
  frame_send_to_root(x->display, x->window, frame_atom(x->display, "_GTK_SHOW_WINDOW_MENU"), data);
}

void x11_set_frame_extents(SDL_Window* window, int inset) {
  const std::optional<FrameX11Window> x = frame_x11_window(window);
  if (!x)
    return;
  // Xlib takes items of format 32 as longs, even where a long has 64 bits. A negative inset is
  // written as 0.
  const long extents[4] = {std::max(inset, 0), std::max(inset, 0), std::max(inset, 0), std::max(inset, 0)};
  XChangeProperty(x->display, x->window, frame_atom(x->display, "_GTK_FRAME_EXTENTS"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
  XFlush(x->display);
}

}  // namespace fendrel::sdl

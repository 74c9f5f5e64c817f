// The SDL shell's own requests to the X server, through Xlib.
#include "fendrel/sdl/x11_desktop.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

// Xlib's names are macros and global type names; none is used unqualified
// below, and this file includes no other header of the framework after them.

namespace fendrel::sdl {

namespace {

constexpr float k_base_dpi = 96;
constexpr float k_largest_scale = 8;
// RESOURCE_MANAGER holds a few kilobytes on a busy desktop; more is not
// read (in 32-bit units, as Xlib counts).
constexpr long k_resources_limit = 1 << 20;

struct DisplayCloser {
  void operator()(::Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<::Display, DisplayCloser>;

struct XFree_ {
  void operator()(unsigned char* data) const { XFree(data); }
};
using XData = std::unique_ptr<unsigned char, XFree_>;

struct DatabaseDestroyer {
  void operator()(_XrmHashBucketRec* database) const { XrmDestroyDatabase(database); }
};
using Database = std::unique_ptr<_XrmHashBucketRec, DatabaseDestroyer>;

// The connection and window behind an SDL window; none when it is no X11 window.
struct X11Window {
  ::Display* display = nullptr;
  ::Window window = 0;
};

std::optional<X11Window> x11_window_of(SDL_Window* window) {
  if (window == nullptr)
    return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return std::nullopt;
  return X11Window{info.info.x11.display, info.info.x11.window};
}

// The text of the root window's RESOURCE_MANAGER, read afresh (Xlib's own
// copy is the one it found when the connection opened).
std::string resources_of(::Display* display) {
  ::Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, k_resources_limit,
                                  False, XA_STRING, &type, &format, &count, &left, &data);
  XData owned(data);
  if (status != Success || owned == nullptr || type != XA_STRING || format != 8)
    return {};
  return std::string(reinterpret_cast<const char*>(owned.get()), count);
}

float desktop_scale_of(::Display* display) {
  std::optional<std::string> dpi = xft_dpi_resource(resources_of(display));
  return dpi ? scale_for_xft_dpi(*dpi) : 1.0f;
}

// Keeps the native events the shell reads: the desktop's resources
// changing, and keys (see `x11_native_key_event`). SDL calls its filter on
// the thread that queues an event, so it reads nothing but the event.
int keep_resource_changes(void*, SDL_Event* event) {
  if (event->type != SDL_SYSWMEVENT)
    return 1;
  const SDL_SysWMmsg* message = event->syswm.msg;
  if (message == nullptr || message->subsystem != SDL_SYSWM_X11)
    return 0;
  const XEvent& native = message->msg.x11.event;
  if (native.type == KeyPress || native.type == KeyRelease)
    return 1;
  return native.type == PropertyNotify && native.xproperty.atom == XA_RESOURCE_MANAGER ? 1 : 0;
}

// A pixel value of the colour for the window's visual: each channel placed
// by its mask, and the bits beyond the three masks (alpha, in a 32-bit
// visual) all set, so it paints opaque.
unsigned long pixel_of(const XWindowAttributes& attributes, Rgba color) {
  const ::Visual* visual = attributes.visual;
  auto place = [](float value, unsigned long mask) -> unsigned long {
    if (mask == 0)
      return 0;
    unsigned long shift = 0;
    while (((mask >> shift) & 1) == 0)
      ++shift;
    unsigned long top = mask >> shift;
    auto level = static_cast<unsigned long>(std::lround(std::clamp(value, 0.0f, 1.0f) * static_cast<float>(top)));
    return (level << shift) & mask;
  };
  unsigned long masks = visual->red_mask | visual->green_mask | visual->blue_mask;
  unsigned long all = attributes.depth >= 64 ? ~0ul : (1ul << attributes.depth) - 1;
  return place(color.r, visual->red_mask) | place(color.g, visual->green_mask) | place(color.b, visual->blue_mask) |
         (all & ~masks);
}

}  // namespace

float scale_for_xft_dpi(std::string_view dpi) {
  while (!dpi.empty() && (dpi.front() == ' ' || dpi.front() == '\t'))
    dpi.remove_prefix(1);
  while (!dpi.empty() && (dpi.back() == ' ' || dpi.back() == '\t'))
    dpi.remove_suffix(1);
  float value = 0;
  auto [end, error] = std::from_chars(dpi.data(), dpi.data() + dpi.size(), value);
  if (error != std::errc() || end != dpi.data() + dpi.size() || !std::isfinite(value) || !(value > 0))
    return 1;
  float quarters = std::round(value / k_base_dpi * 4) / 4;
  return std::clamp(quarters, 1.0f, k_largest_scale);
}

std::optional<std::string> xft_dpi_resource(std::string_view resources) {
  if (resources.empty())
    return std::nullopt;
  // Xrm wants its text NUL-terminated.
  std::string text(resources);
  XrmInitialize();
  Database database(XrmGetStringDatabase(text.c_str()));
  if (database == nullptr)
    return std::nullopt;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) != True || value.addr == nullptr)
    return std::nullopt;
  std::string_view found(value.addr, value.size);
  // Xrm counts the terminating NUL in the size.
  if (!found.empty() && found.back() == '\0')
    found.remove_suffix(1);
  return std::string(found);
}

bool x11_display_answers(const std::string& display_name) {
  return DisplayHandle(XOpenDisplay(display_name.c_str())) != nullptr;
}

std::optional<float> x11_desktop_scale(const std::string& display_name) {
  DisplayHandle display(XOpenDisplay(display_name.c_str()));
  if (display == nullptr)
    return std::nullopt;
  return desktop_scale_of(display.get());
}

void set_x11_window_class(SDL_Window* window, std::string_view app_id) {
  std::optional<X11Window> native = x11_window_of(window);
  if (!native)
    return;
  std::string name(app_id);
  XClassHint hint;
  hint.res_name = name.data();
  hint.res_class = name.data();
  XSetClassHint(native->display, native->window, &hint);
  XFlush(native->display);
}

void set_x11_window_background(SDL_Window* window, Rgba color) {
  std::optional<X11Window> native = x11_window_of(window);
  if (!native)
    return;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(native->display, native->window, &attributes) == 0 || attributes.visual == nullptr)
    return;
  XSetWindowBackground(native->display, native->window, pixel_of(attributes, color));
  // A window already on screen is repainted now; a hidden one when it shows.
  XClearWindow(native->display, native->window);
  XFlush(native->display);
}

void watch_x11_resources(SDL_Window* window) {
  std::optional<X11Window> native = x11_window_of(window);
  if (!native)
    return;
  ::Window root = DefaultRootWindow(native->display);
  XWindowAttributes attributes;
  long mask = 0;
  // The mask is per connection; what SDL itself selected on the root stays.
  if (XGetWindowAttributes(native->display, root, &attributes) != 0)
    mask = attributes.your_event_mask;
  XSelectInput(native->display, root, mask | PropertyChangeMask);
  XFlush(native->display);
  SDL_SetEventFilter(&keep_resource_changes, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

std::optional<atspi::KeyEvent> x11_native_key_event(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return std::nullopt;
  XEvent native = event.syswm.msg->msg.x11.event;
  if (native.type != KeyPress && native.type != KeyRelease)
    return std::nullopt;
  XKeyEvent& xkey = native.xkey;
  // The keysym as the key's state picks it: Shift's level, and the
  // keypad's digits or its motions by Num Lock.
  char text[32] = {};
  KeySym keysym = NoSymbol;
  const int length = XLookupString(&xkey, text, sizeof text - 1, &keysym, nullptr);
  if (keysym == NoSymbol)
    return std::nullopt;
  atspi::KeyEvent key;
  key.press = native.type == KeyPress;
  key.keysym = static_cast<std::uint32_t>(keysym);
  key.keycode = static_cast<std::uint16_t>(xkey.keycode);
  key.modifiers = xkey.state;
  key.time = static_cast<std::uint32_t>(xkey.time);
  // Control characters are no text a reader could echo; the key's name is.
  if (length > 0 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) {
    key.text.assign(text, static_cast<std::size_t>(length));
  } else if (const char* name = XKeysymToString(keysym)) {
    key.text = name;
  }
  return key;
}

std::optional<float> desktop_scale_change(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return std::nullopt;
  const XEvent& native = event.syswm.msg->msg.x11.event;
  if (native.type != PropertyNotify || native.xproperty.atom != XA_RESOURCE_MANAGER)
    return std::nullopt;
  return desktop_scale_of(native.xproperty.display);
}

namespace {

// The X keysym of an SDL key: Latin-1 and other characters as their own
// (Unicode ones offset as X writes them), the keys without a character by
// name; 0 for a key X has no keysym for here.
std::uint32_t keysym_of(SDL_Keycode key, bool shift) {
  if ((key & SDLK_SCANCODE_MASK) == 0) {
    if (key >= 'a' && key <= 'z' && shift)
      return static_cast<std::uint32_t>(key - 'a' + 'A');
    switch (key) {
      case SDLK_BACKSPACE: return XK_BackSpace;
      case SDLK_TAB: return XK_Tab;
      case SDLK_RETURN: return XK_Return;
      case SDLK_ESCAPE: return XK_Escape;
      case SDLK_DELETE: return XK_Delete;
      default: break;
    }
    if (key >= 0x20 && key <= 0xff)
      return static_cast<std::uint32_t>(key);
    if (key > 0xff)
      return 0x01000000u | static_cast<std::uint32_t>(key);
    return 0;
  }
  if (key >= SDLK_F1 && key <= SDLK_F12)
    return static_cast<std::uint32_t>(XK_F1 + (key - SDLK_F1));
  switch (key) {
    case SDLK_LEFT: return XK_Left;
    case SDLK_RIGHT: return XK_Right;
    case SDLK_UP: return XK_Up;
    case SDLK_DOWN: return XK_Down;
    case SDLK_HOME: return XK_Home;
    case SDLK_END: return XK_End;
    case SDLK_PAGEUP: return XK_Page_Up;
    case SDLK_PAGEDOWN: return XK_Page_Down;
    case SDLK_INSERT: return XK_Insert;
    case SDLK_LSHIFT: return XK_Shift_L;
    case SDLK_RSHIFT: return XK_Shift_R;
    case SDLK_LCTRL: return XK_Control_L;
    case SDLK_RCTRL: return XK_Control_R;
    case SDLK_LALT: return XK_Alt_L;
    case SDLK_RALT: return XK_Alt_R;
    case SDLK_LGUI: return XK_Super_L;
    case SDLK_RGUI: return XK_Super_R;
    case SDLK_CAPSLOCK: return XK_Caps_Lock;
    case SDLK_MENU: return XK_Menu;
    default: return 0;
  }
}

}  // namespace

std::optional<atspi::KeyEvent> x11_key_event(SDL_Window* window, const SDL_Event& event,
                                             std::optional<std::string_view> typed_text) {
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP)
    return std::nullopt;
  const SDL_Keysym& sdl = event.key.keysym;
  const bool shift = (sdl.mod & KMOD_SHIFT) != 0;
  const std::uint32_t keysym = keysym_of(sdl.sym, shift);
  if (keysym == 0)
    return std::nullopt;
  atspi::KeyEvent key;
  key.press = event.type == SDL_KEYDOWN;
  key.keysym = keysym;
  key.time = event.key.timestamp;
  if (shift)
    key.modifiers |= ShiftMask;
  if (sdl.mod & KMOD_CAPS)
    key.modifiers |= LockMask;
  if (sdl.mod & KMOD_CTRL)
    key.modifiers |= ControlMask;
  if (sdl.mod & KMOD_ALT)
    key.modifiers |= Mod1Mask;
  if (sdl.mod & KMOD_NUM)
    key.modifiers |= Mod2Mask;
  if (sdl.mod & KMOD_GUI)
    key.modifiers |= Mod4Mask;
  if (const std::optional<X11Window> x11 = x11_window_of(window))
    key.keycode = static_cast<std::uint16_t>(XKeysymToKeycode(x11->display, keysym));
  if (typed_text && !typed_text->empty()) {
    key.text = std::string(*typed_text);
  } else if (keysym >= 0x20 && keysym <= 0x7e) {
    key.text = std::string(1, static_cast<char>(keysym));
  } else if (const char* name = XKeysymToString(keysym)) {
    key.text = name;
  }
  return key;
}

}  // namespace fendrel::sdl

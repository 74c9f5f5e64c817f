// XTest input, focus, resizes, close requests and screen captures for window tests.
#include "fendrel/testing/x11/x_client.h"

#include <algorithm>
#include <array>
#include <bit>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "base/system.h"

namespace fendrel::testing {

// What a client owns on the server, released with it.
struct XClient::Connection {
  Display* display = nullptr;
  // An unmapped window that receives selection answers.
  Window requestor = 0;
  // The keysyms this client gave spare keycodes, with those keycodes: this
  // connection's own copy of the map is not refreshed, so it would not find
  // them again.
  std::vector<std::pair<KeySym, KeyCode>> mapped;
  // The display is null when connect() could not open it, and there is nothing to release then.
  // Otherwise the window goes first, as destroying it needs the open connection.
  ~Connection() {
    if (display == nullptr)
      return;
    if (requestor != 0)
      XDestroyWindow(display, requestor);
    XCloseDisplay(display);
  }
};

namespace {

// Names the property on the requestor window into which a selection's owner writes its answer.
constexpr const char* k_selection_property = "FENDREL_TEST_SELECTION";

// Gives `keysym` the highest keycode that types nothing, as its only
// keysym, and answers that keycode; 0 when every keycode types something.
// The server tells every client of the new map before it handles input sent
// after it, so a key pressed next already types the keysym. The change lasts
// as long as the server.
KeyCode x_client_map_spare_keycode(Display* display, KeySym keysym) {
  int min = 0;
  int max = 0;
  XDisplayKeycodes(display, &min, &max);
  int per_keycode = 0;
  // Both ends of the keycode range count, hence the + 1.
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per_keycode);
  if (map == nullptr)
    return 0;
  KeyCode spare = 0;
  // The map is one row of `per_keycode` keysyms for each keycode from `min` on: with min 8 and 7
  // per keycode, the row of keycode 10 starts at 14. A keycode is spare only when its whole row is
  // empty.
  for (int code = max; code >= min && spare == 0; --code) {
    const KeySym* syms = map + static_cast<std::ptrdiff_t>(code - min) * per_keycode;
    if (std::all_of(syms, syms + per_keycode, [](KeySym sym) { return sym == NoSymbol; }))
      spare = static_cast<KeyCode>(code);
  }
  XFree(map);
  if (spare == 0)
    return 0;
  XChangeKeyboardMapping(display, spare, 1, &keysym, 1);
  // Waits until the server has handled the change, so the keycode is ready for use on return.
  XSync(display, False);
  return spare;
}

}  // namespace

// On failure the Connection is dropped with its null display, which its destructor allows for.
base::Result<XClient> XClient::connect(const std::string& display_name) {
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(display_name.c_str());
  if (connection->display == nullptr)
    return base::failure(fmt::format("cannot open the X display {}", display_name));
  return XClient(std::move(connection));
}

XClient::XClient(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
// These are defaulted here, after Connection is defined, because a unique_ptr can delete only a
// complete type. A moved-from client holds no connection, so the methods must not be called on it.
XClient::XClient(XClient&& other) noexcept = default;
XClient& XClient::operator=(XClient&& other) noexcept = default;
XClient::~XClient() = default;

bool XClient::has_xtest() const {
  // XTestQueryExtension needs somewhere to write these; only its answer is used.
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  return XTestQueryExtension(m_connection->display, &event_base, &error_base, &major, &minor) == True;
}

// Sends one press or release by key name, through a keycode that types it or, failing that, a
// spare one given to it. Shift is not pressed here: "A" and "a" usually share a keycode, so the
// caller holds Shift itself.
base::Result<void> XClient::key(std::string_view keysym_name, bool down) {
  std::string name(keysym_name);
  KeySym keysym = XStringToKeysym(name.c_str());
  if (keysym == NoSymbol)
    return base::failure(fmt::format("no keysym is named \"{}\"", name));
  KeyCode keycode = XKeysymToKeycode(m_connection->display, keysym);
  if (keycode == 0) {
    // Looked up before another spare is taken, so the release of such a key uses the same keycode
    // as its press and no second keycode is spent on it.
    auto given = std::ranges::find(m_connection->mapped, keysym, &std::pair<KeySym, KeyCode>::first);
    if (given != m_connection->mapped.end()) {
      keycode = given->second;
    } else if ((keycode = x_client_map_spare_keycode(m_connection->display, keysym)) != 0) {
      m_connection->mapped.emplace_back(keysym, keycode);
    }
  }
  if (keycode == 0)
    return base::failure(fmt::format("no key types \"{}\" and no keycode is spare for it", name));
  XTestFakeKeyEvent(m_connection->display, keycode, down ? True : False, CurrentTime);
  // Xlib only buffers requests, and nothing here waits for a reply, so without the flush the event
  // could stay unsent. The same goes for the other input methods.
  XFlush(m_connection->display);
  return {};
}

void XClient::move_pointer(int x, int y) {
  // The -1 stands for the screen the pointer is on; the position is absolute, from that screen's
  // origin.
  XTestFakeMotionEvent(m_connection->display, -1, x, y, CurrentTime);
  XFlush(m_connection->display);
}

void XClient::button(int button, bool down) {
  XTestFakeButtonEvent(m_connection->display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
  XFlush(m_connection->display);
}

void XClient::click(int button, int count) {
  // A count of 2 sends press, release, press, release in one flush and with no delay between them,
  // so that they can pass for a double click. A count of 0 sends no event.
  for (int i = 0; i < count; ++i) {
    XTestFakeButtonEvent(m_connection->display, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(m_connection->display, static_cast<unsigned>(button), False, CurrentTime);
  }
  XFlush(m_connection->display);
}

void XClient::focus(unsigned long window) {
  // The window must be viewable, or the server answers with an error. When it later stops being
  // so, the focus goes to its closest viewable parent.
  XSetInputFocus(m_connection->display, window, RevertToParent, CurrentTime);
  XFlush(m_connection->display);
}

unsigned long XClient::focused_window() {
  Window focused = 0;
  int revert = 0;
  // Waits for the server's answer. It may be None (0) or PointerRoot (1) instead of a real window.
  XGetInputFocus(m_connection->display, &focused, &revert);
  return focused;
}

void XClient::raise(unsigned long window) {
  XRaiseWindow(m_connection->display, window);
  XFlush(m_connection->display);
}

void XClient::resize(unsigned long window, int width, int height) {
  // X refuses a size of 0, and a negative one would turn into a huge unsigned number, so both
  // become 1.
  XResizeWindow(m_connection->display, window, static_cast<unsigned>(std::max(width, 1)),
                static_cast<unsigned>(std::max(height, 1)));
  XFlush(m_connection->display);
}

void XClient::clear(unsigned long window) {
  // A width and height of 0 reach to the window's far edges. The True asks for Expose events, so
  // the window's owner is told to draw again.
  XClearArea(m_connection->display, window, 0, 0, 0, 0, True);
  XFlush(m_connection->display);
}

// Sends the message a window manager sends for its close button, so the program decides itself
// what to do; the window is not destroyed from here.
void XClient::request_close(unsigned long window) {
  Display* display = m_connection->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // Format 32 means the data is read as the longs in `data.l`.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// Only asks: the owner answers later with an event to the requestor window, which take_selection()
// collects. The caller has to try that until it gives a value.
void XClient::request_selection(std::string_view selection) {
  Display* display = m_connection->display;
  // Made on first use and shared with own_selection(). It is 1 by 1 because X allows no empty
  // window.
  if (m_connection->requestor == 0)
    m_connection->requestor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  std::string name(selection);
  XConvertSelection(display, XInternAtom(display, name.c_str(), False), XInternAtom(display, "UTF8_STRING", False),
                    XInternAtom(display, k_selection_property, False), m_connection->requestor, CurrentTime);
  XFlush(display);
}

void XClient::own_selection(std::string_view selection) {
  Display* display = m_connection->display;
  if (m_connection->requestor == 0)
    m_connection->requestor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  std::string name(selection);
  XSetSelectionOwner(display, XInternAtom(display, name.c_str(), False), m_connection->requestor, CurrentTime);
  // Waits for the server, so the ownership has been settled when this returns.
  XSync(display, False);
}

// Gives nullopt while no answer has come, an empty string when the owner could not convert the
// selection, and otherwise the text, which may be empty too.
std::optional<std::string> XClient::take_selection() {
  Display* display = m_connection->display;
  if (m_connection->requestor == 0)
    return std::nullopt;
  XEvent event;
  // Does not block, and takes out only a matching event; others stay in the queue.
  if (XCheckTypedWindowEvent(display, m_connection->requestor, SelectionNotify, &event) != True)
    return std::nullopt;
  if (event.xselection.property == 0)
    return std::string();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  // The length is in units of 4 bytes, so up to 4 MiB are read. The True deletes the property once
  // it has been read to its end, leaving it clear for the next request.
  XGetWindowProperty(display, m_connection->requestor, event.xselection.property, 0, 1 << 20, True,
                     AnyPropertyType, &type, &format, &count, &left, &data);
  std::string text;
  if (data != nullptr) {
    // `count` is in items of the property's format, which for 8-bit text are bytes.
    text.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return text;
}

// Reads from the root window, so the picture has whatever the screen shows there, overlapping
// windows included. The rectangle must lie within the screen, or the server answers with an error
// instead of an image.
base::Result<ScreenImage> XClient::capture(int x, int y, int width, int height) {
  Display* display = m_connection->display;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr)
    return base::failure("XGetImage gave no image");
  ScreenImage out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // A 32-bit image in this machine's byte order is read straight from its
  // rows: a call through XGetPixel and a push_back for every pixel made the
  // capture the largest part of a window test's own time.
  const bool direct = image->bits_per_pixel == 32 &&
                      image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
  ScreenColor* next = out.pixels.data();
  for (int row = 0; row < height; ++row) {
    // Rows are stepped by bytes_per_line, as they may be padded beyond their pixels.
    const char* line = image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line;
    for (int column = 0; column < width; ++column) {
      // The shifts below fit a visual with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
      // 7: 0x204060 gives 32, 64 and 96.
      unsigned long pixel = 0;
      if (direct) {
        std::uint32_t value = 0;
        // A copy, as the bytes carry no promise of being aligned for a 32-bit read.
        std::memcpy(&value, line + static_cast<std::ptrdiff_t>(column) * 4, sizeof value);
        pixel = value;
      } else {
        pixel = XGetPixel(image, column, row);
      }
      *next++ = {static_cast<int>((pixel & image->red_mask) >> 16), static_cast<int>((pixel & image->green_mask) >> 8),
                 static_cast<int>(pixel & image->blue_mask)};
    }
  }
  // Frees the pixel data along with the image, so it comes after the last read.
  XDestroyImage(image);
  return out;
}

// Gives 0 when SDL runs on another video driver, such as Wayland, or cannot tell.
unsigned long x_window_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  // Must be filled in before the call: SDL checks it to learn which layout of the struct the
  // caller was built with.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return 0;
  return info.info.x11.window;
}

// Gives the instance name first, then the class name; nullopt when the window has no WM_CLASS.
std::optional<std::pair<std::string, std::string>> XClient::window_class(unsigned long window) {
  XClassHint hint{};
  if (XGetClassHint(m_connection->display, window, &hint) == 0)
    return std::nullopt;
  // A std::string must not be made from a null pointer, hence the empty texts. The names are
  // copied here, before Xlib's own are freed.
  std::pair<std::string, std::string> names{hint.res_name != nullptr ? hint.res_name : "",
                                            hint.res_class != nullptr ? hint.res_class : ""};
  XFree(hint.res_name);
  XFree(hint.res_class);
  return names;
}

// Lists the root window's viewable children from the bottom of the stack to the top, so the last
// one is uppermost. Under a window manager that frames windows these are the frames. A failed
// query gives an empty list.
std::vector<unsigned long> XClient::top_level_windows() {
  Display* display = m_connection->display;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<unsigned long> shown;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return shown;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
      shown.push_back(children[i]);
  }
  if (children != nullptr)
    XFree(children);
  return shown;
}

// Runs xrdb with the resources as its input and waits for it to end, so they are in place on
// success. -merge adds them to those already set instead of replacing all.
base::Result<void> merge_x_resources(const std::string& display_name, std::string_view resources) {
  // A few lines fit the pipe's buffer, so they are written before xrdb starts.
  auto input = TRY(base::system::pipe2());
  TRY(base::system::write_all(input.write.get(), resources));
  // xrdb reads until its input ends, so an open write end here would keep it waiting.
  input.write.reset();
  auto null = TRY(base::system::open("/dev/null", O_WRONLY));
  // A copy of its own, because argv wants pointers to characters that may be changed.
  std::string display = display_name;
  std::array<char*, 5> argv = {const_cast<char*>("xrdb"), const_cast<char*>("-display"), display.data(),
                               const_cast<char*>("-merge"), nullptr};
  // Has to outlive the start of the program, as `envp` points into its strings.
  auto environment = base::system::environment_entries();
  std::vector<char*> envp;
  for (auto& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::array<const char*, 2> candidates = {"/usr/bin/xrdb", "/usr/local/bin/xrdb"};
  base::system::ChildSetup setup;
  setup.candidates = candidates;
  setup.argv = argv.data();
  setup.envp = envp.data();
  setup.stdin_fd = input.read.get();
  setup.stdout_fd = null.get();
  setup.stderr_fd = null.get();
  setup.parent_death_signal = SIGTERM;
  auto started = base::system::fork_exec(setup);
  if (!started)
    return base::failure(fmt::format("cannot start xrdb: {}", started.error().error.message));
  auto ended = TRY(base::system::waitpid(started->pid));
  // Being killed by a signal counts as failure too. The number reported is the raw wait status, so
  // on Linux an exit code of 1 reads as 256.
  if (!WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != 0)
    return base::failure(fmt::format("xrdb failed with status {}", ended.status));
  return {};
}

// Gives the name to pass to XClient::key() and whether Shift must be held, by the US layout.
std::pair<std::string, bool> keysym_for(char c) {
  if (c >= 'a' && c <= 'z')
    return {std::string(1, c), false};
  // The key is named by its lower case letter: 'Q' is 16 after 'A', which gives "q" with Shift.
  if (c >= 'A' && c <= 'Z')
    return {std::string(1, static_cast<char>(c - 'A' + 'a')), true};
  if (c >= '0' && c <= '9')
    return {std::string(1, c), false};
  switch (c) {
    case ' ': return {"space", false};
    case '.': return {"period", false};
    case ',': return {"comma", false};
    case '/': return {"slash", false};
    case '-': return {"minus", false};
    case '=': return {"equal", false};
    case ';': return {"semicolon", false};
    // Some shifted characters are named by their key's plain symbol, as here, others by their own,
    // as the parentheses below; either name leads to the same key.
    case '_': return {"minus", true};
    case '>': return {"period", true};
    case '(': return {"parenleft", true};
    case ')': return {"parenright", true};
    case '[': return {"bracketleft", false};
    case ']': return {"bracketright", false};
    // Every character not listed, '?' included, is typed as a question mark.
    default: return {"question", true};
  }
}

}  // namespace fendrel::testing

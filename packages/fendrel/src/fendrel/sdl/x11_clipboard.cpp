// The clipboard's picture, asked of its owner as the X selection protocol
// says: the owner's targets first, then the chosen image type, in one piece
// or, for a large picture, in the incremental transfer.
#include "fendrel/sdl/x11_clipboard.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "fendrel/util/log.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Xlib's names are macros and global type names; none is used unqualified
// below, and this file includes no other header of the framework after them.

namespace fendrel::sdl {

namespace {

constexpr std::string_view k_log_target = "fendrel::sdl";

// Other programs' spellings of two of the formats, which owners may offer.
constexpr std::array<std::string_view, 2> k_aliases{"image/jpg", "image/tif"};
// The targets under which owners offer text.
constexpr std::array<const char*, 6> k_text_targets{"UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain",
                                                     "text/plain;charset=utf-8"};

struct XFreer {
  void operator()(unsigned char* data) const { XFree(data); }
};
using XData = std::unique_ptr<unsigned char, XFreer>;

// Xlib's default error handler ends the program; an owner that vanishes or
// answers with nonsense must not. Set for the length of one read only, on
// the thread that also runs SDL's X calls, so SDL never sees it.
int g_x_errors = 0;
int count_x_error(::Display*, ::XErrorEvent*) {
  ++g_x_errors;
  return 0;
}

class ErrorGuard {
 public:
  explicit ErrorGuard(::Display* display) : m_display(display), m_previous(XSetErrorHandler(count_x_error)) {
    g_x_errors = 0;
  }
  ~ErrorGuard() {
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
  }
  ErrorGuard(const ErrorGuard&) = delete;
  ErrorGuard& operator=(const ErrorGuard&) = delete;

 private:
  ::Display* m_display;
  int (*m_previous)(::Display*, ::XErrorEvent*);
};

using Clock = std::chrono::steady_clock;

}  // namespace

std::optional<ImageFormat> pick_image_target(const std::vector<std::string>& targets) {
  std::optional<ImageFormat> best;
  for (const std::string& target : targets) {
    const std::optional<ImageFormat> format = image_format_from_mime_type(target);
    if (format && (!best || *format < *best))
      best = format;
  }
  return best;
}

struct X11Clipboard::Connection {
  ::Display* display = nullptr;
  ::Window window = 0;
  ::Atom clipboard = 0;
  ::Atom targets = 0;
  ::Atom incr = 0;
  ::Atom property = 0;
  // The interned atoms of every image type's spellings, with their names.
  std::vector<std::pair<::Atom, std::string>> image_types;
  std::vector<::Atom> text_types;

  ~Connection() {
    if (display == nullptr)
      return;
    if (window != 0)
      XDestroyWindow(display, window);
    XCloseDisplay(display);
  }

  // Waits for the event that `match` accepts, at most `timeout` and never
  // past `deadline`.
  template <class Match>
  std::optional<::XEvent> wait(Clock::time_point deadline, std::chrono::milliseconds timeout, Match match) {
    deadline = std::min(deadline, Clock::now() + timeout);
    for (;;) {
      while (XPending(display) > 0) {
        ::XEvent event;
        XNextEvent(display, &event);
        if (match(event))
          return event;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        return std::nullopt;
      pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
      if (poll(&descriptor, 1, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR)
        return std::nullopt;
    }
  }

  // Asks the owner of CLIPBOARD to put `target` on our property; whether it
  // did before `deadline`.
  bool convert(::Atom target, Clock::time_point deadline, std::chrono::milliseconds timeout) {
    XDeleteProperty(display, window, property);
    XConvertSelection(display, clipboard, target, property, window, CurrentTime);
    XFlush(display);
    std::optional<::XEvent> answer = wait(deadline, timeout, [&](const ::XEvent& event) {
      return event.type == SelectionNotify && event.xselection.requestor == window &&
             event.xselection.selection == clipboard && event.xselection.target == target;
    });
    return answer && answer->xselection.property == property;
  }

  struct Property {
    ::Atom type = 0;
    int format = 0;
    std::vector<unsigned char> bytes;
    unsigned long items = 0;
  };

  // Our property's value, deleted once read; none when it is larger than
  // `max_bytes` or cannot be read.
  std::optional<Property> take(std::size_t max_bytes) {
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    const long length = static_cast<long>(max_bytes / 4 + 1);
    if (XGetWindowProperty(display, window, property, 0, length, True, AnyPropertyType, &type, &format, &items,
                           &after, &raw) != Success)
      return std::nullopt;
    XData data(raw);
    if (after != 0)
      return std::nullopt;
    // Xlib hands 32-bit items as longs.
    const std::size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    if (items > max_bytes / unit)
      return std::nullopt;
    Property value;
    value.type = type;
    value.format = format;
    value.items = items;
    if (data)
      value.bytes.assign(data.get(), data.get() + items * unit);
    return value;
  }

  // The owner's value of `target`, in one piece or in the incremental
  // transfer; none when it is not given in time or is larger than
  // `max_bytes`.
  std::optional<std::vector<std::uint8_t>> fetch(::Atom target, Clock::time_point deadline,
                                                 std::chrono::milliseconds timeout, std::size_t max_bytes,
                                                 std::string_view what) {
    if (!convert(target, deadline, timeout))
      return std::nullopt;
    std::optional<Property> value = take(max_bytes);
    if (!value)
      return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (value->type == incr) {
      // Deleting the property (done by `take`) asks for the first piece;
      // each piece arrives as a new value of it, and an empty one ends the
      // transfer.
      for (;;) {
        std::optional<::XEvent> piece = wait(deadline, timeout, [&](const ::XEvent& event) {
          return event.type == PropertyNotify && event.xproperty.window == window && event.xproperty.atom == property &&
                 event.xproperty.state == PropertyNewValue;
        });
        if (!piece)
          return std::nullopt;
        std::optional<Property> part = take(max_bytes - bytes.size());
        if (!part) {
          log_warn(k_log_target, "the clipboard's {} is larger than {} bytes and is not read", what, max_bytes);
          return std::nullopt;
        }
        if (part->bytes.empty())
          break;
        bytes.insert(bytes.end(), part->bytes.begin(), part->bytes.end());
      }
    } else {
      bytes.assign(value->bytes.begin(), value->bytes.end());
    }
    return bytes;
  }
};

X11Clipboard::X11Clipboard(std::string display_name, X11ClipboardLimits limits)
    : m_display_name(std::move(display_name)), m_limits(limits) {}

X11Clipboard::~X11Clipboard() = default;

bool X11Clipboard::connect() {
  if (m_connection)
    return true;
  if (m_failed)
    return false;
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(m_display_name.empty() ? nullptr : m_display_name.c_str());
  if (connection->display == nullptr) {
    m_failed = true;
    log_warn(k_log_target, "cannot open the X display for the clipboard's pictures");
    return false;
  }
  ::Display* display = connection->display;
  connection->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, connection->window, PropertyChangeMask);
  connection->clipboard = XInternAtom(display, "CLIPBOARD", False);
  connection->targets = XInternAtom(display, "TARGETS", False);
  connection->incr = XInternAtom(display, "INCR", False);
  connection->property = XInternAtom(display, "FENDREL_CLIPBOARD", False);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < k_image_format_count; ++i)
    names.emplace_back(mime_type(static_cast<ImageFormat>(i)));
  for (std::string_view alias : k_aliases)
    names.emplace_back(alias);
  for (std::string& name : names)
    connection->image_types.emplace_back(XInternAtom(display, name.c_str(), False), std::move(name));
  for (const char* name : k_text_targets)
    connection->text_types.push_back(XInternAtom(display, name, False));
  m_connection = std::move(connection);
  return true;
}

unsigned long X11Clipboard::clipboard_owner() {
  if (!connect())
    return 0;
  return XGetSelectionOwner(m_connection->display, m_connection->clipboard);
}

X11ClipboardOffer X11Clipboard::read() {
  X11ClipboardOffer offer;
  if (!connect())
    return offer;
  Connection& x = *m_connection;
  const ::Window owner = XGetSelectionOwner(x.display, x.clipboard);
  if (owner == 0 || owner == m_own_owner)
    return offer;
  ErrorGuard errors(x.display);
  const Clock::time_point deadline = Clock::now() + m_limits.total;

  // The owner's targets, of which only the image types are named: any other
  // atom it lists is never looked up.
  if (!x.convert(x.targets, deadline, m_limits.timeout))
    return offer;
  std::optional<Connection::Property> listed = x.take(1 << 20);
  if (!listed || listed->format != 32)
    return offer;
  std::vector<std::string> offered;
  offer.text = false;
  for (unsigned long i = 0; i < listed->items; ++i) {
    const ::Atom atom = reinterpret_cast<const unsigned long*>(listed->bytes.data())[i];
    for (const auto& [known, name] : x.image_types)
      if (atom == known)
        offered.push_back(name);
    if (std::find(x.text_types.begin(), x.text_types.end(), atom) != x.text_types.end())
      offer.text = true;
  }
  // The text, as UTF-8, when the owner offers it so; other encodings are
  // left to SDL.
  for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8"}) {
    const ::Atom utf8 = XInternAtom(x.display, name, False);
    bool listed_here = false;
    for (unsigned long i = 0; i < listed->items; ++i)
      listed_here = listed_here || reinterpret_cast<const unsigned long*>(listed->bytes.data())[i] == utf8;
    if (!listed_here)
      continue;
    std::optional<std::vector<std::uint8_t>> text =
        x.fetch(utf8, deadline, m_limits.timeout, m_limits.max_bytes, "text");
    if (text && g_x_errors == 0) {
      // Up to a NUL, as a C string of SDL's would end.
      const auto end = std::find(text->begin(), text->end(), std::uint8_t{0});
      if (end != text->begin())
        offer.string.emplace(text->begin(), end);
    }
    break;
  }
  const std::optional<ImageFormat> format = pick_image_target(offered);
  if (!format)
    return offer;
  // The owner may list the alias only; ask with the spelling it offered.
  ::Atom target = 0;
  for (const auto& [known, name] : x.image_types)
    if (std::find(offered.begin(), offered.end(), name) != offered.end() &&
        pick_image_target({name}) == format) {
      target = known;
      break;
    }
  std::optional<std::vector<std::uint8_t>> bytes =
      x.fetch(target, deadline, m_limits.timeout, m_limits.max_bytes, "picture");
  if (!bytes || bytes->empty() || g_x_errors != 0)
    return offer;
  offer.image.emplace(*format, std::move(*bytes));
  return offer;
}

}  // namespace fendrel::sdl

// The X server's DAMAGE reports of one window, for the benchmarks that time
// a change from its cause to the moment the X server saw the window's
// pixels change. Include it after every other header: Xlib's macros (None,
// Status) would rename words of the headers after it.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace bench {

// A rectangle of the window, in its coordinates. Plain value.
struct Band {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  bool meets(const XRectangle& area) const {
    return area.x < left + width && area.x + area.width > left && area.y < top + height && area.y + area.height > top;
  }
  // Whether `area` lies within this band's rows.
  bool holds_rows(const XRectangle& area) const { return area.y >= top && area.y + area.height <= top + height; }
};

// The reports of what changed in one window, on an X connection of its own,
// so that waiting on it reads no other events. Not copyable.
class DamageWatch {
 public:
  using Clock = std::chrono::steady_clock;

  DamageWatch(const std::string& display_name, unsigned long window) {
    m_display = XOpenDisplay(display_name.c_str());
    int error_base = 0;
    if (m_display == nullptr || !XDamageQueryExtension(m_display, &m_event_base, &error_base)) {
      std::fprintf(stderr, "%s: the X server offers no DAMAGE extension\n", program_invocation_short_name);
      std::exit(1);
    }
    m_damage = XDamageCreate(m_display, window, XDamageReportRawRectangles);
    XSync(m_display, False);
  }
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;
  ~DamageWatch() {
    XDamageDestroy(m_display, m_damage);
    XCloseDisplay(m_display);
  }

  // Forgets every change reported so far.
  void forget() {
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
      XEvent event;
      XNextEvent(m_display, &event);
    }
    XDamageSubtract(m_display, m_damage, None, None);
    XFlush(m_display);
  }

  // The moment a change that `wanted` (taking the changed XRectangle) takes
  // was read, waiting for the first until `deadline`; none when none came.
  // With `latest`, the moment the last of those that had come in by then
  // was read.
  template <class Wanted>
  std::optional<Clock::time_point> next(Wanted&& wanted, Clock::time_point deadline, bool latest = false) {
    std::optional<Clock::time_point> read;
    for (;;) {
      while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != m_event_base + XDamageNotify)
          continue;
        if (!wanted(reinterpret_cast<const XDamageNotifyEvent&>(event).area))
          continue;
        read = Clock::now();
        if (!latest)
          return read;
      }
      if (read)
        return read;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        return std::nullopt;
      pollfd ready{ConnectionNumber(m_display), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left));
    }
  }

  // The moment a change that meets `band` was read, or none by `deadline`.
  std::optional<Clock::time_point> next_in(const Band& band, Clock::time_point deadline) {
    return next([&](const XRectangle& area) { return band.meets(area); }, deadline);
  }

 private:
  Display* m_display = nullptr;
  Damage m_damage = 0;
  int m_event_base = 0;
};

}  // namespace bench

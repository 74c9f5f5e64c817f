// The accessibility bridge of the Linux window shell: each window's tree,
// as the window hands it over at the end of a frame, published over AT-SPI
// for screen readers and other assistive technologies.
//
// The bridge runs on a thread of its own, which owns GLib's default main
// context: there it watches the session bus for the accessibility bus and
// its switches (org.a11y.Status: `IsEnabled`, `ScreenReaderEnabled`), and
// while either is on it keeps one ATK object per node, which the AT-SPI ATK
// bridge publishes on the accessibility bus (registration with the
// registry, the Accessible, Component, Action, Text, EditableText and Value
// interfaces, and the events). Each update is compared with the window's
// last one, so only what changed becomes an event: an unchanged frame sends
// nothing. Requests that come back (press, focus, set text, scroll into
// view) go to the window's action callback, which queues them for the
// window's own update on the main thread.
//
// With no session bus, no accessibility bus, or both switches off, the
// windows are never activated: they build no tree, and a frame costs what
// it cost without the bridge.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fendrel/a11y/a11y_node.h"

namespace fendrel::atspi {

// Where a window's content lies on the screen, in device pixels (the X
// server's pixels). Plain value.
struct WindowPlacement {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// What a window gives the bridge; the bridge may call them from its thread.
struct WindowCallbacks {
  std::move_only_function<std::shared_ptr<const A11yTreeUpdate>()> activation;
  std::move_only_function<void(std::shared_ptr<const A11yActionRequest>)> action;
  std::move_only_function<void()> deactivation;
};

// A key that reached one of the windows, as a toolkit tells the screen
// reader's keystroke listeners of it (Orca echoes typed keys from these).
// Plain value.
struct KeyEvent {
  bool press = true;
  // The X keysym, the hardware keycode (0 when unknown) and the X modifier
  // mask (Shift 1, Lock 2, Control 4, Mod1 8, Mod2 16, Mod4 64).
  std::uint32_t keysym = 0;
  std::uint16_t keycode = 0;
  std::uint32_t modifiers = 0;
  // The character typed, else the keysym's name ("Tab", "Return").
  std::string text;
  // Milliseconds, as the windowing system stamped the key.
  std::uint32_t time = 0;
};

// How long a key waits for the listeners' answer at most.
inline constexpr std::chrono::milliseconds k_key_answer_limit{3000};

// What the bridge has done, for tests and diagnostics. Plain value.
struct BridgeCounts {
  // Updates applied, and the events they sent; updates dropped because
  // their window was not active (the switch turned off meanwhile).
  std::uint64_t updates = 0;
  std::uint64_t events = 0;
  std::uint64_t dropped = 0;
  // Whether the bridge is published on the accessibility bus now.
  bool published = false;
};

// One per process (the ATK bridge is global); shared by the platform and
// its windows. Dropping the last handle deactivates the windows, leaves the
// accessibility bus and stops the thread.
//
// Threading: every operation may be called from any thread; they only
// queue work for the bridge's thread.
class Bridge {
 public:
  // The running bridge, started on the first call. `application_name` names
  // the application on the accessibility bus (the first caller's wins).
  static std::shared_ptr<Bridge> shared(std::string application_name);

  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // `key` names the window until `remove_window`. The window is activated
  // at once if the bridge is published, else when it is.
  void add_window(std::uint64_t key, WindowCallbacks callbacks, WindowPlacement placement);
  void update_window(std::uint64_t key, std::shared_ptr<const A11yTreeUpdate> update, WindowPlacement placement);
  void move_window(std::uint64_t key, WindowPlacement placement);
  // Whether the window is the desktop's active one: its frame's `active`
  // state, and the window activate and deactivate events.
  void set_window_active(std::uint64_t key, bool active);
  // Whether the window is minimised: its frame iconified, neither showing
  // nor visible, until it is restored.
  void set_window_iconified(std::uint64_t key, bool iconified);
  // Hands a key to the keystroke listeners while the tree is published, and
  // answers whether one of them consumed it (a screen reader's own command,
  // such as Insert+T): the window then drops the key. The caller waits for
  // the listeners' answer, which a screen reader gives over the bus before
  // the key may act; without listeners it answers false at once. A bridge
  // that does not answer within `k_key_answer_limit` is taken to have let
  // the key pass, so a stuck reader delays keys but never swallows them.
  bool key_event(KeyEvent event);
  // Drops the window's objects and its callbacks (on the bridge's thread).
  void remove_window(std::uint64_t key);

  BridgeCounts counts() const;

  struct Impl;

 private:
  explicit Bridge(std::string application_name);
  std::unique_ptr<Impl> m_impl;
};

// The AT-SPI role name that a node of `role` is published with ("push
// button", "entry", "dialog", "notification", ...), as ATK names it.
std::string published_role_name(A11yRole role);

}  // namespace fendrel::atspi

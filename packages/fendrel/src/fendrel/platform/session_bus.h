// Where the user's D-Bus session bus is, found the way the bus libraries
// look for it, without starting one.
#pragma once

#include <optional>
#include <string>

namespace fendrel {

// The session bus's address: DBUS_SESSION_BUS_ADDRESS when set and not
// empty, else the user's bus socket "bus" in XDG_RUNTIME_DIR. None when
// neither exists: there is no session bus to talk to.
std::optional<std::string> session_bus_address();

// An address of a transport no D-Bus library knows ("disabled:"): connecting
// fails at once, and since it is not "autolaunch:", nothing is started to
// answer it.
const char* no_bus_address();

// While alive, and only when there is no session bus, points
// DBUS_SESSION_BUS_ADDRESS at an address that no library can connect to.
// libdbus (which SDL uses for its input methods) would otherwise autolaunch
// a dbus-daemon through dbus-launch, which outlives the program and which
// nothing else of it would use. Made before the library first looks for the
// bus (and before other threads read the environment); dropping it unsets
// the variable again, so that child processes look for a bus themselves.
class NoBusAutolaunch {
 public:
  NoBusAutolaunch();
  NoBusAutolaunch(const NoBusAutolaunch&) = delete;
  NoBusAutolaunch& operator=(const NoBusAutolaunch&) = delete;
  ~NoBusAutolaunch();

  // Whether the variable was set for the lifetime of this object.
  bool active() const { return m_active; }

 private:
  bool m_active = false;
};

}  // namespace fendrel

// The application's session bus: one connection, on a thread of its own,
// shared by every D-Bus user of the framework (portals, notifications,
// accessibility), opened on first use.
#pragma once

#include "fendrel/dbus/connection.h"

namespace fendrel {
class App;
}

namespace fendrel::dbus {

// The application's connection, started on the first call with the
// options last set (by default: the environment's session bus, 5 s per
// call). It closes when the application goes.
//
// Threading: main-thread-only.
Connection session_bus(App& app);

// Where the session bus is and how long calls may take; read by the first
// `session_bus` call only. Tests point it at a private bus and shorten the
// limit.
void set_session_bus_options(App& app, BusOptions options);

}  // namespace fendrel::dbus

/*
 * Keeps one bus thread per application in an app global, started on demand, and hands out
 * connections to it.
 */
#include "fendrel/dbus/session.h"

#include <memory>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"

namespace fendrel::dbus {

namespace {

struct SessionBus {
  BusOptions options;
  // Null until the first `session_bus` call; from then on, changing `options` has no effect.
  std::shared_ptr<ConnectionThread> thread;
};

}  // namespace

Connection session_bus(App& app) {
  SessionBus& session = app.default_global<SessionBus>();
  if (!session.thread)
    session.thread = std::make_shared<ConnectionThread>(session.options);
  return session.thread->connection();
}

void set_session_bus_options(App& app, BusOptions options) {
  app.default_global<SessionBus>().options = std::move(options);
}

}  // namespace fendrel::dbus

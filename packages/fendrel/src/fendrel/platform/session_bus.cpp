#include "fendrel/platform/session_bus.h"

#include <cstdlib>

#include <sys/stat.h>

namespace fendrel {

namespace {

// An address of a transport no D-Bus library knows: connecting fails at once,
// and it is not "autolaunch:", so nothing is started to answer it.
constexpr const char* k_no_bus = "disabled:";

}  // namespace

std::optional<std::string> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return std::string(address);
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string path = std::string(runtime) + "/bus";
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
      return "unix:path=" + path;
  }
  return std::nullopt;
}

NoBusAutolaunch::NoBusAutolaunch() {
  if (session_bus_address())
    return;
  m_active = ::setenv("DBUS_SESSION_BUS_ADDRESS", k_no_bus, 1) == 0;
}

NoBusAutolaunch::~NoBusAutolaunch() {
  if (m_active)
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace fendrel

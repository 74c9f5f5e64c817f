/*
 * Finds the session bus from the environment and the file system without connecting to it, and,
 * when there is none, holds a placeholder address in the environment for the lifetime of a guard
 * object.
 */
#include "fendrel/platform/session_bus.h"

#include <cstdlib>

#include <sys/stat.h>

namespace fendrel {

const char* no_bus_address() { return "disabled:"; }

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
  // Stays false when setenv fails, so the destructor unsets only what was set here.
  m_active = ::setenv("DBUS_SESSION_BUS_ADDRESS", no_bus_address(), 1) == 0;
}

NoBusAutolaunch::~NoBusAutolaunch() {
  if (m_active)
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace fendrel

// A private D-Bus session bus for one test: a dbus-daemon listening on a
// socket in a folder of its own, stopped when the handle is dropped.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>

#include "base/result.h"

namespace fendrel::testing {

struct DbusSessionOptions {
  std::chrono::milliseconds start_timeout{20'000};
};

// Runs `dbus-daemon` as a session bus on a socket in a fresh temporary
// folder, with a configuration of its own: no service activation, so no
// program of the machine's (a real desktop portal, say) can start on it,
// and every peer may own names and talk to every other. The daemon reports
// its address once it accepts connections. Move-only; dropping it ends the
// daemon, reaps it and removes the folder.
//
// Threading: thread-compatible; start it on the thread that lives as long
// as the bus should (the test's).
class DbusSession {
 public:
  static base::Result<DbusSession> start(const DbusSessionOptions& options = {});

  DbusSession(DbusSession&& other) noexcept;
  DbusSession& operator=(DbusSession&& other) noexcept;
  DbusSession(const DbusSession&) = delete;
  DbusSession& operator=(const DbusSession&) = delete;
  ~DbusSession();

  // The bus's address, for a connection or DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return m_address; }
  pid_t pid() const { return m_pid; }

 private:
  DbusSession(pid_t pid, std::filesystem::path folder) : m_pid(pid), m_folder(std::move(folder)) {}
  void stop();

  pid_t m_pid = -1;
  std::filesystem::path m_folder;
  std::string m_address;
};

}  // namespace fendrel::testing

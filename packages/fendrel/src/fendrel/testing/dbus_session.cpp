#include "fendrel/testing/dbus_session.h"

#include <array>
#include <fstream>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/system.h"
#include "fendrel/testing/child_process.h"

namespace fendrel::testing {

namespace {

// A session bus whose policy lets the test's peers own any name; without
// <servicedir> entries nothing can be activated on it. Its limits are the
// desktop session bus's: the daemon's own defaults (128 pending replies per
// connection) refuse a burst of calls that a real session takes.
constexpr const char* k_config = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_replies_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_names_per_connection">50000</limit>
</busconfig>
)";

}  // namespace

base::Result<DbusSession> DbusSession::start(const DbusSessionOptions& options) {
  std::filesystem::path temp = std::filesystem::temp_directory_path();
  std::filesystem::path folder = TRY(base::system::mkdtemp(temp / "fendrel-dbus-XXXXXX"));
  // From here on the handle removes the folder, however starting ends.
  DbusSession session(-1, folder);

  const std::filesystem::path config = folder / "session.conf";
  {
    std::ofstream file(config);
    file << fmt::format(k_config, (folder / "bus").string());
    if (!file.flush())
      return base::failure(fmt::format("cannot write {}", config.string()));
  }

  // The daemon prints its address and a newline to standard output once it
  // listens: that is the readiness signal.
  auto ready = TRY(base::system::pipe2());
  std::array<const char*, 3> candidates = {"/usr/bin/dbus-daemon", "/usr/local/bin/dbus-daemon", "/bin/dbus-daemon"};
  session.m_pid = TRY(start_server(
      {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile", "--print-address=1"},
      candidates, ready.write.get()));
  ready.write.reset();
  session.m_address = TRY(read_ready_line(ready.read.get(), options.start_timeout, "dbus-daemon"));
  if (session.m_address.rfind("unix:", 0) != 0)
    return base::failure(fmt::format("dbus-daemon reported an address that is not a socket: \"{}\"",
                                     session.m_address));
  return session;
}

DbusSession::DbusSession(DbusSession&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_folder(std::exchange(other.m_folder, {})),
      m_address(std::move(other.m_address)) {}

DbusSession& DbusSession::operator=(DbusSession&& other) noexcept {
  if (this != &other) {
    stop();
    m_pid = std::exchange(other.m_pid, -1);
    m_folder = std::exchange(other.m_folder, {});
    m_address = std::move(other.m_address);
  }
  return *this;
}

DbusSession::~DbusSession() { stop(); }

void DbusSession::stop() {
  terminate_and_reap(m_pid);
  m_pid = -1;
  if (!m_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    m_folder.clear();
  }
}

}  // namespace fendrel::testing

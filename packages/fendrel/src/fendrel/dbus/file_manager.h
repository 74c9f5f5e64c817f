// The desktop's file manager on the session bus as the platform's
// `FileManagerService`: org.freedesktop.FileManager1's `ShowItems` with the
// file's URI, and, when no file manager answers, the desktop portal's
// `OpenURI` with the URI of the file's folder. Nothing is reported either
// way, and nothing waits on the UI thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "fendrel/dbus/connection.h"
#include "fendrel/executor/executor.h"
#include "fendrel/platform/file_manager.h"

namespace fendrel {
class App;
}

namespace fendrel::dbus {

inline constexpr const char* k_file_manager_service = "org.freedesktop.FileManager1";
inline constexpr const char* k_file_manager_path = "/org/freedesktop/FileManager1";
inline constexpr const char* k_open_uri_interface = "org.freedesktop.portal.OpenURI";

// "file:///home/a%20b/crash.log": the path's bytes, each outside the
// unreserved set and "/" escaped as %XX.
std::string file_uri_of_path(const std::filesystem::path& path);

// Threading: main-thread-only; the calls run on `executor`.
class DesktopFileManager final : public FileManagerService {
 public:
  DesktopFileManager(Connection connection, ForegroundExecutor executor);
  ~DesktopFileManager() override;

  void reveal_path(const std::filesystem::path& path) override;

 private:
  Connection m_connection;
  ForegroundExecutor m_executor;
};

// The proxy on the application's session bus (`session_bus`).
std::shared_ptr<DesktopFileManager> desktop_file_manager(App& app);

}  // namespace fendrel::dbus

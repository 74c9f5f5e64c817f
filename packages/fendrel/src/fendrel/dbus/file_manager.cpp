/*
 * Shows a file to the user through two D-Bus calls made in turn, the second only if the first
 * fails. `reveal_path` hands both to a detached foreground task and returns at once, so a caller
 * learns nothing of the outcome; failures end up in the log.
 */
#include "fendrel/dbus/file_manager.h"

#include <utility>
#include <vector>

#include "base/percent_encoding.h"
#include "fendrel/app/app.h"
#include "fendrel/dbus/session.h"
#include "fendrel/dbus/settings_portal.h"
#include "fendrel/util/log.h"

namespace fendrel::dbus {

namespace {

constexpr std::string_view k_file_manager_log = "fendrel::dbus";

// Both parameters are values, kept in the coroutine's frame, because `path` is needed again after
// the first await.
Task<void> file_manager_reveal(Connection connection, std::filesystem::path path) {
  // Named, not temporaries of the awaited expression: g++ 12 frees those
  // twice when the await suspends.
  MethodCall show{k_file_manager_service, k_file_manager_path, k_file_manager_service, "ShowItems",
                  {Value::strings({file_uri_of_path(path)}), Value(std::string())}};
  Task<base::Result<ValueList>> showing = connection.call(std::move(show));
  base::Result<ValueList> shown = co_await std::move(showing);
  if (shown)
    co_return;
  log_info(k_file_manager_log, "no file manager showed the file ({}); asking the portal", shown.error().message);
  MethodCall open{k_portal_service,
                  k_portal_path,
                  k_open_uri_interface,
                  "OpenURI",
                  {Value(std::string()), Value(file_uri_of_path(path.parent_path())),
                   Value::variant_dict(std::vector<std::pair<std::string, Value>>{})}};
  Task<base::Result<ValueList>> opening = connection.call(std::move(open));
  base::Result<ValueList> opened = co_await std::move(opening);
  if (!opened)
    log_info(k_file_manager_log, "the portal did not open the folder: {}", opened.error().message);
}

}  // namespace

std::string file_uri_of_path(const std::filesystem::path& path) {
  return "file://" + base::percent_encode(path.native(), "/");
}

DesktopFileManager::DesktopFileManager(Connection connection, ForegroundExecutor executor)
    : m_connection(std::move(connection)), m_executor(std::move(executor)) {}

DesktopFileManager::~DesktopFileManager() = default;

void DesktopFileManager::reveal_path(const std::filesystem::path& path) {
  // Captures copies and not `this`, so the task may outlive both the caller's path and this
  // object.
  m_executor.spawn([connection = m_connection, path]() -> Task<void> { return file_manager_reveal(connection, path); })
      .detach();
}

std::shared_ptr<DesktopFileManager> desktop_file_manager(App& app) {
  return std::make_shared<DesktopFileManager>(session_bus(app), app.foreground_executor());
}

}  // namespace fendrel::dbus

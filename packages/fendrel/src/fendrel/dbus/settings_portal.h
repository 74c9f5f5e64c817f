// The desktop portal's settings interface: reading one setting and
// following its changes.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "fendrel/dbus/connection.h"
#include "fendrel/dbus/value.h"
#include "fendrel/executor/task.h"

namespace fendrel::dbus {

inline constexpr const char* k_portal_service = "org.freedesktop.portal.Desktop";
inline constexpr const char* k_portal_path = "/org/freedesktop/portal/desktop";
inline constexpr const char* k_settings_interface = "org.freedesktop.portal.Settings";

// The changes of one setting.
//
// Threading: move-only; awaited by one task.
class SettingChanges {
 public:
  explicit SettingChanges(Signals signals) : m_signals(std::move(signals)) {}

  // The value of the next change (what the signal's variant holds; an
  // `Other` for a signal without one), or nothing once the stream ended.
  Task<std::optional<Value>> next();

 private:
  Signals m_signals;
};

// Threading: cheap to copy; its tasks are awaited on one thread.
class SettingsPortal {
 public:
  explicit SettingsPortal(Connection connection) : m_connection(std::move(connection)) {}

  // The setting's value. Some portals wrap it in one variant more than the
  // interface says; that one is unwrapped too. An error when the bus or the
  // portal is missing, the portal does not know the setting, or no reply
  // comes in time.
  Task<base::Result<Value>> read(std::string name_space, std::string key) const;

  // Changes of that one setting: the bus delivers only the signals of the
  // portal's own name, for this namespace and key.
  Task<base::Result<SettingChanges>> watch(std::string name_space, std::string key) const;

 private:
  Connection m_connection;
};

}  // namespace fendrel::dbus

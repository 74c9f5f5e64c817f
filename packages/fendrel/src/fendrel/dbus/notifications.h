// The desktop's notification service (org.freedesktop.Notifications) as the
// platform's `SystemNotificationService`: notices are sent with `Notify`
// and withdrawn with `CloseNotification`, and the service's signals come
// back as the user's responses. Nothing waits on the UI thread: every call
// runs on the bus's thread and its reply arrives in a task of the
// foreground executor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fendrel/dbus/connection.h"
#include "fendrel/executor/executor.h"
#include "fendrel/platform/system_notification.h"

namespace fendrel {
class App;
}

namespace fendrel::dbus {

inline constexpr const char* k_notifications_service = "org.freedesktop.Notifications";
inline constexpr const char* k_notifications_path = "/org/freedesktop/Notifications";
inline constexpr const char* k_notifications_interface = "org.freedesktop.Notifications";

// The action key the service reports for a click on the notice itself.
inline constexpr std::string_view k_default_action = "default";

// How the program introduces itself to the service. Plain value.
struct DesktopNotificationOptions {
  std::string app_name = "Tavrolith";
  // The "desktop-entry" hint: the service finds the program's name and
  // icon through it.
  std::string desktop_entry = "tavrolith";
  // Empty: the desktop entry's icon.
  std::string app_icon;
  // Milliseconds; -1 leaves it to the service.
  std::int32_t expire_timeout = -1;
};

// Summaries and bodies longer than this are cut, at a character, with an
// ellipsis: a notice shows a few lines, and a service need not hold
// megabytes of an agent's output.
inline constexpr std::size_t k_longest_notification_text = 64 * 1024;

// How many notices the proxy follows at most; see `DesktopNotifications`.
inline constexpr std::size_t k_most_tracked_notifications = 256;

// `text` as the bus carries it: each byte that starts no well-formed UTF-8
// character, and each NUL (which would end the string early), becomes
// U+FFFD; then cut to `limit` bytes at a character, with "…" appended.
std::string notification_text(std::string_view text, std::size_t limit = k_longest_notification_text);

// `text` with "&", "<", ">" and both quotes written as entities, for a
// service that reads bodies as markup.
std::string escape_notification_markup(std::string_view text);

// The proxy. Per system id it keeps the number `Notify` returned, so that
// showing the same id again replaces the desktop's notice; a second show
// while the first `Notify` is unanswered waits for that answer and replaces
// what it created, and a dismissal that comes first is sent once the
// number is known. Responses are reported only for numbers this proxy got
// from `Notify`: the service's signals reach every program on the bus. A
// notice the service does not take (no service, an error, a reply of
// another type, no reply within the connection's time limit) is reported
// undelivered, once; one that a newer show of its id replaced is not.
// `GetCapabilities` is asked once, before the first `Notify` (again only
// after a failure): bodies are markup-escaped when it lists
// "body-markup". At most `k_most_tracked_notifications` notices are
// followed; beyond that the oldest settled one is forgotten.
//
// Threading: main-thread-only; replies are handled on `executor`.
class DesktopNotifications final : public SystemNotificationService {
 public:
  DesktopNotifications(Connection connection, ForegroundExecutor executor, DesktopNotificationOptions options = {});
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  void connect(std::weak_ptr<SystemNotificationSink> sink) override;
  void show(SystemNotification notification) override;
  void dismiss(SharedString id) override;

  // Notices whose number is known or awaited: what the proxy still tracks.
  std::size_t tracked() const;

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

// The proxy on the application's session bus (`session_bus`).
std::shared_ptr<DesktopNotifications> desktop_notifications(App& app, DesktopNotificationOptions options = {});

}  // namespace fendrel::dbus

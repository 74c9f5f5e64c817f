// Notifications handed to the desktop's notification service. The
// application-wide registry remembers each one it showed under its system
// id, with the window and list that pushed it, so that the user's click on
// the desktop's notice closes the toast, brings the window forward and runs
// the notification's click handler, and so that closing toasts withdraws
// their notices.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/entity/entity.h"
#include "fendrel/platform/system_notification.h"
#include "fendrel/util/type_id.h"
#include "fendrel/window/any_window_handle.h"
#include "fendrel_component/notification/notification.h"

namespace fendrel_component::notification {

class NotificationList;

// What every system id starts with.
inline constexpr std::string_view k_system_notification_prefix = "fendrel-component/notification/";

// The prefix, then the id's text: the same for the same id from any window.
std::string system_notification_id(const NotificationId& id);

// One shown system notification. Plain value: the list is held weakly and
// the click handler shared.
struct SystemNotificationEntry {
  fendrel::AnyWindowHandle window;
  fendrel::WeakEntity<NotificationList> list;
  NotificationId id;
  NotificationClickHandler on_click;
  // A notification that only the desktop was to show, kept to be shown as
  // a toast in its window if the desktop does not take it.
  std::shared_ptr<Notification> fallback;
};

// The application global. Threading: main-thread-only.
class SystemNotificationRegistry {
 public:
  static constexpr std::size_t k_capacity = 100;

  using Pair = std::pair<std::string, SystemNotificationEntry>;

  // Replaces a pair of the same system id and appends this one, then forgets
  // the oldest beyond the capacity (their notices stay shown).
  void insert(std::string system_id, SystemNotificationEntry entry);
  const std::vector<Pair>& entries() const { return m_entries; }

  // Withdraws the notice of `id` pushed from `window`, if the registry
  // holds it.
  static void dismiss(fendrel::App& app, const NotificationId& id, fendrel::WindowId window);
  // Withdraws every notice whose entry passes `test`, in the order pushed.
  static void dismiss_matching(fendrel::App& app, const std::function<bool(const SystemNotificationEntry&)>& test);
  // `dismiss_matching` of the notices of `type` pushed from `window`.
  static void dismiss_by_type(fendrel::App& app, fendrel::WindowId window, fendrel::TypeId type);
  // The user activated a notice: a response of this library withdraws it
  // and brings the application forward; when the registry holds it, the
  // window comes forward, its toast leaves and the click handler runs once.
  static void handle_response(fendrel::SystemNotificationResponse response, fendrel::App& app);
  // The desktop did not take a notice: one that was to show only there is
  // shown as a toast in its window instead, once.
  static void handle_undelivered(fendrel::SystemNotification notification, fendrel::App& app);

 private:
  std::vector<Pair> m_entries;
};

// What `init` installs: the two handlers above on the application, and,
// outside tests, the desktop's notification service on the session bus as
// the platform's service.
void init_system_notifications(fendrel::App& app);

}  // namespace fendrel_component::notification

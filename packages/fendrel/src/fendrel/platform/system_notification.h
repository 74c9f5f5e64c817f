// The desktop's notifications as the platform hands them on: what is shown,
// what comes back when the user activates one, and the interface of the
// service that talks to the desktop. The service is installed on the
// platform (`Platform::set_system_notification_service`), so no window shell
// links the service's transport; a platform without one reports every
// notification as undelivered.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "fendrel/shared_string/shared_string.h"

namespace fendrel {

// One button of a system notification. Plain value.
struct SystemNotificationAction {
  SharedString id;
  SharedString label;

  friend bool operator==(const SystemNotificationAction&, const SystemNotificationAction&) = default;
};

// A notification for the desktop, shown and withdrawn under `id`. Plain
// value.
struct SystemNotification {
  SharedString id;
  SharedString summary;
  SharedString body;
  std::vector<SystemNotificationAction> actions;

  friend bool operator==(const SystemNotification&, const SystemNotification&) = default;
};

// The user activated the notification sent under `notification_id`: one of
// its actions, or (no `action_id`) the notification itself. Plain value.
struct SystemNotificationResponse {
  SharedString notification_id;
  std::optional<SharedString> action_id;

  friend bool operator==(const SystemNotificationResponse&, const SystemNotificationResponse&) = default;
};

// Where a service reports what came back from the desktop. Each report
// reaches the application's callback from a task of the main thread, never
// from inside the call.
//
// Threading: main-thread-only.
class SystemNotificationSink {
 public:
  virtual ~SystemNotificationSink();

  virtual void respond(SystemNotificationResponse response) = 0;
  // The desktop did not take the notification (no service, an error, no
  // answer in time); the application may show it another way.
  virtual void undelivered(SystemNotification notification) = 0;
};

// The connection to the desktop's notification service. No call waits for
// the desktop.
//
// Threading: main-thread-only.
class SystemNotificationService {
 public:
  virtual ~SystemNotificationService();

  // Called once, when the service is installed; the sink may be gone later
  // (the platform ended), and reports are then dropped.
  virtual void connect(std::weak_ptr<SystemNotificationSink> sink) = 0;
  // Shows `notification`, replacing one shown before under the same id.
  virtual void show(SystemNotification notification) = 0;
  // Withdraws the notification shown under `id`, if any.
  virtual void dismiss(SharedString id) = 0;
};

}  // namespace fendrel

// The registry of shown system notifications, and the responses that come
// back through it.
#include "fendrel_component/notification/system.h"

#include <algorithm>

#include "fendrel/dbus/notifications.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/window/window.h"
#include "fendrel_component/notification/list.h"

namespace fendrel_component::notification {

using namespace fendrel;

// Both the key the registry stores and the id the desktop sends back. Since the window is not part
// of it, two windows pushing the same id share one key, and handle_response recognises this
// library's notices by the prefix added here.
std::string system_notification_id(const NotificationId& id) {
  std::string text(k_system_notification_prefix);
  text.append(id.text());
  return text;
}

// Removing the old pair before appending keeps each key unique and moves a re-shown id to the
// newest end, so the vector stays in order of age.
void SystemNotificationRegistry::insert(std::string system_id, SystemNotificationEntry entry) {
  std::erase_if(m_entries, [&](const Pair& pair) { return pair.first == system_id; });
  m_entries.emplace_back(std::move(system_id), std::move(entry));
  // The excess comes off the front, where the oldest are: with a capacity of 100, the 101st entry
  // pushes out exactly one.
  if (m_entries.size() > k_capacity)
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_entries.size() - k_capacity));
}

// The window must match as well as the id: if another window has since pushed the same id, the
// entry is that window's, and its notice must stay.
void SystemNotificationRegistry::dismiss(App& app, const NotificationId& id, WindowId window) {
  const std::string system_id = system_notification_id(id);
  std::vector<Pair>& entries = app.default_global<SystemNotificationRegistry>().m_entries;
  auto found = std::ranges::find_if(
      entries, [&](const Pair& pair) { return pair.first == system_id && pair.second.window.id == window; });
  if (found == entries.end())
    return;
  // The entry goes before the platform is called, and neither `found` nor `entries` is touched
  // afterwards.
  entries.erase(found);
  app.platform()->dismiss_system_notification(SharedString(system_id));
}

void SystemNotificationRegistry::dismiss_matching(App& app,
                                                  const std::function<bool(const SystemNotificationEntry&)>& test) {
  std::vector<Pair>& entries = app.default_global<SystemNotificationRegistry>().m_entries;
  // The ids are gathered first and withdrawn in a second pass, so no platform call runs while the
  // vector is being compacted.
  std::vector<std::string> withdrawn;
  std::erase_if(entries, [&](Pair& pair) {
    if (!test(pair.second))
      return false;
    withdrawn.push_back(std::move(pair.first));
    return true;
  });
  for (std::string& system_id : withdrawn)
    app.platform()->dismiss_system_notification(SharedString(system_id));
}

void SystemNotificationRegistry::dismiss_by_type(App& app, WindowId window, TypeId type) {
  dismiss_matching(app, [&](const SystemNotificationEntry& entry) {
    return entry.window.id == window && entry.id.type_id() == type;
  });
}

void SystemNotificationRegistry::handle_response(SystemNotificationResponse response, App& app) {
  if (!response.notification_id.view().starts_with(k_system_notification_prefix))
    return;
  // Withdrawing and activating come before the lookup, so a notice that the capacity limit has
  // pushed out of the registry still does both when clicked.
  app.platform()->dismiss_system_notification(response.notification_id);
  app.platform()->activate(true);
  std::vector<Pair>& entries = app.default_global<SystemNotificationRegistry>().m_entries;
  auto found = std::ranges::find_if(entries, [&](const Pair& pair) { return pair.first == response.notification_id.view(); });
  if (found == entries.end())
    return;
  // The entry is taken out before any callback runs: a second response for the id then finds
  // nothing, and the click handler may push or dismiss notifications without disturbing `found`.
  SystemNotificationEntry entry = std::move(found->second);
  entries.erase(found);
  static_cast<void>(app.update_window_id(entry.window.id, [&](AnyView&, Window& window, App& app) {
    window.platform_window().activate();
    // If the list is gone, only closing the toast is skipped; the click handler still runs.
    if (std::optional<Entity<NotificationList>> list = entry.list.upgrade()) {
      app.update_entity(*list, [&](NotificationList& state, NotificationList::Cx& cx) { state.close(entry.id, window, cx); });
    }
    if (entry.on_click) {
      // A click from the desktop: no pointer, no bounds.
      const ClickEvent click{ClickEvent::Keyboard{ClickKey::Enter, Bounds<Pixels>{}}};
      (*entry.on_click)(click, window, app);
    }
  }));
}

void SystemNotificationRegistry::handle_undelivered(SystemNotification notification, App& app) {
  std::vector<Pair>& entries = app.default_global<SystemNotificationRegistry>().m_entries;
  auto found = std::ranges::find_if(entries, [&](const Pair& pair) { return pair.first == notification.id.view(); });
  if (found == entries.end())
    return;
  SystemNotificationEntry entry = std::move(found->second);
  entries.erase(found);
  // Without a fallback the entry is simply forgotten and nothing is shown in its place.
  if (!entry.fallback)
    return;
  std::optional<Entity<NotificationList>> list = entry.list.upgrade();
  if (!list)
    return;
  // The notification is moved out of the shared pointer, which is sound because its entry has
  // already left the registry. The delivery is switched to InApp before the push, as this
  // notification was meant for the desktop alone.
  Notification shown = std::move(*entry.fallback).delivery(NotificationDelivery::InApp);
  static_cast<void>(app.update_window_id(entry.window.id, [&](AnyView&, Window& window, App& app) {
    app.update_entity(*list, [&](NotificationList& state, NotificationList::Cx& cx) {
      state.push(std::move(shown), window, cx);
    });
  }));
}

// Both handlers are set before the early return below, so they are also in place under tests and
// with a service installed beforehand.
void init_system_notifications(App& app) {
  app.on_system_notification_response(&SystemNotificationRegistry::handle_response);
  app.on_system_notification_undelivered(&SystemNotificationRegistry::handle_undelivered);
  // The desktop's service on the session bus. Under the test dispatcher no
  // test reaches the machine's desktop: tests install a proxy on a bus of
  // their own. A service installed before start-up is kept.
  if (app.background_executor().dispatcher()->is_test() || app.platform()->system_notification_service())
    return;
  app.platform()->set_system_notification_service(dbus::desktop_notifications(app));
}

}  // namespace fendrel_component::notification

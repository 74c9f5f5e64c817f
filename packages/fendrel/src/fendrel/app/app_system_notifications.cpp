// The platform's desktop-notification reports, connected to the
// application.
#include <memory>
#include <utility>

#include "fendrel/app/app.h"

namespace fendrel {

namespace {

// Runs `f(App&)` in one update of the application, when it still exists.
template <class F>
void notification_report_update(const std::weak_ptr<AppCell>& weak, F&& f) {
  std::shared_ptr<AppCell> cell = weak.lock();
  if (!cell)
    return;
  // Reports come from tasks at the top of the loop, never while the
  // application is borrowed; a borrow here is a broken invariant.
  AppBorrow app = cell->borrow_mut();
  app->update([&](App& app) { f(app); });
}

}  // namespace

void App::on_system_notification_response(MoveOnlyFunction<void(SystemNotificationResponse, App&)> handler) {
  m_platform->on_system_notification_response(
      [weak = m_weak_self, handler = std::move(handler)](SystemNotificationResponse response) mutable {
        notification_report_update(weak, [&](App& app) { handler(std::move(response), app); });
      });
}

void App::on_system_notification_undelivered(MoveOnlyFunction<void(SystemNotification, App&)> handler) {
  m_platform->on_system_notification_undelivered(
      [weak = m_weak_self, handler = std::move(handler)](SystemNotification notification) mutable {
        notification_report_update(weak, [&](App& app) { handler(std::move(notification), app); });
      });
}

}  // namespace fendrel

// The platform's application-menu events, connected to the application.
#include "fendrel/platform/app_menu.h"

#include "fendrel/app/app.h"

namespace fendrel {

namespace {

// Runs `f(App&)` in one update of the application, when it still exists.
template <class R, class F>
R with_app_update(const std::weak_ptr<AppCell>& weak, R fallback, F&& f) {
  std::shared_ptr<AppCell> cell = weak.lock();
  if (!cell)
    return fallback;
  // The platform calls these from the top of its loop; a borrowed
  // application here is a broken invariant and the borrow says so.
  AppBorrow app = cell->borrow_mut();
  return app->update([&](App& app) { return f(app); });
}

}  // namespace

void init_app_menus(Platform& platform, std::weak_ptr<AppCell> app) {
  platform.on_will_open_app_menu([app] {
    with_app_update(app, true, [](App& app) {
      app.clear_pending_keystrokes();
      return true;
    });
  });
  platform.on_validate_app_menu_command([app](const Action& action) {
    return with_app_update(app, false, [&](App& app) { return app.is_action_available(action); });
  });
  platform.on_app_menu_action([app](const Action& action) {
    with_app_update(app, true, [&](App& app) {
      app.dispatch_action(action);
      return true;
    });
  });
}

}  // namespace fendrel

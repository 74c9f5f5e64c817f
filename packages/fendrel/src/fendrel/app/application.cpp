// Building and running the application, and its platform hooks.
#include "fendrel/app/application.h"
#include "fendrel/app/system_window_tabs.h"

#include <utility>

#include "fendrel/util/fatal.h"

namespace fendrel {

namespace {

// Runs `body(App&)` in an exclusive borrow of the cell, when it still lives.
template <class Body>
void with_app(const std::weak_ptr<AppCell>& weak, Body&& body) {
  std::shared_ptr<AppCell> cell = weak.lock();
  if (!cell)
    return;
  AppBorrow app = cell->borrow_mut();
  body(*app);
}

}  // namespace

Application Application::with_platform(std::shared_ptr<Platform> platform) {
  App::Parts parts{
      .platform = platform,
      .background_executor = platform->background_executor(),
      .foreground_executor = platform->foreground_executor(),
      .created_at = {},
      .keyboard_layout = nullptr,
      .keyboard_mapper = nullptr,
      .asset_source = std::make_shared<EmptyAssetSource>(),
      .http_client = std::make_shared<NullHttpClient>(),
  };
  if (!parts.background_executor.dispatcher()->is_main_thread())
    fatal("must construct App on main thread");
  parts.created_at = parts.background_executor.now();
  parts.keyboard_layout = platform->keyboard_layout();
  parts.keyboard_mapper = platform->keyboard_mapper();

  auto cell = std::make_shared<AppCell>(std::move(parts));
  cell->borrow_mut()->m_weak_self = cell;
  std::weak_ptr<AppCell> weak = cell;
  // The platform's initial menus, then the native tab groups' record, which
  // exists from the start.
  init_app_menus(*platform, weak);
  cell->borrow_mut()->update([](App& app) { SystemWindowTabController::init(app); });
  platform->on_keyboard_layout_change([weak] { with_app(weak, [](App& app) { app.on_keyboard_layout_changed(); }); });
  platform->on_thermal_state_change(
      [weak] { with_app(weak, [](App& app) { app.walk_unit_observers(app.m_thermal_state_observers); }); });
  platform->on_system_sleep(
      [weak] { with_app(weak, [](App& app) { app.walk_unit_observers(app.m_system_sleep_observers); }); });
  platform->on_system_wake(
      [weak] { with_app(weak, [](App& app) { app.walk_unit_observers(app.m_system_wake_observers); }); });
  platform->on_quit([weak]() -> bool {
    std::shared_ptr<AppCell> cell = weak.lock();
    if (!cell)
      return true;
    // Called in the middle of an update, shutdown would pull the
    // application from under it: the hook leaves it alone and says so.
    if (cell->is_borrowed())
      return false;
    AppBorrow app = cell->borrow_mut();
    app->shutdown();
    return true;
  });
  return Application(std::move(cell));
}

Application Application::with_assets(std::shared_ptr<AssetSource> source) && {
  m_cell->borrow_mut()->set_asset_source(std::move(source));
  return std::move(*this);
}

void Application::run(std::move_only_function<void(App&)> on_start) && {
  std::shared_ptr<AppCell> cell = m_cell;
  std::shared_ptr<Platform> platform = cell->borrow_mut()->platform();
  platform->run([cell, on_start = std::move(on_start)]() mutable {
    {
      AppBorrow app = cell->borrow_mut();
      on_start(*app);
    }
    cell.reset();
  });
}

}  // namespace fendrel

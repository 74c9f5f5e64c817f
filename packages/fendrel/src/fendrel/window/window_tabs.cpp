// A new window's place in the native tab groups, and the platform's tab
// commands, which reach the application's tab record through the window's
// id only.
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/system_window_tabs.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// Runs `step(App&, WindowId)` in an application update; nothing when the
// application is gone or busy.
template <class F>
void tab_command(const std::weak_ptr<AppCell>& weak, WindowId id, F step) {
  std::shared_ptr<AppCell> cell = weak.lock();
  if (!cell)
    return;
  base::Result<AppBorrow> borrow = cell->try_borrow_mut();
  if (!borrow) {
    log_error("fendrel::window", "{}", borrow.error().message);
    return;
  }
  (*borrow)->update([&](App& app) { step(app, id); });
}

}  // namespace

void Window::join_system_tabs(PlatformWindow& platform, AnyWindowHandle handle,
                              const std::optional<SharedString>& title, App& app) {
  SystemWindowTabController::init_visible(app, platform.tab_bar_visible());
  if (std::optional<std::vector<WindowId>> ids = platform.tabbed_windows()) {
    const Instant now = app.foreground_executor().now();
    std::vector<SystemWindowTab> tabs;
    tabs.reserve(ids->size());
    for (WindowId other : *ids) {
      if (other == handle.id)
        tabs.push_back({other, title.value_or(SharedString()), handle, now});
      else
        tabs.push_back({other, SharedString(), AnyWindowHandle{other, {}}, now});
    }
    SystemWindowTabController::add_tab(app, handle.id, std::move(tabs));
  }
}

void Window::register_tab_callbacks(App& app) {
  PlatformWindow& platform = *m_platform_window;
  const WindowId id = m_handle.id;
  const std::weak_ptr<AppCell> weak = app.weak_self();
  platform.on_move_tab_to_new_window(
      [weak, id] { tab_command(weak, id, SystemWindowTabController::move_tab_to_new_window); });
  platform.on_merge_all_windows([weak, id] { tab_command(weak, id, SystemWindowTabController::merge_all_windows); });
  platform.on_select_next_tab([weak, id] { tab_command(weak, id, SystemWindowTabController::select_next_tab); });
  platform.on_select_previous_tab(
      [weak, id] { tab_command(weak, id, SystemWindowTabController::select_previous_tab); });
  platform.on_toggle_tab_bar([weak, id] {
    tab_command(weak, id, [](App& app, WindowId id) {
      // The platform's answer now, read through the window.
      std::optional<bool> visible;
      static_cast<void>(app.update_window_id(id, [&](AnyView&, Window& window, App&) {
        visible = window.platform_window().tab_bar_visible();
        return 0;
      }));
      SystemWindowTabController& controller = app.global_mut<SystemWindowTabController>();
      if (visible)
        controller.set_visible(*visible);
    });
  });
}

}  // namespace fendrel

// Several windows over the test platform: the fixture's first window of
// project tabs (see TabsFixture) and the windows it opens, each with its
// desktop from the window registry.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/app_windows/app_windows.h"
#include "desktop/shell/multi_window/windows.h"
#include "tabs_fixture.h"

namespace desktop::shell {

struct WindowsFixture : TabsFixture {
  // A window that has closed draws no more frames.
  void frame() override {
    if (first_open())
      TabsFixture::frame();
  }
  // The other open windows with their desktops, front-most first.
  std::vector<WindowDesktop> others() {
    return cx->update([&](fendrel::App& app) { return app_windows::siblings(*window, app); });
  }
  // Whether the first window is still open.
  bool first_open() {
    return cx->update([&](fendrel::App& app) {
      for (const fendrel::AnyWindowHandle& open : app.windows())
        if (open.id == window->id)
          return true;
      return false;
    });
  }
  std::size_t window_count() {
    return cx->update([](fendrel::App& app) { return app.windows().size(); });
  }
  // Runs `f(Desktop&, Window&, Context<Desktop>&)` in another window.
  template <class F>
  decltype(auto) in_other(const WindowDesktop& other, F&& f) {
    return fendrel::testing::in_window(*cx, other.first, [&](fendrel::Window& w, fendrel::App& app) {
      return app.update_entity(other.second, [&](Desktop& d, fendrel::Context<Desktop>& dcx) { return f(d, w, dcx); });
    });
  }
  template <class F>
  void act_in(const WindowDesktop& other, F&& f) {
    in_other(other, std::forward<F>(f));
    cx->run_until_parked();
  }
  fendrel::Bounds<fendrel::Pixels> bounds_of_window(fendrel::AnyWindowHandle handle) {
    return fendrel::testing::in_window(*cx, handle, [](fendrel::Window& w, fendrel::App&) {
      return w.platform_window().window_bounds().bounds();
    });
  }
  // Opens a further window beside the first and gives it back.
  WindowDesktop open_second() {
    act([](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) { d.new_window(w, dcx); });
    std::vector<WindowDesktop> opened = others();
    EXPECT_EQ(opened.size(), 1u);
    return opened.at(0);
  }
  // Starts a drag of the tab of `folder` in the first window, as the tab
  // strip does.
  fendrel::Entity<TabDrag> drag_tab(const std::filesystem::path& folder) {
    fendrel::Entity<TabDrag> dragged = cx->update([&](fendrel::App& app) {
      return app.new_entity<TabDrag>([&](fendrel::Context<TabDrag>&) { return TabDrag{folder, fendrel::SharedString(folder.filename().string())}; });
    });
    in_desktop([&](Desktop& d, fendrel::Window&, auto&) { d.drag = dragged.downgrade(); });
    return dragged;
  }
  // The left button released at `at` in the first window's coordinates.
  void release_at(fendrel::Point<fendrel::Pixels> at) {
    act([&](Desktop& d, fendrel::Window& w, Desktop::Cx& dcx) {
      d.tab_released(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}}, w, dcx);
    });
  }
};

}  // namespace desktop::shell

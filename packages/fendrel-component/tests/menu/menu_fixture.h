// A window with the component state and a row of focusable stops (see
// root/window_state_fixture.h), and helpers to show a menu description
// through the fallback menu, find the menus of the open chain and press on
// their rows.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>

#include "fendrel/platform/input_event.h"
#include "fendrel/window/window.h"
#include "fendrel_component/menu/popup_menu.h"
#include "fendrel_component/native_menu.h"
#include "root/window_state_fixture.h"

namespace fendrel_component::menu::testing {

using namespace fendrel;
using fendrel::testing::in_window;
using fendrel::testing::test_window;
using menu::popup_menu::PopupMenu;
using menu::popup_menu::PopupMenuItem;
using native_menu::NativeMenu;
using native_menu::fallback::FallbackMenuOverlay;

class MenuTest : public root::testing::ComponentWindowTest {
 protected:
  // Shows `menu` at `at` with the focus on stop `from` (none: nothing
  // focused), then draws twice, so that the bounds of the first frame are
  // in use.
  void show(NativeMenu menu, std::optional<std::size_t> from = 0, Point<Pixels> at = {px(40), px(40)}) {
    if (from)
      focus(*from);
    in_window(cx, window, [&](Window& w, App& app) { native_menu::fallback::show(std::move(menu), w, app, at); });
    frame();
    frame();
  }

  Entity<FallbackMenuOverlay> overlay() {
    return *in_window(cx, window, [](Window& w, App& app) { return root::WindowState::native_menu_overlay(w, app); });
  }
  bool is_open() {
    const Entity<FallbackMenuOverlay> shown = overlay();
    return in_window(cx, window, [&](Window&, App& app) { return app.read_entity(shown).open().has_value(); });
  }
  // The shown top-level menu.
  Entity<PopupMenu> top() {
    const Entity<FallbackMenuOverlay> shown = overlay();
    return in_window(cx, window, [&](Window&, App& app) {
      const auto& open = app.read_entity(shown).open();
      if (!open)
        throw std::runtime_error("no menu is open");
      return open->menu;
    });
  }
  // The nested menu of the submenu entry `index` of `menu`.
  Entity<PopupMenu> nested(const Entity<PopupMenu>& menu, std::size_t index) {
    return in_window(cx, window, [&](Window&, App& app) {
      return app.read_entity(menu).menu_items().at(index).as_submenu()->menu;
    });
  }
  template <class F>
  decltype(auto) read_menu(const Entity<PopupMenu>& menu, F&& f) {
    return in_window(cx, window, [&](Window&, App& app) -> decltype(auto) { return f(app.read_entity(menu)); });
  }
  template <class F>
  decltype(auto) update_menu(const Entity<PopupMenu>& menu, F&& f) {
    return in_window(cx, window, [&](Window& w, App& app) -> decltype(auto) {
      return app.update_entity(menu, [&](PopupMenu& m, PopupMenu::Cx& mcx) -> decltype(auto) { return f(m, w, mcx); });
    });
  }
  std::optional<std::size_t> selected(const Entity<PopupMenu>& menu) {
    return read_menu(menu, [](const PopupMenu& m) { return m.selected_index(); });
  }
  bool has_focus(const Entity<PopupMenu>& menu) {
    const FocusId id = read_menu(menu, [](const PopupMenu& m) { return m.focus_handle().id(); });
    return focused() == id;
  }
  // Where row `index` of `menu` was drawn in the last frame: its laid-out
  // bounds moved by the list's scroll offset.
  Bounds<Pixels> row_bounds(const Entity<PopupMenu>& menu, std::size_t index) {
    return read_menu(menu, [&](const PopupMenu& m) {
      Bounds<Pixels> b = m.scroll_handle().child_bounds().at(index);
      b.origin.x += m.scroll_handle().offset().x;
      b.origin.y += m.scroll_handle().offset().y;
      return b;
    });
  }
  Point<Pixels> row_centre(const Entity<PopupMenu>& menu, std::size_t index) {
    const Bounds<Pixels> b = row_bounds(menu, index);
    return {b.origin.x + b.size.width * 0.5f, b.origin.y + b.size.height * 0.5f};
  }
  void move_to(Point<Pixels> at) {
    test_window(cx, window).simulate_input(PlatformInput(MouseMoveEvent{at, std::nullopt, {}}));
    cx.run_until_parked();
    frame();
  }
  void press_at(Point<Pixels> at) {
    move_to(at);
    test_window(cx, window).simulate_input(PlatformInput(MouseDownEvent{at, MouseButton::Left, 1, {}, false}));
    cx.run_until_parked();
    test_window(cx, window).simulate_input(PlatformInput(MouseUpEvent{at, MouseButton::Left, 1, {}}));
    cx.run_until_parked();
    frame();
  }
  // Keys, then a frame.
  void keys(const char* typed) {
    press(typed);
    frame();
  }
};

}  // namespace fendrel_component::menu::testing

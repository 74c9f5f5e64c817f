// A window on the test platform after the component library's start-up: its
// root is the base library's `Root` around a row of focusable stops, each of
// which counts the "ui::SelectDown" actions that reach it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/root/window_state.h"

namespace fendrel_component::root::testing {

using namespace fendrel;
using fendrel::testing::in_window;
using fendrel::testing::sized;
using fendrel::testing::test_window;
using fendrel::testing::Tree;

// The stops and what reached them; the content view reads it every frame.
struct WindowStops {
  std::vector<FocusHandle> stops;
  std::vector<int> downs;
};

class ComponentWindowTest : public ::testing::Test {
 protected:
  ComponentWindowTest() {
    cx.update([](App& app) {
      fendrel_component::init(app);
      app.bind_keys({KeyBinding("down", fendrel_base::actions::SelectDown(), "Stop")});
    });
  }

  // A window of `count` stops, drawn once.
  AnyWindowHandle open(std::size_t count = 3, Size<Pixels> size = {px(400), px(300)}) {
    for (std::size_t i = 0; i < count; ++i) {
      stops->stops.push_back(cx.with_app([](App& app) { return FocusHandle(app.focus_handles()).tab_stop(true); }));
      stops->downs.push_back(0);
    }
    window = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, size});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        Entity<Tree> content = app.new_entity<Tree>([this](Context<Tree>&) {
          return Tree{[stops = stops](Window&, App&) {
            Div row = div().display(Display::Flex).size(Size<Length>{Length(relative(1)), Length(relative(1))});
            for (std::size_t i = 0; i < stops->stops.size(); ++i)
              row.push_child(into_any_element(
                  sized(div(), 20, 20)
                      .key_context(KeyContext::parse("Stop"))
                      .track_focus(stops->stops[i])
                      .on_action<fendrel_base::actions::SelectDown>(
                          [stops, i](const fendrel_base::actions::SelectDown&, Window&, App&) { ++stops->downs[i]; })));
            return into_any_element(std::move(row));
          }};
        });
        return AnyView(app.new_entity<fendrel_base::root::Root>(
            [&](Context<fendrel_base::root::Root>& rcx) { return fendrel_base::root::Root(AnyView(content), w, rcx); }));
      });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    frame();
    return window;
  }

  void frame() {
    in_window(cx, window, [](Window& w, App&) { w.refresh(); });
    test_window(cx, window).simulate_request_frame();
    cx.run_until_parked();
  }

  void press(const char* keys) {
    fendrel::testing::simulate_keystrokes(test_window(cx, window), keys);
    cx.run_until_parked();
  }

  void focus(std::size_t stop) {
    in_window(cx, window, [&](Window& w, App&) { w.focus(stops->stops[stop]); });
  }

  std::optional<FocusId> focused() {
    return in_window(cx, window, [](Window& w, App&) { return w.focused(); });
  }
  FocusId stop_id(std::size_t stop) const { return stops->stops[stop].id(); }

  Entity<WindowState> state() {
    std::optional<Entity<WindowState>> entity =
        in_window(cx, window, [](Window& w, App& app) { return WindowState::entity(w, app); });
    if (!entity)
      throw std::runtime_error("the window has no component state");
    return *entity;
  }

  // `f(const WindowState&)` on the state as it is now.
  template <class F>
  decltype(auto) read(F&& f) {
    return in_window(cx, window, [&](Window& w, App& app) -> decltype(auto) { return f(WindowState::read(w, app)); });
  }

  // `f(WindowState&, Window&, Context<WindowState>&)` in an update of the
  // window and the state.
  template <class F>
  void with_state(F&& f) {
    in_window(cx, window, [&](Window& w, App& app) { WindowState::update(w, app, f); });
  }

  // The top, in logical pixels, of the last frame's quad filled with
  // `fill`; none when none was drawn.
  std::optional<float> quad_top(const Hsla& fill) {
    fendrel::testing::TestWindow& shown = test_window(cx, window);
    for (const Quad& quad : shown.last_drawn_scene()->quads())
      if (quad.background.solid == fill)
        return quad.bounds.origin.y.value() / shown.scale_factor();
    return std::nullopt;
  }
  // The pointer moved to `at`, then the wheel turned there by `pixels`.
  void wheel_at(Point<Pixels> at, float pixels) {
    test_window(cx, window).simulate_input(MouseMoveEvent{at, std::nullopt, {}});
    frame();
    fendrel::testing::dispatch_wheel(cx, window, at, pixels);
    frame();
  }
  // Whether the last frame drew an element named by a place in the source
  // file whose path ends with `file`, and none named `name`.
  bool drew_code_location_id(std::string_view file, std::string_view name) {
    bool found = false;
    for (const std::vector<ElementId>& path : fendrel::testing::drawn_element_paths(cx, window))
      for (const ElementId& id : path) {
        if (id.text() == name)
          return false;
        if (id.kind() == ElementIdKind::CodeLocation &&
            std::string_view(std::get<ElementId::CodeLocation>(id.value()).file).ends_with(file))
          found = true;
      }
    return found;
  }

  static DialogBuilder plain_dialog() {
    return dialog_builder([](dialog::Dialog d, Window&, App&) { return d; });
  }
  static SheetBuilder plain_sheet() {
    return sheet_builder([](sheet::Sheet s, Window&, App&) { return s; });
  }

  void open_dialog(DialogBuilder builder = plain_dialog()) {
    in_window(cx, window, [&](Window& w, App& app) { WindowExt::open_dialog(w, app, builder); });
  }
  void close_dialog() {
    in_window(cx, window, [](Window& w, App& app) { WindowExt::close_dialog(w, app); });
  }
  void defer_close_dialog() {
    with_state([](WindowState& s, Window& w, WindowState::Cx& scx) { s.defer_close_dialog(w, scx); });
  }

  fendrel::testing::TestAppContext cx;
  std::shared_ptr<WindowStops> stops = std::make_shared<WindowStops>();
  AnyWindowHandle window;
};

}  // namespace fendrel_component::root::testing

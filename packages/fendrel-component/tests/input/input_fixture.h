// A window on the test platform after the component library's start-up: the
// base library's `Root` around a view that draws whatever the test's
// `build` gives, and the states of inputs made in that window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/input/input.h"

namespace fendrel_component::input::testing {

using namespace fendrel;
using fendrel::testing::in_window;
using fendrel::testing::test_window;
using fendrel::testing::Tree;
using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::InputMode;
using fendrel_base::input::TextareaMode;

using Build = std::function<AnyElement(Window&, App&)>;

class InputWindowTest : public ::testing::Test {
 protected:
  InputWindowTest() {
    cx.update([](App& app) { fendrel_component::init(app); });
  }

  // A window whose content draws `*build` (nothing while it is empty); with
  // `component_state` false its root is the bare view, without the
  // component window state.
  void open(bool component_state = true, Size<Pixels> size = {px(400), px(300)}) {
    window = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, size});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        Entity<Tree> content = app.new_entity<Tree>([this](Context<Tree>&) {
          return Tree{[build = build](Window& w, App& app) {
            if (!*build)
              return into_any_element(div());
            return (*build)(w, app);
          }};
        });
        if (!component_state)
          return AnyView(content);
        return AnyView(app.new_entity<fendrel_base::root::Root>(
            [&](Context<fendrel_base::root::Root>& rcx) { return fendrel_base::root::Root(AnyView(content), w, rcx); }));
      });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    frame();
  }

  // What the window draws from now on, drawn once.
  void show(Build f) {
    *build = std::move(f);
    frame();
  }

  void frame() {
    in_window(cx, window, [](Window& w, App&) { w.refresh(); });
    test_window(cx, window).simulate_request_frame({.must_present = false, .must_render = true});
    cx.run_until_parked();
  }

  template <class M>
  Entity<InputBaseState<M>> make_state(std::string_view text = {}) {
    return in_window(cx, window, [&](Window& w, App& app) {
      Entity<InputBaseState<M>> state = app.new_entity<InputBaseState<M>>(
          [&](Context<InputBaseState<M>>& icx) { return InputBaseState<M>::make(w, icx); });
      if (!text.empty())
        state.update(app, [&](InputBaseState<M>& s, Context<InputBaseState<M>>& icx) { s.set_value(text, w, icx); });
      return state;
    });
  }

  // How many times `entity` notified from now on.
  template <class T>
  std::shared_ptr<int> count_notifications(const Entity<T>& entity) {
    auto count = std::make_shared<int>(0);
    cx.update([&](App& app) { app.observe(entity, [count](Entity<T>, App&) { ++*count; }).detach(); });
    return count;
  }

  // `f(Window&, App&)` in an update of the window; its result.
  template <class F>
  decltype(auto) in_win(F&& f) {
    return in_window(cx, window, std::forward<F>(f));
  }

  // The a11y tree of the last update, after turning the bridge on.
  void activate_a11y() {
    test_window(cx, window).simulate_a11y_activation();
    cx.run_until_parked();
    frame();
  }
  // Every node of the latest update that has a role among text inputs or
  // buttons.
  std::vector<std::pair<A11yNodeId, A11yNode>> a11y_nodes() {
    const auto& updates = test_window(cx, window).a11y_updates();
    if (updates.empty())
      return {};
    return updates.back()->nodes;
  }
  // The latest node labelled `label`, or none.
  std::optional<std::pair<A11yNodeId, A11yNode>> a11y_node(std::string_view label) {
    const auto& updates = test_window(cx, window).a11y_updates();
    for (auto update = updates.rbegin(); update != updates.rend(); ++update)
      for (const auto& [id, node] : (*update)->nodes)
        if (node.label && *node.label == label)
          return std::pair{id, node};
    return std::nullopt;
  }

  fendrel::testing::TestAppContext cx;
  std::shared_ptr<Build> build = std::make_shared<Build>();
  AnyWindowHandle window;
};

}  // namespace fendrel_component::input::testing

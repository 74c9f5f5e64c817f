// A component window on the test platform with the decorations, tiling and
// transparency a test chooses, drawn through the base library's root (so
// the window border wraps it), driven by pointer input and read from the
// last drawn scene and from the platform calls the test window records.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"

namespace fendrel_component::frame_testing {

using namespace fendrel;
using fendrel::testing::in_window;
using fendrel::testing::TestAppContext;
using fendrel::testing::TestWindow;
using fendrel::testing::Tree;

struct FrameOptions {
  Decorations decorations = Decorations::client(Tiling::tiled());
  // Shown transparent, so the border has its band.
  bool transparent = true;
  Size<Pixels> size{px(400), px(300)};
  bool resizable = true;
};

// Threading: main-thread-only (the test's thread).
class FrameWindow {
 public:
  using Build = std::function<AnyElement(Window&, App&)>;

  explicit FrameWindow(Build build, FrameOptions options = {}) {
    cx.update([](App& app) { fendrel_component::init(app); });
    handle = cx.update([&](App& app) {
      WindowOptions opening;
      opening.window_bounds = WindowBounds::windowed({{}, options.size});
      opening.is_resizable = options.resizable;
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(opening), [&](Window& w, App& app) {
        Entity<Tree> content = app.new_entity<Tree>([&](Context<Tree>&) { return Tree{std::move(build)}; });
        return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& rcx) {
          return fendrel_base::root::Root(AnyView(content), w, rcx);
        }));
      });
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    window().set_decorations(options.decorations);
    if (options.transparent)
      window().set_background_appearance(WindowBackgroundAppearance::Transparent);
    frame();
  }

  // Null once the window is closed.
  TestWindow* find_window() { return cx.platform()->window(handle.id); }
  TestWindow& window() { return fendrel::testing::test_window(cx, handle); }
  void frame() {
    if (find_window() == nullptr)
      return;
    in_window(cx, handle, [](Window& w, App&) { w.refresh(); });
    window().simulate_request_frame({.must_present = false, .must_render = true});
    cx.run_until_parked();
  }
  void input(PlatformInput event) {
    window().simulate_input(std::move(event));
    cx.run_until_parked();
    frame();
  }
  void move(float x, float y, std::optional<MouseButton> held = std::nullopt) {
    input(MouseMoveEvent{{px(x), px(y)}, held, {}});
  }
  void press(float x, float y, MouseButton button = MouseButton::Left, std::size_t count = 1) {
    window().simulate_mouse_position({px(x), px(y)});
    input(MouseDownEvent{{px(x), px(y)}, button, count, {}, false});
  }
  void release(float x, float y, MouseButton button = MouseButton::Left, std::size_t count = 1) {
    input(MouseUpEvent{{px(x), px(y)}, button, count, {}});
  }
  void click(float x, float y, std::size_t count = 1) {
    press(x, y, MouseButton::Left, count);
    release(x, y, MouseButton::Left, count);
  }
  template <class F>
  decltype(auto) with_window(F&& f) {
    return in_window(cx, handle, std::forward<F>(f));
  }

  const Scene& scene() {
    const Scene* scene = window().last_drawn_scene();
    if (scene == nullptr)
      throw std::runtime_error("nothing drawn yet");
    return *scene;
  }
  // The bounds of the last quad filled with `color`, if any.
  std::optional<Bounds<float>> quad_of(Hsla color) {
    std::optional<Bounds<float>> found;
    for (const Quad& quad : scene().quads())
      if (quad.background.tag == BackgroundTag::Solid && quad.background.solid == color)
        found = Bounds<float>{{quad.bounds.origin.x.value(), quad.bounds.origin.y.value()},
                              {quad.bounds.size.width.value(), quad.bounds.size.height.value()}};
    return found;
  }
  // The labels of the buttons in the accessibility tree, sorted; the
  // updates since activation are merged, later ones winning.
  std::vector<std::string> button_labels() {
    if (!m_a11y_tree) {
      m_a11y_tree = window().simulate_a11y_activation();
      cx.run_until_parked();
    }
    frame();
    std::map<A11yNodeId, const A11yNode*> merged;
    if (m_a11y_tree)
      for (const auto& [id, node] : m_a11y_tree->nodes)
        merged[id] = &node;
    for (const auto& update : window().a11y_updates())
      if (update)
        for (const auto& [id, node] : update->nodes)
          merged[id] = &node;
    std::vector<std::string> labels;
    for (const auto& [id, node] : merged)
      if (node->role == A11yRole::Button && node->label)
        labels.push_back(*node->label);
    std::sort(labels.begin(), labels.end());
    return labels;
  }

  TestAppContext cx;
  AnyWindowHandle handle;

 private:
  std::shared_ptr<const A11yTreeUpdate> m_a11y_tree;
};

}  // namespace fendrel_component::frame_testing

// A window over the test platform driven like a user drives it: pointer,
// wheel and keys go through the window's input callback, frames through its
// frame requests, and the virtual clock moves in frame-sized steps. What
// shows is read from the last drawn scene.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "fendrel/elements/interactivity.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel::testing {

// Threading: main-thread-only (the test's thread).
class PointerWindow {
 public:
  using Build = std::function<AnyElement(Window&, App&)>;

  // `motion`: the application has the fade durations of state styles.
  explicit PointerWindow(Build build, Size<Pixels> size = {px(400), px(300)}, bool motion = true) {
    if (motion)
      cx.update([](App& app) { app.set_global(InteractionMotion{}); });
    handle = open_view<Tree>(cx, [&](auto&) { return Tree{std::move(build)}; }, size);
    frame();
  }

  TestWindow& window() { return test_window(cx, handle); }
  void frame() { window().simulate_request_frame({.must_present = false, .must_render = true}); }
  void input(PlatformInput event) {
    window().simulate_input(std::move(event));
    frame();
  }
  void move(float x, float y) { input(MouseMoveEvent{{px(x), px(y)}, std::nullopt, {}}); }
  void press(float x, float y) { input(MouseDownEvent{{px(x), px(y)}, MouseButton::Left, 1, {}, false}); }
  void release(float x, float y) { input(MouseUpEvent{{px(x), px(y)}, MouseButton::Left, 1, {}}); }
  void click(float x, float y) {
    press(x, y);
    release(x, y);
  }
  void wheel(float x, float y, ScrollDelta delta) {
    input(ScrollWheelEvent{{px(x), px(y)}, delta, {}, TouchPhase::Moved});
  }
  // Moves the clock by `total` in steps of `step`, drawing after each.
  void advance(Duration total, Duration step = std::chrono::milliseconds(16)) {
    for (Duration done{}; done < total; done += step) {
      cx.advance_clock(std::min(step, total - done));
      frame();
    }
  }
  void set_reduced_motion(bool reduced) {
    cx.update([&](App& app) { app.set_reduced_motion(reduced); });
    frame();
  }
  // Runs `f(Window&, App&)` in an update of the window, then draws.
  template <class F>
  void with_window(F&& f) {
    in_window(cx, handle, std::forward<F>(f));
    frame();
  }

  const Scene& scene() {
    const Scene* scene = window().last_drawn_scene();
    if (scene == nullptr)
      throw std::runtime_error("nothing drawn yet");
    return *scene;
  }
  // The solid colour of the topmost quad over the point, if any.
  std::optional<Hsla> color_at(float x, float y) {
    std::optional<Hsla> found;
    DrawOrder order = 0;
    for (const Quad& quad : scene().quads()) {
      const Bounds<ScaledPixels>& b = quad.bounds;
      if (x >= b.origin.x.value() && y >= b.origin.y.value() && x < b.origin.x.value() + b.size.width.value() &&
          y < b.origin.y.value() + b.size.height.value() && (!found || quad.order >= order)) {
        found = quad.background.solid;
        order = quad.order;
      }
    }
    return found;
  }
  bool shows(Hsla color) {
    const auto quads = scene().quads();
    return std::any_of(quads.begin(), quads.end(), [&](const Quad& quad) { return quad.background.solid == color; });
  }
  std::optional<FocusId> focused() {
    return in_window(cx, handle, [](Window& window, App&) { return window.focused(); });
  }

  TestAppContext cx;
  AnyWindowHandle handle;
};

}  // namespace fendrel::testing

// Windows over the test platform for tests of windows, elements and views:
// opening a window on a view, reaching its test window, running code in an
// update of it, counting its frames, and small styled boxes. Failures throw
// `std::runtime_error`, which a test reports as a failure of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel::testing {

// A view whose element tree `build` makes afresh at every render.
struct Tree {
  std::function<AnyElement(Window&, App&)> build;
  AnyElement render(Window& window, Context<Tree>& cx) { return build(window, cx.app()); }
};

// `d` with a fixed size in logical pixels.
inline Div sized(Div d, float w, float h) { return std::move(d).size(Size<Length>{Length(px(w)), Length(px(h))}); }

// A view that draws nothing.
struct Blank {
  Div render(Window&, Context<Blank>&) { return div(); }
};

inline Size<Length> size_of(float width, float height) { return {Length(px(width)), Length(px(height))}; }

inline Hsla rgb(float h, float s, float l) { return {h, s, l, 1}; }

// Opens a window of `size` whose root view `make(Context<V>&)` builds; a
// window the platform refuses throws with the platform's message.
template <class V, class F>
AnyWindowHandle open_view(TestAppContext& cx, F&& make, Size<Pixels> size = {px(200), px(100)}) {
  return cx.update([&](App& app) {
    WindowOptions options;
    options.window_bounds = WindowBounds::windowed({{}, size});
    base::Result<AnyWindowHandle> handle = app.open_window(std::move(options), [&](Window&, App& app) {
      return AnyView(app.new_entity<V>([&](Context<V>& context) { return make(context); }));
    });
    if (!handle)
      throw std::runtime_error("cannot open the window: " + handle.error().message);
    return *handle;
  });
}

// The test platform's window behind `handle`; throws once it is closed.
inline TestWindow& test_window(TestAppContext& cx, AnyWindowHandle handle) {
  TestWindow* window = cx.platform()->window(handle.id);
  if (window == nullptr)
    throw std::runtime_error("no test window");
  return *window;
}

// Runs `f(Window&, App&)` in an update of the window and returns its result;
// throws when the window cannot be updated.
template <class F>
decltype(auto) in_window(TestAppContext& cx, AnyWindowHandle handle, F&& f) {
  return cx.with_app([&](App& app) {
    base::Result<std::invoke_result_t<F&, Window&, App&>> result =
        app.update_window(handle, [&](AnyView&, Window& window, App& app) { return f(window, app); });
    if (!result)
      throw std::runtime_error(result.error().message);
    if constexpr (!std::is_void_v<std::invoke_result_t<F&, Window&, App&>>)
      return std::move(*result);
  });
}

inline std::uint64_t frames_drawn(TestAppContext& cx, AnyWindowHandle handle) {
  return in_window(cx, handle, [](Window& window, App&) { return window.frames_drawn(); });
}

// One whole frame of the window, as the benchmarks time it: every view
// renders (all of them when `refresh`), then the arena is cleared as after
// presenting. Returns the quads the frame drew.
inline std::size_t draw_frame(TestAppContext& cx, AnyWindowHandle handle, bool refresh = false) {
  std::size_t quads = 0;
  cx.with_app([&](App& app) {
    static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
      if (refresh)
        window.refresh();
      ArenaClearNeeded clear = window.draw(app);
      quads = window.rendered_frame().scene.quads().size();
      std::move(clear).clear(app);
    }));
  });
  return quads;
}

// The id paths, outermost id first, of the identified elements the window's
// last frame drew: each identified element reads its state under its path
// as it is laid out, so the frame's record of those reads names them all.
// A path read several times is listed as often.
inline std::vector<std::vector<ElementId>> drawn_element_paths(TestAppContext& cx, AnyWindowHandle handle) {
  return in_window(cx, handle, [](Window& window, App&) {
    std::vector<std::vector<ElementId>> paths;
    for (const ElementStateKey& key : window.rendered_frame().accessed_element_states)
      paths.emplace_back(key.id.path().begin(), key.id.path().end());
    return paths;
  });
}

// A pixel wheel at `position`, dispatched straight to the window.
inline void dispatch_wheel(TestAppContext& cx, AnyWindowHandle handle, Point<Pixels> position, float pixels) {
  cx.with_app([&](App& app) {
    static_cast<void>(app.update_window(handle, [&](AnyView&, Window& window, App& app) {
      window.dispatch_mouse_event(ScrollWheelEvent{position, ScrollDelta::pixels({px(0), px(pixels)}), {}, {}}, app);
    }));
  });
}

}  // namespace fendrel::testing

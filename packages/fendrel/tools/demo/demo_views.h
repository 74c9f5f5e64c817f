// The demo views of `fendrel-demo`: element trees drawn through the window's
// frame pipeline (render, layout, prepaint, paint), which the pixel tests
// draw too.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "fendrel/geometry/size.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/window_options.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel::demo {

// One demo view: its name on the command line, what it shows, the logical
// size it is laid out for, and how its root view is made. Plain value.
struct DemoView {
  std::string_view name;
  std::string_view description;
  Size<Pixels> size;
  AnyView (*make)(App& app);
};

// Every demo view, in a fixed order.
std::span<const DemoView> demo_views();
// The view of that name, or null.
const DemoView* find_demo_view(std::string_view name);
// Adds one to the counter that a "counter" view reads, and notifies it;
// does nothing for the other views.
void tick_demo_counter(App& app, const AnyView& view);
// The window options of a demo view's window of `size`.
WindowOptions demo_view_options(const DemoView& view, Size<Pixels> size);

// Opens `view` in a headless GPU window of `size` (the view's own size when
// none) at `scale`, draws one frame through the window and reads it back.
base::Result<headless::Pixmap> draw_demo_view_headless(const DemoView& view, float scale,
                                                       std::optional<Size<Pixels>> size = std::nullopt);

}  // namespace fendrel::demo

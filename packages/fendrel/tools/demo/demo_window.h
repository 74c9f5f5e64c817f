// The window mode of fendrel-demo: the demo scenes in a real SDL window.
#pragma once

#include <optional>

#include "base/result.h"
#include "demo_scenes.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"

namespace fendrel::demo {

// Opens a window of `size` (the scene's own size when none) that shows
// `scene`, redrawn at the window's size after every resize, at `scale` (the
// desktop's scale when none; the window grows or shrinks so the scene keeps
// its size in logical pixels). Right and left step through the scenes;
// Escape or closing the window ends it. Returns when the window is closed;
// fails when no display answers or no window can be opened.
base::Result<void> run_window(const DemoScene& scene, std::optional<Size<Pixels>> size,
                              std::optional<float> scale);

struct DemoView;

// Opens `view` in an SDL window through the application, drawn at `scale`
// (the desktop's when none: the window's zoom makes up the difference, and
// the window is sized so the view keeps its logical size); for "counter" a
// second window shows the same view type without reading the counter, and a
// timer counts up and notifies, which redraws only the first window.
// Returns when the last window is closed.
base::Result<void> run_view_window(const DemoView& view, std::optional<Size<Pixels>> size,
                                   std::optional<float> scale);

}  // namespace fendrel::demo

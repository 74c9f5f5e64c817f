// Where a window is shown and where a new one goes: the display a window is
// on, and bounds centred on one of the application's displays.
#pragma once

#include <memory>
#include <optional>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/platform/window_params.h"

namespace fendrel {

class App;
class PlatformDisplay;
class Window;

// The display `window` is on, among the application's displays: none when
// its platform window named no display, or when no display has that id any
// more (the id is read again only when the window's bounds change).
std::shared_ptr<PlatformDisplay> window_display(const Window& window, const App& app);

// Bounds for a new window of `size`: centred in the visible area of the
// display named `display_id` when the application has it, else of the
// primary display, and clamped to that area. Without any display, `size`
// at (0, 0).
Bounds<Pixels> centered_bounds(std::optional<DisplayId> display_id, Size<Pixels> size, const App& app);

}  // namespace fendrel

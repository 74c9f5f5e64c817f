// Glass fills and joins of the panel chrome: `frosted`, the frosted glass
// under a floating surface.
//
// Threading: main-thread-only, while a window paints.
#pragma once

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/geometry/bounds.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace tavrolith_ui::components {

// Paints the frosted glass over `bounds` with corners of `radius`: the
// part of the wallpaper behind it (when one is set), the palette's tint,
// centre and card layers, and a one-pixel border. Nothing without a
// palette.
void paint_frosted(fendrel::Bounds<fendrel::Pixels> bounds, float radius, fendrel::Window& window, fendrel::App& app);

// A canvas that paints `paint_frosted` over its bounds.
fendrel::Canvas<void> frosted(float radius);

}  // namespace tavrolith_ui::components

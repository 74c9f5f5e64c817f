// Glass fills and joins of the panel chrome: `panel_join`, the rows that
// grow out of the main panel; `liquid_metal`, the animated metal ring of
// the first-run screen; and `frosted`, the glass under floating surfaces.
//
// Threading: main-thread-only, while a window paints.
#pragma once

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/geometry/bounds.h"
#include "tavrolith_ui/components/rim.h"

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

// A canvas for the bounds of a joined element on `side` (0 top, 1 left,
// 2 right of the main panel): its prepaint registers the opening the
// element cuts into the panel's outline, its paint draws the element's own
// part of the rim.
fendrel::Canvas<void> panel_join(std::uint8_t side, const fendrel::App& app);
// The opening a joined element of `bounds` registers, or none when the
// visible range cuts it away.
std::optional<Join> join_opening(fendrel::Bounds<fendrel::Pixels> bounds, std::uint8_t side,
                                 fendrel::Window& window);
void paint_join(fendrel::Bounds<fendrel::Pixels> bounds, std::uint8_t side, const theme::Palette& palette,
                fendrel::Window& window, const fendrel::App& app);

// The lightness of the metal ring at band value `y`.
float metal_lightness(float y);
// Paints the metal frame over `bounds` at `seconds` into its animation.
void paint_liquid_metal(fendrel::Bounds<fendrel::Pixels> bounds, float radius, float seconds,
                        fendrel::Window& window);
// A canvas painting the metal frame; while it is painted and reduced
// motion is off it asks for the next frame. The animation's clock starts
// on the first paint in the process.
fendrel::Canvas<void> liquid_metal(float radius);

}  // namespace tavrolith_ui::components

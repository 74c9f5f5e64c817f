// What the dialog and the sheet build alike: a host that covers the window's
// viewport, and the layer that catches presses on a backdrop.
#pragma once

#include <functional>

#include "fendrel/elements/div.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/style/style.h"

namespace fendrel_base::dialog {

// Positions `style` absolutely at the window's top-left corner with the
// viewport's size of this frame, so a resize takes effect in the next frame.
void cover_viewport(fendrel::StyleRefinement& style, const fendrel::Window& window);

// A layer over its whole parent that blocks the mouse for everything
// beneath it and calls `on_press` for presses of any button on it, except in
// the band above window y `band`: there it has no hit area at all, so what
// lies beneath (a title bar's buttons) is hovered and pressed as if no modal
// layer were open. The band is clamped to the viewport.
using PressListener = std::function<void(const fendrel::MouseDownEvent&, fendrel::Window&, fendrel::App&)>;
fendrel::Div press_catcher(fendrel::Pixels band, const fendrel::Window& window, PressListener on_press);

// A div positioned absolutely with all four insets 0.
fendrel::Div covering_layer();

}  // namespace fendrel_base::dialog

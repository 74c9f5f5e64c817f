// Painting the decoration of one element box from its resolved style:
// backdrop, drop shadows, background, inset shadows, the element's own
// content (a continuation), and the border on top.
#pragma once

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/corners.h"
#include "fendrel/style/style.h"
#include "fendrel/util/function_ref.h"

namespace fendrel {

class Window;
class App;

// The style's corner radii in pixels (rems at `rem_size`), each above half
// the box's smaller side cut down to it; negative radii pass unchanged.
Corners<Pixels> clamped_corner_radii(const Style& style, Size<Pixels> size, Pixels rem_size);

// Whether a fill shows: a gradient when either stop has alpha, the other
// kinds when the solid colour has; an alpha that is NaN shows.
bool background_visible(const Background& background);
// Whether the border shows: a colour with alpha and a width that is not 0.
bool border_visible(const Style& style);

// Paints `style` around `content`, which runs exactly once (also when the
// style paints nothing). Opacity and the overflow clip are the caller's.
void paint_style(const Style& style, Bounds<Pixels> bounds, Window& window, App& app,
                 FunctionRef<void(Window&, App&)> content);

}  // namespace fendrel

// The flat fades that soften the ends of menus and small scroll areas that
// keep their own `ScrollHandle`, and scrolling a row into view far enough
// that it is clear of them.
//
// Threading: main-thread-only, while a view renders or handles input.
#pragma once

#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/geometry/pixels.h"

namespace tavrolith_components::scroll_bar {

// How long the fades are and how far a revealed row stays from the ends.
inline constexpr float k_fade_length = 24;

// The two ends' flags as the fades read them: more than half a pixel
// hidden above, and below.
struct ShownEdges {
  bool top = false;
  bool bottom = false;

  friend bool operator==(const ShownEdges&, const ShownEdges&) = default;
};
ShownEdges shown_edges(const fendrel::ScrollHandle& handle);

// For children of the scroll area's positioned parent: a watcher that asks
// for a frame when a scroll shows or hides an end's fade, then the top fade
// and the bottom fade where content lies hidden. The fades fill with
// `color`, strongest at the area's edge, and round their outer corners by
// `radius`.
std::vector<fendrel::AnyElement> soft_edges(const fendrel::ScrollHandle& handle, fendrel::Hsla color,
                                            fendrel::Pixels radius);

// One fade: the top or the bottom one, with `hidden` pixels hidden past
// that end (a NaN or negative amount counts as nothing).
fendrel::Div scroll_edges(bool top, float hidden, fendrel::Hsla color, fendrel::Pixels radius);

// Scrolls the handle so that the content range `top` … `bottom` shows with
// a fade length to spare at both ends; a row taller than the room keeps its
// bottom in view. Bounds that are not numbers leave their rule out. The
// horizontal offset goes to 0.
void reveal_past_edges(fendrel::ScrollHandle handle, fendrel::Pixels top, fendrel::Pixels bottom);

}  // namespace tavrolith_components::scroll_bar

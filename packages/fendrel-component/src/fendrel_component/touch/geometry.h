// What a touch-selection owner tells the handles and the edit menu each
// frame, and the three callbacks through which they talk to it: the owner's
// geometry, handle drags back to the owner, and the areas of touch interface
// drawn for it.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/platform/input_event.h"
#include "fendrel_base/text/touch_selection.h"
#include "fendrel_base/touch_selection.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::touch {

// The base library's answer of a touch-selection owner, the one record both
// inputs and the window-wide selection give: the caret rectangles of the
// selection's start and end in window pixels, the edge being dragged, which
// ends lie in the owner's visible area and whether the edit menu is open.
using TouchSelectionGeometry = fendrel_base::touch_selection::TouchSelectionSnapshot;
using fendrel_base::SelectionEdge;

// The owner's geometry for this frame, or none when it shows no touch
// selection. Asked several times per frame; must not change anything.
using GeometryFn = std::function<std::optional<TouchSelectionGeometry>(const fendrel::Window&, const fendrel::App&)>;
using GeometryCallback = std::shared_ptr<const GeometryFn>;
// A handle drag: the dragged edge, the drag's phase and the pointer in
// window pixels.
using DragFn = std::function<void(SelectionEdge, fendrel::TouchPhase, fendrel::Point<fendrel::Pixels>, fendrel::Window&,
                                  fendrel::App&)>;
using DragCallback = std::shared_ptr<const DragFn>;
// One area of touch interface drawn this frame, in window pixels.
using UiBoundsFn = std::function<void(fendrel::Bounds<fendrel::Pixels>, fendrel::Window&, fendrel::App&)>;
using UiBoundsCallback = std::shared_ptr<const UiBoundsFn>;

// A caret rectangle that can be drawn and hit: finite numbers, and neither
// a negative width nor a negative height. Owners may answer anything; a
// caret that fails this gets no handle and anchors no menu.
bool caret_is_sound(const fendrel::Bounds<fendrel::Pixels>& caret);

// Whether the two carets are the same rectangle in all four numbers: a
// collapsed selection rather than a range.
bool carets_equal(const fendrel::Bounds<fendrel::Pixels>& a, const fendrel::Bounds<fendrel::Pixels>& b);

}  // namespace fendrel_component::touch

// The window's text selection layer: an element that the window root draws
// first in every frame. It draws nothing and takes no room; it keeps the
// window's `WindowSelectionState` alive, restarts the text views' paint
// numbering, schedules the selection's end-of-frame step and registers the
// window-wide pointer listeners through which presses, drags, releases and
// wheel turns anywhere in the window shape the selection.
//
// Because it is painted before any content, its capture-phase listeners run
// before all content's and its bubble-phase listeners after them: content
// keeps a press from starting a selection by stopping its propagation or by
// `GlobalState::suppress_text_selection`.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/element/element.h"
#include "fendrel/element/global_element_id.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text_selection {

// Plain value; one per frame, made by the window root.
class TextSelectionLayer {
 public:
  using RequestLayoutState = fendrel::NoState;
  // The window's state, held for the paint of the same frame.
  using PrepaintState = std::optional<fendrel::Entity<WindowSelectionState>>;

  std::optional<fendrel::ElementId> id() const { return fendrel::ElementId("window-text-selection"); }
  std::pair<fendrel::LayoutId, RequestLayoutState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                  fendrel::Window& window, fendrel::App& app);
  // Fatal without a global id: "TextSelection has a stable element id".
  PrepaintState prepaint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
                         RequestLayoutState& none, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             RequestLayoutState& none, PrepaintState& state, fendrel::Window& window, fendrel::App& app);
};

// Schedules the end-of-frame step unless one is pending, then registers the
// nine pointer listeners of the frame in their fixed order: mouse down,
// touch-drag start, long press, touch drag, handle move, handle release,
// selection move, selection release, scroll wheel.
void paint_text_selection(const fendrel::Entity<WindowSelectionState>& state, fendrel::Window& window,
                          fendrel::App& app);

// The step that follows a drawn frame: prunes the participants the frame did
// not draw (running their clear handlers) and, while a drag runs over content
// that moved, re-applies the pointer. Nothing once the state is gone.
void finish_text_selection_frame(const fendrel::WeakEntity<WindowSelectionState>& state, fendrel::Window& window,
                                 fendrel::App& app);

}  // namespace fendrel_base::text_selection

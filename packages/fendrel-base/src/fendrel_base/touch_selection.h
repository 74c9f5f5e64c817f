// Touch selection over the window-wide text selection: a long press selects
// the word under the finger and moving it extends the selection; lifting it
// shows two handles, one at each end, and the edit menu. A handle dragged
// with the finger or the left button moves its end while the other stays,
// the handles swap roles when one crosses the other, and a drag never
// leaves the selection empty.
//
// The state of it lives in the window's `WindowSelectionState` (its `touch`
// member and the touch methods, whose bodies are here); this module adds the
// snapshot that the edit menu's overlay reads and the long-press listener
// that the selection layer registers for the whole window.
//
// Threading: main-thread-only, like the selection it works on.
#pragma once

#include <optional>

#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/key_dispatch/dispatch_tree.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::touch_selection {

using fendrel_base::SelectionEdge;
using text_selection::TouchHandleList;

// What the touch selection looks like now: the handle rectangles (window
// coordinates, each a caret as high as its line), which one is dragged,
// whether each lies within the visible part of its participant, and
// whether the edit menu shows. Plain value.
struct TouchSelectionSnapshot {
  fendrel::Bounds<fendrel::Pixels> start;
  fendrel::Bounds<fendrel::Pixels> end;
  std::optional<SelectionEdge> dragging;
  bool start_visible = false;
  bool end_visible = false;
  bool menu_visible = false;

  friend bool operator==(const TouchSelectionSnapshot&, const TouchSelectionSnapshot&) = default;
};

// Whether caret rectangle `caret` shows within participant bounds `bounds`:
// it overlaps them vertically and its left edge lies within them.
bool caret_visible(const fendrel::Bounds<fendrel::Pixels>& caret, const fendrel::Bounds<fendrel::Pixels>& bounds);

// The layer's long-press listener (bubble phase only). Its start, on text
// and off the touch interface, selects the word under the finger and takes
// the long press for `state`; later phases of that press extend the
// selection (never to nothing) and, at the end or a cancel, show handles
// and menu when something stays selected. Nothing once `state` is gone.
void on_long_press(const fendrel::WeakEntity<text_selection::WindowSelectionState>& state,
                   const fendrel::LongPressEvent& event, fendrel::DispatchPhase phase, fendrel::Window& window,
                   fendrel::App& app);

}  // namespace fendrel_base::touch_selection

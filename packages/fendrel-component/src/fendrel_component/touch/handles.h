// The two drag handles of a touch text selection: a stem down the caret at
// each end and a round knob above the start or below the end, touchable in
// a wider area around each. A press or a touch drag that starts on a handle
// is reported to the owner, and so is the rest of the drag wherever the
// pointer goes, for as long as the owner says an edge is being dragged.
// How the selection follows is the owner's business.
#pragma once

#include <vector>

#include "fendrel/elements/canvas.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/window/hitbox.h"
#include "fendrel_component/touch/geometry.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::touch {

// The pieces of one handle for a caret rectangle, in window pixels.
fendrel::Bounds<fendrel::Pixels> handle_stem(const fendrel::Bounds<fendrel::Pixels>& caret);
// A 10 px disc above the start caret or below the end caret.
fendrel::Bounds<fendrel::Pixels> handle_knob(SelectionEdge edge, const fendrel::Bounds<fendrel::Pixels>& caret);
// 22 px to each side of the caret, and 12 px beyond it on the knob's side.
fendrel::Bounds<fendrel::Pixels> handle_hit_area(SelectionEdge edge, const fendrel::Bounds<fendrel::Pixels>& caret);
inline constexpr float k_handle_knob_radius = 5;

// One handle as laid out for one frame. Plain value.
struct LaidOutHandle {
  // Its touch target, inserted into the window for this frame.
  fendrel::Hitbox hitbox;
  // The caret it stands on.
  fendrel::Bounds<fendrel::Pixels> caret;
  SelectionEdge edge = SelectionEdge::Start;
};

// A component, consumed by its render. Threading: main-thread-only; lives
// for one frame.
class SelectionHandles {
 public:
  SelectionHandles(GeometryCallback geometry, DragCallback on_drag, UiBoundsCallback on_ui_bounds = nullptr)
      : m_geometry(std::move(geometry)), m_on_drag(std::move(on_drag)), m_on_ui_bounds(std::move(on_ui_bounds)) {}
  SelectionHandles(SelectionHandles&&) noexcept = default;
  SelectionHandles& operator=(SelectionHandles&&) noexcept = default;

  // A zero-size, absolutely placed canvas: it takes no room in the owner's
  // layout and draws at window coordinates. Its prepaint runs `layout`; its
  // paint draws each handle, reports its hit area and then runs `listen`.
  fendrel::Canvas<std::vector<LaidOutHandle>> render(fendrel::Window& window, fendrel::App& app) &&;

  // The handles of this frame, start first, their blocking hitboxes
  // inserted: none without geometry or for a collapsed selection, and a
  // handle only for a visible, sound caret whose top-left corner lies inside
  // the viewport.
  static std::vector<LaidOutHandle> layout(const GeometryCallback& geometry, fendrel::Window& window,
                                           fendrel::App& app);
  // Registers this frame's listeners: per handle one that starts a touch
  // drag no earlier listener prevented and one that starts a left-button
  // drag; then, also without handles, three window-wide ones that carry on a
  // drag while `geometry` names a dragged edge.
  static void listen(const std::vector<LaidOutHandle>& handles, const GeometryCallback& geometry,
                     const DragCallback& on_drag, fendrel::Window& window);

 private:
  GeometryCallback m_geometry;
  DragCallback m_on_drag;
  UiBoundsCallback m_on_ui_bounds;
};

}  // namespace fendrel_component::touch

/*
 * Turns the owner's two carets into painted handles and into listeners that report their drags.
 * render wraps both jobs in a canvas: prepaint calls layout, which asks for the geometry and
 * inserts a hitbox for each handle, and the resulting list goes to paint, which draws it and
 * passes it to listen. No drag state is kept here; later moves and releases ask the geometry
 * callback again which edge is being dragged.
 */
#include "fendrel_component/touch/handles.h"

#include <cmath>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::touch {

using namespace fendrel;

namespace {

Bounds<Pixels> handles_rect(float x, float y, float width, float height) {
  return Bounds<Pixels>{{px(x), px(y)}, {px(width), px(height)}};
}

// Tests the top-left corner alone, with the far edges excluded: in a viewport 400 wide, x = 0
// passes and x = 400 does not. A caret that begins above the top edge fails even if its lower part
// still shows.
bool handles_in_viewport(const Bounds<Pixels>& caret, Size<Pixels> viewport) {
  const float x = caret.origin.x.value();
  const float y = caret.origin.y.value();
  return x >= 0 && x < viewport.width.value() && y >= 0 && y < viewport.height.value();
}

void handles_paint_piece(Window& window, const Bounds<Pixels>& bounds, float radius, Hsla color) {
  PaintQuad quad;
  quad.bounds = bounds;
  quad.corner_radii = Corners<Pixels>::all(px(radius));
  quad.background = solid_background(color);
  quad.border_color = Hsla::transparent_black();
  window.paint_quad(quad);
}

// The dragged edge, when the owner still reports one.
std::optional<SelectionEdge> handles_dragged_edge(const GeometryCallback& geometry, const Window& window,
                                                  const App& app) {
  if (!geometry)
    return std::nullopt;
  const std::optional<TouchSelectionGeometry> now = (*geometry)(window, app);
  if (!now)
    return std::nullopt;
  // Empty as well when there is a selection but no drag, so callers need just one check.
  return now->dragging;
}

}  // namespace

bool caret_is_sound(const Bounds<Pixels>& caret) {
  const float x = caret.origin.x.value();
  const float y = caret.origin.y.value();
  const float w = caret.size.width.value();
  const float h = caret.size.height.value();
  // The sums are tested too because two finite floats can overflow when added: x and w of 3e38
  // each are finite, but their sum is infinite.
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0 &&
         std::isfinite(x + w) && std::isfinite(y + h);
}

// Compares exactly, without tolerance, so carets a fraction of a pixel apart count as a range. A
// NaN never equals itself, so a pair holding one is not taken for collapsed and still has to pass
// caret_is_sound.
bool carets_equal(const Bounds<Pixels>& a, const Bounds<Pixels>& b) {
  return a.origin.x.value() == b.origin.x.value() && a.origin.y.value() == b.origin.y.value() &&
         a.size.width.value() == b.size.width.value() && a.size.height.value() == b.size.height.value();
}

// Two pixels wide and centred on the caret's left edge, whatever the caret's own width: a caret at
// x = 100 gets a stem from 99 to 101.
Bounds<Pixels> handle_stem(const Bounds<Pixels>& caret) {
  return handles_rect(caret.origin.x.value() - 1, caret.origin.y.value(), 2, caret.size.height.value());
}

Bounds<Pixels> handle_knob(SelectionEdge edge, const Bounds<Pixels>& caret) {
  const float x = caret.origin.x.value();
  const float y = caret.origin.y.value();
  // For a caret at y = 50 with height 20, the start knob covers 40 to 50 and the end knob 70 to
  // 80, each touching the stem.
  const float top = edge == SelectionEdge::Start ? y - 10 : y + caret.size.height.value();
  return handles_rect(x - 5, top, 10, 10);
}

Bounds<Pixels> handle_hit_area(SelectionEdge edge, const Bounds<Pixels>& caret) {
  const float x = caret.origin.x.value();
  const float y = caret.origin.y.value();
  const float h = caret.size.height.value();
  // The height is h + 12 for both edges; only the top moves. With the caret at y = 50 and height
  // 20, the start area runs from 38 to 70 and the end area from 50 to 82, so each reaches 2 px
  // past its knob.
  return handles_rect(x - 22, edge == SelectionEdge::Start ? y - 12 : y, 44, h + 12);
}

std::vector<LaidOutHandle> SelectionHandles::layout(const GeometryCallback& geometry, Window& window, App& app) {
  std::vector<LaidOutHandle> handles;
  if (!geometry)
    return handles;
  const std::optional<TouchSelectionGeometry> now = (*geometry)(window, app);
  // A collapsed selection has no handles.
  if (!now || carets_equal(now->start, now->end))
    return handles;
  const Size<Pixels> viewport = window.viewport_size();
  const auto lay_out = [&](SelectionEdge edge, bool visible, const Bounds<Pixels>& caret) {
    // Each end is judged on its own, so one handle can appear without the other.
    if (!visible || !caret_is_sound(caret) || !handles_in_viewport(caret, viewport))
      return;
    const Hitbox hitbox = window.insert_hitbox(handle_hit_area(edge, caret), HitboxMode::BlockAll);
    handles.push_back(LaidOutHandle{hitbox, caret, edge});
  };
  lay_out(SelectionEdge::Start, now->start_visible, now->start);
  lay_out(SelectionEdge::End, now->end_visible, now->end);
  return handles;
}

void SelectionHandles::listen(const std::vector<LaidOutHandle>& handles, const GeometryCallback& geometry,
                              const DragCallback& on_drag, Window& window) {
  // Without a drag callback the handles are still laid out and painted; they just report nothing.
  if (!on_drag)
    return;
  for (const LaidOutHandle& handle : handles) {
    // The hitbox, edge and callback are captured by value, so the listener does not depend on the
    // list it was built from.
    window.on_mouse_event<TouchDragEvent>([hitbox = handle.hitbox, edge = handle.edge, on_drag](
                                              const TouchDragEvent& event, DispatchPhase phase, Window& w, App& app) {
      if (phase != DispatchPhase::Bubble || event.phase != TouchPhase::Started || w.default_prevented() ||
          !w.is_hovered(hitbox))
        return;
      // Both marks are set before the owner is told. Where the two hit areas overlap, the
      // prevented default keeps the other handle from starting a second drag for the same touch.
      w.prevent_default();
      app.set_propagate_event(false);
      (*on_drag)(edge, TouchPhase::Started, event.position, w, app);
    });
    // A mouse press is reported as a touch phase, so the owner handles one sequence of Started,
    // Moved and Ended for either kind of input.
    window.on_mouse_event<MouseDownEvent>([hitbox = handle.hitbox, edge = handle.edge, on_drag](
                                              const MouseDownEvent& event, DispatchPhase phase, Window& w, App& app) {
      if (phase != DispatchPhase::Bubble || event.button != MouseButton::Left || !w.is_hovered(hitbox))
        return;
      app.set_propagate_event(false);
      (*on_drag)(edge, TouchPhase::Started, event.position, w, app);
    });
  }
  // A drag carries on wherever the pointer goes, handles or not.
  window.on_mouse_event<TouchDragEvent>(
      [geometry, on_drag](const TouchDragEvent& event, DispatchPhase phase, Window& w, App& app) {
        if (phase != DispatchPhase::Bubble || event.phase == TouchPhase::Started)
          return;
        // Asked when the event arrives rather than captured at paint, so the drag follows the
        // owner if it has since switched or dropped the edge.
        const std::optional<SelectionEdge> edge = handles_dragged_edge(geometry, w, app);
        if (!edge)
          return;
        // Reached only with a dragged edge, so touch drags that have nothing to do with the
        // selection still travel on to other listeners.
        app.set_propagate_event(false);
        (*on_drag)(*edge, event.phase, event.position, w, app);
      });
  window.on_mouse_event<MouseMoveEvent>(
      [geometry, on_drag](const MouseMoveEvent& event, DispatchPhase phase, Window& w, App& app) {
        // A move without the left button held reports nothing, even while the owner still names an
        // edge.
        if (phase != DispatchPhase::Bubble || event.pressed_button != MouseButton::Left)
          return;
        const std::optional<SelectionEdge> edge = handles_dragged_edge(geometry, w, app);
        if (edge)
          (*on_drag)(*edge, TouchPhase::Moved, event.position, w, app);
      });
  window.on_mouse_event<MouseUpEvent>(
      [geometry, on_drag](const MouseUpEvent& event, DispatchPhase phase, Window& w, App& app) {
        if (phase != DispatchPhase::Bubble || event.button != MouseButton::Left)
          return;
        // Once the owner has cleared its edge, a further release finds none and no second Ended is
        // sent.
        const std::optional<SelectionEdge> edge = handles_dragged_edge(geometry, w, app);
        if (edge)
          (*on_drag)(*edge, TouchPhase::Ended, event.position, w, app);
      });
}

Canvas<std::vector<LaidOutHandle>> SelectionHandles::render(Window&, App&) && {
  // The lambdas hold their own copies of the callbacks because this component is consumed by
  // render and must not be needed when the canvas runs.
  auto element = canvas(
      [geometry = m_geometry](Bounds<Pixels>, Window& window, App& app) { return layout(geometry, window, app); },
      [geometry = m_geometry, on_drag = m_on_drag, on_ui_bounds = m_on_ui_bounds](
          Bounds<Pixels>, std::vector<LaidOutHandle>& handles, Window& window, App& app) {
        // Opaque whatever the selection colour's own alpha.
        const Hsla color = theme::Theme::global(app).colors.selection_background.with_alpha(1);
        for (const LaidOutHandle& handle : handles) {
          handles_paint_piece(window, handle_stem(handle.caret), 0, color);
          handles_paint_piece(window, handle_knob(handle.edge, handle.caret), k_handle_knob_radius, color);
          if (on_ui_bounds)
            (*on_ui_bounds)(handle.hitbox.bounds, window, app);
        }
        // Called even when the list is empty, so a drag goes on after its caret has left the
        // viewport.
        listen(handles, geometry, on_drag, window);
      });
  StyleRefinement& style = element.style();
  style.position = Position::Absolute;
  style.size.width = Length(px(0));
  style.size.height = Length(px(0));
  return element;
}

}  // namespace fendrel_component::touch

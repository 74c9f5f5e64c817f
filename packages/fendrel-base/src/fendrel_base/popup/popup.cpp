/*
 * Renders a trigger inside a wrapper and, when content was given and the wrapper's box is already
 * known, floats that content at a point of the box. The box travels by two routes: the window's
 * keyed state carries it from one frame to the next, and two shared cells carry it within a frame.
 * Render fills the cells from the recorded box, the probe overwrites them in prepaint, and the
 * positioner and its callback read them afterwards.
 */
#include "fendrel_base/popup/popup.h"

#include <memory>

#include "fendrel/app/app.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/window/window.h"
#include "fendrel_base/element_ext/element_ext.h"

namespace fendrel_base::popup {

using namespace fendrel;
using positioner::LivePosition;
using positioner::ResolvedPosition;

namespace {

// Floating content is drawn after the main tree, above it, and below the
// tooltip overlay.
constexpr std::uint32_t popup_priority = 100;
constexpr float popup_window_margin = 8;

}  // namespace

// Pairs with `block_origin`, which puts the same-named point of the content here. For a trigger at
// (10, 20) sized 100 by 30 and a gap of 4, `TopLeft` gives (10, 54) and `BottomRight` gives (110,
// 16).
Point<Pixels> anchor_point(AnchorCorner anchor, Bounds<Pixels> trigger, Pixels gap) {
  const float x = trigger.origin.x.value();
  const float y = trigger.origin.y.value();
  const float w = trigger.size.width.value();
  const float h = trigger.size.height.value();
  const float g = gap.value();
  switch (anchor) {
    case AnchorCorner::TopLeft: return {px(x), px(y + h + g)};
    case AnchorCorner::TopRight: return {px(x + w), px(y + h + g)};
    case AnchorCorner::BottomLeft: return {px(x), px(y - g)};
    case AnchorCorner::BottomRight: return {px(x + w), px(y - g)};
    case AnchorCorner::TopCenter: return {px(x + w / 2), px(y + h + g)};
    case AnchorCorner::BottomCenter: return {px(x + w / 2), px(y - g)};
    case AnchorCorner::LeftCenter: return {px(x + w + g), px(y + h / 2)};
    case AnchorCorner::RightCenter: return {px(x - g), px(y + h / 2)};
  }
  return {px(x), px(y + h + g)};
}

Stateful<Div> Popup::render(Window& window, App& app) && {
  // A child id keeps this state apart from what a caller stores under the plain id, as the popover
  // does with its own state.
  Entity<PopupAnchorState> state = window.use_keyed_state<PopupAnchorState>(
      ElementId::named_child(m_id, "anchor"_ss), app, [](Window&, Context<PopupAnchorState>&) { return PopupAnchorState{}; });
  // A copy, so the probe's later update cannot change what this render decides.
  const PopupAnchorState recorded = app.read_entity(state);

  // Render only knows the last frame's box; the probe refreshes both cells
  // in this frame's prepaint, before the deferred positioner reads them.
  auto bounds_cell = std::make_shared<CheckedCell<Bounds<Pixels>>>(recorded.bounds);
  LivePosition point_cell =
      std::make_shared<CheckedCell<Point<Pixels>>>(anchor_point(m_anchor, recorded.bounds, m_gap));

  Stateful<Div> wrapper = std::move(m_base);
  wrapper.push_child(std::move(m_trigger));
  wrapper.push_child(into_any_element(element_ext::prepaint_probe(
      [bounds_cell, point_cell, weak = state.downgrade(), anchor = m_anchor, gap = m_gap](
          Bounds<Pixels> bounds, Window& window, App& app) {
        *bounds_cell->borrow_mut() = bounds;
        *point_cell->borrow_mut() = anchor_point(anchor, bounds, gap);
        // The cells are written before this check, so this frame's content is placed by the fresh
        // box even if the state is gone.
        std::optional<Entity<PopupAnchorState>> state = weak.upgrade();
        if (!state)
          return;
        // True only when `measured` flips, so the extra frame is requested once and not after
        // every prepaint.
        const bool first = app.update_entity(*state, [&](PopupAnchorState& kept, Context<PopupAnchorState>&) {
          const bool was_measured = kept.measured;
          kept.bounds = bounds;
          kept.measured = true;
          return !was_measured;
        });
        // The content waits for a measured trigger: draw once more so it
        // shows without another cause.
        if (first)
          window.request_animation_frame();
      })));
  wrapper.style().refine(m_style);

  // Before the first measurement the recorded box is all zeros and would pin the content at the
  // window's corner, so the trigger is drawn alone.
  if (!m_content || !recorded.measured)
    return wrapper;

  positioner::Positioner placed = positioner::positioner()
                                      .placement(positioner::PointPlacement{m_anchor, *point_cell->borrow()})
                                      .live_position(point_cell)
                                      .window_margin(px(popup_window_margin))
                                      .block_mouse(true);
  // The box is read from the cell when the callback runs, so it matches the resolved position of
  // the same frame.
  if (m_on_position) {
    std::move(placed).on_position(
        [on_position = std::move(m_on_position), bounds_cell](const ResolvedPosition& resolved) {
          on_position(resolved, *bounds_cell->borrow());
        });
  }
  placed.push_child(std::move(*m_content));
  wrapper.push_child(into_any_element(deferred(std::move(placed)).with_priority(popup_priority)));
  return wrapper;
}

}  // namespace fendrel_base::popup

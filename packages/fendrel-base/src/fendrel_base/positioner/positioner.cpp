/*
 * Places a floating block inside the window and draws its children there. Layout puts the children
 * in an absolute flex box; prepaint measures them, resolves a position against the usable area and
 * shifts them by the difference; paint then draws them where prepaint left them. A block placed
 * beside a box may switch to the opposite side for lack of room, while one pinned at a point keeps
 * its anchor. Both are finally pushed back inside the area.
 */
#include "fendrel_base/positioner/positioner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fendrel/style/style.h"
#include "fendrel/window/window.h"

namespace fendrel_base::positioner {

using namespace fendrel;

namespace {

// Which side a block of `need` pixels goes on, given the room on the side
// asked for and on its opposite. When neither fits the larger room wins; a
// tie goes to `tie` (below for the vertical pair, the side asked for on
// the horizontal one).
PositionerSide pick(PositionerSide wanted, float wanted_room, PositionerSide other, float other_room, float need,
                    PositionerSide tie) {
  // An exact fit counts as fitting. With 200 needed, 150 on the wanted side and 180 on the other,
  // neither fits and the other side wins by its larger room.
  if (need <= wanted_room)
    return wanted;
  if (need <= other_room)
    return other;
  // Both rooms can be exactly equal, for instance zero when the box covers the whole area, since
  // the caller cuts negative rooms to zero.
  if (wanted_room == other_room)
    return tie;
  return wanted_room > other_room ? wanted : other;
}

// Without a wanted side the block goes above if it fits there, as if `Top` had been asked for. The
// choice stays on one axis: the vertical pair compares the height, the horizontal pair the width,
// and a block wanted on the left never ends up above or below.
PositionerSide choose_side(std::optional<PositionerSide> wanted, Size<Pixels> size, float above, float below,
                           float left_room, float right_room) {
  const float w = size.width.value();
  const float h = size.height.value();
  switch (wanted.value_or(PositionerSide::Top)) {
    case PositionerSide::Top:
      return pick(PositionerSide::Top, above, PositionerSide::Bottom, below, h, PositionerSide::Bottom);
    case PositionerSide::Bottom:
      return pick(PositionerSide::Bottom, below, PositionerSide::Top, above, h, PositionerSide::Bottom);
    case PositionerSide::Left:
      return pick(PositionerSide::Left, left_room, PositionerSide::Right, right_room, w, PositionerSide::Left);
    case PositionerSide::Right:
      return pick(PositionerSide::Right, right_room, PositionerSide::Left, left_room, w, PositionerSide::Right);
  }
  return PositionerSide::Top;
}

// Halves away from zero, so that content is never drawn between pixels.
float snap(float value) { return std::round(value); }

// NaN makes every ordering comparison false, so without this a broken value would pass through the
// clamps unnoticed.
float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

// Turns the pinned point into the block's top left corner. A block of 120 by 40 pinned by
// `BottomRight` at (300, 100) starts at (180, 60).
Point<Pixels> block_origin(AnchorCorner anchor, Point<Pixels> point, Size<Pixels> size) {
  const float x = point.x.value();
  const float y = point.y.value();
  const float w = size.width.value();
  const float h = size.height.value();
  switch (anchor) {
    case AnchorCorner::TopLeft: return {px(x), px(y)};
    case AnchorCorner::TopRight: return {px(x - w), px(y)};
    case AnchorCorner::BottomLeft: return {px(x), px(y - h)};
    case AnchorCorner::BottomRight: return {px(x - w), px(y - h)};
    case AnchorCorner::TopCenter: return {px(x - w / 2), px(y)};
    case AnchorCorner::BottomCenter: return {px(x - w / 2), px(y - h)};
    case AnchorCorner::LeftCenter: return {px(x), px(y - h / 2)};
    case AnchorCorner::RightCenter: return {px(x - w), px(y - h / 2)};
  }
  return {px(x), px(y)};
}

// The part of the window a block may cover: the viewport less the margin and, with client
// decorations, less the inset on each edge that is not tiled. For 800 by 600, a margin of 8, an
// inset of 10 and a tiled top, the area runs from (18, 8) to (782, 582).
UsableArea usable_area(Decorations decorations, std::optional<Pixels> client_inset, Size<Pixels> viewport,
                       Pixels margin) {
  float top_inset = 0, left_inset = 0, right_inset = 0, bottom_inset = 0;
  if (decorations.is_client()) {
    // A negative or broken width would move the area outside the window.
    float inset = client_inset.value_or(Pixels(0)).value();
    if (!std::isfinite(inset) || inset < 0)
      inset = 0;
    const Tiling tiling = decorations.tiling;
    top_inset = tiling.top ? 0 : inset;
    left_inset = tiling.left ? 0 : inset;
    right_inset = tiling.right ? 0 : inset;
    bottom_inset = tiling.bottom ? 0 : inset;
  }
  const float m = finite_or(margin.value(), 0);
  const float width = finite_or(viewport.width.value(), 0);
  const float height = finite_or(viewport.height.value(), 0);
  UsableArea area;
  area.left = m + left_inset;
  area.top = m + top_inset;
  // In a window too small for its margins the area shrinks to nothing instead of turning inside
  // out. A width of 10 with a margin of 8 would put the right edge at 2, so it is raised to the
  // left edge at 8.
  area.right = std::max(width - m - right_inset, area.left);
  area.bottom = std::max(height - m - bottom_inset, area.top);
  return area;
}

UsableArea usable_area(Window& window, Pixels margin) {
  return usable_area(window.window_decorations(), window.client_inset(), window.viewport_size(), margin);
}

// Depends on its arguments alone, with no window. The result is not rounded; prepaint does that
// when it shifts the children.
ResolvedPosition resolve_position(const PositionerPlacement& placement, Size<Pixels> size, const UsableArea& area) {
  // Measured sizes are never negative; anything else would turn the clamp
  // around.
  const float w = std::max(finite_or(size.width.value(), 0), 0.0f);
  const float h = std::max(finite_or(size.height.value(), 0), 0.0f);
  const Size<Pixels> block{px(w), px(h)};
  float x = 0;
  float y = 0;
  // Stays empty for a point placement, which has no side to report.
  std::optional<PositionerSide> side;
  if (const auto* beside = std::get_if<BoundsPlacement>(&placement)) {
    const float ax = beside->bounds.origin.x.value();
    const float ay = beside->bounds.origin.y.value();
    const float ax2 = ax + beside->bounds.size.width.value();
    const float ay2 = ay + beside->bounds.size.height.value();
    const float gap = finite_or(beside->gap.value(), 0);
    // A box reaching past the area's edge leaves no room on that side, not a negative amount.
    const float above = std::max(ay - area.top, 0.0f);
    const float below = std::max(area.bottom - ay2, 0.0f);
    const float left_room = std::max(ax - area.left, 0.0f);
    const float right_room = std::max(area.right - ax2, 0.0f);
    const PositionerSide chosen = choose_side(beside->side, block, above, below, left_room, right_room);
    // Both alignments are worked out, but only the one running along the chosen side is used. For
    // a box from x = 100 to 180 and a block 200 wide placed above or below, `Start` gives 100,
    // `Center` 40 and `End` -20, before the clamp.
    float align_x = ax;
    float align_y = ay;
    switch (beside->align) {
      case PositionerAlign::Start: break;
      case PositionerAlign::End:
        align_x = ax2 - w;
        align_y = ay2 - h;
        break;
      case PositionerAlign::Center:
        align_x = ax + (ax2 - ax) / 2 - w / 2;
        align_y = ay + (ay2 - ay) / 2 - h / 2;
        break;
    }
    const bool vertical = chosen == PositionerSide::Top || chosen == PositionerSide::Bottom;
    x = vertical ? align_x : (chosen == PositionerSide::Left ? ax - w - gap : ax2 + gap);
    y = vertical ? (chosen == PositionerSide::Top ? ay - h - gap : ay2 + gap) : align_y;
    side = chosen;
  } else {
    const auto& at = std::get<PointPlacement>(placement);
    const Point<Pixels> origin = block_origin(at.anchor, at.position, block);
    x = origin.x.value();
    y = origin.y.value();
  }
  x = finite_or(x, area.left);
  y = finite_or(y, area.top);
  // The far edge is handled first so that the near edge wins when the block is larger than the
  // area. In an area from 8 to 792, a block 900 wide is first moved to -108 and then to 8, which
  // keeps its beginning in view. The vertical pair below works the same way.
  if (x + w > area.right)
    x = area.right - w;
  if (x < area.left)
    x = area.left;
  if (y + h > area.bottom)
    y = area.bottom - h;
  if (y < area.top)
    y = area.top;
  return ResolvedPosition{Bounds<Pixels>{{px(x), px(y)}, block}, side};
}

std::pair<LayoutId, PositionerState> Positioner::request_layout(const std::optional<GlobalElementId>&,
                                                                Window& window, App& app) {
  PositionerState state;
  state.child_layout_ids.reserve(m_children.size());
  for (AnyElement& child : m_children)
    state.child_layout_ids.push_back(child.request_layout(window, app));
  Style style;
  style.position = Position::Absolute;
  style.display = Display::Flex;
  // The braces evaluate from left to right, so the ids are read before `state` is moved away.
  return {window.request_layout(std::move(style), state.child_layout_ids, app), std::move(state)};
}

NoState Positioner::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, PositionerState& state,
                             Window& window, App& app) {
  // Without children there is nothing to measure: no position is reported and no hitbox is
  // inserted.
  if (state.child_layout_ids.empty())
    return {};
  // The block's size is that of the smallest box around all children: two children spanning 10 to
  // 60 and 60 to 140 make it 130 wide.
  float min_x = std::numeric_limits<float>::max();
  float min_y = std::numeric_limits<float>::max();
  float max_x = 0;
  float max_y = 0;
  for (LayoutId id : state.child_layout_ids) {
    const Bounds<Pixels> child = window.layout_bounds(id);
    min_x = std::min(min_x, child.origin.x.value());
    min_y = std::min(min_y, child.origin.y.value());
    max_x = std::max(max_x, child.right().value());
    max_y = std::max(max_y, child.bottom().value());
  }
  const Size<Pixels> size{px(max_x - min_x), px(max_y - min_y)};

  // Works on a copy, so the configured placement stays as it was. The live cell is read only now,
  // after an earlier prepaint may have refreshed it, and it has no effect on a placement beside a
  // box.
  PositionerPlacement placement = m_placement;
  if (auto* at = std::get_if<PointPlacement>(&placement); at && m_live_position)
    at->position = *m_live_position->borrow();
  const UsableArea area = usable_area(window, m_window_margin);
  const ResolvedPosition resolved = resolve_position(placement, size, area);
  if (m_on_position)
    m_on_position(resolved);
  // Inserted before the children's prepaint, so hitboxes they add come after this one.
  if (m_block_mouse)
    window.insert_hitbox(resolved.bounds, HitboxMode::BlockAll);

  // The children are already laid out from this element's own origin, so only the distance to the
  // resolved spot is added. From 12 to 180.5 is 168.5, which rounds to 169.
  const Point<Pixels> offset{px(snap(resolved.bounds.origin.x.value() - bounds.origin.x.value())),
                             px(snap(resolved.bounds.origin.y.value() - bounds.origin.y.value()))};
  window.with_element_offset(offset, [&] {
    for (AnyElement& child : m_children)
      child.prepaint(window, app);
  });
  return {};
}

// No offset is applied here, as the shift was already made during prepaint.
void Positioner::paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, PositionerState&, NoState&,
                       Window& window, App& app) {
  for (AnyElement& child : m_children)
    child.paint(window, app);
}

}  // namespace fendrel_base::positioner

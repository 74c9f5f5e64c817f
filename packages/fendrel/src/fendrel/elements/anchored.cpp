// Placing overlays at an anchor inside the window, and deferring them above
// the main tree.
#include "fendrel/elements/anchored.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// Lays out an overlay's children as one group, measures the box they cover, works out where that
// box must stand in the window, and shifts the children there during prepaint. Layout records the
// child ids that prepaint measures, so the phases have to run in the order layout, prepaint,
// paint. The helpers below are plain arithmetic: they turn an anchor point into a box, or mirror
// the anchor to try the opposite side. A deferred element instead gives its child away to the
// window in prepaint, together with the current offset and a priority.
struct Box {
  float x;
  float y;
  float w;
  float h;
};

// The result holds the top-left corner, found by stepping back from the point by the whole or half
// size. For a 100 by 40 box at (200, 50), TopRight gives x 100, y 50 and BottomCenter gives x 150,
// y 10.
Box box_for(AnchorCorner anchor, float x, float y, float w, float h) {
  switch (anchor) {
    case AnchorCorner::TopLeft: return {x, y, w, h};
    case AnchorCorner::TopRight: return {x - w, y, w, h};
    case AnchorCorner::BottomLeft: return {x, y - h, w, h};
    case AnchorCorner::BottomRight: return {x - w, y - h, w, h};
    case AnchorCorner::TopCenter: return {x - w / 2, y, w, h};
    case AnchorCorner::BottomCenter: return {x - w / 2, y - h, w, h};
    case AnchorCorner::LeftCenter: return {x, y - h / 2, w, h};
    case AnchorCorner::RightCenter: return {x - w, y - h / 2, w, h};
  }
  return {x, y, w, h};
}

// The two centred anchors come back unchanged: they have no left or right side to swap, so a
// horizontal flip yields the same placement. flip_y treats LeftCenter and RightCenter likewise.
AnchorCorner flip_x(AnchorCorner anchor) {
  switch (anchor) {
    case AnchorCorner::TopLeft: return AnchorCorner::TopRight;
    case AnchorCorner::TopRight: return AnchorCorner::TopLeft;
    case AnchorCorner::BottomLeft: return AnchorCorner::BottomRight;
    case AnchorCorner::BottomRight: return AnchorCorner::BottomLeft;
    case AnchorCorner::LeftCenter: return AnchorCorner::RightCenter;
    case AnchorCorner::RightCenter: return AnchorCorner::LeftCenter;
    default: return anchor;
  }
}

AnchorCorner flip_y(AnchorCorner anchor) {
  switch (anchor) {
    case AnchorCorner::TopLeft: return AnchorCorner::BottomLeft;
    case AnchorCorner::BottomLeft: return AnchorCorner::TopLeft;
    case AnchorCorner::TopRight: return AnchorCorner::BottomRight;
    case AnchorCorner::BottomRight: return AnchorCorner::TopRight;
    case AnchorCorner::TopCenter: return AnchorCorner::BottomCenter;
    case AnchorCorner::BottomCenter: return AnchorCorner::TopCenter;
    default: return anchor;
  }
}

}  // namespace

std::pair<LayoutId, AnchoredState> Anchored::request_layout(const std::optional<GlobalElementId>&, Window& window,
                                                            App& app) {
  AnchoredState state;
  for (AnyElement& child : m_children)
    state.child_layout_ids.push_back(child.request_layout(window, app));
  Style style;
  // Absolute positioning takes the overlay out of its parent's flow, so it does not push siblings
  // aside.
  style.position = Position::Absolute;
  style.display = Display::Flex;
  return {window.request_layout(std::move(style), state.child_layout_ids, app), std::move(state)};
}

NoState Anchored::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, AnchoredState& state,
                           Window& window, App& app) {
  // Without children the extremes below would keep their starting values and give a meaningless
  // size.
  if (state.child_layout_ids.empty())
    return {};
  // The union starts inverted so that the first child replaces all four values. The upper bounds
  // need lowest(), because min() of a float is the smallest positive number and would hide
  // negative coordinates.
  float min_x = std::numeric_limits<float>::max();
  float min_y = std::numeric_limits<float>::max();
  float max_x = std::numeric_limits<float>::lowest();
  float max_y = std::numeric_limits<float>::lowest();
  for (LayoutId id : state.child_layout_ids) {
    const Bounds<Pixels> child = window.layout_bounds(id);
    min_x = std::min(min_x, child.origin.x.value());
    min_y = std::min(min_y, child.origin.y.value());
    max_x = std::max(max_x, child.right().value());
    max_y = std::max(max_y, child.bottom().value());
  }
  const float w = max_x - min_x;
  const float h = max_y - min_y;
  const Point<Pixels> origin = bounds.origin;
  const Point<Pixels> extra = m_offset.value_or(Point<Pixels>{});
  Point<Pixels> bare;
  Point<Pixels> anchor_point;
  // In Window mode a given position replaces the layout origin; in Local mode it is added to it.
  // With origin (30, 40), position (10, 10) and no offset, the anchor point is (10, 10) or (40,
  // 50). With no position, both modes start from the origin.
  if (m_position_mode == AnchoredPositionMode::Window) {
    bare = m_position.value_or(origin);
    anchor_point = {bare.x + extra.x, bare.y + extra.y};
  } else {
    bare = m_position.value_or(Point<Pixels>{});
    anchor_point = {origin.x + bare.x + extra.x, origin.y + bare.y + extra.y};
  }
  Box desired = box_for(m_anchor, anchor_point.x.value(), anchor_point.y.value(), w, h);
  const float width = window.viewport_size().width.value();
  const float height = window.viewport_size().height.value();
  // Each axis is flipped only if the box leaves the window on that axis and the mirrored box fits
  // there; otherwise the placement is kept and left to the pushes further down.
  if (m_fit_mode.kind == AnchoredFitMode::Kind::SwitchAnchor) {
    AnchorCorner anchor = m_anchor;
    auto fits_x = [&](const Box& b) { return b.x >= 0 && b.x + b.w <= width; };
    auto fits_y = [&](const Box& b) { return b.y >= 0 && b.y + b.h <= height; };
    if (!fits_x(desired)) {
      const Box switched = box_for(flip_x(anchor), bare.x.value(), bare.y.value(), w, h);
      if (fits_x(switched)) {
        desired = switched;
        anchor = flip_x(anchor);
      }
    }
    // This starts from the anchor as the horizontal step left it, so a flip in x survives a flip
    // in y.
    if (!fits_y(desired)) {
      const Box switched = box_for(flip_y(anchor), bare.x.value(), bare.y.value(), w, h);
      if (fits_y(switched))
        desired = switched;
    }
  }
  // Margins matter only once a box crosses a window edge. The pushes below run for every fit kind,
  // including a switch that found no room.
  Edges<Pixels> margins{};
  if (m_fit_mode.kind == AnchoredFitMode::Kind::SnapToWindowWithMargin)
    margins = m_fit_mode.margins;
  // A window that draws its own decorations has a transparent shadow band
  // around its edges: what is pushed back inside keeps clear of it too.
  const Pixels inset = window.client_inset().value_or(Pixels(0));
  margins = {margins.top + inset, margins.right + inset, margins.bottom + inset, margins.left + inset};
  // The right edge lands at the window width less the margin: in an 800 wide window with margin 8,
  // a 200 wide box at x 700 moves to 592 and ends at 792.
  if (desired.x + desired.w > width) {
    desired.x -= desired.x + desired.w - width + margins.right.value();
  }
  // Runs after the right-hand push, so a box too wide for the window ends up aligned to the left
  // margin and overflows on the right.
  if (desired.x < 0)
    desired.x = margins.left.value();
  if (desired.y + desired.h > height) {
    desired.y -= desired.y + desired.h - height + margins.bottom.value();
  }
  if (desired.y < 0)
    desired.y = margins.top.value();
  // The children are already laid out around the origin, so only the difference is applied.
  // Rounding keeps the move to whole pixels, for instance when a centred anchor halves an odd
  // width.
  const Point<Pixels> shift{Pixels(std::round(desired.x - origin.x.value())),
                            Pixels(std::round(desired.y - origin.y.value()))};
  window.with_element_offset(shift, [&] {
    for (AnyElement& child : m_children)
      child.prepaint(window, app);
  });
  return {};
}

void Anchored::paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, AnchoredState&, NoState&, Window& window,
                     App& app) {
  for (AnyElement& child : m_children)
    child.paint(window, app);
}

std::pair<LayoutId, NoState> Deferred::request_layout(const std::optional<GlobalElementId>&, Window& window,
                                                      App& app) {
  // A layout id must be returned even when there is no child, so an empty default node stands in.
  if (!m_child)
    return {window.request_layout(Style(), {}, app), NoState{}};
  return {m_child->request_layout(window, app), NoState{}};
}

NoState Deferred::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window& window, App&) {
  if (!m_child)
    return {};
  DispatchTree& tree = window.next_dispatch_tree();
  tree.push_node();
  // The child is handed over while the new dispatch node is still pushed; the pop afterwards
  // restores the balance of the tree.
  window.defer_draw(std::move(*m_child), window.element_offset(), m_priority);
  window.next_dispatch_tree().pop_node();
  // A moved-from optional still counts as filled, so it is emptied explicitly for the checks on
  // m_child.
  m_child.reset();
  return {};
}

}  // namespace fendrel

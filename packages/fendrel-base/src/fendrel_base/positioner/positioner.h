// Places floating content (popups, popovers, tooltips, menus) beside what it
// belongs to: the children are measured as one block, pinned at a window
// point by one of the block's corners or edge midpoints, or put beside an
// anchor rectangle on a preferred side (flipped to the opposite side when
// they do not fit there), then shifted so that they stay inside the usable
// area of the window: its viewport less a margin and, for a window that
// draws its own decorations, the shadow band on every untiled edge.
// Nothing survives a frame; normally wrapped in a deferred element so that
// it is drawn above the main tree.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/element/element.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/platform/window_params.h"
#include "fendrel/util/checked_cell.h"

namespace fendrel_base::positioner {

// The side of the anchor rectangle the block goes on. Plain value.
enum class PositionerSide : std::uint8_t { Top, Bottom, Left, Right };

// How the block lines up with the anchor rectangle along the side: Start
// aligns the left (top) edges, End the right (bottom) ones, Center the
// centres. Plain value.
enum class PositionerAlign : std::uint8_t { Start, Center, End };

// The block pinned at `position` (window coordinates) by its `anchor`
// point. Plain value.
struct PointPlacement {
  fendrel::AnchorCorner anchor = fendrel::AnchorCorner::TopLeft;
  fendrel::Point<fendrel::Pixels> position{};

  friend bool operator==(const PointPlacement&, const PointPlacement&) = default;
};

// The block beside `bounds`, `gap` away, on `side` (none is `Top`) unless
// it only fits on the other one. Plain value.
struct BoundsPlacement {
  std::optional<PositionerSide> side;
  PositionerAlign align = PositionerAlign::Start;
  fendrel::Bounds<fendrel::Pixels> bounds{};
  fendrel::Pixels gap{};

  friend bool operator==(const BoundsPlacement&, const BoundsPlacement&) = default;
};

using PositionerPlacement = std::variant<PointPlacement, BoundsPlacement>;

// Where the block went: its origin and measured size, and for a placement
// beside bounds the side used after any flip. Plain value.
struct ResolvedPosition {
  fendrel::Bounds<fendrel::Pixels> bounds{};
  std::optional<PositionerSide> side;

  friend bool operator==(const ResolvedPosition&, const ResolvedPosition&) = default;
};

// Where the block may go, in window coordinates; right is never left of
// left, nor bottom above top. Plain value.
struct UsableArea {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  friend bool operator==(const UsableArea&, const UsableArea&) = default;
};

// A point that another element writes earlier in the same frame.
using LivePosition = std::shared_ptr<fendrel::CheckedCell<fendrel::Point<fendrel::Pixels>>>;
using PositionCallback = std::function<void(const ResolvedPosition&)>;

// The origin of a block of `size` whose `anchor` point sits at `point`.
fendrel::Point<fendrel::Pixels> block_origin(fendrel::AnchorCorner anchor, fendrel::Point<fendrel::Pixels> point,
                                             fendrel::Size<fendrel::Pixels> size);

// The viewport less `margin` and, when the window draws its own
// decorations, its client inset (0 when none was set) on each untiled edge.
UsableArea usable_area(fendrel::Decorations decorations, std::optional<fendrel::Pixels> client_inset,
                       fendrel::Size<fendrel::Pixels> viewport, fendrel::Pixels margin);
UsableArea usable_area(fendrel::Window& window, fendrel::Pixels margin);

// The block's place for a placement and a measured size. A block larger
// than the area keeps its left and top edges on the area's; a point that
// is not finite counts as the area's top-left corner.
ResolvedPosition resolve_position(const PositionerPlacement& placement, fendrel::Size<fendrel::Pixels> size,
                                  const UsableArea& area);

// Request layout hands this to prepaint. Plain value.
struct PositionerState {
  std::vector<fendrel::LayoutId> child_layout_ids;
};

// An element. Threading: main-thread-only; lives for one frame.
class Positioner : public fendrel::ParentElement<Positioner> {
 public:
  using RequestLayoutState = PositionerState;
  using PrepaintState = fendrel::NoState;

  Positioner() = default;
  Positioner(Positioner&&) noexcept = default;
  Positioner& operator=(Positioner&&) noexcept = default;

  void push_child(fendrel::AnyElement child) { m_children.push_back(std::move(child)); }

  Positioner&& placement(PositionerPlacement placement) && {
    m_placement = placement;
    return std::move(*this);
  }
  // Read at prepaint in place of a point placement's position.
  Positioner&& live_position(LivePosition cell) && {
    m_live_position = std::move(cell);
    return std::move(*this);
  }
  // Told the final place at every prepaint.
  Positioner&& on_position(PositionCallback callback) && {
    m_on_position = std::move(callback);
    return std::move(*this);
  }
  Positioner&& window_margin(fendrel::Pixels margin) && {
    m_window_margin = margin;
    return std::move(*this);
  }
  // Presses and hovers over the placed block reach nothing beneath it.
  Positioner&& block_mouse(bool block) && {
    m_block_mouse = block;
    return std::move(*this);
  }

  std::optional<fendrel::ElementId> id() const { return std::nullopt; }
  std::pair<fendrel::LayoutId, PositionerState> request_layout(const std::optional<fendrel::GlobalElementId>&,
                                                               fendrel::Window& window, fendrel::App& app);
  fendrel::NoState prepaint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels> bounds,
                            PositionerState& state, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels>, PositionerState&,
             fendrel::NoState&, fendrel::Window& window, fendrel::App& app);

 private:
  std::vector<fendrel::AnyElement> m_children;
  PositionerPlacement m_placement = PointPlacement{};
  LivePosition m_live_position;
  PositionCallback m_on_position;
  fendrel::Pixels m_window_margin{4};
  bool m_block_mouse = false;
};

inline Positioner positioner() { return Positioner(); }

}  // namespace fendrel_base::positioner

// Sideways scrolling that leaves the page's wheel alone. `ScrollableMask` is
// an invisible overlay that turns the wheel and trackpad over its area into
// offset changes of a container's `ScrollHandle` along one axis, before the
// elements beneath it see the event; `horizontal_scroll_area` puts a wide
// piece of content (a table) in a clipped full-width area that moves only
// through such a mask, so a vertical wheel over the table still scrolls the
// page around it.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/color/hsla.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/layout/axis.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/hitbox.h"

namespace fendrel_base::scrollable_mask {

using fendrel::layout::Axis;

// Where one wheel event leaves a container scrolled along `axis`, given its
// offset, its largest offset (both components ≥ 0) at its last layout and
// the event's delta in pixels; none when the event is not the mask's to
// take and goes on to the elements beneath.
//
// Of a delta with both components, only the larger one counts (the
// vertical one on a tie). Sideways, the offset moves without a clamp (the
// container clamps it at its next layout), so a sideways wheel at either
// end is still taken. Vertically, the offset stays within the container's
// range, and a wheel that cannot move it there is not taken. Deltas that
// are not finite numbers are never taken; an offset component that is not
// one counts as the nearest end of its range (a NaN as the start).
std::optional<fendrel::Point<fendrel::Pixels>> scrolled_offset(Axis axis, fendrel::Point<fendrel::Pixels> offset,
                                                              fendrel::Size<fendrel::Pixels> max_offset,
                                                              fendrel::Point<fendrel::Pixels> delta);

// Threading: main-thread-only; lives for one frame. Its gesture filter
// (the axis lock of a running trackpad swipe) is kept as element state.
class ScrollableMask {
 public:
  using RequestLayoutState = fendrel::NoState;
  using PrepaintState = fendrel::Hitbox;

  // The mask's own id is (`id`, "horizontal") or (`id`, "vertical"), so it
  // may share `id` with the container it serves.
  ScrollableMask(fendrel::ElementId id, Axis axis, fendrel::ScrollHandle handle);

  // Draws a 1 px outline over the mask's area, to see where it lies.
  ScrollableMask&& outline(fendrel::Hsla color) && {
    m_outline = color;
    return std::move(*this);
  }

  std::optional<fendrel::ElementId> id() const { return m_id; }
  const fendrel::ElementId* id_if() const { return &m_id; }

  // Absolute, over the whole of its parent, with no children.
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>&,
                                                                fendrel::Window& window, fendrel::App& app);
  fendrel::Hitbox prepaint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels> bounds,
                           fendrel::NoState&, fendrel::Window& window, fendrel::App& app);
  // Registers the wheel listener, which acts in the capture phase while the
  // pointer is over the mask. The line height in force here converts line
  // deltas. After a change it notifies the view being drawn and stops the
  // event.
  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             fendrel::NoState&, fendrel::Hitbox& hitbox, fendrel::Window& window, fendrel::App& app);

 private:
  fendrel::ElementId m_id;
  fendrel::ScrollHandle m_handle;
  std::optional<fendrel::Hsla> m_outline;
  Axis m_axis;
};

// A full-width area (position relative) holding a container with `id`:
// 100 % wide, then `style` on top (which may change the width), then
// overflow hidden on both axes whatever `style` says, placed by `handle`'s
// offset; `content` is its only child. A horizontal mask over the handle
// lies above it. The container clips and moves its content but never takes
// the wheel itself.
fendrel::Div horizontal_scroll_area(fendrel::ElementId id, const fendrel::ScrollHandle& handle,
                                    const fendrel::StyleRefinement& style, fendrel::AnyElement content);

}  // namespace fendrel_base::scrollable_mask

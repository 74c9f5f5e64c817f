// The virtual list: a scrolling list, vertical or horizontal, whose owner
// knows the size of every item in advance and hands them over as one shared
// list. Each frame it renders one sample item to learn the extent across
// the axis, keeps a table of item positions as element state (rebuilt only
// when the sizes change), finds the items that meet the viewport by binary
// search, and renders, lays out and paints only those and one more. It
// scrolls through a `VirtualListScrollHandle` that the owner keeps, which a
// scrollbar can share and which carries requests to bring an item into view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/interactive_element.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/entity/entity.h"
#include "fendrel/layout/axis.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/window/hitbox.h"
#include "fendrel/util/inline_vector.h"

namespace fendrel_base::virtual_list {

using fendrel::layout::Axis;

// The size of every item, in index order, shared by the owner and the
// list's position table. Never changed in place: a new list is a new
// value, which is how the table notices the change without comparing.
using ItemSizes = std::shared_ptr<const std::vector<fendrel::Size<fendrel::Pixels>>>;

// The half-open range of item indices [start, end). Plain value.
struct ItemRange {
  std::size_t start = 0;
  std::size_t end = 0;

  std::size_t size() const { return end > start ? end - start : 0; }
  bool empty() const { return end <= start; }
  friend bool operator==(const ItemRange&, const ItemRange&) = default;
};

// The elements made for one range; a range of up to 64 stays off the heap.
using RenderedItems = fendrel::InlineVector<fendrel::AnyElement, 64>;
// The elements laid out in a frame; up to 32 stay off the heap.
using KeptItems = fendrel::InlineVector<fendrel::AnyElement, 32>;

// A request to bring item `item_index + index_offset` into view at the next
// prepaint. `Center` centres it; every other alignment scrolls by the least
// amount that shows it, and not at all when it is already in view. Plain
// value.
struct PendingItemScroll {
  std::size_t item_index = 0;
  std::size_t index_offset = 0;
  fendrel::ItemScrollAlignment strategy = fendrel::ItemScrollAlignment::Top;
};

// What a handle's clones share besides the scroll cells. Plain value inside
// its cell.
struct VirtualListScrollHandleState {
  std::optional<PendingItemScroll> pending_scroll;
  // As of the last prepaint of a list using the handle.
  std::size_t items_count = 0;
  // The viewport inside the list's border and padding.
  std::optional<fendrel::Size<fendrel::Pixels>> viewport_size;
  Axis axis = Axis::Vertical;
};

// The owner's hold on one virtual list; cheap to copy, and copies share
// everything. Before the list was first laid out the offset is 0 and the
// sizes are zero.
//
// Threading: main-thread-only.
class VirtualListScrollHandle {
 public:
  VirtualListScrollHandle();

  // Served by the next prepaint of a list using the handle, replacing a
  // request not yet served; never scrolls at once. An index past the end
  // brings the last item into view; an empty list drops the request.
  void scroll_to_item(std::size_t item_index, fendrel::ItemScrollAlignment strategy);

  // The scroll offset: 0 at the start, negative towards the end.
  fendrel::Point<fendrel::Pixels> offset() const { return m_base.offset(); }
  // Written as given; the list clamps it at its next prepaint.
  void set_offset(fendrel::Point<fendrel::Pixels> offset) { m_base.set_offset(offset); }
  // The viewport plus how far the list can scroll, per dimension, as of its
  // last prepaint: the size of what scrolls, for a scrollbar.
  fendrel::Size<fendrel::Pixels> content_size() const;
  // The list's bounds at its last prepaint.
  fendrel::Bounds<fendrel::Pixels> viewport_bounds() const { return m_base.bounds(); }
  // A scrollbar's drag needs nothing frozen here.
  void start_drag() {}

  // The framework's scroll cells that the list scrolls through.
  const fendrel::ScrollHandle& base_handle() const { return m_base; }
  std::optional<PendingItemScroll> pending_scroll() const { return m_state->borrow()->pending_scroll; }
  std::optional<fendrel::Size<fendrel::Pixels>> viewport_size() const { return m_state->borrow()->viewport_size; }
  std::size_t items_count() const { return m_state->borrow()->items_count; }
  Axis axis() const { return m_state->borrow()->axis; }
  const std::shared_ptr<fendrel::CheckedCell<VirtualListScrollHandleState>>& state() const { return m_state; }

  friend bool operator==(const VirtualListScrollHandle& a, const VirtualListScrollHandle& b) {
    return a.m_state == b.m_state;
  }

 private:
  std::shared_ptr<fendrel::CheckedCell<VirtualListScrollHandleState>> m_state;
  fendrel::ScrollHandle m_base;
};

// The position table kept between frames under the list's id. Its lists
// are shared, so a frame's copy costs three counts. Plain value.
struct ItemSizeLayout {
  // The size list the table was computed from.
  ItemSizes sizes = std::make_shared<const std::vector<fendrel::Size<fendrel::Pixels>>>();
  // Per item: its size along the axis plus the gap (none after the last).
  std::shared_ptr<const std::vector<fendrel::Pixels>> extents =
      std::make_shared<const std::vector<fendrel::Pixels>>();
  // Per item: the sum of the extents before it.
  std::shared_ptr<const std::vector<fendrel::Pixels>> origins =
      std::make_shared<const std::vector<fendrel::Pixels>>();
  // Along the axis the sum of the extents; across it the sample's size.
  fendrel::Size<fendrel::Pixels> content_size{};

  std::size_t count() const { return origins->size(); }
};

// How the list's own box gets its size: from its style alone, or, where the
// style and the available space leave a dimension open, from its content.
enum class VirtualListSizing : std::uint8_t { ByStyle, ByContent };

// What request layout hands to prepaint and paint. Threading:
// main-thread-only, like the elements it holds.
struct VirtualListFrameState {
  ItemSizeLayout layout;
  KeptItems items;
};

// ---------------------------------------------------------------------------
// The steps, on their own

// The table for `sizes` along `axis` with `gap` between items, starting
// from `previous`: kept, whatever the gap, when `sizes` is the same list as
// the one it was computed from or an equal one, rebuilt otherwise. Sizes that are negative
// or not finite count as 0, as does such a gap, and positions saturate
// far beyond any real list, so the table is always ordered and finite. The
// cross size is `sample`'s.
ItemSizeLayout update_item_size_layout(ItemSizeLayout previous, const ItemSizes& sizes, Axis axis, fendrel::Pixels gap,
                                       fendrel::Size<fendrel::Pixels> sample);

// The offset along the axis after serving `request` for a viewport of
// `viewport` along the axis, from `offset`; unclamped. `offset` itself when
// the request names an item past the table's end (an empty table has none).
fendrel::Pixels serve_item_scroll(const PendingItemScroll& request, const ItemSizeLayout& layout,
                                  fendrel::Pixels offset, fendrel::Pixels viewport);

// `offset` held within [viewport - content, 0] in each dimension (0 when
// the content fits); not a number counts as 0.
fendrel::Point<fendrel::Pixels> clamp_scroll_offset(fendrel::Point<fendrel::Pixels> offset,
                                                    fendrel::Size<fendrel::Pixels> viewport,
                                                    fendrel::Size<fendrel::Pixels> content);

// The first item whose end lies beyond `position`; the count when none.
std::size_t first_item_ending_after(const ItemSizeLayout& layout, fendrel::Pixels position);

// The items to render at `offset` (along the axis, ≤ 0) in a viewport of
// `viewport` with `leading_padding` before it: from the first that ends
// inside the span to the one that crosses its far edge, plus one more.
ItemRange visible_item_range(const ItemSizeLayout& layout, fendrel::Pixels offset, fendrel::Pixels viewport,
                             fendrel::Pixels leading_padding);

// ---------------------------------------------------------------------------
// The element

// A box that scrolls like a div along both axes (wheel limited to the axes
// it scrolls) and draws only the items that meet its viewport. Styles and
// listeners refine its box as for any div; the base style fills the
// parent.
//
// Threading: main-thread-only; built by a view's render, consumed by the
// frame's phases.
class VirtualList : public fendrel::Styled<VirtualList>, public fendrel::InteractiveElement<VirtualList> {
 public:
  // Renders the items of a range, in index order.
  using RenderItems = std::move_only_function<RenderedItems(ItemRange, fendrel::Window&, fendrel::App&)>;
  using RequestLayoutState = VirtualListFrameState;
  using PrepaintState = std::optional<fendrel::Hitbox>;

  VirtualList(fendrel::ElementId id, Axis axis, ItemSizes item_sizes, RenderItems render_items);
  VirtualList(VirtualList&&) noexcept = default;
  VirtualList& operator=(VirtualList&&) noexcept = default;

  // Scrolls through `handle` (a copy is kept), replacing the handle held
  // before.
  VirtualList&& track_scroll(const VirtualListScrollHandle& handle) &&;
  VirtualList&& with_sizing(VirtualListSizing sizing) && {
    m_sizing = sizing;
    return std::move(*this);
  }
  // The item rendered to measure the cross size (the last one when past
  // the end); 0 by default.
  VirtualList&& with_measured_item(std::size_t index) && {
    m_measure_index = index;
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_interactivity.base_style(); }
  fendrel::Interactivity& interactivity() { return m_interactivity; }
  const VirtualListScrollHandle& scroll_handle() const { return m_scroll_handle; }

  std::optional<fendrel::ElementId> id() const { return m_interactivity.element_id; }
  // Accessibility: a role and properties given through the interactive
  // builders make the list's node, as they do a div's.
  std::optional<fendrel::A11yRole> a11y_role() const { return m_interactivity.role; }
  void write_a11y_info(fendrel::A11yNode& node) const { m_interactivity.write_a11y_info(node); }
  std::pair<fendrel::LayoutId, VirtualListFrameState> request_layout(
      const std::optional<fendrel::GlobalElementId>& id, fendrel::Window& window, fendrel::App& app);
  std::optional<fendrel::Hitbox> prepaint(const std::optional<fendrel::GlobalElementId>& id,
                                          fendrel::Bounds<fendrel::Pixels> bounds, VirtualListFrameState& state,
                                          fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             VirtualListFrameState& state, std::optional<fendrel::Hitbox>& hitbox, fendrel::Window& window,
             fendrel::App& app);

 private:
  struct Placement;
  fendrel::Size<fendrel::Pixels> measure_sample(fendrel::Window& window, fendrel::App& app);
  void prepaint_items(const Placement& placement, fendrel::Point<fendrel::Pixels> offset,
                      VirtualListFrameState& frame, fendrel::Window& window, fendrel::App& app);

  fendrel::Interactivity m_interactivity;
  VirtualListScrollHandle m_scroll_handle;
  ItemSizes m_item_sizes;
  RenderItems m_render_items;
  std::size_t m_items_count = 0;
  std::size_t m_measure_index = 0;
  Axis m_axis;
  VirtualListSizing m_sizing = VirtualListSizing::ByStyle;
  // What request layout's style says about the box's edges, for prepaint.
  fendrel::Edges<fendrel::DefiniteLength> m_padding{};
  fendrel::Edges<fendrel::AbsoluteLength> m_border{};
};

// A list of `item_sizes.size()` items along `axis`. `render(V&, ItemRange,
// Window&, Context<V>&)` runs in an update of `view` and returns a range of
// anything that converts into an element: the items of the range, in
// order. Fewer fill the range from its start; extras are dropped. Once the
// view is gone the list renders nothing.
template <class V, class F>
VirtualList virtual_list(const fendrel::Entity<V>& view, fendrel::ElementId id, Axis axis, ItemSizes item_sizes,
                         F&& render) {
  return VirtualList(
      std::move(id), axis, std::move(item_sizes),
      [weak = view.downgrade(), render = std::forward<F>(render)](ItemRange range, fendrel::Window& window,
                                                                  fendrel::App& app) mutable {
        RenderedItems items;
        const std::optional<fendrel::Entity<V>> view = weak.upgrade();
        if (!view)
          return items;
        app.update_entity(*view, [&](V& value, fendrel::Context<V>& cx) {
          auto made = render(value, range, window, cx);
          for (auto& item : made)
            items.push_back(fendrel::into_any_element(std::move(item)));
        });
        return items;
      });
}

}  // namespace fendrel_base::virtual_list

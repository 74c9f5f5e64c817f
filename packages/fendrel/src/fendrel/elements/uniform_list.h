// The virtual list of items that all have one height: each frame it renders
// one item to learn that height, works out from the scroll offset which rows
// meet the viewport, and renders, lays out, prepaints and paints only those.
// The offset and requests to bring an item into view live in a scroll
// handle that the owning view keeps across frames.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/interactive_element.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/window/hitbox.h"

namespace fendrel {

// How the list's own height is laid out: from its items (count × item
// height) or from its style alone.
enum class UniformListSizing : std::uint8_t { FromItems = 0, FromStyle = 1 };

// How wide the scrolled content is: as wide as the padded viewport, or as
// the wider of that and the measured item (horizontal scrolling).
enum class UniformListWidth : std::uint8_t { FitViewport = 0, GrowToItem = 1 };

enum class ItemScrollAlignment : std::uint8_t { Top = 0, Center = 1, Bottom = 2, Nearest = 3 };

// A request to bring an item into view at the next prepaint. `offset` keeps
// that many item heights visible above the item; `strict` aligns the item
// even when it is already in view. Plain value.
struct DeferredItemScroll {
  std::size_t item_index = 0;
  ItemScrollAlignment alignment = ItemScrollAlignment::Top;
  std::size_t offset = 0;
  bool strict = false;
};

// What the handle shares. Plain value inside its cell.
struct UniformListScrollState {
  // The scroll cells the list scrolls through (offset, glide, extent), the
  // same a div uses: scrollbars and soft edges read and move the list
  // through it.
  ScrollHandle base_handle;
  std::optional<DeferredItemScroll> pending_scroll;
  // (padded viewport size, content size) of the last prepaint.
  std::optional<std::pair<Size<Pixels>, Size<Pixels>>> last_sizes;
  // Item 0 at the bottom and the last item at the top.
  bool reversed = false;
};

// A cheap, cloneable handle; all clones share one state.
//
// Threading: main-thread-only.
class UniformListScrollHandle {
 public:
  UniformListScrollHandle() : m_state(std::make_shared<CheckedCell<UniformListScrollState>>()) {}

  // Stored for the next prepaint, replacing an earlier request; never
  // scrolls at once. The owner then notifies its view.
  void request_scroll_to_item(std::size_t item_index, ItemScrollAlignment alignment) {
    request(DeferredItemScroll{item_index, alignment});
  }
  void request(DeferredItemScroll request) { m_state->borrow_mut()->pending_scroll = request; }
  void set_reversed(bool reversed) { m_state->borrow_mut()->reversed = reversed; }

  // The scroll offset; y ≤ 0 means the content has moved up by −y.
  Point<Pixels> offset() const { return base_handle().offset(); }
  void set_offset(Point<Pixels> offset) { base_handle().set_offset(offset); }
  std::optional<std::pair<Size<Pixels>, Size<Pixels>>> last_sizes() const { return m_state->borrow()->last_sizes; }
  // How far the list can scroll on each axis, as of its last prepaint.
  Point<Pixels> max_offset() const {
    const Size<Pixels> max = base_handle().max_offset();
    return {max.width, max.height};
  }
  bool has_pending_scroll() const { return m_state->borrow()->pending_scroll.has_value(); }
  // The list's bounds at its last prepaint.
  Bounds<Pixels> viewport_bounds() const { return base_handle().bounds(); }
  ScrollHandle base_handle() const { return m_state->borrow()->base_handle; }

  const std::shared_ptr<CheckedCell<UniformListScrollState>>& state() const { return m_state; }

 private:
  std::shared_ptr<CheckedCell<UniformListScrollState>> m_state;
};

// What request layout hands to prepaint and paint: this frame's rows.
struct UniformListFrameState {
  std::vector<AnyElement> items;
  // The size of one item, measured once a frame at request layout.
  Size<Pixels> item;
};

// Which item held the keyboard focus at the list's last prepaint; kept under
// the list's id so that the item stays rendered while it is scrolled out.
// Plain value.
struct UniformListFocusMemory {
  std::optional<std::size_t> item;
  // The item took the focus while out of view: bring it in.
  bool reveal = false;
};

// A box that scrolls like a div (the same interactivity: wheel, touchpad,
// glides, nested scroll areas, hover and focus styles, listeners) and
// renders only the rows that meet its viewport. A row that holds the
// keyboard focus stays rendered (clipped away) while it is scrolled out,
// with its neighbours, so that key handling and Tab keep working.
//
// Threading: main-thread-only; built by a view's render, consumed by the
// frame's phases.
class UniformList : public Styled<UniformList>, public InteractiveElement<UniformList> {
 public:
  // Renders the items of [from, to), in ascending order.
  using RenderRange = std::move_only_function<std::vector<AnyElement>(std::size_t, std::size_t, Window&, App&)>;
  using RequestLayoutState = UniformListFrameState;
  using PrepaintState = std::optional<Hitbox>;

  UniformList(ElementId id, std::size_t item_count, RenderRange render_range);
  UniformList(UniformList&&) noexcept = default;
  UniformList& operator=(UniformList&&) noexcept = default;

  // The list scrolls through the handle's scroll cells (replacing a scroll
  // handle tracked before) and serves the handle's item requests.
  UniformList&& track_scroll(UniformListScrollHandle handle) && {
    m_interactivity.scroll_handle = handle.base_handle();
    m_handle = std::move(handle);
    return std::move(*this);
  }
  UniformList&& with_sizing(UniformListSizing sizing) && {
    m_sizing = sizing;
    return std::move(*this);
  }
  UniformList&& with_width(UniformListWidth width) && {
    m_width = width;
    return std::move(*this);
  }
  UniformList&& with_measured_item(std::size_t index) && {
    m_measured_item_index = index;
    return std::move(*this);
  }

  StyleRefinement& style() { return m_interactivity.base_style(); }
  Interactivity& interactivity() { return m_interactivity; }

  // The common item size: the measured item laid out at max-content width
  // by min-content height; zero without items.
  Size<Pixels> measure_item(Window& window, App& app);

  std::optional<ElementId> id() const { return m_interactivity.element_id; }
  std::pair<LayoutId, UniformListFrameState> request_layout(const std::optional<GlobalElementId>& id, Window& window,
                                                            App& app);
  std::optional<Hitbox> prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
                                 UniformListFrameState& state, Window& window, App& app);
  void paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, UniformListFrameState& state,
             std::optional<Hitbox>& hitbox, Window& window, App& app);

 private:
  struct Placement;
  // The list's own prepaint step, inside the interactivity's, with the
  // clamped scroll offset.
  void prepaint_rows(const std::optional<GlobalElementId>& id, const Placement& placement,
                     std::optional<DeferredItemScroll> request, Point<Pixels> offset, UniformListFrameState& frame,
                     Window& window, App& app);

  Interactivity m_interactivity;
  std::size_t m_item_count = 0;
  std::size_t m_measured_item_index = 0;
  RenderRange m_render_range;
  std::optional<UniformListScrollHandle> m_handle;
  UniformListSizing m_sizing = UniformListSizing::FromStyle;
  UniformListWidth m_width = UniformListWidth::FitViewport;
};

// A list of `item_count` rows; `render(from, to, window, app)` gives the
// elements of the rows [from, to).
template <class F>
UniformList uniform_list(ElementId id, std::size_t item_count, F&& render) {
  return UniformList(std::move(id), item_count, UniformList::RenderRange(std::forward<F>(render)));
}

// The offset after serving `request` for a list of `item_count` rows of
// `item_height` in a viewport of `viewport_height`, from `offset_y`.
Pixels serve_item_scroll(const DeferredItemScroll& request, bool reversed, std::size_t item_count,
                         Pixels item_height, Pixels viewport_height, Pixels offset_y);

// The half-open range of rows that meet the viewport.
std::pair<std::size_t, std::size_t> uniform_visible_range(std::size_t item_count, Pixels item_height,
                                                          Pixels viewport_height, Pixels padding_top,
                                                          Pixels offset_y);

}  // namespace fendrel

// The virtual list's phases: the sample measure and the position table at
// request layout; the padded viewport, item requests, clamping, the two
// binary searches and the placement of the items at prepaint; the items'
// paint.
#include "fendrel_base/virtual_list/virtual_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fendrel/window/window.h"

namespace fendrel_base::virtual_list {

using namespace fendrel;
using fendrel::layout::along;
using fendrel::layout::other;
using fendrel::layout::start_edge;

namespace {

// Positions saturate here: a billion pixels is far beyond the content of
// any list, and small enough that positions plus offsets, extents and
// viewports stay finite.
constexpr float k_position_limit = 1.0e9f;

// A size that layout can use: negative, not-a-number and infinite sizes
// count as 0, and none exceeds the position limit.
float usable(float size) {
  if (!(size > 0) || !std::isfinite(size))
    return 0;
  return std::min(size, k_position_limit);
}
Pixels usable(Pixels size) { return Pixels(usable(size.value())); }
Size<Pixels> usable(Size<Pixels> size) { return {usable(size.width), usable(size.height)}; }

const ItemSizes& no_sizes() {
  static const ItemSizes empty = std::make_shared<const std::vector<Size<Pixels>>>();
  return empty;
}
const std::shared_ptr<const std::vector<Pixels>>& no_positions() {
  static const std::shared_ptr<const std::vector<Pixels>> empty = std::make_shared<const std::vector<Pixels>>();
  return empty;
}

// The empty table, built without allocating: a list meets it on its first
// frame, and every frame's state starts from it.
ItemSizeLayout empty_layout() {
  ItemSizeLayout layout{no_sizes(), no_positions(), no_positions(), {}};
  return layout;
}

// Equal entry for entry, by float equality, so a NaN never matches.
bool same_sizes(const std::vector<Size<Pixels>>& a, const std::vector<Size<Pixels>>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Size<Pixels>& x, const Size<Pixels>& y) {
    return x.width == y.width && x.height == y.height;
  });
}

// The gap along the axis: pixels as they are, rems at the rem size, a
// fraction of the font size in force.
Pixels resolve_gap(DefiniteLength gap, Window& window) {
  const Pixels rem = window.rem_size();
  const Pixels font = gap.is_fraction() ? window.text_style().font_size_in_pixels(rem) : Pixels(0);
  return usable(gap.to_pixels(font, rem));
}

float clamp_one(float offset, float viewport, float content) {
  if (std::isnan(offset))
    return 0;
  // When the content fits, the lowest offset is 0 too.
  float lowest = viewport - content;
  if (!(lowest < 0))
    lowest = 0;
  return std::clamp(offset, lowest, 0.0f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Handle

VirtualListScrollHandle::VirtualListScrollHandle()
    : m_state(std::make_shared<CheckedCell<VirtualListScrollHandleState>>()) {}

void VirtualListScrollHandle::scroll_to_item(std::size_t item_index, ItemScrollAlignment strategy) {
  m_state->borrow_mut()->pending_scroll = PendingItemScroll{item_index, 0, strategy};
}

Size<Pixels> VirtualListScrollHandle::content_size() const {
  const Bounds<Pixels> bounds = m_base.bounds();
  const Size<Pixels> max = m_base.max_offset();
  return {bounds.size.width + max.width, bounds.size.height + max.height};
}

// ---------------------------------------------------------------------------
// Steps

ItemSizeLayout update_item_size_layout(ItemSizeLayout previous, const ItemSizes& sizes, Axis axis, Pixels gap,
                                       Size<Pixels> sample) {
  const ItemSizes& given = sizes ? sizes : no_sizes();
  const bool same = previous.sizes == given || same_sizes(*previous.sizes, *given);
  if (!same) {
    const std::vector<Size<Pixels>>& list = *given;
    const float between = usable(gap.value());
    auto extents = std::make_shared<std::vector<Pixels>>();
    auto origins = std::make_shared<std::vector<Pixels>>();
    extents->reserve(list.size());
    origins->reserve(list.size());
    float total = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      float extent = usable(along(list[i], axis).value());
      if (i + 1 != list.size())
        extent += between;
      extent = std::min(extent, k_position_limit - total);
      origins->push_back(Pixels(total));
      extents->push_back(Pixels(extent));
      total += extent;
    }
    previous.extents = std::move(extents);
    previous.origins = std::move(origins);
    along(previous.content_size, axis) = Pixels(total);
  }
  // An equal copy keeps the table but becomes the list it is known by, so
  // that the next frame recognises it without comparing again.
  previous.sizes = given;
  along(previous.content_size, other(axis)) = usable(along(sample, other(axis)));
  return previous;
}

Pixels serve_item_scroll(const PendingItemScroll& request, const ItemSizeLayout& layout, Pixels offset,
                         Pixels viewport) {
  const std::size_t count = layout.count();
  if (count == 0)
    return offset;
  // An item the table does not have is no place to scroll to: the request
  // is dropped, and an offset that wraps counts as past the end.
  const std::size_t index = request.item_index + request.index_offset;
  if (index < request.item_index || index >= count)
    return offset;
  const Pixels origin = (*layout.origins)[index];
  const Pixels extent = (*layout.extents)[index];
  if (request.strategy == ItemScrollAlignment::Center)
    return viewport * 0.5f - origin - extent * 0.5f;
  if (origin + offset < Pixels(0))
    return -origin;
  if (origin + extent + offset > viewport)
    return viewport - origin - extent;
  return offset;
}

Point<Pixels> clamp_scroll_offset(Point<Pixels> offset, Size<Pixels> viewport, Size<Pixels> content) {
  return {Pixels(clamp_one(offset.x.value(), viewport.width.value(), content.width.value())),
          Pixels(clamp_one(offset.y.value(), viewport.height.value(), content.height.value()))};
}

std::size_t first_item_ending_after(const ItemSizeLayout& layout, Pixels position) {
  const std::vector<Pixels>& origins = *layout.origins;
  const std::vector<Pixels>& extents = *layout.extents;
  // The ends never decrease, since no extent is negative.
  std::size_t low = 0;
  std::size_t high = std::min(origins.size(), extents.size());
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (origins[mid] + extents[mid] > position)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

ItemRange visible_item_range(const ItemSizeLayout& layout, Pixels offset, Pixels viewport, Pixels leading_padding) {
  const std::size_t count = layout.count();
  const Pixels span_start = -offset - leading_padding;
  const Pixels span_end = viewport - offset;
  const std::size_t first = first_item_ending_after(layout, span_start);
  const std::size_t crossing = first_item_ending_after(layout, span_end);
  // The item across the far edge, and one beyond it.
  const std::size_t end = std::max(first, std::min(crossing + 2, count));
  return {first, end};
}

// ---------------------------------------------------------------------------
// Element

VirtualList::VirtualList(ElementId id, Axis axis, ItemSizes item_sizes, RenderItems render_items)
    : m_item_sizes(std::move(item_sizes)),
      m_render_items(std::move(render_items)),
      m_items_count(m_item_sizes ? m_item_sizes->size() : 0),
      m_axis(axis) {
  m_interactivity.element_id = std::move(id);
  m_interactivity.scroll_handle = m_scroll_handle.base_handle();
  StyleRefinement& style = m_interactivity.base_style();
  style.size.width = Length(DefiniteLength::from_fraction(1));
  style.size.height = Length(DefiniteLength::from_fraction(1));
  style.overflow.x = Overflow::Scroll;
  style.overflow.y = Overflow::Scroll;
  style.restrict_scroll_to_axis = true;
}

VirtualList&& VirtualList::track_scroll(const VirtualListScrollHandle& handle) && {
  m_interactivity.scroll_handle = handle.base_handle();
  m_scroll_handle = handle;
  return std::move(*this);
}

Size<Pixels> VirtualList::measure_sample(Window& window, App& app) {
  if (m_items_count == 0)
    return {};
  const std::size_t index = std::min(m_measure_index, m_items_count - 1);
  RenderedItems items = m_render_items({index, index + 1}, window, app);
  if (items.empty())
    return {};
  // A vertical list's sample takes the width its viewport had last frame,
  // so that wrapping items measure as they will be shown; the first frame
  // has none and measures at min-content.
  Size<AvailableSpace> space{AvailableSpace::min_content(), AvailableSpace::min_content()};
  if (m_axis == Axis::Vertical) {
    const std::optional<Size<Pixels>> viewport = m_scroll_handle.viewport_size();
    if (viewport && viewport->width.value() != 0)
      space.width = AvailableSpace::definite(viewport->width);
  }
  // The sample is laid out under an id of its own: it is also one of the
  // items drawn this frame, and its elements' state (a press waiting for
  // its release, a hover) must not be taken by the measuring copy.
  const fendrel::ElementId sample = fendrel::ElementId::name(fendrel::SharedString::from_static("measured-sample"));
  return window.with_element_id(&sample, [&] { return usable(items.back().layout_as_root(space, window, app)); });
}

std::pair<LayoutId, VirtualListFrameState> VirtualList::request_layout(const std::optional<GlobalElementId>& id,
                                                                       Window& window, App& app) {
  const Size<Pixels> sample = measure_sample(window, app);
  VirtualListFrameState frame{empty_layout(), {}};
  const LayoutId layout_id =
      m_interactivity.request_layout(id, window, app, [&](const Style& style, Window& window, App& app) {
        m_padding = style.padding;
        m_border = style.border_widths;
        const Pixels gap = resolve_gap(along(style.gap, m_axis), window);
        auto update = [&](std::optional<ItemSizeLayout> previous) {
          return update_item_size_layout(previous ? std::move(*previous) : empty_layout(), m_item_sizes, m_axis, gap,
                                         sample);
        };
        if (id) {
          frame.layout = window.with_element_state<ItemSizeLayout>(
              *id, [&](std::optional<ItemSizeLayout> previous, Window&) {
                ItemSizeLayout next = update(std::move(previous));
                ItemSizeLayout copy = next;
                return std::pair(std::move(copy), std::move(next));
              });
        } else {
          frame.layout = update(std::nullopt);
        }
        if (m_sizing == VirtualListSizing::ByStyle)
          return window.request_layout(style, {}, app);
        // Each open dimension takes the content's size. The list is never
        // asked to square itself on a known width, so that way of
        // measuring is not offered.
        const Size<Pixels> content = frame.layout.content_size;
        return window.request_measured_layout(
            style, [content](Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window&, App&) {
              auto pick = [](std::optional<Pixels> known, AvailableSpace available, Pixels content) {
                if (known)
                  return *known;
                return available.is_definite() ? available.amount() : content;
              };
              return Size<Pixels>{pick(known.width, available.width, content.width),
                                  pick(known.height, available.height, content.height)};
            });
      });
  return {layout_id, std::move(frame)};
}

// Where the items go this frame: the list's bounds and the viewport inside
// its border and padding.
struct VirtualList::Placement {
  Bounds<Pixels> bounds;
  Bounds<Pixels> padded;
  Edges<Pixels> padding;
};

std::optional<Hitbox> VirtualList::prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
                                            VirtualListFrameState& frame, Window& window, App& app) {
  // 1. The padded viewport.
  const Pixels rem = window.rem_size();
  const Edges<Pixels> border{usable(m_border.top.to_pixels(rem)), usable(m_border.right.to_pixels(rem)),
                             usable(m_border.bottom.to_pixels(rem)), usable(m_border.left.to_pixels(rem))};
  Placement placement;
  placement.bounds = bounds;
  placement.padding = {usable(m_padding.top.to_pixels(bounds.size.height, rem)),
                       usable(m_padding.right.to_pixels(bounds.size.width, rem)),
                       usable(m_padding.bottom.to_pixels(bounds.size.height, rem)),
                       usable(m_padding.left.to_pixels(bounds.size.width, rem))};
  const Edges<Pixels>& padding = placement.padding;
  placement.padded = {
      {bounds.origin.x + border.left + padding.left, bounds.origin.y + border.top + padding.top},
      usable(Size<Pixels>{bounds.size.width - border.left - padding.left - border.right - padding.right,
                          bounds.size.height - border.top - padding.top - border.bottom - padding.bottom})};
  const Size<Pixels> viewport = placement.padded.size;
  const ItemSizeLayout& layout = frame.layout;

  // 2. What the handle's users read, and the request to serve.
  std::optional<PendingItemScroll> request;
  {
    auto state = m_scroll_handle.state()->borrow_mut();
    state->axis = m_axis;
    state->items_count = m_items_count;
    state->viewport_size = viewport;
    request = std::exchange(state->pending_scroll, std::nullopt);
  }

  // 3. and 4. Serve it, then hold the offset within the content.
  const Point<Pixels> stored = m_scroll_handle.offset();
  Point<Pixels> offset = stored;
  if (request && layout.count() != 0) {
    Pixels& main = along(offset, m_axis);
    if (std::isnan(main.value()))
      main = Pixels(0);
    main = serve_item_scroll(*request, layout, main, along(viewport, m_axis));
  }
  offset = clamp_scroll_offset(offset, viewport, layout.content_size);
  if (!(offset == stored))
    m_scroll_handle.set_offset(offset);

  // 5. and 6. The framework records the viewport and how far it scrolls
  // for the scrollbar; it measures from the box's edge, so the content it
  // is told about includes the border, and the two clamps agree.
  const Size<Pixels> scrolled{layout.content_size.width + border.left + border.right,
                              layout.content_size.height + border.top + border.bottom};
  return m_interactivity.prepaint(
      id, bounds, scrolled, window, app,
      [&](const Style&, Point<Pixels> offset, const std::optional<Hitbox>&, Window& window, App& app) {
        if (m_items_count != 0 && layout.count() != 0)
          prepaint_items(placement, offset, frame, window, app);
      });
}

void VirtualList::prepaint_items(const Placement& placement, Point<Pixels> offset, VirtualListFrameState& frame,
                                 Window& window, App& app) {
  const ItemSizeLayout& layout = frame.layout;
  const Bounds<Pixels>& padded = placement.padded;
  const Pixels viewport = along(padded.size, m_axis);
  const Pixels content = along(layout.content_size, m_axis);
  Pixels& main = along(offset, m_axis);
  // Pull back after the items shrank.
  if (main.value() != 0 && main < viewport - content) {
    main = viewport - content;
    m_scroll_handle.set_offset(offset);
  }
  const ItemRange range = visible_item_range(layout, main, viewport, start_edge(placement.padding, m_axis));
  if (range.empty())
    return;
  RenderedItems rendered = m_render_items(range, window, app);
  const std::vector<Pixels>& origins = *layout.origins;
  const std::vector<Pixels>& extents = *layout.extents;
  window.with_content_mask(placement.bounds, [&] {
    std::size_t index = range.start;
    for (AnyElement& element : rendered) {
      if (index >= range.end)
        break;
      Point<Pixels> origin{padded.origin.x + offset.x, padded.origin.y + offset.y};
      along(origin, m_axis) += origins[index];
      Size<AvailableSpace> space{AvailableSpace::definite(padded.size.width),
                                 AvailableSpace::definite(padded.size.height)};
      along(space, m_axis) = AvailableSpace::definite(extents[index]);
      element.prepaint_as_root(origin, space, window, app);
      frame.items.push_back(std::move(element));
      ++index;
    }
  });
}

void VirtualList::paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, VirtualListFrameState& frame,
                        std::optional<Hitbox>& hitbox, Window& window, App& app) {
  m_interactivity.paint(id, bounds, hitbox, window, app, [&](const Style&, Window& window, App& app) {
    for (AnyElement& item : frame.items)
      item.paint(window, app);
  });
}

}  // namespace fendrel_base::virtual_list

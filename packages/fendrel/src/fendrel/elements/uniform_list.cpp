// The uniform list's phases: measuring the common item size, sizing the
// list, correcting and clamping its offset, serving item-scroll requests and
// placing the visible rows.
#include "fendrel/elements/uniform_list.h"

#include <algorithm>
#include <cmath>

#include "fendrel/app/app.h"
#include "fendrel/element/style_paint.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// A float as a row index: negative and not-a-number give 0, and the value is
// limited to `limit`.
std::size_t saturating_index(float value, std::size_t limit) {
  if (!(value > 0))
    return 0;
  if (value >= static_cast<float>(limit))
    return limit;
  return static_cast<std::size_t>(value);
}

}  // namespace

UniformList::UniformList(ElementId id, std::size_t item_count, RenderRange render_range)
    : m_item_count(item_count), m_render_range(std::move(render_range)) {
  m_interactivity.element_id = std::move(id);
  // The list always scrolls vertically, so it always has a scroll offset.
  m_interactivity.base_style().overflow.y = Overflow::Scroll;
}

Pixels serve_item_scroll(const DeferredItemScroll& request, bool reversed, std::size_t item_count,
                         Pixels item_height, Pixels viewport_height, Pixels offset_y) {
  std::size_t ix = request.item_index;
  if (reversed)
    ix = item_count >= ix + 1 ? item_count - (ix + 1) : 0;
  const float h = item_height.value();
  const float viewport = viewport_height.value();
  const float y0 = offset_y.value();
  const float top = static_cast<float>(ix) * h;
  const float bottom = top + h;
  const float kept = static_cast<float>(request.offset) * h;
  const bool above = top < kept - y0;
  const bool below = bottom > viewport - y0;
  if (!above && !below && !request.strict)
    return offset_y;
  float target = 0;
  switch (request.alignment) {
    case ItemScrollAlignment::Top:
      target = top - kept;
      break;
    case ItemScrollAlignment::Center:
      target = (top + h * 0.5f) - (kept + (viewport - kept) * 0.5f);
      break;
    case ItemScrollAlignment::Bottom:
      target = bottom - viewport;
      break;
    case ItemScrollAlignment::Nearest:
      if (above)
        target = top - kept;
      else if (below)
        target = bottom - viewport;
      else
        return offset_y;
      break;
  }
  const float max = std::max(0.0f, static_cast<float>(item_count) * h - viewport);
  return Pixels(-std::clamp(target, 0.0f, max));
}

std::pair<std::size_t, std::size_t> uniform_visible_range(std::size_t item_count, Pixels item_height,
                                                          Pixels viewport_height, Pixels padding_top,
                                                          Pixels offset_y) {
  const float h = item_height.value();
  const std::size_t first = saturating_index(std::floor(-(offset_y.value() + padding_top.value()) / h), item_count);
  const std::size_t last = saturating_index(std::ceil((viewport_height.value() - offset_y.value()) / h), item_count);
  return {first, std::max(first, last)};
}

Size<Pixels> UniformList::measure_item(Window& window, App& app) {
  if (m_item_count == 0)
    return {};
  const std::size_t ix = std::min(m_measured_item_index, m_item_count - 1);
  // The copy that is only measured is laid out and dropped, never painted:
  // the state it takes out of the window would go with it. Under an id of
  // its own it takes none of the state the row it copies keeps between
  // frames (a press waiting for its release, a hover, a spring).
  const ElementId measured(SharedString::from_static("uniform-list-measured-item"));
  return window.with_element_id(&measured, [&]() -> Size<Pixels> {
    std::vector<AnyElement> elements = m_render_range(ix, ix + 1, window, app);
    if (elements.empty())
      return {};
    return elements.back().layout_as_root({AvailableSpace::max_content(), AvailableSpace::min_content()}, window, app);
  });
}

std::pair<LayoutId, UniformListFrameState> UniformList::request_layout(const std::optional<GlobalElementId>& id,
                                                                       Window& window, App& app) {
  const Size<Pixels> item = measure_item(window, app);
  const LayoutId layout_id =
      m_interactivity.request_layout(id, window, app, [&](const Style& style, Window& window, App& app) {
        return window.with_text_style(style.text_refinement(), [&] {
          if (m_sizing == UniformListSizing::FromStyle)
            return window.request_layout(style, {}, app);
          const std::size_t count = m_item_count;
          return window.request_measured_layout(
              style, [count, item](Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window&, App&) {
                Size<Pixels> size;
                size.width = known.width ? *known.width
                                         : (available.width.is_definite() ? available.width.amount() : item.width);
                size.height = item.height * static_cast<float>(count);
                if (available.height.is_definite())
                  size.height = std::min(size.height, available.height.amount());
                return size;
              });
        });
      });
  return {layout_id, UniformListFrameState{{}, item}};
}

// Where the rows go this frame: the box less its border and padding, and
// the size of one item and of all of them.
struct UniformList::Placement {
  Bounds<Pixels> bounds;
  Bounds<Pixels> padded;
  Edges<Pixels> padding;
  Size<Pixels> item;
  Size<Pixels> content;
};

std::optional<Hitbox> UniformList::prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
                                            UniformListFrameState& frame, Window& window, App& app) {
  const Pixels rem = window.rem_size();
  // The style with the element state of now, not of the layout request.
  const Style style = m_interactivity.compute_style(id, std::nullopt, window, app);
  const Edges<Pixels> border{style.border_widths.top.to_pixels(rem), style.border_widths.right.to_pixels(rem),
                             style.border_widths.bottom.to_pixels(rem), style.border_widths.left.to_pixels(rem)};
  Placement placement;
  placement.bounds = bounds;
  placement.padding = {style.padding.top.to_pixels(bounds.size.height, rem),
                       style.padding.right.to_pixels(bounds.size.width, rem),
                       style.padding.bottom.to_pixels(bounds.size.height, rem),
                       style.padding.left.to_pixels(bounds.size.width, rem)};
  const Edges<Pixels>& padding = placement.padding;
  placement.padded = {
      {bounds.origin.x + border.left + padding.left, bounds.origin.y + border.top + padding.top},
      {bounds.size.width - border.left - padding.left - border.right - padding.right,
       bounds.size.height - border.top - padding.top - border.bottom - padding.bottom}};
  placement.item = frame.item;
  const Pixels content_width = m_width == UniformListWidth::GrowToItem
                                   ? std::max(placement.padded.size.width, placement.item.width)
                                   : placement.padded.size.width;
  placement.content = {content_width, placement.item.height * static_cast<float>(m_item_count)};

  std::optional<DeferredItemScroll> request;
  if (m_handle) {
    auto state = m_handle->state()->borrow_mut();
    state->last_sizes = std::pair(placement.padded.size, placement.content);
    request = std::exchange(state->pending_scroll, std::nullopt);
    // A request made through the base handle, as for a div: `Top` always
    // aligns the item, `Nearest` only when it is out of view.
    ScrollHandleState& base = *state->base_handle.state();
    if (base.scroll_to_item) {
      const auto [index, strategy] = *base.scroll_to_item;
      base.scroll_to_item.reset();
      if (!request)
        request = strategy == ScrollStrategy::Top ? DeferredItemScroll{index, ItemScrollAlignment::Top, 0, true}
                                                  : DeferredItemScroll{index, ItemScrollAlignment::Nearest};
    }
  }
  return m_interactivity.prepaint(
      id, bounds, placement.content, window, app,
      [&](const Style&, Point<Pixels> offset, const std::optional<Hitbox>&, Window& window, App& app) {
        prepaint_rows(id, placement, request, offset, frame, window, app);
      });
}

void UniformList::prepaint_rows(const std::optional<GlobalElementId>& id, const Placement& placement,
                                std::optional<DeferredItemScroll> request, Point<Pixels> offset,
                                UniformListFrameState& frame, Window& window, App& app) {
  const std::size_t count = m_item_count;
  if (count == 0)
    return;
  const Bounds<Pixels>& padded = placement.padded;
  const Pixels viewport = padded.size.height;
  const Pixels item_height = placement.item.height;
  // The shared offset cell; a list whose style was made not to scroll and
  // that tracks no handle has none, and then scrolls only by its requests
  // within this frame.
  std::shared_ptr<Point<Pixels>> cell = m_interactivity.scroll_offset;
  auto write = [&](Point<Pixels> value) {
    if (cell)
      *cell = value;
  };

  // Pull back after the items shrank.
  if (offset.y.value() != 0 && offset.y < viewport - placement.content.height) {
    offset.y = viewport - placement.content.height;
    write(offset);
  }
  if (offset.x.value() != 0 && m_width == UniformListWidth::GrowToItem &&
      placement.content.width + placement.padding.left + placement.padding.right <= padded.size.width) {
    offset.x = Pixels(0);
    write(offset);
  }
  const bool reversed = m_handle && m_handle->state()->borrow()->reversed;

  // The item that held the focus at the last frame, while something is
  // focused; `reveal` asks to bring it into view first.
  std::optional<std::size_t> remembered;
  bool reveal = false;
  if (id && window.focused()) {
    const UniformListFocusMemory memory = window.with_element_state<UniformListFocusMemory>(
        *id, [](std::optional<UniformListFocusMemory> previous, Window&) {
          UniformListFocusMemory kept = previous.value_or(UniformListFocusMemory{});
          return std::pair(kept, kept);
        });
    if (memory.item && *memory.item < count)
      remembered = *memory.item;
    reveal = memory.reveal;
  }
  if (!request && reveal && remembered)
    request = DeferredItemScroll{*remembered, ItemScrollAlignment::Nearest};
  if (request) {
    offset.y = serve_item_scroll(*request, reversed, count, item_height, viewport, offset.y);
    write(offset);
  }

  // Rows are counted from the top; in a reversed list row r shows item
  // count - 1 - r.
  auto item_of = [&](std::size_t row) { return reversed ? count - 1 - row : row; };
  const auto [first, last] =
      uniform_visible_range(count, item_height, viewport, placement.padding.top, offset.y);
  // The focused item's row and its neighbours, when out of view: rendered
  // one by one so that the focus and the Tab order reach past the viewport.
  std::vector<std::size_t> extra_rows;
  if (remembered) {
    const std::size_t row = item_of(*remembered);
    for (std::size_t r : {row == 0 ? row : row - 1, row, row + 1}) {
      if (r < count && (r < first || r >= last) &&
          std::find(extra_rows.begin(), extra_rows.end(), r) == extra_rows.end())
        extra_rows.push_back(r);
    }
  }
  auto render_row = [&](std::size_t row) -> std::optional<AnyElement> {
    const std::size_t item = item_of(row);
    std::vector<AnyElement> elements = m_render_range(item, item + 1, window, app);
    if (elements.empty())
      return std::nullopt;
    return std::move(elements.front());
  };

  std::vector<std::pair<std::size_t, AnyElement>> rows;
  for (std::size_t row : extra_rows) {
    if (row < first) {
      if (std::optional<AnyElement> element = render_row(row))
        rows.emplace_back(row, std::move(*element));
    }
  }
  if (first < last) {
    std::vector<AnyElement> visible = reversed ? m_render_range(count - last, count - first, window, app)
                                               : m_render_range(first, last, window, app);
    if (reversed)
      std::reverse(visible.begin(), visible.end());
    std::size_t row = first;
    for (AnyElement& element : visible) {
      if (row >= last)
        break;
      rows.emplace_back(row++, std::move(element));
    }
  }
  for (std::size_t row : extra_rows) {
    if (row >= last) {
      if (std::optional<AnyElement> element = render_row(row))
        rows.emplace_back(row, std::move(*element));
    }
  }

  const Pixels row_width =
      padded.size.width + (m_width == UniformListWidth::GrowToItem ? offset.x.abs() : Pixels(0));
  const Size<AvailableSpace> space{AvailableSpace::definite(row_width), AvailableSpace::definite(item_height)};
  const std::optional<FocusId> focused = window.focused();
  std::optional<std::size_t> focused_item;
  // Rows are clipped to the list (the interactivity has pushed the list's
  // text style); a row that takes the focus marks the next frame's focus.
  window.with_content_mask(placement.bounds, [&] {
    for (auto& [row, element] : rows) {
      const bool claimed = window.next_frame().focus.has_value();
      const Point<Pixels> origin{padded.origin.x + offset.x,
                                 padded.origin.y + offset.y + item_height * static_cast<float>(row)};
      element.prepaint_as_root(origin, space, window, app);
      if (focused && !claimed && window.next_frame().focus == focused)
        focused_item = item_of(row);
      frame.items.push_back(std::move(element));
    }
  });

  if (!id || (!remembered && !focused_item))
    return;
  // Remember the focused item. One that just took the focus out of view (Tab
  // from the last row in view) is brought into view at the next frame, as is
  // a row cut by the edge that the keyboard focused; a row clicked where it
  // shows stays put.
  UniformListFocusMemory next{focused_item, false};
  if (focused_item && focused_item != remembered) {
    const std::size_t row = item_of(*focused_item);
    const float top = static_cast<float>(row) * item_height.value() + offset.y.value();
    const bool cut = top < 0 || top + item_height.value() > viewport.value();
    next.reveal = row < first || row >= last || (cut && window.last_input_modality() == InputModality::Keyboard);
  }
  window.with_element_state<UniformListFocusMemory>(*id, [&](std::optional<UniformListFocusMemory>, Window&) {
    return std::pair(0, next);
  });
  if (next.reveal) {
    if (const std::optional<EntityId> view = window.current_view())
      window.on_next_frame([view = *view](Window&, App& app) { app.notify(view); });
  }
}

void UniformList::paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, UniformListFrameState& frame,
                        std::optional<Hitbox>& hitbox, Window& window, App& app) {
  m_interactivity.paint(id, bounds, hitbox, window, app, [&](const Style&, Window& window, App& app) {
    for (AnyElement& item : frame.items)
      item.paint(window, app);
  });
}

}  // namespace fendrel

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

std::optional<TextStyleRefinement> text_refinement(const Style& style) {
  if (style.text.is_empty())
    return std::nullopt;
  return style.text;
}

// A float as a row index: negative and not-a-number give 0, and the value is
// limited to `limit`.
std::size_t saturating_index(float value, std::size_t limit) {
  if (!(value > 0))
    return 0;
  if (value >= static_cast<float>(limit))
    return limit;
  return static_cast<std::size_t>(value);
}

// The list's scroll-wheel listener: moves the shared offset, which the next
// prepaint clamps.
struct UniformWheelListener {
  UniformListScrollHandle handle;
  HitboxId hitbox;
  EntityId view;

  void operator()(const ScrollWheelEvent& event, DispatchPhase phase, Window& window, App& app) {
    if (phase != DispatchPhase::Bubble || !window.mouse_hit_test().contains(hitbox))
      return;
    Point<Pixels> delta = event.delta.is_pixels()
                              ? event.delta.pixel_delta()
                              : Point<Pixels>{Pixels(event.delta.line_delta().x * UniformList::k_line_height),
                                              Pixels(event.delta.line_delta().y * UniformList::k_line_height)};
    {
      auto state = handle.state()->borrow_mut();
      const Point<Pixels> before = state->offset;
      state->offset.x = Pixels(std::clamp((state->offset.x + delta.x).value(), -state->max_offset.x.value(), 0.0f));
      state->offset.y = Pixels(std::clamp((state->offset.y + delta.y).value(), -state->max_offset.y.value(), 0.0f));
      if (state->offset.x == before.x && state->offset.y == before.y)
        return;
    }
    app.notify(view);
  }
};

}  // namespace

UniformList::UniformList(ElementId id, std::size_t item_count, RenderRange render_range)
    : m_id(std::move(id)), m_item_count(item_count), m_render_range(std::move(render_range)) {}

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
  std::vector<AnyElement> elements = m_render_range(ix, ix + 1, window, app);
  if (elements.empty())
    return {};
  return elements.back().layout_as_root({AvailableSpace::max_content(), AvailableSpace::min_content()}, window, app);
}

std::pair<LayoutId, UniformListFrameState> UniformList::request_layout(const std::optional<GlobalElementId>& id,
                                                                       Window& window, App& app) {
  if (m_handle) {
    m_frame_handle = m_handle;
  } else {
    m_frame_handle = window.with_element_state<UniformListScrollHandle>(
        *id, [](std::optional<UniformListScrollHandle> previous, Window&) {
          UniformListScrollHandle handle = previous ? std::move(*previous) : UniformListScrollHandle();
          return std::pair(handle, handle);
        });
  }
  const Size<Pixels> item = measure_item(window, app);
  m_style = Style();
  // The list always scrolls vertically.
  m_style.overflow.y = Overflow::Scroll;
  m_style.refine(m_style_refinement);
  const LayoutId layout_id = window.with_text_style(text_refinement(m_style), [&] {
    if (m_sizing == UniformListSizing::FromStyle)
      return window.request_layout(m_style, {}, app);
    const std::size_t count = m_item_count;
    return window.request_measured_layout(
        m_style, [count, item](Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window&, App&) {
          Size<Pixels> size;
          size.width = known.width ? *known.width
                                   : (available.width.is_definite() ? available.width.amount() : item.width);
          size.height = item.height * static_cast<float>(count);
          if (available.height.is_definite())
            size.height = std::min(size.height, available.height.amount());
          return size;
        });
  });
  return {layout_id, UniformListFrameState{}};
}

std::optional<Hitbox> UniformList::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds,
                                            UniformListFrameState& frame, Window& window, App& app) {
  const Pixels rem = window.rem_size();
  const Edges<Pixels> border{m_style.border_widths.top.to_pixels(rem), m_style.border_widths.right.to_pixels(rem),
                             m_style.border_widths.bottom.to_pixels(rem), m_style.border_widths.left.to_pixels(rem)};
  const Edges<Pixels> padding{m_style.padding.top.to_pixels(bounds.size.height, rem),
                              m_style.padding.right.to_pixels(bounds.size.width, rem),
                              m_style.padding.bottom.to_pixels(bounds.size.height, rem),
                              m_style.padding.left.to_pixels(bounds.size.width, rem)};
  const Bounds<Pixels> padded{
      {bounds.origin.x + border.left + padding.left, bounds.origin.y + border.top + padding.top},
      {bounds.size.width - border.left - padding.left - border.right - padding.right,
       bounds.size.height - border.top - padding.top - border.bottom - padding.bottom}};

  const Size<Pixels> item = measure_item(window, app);
  const Pixels content_width = m_width == UniformListWidth::GrowToItem ? std::max(padded.size.width, item.width)
                                                                         : padded.size.width;
  const Size<Pixels> content{content_width, item.height * static_cast<float>(m_item_count)};

  UniformListScrollHandle& handle = *m_frame_handle;
  std::optional<DeferredItemScroll> request;
  Point<Pixels> offset;
  {
    auto state = handle.state()->borrow_mut();
    if (m_handle)
      state->last_sizes = std::pair(padded.size, content);
    request = std::exchange(state->pending_scroll, std::nullopt);
    // Clamp so that the content cannot scroll past its end.
    const Point<Pixels> max{Pixels(std::max(0.0f, (content.width - padded.size.width).value())),
                            Pixels(std::max(0.0f, (content.height - padded.size.height).value()))};
    state->max_offset = max;
    state->viewport_bounds = bounds;
    state->offset.x = Pixels(std::clamp(state->offset.x.value(), -max.x.value(), 0.0f));
    state->offset.y = Pixels(std::clamp(state->offset.y.value(), -max.y.value(), 0.0f));
    offset = state->offset;
  }
  const std::optional<Hitbox> hitbox = window.insert_hitbox(bounds, HitboxMode::PassThrough);
  if (m_item_count == 0)
    return hitbox;

  const Pixels viewport = padded.size.height;
  {
    auto state = handle.state()->borrow_mut();
    // Pull back after the items shrank.
    if (offset.y.value() != 0 && offset.y < viewport - content.height)
      offset.y = viewport - content.height;
    if (offset.x.value() != 0 && m_width == UniformListWidth::GrowToItem &&
        content.width + padding.left + padding.right <= padded.size.width)
      offset.x = Pixels(0);
    if (request)
      offset.y = serve_item_scroll(*request, state->reversed, m_item_count, item.height, viewport, offset.y);
    state->offset = offset;
  }
  const bool reversed = handle.state()->borrow()->reversed;

  const auto [first, last] = uniform_visible_range(m_item_count, item.height, viewport, padding.top, offset.y);
  std::vector<AnyElement> rows = reversed ? m_render_range(m_item_count - last, m_item_count - first, window, app)
                                          : m_render_range(first, last, window, app);
  if (reversed)
    std::reverse(rows.begin(), rows.end());
  const Pixels row_width =
      padded.size.width + (m_width == UniformListWidth::GrowToItem ? offset.x.abs() : Pixels(0));
  const Size<AvailableSpace> space{AvailableSpace::definite(row_width), AvailableSpace::definite(item.height)};
  // Rows are laid out and painted inside the list's text style.
  window.with_text_style(text_refinement(m_style), [&] {
    window.with_content_mask(bounds, [&] {
      place_rows(rows, first, last, padded, offset, item.height, space, frame, window, app);
    });
  });
  return hitbox;
}

void UniformList::place_rows(std::vector<AnyElement>& rows, std::size_t first, std::size_t last,
                             Bounds<Pixels> padded, Point<Pixels> offset, Pixels item_height,
                             Size<AvailableSpace> space, UniformListFrameState& frame, Window& window, App& app) {
  std::size_t ix = first;
  for (AnyElement& row : rows) {
    if (ix >= last)
      break;
    const Point<Pixels> origin{padded.origin.x + offset.x,
                               padded.origin.y + offset.y + item_height * static_cast<float>(ix)};
    row.prepaint_as_root(origin, space, window, app);
    frame.items.push_back(std::move(row));
    ++ix;
  }
}

void UniformList::paint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, UniformListFrameState& frame,
                        std::optional<Hitbox>& hitbox, Window& window, App& app) {
  if (m_style.visibility == Visibility::Hidden)
    return;
  if (hitbox)
    window.on_mouse_event<ScrollWheelEvent>(
        UniformWheelListener{*m_frame_handle, hitbox->id, window.expect_current_view()});
  paint_style(m_style, bounds, window, app, [&](Window& window, App& app) {
    window.with_text_style(text_refinement(m_style), [&] {
      window.with_content_mask(overflow_clip(m_style, bounds, window.rem_size()), [&] {
        for (AnyElement& item : frame.items)
          item.paint(window, app);
      });
    });
  });
}

}  // namespace fendrel

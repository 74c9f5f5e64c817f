// The list's frame work: laying out the items around the logical position
// (rendering those in view, measuring a margin of overdraw above and below,
// pulling a position past the end back, re-applying a pending anchor,
// resuming end-following, keeping a focused item alive), storing the
// measurements back into the records, and prepainting the items with
// answers to autoscroll requests made from inside them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fendrel/elements/list_state.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

Size<AvailableSpace> item_space(Pixels width) {
  return {AvailableSpace::definite(width), AvailableSpace::min_content()};
}

bool contains_focused(const std::optional<FocusHandle>& handle, Window& window) {
  const std::optional<FocusId> focused = window.focused();
  if (!handle || !focused)
    return false;
  return window.rendered_frame().dispatch_tree.focus_contains(handle->id(), *focused);
}

// The height of item `ix` for the autoscroll walk: stored when measured,
// else rendered and laid out and the element discarded.
float measure_for_walk(const ListItems& items, std::size_t ix, Pixels width, ListRenderItem render, Window& window,
                       App& app) {
  const ListItem* item = items.seek<ListCount>(ListCount{ix}, Bias::Right).item;
  if (item != nullptr && item->measured)
    return item->height();
  AnyElement element = render(ix, window, app);
  return element.layout_as_root(item_space(width), window, app).height.value();
}

}  // namespace

LayoutItemsResponse StateInner::layout_items(Pixels width, Pixels height, const Edges<Pixels>& padding,
                                             ListRenderItem render, Window& window, App& app) {
  const ListItems old_items = items;
  const float viewport = height.value();
  const float margin = overdraw.value();
  const Size<AvailableSpace> space = item_space(width);

  LayoutItemsResponse response;
  std::deque<ListItem> measured;
  bool rendered_focused = false;

  ListOffset position = this->position();
  if (follow == EndFollowing::Following) {
    position = ListOffset{len(), Pixels(0)};
    scroll_top = position;
  }

  // Forward from the top item to the viewport's bottom plus the overdraw.
  float rendered = padding.top.value();
  {
    auto cursor = old_items.cursor<ListCount>();
    cursor.seek(ListCount{position.item_ix}, Bias::Right);
    for (std::size_t j = 0; !cursor.is_at_end(); ++j, cursor.next()) {
      const std::size_t ix = position.item_ix + j;
      const float visible = rendered - position.offset_in_item.value();
      if (visible >= viewport + margin)
        break;
      const ListItem& item = *cursor.item();
      Size<Pixels> size;
      std::optional<AnyElement> element;
      if (item.measured && visible >= viewport) {
        size = *item.size;
      } else {
        element.emplace(render(ix, window, app));
        size = element->layout_as_root(space, window, app);
      }
      if (j == 0 && element && pending_anchor) {
        const PendingAnchor anchor = *pending_anchor;
        pending_anchor.reset();
        if (anchor.item_ix == ix) {
          const std::optional<ListOffset> previous = scroll_top;
          position.offset_in_item = Pixels(std::min(anchor.offset_in_item.value(), size.height.value()));
          scroll_top = position;
          if (smooth.anchor() == previous)
            smooth.set_anchor(scroll_top);
        }
      }
      if (visible < viewport && element) {
        rendered_focused = rendered_focused || contains_focused(item.focus_handle, window);
        response.item_layouts.push_back(ItemLayout{ix, std::move(*element), size});
      }
      response.max_item_width = std::max(response.max_item_width, size.width);
      measured.push_back(ListItem::measured_at(size, item.focus_handle));
      rendered += size.height.value();
    }
  }
  rendered += padding.bottom.value();

  // Pull back a position whose content does not reach the viewport's bottom.
  std::size_t top = position.item_ix;
  if (rendered - position.offset_in_item.value() < viewport) {
    auto cursor = old_items.cursor<ListCount>();
    cursor.seek(ListCount{top}, Bias::Right);
    while (rendered < viewport) {
      if (!cursor.prev())
        break;
      top = cursor.start().value;
      const ListItem& item = *cursor.item();
      AnyElement element = render(top, window, app);
      const Size<Pixels> size = element.layout_as_root(space, window, app);
      rendered_focused = rendered_focused || contains_focused(item.focus_handle, window);
      response.item_layouts.push_front(ItemLayout{top, std::move(element), size});
      measured.push_front(ListItem::measured_at(size, item.focus_handle));
      rendered += size.height.value();
    }
    position = ListOffset{top, Pixels(rendered - viewport)};
    if (gravity == ListGravity::Top) {
      position.offset_in_item = Pixels(std::max(0.0f, position.offset_in_item.value()));
      scroll_top = position;
    } else {
      scroll_top.reset();
    }
  }

  // Measure the overdraw above; these items are not drawn.
  std::size_t first = top;
  {
    float leading = position.offset_in_item.value();
    auto cursor = old_items.cursor<ListCount>();
    cursor.seek(ListCount{top}, Bias::Right);
    while (leading < margin) {
      if (!cursor.prev())
        break;
      first = cursor.start().value;
      const ListItem& item = *cursor.item();
      Size<Pixels> size;
      if (item.measured) {
        size = *item.size;
      } else {
        AnyElement element = render(first, window, app);
        size = element.layout_as_root(space, window, app);
      }
      measured.push_front(ListItem::measured_at(size, item.focus_handle));
      leading += size.height.value();
    }
  }

  // Store the measurements; the items around them keep their records.
  {
    auto cursor = old_items.cursor<ListCount>();
    ListItems next = cursor.slice(ListCount{first}, Bias::Right);
    const std::size_t replaced = measured.size();
    next.append(ListItems::from_items(std::move(measured)));
    cursor.seek_forward(ListCount{first + replaced}, Bias::Right);
    next.append(cursor.suffix());
    items = std::move(next);
  }

  // A user who scrolled back to within a pixel of the end follows it again;
  // not while a glide towards the start is still on its way, whose first
  // steps may not have moved the view that far yet.
  const bool gliding_up = smooth.is_running() && smooth.remaining().y.value() > 0;
  if (follow == EndFollowing::Paused && !gliding_up) {
    const Edges<Pixels> last = last_padding.value_or(Edges<Pixels>{});
    const float content = last.top.value() + total_height() + last.bottom.value();
    const float bottom = position.offset_in_item.value() + height_before(position.item_ix) + viewport;
    if (bottom >= content - 1)
      follow = EndFollowing::Following;
  }

  // Keep a focused item alive wherever it is.
  if (!rendered_focused && window.focused()) {
    auto walk = items.filter<ListCount>([](const ListItemSummary& summary) { return summary.focusable; });
    for (; !walk.is_at_end(); walk.next()) {
      if (!contains_focused(walk.item()->focus_handle, window))
        continue;
      const std::size_t ix = walk.start().value;
      AnyElement element = render(ix, window, app);
      const Size<Pixels> size = element.layout_as_root(space, window, app);
      response.item_layouts.push_back(ItemLayout{ix, std::move(element), size});
      break;
    }
  }

  response.scroll_top = position;
  return response;
}

void StateInner::layout_all_items(Pixels width, ListRenderItem render, Window& window, App& app) {
  if (measure_mode.kind != MeasureMode::Kind::All || measure_mode.done)
    return;
  measure_mode.done = true;
  const ListItems old_items = items;
  std::vector<ListItem> records;
  records.reserve(len());
  std::size_t ix = 0;
  for (const ListItem& item : old_items) {
    if (item.measured) {
      records.push_back(item);
    } else {
      AnyElement element = render(ix, window, app);
      records.push_back(ListItem::measured_at(element.layout_as_root(item_space(width), window, app), item.focus_handle));
    }
    ++ix;
  }
  items = ListItems::from_items(std::move(records));
}

std::expected<LayoutItemsResponse, ListOffset> StateInner::prepaint_items(Bounds<Pixels> bounds,
                                                                          const Edges<Pixels>& padding,
                                                                          bool autoscroll, ListRenderItem render,
                                                                          Window& window, App& app) {
  if (measure_mode.kind == MeasureMode::Kind::All && !measure_mode.done)
    layout_all_items(bounds.size.width, render, window, app);
  LayoutItemsResponse response = layout_items(bounds.size.width, bounds.size.height, padding, render, window, app);
  // Only requests from this list's own items are honoured.
  static_cast<void>(window.take_autoscroll());
  if (total_cmp(bounds.size.height.value(), padding.top.value() + padding.bottom.value()) <= 0) {
    response.item_layouts.clear();
    return response;
  }
  const Size<AvailableSpace> space = item_space(bounds.size.width);
  Point<Pixels> origin{bounds.origin.x,
                       bounds.origin.y + padding.top - response.scroll_top.offset_in_item};
  for (ItemLayout& layout : response.item_layouts) {
    window.with_content_mask(bounds, [&] { layout.element.prepaint_as_root(origin, space, window, app); });
    const std::optional<Bounds<Pixels>> requested = window.take_autoscroll();
    if (requested && autoscroll) {
      const float area_top = requested->origin.y.value();
      const float area_bottom = requested->bottom().value();
      // In the walks an offset counts as negative by its sign bit: -0 is
      // walked back over, as a NaN with the sign bit set is.
      if (total_cmp(area_top, bounds.origin.y.value()) < 0) {
        float offset = area_top - origin.y.value();
        std::size_t ix = layout.index;
        while (std::signbit(offset)) {
          if (ix == 0) {
            offset = 0;
            break;
          }
          --ix;
          offset += measure_for_walk(items, ix, bounds.size.width, render, window, app);
        }
        return std::unexpected(ListOffset{ix, Pixels(offset)});
      }
      if (total_cmp(area_bottom, bounds.bottom().value()) > 0) {
        float remaining = bounds.size.height.value() - padding.top.value() - padding.bottom.value() -
                          (area_bottom - origin.y.value());
        std::size_t ix = layout.index;
        while (total_cmp(remaining, 0.0f) > 0 && ix > 0) {
          --ix;
          remaining -= measure_for_walk(items, ix, bounds.size.width, render, window, app);
        }
        return std::unexpected(ListOffset{ix, Pixels(std::signbit(remaining) ? -remaining : 0.0f)});
      }
    }
    origin.y += layout.size.height;
  }
  return response;
}

}  // namespace fendrel

// Cached views: a view with a cached style is laid out as one node of that
// style and keeps, in its element state, what it last drew and under which
// conditions. While those hold and nothing it read changed, it carries its
// last frame's prepaint and paint output over instead of rendering.
#include <fmt/format.h>

#include "fendrel/view/view.h"

namespace fendrel {

namespace {

// The cache of one cached view, kept under the view's element id. The first
// three fields are the cache key.
struct ViewElementState {
  TextStyle text_style;
  Bounds<Pixels> bounds;
  Bounds<Pixels> content_mask;
  // The entities that the last render read first in its frame: a change of
  // any of them marks the window, and the view through its notify.
  EntityIdSet accessed_entities;
  IndexRange<PrepaintIndex> prepaint_range{};
  IndexRange<PaintIndex> paint_range{};
};

struct RenderingCachedView {
  RenderingCachedView(Window& window, EntityId view) : window(window) { window.push_rendered_view(view); }
  ~RenderingCachedView() { window.pop_rendered_view(); }
  Window& window;
};

// Equal as 32-bit floats, field by field (a NaN equals nothing).
bool same_bounds(const Bounds<Pixels>& a, const Bounds<Pixels>& b) {
  return a.origin.x.value() == b.origin.x.value() && a.origin.y.value() == b.origin.y.value() &&
         a.size.width.value() == b.size.width.value() && a.size.height.value() == b.size.height.value();
}

const GlobalElementId& expect_global_id(const std::optional<GlobalElementId>& id) {
  if (!id)
    fatal("a cached view has no element id");
  return *id;
}

// Takes the stored state out; none the first time.
std::optional<ViewElementState> take_state(Window& window, const ElementStateKey& key,
                                           std::optional<ElementStateBox>& box) {
  box = window.take_element_state(key);
  if (!box)
    return std::nullopt;
  std::optional<ViewElementState>* slot = box->slot<ViewElementState>();
  if (!slot)
    fatal("invalid element state type for id, requested \"" + type_name<ViewElementState>() + "\"");
  std::optional<ViewElementState> state = std::move(*slot);
  slot->reset();
  return state;
}

void store_state(Window& window, ElementStateKey key, std::optional<ElementStateBox> box, ViewElementState state) {
  if (box && box->slot<ViewElementState>()) {
    box->slot<ViewElementState>()->emplace(std::move(state));
    window.insert_element_state(std::move(key), std::move(*box));
  } else {
    window.insert_element_state(std::move(key), ElementStateBox::make<ViewElementState>(std::move(state)));
  }
}

}  // namespace

LayoutId request_layout_cached_view(EntityId view, const StyleRefinement& style, Window& window, App& app) {
  RenderingCachedView rendering(window, view);
  return window.request_layout(Style().refined(style), {}, app);
}

void prepaint_cached_view(EntityId view, const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
                          Window& window, App& app, FunctionRef<AnyElement()> render,
                          std::optional<AnyElement>& prepainted) {
  window.next_dispatch_tree().set_view_id(view);
  RenderingCachedView rendering(window, view);
  const ElementStateKey key = window.element_state_key(expect_global_id(id), TypeId::of<ViewElementState>());
  std::optional<ElementStateBox> box;
  std::optional<ViewElementState> stored = take_state(window, key, box);

  const Bounds<Pixels> content_mask = window.content_mask();
  TextStyle text_style = window.text_style();
  if (stored && same_bounds(stored->bounds, bounds) && same_bounds(stored->content_mask, content_mask) &&
      stored->text_style == text_style && !window.dirty_views().contains(view) && !window.refreshing()) {
    const PrepaintIndex start = window.prepaint_index();
    window.reuse_prepaint(stored->prepaint_range);
    app.entities().add_accessed_ids(stored->accessed_entities);
    stored->prepaint_range = {start, window.prepaint_index()};
    store_state(window, key, std::move(box), std::move(*stored));
    return;
  }

  stored.reset();
  const bool refreshing = window.refreshing();
  window.set_refreshing(true);
  const PrepaintIndex start = window.prepaint_index();
  const EntityIdSet accessed_before = app.entities().accessed_ids();
  AnyElement element = render();
  static_cast<void>(element.layout_as_root(
      {AvailableSpace::definite(bounds.size.width), AvailableSpace::definite(bounds.size.height)}, window, app));
  window.with_absolute_element_offset(bounds.origin, [&] { element.prepaint(window, app); });
  ViewElementState state;
  for (EntityId entity : app.entities().accessed_ids()) {
    if (!accessed_before.contains(entity))
      state.accessed_entities.insert(entity);
  }
  state.prepaint_range = {start, window.prepaint_index()};
  window.set_refreshing(refreshing);
  state.text_style = std::move(text_style);
  state.content_mask = content_mask;
  state.bounds = bounds;
  store_state(window, key, std::move(box), std::move(state));
  prepainted.emplace(std::move(element));
}

void paint_cached_view(EntityId view, const std::optional<GlobalElementId>& id, std::optional<AnyElement>& prepainted,
                       Window& window, App& app) {
  RenderingCachedView rendering(window, view);
  const ElementStateKey key = window.element_state_key(expect_global_id(id), TypeId::of<ViewElementState>());
  std::optional<ElementStateBox> box;
  std::optional<ViewElementState> state = take_state(window, key, box);
  if (!state)
    fatal("a cached view is painted without the state of its prepaint");
  const PaintIndex start = window.paint_index();
  if (prepainted) {
    const bool refreshing = window.refreshing();
    window.set_refreshing(true);
    prepainted->paint(window, app);
    window.set_refreshing(refreshing);
  } else {
    window.reuse_paint(state->paint_range);
  }
  state->paint_range = {start, window.paint_index()};
  store_state(window, key, std::move(box), std::move(*state));
}

}  // namespace fendrel

// Views and components in the element tree. A view is an entity whose state
// renders a fresh element tree every frame it is drawn; a component is a
// value consumed by its one render. Both enter the tree wrapped in a
// `ViewElement`, which keeps the window's bookkeeping of views: the stack of
// views being rendered, the dispatch node that each view owns, and (through
// the entity leases) the entities that the frame read.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/element/element.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/window.h"

namespace fendrel {

// A component: `std::move(c).render(Window&, App&)` returns anything that
// becomes an element.
template <class C>
concept RenderOnce = std::movable<C> && requires(C&& component, Window& window, App& app) {
  std::move(component).render(window, app);
};

// What a `ViewElement` wraps: a view (an `Entity<T>` of a type that renders,
// or an `AnyView`) or a component.
template <class V>
struct ViewKind {
  static constexpr bool is_view = false;
};
template <Render T>
struct ViewKind<Entity<T>> {
  static constexpr bool is_view = true;
};
template <>
struct ViewKind<AnyView> {
  static constexpr bool is_view = true;
};

// The phases of views and components; each takes the callable that renders
// the wrapped value once.
LayoutId request_layout_view(EntityId view, Window& window, App& app, FunctionRef<AnyElement()> render,
                             std::optional<AnyElement>& state);
void prepaint_view(EntityId view, std::optional<AnyElement>& state, Window& window, App& app,
                   std::optional<AnyElement>& prepainted);
void paint_view(EntityId view, std::optional<AnyElement>& prepainted, Window& window, App& app);
LayoutId request_layout_component(const std::string& type_name, Window& window, App& app,
                                  FunctionRef<AnyElement()> render, std::optional<AnyElement>& state);
void prepaint_component(const std::string& type_name, std::optional<AnyElement>& state, Window& window, App& app,
                        std::optional<AnyElement>& prepainted);
void paint_component(const std::string& type_name, std::optional<AnyElement>& prepainted, Window& window, App& app);

// The phases of a cached view (view_cache.cpp): laid out as one node of its
// cached style; in a later frame, while its bounds, clip and text style are
// unchanged, it is not dirty and the window is not refreshing, it replays its
// last frame's output instead of rendering.
LayoutId request_layout_cached_view(EntityId view, const StyleRefinement& style, Window& window, App& app);
void prepaint_cached_view(EntityId view, const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
                          Window& window, App& app, FunctionRef<AnyElement()> render,
                          std::optional<AnyElement>& prepainted);
void paint_cached_view(EntityId view, const std::optional<GlobalElementId>& id, std::optional<AnyElement>& prepainted,
                       Window& window, App& app);

// Stops the program: the state of an entity of `type_name` was asked for
// (`operation` "update" or "read") while it is leased out.
[[noreturn]] void double_lease_panic(std::string_view operation, std::string_view type_name);

template <Render T>
AnyElement render_entity(const Entity<T>& entity, Window& window, App& app);

// The element of a view or component. Threading: main-thread-only.
template <class V>
class ViewElement {
 public:
  using RequestLayoutState = std::optional<AnyElement>;
  using PrepaintState = std::optional<AnyElement>;

  explicit ViewElement(V value) : m_value(std::move(value)) {
    if constexpr (std::is_same_v<V, AnyView>)
      m_entity_id = m_value->entity_id();
    else if constexpr (ViewKind<V>::is_view)
      m_entity_id = m_value->entity_id();
  }
  // A cached view (components are never cached).
  ViewElement(V value, StyleRefinement cached_style) : ViewElement(std::move(value)) {
    if (m_entity_id)
      m_cached_style.emplace(std::move(cached_style));
  }

  std::optional<ElementId> id() const {
    if (m_entity_id)
      return ElementId::view(*m_entity_id);
    return std::nullopt;
  }

  std::pair<LayoutId, RequestLayoutState> request_layout(const std::optional<GlobalElementId>&, Window& window,
                                                         App& app) {
    RequestLayoutState state;
    auto render = [&]() -> AnyElement { return render_value(window, app); };
    if (m_entity_id && m_cached_style)
      return {request_layout_cached_view(*m_entity_id, *m_cached_style, window, app), std::move(state)};
    LayoutId id = m_entity_id ? request_layout_view(*m_entity_id, window, app, render, state)
                              : request_layout_component(type_name<V>(), window, app, render, state);
    return {id, std::move(state)};
  }

  PrepaintState prepaint(const std::optional<GlobalElementId>& global_id, Bounds<Pixels> bounds,
                         RequestLayoutState& state, Window& window, App& app) {
    PrepaintState prepainted;
    if (m_entity_id && m_cached_style) {
      auto render = [&]() -> AnyElement { return render_value(window, app); };
      prepaint_cached_view(*m_entity_id, global_id, bounds, window, app, render, prepainted);
    } else if (m_entity_id)
      prepaint_view(*m_entity_id, state, window, app, prepainted);
    else
      prepaint_component(type_name<V>(), state, window, app, prepainted);
    return prepainted;
  }

  void paint(const std::optional<GlobalElementId>& global_id, Bounds<Pixels>, RequestLayoutState&,
             PrepaintState& prepainted, Window& window, App& app) {
    if (m_entity_id && m_cached_style)
      paint_cached_view(*m_entity_id, global_id, prepainted, window, app);
    else if (m_entity_id)
      paint_view(*m_entity_id, prepainted, window, app);
    else
      paint_component(type_name<V>(), prepainted, window, app);
  }

 private:
  // Renders the wrapped value; it is consumed, so a second render stops the
  // program.
  AnyElement render_value(Window& window, App& app) {
    if (!m_value)
      fatal("the view element was already rendered: " + type_name<V>());
    V value = std::move(*m_value);
    m_value.reset();
    if constexpr (std::is_same_v<V, AnyView>) {
      if (!value.render_fn())
        fatal("the view " + value.entity().debug_string() + " does not render");
      return value.render_fn()(value, window, app);
    } else if constexpr (ViewKind<V>::is_view) {
      return render_entity(value, window, app);
    } else {
      return into_any_element(std::move(value).render(window, app));
    }
  }

  std::optional<V> m_value;
  std::optional<EntityId> m_entity_id;
  std::optional<StyleRefinement> m_cached_style;
};

// `view` as a cached view laid out by `style` alone (its content never
// sizes it); it renders again only when it or a view it encloses was
// notified, its bounds, clip or text style changed, or the window refreshes.
inline AnyElement cached_view(AnyView view, StyleRefinement style) {
  return make_any_element(ViewElement<AnyView>(std::move(view), std::move(style)));
}

template <Render T>
AnyElement render_entity(const Entity<T>& entity, Window& window, App& app) {
  return app.update_entity(
      entity, [&](T& state, Context<T>& cx) -> AnyElement { return into_any_element(state.render(window, cx)); });
}

template <class V>
AnyElement render_entity_view(const AnyView& view, Window& window, App& app) {
  std::optional<Entity<V>> entity = view.entity().template downcast<V>();
  if (!entity)
    fatal("the view's entity is not a " + type_name<V>());
  return render_entity(*entity, window, app);
}

template <>
struct IntoElementImpl<AnyView> {
  static AnyElement convert(AnyView view) { return make_any_element(ViewElement<AnyView>(std::move(view))); }
};

template <Render T>
struct IntoElementImpl<Entity<T>> {
  static AnyElement convert(Entity<T> entity) { return make_any_element(ViewElement<Entity<T>>(std::move(entity))); }
};

template <RenderOnce C>
requires(!Element<C>) struct IntoElementImpl<C> {
  static AnyElement convert(C component) { return make_any_element(ViewElement<C>(std::move(component))); }
};

template <class S, class F>
Entity<S> Window::use_keyed_state(ElementId key, App& app, F&& init) {
  const EntityId view = expect_current_view();
  GlobalElementId id = push_element_id(key);
  detail::ScopeExit pop{[this] { pop_element_id(); }};
  ElementStateKey state_key{std::move(id), TypeId::of<Entity<S>>()};
  std::optional<ElementStateMap::Entry> entry = take_element_state_entry(state_key);
  std::optional<ElementStateBox> box;
  if (entry) {
    // The entity kept last frame goes straight back into the next frame's
    // table: no callback runs in between that could ask for it again, so
    // it need not be lent out as `with_element_state` does.
    if (std::optional<Entity<S>>* slot = entry->box.template slot<Entity<S>>(); slot && slot->has_value()) {
      Entity<S> handed = **slot;
      insert_element_state(std::move(entry->key), std::move(entry->box));
      return handed;
    }
    box = std::move(entry->box);
  }
  auto make = [&](std::optional<Entity<S>> previous, Window& window) {
    if (previous) {
      Entity<S> handed = *previous;
      return std::pair(std::move(handed), std::move(*previous));
    }
    Entity<S> entity = app.new_entity<S>([&](Context<S>& cx) { return init(window, cx); });
    app.observe(entity, [view](Entity<S>, App& app) { app.notify(view); }).detach();
    Entity<S> handed = entity;
    return std::pair(std::move(handed), std::move(entity));
  };
  return with_taken_element_state<Entity<S>>(std::move(state_key), std::move(box), make);
}

template <class E, class T, class F>
auto Window::listener_for(const Entity<T>& entity, F&& f) {
  return [weak = entity.downgrade(), f = std::forward<F>(f)](const E& event, Window& window, App& app) mutable {
    std::optional<Entity<T>> self = weak.upgrade();
    if (!self)
      return;
    app.update_entity(*self, [&](T& state, Context<T>& cx) { f(state, event, window, cx); });
  };
}

}  // namespace fendrel

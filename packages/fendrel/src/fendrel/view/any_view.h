// A type-erased view: the entity of a state that renders, with the render
// function of its type. The root of a window and every view in an element
// tree are held as these.
#pragma once

#include <concepts>
#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/entity/entity.h"

namespace fendrel {

class Window;
class App;
class AnyView;
template <class T>
class Context;

// A state type that renders: `render(Window&, Context<T>&)` returns anything
// that becomes an element.
template <class T>
concept Render = requires(T& state, Window& window, Context<T>& cx) {
  state.render(window, cx);
};

// The render function of views of type V; defined in fendrel/view/view.h,
// which every file that makes an `AnyView` of a rendering type includes.
template <class V>
AnyElement render_entity_view(const AnyView& view, Window& window, App& app);

// Threading: main-thread-only (its entity handle is thread-safe). Cheap to
// copy: a handle.
class AnyView {
 public:
  using RenderFn = AnyElement (*)(const AnyView&, Window&, App&);

  // A view that does not render (its window draws nothing it can show).
  explicit AnyView(AnyEntity entity) : m_entity(std::move(entity)) {}
  template <class V>
  explicit AnyView(const Entity<V>& entity) : m_entity(entity.any()) {
    if constexpr (Render<V>)
      m_render = &render_entity_view<V>;
  }

  const AnyEntity& entity() const { return m_entity; }
  EntityId entity_id() const { return m_entity.entity_id(); }
  TypeId entity_type() const { return m_entity.entity_type(); }
  // Null for an entity whose type does not render.
  RenderFn render_fn() const { return m_render; }

 private:
  AnyEntity m_entity;
  RenderFn m_render = nullptr;
};

}  // namespace fendrel

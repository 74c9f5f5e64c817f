// The update context of one entity, and the bodies of the application's
// template members. Included at the end of fendrel/app/app.h.
#pragma once

#include "fendrel/app/app.h"

#include <optional>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <utility>

#include "fendrel/util/fatal.h"
#include "fendrel/util/frame_trace.h"
#include "fendrel/util/type_id.h"
#include "fendrel/window/window_observers.h"

namespace fendrel {

namespace detail {

// Holds the result of a callback that a type-erased operation runs: a value,
// a reference or nothing.
template <class R>
class ResultSlot {
 public:
  template <class F>
  void fill(F&& f) {
    m_value.emplace(std::forward<F>(f)());
  }
  bool filled() const { return m_value.has_value(); }
  void reset() { m_value.reset(); }
  R take() { return std::move(*m_value); }

 private:
  std::optional<R> m_value;
};
template <class R>
class ResultSlot<R&> {
 public:
  template <class F>
  void fill(F&& f) {
    m_value = &std::forward<F>(f)();
  }
  bool filled() const { return m_value != nullptr; }
  void reset() { m_value = nullptr; }
  R& take() { return *m_value; }

 private:
  R* m_value = nullptr;
};
template <>
class ResultSlot<void> {
 public:
  template <class F>
  void fill(F&& f) {
    std::forward<F>(f)();
    m_filled = true;
  }
  bool filled() const { return m_filled; }
  void reset() { m_filled = false; }
  void take() {}

 private:
  bool m_filled = false;
};

}  // namespace detail

// The application plus the entity being updated, handed to every update and
// creation callback of the entity. Every callback it registers holds the
// entity weakly, checks that it lives when called, and runs the entity's code
// in a fresh update of it.
//
// Threading: main-thread-only; lives only as long as the update it is given
// to.
template <class T>
class Context {
 public:
  Context(App& app, WeakEntity<T> entity) : m_app(app), m_entity(std::move(entity)) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  App& app() const { return m_app; }
  operator App&() const { return m_app; }  // NOLINT: a context is used where the app is

  // Fatal "The entity must be alive if we have a entity context" once it is
  // gone.
  Entity<T> entity() const {
    std::optional<Entity<T>> entity = m_entity.upgrade();
    if (!entity)
      fatal("The entity must be alive if we have a entity context");
    return std::move(*entity);
  }
  const WeakEntity<T>& weak_entity() const { return m_entity; }
  EntityId entity_id() const { return m_entity.entity_id(); }

  // The entity's observers run at the next flush (once, however often it is
  // notified before), and the windows that drew it are marked dirty.
  void notify(std::source_location where = std::source_location::current()) const {
    m_app.notify(entity_id(), where, frame_trace_enabled() ? std::string_view(type_name<T>()) : std::string_view());
  }

  // Queues the event for the entity's subscribers of type E; never merged
  // with another emission.
  template <class E>
  void emit(E event) const {
    Arena& arena = m_app.event_arena();
    ArenaBox<E> box = arena.alloc([&]() -> E { return std::move(event); });
    m_app.push_effect(EmitEffect{entity_id(), TypeId::of<E>(), box.template erase<const void>()});
  }

  // `f(T&, Entity<U>, const E&, Context<T>&)` on each event of type E that
  // `emitter` emits after this call, while both entities live.
  template <class E, class U, class F>
  Subscription subscribe(const Entity<U>& emitter, F&& f) const {
    return m_app.subscribe_internal<E>(
        emitter, [weak = m_entity, f = std::forward<F>(f)](Entity<U> emitter, const E& event, App& app) mutable {
          std::optional<Entity<T>> self = weak.upgrade();
          if (!self)
            return false;
          app.update_entity(*self, [&](T& state, Context<T>& cx) { f(state, std::move(emitter), event, cx); });
          return true;
        });
  }

  // `f(T&, Entity<U>, Context<T>&)` on each notification of `observed` after
  // this call, while both entities live.
  template <class U, class F>
  Subscription observe(const Entity<U>& observed, F&& f) const {
    return m_app.observe_internal(observed,
                                  [weak = m_entity, f = std::forward<F>(f)](Entity<U> observed, App& app) mutable {
                                    std::optional<Entity<T>> self = weak.upgrade();
                                    if (!self)
                                      return false;
                                    app.update_entity(*self, [&](T& state, Context<T>& cx) {
                                      f(state, std::move(observed), cx);
                                    });
                                    return true;
                                  });
  }

  // `f(T&, Context<T>&)` on each notification of the entity itself.
  template <class F>
  Subscription observe_self(F&& f) const {
    return observe(entity(), [f = std::forward<F>(f)](T& state, Entity<T>, Context<T>& cx) mutable { f(state, cx); });
  }

  // `f(T&, Context<T>&)` after each change of the global G.
  template <class G, class F>
  Subscription observe_global(F&& f) const {
    return m_app.observe_global<G>([weak = m_entity, f = std::forward<F>(f)](App& app) mutable {
      std::optional<Entity<T>> self = weak.upgrade();
      if (!self)
        return false;
      app.update_entity(*self, [&](T& state, Context<T>& cx) { f(state, cx); });
      return true;
    });
  }

  // Active at once: `f(T&, App&)` once, with the released state, when the
  // entity is released.
  template <class F>
  Subscription on_release(F&& f) const {
    auto [subscription, activate] = m_app.m_release_listeners.insert(
        entity_id(), [f = std::forward<F>(f)](AnyBox& state, App& app) mutable {
          T* value = state.downcast<T>();
          if (!value)
            fatal("invalid entity type");
          f(*value, app);
        });
    activate();
    return std::move(subscription);
  }

  // Active at once: when the application quits, `f(T&, Context<T>&)` runs
  // in an update of the entity and its task is awaited (see
  // `App::on_app_quit`).
  template <class F>
  Subscription on_app_quit(F&& f) const {
    return m_app.on_app_quit([weak = m_entity, f = std::forward<F>(f)](App& app) mutable -> Task<void> {
      std::optional<Entity<T>> self = weak.upgrade();
      if (!self)
        return Task<void>::ready();
      return app.update_entity(*self, [&](T& state, Context<T>& cx) -> Task<void> { return f(state, cx); });
    });
  }

  // A callback for elements: `(const E&, Window&, App&)` runs `f(T&, const
  // E&, Window&, Context<T>&)` in an update of the entity while it lives,
  // and does nothing after.
  template <class E, class F>
  auto listener(F&& f) const {
    return [weak = m_entity, f = std::forward<F>(f)](const E& event, Window& window, App& app) mutable {
      std::optional<Entity<T>> self = weak.upgrade();
      if (!self)
        return;
      app.update_entity(*self, [&](T& state, Context<T>& cx) { f(state, event, window, cx); });
    };
  }

  // A callback for elements that returns what `f(T&, E, Window&,
  // Context<T>&)` returns; it holds the entity strongly.
  template <class E, class F>
  auto processor(F&& f) const {
    return [entity = entity(), f = std::forward<F>(f)](E event, Window& window, App& app) mutable {
      return app.update_entity(
          entity, [&](T& state, Context<T>& cx) { return f(state, std::move(event), window, cx); });
    };
  }

  // The entity's window becomes `window` unless it has one; then `f(T&,
  // Window&, Context<T>&)` runs after the current effects, in that window
  // and an update of the entity. Skipped when the entity or window is gone.
  template <class F>
  void defer_in(Window& window, F&& f) const {
    m_app.ensure_window(entity_id(), App::window_id_of(window));
    m_app.defer([weak = m_entity, f = std::forward<F>(f)](App& app) mutable {
      std::optional<Entity<T>> self = weak.upgrade();
      if (!self)
        return;
      auto found = app.m_entity_windows.find(self->entity_id());
      if (found == app.m_entity_windows.end())
        return;
      static_cast<void>(app.with_window(found->second, [&](Window& window, App& app) {
        app.update_entity(*self, [&](T& state, Context<T>& cx) { f(state, window, cx); });
      }));
    });
  }

  // `f(T&, Window&, Context<T>&)` in an update of the entity when `window`'s
  // next frame begins. The callback holds the entity, so it runs even if
  // every other handle went meanwhile.
  template <class F>
  void on_next_frame(Window& window, F&& f) const {
    fendrel::on_next_frame(window, [self = entity(), f = std::forward<F>(f)](Window& window, App& app) mutable {
      app.update_entity(self, [&](T& state, Context<T>& cx) { f(state, window, cx); });
    });
  }

  // As `subscribe`, run inside the entity's window (`window` becomes its
  // window unless it has one); skipped, the subscription kept, while it has
  // no open window.
  template <class E, class U, class F>
  Subscription subscribe_in(const Entity<U>& emitter, Window& window, F&& f) const {
    m_app.ensure_window(entity_id(), App::window_id_of(window));
    return m_app.subscribe_internal<E>(
        emitter, [weak = m_entity, f = std::forward<F>(f)](Entity<U> emitter, const E& event, App& app) mutable {
          std::optional<Entity<T>> self = weak.upgrade();
          if (!self)
            return false;
          auto found = app.m_entity_windows.find(self->entity_id());
          if (found == app.m_entity_windows.end())
            return true;
          static_cast<void>(app.with_window(found->second, [&](Window& window, App& app) {
            app.update_entity(*self, [&](T& state, Context<T>& cx) { f(state, emitter, event, window, cx); });
          }));
          return true;
        });
  }

  // As `observe`, run inside the entity's window.
  template <class U, class F>
  Subscription observe_in(const Entity<U>& observed, Window& window, F&& f) const {
    m_app.ensure_window(entity_id(), App::window_id_of(window));
    return m_app.observe_internal(
        observed, [weak = m_entity, f = std::forward<F>(f)](Entity<U> observed, App& app) mutable {
          std::optional<Entity<T>> self = weak.upgrade();
          if (!self)
            return false;
          auto found = app.m_entity_windows.find(self->entity_id());
          if (found == app.m_entity_windows.end())
            return true;
          static_cast<void>(app.with_window(found->second, [&](Window& window, App& app) {
            app.update_entity(*self, [&](T& state, Context<T>& cx) { f(state, observed, window, cx); });
          }));
          return true;
        });
  }

  // Window observers on behalf of the entity, active at once: `f(T&,
  // Window&, Context<T>&)` runs in an update of the entity on each change of
  // `window`'s active status, bounds, appearance or title-bar button layout
  // (the visibility form gets `f(T&, WindowVisibility, Window&,
  // Context<T>&)`). Once the entity is released the observer is not called
  // and leaves the set at the next change; dropping the subscription
  // removes it at once.
  template <class F>
  Subscription observe_window_activation(Window& window, F&& f) const {
    return observe_window_state(window, WindowStateChange::Activation, window_observer(std::forward<F>(f)));
  }
  template <class F>
  Subscription observe_window_bounds(Window& window, F&& f) const {
    return observe_window_state(window, WindowStateChange::Bounds, window_observer(std::forward<F>(f)));
  }
  template <class F>
  Subscription observe_window_appearance(Window& window, F&& f) const {
    return observe_window_state(window, WindowStateChange::Appearance, window_observer(std::forward<F>(f)));
  }
  template <class F>
  Subscription observe_window_button_layout(Window& window, F&& f) const {
    return observe_window_state(window, WindowStateChange::ButtonLayout, window_observer(std::forward<F>(f)));
  }
  template <class F>
  Subscription observe_window_visibility(Window& window, F&& f) const {
    return fendrel::observe_window_visibility(
        window, [weak = m_entity, f = std::forward<F>(f)](WindowVisibility visibility, Window& observed,
                                                          App& app) mutable {
          std::optional<Entity<T>> self = weak.upgrade();
          if (!self)
            return false;
          app.update_entity(*self, [&](T& state, Context<T>& cx) { f(state, visibility, observed, cx); });
          return true;
        });
  }

  // `f(T&, Window&, Context<T>&)` in an update of the entity each time a
  // draw of `window` makes `handle`'s element the focused one (`on_focus`)
  // or takes the focus from it (`on_blur`); deactivating the window takes
  // the focus from it, activating the window again gives it back. Heard
  // from the next effect flush on. Ends when the subscription is dropped or
  // the entity is released.
  template <class F>
  Subscription on_focus(const FocusHandle& handle, Window& window, F&& f) const {
    return observe_focus_transition(window, handle.id(), FocusTransition::Gained,
                                    window_observer(std::forward<F>(f)), m_app);
  }
  template <class F>
  Subscription on_blur(const FocusHandle& handle, Window& window, F&& f) const {
    return observe_focus_transition(window, handle.id(), FocusTransition::Lost, window_observer(std::forward<F>(f)),
                                    m_app);
  }

  // `f(WeakEntity<T>, AsyncApp&)`'s task on the main thread; dropping the
  // handle cancels it. Defined in fendrel/app/async_context.h.
  template <class F>
  auto spawn(F&& f, std::source_location location = std::source_location::current()) const;
  // The same with an `AsyncWindowContext` of `window`.
  template <class F>
  auto spawn_in(const Window& window, F&& f, std::source_location location = std::source_location::current()) const;

 private:
  // The observer of a window set that runs `f(T&, Window&, Context<T>&)`
  // while the entity lives and asks to leave once it is gone.
  template <class F>
  WindowStateObserver window_observer(F&& f) const {
    return [weak = m_entity, f = std::forward<F>(f)](Window& window, App& app) mutable {
      std::optional<Entity<T>> self = weak.upgrade();
      if (!self)
        return false;
      app.update_entity(*self, [&](T& state, Context<T>& cx) { f(state, window, cx); });
      return true;
    };
  }

  App& m_app;
  WeakEntity<T> m_entity;
};

// ---------------------------------------------------------------------------
// App's template members

template <class F>
decltype(auto) App::update(F&& f) {
  ++m_pending_updates;
  struct Finish {
    App& app;
    ~Finish() noexcept(false) {
      if (std::uncaught_exceptions() == 0)
        app.finish_update();
    }
  } finish{*this};
  return std::forward<F>(f)(*this);
}

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
  ++m_pending_updates;
  Slot<T> slot = m_entities.reserve<T>();
  T state = [&] {
    Context<T> cx(*this, slot.downgrade());
    return std::forward<F>(build)(cx);
  }();
  push_effect(EntityCreatedEffect{slot.entity().any(), TypeId::of<T>(), current_window()});
  Entity<T> entity = m_entities.insert(std::move(slot), std::move(state));
  finish_update();
  return entity;
}

template <class T, class F>
decltype(auto) App::update_entity(const Entity<T>& entity, F&& f) {
  using R = std::invoke_result_t<F&, T&, Context<T>&>;
  detail::ResultSlot<R> result;
  update_entity_erased(entity.any(), type_name<T>(), [&](AnyBox& state, App& app) {
    T* value = state.downcast<T>();
    if (!value)
      fatal("invalid entity type");
    Context<T> cx(app, entity.downgrade());
    result.fill([&]() -> R { return f(*value, cx); });
  });
  return result.take();
}

template <class T, class F>
Subscription App::observe_internal(const Entity<T>& entity, F&& f) {
  return new_observer(entity.entity_id(), [weak = entity.downgrade(), f = std::forward<F>(f)](App& app) mutable {
    std::optional<Entity<T>> strong = weak.upgrade();
    if (!strong)
      return false;
    return static_cast<bool>(f(std::move(*strong), app));
  });
}

template <class T, class F>
Subscription App::observe(const Entity<T>& entity, F&& f) {
  return observe_internal(entity, [f = std::forward<F>(f)](Entity<T> entity, App& app) mutable {
    f(std::move(entity), app);
    return true;
  });
}

template <class E, class T, class F>
Subscription App::subscribe_internal(const Entity<T>& entity, F&& f) {
  EventCallback callback = [weak = entity.downgrade(), f = std::forward<F>(f)](TypeId event_type, const void* event,
                                                                               App& app) mutable {
    if (event_type != TypeId::of<E>())
      fatal("invalid event type");
    std::optional<Entity<T>> strong = weak.upgrade();
    if (!strong)
      return false;
    return static_cast<bool>(f(std::move(*strong), *static_cast<const E*>(event), app));
  };
  return new_subscription(entity.entity_id(), EventSubscriber{TypeId::of<E>(), std::move(callback)});
}

template <class E, class T, class F>
Subscription App::subscribe(const Entity<T>& entity, F&& f) {
  return subscribe_internal<E>(entity, [f = std::forward<F>(f)](Entity<T> entity, const E& event, App& app) mutable {
    f(std::move(entity), event, app);
    return true;
  });
}

template <class G, class F>
Subscription App::observe_global(F&& f) {
  auto [subscription, activate] = m_global_observers.insert(TypeId::of<G>(), Observer(std::forward<F>(f)));
  push_effect(DeferEffect{[activate = std::move(activate)](App&) mutable { activate(); }});
  return std::move(subscription);
}

template <class G>
void App::set_global(G value) {
  const TypeId type = TypeId::of<G>();
  push_effect(NotifyGlobalObserversEffect{type});
  std::unique_ptr<AnyBox> previous =
      std::exchange(m_globals[type], std::make_unique<Boxed<G>>(std::in_place, std::move(value)));
  // The previous value is released after the new one is in place.
}

template <class G>
const G& App::global() const {
  auto found = m_globals.find(TypeId::of<G>());
  if (found == m_globals.end())
    missing_global("no state of type " + type_name<G>() + " exists");
  return *found->second->template downcast<G>();
}

template <class G>
G& App::global_mut() {
  AnyBox* box = global_box(TypeId::of<G>());
  if (!box)
    missing_global("no state of type " + type_name<G>() + " exists");
  return *box->downcast<G>();
}

template <class G>
G& App::default_global() {
  AnyBox* box = global_box(TypeId::of<G>());
  if (!box) {
    auto& stored = m_globals[TypeId::of<G>()];
    stored = std::make_unique<Boxed<G>>(std::in_place);
    box = stored.get();
  }
  return *box->downcast<G>();
}

template <class G>
G App::remove_global() {
  const TypeId type = TypeId::of<G>();
  push_effect(NotifyGlobalObserversEffect{type});
  auto found = m_globals.find(type);
  if (found == m_globals.end())
    missing_global("no global added for " + type_name<G>());
  std::unique_ptr<AnyBox> box = std::move(found->second);
  m_globals.erase(found);
  return static_cast<Boxed<G>&>(*box).take();
}

template <class F>
auto App::update_window_id(WindowId id, F&& f) -> base::Result<std::invoke_result_t<F&, AnyView&, Window&, App&>> {
  using R = std::invoke_result_t<F&, AnyView&, Window&, App&>;
  detail::ResultSlot<R> result;
  bool ran = false;
  update_window_erased(id, [&](AnyView* root, Window* window, App& app) {
    if (!window) {
      result.reset();
      return;
    }
    if (ran)
      return;
    ran = true;
    result.fill([&]() -> R { return f(*root, *window, app); });
  });
  if (!result.filled())
    return base::failure("window not found");
  if constexpr (std::is_void_v<R>)
    return {};
  else
    return result.take();
}

template <class F>
auto App::with_window(WindowId id, F&& f) {
  using R = std::invoke_result_t<F&, Window&, App&>;
  if constexpr (std::is_void_v<R>) {
    base::Result<void> result =
        update_window_id(id, [&](AnyView&, Window& window, App& app) { f(window, app); });
    return result.has_value();
  } else {
    base::Result<R> result = update_window_id(id, [&](AnyView&, Window& window, App& app) { return f(window, app); });
    if (!result)
      return std::optional<R>();
    return std::optional<R>(std::move(*result));
  }
}

// ---------------------------------------------------------------------------
// Entity handles' operations through the application

template <class T>
const T& Entity<T>::read(const App& app) const {
  return app.read_entity(*this);
}

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& f) const {
  return app.update_entity(*this, std::forward<F>(f));
}

}  // namespace fendrel

#include "fendrel/app/async_context.h"

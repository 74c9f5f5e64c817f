// The update cycle: the effect queue, update scopes, entity updates, and the
// flush that releases dropped entities and focus ids, applies the effects in
// order and asks for frames at its end.
#include "fendrel/app/app.h"

#include <utility>

#include "fendrel/window/window.h"

namespace fendrel {

void App::push_effect(Effect effect) {
  if (const auto* notify = std::get_if<NotifyEffect>(&effect)) {
    if (!m_pending_notifications.insert(notify->emitter))
      return;
  } else if (const auto* global = std::get_if<NotifyGlobalObserversEffect>(&effect)) {
    if (!m_pending_global_notifications.insert(global->global_type).second)
      return;
  }
  m_pending_effects.push_back(std::move(effect));
}

void App::defer(MoveOnlyFunction<void(App&)> callback) {
  push_effect(DeferEffect{std::move(callback)});
}

void App::finish_update() {
  m_thread_checker.check();
  if (m_pending_updates == 1 && !m_flushing_effects) {
    m_flushing_effects = true;
    flush_effects();
    m_flushing_effects = false;
  }
  --m_pending_updates;
}

void App::update_entity_erased(const AnyEntity& entity, std::string_view type_name,
                               FunctionRef<void(AnyBox&, App&)> f) {
  ++m_pending_updates;
  const EntityId id = entity.entity_id();
  LeaseInner lease = m_entities.lease_inner(id);
  if (!lease)
    double_lease_panic("update", type_name);
  f(lease.state(), *this);
  m_entities.end_lease_inner(id, std::move(lease));
  finish_update();
}

Subscription App::register_deferred(SubscriberSet<EntityId, Observer>& set, EntityId key, Observer observer) {
  auto [subscription, activate] = set.insert(key, std::move(observer));
  push_effect(DeferEffect{[activate = std::move(activate)](App&) mutable { activate(); }});
  return std::move(subscription);
}

Subscription App::new_observer(EntityId entity, Observer observer) {
  return register_deferred(m_observers, entity, std::move(observer));
}

Subscription App::new_subscription(EntityId emitter, EventSubscriber subscriber) {
  auto [subscription, activate] = m_event_listeners.insert(emitter, std::move(subscriber));
  push_effect(DeferEffect{[activate = std::move(activate)](App&) mutable { activate(); }});
  return std::move(subscription);
}

void App::flush_effects() {
  for (;;) {
    release_dropped_entities();
    release_dropped_focus_handles();
    if (m_pending_effects.empty())
      break;
    Effect effect = m_pending_effects.pop_front();
    apply(effect);
  }

  // Scheduling a frame only marks the platform window, so the windows are
  // visited in place rather than through a copy of their keys.
  m_windows.for_each([](WindowId, std::optional<std::unique_ptr<Window>>& slot) {
    if (slot && slot->get()->needs_frame())
      slot->get()->platform_window().schedule_frame();
  });
  m_event_arena->clear();
  clear_fallback_element_arena_if_unused();
}

void App::release_dropped_entities() {
  for (;;) {
    std::vector<std::pair<EntityId, std::unique_ptr<AnyBox>>> released = m_entities.take_dropped();
    if (released.empty())
      return;
    for (auto& [id, state] : released) {
      // Observers and event listeners go uncalled.
      static_cast<void>(m_observers.remove(id));
      static_cast<void>(m_event_listeners.remove(id));
      m_window_invalidators_by_entity.erase(id);
      m_entity_windows.erase(id);
      for (ReleaseListener& listener : m_release_listeners.remove(id))
        listener(*state, *this);
      state.reset();
    }
  }
}

// The focus table's lock is held only to find the unused ids and to free
// each slot, never while windows are updated: a window update may make or
// drop focus handles, which take the lock themselves.
void App::release_dropped_focus_handles() {
  if (!m_focus_handles->may_have_unused())
    return;
  std::shared_ptr<FocusMap> focus_handles = m_focus_handles;
  const std::vector<FocusId> unused = focus_handles->unused_ids();
  for (FocusId focus_id : unused) {
    for (const AnyWindowHandle& window : windows()) {
      update_window_erased(window.id, [&](AnyView*, Window* lent, App&) {
        if (!lent || lent->focused() != focus_id)
          return;
        lent->clear_pending_keystrokes();
        lent->blur();
      });
    }
    focus_handles->release_if_unused(focus_id);
  }
}

// The application's own sets are walked in place, not through a copy of
// their handles: nothing a callback does can release the application while
// it flushes (the callback runs inside its borrow).
void App::apply(Effect& effect) {
  std::visit(
      [&](auto& applied) {
        using E = std::decay_t<decltype(applied)>;
        if constexpr (std::is_same_v<E, NotifyEffect>) {
          m_pending_notifications.erase(applied.emitter);
          m_observers.retain(applied.emitter, [&](Observer& observer) { return observer(*this); });
        } else if constexpr (std::is_same_v<E, EmitEffect>) {
          const void* event = applied.event.pointer();
          m_event_listeners.retain(applied.emitter, [&](EventSubscriber& subscriber) {
            if (subscriber.event_type != applied.event_type)
              return true;
            return subscriber.callback(applied.event_type, event, *this);
          });
        } else if constexpr (std::is_same_v<E, RefreshWindowsEffect>) {
          for (WindowId id : m_windows.keys()) {
            std::optional<std::unique_ptr<Window>>* slot = m_windows.get(id);
            if (slot && *slot)
              (**slot)->mark_refreshing();
          }
        } else if constexpr (std::is_same_v<E, NotifyGlobalObserversEffect>) {
          m_pending_global_notifications.erase(applied.global_type);
          m_global_observers.retain(applied.global_type, [&](Observer& observer) { return observer(*this); });
        } else if constexpr (std::is_same_v<E, DeferEffect>) {
          auto callback = std::move(applied.callback);
          callback(*this);
        } else if constexpr (std::is_same_v<E, EntityCreatedEffect>) {
          apply_entity_created(applied);
        }
      },
      effect);
}

void App::apply_entity_created(EntityCreatedEffect& effect) {
  if (effect.window)
    m_entity_windows[effect.entity.entity_id()] = *effect.window;
  SubscriberSet<TypeId, NewEntityObserver> observers = m_new_entity_observers;
  observers.retain(effect.entity_type, [&](NewEntityObserver& observer) {
    if (!effect.window) {
      observer(AnyEntity(effect.entity), nullptr, *this);
      return true;
    }
    // A window closed by the update that made the entity: its observers
    // hear of the entity without a window.
    bool lent = false;
    update_window_erased(*effect.window, [&](AnyView*, Window* window, App& app) {
      if (!window || lent)
        return;
      lent = true;
      observer(AnyEntity(effect.entity), window, app);
    });
    if (!lent)
      observer(AnyEntity(effect.entity), nullptr, *this);
    return true;
  });
}

}  // namespace fendrel

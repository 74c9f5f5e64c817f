// The window table: loans of windows for one update, closing, and the render
// tracking that lets a notification reach exactly the windows that drew an
// entity.
#include "fendrel/app/app.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/util/frame_trace.h"
#include "fendrel/window/window.h"

namespace fendrel {

// Lends windows out of the table and tracks which entities each one drew. A loan moves the window
// out of its slot for the length of a callback, so the slot is empty meanwhile and a nested
// request for the same window finds none. Opening and lending both raise m_pending_updates and
// normally end in finish_update. Rendering is recorded in two directions, from window to entities
// and from entity to invalidators; notify reads both, and closing a window clears its share of
// them.
base::Result<AnyWindowHandle> App::open_window(WindowOptions options,
                                               MoveOnlyFunction<AnyView(Window&, App&)> build_root) {
  ++m_pending_updates;
  struct Finish {
    App& app;
    // Covers the failed and the successful return alike, but does nothing while an exception
    // unwinds; noexcept(false) lets an exception from finish_update reach the caller instead of
    // terminating the program.
    ~Finish() noexcept(false) {
      if (std::uncaught_exceptions() == 0)
        app.finish_update();
    }
  } finish{*this};
  // The id is needed before the window exists, so an empty slot reserves it; until the window is
  // stored, has_window(id) is false.
  const WindowId id = m_windows.insert(std::nullopt);
  base::Result<std::unique_ptr<Window>> created =
      Window::create(AnyWindowHandle{id, TypeId::of<void>()}, std::move(options), *this);
  if (!created) {
    m_windows.remove(id);
    return std::unexpected(std::move(created).error());
  }
  std::unique_ptr<Window> window = std::move(*created);
  m_window_update_stack.push_back(id);
  AnyView root = build_root(*window, *this);
  m_window_update_stack.pop_back();
  window->set_root_view(std::move(root));
  const AnyWindowHandle handle = window->handle();
  *m_windows.get(id) = std::move(window);
  m_window_handles.emplace(id, handle);
  return handle;
}

// Null pointers tell f that the window is gone or already lent out. It can run twice: if the slot
// disappears during the loan, a second call with nulls follows the first, so f must accept both.
void App::update_window_erased(WindowId id, WindowUpdate f) {
  ++m_pending_updates;
  std::optional<std::unique_ptr<Window>>* slot = m_windows.get(id);
  if (!slot || !*slot) {
    f(nullptr, nullptr, *this);
    finish_update();
    return;
  }
  std::unique_ptr<Window> window = std::move(**slot);
  // Moving from the pointer leaves the optional engaged with a null inside; the reset makes the
  // slot truly empty, which the check above and has_window rely on.
  slot->reset();
  if (!window->root_view())
    fatal("a window in the table has no root view");
  AnyView root = *window->root_view();
  m_window_update_stack.push_back(id);
  f(&root, window.get(), *this);
  if (!m_window_update_stack.empty())
    m_window_update_stack.pop_back();
  if (window->removed()) {
    close_window(id, std::move(window));
  } else if (std::optional<std::unique_ptr<Window>>* back = m_windows.get(id)) {
    *back = std::move(window);
  } else {
    window.reset();
    f(nullptr, nullptr, *this);
  }
  finish_update();
}

void App::close_window(WindowId id, std::unique_ptr<Window> window) {
  // A drag the window handed to the platform ends with it: nothing is left
  // to drop it on, and the platform's end of it would name a stale window.
  static_cast<void>(end_platform_drag(id));
  // Handle and slot go before the observers run, so windows() no longer lists the window when they
  // are called.
  m_window_handles.erase(id);
  m_windows.remove(id);
  if (auto tracked = m_tracked_entities.extract(id)) {
    for (EntityId entity : tracked.mapped()) {
      if (auto invalidators = m_window_invalidators_by_entity.find(entity);
          invalidators != m_window_invalidators_by_entity.end())
        invalidators->second.erase(id);
      // Another window may have drawn the entity since and become its recorded window; that entry
      // stays.
      if (auto found = m_entity_windows.find(entity); found != m_entity_windows.end() && found->second == id)
        m_entity_windows.erase(found);
    }
  }
  SubscriberSet<Unit, WindowClosedObserver> observers = m_window_closed_observers;
  observers.retain(Unit{}, [&](WindowClosedObserver& observer) {
    observer(*this, id);
    return true;
  });
  // Asked after the observers, so a window that one of them opened prevents the quit.
  if (m_quit_mode != 2 && m_windows.empty())
    m_platform->quit();
  window.reset();
}

bool App::has_window(WindowId id) const {
  const std::optional<std::unique_ptr<Window>>* slot = m_windows.get(id);
  return slot != nullptr && slot->has_value();
}

std::vector<AnyWindowHandle> App::windows() const {
  std::vector<AnyWindowHandle> handles;
  for (WindowId id : m_windows.keys()) {
    if (auto found = m_window_handles.find(id); found != m_window_handles.end())
      handles.push_back(found->second);
  }
  return handles;
}

void App::notify(EntityId entity, std::source_location where, std::string_view entity_type) {
  auto entry = m_window_invalidators_by_entity.find(entity);
  if (entry == m_window_invalidators_by_entity.end() || entry->second.empty()) {
    push_effect(NotifyEffect{entity});
    return;
  }
  // The entity's map is taken out while the invalidators run, so that they
  // may notify (and so reach this map) themselves.
  std::unordered_map<WindowId, WindowInvalidator> taken = std::move(entry->second);
  entry->second.clear();
  std::vector<WindowInvalidator> invalidators;
  invalidators.reserve(2);
  for (const auto& [window, invalidator] : taken) {
    auto tracked = m_tracked_entities.find(window);
    // An invalidator counts only if its window's latest recorded set still holds the entity; with
    // none left, the notification goes through the effect queue.
    if (tracked != m_tracked_entities.end() && tracked->second.contains(entity))
      invalidators.push_back(invalidator);
  }
  if (invalidators.empty())
    push_effect(NotifyEffect{entity});
  if (frame_trace_enabled() && !invalidators.empty()) {
    const std::string request = fmt::format("notify of entity {}{}{} at {}", debug_string(entity),
                                            entity_type.empty() ? "" : " ", entity_type, frame_request_site(where));
    for (const WindowInvalidator& invalidator : invalidators)
      invalidator.note_request(request);
  }
  for (const WindowInvalidator& invalidator : invalidators)
    invalidator.invalidate_view(entity, *this);
  // A fresh lookup, because an invalidator may have inserted into the map and made the earlier
  // iterator invalid.
  m_window_invalidators_by_entity[entity] = std::move(taken);
}

// Replaces the window's recorded set: going from {1, 2} to {2, 3}, entity 1 loses this window's
// invalidator, 2 has its own overwritten and 3 gains one. Entity 1 keeps its entry in
// m_entity_windows.
void App::record_entities_accessed(AnyWindowHandle window, WindowInvalidator invalidator,
                                   const EntityMap::IdSet& accessed) {
  EntityIdSet previous = std::move(m_tracked_entities[window.id]);
  for (EntityId entity : previous) {
    // An entity read again keeps its entry, overwritten below in place.
    if (accessed.contains(entity))
      continue;
    if (auto found = m_window_invalidators_by_entity.find(entity); found != m_window_invalidators_by_entity.end())
      found->second.erase(window.id);
  }
  for (EntityId entity : accessed) {
    m_window_invalidators_by_entity[entity].insert_or_assign(window.id, invalidator);
    m_entity_windows.insert_or_assign(entity, window.id);
  }
  previous.clear();
  for (EntityId entity : accessed)
    previous.insert(entity);
  m_tracked_entities[window.id] = std::move(previous);
}

// Keeps a window already recorded for the entity, where assign_window replaces it.
void App::ensure_window(EntityId entity, WindowId window) { m_entity_windows.try_emplace(entity, window); }

void App::assign_window(EntityId entity, WindowId window) { m_entity_windows.insert_or_assign(entity, window); }

std::optional<AnyWindowHandle> App::entity_window(EntityId entity) const {
  auto found = m_entity_windows.find(entity);
  if (found == m_entity_windows.end())
    return std::nullopt;
  // The recorded window may have closed since, in which case its handle is gone and the entity has
  // no window.
  auto handle = m_window_handles.find(found->second);
  if (handle == m_window_handles.end())
    return std::nullopt;
  return handle->second;
}

Subscription App::on_window_closed(WindowClosedObserver observer) {
  auto [subscription, activate] = m_window_closed_observers.insert(Unit{}, std::move(observer));
  activate();
  return std::move(subscription);
}

Subscription App::on_keyboard_layout_change(Observer observer) {
  auto [subscription, activate] = m_keyboard_layout_observers.insert(Unit{}, std::move(observer));
  activate();
  return std::move(subscription);
}

void App::walk_unit_observers(SubscriberSet<Unit, Observer>& set) {
  SubscriberSet<Unit, Observer> walked = set;
  walked.retain(Unit{}, [&](Observer& observer) { return observer(*this); });
}

void App::on_keyboard_layout_changed() {
  // Layout and mapper are refreshed first, so that the observers already find the new ones.
  m_keyboard_layout = m_platform->keyboard_layout();
  m_keyboard_mapper = m_platform->keyboard_mapper();
  walk_unit_observers(m_keyboard_layout_observers);
}

}  // namespace fendrel

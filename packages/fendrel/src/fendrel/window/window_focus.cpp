// Focus movement through the tab order, the containment questions views ask
// about the focus, the focus and blur listeners a draw runs, and the
// per-element focus observers built over them.
#include <memory>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel/window/window_observers.h"

namespace fendrel {

namespace {

// What the window's listener and the subscription share. The observer is
// taken out while it runs, so that dropping its own subscription from inside
// it never destroys the callback that is running.
struct FocusTransitionCell {
  WindowStateObserver observer;
  bool dropped = false;
};

bool is_focused_in(const std::vector<FocusId>& path, FocusId id) { return !path.empty() && path.back() == id; }

}  // namespace

Subscription observe_focus_transition(Window& window, FocusId id, FocusTransition transition,
                                      WindowStateObserver observer) {
  auto cell = std::make_shared<FocusTransitionCell>();
  cell->observer = std::move(observer);
  window.on_focus_changed([cell, id, transition](const Window::FocusEvent& event, Window& window, App& app) {
    if (cell->dropped)
      return false;
    const bool before = is_focused_in(event.previous_focus_path, id);
    const bool after = is_focused_in(event.current_focus_path, id);
    const bool moved = transition == FocusTransition::Gained ? !before && after : before && !after;
    if (!moved)
      return true;
    WindowStateObserver running = std::move(cell->observer);
    const bool keep = running(window, app);
    if (!keep || cell->dropped) {
      cell->dropped = true;
      return false;
    }
    cell->observer = std::move(running);
    return true;
  });
  return Subscription([cell]() {
    cell->dropped = true;
    cell->observer = nullptr;
  });
}

void Window::focus_next() {
  if (!m_focus_enabled)
    return;
  if (std::optional<FocusHandle> handle = m_rendered_frame.tab_stops.next(m_focus))
    focus(*handle);
}

void Window::focus_prev() {
  if (!m_focus_enabled)
    return;
  if (std::optional<FocusHandle> handle = m_rendered_frame.tab_stops.prev(m_focus))
    focus(*handle);
}

std::vector<FocusId> Window::focus_path() const {
  return m_focus ? m_rendered_frame.dispatch_tree.focus_path(*m_focus) : std::vector<FocusId>{};
}

bool Window::contains_focused(FocusId id, App& app) const {
  if (!m_focus || !FocusHandle::for_id(*m_focus, app.focus_handles()))
    return false;
  return m_rendered_frame.dispatch_tree.focus_contains(id, *m_focus);
}

bool Window::within_focused(FocusId id, App& app) const {
  if (!m_focus || !FocusHandle::for_id(*m_focus, app.focus_handles()))
    return false;
  return m_rendered_frame.dispatch_tree.focus_contains(*m_focus, id);
}

void Window::dispatch_focus_change(const std::vector<FocusId>& previous_path, bool previous_active, App& app) {
  const std::vector<FocusId> current_path = focus_path();
  const bool current_active = *m_active;
  if (previous_path == current_path && previous_active == current_active)
    return;
  if (!previous_path.empty() && current_path.empty()) {
    std::vector<WindowObserver> listeners = std::move(m_focus_lost_listeners);
    m_focus_lost_listeners.clear();
    std::vector<WindowObserver> kept;
    for (WindowObserver& listener : listeners) {
      if (listener(*this, app))
        kept.push_back(std::move(listener));
    }
    for (WindowObserver& added : m_focus_lost_listeners)
      kept.push_back(std::move(added));
    m_focus_lost_listeners = std::move(kept);
  }
  const FocusEvent event{previous_active ? previous_path : std::vector<FocusId>{},
                         current_active ? current_path : std::vector<FocusId>{}};
  std::vector<FocusListener> listeners = std::move(m_focus_listeners);
  m_focus_listeners.clear();
  std::vector<FocusListener> kept;
  for (FocusListener& listener : listeners) {
    if (listener(event, *this, app))
      kept.push_back(std::move(listener));
  }
  for (FocusListener& added : m_focus_listeners)
    kept.push_back(std::move(added));
  m_focus_listeners = std::move(kept);
}

}  // namespace fendrel

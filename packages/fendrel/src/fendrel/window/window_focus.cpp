// Focus movement through the tab order, the containment questions views ask
// about the focus, and the focus and blur listeners a draw runs.
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace fendrel {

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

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

bool is_focused_in(const std::vector<FocusId>& path, FocusId id) { return !path.empty() && path.back() == id; }

}  // namespace

Subscription observe_focus_transition(Window& window, FocusId id, FocusTransition transition,
                                      WindowStateObserver observer, App& app) {
  return window.on_focus_changed(
      [observer = std::move(observer), id, transition](const Window::FocusEvent& event, Window& window,
                                                       App& app) mutable {
        const bool before = is_focused_in(event.previous_focus_path, id);
        const bool after = is_focused_in(event.current_focus_path, id);
        const bool moved = transition == FocusTransition::Gained ? !before && after : before && !after;
        return !moved || observer(window, app);
      },
      app);
}

Subscription Window::on_focus_changed(FocusListener listener, App& app) {
  auto [subscription, activate] = m_focus_listeners.insert(std::monostate{}, std::move(listener));
  // Active from the next flush on: the focus change of a draw under way
  // (or of effects already queued) is not this listener's to hear.
  app.defer([activate = std::move(activate)](App&) mutable { activate(); });
  return std::move(subscription);
}

Subscription Window::on_focus_lost(WindowObserver listener) {
  auto [subscription, activate] = m_focus_lost_listeners.insert(std::monostate{}, std::move(listener));
  activate();
  return std::move(subscription);
}

void Window::focus_next() {
  if (!m_focus_enabled)
    return;
  if (std::optional<FocusHandle> handle = m_rendered_frame.tab_stops.next(m_focus)) {
    focus(*handle);
    m_focus_reveal.request();
  }
}

bool Window::focus_first_within(FocusId container) {
  if (!m_focus_enabled)
    return false;
  // The container's place in the order comes before its children's.
  const std::optional<FocusHandle> first = m_rendered_frame.tab_stops.next(container);
  if (!first || first->id() == container || !m_rendered_frame.dispatch_tree.focus_contains(container, first->id()))
    return false;
  focus(*first);
  return true;
}

void Window::focus_prev() {
  if (!m_focus_enabled)
    return;
  if (std::optional<FocusHandle> handle = m_rendered_frame.tab_stops.prev(m_focus)) {
    focus(*handle);
    m_focus_reveal.request();
  }
}

bool Window::focus_step_within(FocusId scope, bool forward) {
  if (!m_focus_enabled)
    return false;
  const TabStopMap& stops = m_rendered_frame.tab_stops;
  const DispatchTree& tree = m_rendered_frame.dispatch_tree;
  // Every stop is met once on the way round; the first inside the scope
  // after the focus is the one.
  std::optional<FocusId> at = m_focus;
  for (std::size_t left = stops.tab_stop_count(); left > 0; --left) {
    std::optional<FocusHandle> handle = forward ? stops.next(at) : stops.prev(at);
    if (!handle)
      return false;
    if (handle->id() != scope && tree.focus_contains(scope, handle->id())) {
      focus(*handle);
      // A step by the keys, as Tab is: the row it reaches comes into view.
      m_focus_reveal.request();
      return true;
    }
    at = handle->id();
  }
  return false;
}

bool Window::focus_next_within(FocusId scope) { return focus_step_within(scope, true); }

bool Window::focus_prev_within(FocusId scope) { return focus_step_within(scope, false); }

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

void Window::dispatch_focus_change(const std::vector<FocusId>& previous_path, bool previous_active,
                                   std::optional<FocusId>& focus_remembered, App& app) {
  const std::vector<FocusId> current_path = focus_path();
  const bool current_active = *m_active;
  if (previous_path == current_path && previous_active == current_active)
    return;
  if (!previous_path.empty() && current_path.empty()) {
    m_lost_focus_path = previous_path;
    // Fresh handles: a listener may close the window meanwhile.
    SubscriberSet<std::monostate, WindowObserver> lost = m_focus_lost_listeners;
    lost.retain(std::monostate{}, [&](WindowObserver& listener) { return listener(*this, app); });
    m_lost_focus_path.clear();
    focus_remembered = m_focus;
  }
  const FocusEvent event{previous_active ? previous_path : std::vector<FocusId>{},
                         current_active ? current_path : std::vector<FocusId>{}};
  SubscriberSet<std::monostate, FocusListener> listeners = m_focus_listeners;
  listeners.retain(std::monostate{}, [&](FocusListener& listener) { return listener(event, *this, app); });
}

}  // namespace fendrel

// A window's observer sets (bounds, appearance, title-bar button layout,
// visibility, activation) and the state changes that tell them.
#include "fendrel/window/window_observers.h"

#include <utility>
#include <variant>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// Registers `observer` active at once: these sets are told of platform
// reports, which no queued effect comes before.
template <class C>
Subscription insert_active(SubscriberSet<std::monostate, C>& set, C observer) {
  auto [subscription, activate] = set.insert(std::monostate{}, std::move(observer));
  activate();
  return std::move(subscription);
}

// Walks a fresh handle of the set, so that an observer may close the window
// or drop the last other handle meanwhile; a false answer unregisters.
template <class C, class... Args>
void tell(SubscriberSet<std::monostate, C> set, Args&... args) {
  set.retain(std::monostate{}, [&](C& observer) { return observer(args...); });
}

}  // namespace

Subscription observe_window_state(Window& window, WindowStateChange change, WindowStateObserver observer) {
  switch (change) {
    case WindowStateChange::Bounds:
      return window.observe_window_bounds(std::move(observer));
    case WindowStateChange::Appearance:
      return window.observe_window_appearance(std::move(observer));
    case WindowStateChange::ButtonLayout:
      return window.observe_window_button_layout(std::move(observer));
    case WindowStateChange::Activation:
      break;
  }
  return window.observe_window_activation(std::move(observer));
}

Subscription observe_window_visibility(Window& window, WindowVisibilityObserver observer) {
  return window.observe_window_visibility(std::move(observer));
}

void on_next_frame(Window& window, MoveOnlyFunction<void(Window&, App&)> callback, std::source_location where) {
  window.on_next_frame(
      [callback = std::move(callback)](Window& window, App& app) mutable { callback(window, app); }, where);
}

Subscription Window::observe_window_bounds(WindowStateObserver observer) {
  return insert_active(m_bounds_observers, std::move(observer));
}

Subscription Window::observe_window_appearance(WindowStateObserver observer) {
  return insert_active(m_appearance_observers, std::move(observer));
}

Subscription Window::observe_window_button_layout(WindowStateObserver observer) {
  return insert_active(m_button_layout_observers, std::move(observer));
}

Subscription Window::observe_window_visibility(WindowVisibilityObserver observer) {
  return insert_active(m_visibility_observers, std::move(observer));
}

Subscription Window::observe_window_activation(WindowStateObserver observer) {
  return insert_active(m_activation_observers, std::move(observer));
}

void Window::bounds_changed(App& app) {
  PlatformWindow& platform = *m_platform_window;
  m_scale_factor = platform.scale_factor() * m_zoom;
  const Size<Pixels> content = platform.content_size();
  m_viewport_size = {content.width / m_zoom, content.height / m_zoom};
  std::shared_ptr<PlatformDisplay> display = platform.display();
  m_display_id = display ? std::optional(display->id()) : std::nullopt;
  const Point<Pixels> mouse = platform.mouse_position();
  m_mouse_position = {mouse.x / m_zoom, mouse.y / m_zoom};
  refresh();
  tell(m_bounds_observers, *this, app);
}

void Window::appearance_changed(App& app) {
  m_appearance = m_platform_window->appearance();
  tell(m_appearance_observers, *this, app);
}

void Window::refresh_visibility(App& app) {
  // What the platform window says now, not what its callback carried.
  WindowVisibility visibility = m_platform_window->visibility();
  if (visibility == m_visibility)
    return;
  m_visibility = visibility;
  tell(m_visibility_observers, visibility, *this, app);
}

void Window::button_layout_changed(App& app) { tell(m_button_layout_observers, *this, app); }

void Window::active_status_changed(bool active, App& app) {
  *m_active = active;
  m_modifiers = m_platform_window->modifiers();
  m_capslock = m_platform_window->capslock();
  tell(m_activation_observers, *this, app);
  bounds_changed(app);
  refresh();
}

}  // namespace fendrel

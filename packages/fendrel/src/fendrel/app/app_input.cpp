// The application's side of keyboard input: the keymap and action registry,
// application-wide action listeners, dispatch to the active window, and the
// keystroke observers and interceptors.
#include <source_location>
#include <utility>

#include "fendrel/action/action_registry.h"
#include "fendrel/app/app.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {
// Routes actions and keystrokes for the whole application. An action goes to the platform's active
// window when there is one; otherwise the global listeners for its type run, first in the capture
// phase and then in the bubble phase, with m_propagate_event deciding after each listener whether
// the walk goes on. Keymap changes also queue a refresh of the windows, while keystroke observers
// and interceptors sit in two separate subscriber sets.
constexpr std::string_view k_app_target = "fendrel::app";
}  // namespace

std::shared_ptr<ActionRegistry> App::make_action_registry() {
  auto registry = std::make_shared<ActionRegistry>();
  register_fendrel_actions(*registry);
  return registry;
}

void App::register_actions(void (*register_kinds)(ActionRegistry&)) { register_kinds(*m_action_registry); }

void App::bind_keys(std::vector<KeyBinding> bindings) {
  m_keymap->borrow_mut()->add_bindings(std::move(bindings));
  // Straight onto the queue: every window redraws at the next flush, with
  // the new bindings in its shortcut labels.
  m_pending_effects.push_back(RefreshWindowsEffect{});
}

void App::clear_key_bindings() {
  m_keymap->borrow_mut()->clear();
  m_pending_effects.push_back(RefreshWindowsEffect{});
}

void App::add_global_action_listener(TypeId action_type, GlobalActionListener listener) {
  m_global_action_listeners[action_type].push_back(std::move(listener));
}

// Capture runs listeners in registration order, bubble in reverse: with A then B registered,
// capture calls A, B and bubble calls B, A.
void App::dispatch_global_action_listeners(const Action& action, DispatchPhase phase, BubbleStop bubble) {
  const TypeId type = action.type_id();
  auto found = m_global_action_listeners.find(type);
  if (found == m_global_action_listeners.end())
    return;
  // Taken out while they run, so that a listener may register more; those
  // join after the taken ones and wait for the next dispatch.
  std::vector<GlobalActionListener> listeners = std::move(found->second);
  m_global_action_listeners.erase(found);
  if (phase == DispatchPhase::Capture) {
    for (const GlobalActionListener& listener : listeners) {
      (*listener)(action, phase, *this);
      if (!m_propagate_event)
        break;
    }
  } else {
    for (auto listener = listeners.rbegin(); listener != listeners.rend(); ++listener) {
      // In this mode the flag is cleared ahead of each call, so a listener must set it back to
      // true for the next one to run.
      if (bubble == BubbleStop::BeforeEachListener)
        m_propagate_event = false;
      (**listener)(action, phase, *this);
      if (!m_propagate_event)
        break;
    }
  }
  if (auto added = m_global_action_listeners.find(type); added != m_global_action_listeners.end()) {
    for (GlobalActionListener& listener : added->second)
      listeners.push_back(std::move(listener));
  }
  // If C was registered while A and B ran, the list stored here is A, B, C, replacing the entry
  // whose elements were just moved out.
  m_global_action_listeners.insert_or_assign(type, std::move(listeners));
}

void App::dispatch_action(const Action& action, std::source_location where) {
  if (std::optional<WindowId> active = m_platform->active_window()) {
    base::Result<void> result = update_window_id(
        *active, [&](AnyView&, Window& window, App& app) { window.dispatch_action(action.boxed_clone(), app); });
    // A window that could not be updated is only logged, against the caller's location; the global
    // listeners are not tried in its place.
    if (!result)
      log_at(LogLevel::Error, k_app_target, result.error().message, where);
    return;
  }
  // An earlier dispatch may have left the flag false, which would end capture after its first
  // listener.
  m_propagate_event = true;
  dispatch_global_action_listeners(action, DispatchPhase::Capture);
  if (m_propagate_event)
    dispatch_global_action_listeners(action, DispatchPhase::Bubble, BubbleStop::WhenAListenerStopsIt);
}

bool App::is_action_available(const Action& action) {
  if (std::optional<WindowId> active = m_platform->active_window()) {
    base::Result<bool> available = update_window_id(
        *active, [&](AnyView&, Window& window, App& app) { return window.is_action_available(action, app); });
    // A failed update counts like a no from the window: both fall through to the global listeners.
    if (available && *available)
      return true;
  }
  return m_global_action_listeners.contains(action.type_id());
}

void App::clear_pending_keystrokes() {
  for (const AnyWindowHandle& handle : windows()) {
    // A window that is lent out is still listed by windows(); its update fails, and ignoring the
    // result just skips it.
    static_cast<void>(
        update_window_id(handle.id, [](AnyView&, Window& window, App&) { window.clear_pending_keystrokes(); }));
  }
}

Subscription App::observe_keystrokes(KeystrokeObserver observer) {
  auto [subscription, activate] = m_keystroke_observers.insert(Unit{}, std::move(observer));
  activate();
  // A structured binding is not moved implicitly on return, so the move is spelled out.
  return std::move(subscription);
}

Subscription App::intercept_keystrokes(KeystrokeObserver observer) {
  auto [subscription, activate] = m_keystroke_interceptors.insert(Unit{}, std::move(observer));
  activate();
  return std::move(subscription);
}

void App::dispatch_keystroke_observers(const KeystrokeEvent& event, Window& window, bool interceptors) {
  SubscriberSet<Unit, KeystrokeObserver> walked = interceptors ? m_keystroke_interceptors : m_keystroke_observers;
  walked.retain(Unit{}, [&](KeystrokeObserver& observer) { return observer(event, window, *this); });
}

}  // namespace fendrel

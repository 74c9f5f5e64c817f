// The window's component state: its registration as a root plugin, the
// lookups through the root, and the dialog, sheet and focused-input
// operations.
#include "fendrel_component/root/window_state.h"

#include <algorithm>
#include <string>

#include "fendrel/app/keystroke_event.h"
#include "fendrel/util/fatal.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "fendrel_base/tooltip/tooltip.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/notification/list.h"
#include "fendrel_component/tooltip/managed.h"
#include "fendrel_component/touch/window_overlay.h"

namespace fendrel_component::root {

using namespace fendrel;
using fendrel_base::text_selection::TextSelection;
using fendrel_base::text_selection::TextSelectionScopeId;
using fendrel_base::tooltip::TooltipOverlay;
using native_menu::fallback::FallbackMenuOverlay;

void missing_window_state() { fatal(std::string(k_missing_window_state)); }

WindowState::WindowState(Entity<notification::NotificationList> notifications, Entity<TooltipOverlay> tooltip_overlay,
                         Entity<FallbackMenuOverlay> native_menu_overlay, AnyView touch_selection_overlay)
    : m_notifications(std::move(notifications)),
      m_notification_list(AnyView(m_notifications)),
      m_tooltip_overlay(std::move(tooltip_overlay)),
      m_native_menu_overlay(std::move(native_menu_overlay)),
      m_touch_selection_overlay(std::move(touch_selection_overlay)) {}

WindowState WindowState::make(Window& window, Cx& cx) {
  // The slots in their order: the notification list, the tooltip overlay,
  // the fallback menu overlay and the touch-selection overlay.
  Entity<notification::NotificationList> notifications = cx.app().new_entity<notification::NotificationList>(
      [&](notification::NotificationList::Cx& lcx) { return notification::NotificationList::make(window, lcx); });
  Entity<TooltipOverlay> tooltip = cx.app().new_entity<TooltipOverlay>([](Context<TooltipOverlay>&) {
    return TooltipOverlay().with_renderer(tooltip::tooltip_renderer());
  });
  Entity<FallbackMenuOverlay> menu = cx.app().new_entity<FallbackMenuOverlay>([](Context<FallbackMenuOverlay>&) {
    return FallbackMenuOverlay();
  });
  Entity<touch::WindowTouchSelectionOverlay> touch_overlay = cx.app().new_entity<touch::WindowTouchSelectionOverlay>(
      [&](touch::WindowTouchSelectionOverlay::Cx& tcx) { return touch::WindowTouchSelectionOverlay::make(window, tcx); });
  WindowState state(std::move(notifications), std::move(tooltip), std::move(menu), AnyView(std::move(touch_overlay)));
  // A dialog the program opens by itself learns whether the user is typing
  // (`open_dialog_when_shown`): every key this window takes is counted
  // before its matching.
  state.m_key_watch = cx.app().intercept_keystrokes(
      [keys = state.m_keys, home = window.handle(), weak = cx.weak_entity()](const KeystrokeEvent& event,
                                                                             Window& target, App& app) {
        if (target.handle().id != home.id)
          return true;
        // Escape puts away a dialog the program opened that does not hold
        // the keys; it is no typing.
        if (event.keystroke.key == "escape" && !event.keystroke.modifiers.modified()) {
          std::optional<Entity<WindowState>> live = weak.upgrade();
          const std::vector<ActiveDialog>* open = live ? &app.read_entity(*live).m_active_dialogs : nullptr;
          if (open && !open->empty() && open->back().out_of_the_way) {
            app.update_entity(*live, [&](WindowState& s, Cx& scx) { s.close_dialog(target, scx); });
            app.set_propagate_event(false);
          }
          return true;
        }
        ++keys->count;
        keys->last = app.background_executor().now();
        return true;
      });
  return state;
}

void WindowState::push_notification(notification::Notification notification, Window& window, Cx& cx) {
  cx.app().update_entity(m_notifications, [&](notification::NotificationList& list, notification::NotificationList::Cx& lcx) {
    list.push(std::move(notification), window, lcx);
  });
  cx.notify();
}

void WindowState::remove_notification_type(TypeId type, Window& window, Cx& cx) {
  cx.app().update_entity(m_notifications, [&](notification::NotificationList& list, notification::NotificationList::Cx& lcx) {
    list.close_by_type(type, window, lcx);
  });
  cx.notify();
}

void WindowExt::push_notification(Window& window, App& app, notification::Notification notification) {
  WindowState::update(window, app, [&](WindowState& state, Window& window, WindowState::Cx& cx) {
    state.push_notification(std::move(notification), window, cx);
  });
}

void WindowExt::remove_notification_type(Window& window, App& app, TypeId type) {
  WindowState::update(window, app, [&](WindowState& state, Window& window, WindowState::Cx& cx) {
    state.remove_notification_type(type, window, cx);
  });
}

void WindowState::register_plugin(App& app) {
  fendrel_base::root::Root::register_plugin<WindowState>(app, &WindowState::make);
}

std::optional<Entity<WindowState>> WindowState::entity(const Window& window, const App& app) {
  const std::optional<AnyView>& view = window.root_view();
  if (!view)
    return std::nullopt;
  std::optional<Entity<fendrel_base::root::Root>> root = view->entity().downcast<fendrel_base::root::Root>();
  if (!root)
    return std::nullopt;
  return app.read_entity(*root).plugin<WindowState>();
}

const WindowState& WindowState::read(const Window& window, const App& app) {
  std::optional<Entity<WindowState>> state = entity(window, app);
  if (!state)
    missing_window_state();
  return app.read_entity(*state);
}

std::optional<Entity<TooltipOverlay>> WindowState::tooltip_overlay(const Window& window, const App& app) {
  std::optional<Entity<WindowState>> state = entity(window, app);
  if (!state)
    return std::nullopt;
  return app.read_entity(*state).m_tooltip_overlay;
}

std::optional<Entity<FallbackMenuOverlay>> WindowState::native_menu_overlay(const Window& window, const App& app) {
  std::optional<Entity<WindowState>> state = entity(window, app);
  if (!state)
    return std::nullopt;
  return app.read_entity(*state).m_native_menu_overlay;
}

// The window's focused element while it lives, weakly.
static std::optional<WeakFocusHandle> window_state_live_focus(const Window& window, App& app) {
  const std::optional<FocusId> focused = window.focused();
  if (!focused)
    return std::nullopt;
  std::optional<FocusHandle> handle = FocusHandle::for_id(*focused, app.focus_handles());
  if (!handle)
    return std::nullopt;
  return handle->downgrade();
}

// With nothing to give focus back to, a focus left on the layer that closed
// (`closed`) or on any element that is gone is taken away, so that the root
// takes it and keys keep reaching the window.
static void window_state_drop_dead_focus(FocusId closed, Window& window, App& app) {
  const std::optional<FocusId> focused = window.focused();
  if (!focused)
    return;
  if (*focused == closed || !FocusHandle::for_id(*focused, app.focus_handles()))
    window.blur();
}

void WindowState::push_dialog(DialogBuilder builder, bool focus_now, Window& window, Cx& cx) {
  App& app = cx.app();
  std::optional<WeakFocusHandle> previous = window_state_live_focus(window, app);
  if (m_pending_focus) {
    previous = std::move(m_pending_focus);
    m_pending_focus.reset();
  }
  FocusHandle focus(app.focus_handles());
  if (focus_now)
    window.focus(focus);
  const bool typing = m_keys->last && app.background_executor().now() - *m_keys->last < dialog::opening_duration();
  m_active_dialogs.push_back(ActiveDialog{std::move(previous), std::move(builder), TextSelectionScopeId::next(),
                                          std::move(focus), !focus_now, std::nullopt, m_keys->count, typing, !focus_now});
  TextSelection::clear(window, app);
  cx.notify();
}

void WindowState::open_dialog(DialogBuilder builder, Window& window, Cx& cx) {
  push_dialog(std::move(builder), true, window, cx);
}

void WindowState::open_dialog_when_shown(DialogBuilder builder, Window& window, Cx& cx) {
  push_dialog(std::move(builder), false, window, cx);
}

void WindowState::take_waiting_focus(FocusId dialog, Window& window, Cx& cx) {
  auto entry = std::find_if(m_active_dialogs.begin(), m_active_dialogs.end(),
                            [&](const ActiveDialog& open) { return open.focus_handle.id() == dialog; });
  if (entry == m_active_dialogs.end() || !entry->focus_waits)
    return;
  // Keys typed as it was asked or while it opened: the user types on where
  // they were.
  if (entry->typing_at_open || m_keys->count != entry->keys_at_open) {
    entry->focus_waits = false;
    cx.notify();
    return;
  }
  const Instant now = cx.app().background_executor().now();
  if (!entry->shown_at)
    entry->shown_at = now;
  if (now - *entry->shown_at < dialog::opening_duration()) {
    window.on_next_frame([weak = cx.weak_entity(), dialog](Window& w, App& a) {
      if (std::optional<Entity<WindowState>> live = weak.upgrade())
        a.update_entity(*live, [&](WindowState& s, Cx& scx) { s.take_waiting_focus(dialog, w, scx); });
    });
    return;
  }
  entry->focus_waits = false;
  entry->out_of_the_way = false;
  // Only the topmost dialog holds the keys; one opened over it since keeps
  // them, and this one's focus is what that one gives back.
  if (&*entry != &m_active_dialogs.back()) {
    if (entry + 1 != m_active_dialogs.end())
      (entry + 1)->previous_focus = entry->focus_handle.downgrade();
    return;
  }
  if (std::optional<WeakFocusHandle> live = window_state_live_focus(window, cx.app()))
    entry->previous_focus = std::move(live);
  window.focus(entry->focus_handle);
  cx.notify();
}

std::optional<FocusHandle> WindowState::close_dialog_internal(Window&, Cx&) {
  m_focused_input.reset();
  if (m_active_dialogs.empty())
    return std::nullopt;
  std::optional<WeakFocusHandle> previous = std::move(m_active_dialogs.back().previous_focus);
  m_active_dialogs.pop_back();
  if (!previous)
    return std::nullopt;
  return previous->upgrade();
}

void WindowState::close_dialog(Window& window, Cx& cx) {
  App& app = cx.app();
  const std::optional<FocusId> closed =
      m_active_dialogs.empty() ? std::nullopt : std::optional(m_active_dialogs.back().focus_handle.id());
  if (std::optional<FocusHandle> restore = close_dialog_internal(window, cx))
    window.focus(*restore);
  else if (closed)
    window_state_drop_dead_focus(*closed, window, app);
  TextSelection::clear(window, app);
  cx.notify();
}

void WindowState::defer_close_dialog(Window& window, Cx& cx) {
  App& app = cx.app();
  if (!m_active_dialogs.empty()) {
    const FocusId closed = m_active_dialogs.back().focus_handle.id();
    std::optional<FocusHandle> restore = close_dialog_internal(window, cx);
    std::optional<WeakFocusHandle> target;
    if (restore) {
      target = restore->downgrade();
      m_pending_focus = target;
    }
    // Right after the event being handled rather than after the closing
    // animation: until the focus is back, keys would reach no element. A
    // closed window drops the step; a released state makes it do nothing.
    window.defer(app, [weak = cx.weak_entity(), open = m_active_dialogs.size(), target = std::move(target),
                       closed](Window& window, App& app) mutable {
      std::optional<Entity<WindowState>> state = weak.upgrade();
      if (!state)
        return;
      app.update_entity(*state, [&](WindowState& s, Cx& cx) {
        s.finish_deferred_close(open, std::move(target), closed, window, cx);
      });
    });
  }
  TextSelection::clear(window, app);
  cx.notify();
}

void WindowState::finish_deferred_close(std::size_t open, std::optional<WeakFocusHandle> target, FocusId closed,
                                        Window& window, Cx& cx) {
  // The pending focus is this close's only while nothing opened or closed
  // since; in every case it is spent now.
  m_pending_focus.reset();
  if (m_active_dialogs.size() != open)
    return;
  std::optional<FocusHandle> restore = target ? target->upgrade() : std::nullopt;
  if (restore)
    window.focus(*restore);
  else
    window_state_drop_dead_focus(closed, window, cx.app());
}

void WindowState::open_sheet(SheetBuilder builder, sheet::SheetPlacement placement, Window& window, Cx& cx) {
  App& app = cx.app();
  std::optional<WeakFocusHandle> previous = window_state_live_focus(window, app);
  if (m_pending_focus) {
    previous = std::move(m_pending_focus);
    m_pending_focus.reset();
  }
  // A sheet that replaces another gives focus back where the first one
  // would have.
  if (m_active_sheet)
    previous = m_active_sheet->previous_focus;
  FocusHandle focus(app.focus_handles());
  window.focus(focus);
  m_active_sheet = ActiveSheet{std::move(previous), std::move(builder), TextSelectionScopeId::next(), std::move(focus),
                               placement};
  TextSelection::clear(window, app);
  cx.notify();
}

void WindowState::close_sheet(Window& window, Cx& cx) {
  App& app = cx.app();
  m_focused_input.reset();
  if (m_active_sheet) {
    const FocusId closed = m_active_sheet->focus_handle.id();
    std::optional<FocusHandle> restore =
        m_active_sheet->previous_focus ? m_active_sheet->previous_focus->upgrade() : std::nullopt;
    if (restore)
      window.focus(*restore);
    m_active_sheet.reset();
    if (!restore)
      window_state_drop_dead_focus(closed, window, app);
  }
  TextSelection::clear(window, app);
  cx.notify();
}

void WindowState::sync_focused_input(bool focused, input::AnyInputState state, Cx& cx) {
  // Every input reports on every frame it draws; a report that changes
  // nothing must not redraw, or the window would never stop drawing.
  if (focused) {
    if (m_focused_input == state)
      return;
    m_focused_input = std::move(state);
  } else {
    if (m_focused_input != state)
      return;
    m_focused_input.reset();
  }
  cx.notify();
}

void WindowExt::open_dialog(Window& window, App& app, DialogBuilder builder) {
  WindowState::update(window, app, [&](WindowState& state, Window& w, WindowState::Cx& cx) {
    state.open_dialog(std::move(builder), w, cx);
  });
}

void WindowExt::close_dialog(Window& window, App& app) {
  WindowState::update(window, app,
                      [](WindowState& state, Window& w, WindowState::Cx& cx) { state.close_dialog(w, cx); });
}

void WindowExt::open_sheet(Window& window, App& app, SheetBuilder builder, sheet::SheetPlacement placement) {
  WindowState::update(window, app, [&](WindowState& state, Window& w, WindowState::Cx& cx) {
    state.open_sheet(std::move(builder), placement, w, cx);
  });
}

void WindowExt::close_sheet(Window& window, App& app) {
  WindowState::update(window, app,
                      [](WindowState& state, Window& w, WindowState::Cx& cx) { state.close_sheet(w, cx); });
}

}  // namespace fendrel_component::root

#include "fendrel_base/popover/popover.h"

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/elements/div.h"
#include "fendrel/keymap/binding.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/view/view.h"
#include "fendrel/window/dismiss_event.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/focus_trap/focus_trap.h"

namespace fendrel_base::popover {

using namespace fendrel;
using actions::Cancel;
using actions::Confirm;

namespace {

// The listeners change the state outside any render; the view that drew the
// popover draws again for it.
void notify_view(const std::optional<EntityId>& view, App& app) {
  if (view)
    app.notify(*view);
}

}  // namespace

void PopoverState::transition_to(bool target, bool emit, Window& window, Context<PopoverState>& cx) {
  if (open == target)
    return;
  if (target) {
    previous_focus.reset();
    if (std::optional<FocusId> focused = window.focused())
      previous_focus = FocusHandle::for_id(*focused, cx.app().focus_handles());
    open = true;
    open_token = GlobalState::register_deferred_popover(cx);
    window.focus(tracked_focus ? *tracked_focus : focus_handle);
    dismiss_subscription.emplace(
        cx.template subscribe_in<DismissEvent>(cx.entity(), window,
                                               [](PopoverState& state, const Entity<PopoverState>&, const DismissEvent&,
                                                  Window& window, Context<PopoverState>& cx) {
                                                 if (state.open)
                                                   state.transition_to(false, true, window, cx);
                                               }));
  } else {
    open = false;
    open_token.reset();
    dismiss_subscription.reset();
    std::optional<FocusHandle> previous = std::exchange(previous_focus, std::nullopt);
    // Focus that went elsewhere while the panel was open stays there.
    if (previous && window.contains_focused(focus_handle.id(), cx))
      window.focus(*previous);
  }
  if (emit && on_open_change) {
    // A copy: the callback may render the owner, which replaces the field.
    const SharedOpenChange callback = on_open_change;
    const bool now_open = open;
    (*callback)(now_open, window, cx);
  }
  cx.notify();
}

void PopoverState::on_action_cancel(const Cancel&, Window& window, Context<PopoverState>& cx) {
  if (open)
    transition_to(false, true, window, cx);
}

AnyElement Popover::render(Window& window, App& app) && {
  // 1.
  Entity<PopoverState> state = window.use_keyed_state<PopoverState>(
      m_id, app, [default_open = m_default_open](Window&, Context<PopoverState>& cx) {
        return PopoverState(FocusHandle(cx.app().focus_handles()), default_open);
      });
  // 2.
  app.update_entity(state, [&](PopoverState& kept, Context<PopoverState>& cx) {
    kept.tracked_focus = std::move(m_track_focus);
    kept.on_open_change = std::move(m_on_open_change);
    if (m_open)
      kept.transition_to(*m_open, false, window, cx);
  });
  // 3.
  const PopoverState& read = app.read_entity(state);
  const bool open = read.open;
  const FocusHandle focus_handle = read.focus_handle;
  const std::optional<FocusHandle> tracked_focus = read.tracked_focus;
  // 4.
  if (!m_trigger && !m_pressed_trigger)
    return into_any_element(div().id("empty"));
  // 5.
  const std::optional<EntityId> view = window.current_view();
  const WeakEntity<PopoverState> weak = state.downgrade();

  // 6.
  AnyElement trigger = [&] {
    if (m_trigger)
      return (*m_trigger)(open, window, app);
    // Toggles from the state as it is when the press arrives: a request
    // handled between frames sees what an earlier one did.
    A11yActionHandler press = [weak, view](const std::optional<A11yActionData>&, Window& window, App& app) {
      if (std::optional<Entity<PopoverState>> state = weak.upgrade()) {
        app.update_entity(*state, [&](PopoverState& kept, Context<PopoverState>& cx) {
          kept.transition_to(!kept.open, true, window, cx);
        });
      }
      notify_view(view, app);
    };
    return (*m_pressed_trigger)(open, std::move(press), window, app);
  }();

  // 7.
  popup::Popup placed(m_id, std::move(trigger));
  placed.style().refine(m_style);
  // The builders hand back `placed` itself.
  std::move(placed).gap(m_gap).anchor(m_anchor);
  if (m_on_position)
    std::move(placed).on_position(std::move(m_on_position));
  std::move(placed)
      .key_context(KeyContext::parse("Popover"))
      .on_action<Confirm>([weak, view](const Confirm&, Window& window, App& app) {
        if (std::optional<Entity<PopoverState>> state = weak.upgrade()) {
          app.update_entity(*state, [&](PopoverState& kept, Context<PopoverState>& cx) {
            kept.transition_to(!kept.open, true, window, cx);
          });
        }
        notify_view(view, app);
      })
      .on_mouse_down(m_mouse_button, [weak, view, open](const MouseDownEvent&, Window& window, App& app) {
        app.set_propagate_event(false);
        // A press that an earlier listener of the same press (the
        // panel's outside press) or an earlier press before this
        // frame already answered changes nothing more.
        if (std::optional<Entity<PopoverState>> state = weak.upgrade()) {
          app.update_entity(*state, [&](PopoverState& kept, Context<PopoverState>& cx) {
            if (kept.open == open)
              kept.transition_to(!open, true, window, cx);
          });
        }
        notify_view(view, app);
      });

  // 8.
  if (open) {
    Stateful<Div> panel =
        div()
            .tab_group()
            .occlude()
            .role(A11yRole::Dialog)
            .track_focus(focus_handle)
            .key_context(KeyContext::parse("Popover"))
            .on_action<Cancel>(std::function<void(const Cancel&, Window&, App&)>(Window::listener_for<Cancel>(
                state, [](PopoverState& kept, const Cancel& action, Window& window,
                          Context<PopoverState>& cx) { kept.on_action_cancel(action, window, cx); })))
            .id("content");
    if (m_label)
      std::move(panel).aria_label(*m_label);
    // Opening gives the focus to the owner's handle when it has one, which an
    // element inside may track or none may: the panel holds it, so the keys
    // reach the panel and a reader finds the focus on the named panel, not
    // lost and not on the whole window.
    if (tracked_focus)
      std::move(panel).hold_focus(*tracked_focus);
    if (m_content) {
      AnyElement content = app.update_entity(
          state, [&](PopoverState& kept, Context<PopoverState>& cx) { return (*m_content)(kept, window, cx); });
      panel.push_child(std::move(content));
    }
    if (m_close_on_click_outside) {
      std::move(panel).on_mouse_down_out([weak, view](const MouseDownEvent&, Window& window, App& app) {
        if (std::optional<Entity<PopoverState>> state = weak.upgrade()) {
          app.update_entity(*state, [&](PopoverState& kept, Context<PopoverState>& cx) {
            if (kept.open)
              kept.transition_to(false, true, window, cx);
          });
        }
        notify_view(view, app);
      });
    }
    // A menu's Tab and Shift-Tab go round its entries, as a desktop menu's
    // do, until Escape or a pick closes it: the panel is a focus trap. The
    // trap takes the panel's own id, so nothing inside changes its path.
    // Before the library's start-up there is neither a register of traps
    // nor a Tab that would consult one.
    if (app.has_global<focus_trap::FocusTrapManager>())
      std::move(placed).content(focus_trap::focus_trap(std::move(panel), SharedString("content"), focus_handle));
    else
      std::move(placed).content(std::move(panel));
  }
  // 9.
  return into_any_element(std::move(placed));
}

void init(App& app) {
  app.bind_keys({
      KeyBinding("escape", Cancel(), "Popover"),
      KeyBinding("enter", Confirm(false), "Popover"),
      KeyBinding("space", Confirm(false), "Popover"),
  });
}

}  // namespace fendrel_base::popover

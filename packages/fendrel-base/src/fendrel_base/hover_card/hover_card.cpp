#include "fendrel_base/hover_card/hover_card.h"

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel_base::hover_card {

using namespace fendrel;

namespace {

enum class TimerKind : std::uint8_t { Open, Close };

// Waits `delay`, then ends the timer in the state's window. A released
// state, a closed window or a gone application make the update fail, and
// the failure is the timer's whole effect.
Task<void> wait_then_finish(WeakEntity<HoverCardState> weak, AsyncWindowContext async, Duration delay,
                            std::uint64_t started, TimerKind kind) {
  co_await async.app().background_executor().timer(delay);
  base::Result<void> ended = async.update([&](AnyView&, Window& window, App& app) {
    std::optional<Entity<HoverCardState>> state = weak.upgrade();
    if (!state)
      return;
    app.update_entity(*state, [&](HoverCardState& card, Context<HoverCardState>& cx) {
      if (kind == TimerKind::Open)
        card.on_timer_open(started, window, cx);
      else
        card.on_timer_close(started, window, cx);
    });
  });
  static_cast<void>(ended);
}

}  // namespace

void HoverCardState::cancel_timers() {
  ++generation;
  open_task.reset();
  close_task.reset();
}

std::uint64_t HoverCardState::start_timer() {
  cancel_timers();
  return ++generation;
}

void HoverCardState::schedule_open(Window& window, Context<HoverCardState>& cx) {
  const std::uint64_t started = start_timer();
  open_task.emplace(cx.spawn_in(window, [delay = open_delay, started](
                                            WeakEntity<HoverCardState> weak, AsyncWindowContext& async) {
    return wait_then_finish(std::move(weak), async, delay, started, TimerKind::Open);
  }));
}

void HoverCardState::schedule_close(Window& window, Context<HoverCardState>& cx) {
  const std::uint64_t started = start_timer();
  close_task.emplace(cx.spawn_in(window, [delay = close_delay, started](
                                             WeakEntity<HoverCardState> weak, AsyncWindowContext& async) {
    return wait_then_finish(std::move(weak), async, delay, started, TimerKind::Close);
  }));
}

void HoverCardState::on_timer_open(std::uint64_t started, Window& window, Context<HoverCardState>& cx) {
  if (generation == started)
    set_open(true, window, cx);
}

void HoverCardState::on_timer_close(std::uint64_t started, Window& window, Context<HoverCardState>& cx) {
  // The flags are the only word on where the pointer is: a close that finds
  // it on either stays quiet.
  if (generation == started && !trigger_hovered && !content_hovered)
    set_open(false, window, cx);
}

void HoverCardState::on_trigger_hover(bool hovered, Window& window, Context<HoverCardState>& cx) {
  trigger_hovered = hovered;
  if (hovered)
    schedule_open(window, cx);
  else if (!content_hovered)
    schedule_close(window, cx);
}

void HoverCardState::on_content_hover(bool hovered, Window& window, Context<HoverCardState>& cx) {
  content_hovered = hovered;
  if (hovered)
    cancel_timers();
  else if (!trigger_hovered)
    schedule_close(window, cx);
}

void HoverCardState::set_open(bool value, Window& window, Context<HoverCardState>& cx) {
  if (open == value)
    return;
  open = value;
  cx.notify();
  // Our own reference: the callback may render a card that replaces the
  // state's copy while it runs.
  if (std::shared_ptr<const OpenChangeCallback> callback = on_open_change)
    (*callback)(open, window, cx.app());
}

popup::Popup HoverCard::render(Window& window, App& app) && {
  Entity<HoverCardState> state = window.use_keyed_state<HoverCardState>(
      m_id, app, [&](Window&, Context<HoverCardState>&) { return HoverCardState(m_open_delay, m_close_delay); });
  const bool open = state.update(app, [&](HoverCardState& kept, Context<HoverCardState>&) {
    kept.open_delay = m_open_delay;
    kept.close_delay = m_close_delay;
    kept.on_open_change = m_on_open_change;
    return kept.open;
  });

  Stateful<Div> trigger = div().id("trigger");
  if (m_trigger)
    trigger.push_child(std::move(*m_trigger));
  if (m_open_on_click) {
    // The value this frame showed: a release outside that closed the card
    // just before this click leaves it closed.
    std::move(trigger).on_click(Window::listener_for<ClickEvent>(
        state, [open](HoverCardState& card, const ClickEvent&, Window& window, Context<HoverCardState>& cx) {
          card.cancel_timers();
          card.set_open(!open, window, cx);
        }));
  } else {
    std::move(trigger).on_hover(Window::listener_for<bool>(
        state, [](HoverCardState& card, const bool& hovered, Window& window, Context<HoverCardState>& cx) {
          card.on_trigger_hover(hovered, window, cx);
        }));
  }

  popup::Popup placed = popup::Popup(m_id, std::move(trigger)).anchor(m_anchor);
  if (!open || !m_content)
    return placed;

  Stateful<Div> content = state.update(app, [&](HoverCardState& kept, Context<HoverCardState>& cx) {
    return m_content(kept, window, cx);
  });
  if (m_open_on_click) {
    // A release outside the open card closes it.
    std::move(content).on_mouse_up_out(
        MouseButton::Left,
        Window::listener_for<MouseUpEvent>(
            state, [](HoverCardState& card, const MouseUpEvent&, Window& window, Context<HoverCardState>& cx) {
              card.cancel_timers();
              card.set_open(false, window, cx);
            }));
  } else {
    // Only the pointer's leaving closes a hover card, so a click on its
    // trigger keeps it open. Takes the place of a hover listener the
    // builder set.
    std::move(content).on_hover(Window::listener_for<bool>(
        state, [](HoverCardState& card, const bool& hovered, Window& window, Context<HoverCardState>& cx) {
          card.on_content_hover(hovered, window, cx);
        }));
  }
  return std::move(placed).content(std::move(content));
}

}  // namespace fendrel_base::hover_card

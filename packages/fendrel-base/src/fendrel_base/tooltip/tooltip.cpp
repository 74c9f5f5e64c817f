/*
 * Runs a window's tooltip as a small state machine: idle, waiting for the show delay, shown, and
 * lingering through the hide grace. Listeners from `hover_requests` feed `request_show` and
 * `request_hide`, which either change the state at once or spawn a coroutine that sleeps and then
 * calls `on_show_timer` or `on_hide_timer`. A pending timer is called off by dropping its task
 * handle, and one whose number no longer equals `m_generation` does nothing. A waiting request
 * lives in its coroutine and reaches `m_current`, which `render` draws, when the delay ends.
 */
#include "fendrel_base/tooltip/tooltip.h"

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel_base::tooltip {

using namespace fendrel;

namespace {

// Drawn after the main tree and after popups (100), so a tooltip is never
// covered by the menu it describes.
constexpr std::uint32_t k_tooltip_priority = 200;

enum class TimerKind : std::uint8_t { Show, Hide };

// Waits, then ends the timer in the overlay's window. A released overlay,
// a closed window or a gone application make the update fail; the request
// is then dropped with the coroutine.
Task<void> wait_then_finish(WeakEntity<TooltipOverlay> weak, AsyncWindowContext async, std::uint64_t started,
                            TimerKind kind, std::optional<TooltipRequest> request) {
  // The kind picks both the delay and the callback below. The parameters are taken by value, so
  // the coroutine frame owns them across this wait.
  co_await async.app().background_executor().timer(kind == TimerKind::Show ? k_show_delay : k_hide_grace);
  base::Result<void> ended = async.update([&](AnyView&, Window&, App& app) {
    std::optional<Entity<TooltipOverlay>> overlay = weak.upgrade();
    if (!overlay)
      return;
    app.update_entity(*overlay, [&](TooltipOverlay& kept, Context<TooltipOverlay>& cx) {
      // `request` is dereferenced for Show alone; Hide timers are started with nullopt.
      if (kind == TimerKind::Show)
        kept.on_show_timer(started, std::move(*request), cx);
      else
        kept.on_hide_timer(started, cx);
    });
  });
  static_cast<void>(ended);
}

}  // namespace

TooltipRenderer default_renderer() {
  return std::make_shared<const std::function<AnyElement(AnyView, const TooltipTransition&, Window&, App&)>>(
      [](AnyView view, const TooltipTransition&, Window&, App&) { return into_any_element(div().child(std::move(view))); });
}

// `render` dereferences the renderer unchecked, which relies on this default and on
// `with_renderer` ignoring null.
TooltipOverlay::TooltipOverlay() : m_renderer(default_renderer()) {}

void TooltipOverlay::request_show(TooltipRequest request, Window& window, Context<TooltipOverlay>& cx) {
  if (!m_enabled || !request.build)
    return;
  m_hide_task.reset();
  // With A shown or lingering when B is requested, A's anchor is saved and `render` reports a move
  // from A to B; a later C becomes a move from B.
  if (m_current) {
    m_previous_anchor = m_current->anchor;
    m_current = std::move(request);
    m_show_task.reset();
    m_waiting = false;
    m_waiting_owner.reset();
    ++m_revision;
    cx.notify();
    return;
  }
  // If the generation was 4, this show carries 5, and a timer still carrying 4 returns without
  // effect.
  const std::uint64_t started = ++m_generation;
  m_waiting = true;
  // Copied now, because the request itself moves into the task below.
  m_waiting_owner = request.owner;
  // Replacing the handle cancels an earlier pending show: the delay starts
  // again for the newest request.
  m_show_task.emplace(cx.spawn_in(window, [started, request = std::move(request)](
                                              WeakEntity<TooltipOverlay> weak, AsyncWindowContext& async) mutable {
    return wait_then_finish(std::move(weak), async, started, TimerKind::Show, std::move(request));
  }));
}

void TooltipOverlay::request_hide(Window& window, Context<TooltipOverlay>& cx, const std::optional<ElementId>& owner) {
  if (owner) {
    // If B's request is already waiting when A's leave arrives, both tests fail for A and B's
    // timer survives.
    const bool owns_shown = m_current && m_current->owner == owner;
    const bool owns_waiting = m_waiting && m_waiting_owner == owner;
    if (!owns_shown && !owns_waiting)
      return;
  }
  m_show_task.reset();
  m_waiting = false;
  m_waiting_owner.reset();
  if (!m_current)
    return;
  // Asking again during the grace restarts it: hides at 0 ms and 200 ms clear the tooltip at 500
  // ms. `m_current` stays set meanwhile, so a new request still counts as a replacement.
  const std::uint64_t started = ++m_generation;
  m_hide_task.emplace(
      cx.spawn_in(window, [started](WeakEntity<TooltipOverlay> weak, AsyncWindowContext& async) {
        return wait_then_finish(std::move(weak), async, started, TimerKind::Hide, std::nullopt);
      }));
}

void TooltipOverlay::hide(Context<TooltipOverlay>& cx) {
  const bool anything = m_current || m_previous_anchor || m_show_task || m_hide_task;
  m_current.reset();
  m_previous_anchor.reset();
  m_show_task.reset();
  m_hide_task.reset();
  m_waiting = false;
  m_waiting_owner.reset();
  if (anything)
    cx.notify();
}

void TooltipOverlay::set_enabled(bool enabled, Context<TooltipOverlay>& cx) {
  m_enabled = enabled;
  if (!enabled)
    hide(cx);
}

void TooltipOverlay::on_show_timer(std::uint64_t started, TooltipRequest request, Context<TooltipOverlay>& cx) {
  if (m_generation != started)
    return;
  // Cleared before the expiry check, so a lapsed request does not go on counting as waiting in
  // `request_hide`.
  m_waiting = false;
  m_waiting_owner.reset();
  // The control went away while its tooltip waited.
  if (request.alive && request.alive->expired())
    return;
  m_current = std::move(request);
  // Without a previous anchor, `render` reports an appearance instead of a move.
  m_previous_anchor.reset();
  ++m_revision;
  cx.notify();
}

void TooltipOverlay::on_hide_timer(std::uint64_t started, Context<TooltipOverlay>& cx) {
  if (m_generation != started)
    return;
  m_current.reset();
  m_previous_anchor.reset();
  cx.notify();
}

AnyElement TooltipOverlay::render(Window& window, Context<TooltipOverlay>& cx) {
  if (!m_current)
    return into_any_element(div());
  // Copies, so that the calls below hold their own references.
  const TooltipRequest shown = *m_current;
  const TooltipRenderer renderer = m_renderer;
  App& app = cx.app();
  AnyView view = (*shown.build)(window, app);
  // Repeated renders of one tooltip pass the same revision, so a renderer can tell a redraw from a
  // new showing.
  const TooltipTransition transition =
      m_previous_anchor ? TooltipTransition{TooltipTransition::Move{*m_previous_anchor, shown.anchor, m_revision}}
                        : TooltipTransition{TooltipTransition::Appear{m_revision}};
  AnyElement element = (*renderer)(std::move(view), transition, window, app);
  positioner::Positioner placed = positioner::positioner().placement(positioner::BoundsPlacement{
      shown.placement, positioner::PositionerAlign::Center, shown.anchor, px(0)});
  placed.push_child(std::move(element));
  return into_any_element(deferred(std::move(placed)).with_priority(k_tooltip_priority));
}

std::function<void(bool, Window&, App&)> hover_requests(WeakEntity<TooltipOverlay> overlay, RequestBuilder request,
                                                       std::optional<ElementId> owner) {
  // Sharing the builder lets each deferred call below keep it alive without copying it.
  return [overlay = std::move(overlay), request = std::make_shared<const RequestBuilder>(std::move(request)),
          owner = std::move(owner)](bool hovered, Window& window, App& app) {
    if (!hovered) {
      if (std::optional<Entity<TooltipOverlay>> strong = overlay.upgrade())
        strong->update(app, [&](TooltipOverlay& kept, Context<TooltipOverlay>& cx) {
          kept.request_hide(window, cx, owner);
        });
      return;
    }
    // Crossing from A, shown, to B: A's leave starts the grace first, then this deferred show
    // cancels it and replaces A at once.
    window.defer(app, [overlay, request, owner](Window& window, App& app) {
      std::optional<Entity<TooltipOverlay>> strong = overlay.upgrade();
      if (!strong || !*request)
        return;
      std::optional<TooltipRequest> made = (*request)(window, app);
      if (!made)
        return;
      // An owner set by the builder wins, but the leave above passes `owner`, so the two must
      // match for that hide to act.
      if (!made->owner)
        made->owner = owner;
      strong->update(app, [&](TooltipOverlay& kept, Context<TooltipOverlay>& cx) {
        kept.request_show(std::move(*made), window, cx);
      });
    });
  };
}

}  // namespace fendrel_base::tooltip

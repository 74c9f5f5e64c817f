// The notification list: pushing, closing, the timer step and the stacks.
#include "fendrel_component/notification/list.h"

#include <algorithm>
#include <memory>
#include <string>

#include "fendrel/app/async_context.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/dismiss_event.h"
#include "fendrel/window/window.h"
#include "fendrel_component/notification/system.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::notification {

using namespace fendrel;
using fendrel_base::toast::ToastStack;
using fendrel_base::toast::ToastStackState;

namespace {

// Steps the list every 50 ms while it asks to; ends quietly when the list
// or its window is gone.
Task<void> notification_list_ticks(WeakEntity<NotificationList> weak, AsyncWindowContext async) {
  // Waits before the first step, so a new toast is first advanced one tick after it is pushed. The
  // list is held strongly only during a step, so the task never keeps it alive while it sleeps.
  for (;;) {
    co_await async.app().background_executor().timer(k_notification_tick);
    base::Result<bool> more = async.update([&](AnyView&, Window& window, App& app) {
      std::optional<Entity<NotificationList>> list = weak.upgrade();
      if (!list)
        return false;
      return app.update_entity(
          *list, [&](NotificationList& state, NotificationList::Cx& cx) { return state.advance(window, cx); });
    });
    // An empty result means the window could not be updated; false means the list is gone or
    // `advance` has nothing left to do.
    if (!more || !*more)
      co_return;
  }
}

// Sets the notification's phase (when it differs) and notifies it.
void notification_set_phase(App& app, const Entity<Notification>& entity, ToastPhase phase) {
  app.update_entity(entity, [phase](Notification& notification, Notification::Cx& cx) {
    if (notification.phase() != phase)
      notification.set_phase(phase);
    cx.notify();
  });
}

}  // namespace

// The number becomes part of the stack's element id in `render`. Stacks for several anchors can be
// on screen together, so each enumerator needs a number of its own.
std::uint64_t notification_anchor_key(AnchorCorner anchor) {
  switch (anchor) {
    case AnchorCorner::TopLeft:
      return 0;
    case AnchorCorner::TopCenter:
      return 1;
    case AnchorCorner::TopRight:
      return 2;
    case AnchorCorner::BottomLeft:
      return 3;
    case AnchorCorner::BottomCenter:
      return 4;
    case AnchorCorner::BottomRight:
      return 5;
    case AnchorCorner::LeftCenter:
      return 6;
    case AnchorCorner::RightCenter:
      return 7;
  }
  // Reached only by a value outside the enumerators; it shares the key of TopRight.
  return 2;
}

NotificationList::NotificationList(FocusHandle focus_handle)
    : m_manager(k_notification_enter_duration, k_notification_leave_duration),
      m_focus_handle(std::move(focus_handle)) {}

NotificationList NotificationList::make(Window&, Cx& cx) {
  return NotificationList(FocusHandle(cx.app().focus_handles()).tab_stop(true));
}

// A toast that is leaving is still found here, since the manager keeps it until a step reports it
// as removed.
std::optional<Entity<Notification>> NotificationList::get(const NotificationId& id) const {
  if (const Entity<Notification>* entity = m_manager.get(id))
    return *entity;
  return std::nullopt;
}

void NotificationList::push(Notification notification, Window& window, Cx& cx) {
  App& app = cx.app();
  const theme::Theme& theme = theme::Theme::global(app);
  // The notification's own choice wins; the theme decides only when it made none.
  const NotificationDelivery delivery = notification.chosen_delivery().value_or(theme.notification.delivery);
  if (delivery == NotificationDelivery::System) {
    // System delivery makes no toast and starts no timer. The pointer is passed by copy, so the
    // reference beside it stays valid while the registry entry takes its share.
    auto kept = std::make_shared<Notification>(std::move(notification));
    push_system(*kept, window, cx, kept);
    return;
  }
  // Must run before the notification is moved into its entity below, as `push_system` reads title,
  // message and click handler from it. The id and the autohide flag are copied out early for the
  // same reason.
  if (delivery == NotificationDelivery::Both)
    push_system(notification, window, cx);

  const NotificationId id = notification.id();
  const bool autohide = notification.autohides();
  Entity<Notification> entity = app.new_entity<Notification>(
      [&](Notification::Cx&) { return std::move(notification); });
  const WindowId window_id = window.handle().id;
  Subscription subscription = cx.subscribe_in<DismissRequest>(
      entity, window,
      [id, window_id](NotificationList& list, const Entity<Notification>&, const DismissRequest&, Window& window,
                      Cx& cx) { list.on_dismiss_request(id, window_id, window, cx); });
  // Pushing an id that is already listed replaces its subscription too, so a dismiss request from
  // the replaced toast no longer reaches the new one.
  m_subscriptions.insert_or_assign(id, std::move(subscription));

  std::optional<Duration> countdown;
  if (autohide) {
    m_auto_hide_ids.insert(id);
    countdown = k_notification_autohide;
  } else {
    // Matters when an id is reused: if a toast that hides itself is replaced by one that stays, a
    // leftover id here would keep `advance` asking for ticks as long as the new toast is shown.
    m_auto_hide_ids.erase(id);
  }
  // The toast it replaces goes without a close handler or a dismissal.
  static_cast<void>(m_manager.push(id, std::move(entity), countdown, app.background_executor().now()));
  // Needed even without a countdown, because only a step moves the toast from Entering to Shown.
  start_advancing(window, cx);
  cx.notify();
}

// A title becomes the summary and the message the body. A message alone becomes the summary with
// an empty body, and with neither the method returns before touching the registry or the platform.
void NotificationList::push_system(const Notification& notification, Window& window, Cx& cx,
                                   std::shared_ptr<Notification> fallback) {
  SharedString summary;
  SharedString body;
  if (notification.title()) {
    summary = *notification.title();
    if (notification.message())
      body = *notification.message();
  } else if (notification.message()) {
    summary = *notification.message();
  } else {
    return;
  }
  std::string system_id = system_notification_id(notification.id());
  App& app = cx.app();
  // Registered before it is shown, so the entry is already there when the platform reports back
  // about `system_id`. The list is held weakly, so an entry doesn't keep it alive.
  app.default_global<SystemNotificationRegistry>().insert(
      system_id, SystemNotificationEntry{window.handle(), cx.weak_entity(), notification.id(),
                                         notification.click_handler(), std::move(fallback)});
  app.platform()->show_system_notification(
      SystemNotification{SharedString(system_id), std::move(summary), std::move(body), {}});
}

// Only begins the leave: the toast stays in the manager, which is why `get` can still find it, and
// `advance` removes it later. On false no leave was started, so callers have no reason to start
// the ticker.
bool NotificationList::start_leaving(const NotificationId& id, Cx& cx) {
  if (!m_manager.dismiss(id, cx.app().background_executor().now()))
    return false;
  if (const Entity<Notification>* entity = m_manager.get(id))
    notification_set_phase(cx.app(), *entity, ToastPhase::Leaving);
  return true;
}

// Unlike `close`, withdraws the system notification only when the toast really began to leave, so
// a request that starts no leave changes nothing.
void NotificationList::on_dismiss_request(const NotificationId& id, WindowId window_id, Window& window, Cx& cx) {
  if (!start_leaving(id, cx))
    return;
  SystemNotificationRegistry::dismiss(cx.app(), id, window_id);
  start_advancing(window, cx);
}

// The system side is dismissed first and without a condition, because a notification delivered
// only to the system has no toast and `start_leaving` returns false for it.
void NotificationList::close(const NotificationId& id, Window& window, Cx& cx) {
  SystemNotificationRegistry::dismiss(cx.app(), id, window.handle().id);
  if (start_leaving(id, cx))
    start_advancing(window, cx);
  cx.notify();
}

void NotificationList::close_by_type(TypeId type, Window& window, Cx& cx) {
  SystemNotificationRegistry::dismiss_by_type(cx.app(), window.handle().id, type);
  // Ids are gathered first so that the manager isn't changed while it is being iterated.
  std::vector<NotificationId> matching;
  for (const auto& entry : m_manager) {
    if (entry.id.type_id() == type)
      matching.push_back(entry.id);
  }
  for (const NotificationId& id : matching) {
    if (start_leaving(id, cx))
      start_advancing(window, cx);
  }
  cx.notify();
}

// `m_advancing` keeps the list to one stepping task however many toasts are pushed or closed;
// `advance` clears it in the step that ends the ticking.
void NotificationList::start_advancing(Window& window, Cx& cx) {
  if (m_advancing)
    return;
  m_advancing = true;
  // An earlier task has ended or is ending (a close handler run from its
  // last step may start the next one): it runs on to its end.
  if (m_ticker)
    m_ticker->detach();
  // The coroutine takes the weak handle and the async context by value, so it keeps its own copies
  // after this lambda returns and its reference parameter is gone.
  m_ticker = cx.spawn_in(window, [](WeakEntity<NotificationList> weak, AsyncWindowContext& async) {
    return notification_list_ticks(std::move(weak), async);
  });
}

bool NotificationList::advance(Window& window, Cx& cx) {
  App& app = cx.app();
  const Instant now = app.background_executor().now();
  // One hovered or focused stack pauses the whole list: the manager gets a single flag for all
  // anchors.
  const bool paused = std::ranges::any_of(
      m_stacks, [](const auto& stack) { return stack.second.state.hovered() || stack.second.state.focused(); });
  fendrel_base::toast::ToastAdvance<NotificationId, Entity<Notification>> step = m_manager.advance(now, paused);
  const bool changed = !step.entered.empty() || !step.timed_out.empty() || !step.removed.empty();

  for (const NotificationId& id : step.entered) {
    if (const Entity<Notification>* entity = m_manager.get(id)) {
      app.update_entity(*entity, [](Notification& notification, Notification::Cx& ncx) {
        // The check keeps a notification whose phase has already moved on, for instance to
        // Leaving, from being set back to Shown.
        if (notification.phase() == ToastPhase::Entering) {
          notification.set_phase(ToastPhase::Shown);
          ncx.notify();
        }
      });
    }
  }
  for (const NotificationId& id : step.timed_out) {
    if (const Entity<Notification>* entity = m_manager.get(id))
      notification_set_phase(app, *entity, ToastPhase::Leaving);
  }
  const WindowId window_id = window.handle().id;
  // Bookkeeping for the id is cleared at once, while the entity moves into the deferred closure,
  // which keeps it alive until its event and close handler have run.
  for (auto& [id, entity] : step.removed) {
    m_subscriptions.erase(id);
    m_auto_hide_ids.erase(id);
    // After this update: a close handler that pushes or closes a notification
    // of this window must find the list free.
    app.defer([entity = std::move(entity), window_id](App& app) {
      // Fetched before the entity is updated, so the handler can run afterwards without reading
      // the entity again. Observers get the `DismissEvent` first, then the handler is called.
      NotificationCloseHandler on_close = app.read_entity(entity).close_handler();
      app.update_entity(entity, [](Notification&, Notification::Cx& ncx) { ncx.emit(DismissEvent{}); });
      if (on_close) {
        // The window is looked up again by id because it may have closed in the meantime; the
        // handler is then not run and the failure is ignored.
        static_cast<void>(app.update_window_id(window_id, [&](AnyView&, Window& window, App& app) {
          (*on_close)(window, app);
        }));
      }
    });
  }
  // Ticks that merely count down change nothing visible and so cause no redraw.
  if (changed)
    cx.notify();

  // Ticks go on while a toast is entering, leaving or due to hide itself. With only shown toasts
  // that stay, stepping stops until the next push or dismissal. The flag must match the returned
  // value, or `start_advancing` would either refuse a needed task or add a second one.
  const bool keep_ticking = std::ranges::any_of(m_manager, [&](const auto& entry) {
    return entry.phase != ToastPhase::Shown || m_auto_hide_ids.contains(entry.id);
  });
  m_advancing = keep_ticking;
  return keep_ticking;
}

// Example with a limit of 3 and A, B, C, D, E in the manager, B leaving: four are live, so one is
// skipped. A is left out, and B, C, D and E are returned. The limit counts toasts over all
// anchors, not per group.
std::vector<NotificationGroup> NotificationList::visible_groups(const App& app) const {
  const theme::Theme& theme = theme::Theme::global(app);
  std::size_t live = 0;
  for (const auto& entry : m_manager)
    live += entry.phase != ToastPhase::Leaving ? 1 : 0;
  const std::uint64_t max_items = theme.notification.max_items;
  // Both operands are unsigned; the comparison keeps the subtraction from wrapping when there are
  // fewer toasts than the limit.
  std::uint64_t skip = live > max_items ? live - max_items : 0;
  std::vector<NotificationGroup> groups;
  for (const auto& entry : m_manager) {
    // Leaving toasts neither count nor get skipped, so they can finish leaving on screen.
    if (entry.phase != ToastPhase::Leaving && skip > 0) {
      --skip;
      continue;
    }
    const AnchorCorner anchor = app.read_entity(entry.toast).anchor(theme);
    auto group = std::ranges::find_if(groups, [&](const NotificationGroup& g) { return g.anchor == anchor; });
    if (group == groups.end()) {
      // Appending may move the storage and invalidates the end iterator, so the iterator is taken
      // anew. Groups come out in the order of their first visible toast.
      groups.push_back(NotificationGroup{anchor, {}});
      group = std::prev(groups.end());
    }
    group->entries.emplace_back(entry.id, entry.toast);
  }
  return groups;
}

AnyElement NotificationList::render(Window& window, Cx& cx) {
  App& app = cx.app();
  const theme::NotificationSettings& settings = theme::Theme::global(app).notification;
  const Pixels viewport_height = window.viewport_size().height;

  // Stacks are matched to these groups before anything is placed. Dropping a stack drops its hover
  // and focus state too, so one that vanished under the pointer can't keep `advance` paused.
  const std::vector<NotificationGroup> groups = visible_groups(app);

  // 6. Stacks follow their anchors: dropped without toasts, made fresh for
  // a new anchor.
  std::erase_if(m_stacks, [&](const auto& stack) {
    return std::ranges::none_of(groups, [&](const NotificationGroup& g) { return g.anchor == stack.first; });
  });
  for (const NotificationGroup& group : groups) {
    if (std::ranges::any_of(m_stacks, [&](const auto& stack) { return stack.first == group.anchor; }))
      continue;
    // The list's own handle goes to the stack at the theme's placement, other anchors get a fresh
    // one. This is settled when the stack is made; an existing stack keeps its handle if the
    // placement changes.
    FocusHandle handle = group.anchor == settings.placement ? m_focus_handle
                                                            : FocusHandle(app.focus_handles()).tab_stop(true);
    m_stacks.emplace_back(group.anchor, AnchorStack{ToastStackState(), std::move(handle)});
  }

  // 7–8. One stack per group, placed per anchor.
  Div container = div();
  // Fills its parent, giving the absolutely positioned stacks the full area to measure their
  // insets against.
  container.style().size.width = Length(relative(1.0f));
  container.style().size.height = Length(relative(1.0f));
  const Edges<Pixels>& margins = settings.margins;
  for (const NotificationGroup& group : groups) {
    // The search can't fail: the loop above made a stack for every group. The reference stays
    // valid because `m_stacks` doesn't change in this loop.
    const AnchorStack& stack =
        std::ranges::find_if(m_stacks, [&](const auto& s) { return s.first == group.anchor; })->second;
    ToastStack toasts = fendrel_base::toast::toast_stack(
        ElementId::named_integer(SharedString::from_static("notification-list"), notification_anchor_key(group.anchor)),
        stack.state);
    for (const auto& [id, entity] : group.entries)
      toasts = auto(std::move(toasts)).item(SharedString(id.text()), entity);
    toasts = auto(std::move(toasts)).anchor(group.anchor).focus_handle(stack.focus_handle);
    StyleRefinement& style = toasts.style();
    style.display = Display::Flex;
    style.flex_direction = FlexDirection::Column;
    style.position = Position::Absolute;
    style.size.width = Length(settings.width);
    style.max_size.height = Length(viewport_height);
    // Pulls a stack placed at 50% back by half its width. At 400 px wide in a 1000 px container
    // the left edge goes from 500 to 300, and the stack spans 300 to 700.
    const Length centre_margin(px(-0.5f * settings.width.value()));
    // The top cases leave the bottom inset unset and the bottom cases the top one, so these stacks
    // grow away from the edge they hang on.
    switch (group.anchor) {
      case AnchorCorner::TopLeft:
        style.inset.top = Length(margins.top);
        style.inset.left = Length(margins.left);
        break;
      case AnchorCorner::TopCenter:
        style.inset.top = Length(margins.top);
        style.inset.left = Length(relative(0.5f));
        style.margin.left = centre_margin;
        break;
      case AnchorCorner::TopRight:
        style.inset.top = Length(margins.top);
        style.inset.right = Length(margins.right);
        break;
      case AnchorCorner::BottomLeft:
        style.inset.bottom = Length(margins.bottom);
        style.inset.left = Length(margins.left);
        break;
      case AnchorCorner::BottomCenter:
        style.inset.bottom = Length(margins.bottom);
        style.inset.left = Length(relative(0.5f));
        style.margin.left = centre_margin;
        break;
      case AnchorCorner::BottomRight:
        style.inset.bottom = Length(margins.bottom);
        style.inset.right = Length(margins.right);
        break;
      case AnchorCorner::LeftCenter:
        style.inset.top = Length(px(0));
        style.inset.bottom = Length(px(0));
        style.margin.top = Length::automatic();
        style.margin.bottom = Length::automatic();
        style.inset.left = Length(margins.left);
        break;
      case AnchorCorner::RightCenter:
        style.inset.top = Length(px(0));
        style.inset.bottom = Length(px(0));
        style.margin.top = Length::automatic();
        style.margin.bottom = Length::automatic();
        style.inset.right = Length(margins.right);
        break;
    }
    container.push_child(into_any_element(std::move(toasts)));
  }
  return into_any_element(std::move(container));
}

}  // namespace fendrel_component::notification

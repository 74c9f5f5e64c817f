// A window's notifications: one queue of toasts, drawn in one stack per
// screen anchor. A single timer task, alive only while a toast enters,
// leaves or counts down, moves each toast through its phases and removes
// those that have left. The window's component state owns one list and
// draws it above the content; `WindowExt::push_notification` ends in `push`.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/entity/entity.h"
#include "fendrel/executor/task.h"
#include "fendrel/util/type_id.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/toast/toast_manager.h"
#include "fendrel_base/toast/toast_stack.h"
#include "fendrel_component/notification/notification.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace fendrel_component::notification {

// The fixed timing of the list.
inline constexpr fendrel::Duration k_notification_autohide = std::chrono::seconds(5);
inline constexpr fendrel::Duration k_notification_tick = std::chrono::milliseconds(50);

// The stack of one anchor while it has toasts: the state its element writes
// (hovered, focused, measurements) and its focus handle. Plain value.
struct AnchorStack {
  fendrel_base::toast::ToastStackState state;
  fendrel::FocusHandle focus_handle;
};

// The key of an anchor's stack among the list's children: top row left to
// right, bottom row left to right, then the two side centres.
std::uint64_t notification_anchor_key(fendrel::AnchorCorner anchor);

// The toasts drawn at one anchor this frame, oldest first. Plain value.
struct NotificationGroup {
  fendrel::AnchorCorner anchor = fendrel::AnchorCorner::TopRight;
  std::vector<std::pair<NotificationId, fendrel::Entity<Notification>>> entries;
};

// Threading: main-thread-only; one entity per window, owned by the window's
// component state.
class NotificationList {
 public:
  using Cx = fendrel::Context<NotificationList>;
  using Manager = fendrel_base::toast::ToastManager<NotificationId, fendrel::Entity<Notification>>;

  // Nothing queued, no stacks, a new tab-stop focus handle, not ticking.
  static NotificationList make(fendrel::Window& window, Cx& cx);
  NotificationList(NotificationList&&) noexcept = default;
  NotificationList& operator=(NotificationList&&) noexcept = default;

  // Shows `notification` as its delivery asks: as a toast entering at the
  // back of the queue (one already there under the same id goes at once,
  // with no close handler), as a desktop notification, or both.
  void push(Notification notification, fendrel::Window& window, Cx& cx);
  // Starts the toast of `id` leaving; withdraws its desktop notification
  // from this window. Notifies in every case.
  void close(const NotificationId& id, fendrel::Window& window, Cx& cx);
  // As `close` for every toast whose id carries `type`, in queue order.
  void close_by_type(fendrel::TypeId type, fendrel::Window& window, Cx& cx);

  // Hands the notification to the desktop under its system id and keeps
  // it in the registry; nothing without a title and a message. `fallback`
  // is what to show as a toast if the desktop does not take it.
  void push_system(const Notification& notification, fendrel::Window& window, Cx& cx,
                   std::shared_ptr<Notification> fallback = nullptr);

  // The stacks, in order of their anchors' first toast.
  fendrel::AnyElement render(fendrel::Window& window, Cx& cx);

  // Reading -----------------------------------------------------------------

  const Manager& manager() const { return m_manager; }
  const std::vector<std::pair<fendrel::AnchorCorner, AnchorStack>>& stacks() const { return m_stacks; }
  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }
  const std::unordered_set<NotificationId>& auto_hide_ids() const { return m_auto_hide_ids; }
  bool has_subscription(const NotificationId& id) const { return m_subscriptions.contains(id); }
  std::size_t subscription_count() const { return m_subscriptions.size(); }
  bool advancing() const { return m_advancing; }
  // The notification entity of `id`'s toast, if queued.
  std::optional<fendrel::Entity<Notification>> get(const NotificationId& id) const;

  // What is drawn: every leaving toast, so that it finishes its exit, and
  // of the others the newest `max_items` of the theme (the older ones wait
  // in the queue, counting down); grouped by anchor in order of each
  // anchor's first toast.
  std::vector<NotificationGroup> visible_groups(const fendrel::App& app) const;

  // One timer step now: what the timer task runs every 50 ms. True while
  // something still moves or counts down.
  bool advance(fendrel::Window& window, Cx& cx);

 private:
  explicit NotificationList(fendrel::FocusHandle focus_handle);

  void start_advancing(fendrel::Window& window, Cx& cx);
  void on_dismiss_request(const NotificationId& id, fendrel::WindowId window_id, fendrel::Window& window, Cx& cx);
  // Moves the toast of `id` to leaving; true when it was not leaving yet.
  bool start_leaving(const NotificationId& id, Cx& cx);

  Manager m_manager;
  std::vector<std::pair<fendrel::AnchorCorner, AnchorStack>> m_stacks;
  fendrel::FocusHandle m_focus_handle;
  std::unordered_set<NotificationId> m_auto_hide_ids;
  std::unordered_map<NotificationId, fendrel::Subscription> m_subscriptions;
  bool m_advancing = false;
  // The timer task, held so that it goes with the list.
  std::optional<fendrel::Task<void>> m_ticker;
};

}  // namespace fendrel_component::notification

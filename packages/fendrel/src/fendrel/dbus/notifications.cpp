#include "fendrel/dbus/notifications.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/dbus/session.h"
#include "fendrel/executor/channel.h"

namespace fendrel::dbus {

namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view k_ellipsis = "\xE2\x80\xA6";     // U+2026

}  // namespace

std::string notification_text(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit) + k_ellipsis.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::string_view piece;
    std::size_t length = 1;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == 0) {
      piece = k_replacement;
    } else if (byte < 0x80) {
      piece = text.substr(at, 1);
    } else if (std::optional<base::unicode::CodePoint> decoded = base::unicode::decode(text, at)) {
      length = decoded->length;
      piece = text.substr(at, length);
    } else {
      piece = k_replacement;
    }
    if (out.size() + piece.size() > limit) {
      out += k_ellipsis;
      break;
    }
    out += piece;
    at += length;
  }
  return out;
}

std::string escape_notification_markup(std::string_view text) { return base::unicode::escape_markup(text); }

// One system id's notice.
struct DesktopNotice {
  // The service's number for it, once `Notify` answered.
  std::optional<std::uint32_t> number;
  // A `Notify` for it awaits its reply.
  bool sending = false;
  // Shown again meanwhile: sent when the reply comes, replacing it.
  std::optional<SystemNotification> next;
  // Dismissed meanwhile: closed when the reply comes.
  bool close_when_known = false;
  // When it was first shown, for forgetting the oldest.
  std::uint64_t order = 0;
};

struct DesktopNotifications::State {
  Connection connection;
  ForegroundExecutor executor;
  DesktopNotificationOptions options;
  std::weak_ptr<SystemNotificationSink> sink;

  enum class Setup { None, Running, Done };
  Setup setup = Setup::None;
  std::vector<OneshotSender<bool>> setup_waiters;
  bool body_markup = false;
  // Follows the service's signals; goes with the state.
  std::optional<Task<void>> listener;

  std::unordered_map<std::string, DesktopNotice> notices;
  std::unordered_map<std::uint32_t, std::string> ids_by_number;
  std::uint64_t next_order = 0;

  State(Connection connection, ForegroundExecutor executor, DesktopNotificationOptions options)
      : connection(std::move(connection)), executor(std::move(executor)), options(std::move(options)) {}

  MethodCall call(const char* member, ValueList arguments) const {
    return MethodCall{k_notifications_service, k_notifications_path, k_notifications_interface, member,
                      std::move(arguments)};
  }

  void report_undelivered(SystemNotification notification) const {
    if (std::shared_ptr<SystemNotificationSink> alive = sink.lock())
      alive->undelivered(std::move(notification));
  }

  void forget_number(std::uint32_t number) { ids_by_number.erase(number); }

  // The notice of `id`, made if new. Beyond `k_most_tracked_notifications`
  // the oldest one not awaiting a reply is forgotten (its notice stays on
  // the desktop; a click on it is no longer reported): a service that
  // never says its notices closed cannot make the proxy grow without end.
  DesktopNotice& notice_for(const std::string& id) {
    auto [found, made] = notices.try_emplace(id);
    if (made)
      found->second.order = next_order++;
    return found->second;
  }
  // Notices awaiting a reply stay; the rest are trimmed once they settle.
  void trim() {
    while (notices.size() > k_most_tracked_notifications) {
      auto oldest = notices.end();
      for (auto it = notices.begin(); it != notices.end(); ++it)
        if (!it->second.sending && (oldest == notices.end() || it->second.order < oldest->second.order))
          oldest = it;
      if (oldest == notices.end())
        return;
      if (oldest->second.number)
        forget_number(*oldest->second.number);
      notices.erase(oldest);
    }
  }

  // Sends `CloseNotification`. The call is on its way once made; its
  // answer does not matter, so the task that would await it is dropped.
  void close(std::uint32_t number) {
    forget_number(number);
    static_cast<void>(connection.call(call("CloseNotification", {Value(number)})));
  }

  ValueList notify_arguments(const SystemNotification& notification, std::uint32_t replaces) const {
    std::string body = notification_text(notification.body.view());
    if (body_markup)
      body = escape_notification_markup(body);
    std::vector<std::string> actions{std::string(k_default_action), "Open"};
    for (const SystemNotificationAction& action : notification.actions) {
      std::string key = notification_text(action.id.view(), 256);
      // The click on the notice keeps its own key.
      if (key.empty() || key == k_default_action)
        continue;
      actions.push_back(std::move(key));
      actions.push_back(notification_text(action.label.view(), 256));
    }
    return {Value(options.app_name),
            Value(replaces),
            Value(options.app_icon),
            Value(notification_text(notification.summary.view())),
            Value(std::move(body)),
            Value::strings(actions),
            Value::variant_dict({{"desktop-entry", Value(options.desktop_entry)}}),
            Value(options.expire_timeout)};
  }
};

namespace {

using State = DesktopNotifications::State;

// What a signal's first argument names, when it is one of our numbers.
const std::string* desktop_notice_of(const State& state, const SignalMessage& signal) {
  if (signal.arguments.empty())
    return nullptr;
  const std::uint32_t* number = signal.arguments[0].get_if<std::uint32_t>();
  if (!number)
    return nullptr;
  auto found = state.ids_by_number.find(*number);
  return found == state.ids_by_number.end() ? nullptr : &found->second;
}

void desktop_handle_signal(State& state, const SignalMessage& signal) {
  if (signal.member == "ActionInvoked") {
    const std::string* id = desktop_notice_of(state, signal);
    if (!id || signal.arguments.size() < 2)
      return;
    const std::string* key = signal.arguments[1].get_if<std::string>();
    if (!key)
      return;
    SystemNotificationResponse response{SharedString(*id), std::nullopt};
    if (*key != k_default_action)
      response.action_id = SharedString(*key);
    if (std::shared_ptr<SystemNotificationSink> alive = state.sink.lock())
      alive->respond(std::move(response));
  } else if (signal.member == "NotificationClosed") {
    const std::string* id = desktop_notice_of(state, signal);
    if (!id)
      return;
    const std::uint32_t number = *signal.arguments[0].get_if<std::uint32_t>();
    const std::string system_id = *id;
    state.forget_number(number);
    auto notice = state.notices.find(system_id);
    if (notice == state.notices.end() || notice->second.number != number)
      return;
    notice->second.number.reset();
    if (!notice->second.sending)
      state.notices.erase(notice);
  }
}

Task<void> desktop_listen(std::weak_ptr<State> weak, Signals signals) {
  while (std::optional<SignalMessage> signal = co_await signals.next()) {
    std::shared_ptr<State> state = weak.lock();
    if (!state)
      co_return;
    desktop_handle_signal(*state, *signal);
  }
}

// Subscribes to the service's signals (first, so that no answer to a
// notice can come before it) and asks its capabilities; true once both
// worked. Concurrent callers share one attempt.
Task<bool> desktop_ready(std::shared_ptr<State> state) {
  if (state->setup == State::Setup::Done)
    co_return true;
  if (state->setup == State::Setup::Running) {
    auto [sender, receiver] = oneshot<bool>();
    state->setup_waiters.push_back(std::move(sender));
    std::optional<bool> ready = co_await receiver;
    co_return ready.value_or(false);
  }
  state->setup = State::Setup::Running;
  bool ok = true;
  if (!state->listener) {
    // Only the service's own signals: the bus resolves its name to its
    // owner, so another program cannot speak for it.
    // Named, not temporaries of the awaited expression: g++ 12 frees
    // those twice when the await suspends.
    MatchRule rule{k_notifications_service, k_notifications_path, k_notifications_interface, "", {}};
    Task<base::Result<Signals>> subscribing = state->connection.subscribe(std::move(rule));
    base::Result<Signals> signals = co_await std::move(subscribing);
    if (signals) {
      std::weak_ptr<State> weak = state;
      state->listener = state->executor.spawn(
          [weak, signals = std::move(*signals)]() mutable { return desktop_listen(weak, std::move(signals)); });
    } else {
      ok = false;
    }
  }
  if (ok) {
    Task<base::Result<ValueList>> asking = state->connection.call(state->call("GetCapabilities", {}));
    base::Result<ValueList> reply = co_await std::move(asking);
    std::optional<std::vector<std::string>> capabilities;
    if (reply && reply->size() == 1)
      capabilities = (*reply)[0].string_items();
    if (capabilities)
      state->body_markup = std::ranges::find(*capabilities, "body-markup") != capabilities->end();
    else
      ok = false;
  }
  state->setup = ok ? State::Setup::Done : State::Setup::None;
  std::vector<OneshotSender<bool>> waiters = std::move(state->setup_waiters);
  state->setup_waiters.clear();
  for (OneshotSender<bool>& waiter : waiters)
    waiter.send(ok);
  co_return ok;
}

// The number in `Notify`'s reply; nothing for a failure or a reply of
// another form.
std::optional<std::uint32_t> desktop_number_of(const base::Result<ValueList>& reply) {
  if (!reply || reply->size() != 1)
    return std::nullopt;
  const std::uint32_t* number = (*reply)[0].get_if<std::uint32_t>();
  if (!number || *number == 0)
    return std::nullopt;
  return *number;
}

// Sends `notification` and then whatever was shown again under its id
// while its reply was awaited.
Task<void> desktop_send(std::shared_ptr<State> state, SystemNotification notification) {
  const std::string id(notification.id.view());
  while (true) {
    std::optional<std::uint32_t> number;
    Task<bool> readying = desktop_ready(state);
    if (co_await std::move(readying)) {
      std::uint32_t replaces = 0;
      if (auto notice = state->notices.find(id); notice != state->notices.end())
        replaces = notice->second.number.value_or(0);
      Task<base::Result<ValueList>> sending =
          state->connection.call(state->call("Notify", state->notify_arguments(notification, replaces)));
      base::Result<ValueList> reply = co_await std::move(sending);
      number = desktop_number_of(reply);
    }
    DesktopNotice& notice = state->notice_for(id);
    if (number) {
      if (notice.number && *notice.number != *number)
        state->forget_number(*notice.number);
      notice.number = number;
      state->ids_by_number[*number] = id;
    }
    if (notice.next) {
      // Superseded: the newer notice decides what the user sees.
      notification = std::move(*notice.next);
      notice.next.reset();
      continue;
    }
    notice.sending = false;
    if (notice.close_when_known) {
      notice.close_when_known = false;
      if (notice.number)
        state->close(*notice.number);
      state->notices.erase(id);
      co_return;
    }
    if (!number) {
      if (!notice.number)
        state->notices.erase(id);
      state->report_undelivered(std::move(notification));
    }
    state->trim();
    co_return;
  }
}

}  // namespace

DesktopNotifications::DesktopNotifications(Connection connection, ForegroundExecutor executor,
                                           DesktopNotificationOptions options)
    : m_state(std::make_shared<State>(std::move(connection), std::move(executor), std::move(options))) {}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::connect(std::weak_ptr<SystemNotificationSink> sink) { m_state->sink = std::move(sink); }

void DesktopNotifications::show(SystemNotification notification) {
  DesktopNotice& notice = m_state->notice_for(std::string(notification.id.view()));
  notice.close_when_known = false;
  if (notice.sending) {
    notice.next = std::move(notification);
    return;
  }
  notice.sending = true;
  m_state->executor
      .spawn([state = m_state, notification = std::move(notification)]() mutable {
        return desktop_send(std::move(state), std::move(notification));
      })
      .detach();
}

void DesktopNotifications::dismiss(SharedString id) {
  auto notice = m_state->notices.find(std::string(id.view()));
  if (notice == m_state->notices.end())
    return;
  if (notice->second.sending) {
    notice->second.next.reset();
    notice->second.close_when_known = true;
    return;
  }
  if (notice->second.number)
    m_state->close(*notice->second.number);
  m_state->notices.erase(notice);
}

std::size_t DesktopNotifications::tracked() const { return m_state->notices.size(); }

std::shared_ptr<DesktopNotifications> desktop_notifications(App& app, DesktopNotificationOptions options) {
  return std::make_shared<DesktopNotifications>(session_bus(app), app.foreground_executor(), std::move(options));
}

}  // namespace fendrel::dbus

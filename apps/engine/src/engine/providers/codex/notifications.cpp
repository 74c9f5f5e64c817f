// Reading Codex's output: replies, notifications and server requests told
// apart; notifications routed by thread and turn; the turn notifications,
// errors, token usage, rate limits and plans; and the reading of Codex's
// error objects.
#include "engine/providers/codex/driver.h"

#include <utility>

#include "base/json/reader.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/codex/wire.h"
#include "engine/providers/fields.h"
#include "engine/providers/plain_notification.h"
#include "engine/providers/usage_reports.h"

namespace engine::providers::codex {

using activity::at;
using activity::text_field;
using protocol::TurnStatus;

namespace {

constexpr std::string_view k_signed_out_message = "Codex is signed out. Run `codex login` in Terminal, then send again.";

// The kind of a "codexErrorInfo": the text itself, or the name of the
// object's first member with the "httpStatusCode" of its value.
struct ErrorKind {
  std::string kind;
  std::optional<std::int64_t> status;
};

ErrorKind error_kind(const json::Value& error) {
  const json::Value& info = at(error, "codexErrorInfo");
  if (info.is_string())
    return {info.get<std::string>(), std::nullopt};
  if (!info.is_object() || info.empty())
    return {};
  auto first = info.begin();
  return {first.key(), activity::signed_integer(at(first.value(), "httpStatusCode"))};
}

// The reset time of the limits that a stop names: the latest reset among the
// limits used at least `least` percent (the most used one's when `most_used`),
// counting only limits whose reset lies ahead.
std::optional<std::uint64_t> reset_time(const std::vector<usage::Limit>& limits, std::uint64_t now, double least,
                                        bool most_used) {
  std::optional<std::uint64_t> chosen;
  double chosen_use = 0;
  for (const usage::Limit& limit : limits) {
    if (!limit.used_percent || !limit.resets_at || *limit.resets_at <= now || !(*limit.used_percent >= least))
      continue;
    if (most_used) {
      if (!chosen || *limit.used_percent >= chosen_use) {
        chosen = limit.resets_at;
        chosen_use = *limit.used_percent;
      }
    } else if (!chosen || *limit.resets_at > *chosen) {
      chosen = limit.resets_at;
    }
  }
  return chosen;
}

}  // namespace

bool signed_out(const json::Value& error) {
  ErrorKind kind = error_kind(error);
  if (kind.kind == "unauthorized")
    return true;
  if (kind.status != 401)
    return false;
  return kind.kind == "httpConnectionFailed" || kind.kind == "responseStreamDisconnected" ||
         kind.kind == "responseTooManyFailedAttempts" || kind.kind == "responseStreamConnectionFailed";
}

std::optional<std::string> codex_error(const json::Value& error) {
  std::optional<std::string_view> raw = text_field(error, "message");
  if (!raw || raw->empty())
    return std::nullopt;
  if (signed_out(error))
    return std::string(k_signed_out_message);
  std::string message(*raw);
  // Some providers' errors arrive as their whole JSON body.
  if (Result<json::Value> inner = json::parse(*raw)) {
    if (std::optional<std::string_view> text = text_field(at(*inner, "error"), "message"))
      message = std::string(*text);
  }
  std::optional<std::string_view> details = text_field(error, "additionalDetails");
  if (details && !details->empty() && *details != *raw) {
    message += '\n';
    message += *details;
  }
  return message;
}

Effects account_stop(const json::Value& error, const std::vector<usage::Limit>& limits, std::uint64_t now) {
  ErrorKind kind = error_kind(error);
  if (kind.kind == "usageLimitExceeded") {
    std::optional<std::uint64_t> reset = reset_time(limits, now, 100, false);
    if (!reset)
      reset = reset_time(limits, now, 90, true);
    return {event(protocol::event::Limited{reset})};
  }
  if (kind.kind == "rateLimitExceeded" || kind.status == 429)
    return {event(protocol::event::Limited{reset_time(limits, now, 100, false)})};
  if (signed_out(error))
    return {event(protocol::event::SignedOut{})};
  return {};
}

// ---- Receiving -----------------------------------------------------------------

Reading Codex::receive(json::Value value) {
  if (!value.is_object())
    return std::optional<Effects>();
  const json::Value& method = at(value, "method");
  if (method.is_string()) {
    const json::Value& id = at(value, "id");
    if (id.is_null())
      return Reading(notification(method.get_ref<const std::string&>(), at(value, "params")));
    return Reading(request(method.get_ref<const std::string&>(), value));
  }
  if (std::optional<std::uint64_t> id = activity::unsigned_integer(at(value, "id")))
    return reply(*id, value);
  return std::optional<Effects>();
}

namespace {

// A streamed agent message delta read straight from its line. `admitted` is
// false when its thread or turn keeps it from the desktop.
struct Delta {
  bool admitted = true;
  std::string item;
  std::string text;
};

// Reads a string member once into `into`; fails on a repeat or another type.
bool read_once(json::Reader& r, std::optional<std::string>& into) {
  std::string_view text;
  if (into || r.peek() != json::Token::String || !r.read_string(text))
    return false;
  into = std::string(text);
  return true;
}

// Reads a string member once and hands it to `check` at once, so that ids
// are compared where they lie instead of copied; fails on a repeat or on
// another type.
template <class Check>
bool check_once(json::Reader& r, bool& seen, Check&& check) {
  std::string_view text;
  if (seen || r.peek() != json::Token::String || !r.read_string(text))
    return false;
  seen = true;
  check(text);
  return true;
}

// The params of a delta: every member that matters must be a text, read
// once; others are skipped. `thread` and `turn` tell whether an id admits
// the delta.
template <class Thread, class Turn>
bool read_delta_params(json::Reader& r, Delta& delta, Thread&& thread, Turn&& turn) {
  if (!r.begin_object())
    return false;
  bool seen_thread = false, seen_turn = false;
  std::optional<std::string> item, text, text_delta;
  std::string_view key;
  while (r.next_key(key)) {
    bool read = true;
    if (key == "threadId")
      read = check_once(r, seen_thread, [&](std::string_view id) { delta.admitted = delta.admitted && thread(id); });
    else if (key == "turnId")
      read = check_once(r, seen_turn, [&](std::string_view id) { delta.admitted = delta.admitted && turn(id); });
    else if (key == "itemId")
      read = read_once(r, item);
    else if (key == "delta")
      read = read_once(r, text);
    else if (key == "textDelta")
      read = read_once(r, text_delta);
    else
      read = r.skip_value();
    if (!read)
      return false;
  }
  if (r.failed())
    return false;
  delta.item = std::move(item).value_or("");
  delta.text = text ? std::move(*text) : std::move(text_delta).value_or("");
  return true;
}

// A line that is a plain "item/agentMessage/delta" notification; nothing for
// every other line and for any line that the tree could read differently.
template <class Thread, class Turn>
std::optional<Delta> agent_message_delta(std::string_view line, Thread&& thread, Turn&& turn) {
  Delta delta;
  auto params = [&](json::Reader& r) { return read_delta_params(r, delta, thread, turn); };
  if (!read_plain_notification(line, "item/agentMessage/delta", params))
    return std::nullopt;
  return delta;
}

}  // namespace

std::optional<Reading> Codex::receive_text(std::string_view line) {
  if (!m_running)
    return std::nullopt;
  // The routing of the tree path: another thread's delta, one of another
  // turn or of an ended turn is not shown.
  auto thread = [this](std::string_view id) { return m_thread_id && *m_thread_id == id; };
  auto turn = [this](std::string_view id) { return (!m_turn_id || *m_turn_id == id) && !retired(id); };
  std::optional<Delta> delta = agent_message_delta(line, thread, turn);
  if (!delta)
    return std::nullopt;
  Effects effects;
  if (delta->admitted) {
    effects.reserve(1);
    effects.emplace_back(Effect::Event{
        protocol::Event(std::in_place_type<protocol::event::Text>, std::move(delta->item), std::move(delta->text), true)});
  }
  return Reading(std::move(effects));
}

// ---- Notifications -------------------------------------------------------------

Effects Codex::notification(std::string_view method, const json::Value& params) {
  if (method == "serverRequest/resolved") {
    auto found = m_pending.find(request_key(at(params, "requestId")));
    if (found == m_pending.end())
      return {};
    std::string key = found->first;
    m_pending.erase(found);
    return {event(protocol::event::RequestResolved{std::move(key)})};
  }

  if (std::optional<std::string_view> thread = text_field(params, "threadId");
      thread && (!m_thread_id || *m_thread_id != *thread)) {
    std::string other(*thread);
    if (method == "turn/completed" && m_subagent_threads.contains(other))
      return subagent_turn_completed(other, params);
    return {};
  }

  if (method == "turn/started") {
    if (std::optional<Effects> interrupted = unexpected_turn(params))
      return std::move(*interrupted);
  }

  std::optional<std::string_view> turn = text_field(params, "turnId");
  if (turn && m_turn_id && *m_turn_id != *turn)
    return {};

  if (method == "thread/tokenUsage/updated")
    return codex_tokens(at(params, "tokenUsage"));

  if (turn && retired(*turn)) {
    bool late_item = method == "item/completed" || method == "item/commandExecution/outputDelta" ||
                     method == "item/fileChange/outputDelta";
    if (m_running || !late_item || !running_item(params))
      return {};
  }

  if (method == "turn/started")
    return m_running ? turn_started(params) : Effects{};
  if (method == "turn/completed")
    return m_running ? turn_completed(params) : Effects{};
  if (method == "error")
    return m_running ? error_notification(params) : Effects{};
  if (method == "account/rateLimits/updated")
    return rate_limits(params);
  if (method == "turn/plan/updated") {
    if (!m_running)
      return {};
    if (std::optional<Effect> plan = tasks(at(params, "plan"), "step"))
      return {std::move(*plan)};
    return {};
  }
  return item_notification(method, params);
}

std::optional<Effects> Codex::unexpected_turn(const json::Value& params) {
  std::optional<std::string_view> id = text_field(at(params, "turn"), "id");
  if (!id)
    return std::nullopt;
  std::string turn(*id);
  bool known = retired(turn) || m_turn_id == turn;
  bool stale = m_stale_turns.erase(turn) > 0;
  if (stale && known)
    return Effects{interrupt_turn(turn)};
  bool awaited = (!stale && known) || (!known && m_running && !late_start_outstanding());
  if (awaited)
    return std::nullopt;
  // A turn that Codex started without the driver waiting for it: a late
  // start, or one begun while no turn runs.
  retire(turn);
  return Effects{interrupt_turn(turn)};
}

Effects Codex::turn_started(const json::Value& params) {
  std::optional<std::string_view> id = text_field(at(params, "turn"), "id");
  if (!id || retired(*id))
    return {};
  m_turn_started = true;
  Effects effects;
  if (m_fresh_thread) {
    m_fresh_thread = false;
    effects.push_back(session());
  }
  if (std::optional<Effect> named = name_turn(std::string(*id)))
    effects.push_back(std::move(*named));
  if (m_stopping)
    append(effects, interrupt());
  return effects;
}

Effects Codex::turn_completed(const json::Value& params) {
  const json::Value& turn = at(params, "turn");
  std::optional<std::string_view> id = text_field(turn, "id");
  if (id && ((m_turn_id && *m_turn_id != *id) || retired(*id)))
    return {};
  std::string status_text = string(turn, "status");
  TurnStatus status = m_stopping ? TurnStatus::Interrupted : TurnStatus::Completed;
  if (status_text == "failed")
    status = TurnStatus::Failed;
  else if (status_text == "interrupted")
    status = TurnStatus::Interrupted;
  const json::Value& error = at(turn, "error");
  std::optional<std::string> message = codex_error(error);
  if (!message && status == TurnStatus::Failed) {
    message = std::move(m_last_error);
    m_last_error.reset();
  }
  Effects effects = account_stop(error, m_limits, usage::now());
  append(effects, finish(id ? std::optional<std::string>(*id) : std::nullopt, status, std::move(message)));
  return effects;
}

Effects Codex::error_notification(const json::Value& params) {
  const json::Value& error = at(params, "error");
  std::string text = codex_error(error).value_or("Provider reported an error");
  if (activity::is_true(at(params, "willRetry")))
    return {Effect::status("Retrying: " + text)};
  m_last_error = text;
  Effects effects = account_stop(error, m_limits, usage::now());
  effects.push_back(status_event(std::move(text)));
  return effects;
}

Effects Codex::rate_limits(const json::Value& params) {
  const json::Value& limits = at(params, "rateLimits");
  std::uint64_t observed = usage::now();
  std::vector<usage::Limit> values = codex_limit_values(limits, observed);
  if (!values.empty())
    m_limits = std::move(values);
  return codex_limits(limits, observed);
}

}  // namespace engine::providers::codex

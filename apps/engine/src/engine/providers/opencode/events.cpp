// The OpenCode driver's event stream: events are routed by their session (the
// chat's root session, its sub-agent sessions, or sessions of no concern),
// the root session's events become the chat's events, and the end of a run
// ends the turn, with usage limits and billing failures recognised.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <unicode/uchar.h>

#include "base/saturate.h"
#include "base/text.h"
#include "engine/history/claude_transcripts.h"
#include "engine/protocol/merge.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/opencode.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"
#include "engine/providers/opencode/driver.h"
#include "engine/providers/usage_reports.h"

namespace engine::providers::opencode {

using activity::at;
using activity::text_field;
using activity::text_or_empty;
using protocol::ActivityState;
using protocol::TurnStatus;
namespace event = protocol::event;
using namespace std::chrono_literals;

namespace {

// Replaces the provider's own message when either error is of type "provider.auth".
constexpr std::string_view k_signed_out =
    "OpenCode's model provider is signed out. Run opencode auth login in Terminal, then send again.";
constexpr std::string_view k_run_failed = "OpenCode's run failed.";

// The same three types end a root run and a sub-agent's run; event() and root() both test with
// this.
bool is_end(std::string_view type) {
  return type == "session.execution.succeeded" || type == "session.execution.failed" ||
         type == "session.execution.interrupted";
}

// A JSON number read as a double; nothing for anything else.
std::optional<double> number(const json::Value& value) {
  if (!value.is_number())
    return std::nullopt;
  return value.get<double>();
}

// Words are runs of letters, digits and "_", in any script: a dash, a quote or
// any other sign between words splits them, so "limit—upgrade" holds the
// word.
bool contains_word_limit(std::string_view text) {
  std::size_t at = 0;
  std::size_t start = 0;
  bool in_word = false;
  // Compares the whole run of word characters, so "limits" or "rate_limit" does not match.
  auto word_ends = [&](std::size_t end) { return in_word && text.substr(start, end - start) == "limit"; };
  while (at < text.size()) {
    // A byte that does not decode counts as a separator of length one, so the scan still moves on
    // through malformed text.
    std::optional<unicode::CodePoint> point = unicode::decode(text, at);
    const std::size_t length = point ? point->length : 1;
    const bool word = point && (point->value == '_' || u_isalnum(static_cast<UChar32>(point->value)));
    if (word && !in_word) {
      start = at;
      in_word = true;
    } else if (!word) {
      if (word_ends(at))
        return true;
      in_word = false;
    }
    at += length;
  }
  // A word that reaches the end of the text has no separator after it to trigger the check in the
  // loop, as in "weekly limit".
  return word_ends(text.size());
}

}  // namespace

// Gives one Limited event for a usage limit and an empty list for any other failure; run_failed()
// tells the two apart by that emptiness. The reset time comes from the first source present:
// "resetsAt", then "retryAfterMs", then a "Resets at " in the text. `now` is in seconds.
Effects usage_limited(const json::Value& run_error, const json::Value& event_error, std::string_view text,
                      std::uint64_t now) {
  const std::string type_r = text_or_empty(run_error, "type");
  const std::string type_d = text_or_empty(event_error, "type");
  auto either = [&](std::initializer_list<std::string_view> names) {
    return std::ranges::any_of(names, [&](std::string_view name) { return type_r == name || type_d == name; });
  };
  // The first numeric status, of the run's error before the event's.
  std::optional<double> status = number(at(run_error, "status"));
  if (!status)
    status = number(at(event_error, "status"));
  bool billing = false;
  // A 402 settles the question without a phrase search. Any other status, or none, still goes
  // through the phrases, so a 429 saying "Insufficient balance" counts as billing too.
  if (status && *status == 402) {
    billing = true;
  } else {
    // The phrases are in lower case, so the text has to be lowered before the search.
    std::string lower = activity::ascii_lower(text);
    constexpr std::string_view k_billing[] = {
        "insufficient balance",
        "insufficient account funds",
        "credit limit exceeded",
        "payment required",
        "account invoice is overdue",
        "billing_error",
        "please add or update your payment method to continue",
        "glm coding plan package has expired",
        "enterprise package has expired",
        "your current subscription plan does not yet include access to",
    };
    billing = std::ranges::any_of(k_billing, [&](std::string_view phrase) {
      return lower.find(phrase) != std::string::npos;
    });
  }
  bool phrase = false;
  constexpr std::string_view k_hit = "You've hit your ";
  // The opening must match exactly, and "limit" must stand before the first middle dot or line
  // break. "You've hit your weekly limit · try later" is searched as "weekly limit ". If there is
  // no such sign, `cut` is npos and the whole rest is searched.
  if (text.starts_with(k_hit)) {
    std::string_view rest = text.substr(k_hit.size());
    std::size_t cut = std::min({rest.find("\xC2\xB7"), rest.find('\n'), rest.find('\r')});
    phrase = contains_word_limit(rest.substr(0, cut));
  }
  bool limit = false;
  // The order decides mixed cases. A specific limit type or the phrase wins over billing, and
  // billing wins over the two general types: status 402 with "provider.rate-limit" is no limit,
  // while 402 with "provider.budget-limit" is one.
  if (either({"provider.chatgpt-limit", "provider.free-limit", "provider.budget-limit", "provider.model-budget-limit",
              "provider.go-limit"}) ||
      phrase)
    limit = true;
  else if (billing)
    limit = false;
  else
    limit = either({"provider.rate-limit", "provider.quota"});
  if (!limit)
    return {};

  std::optional<std::uint64_t> reset;
  std::optional<double> resets_at = number(at(run_error, "resetsAt"));
  if (!resets_at)
    resets_at = number(at(event_error, "resetsAt"));
  std::optional<double> retry_after = number(at(run_error, "retryAfterMs"));
  if (!retry_after)
    retry_after = number(at(event_error, "retryAfterMs"));
  // Both fields are in milliseconds and the result is in seconds. A point in time is rounded down
  // and a wait is rounded up, so a "retryAfterMs" of 1500 becomes a wait of 2 seconds.
  if (resets_at) {
    // Hostile numbers saturate rather than overflow.
    reset = base::saturate_cast<std::uint64_t>(std::trunc(*resets_at / 1000.0));
  } else if (retry_after) {
    const std::uint64_t wait = base::saturate_cast<std::uint64_t>(std::ceil(*retry_after / 1000.0));
    // The room left is tested before adding, because an unsigned sum would wrap round to a small
    // number and look like a time long past.
    reset = wait > UINT64_MAX - now ? UINT64_MAX : now + wait;
  } else if (std::size_t at_text = text.rfind("Resets at "); at_text != std::string_view::npos) {
    std::string_view when = text.substr(at_text + 10);
    // Trailing blanks and then one full stop are cut off, since the time may close a sentence and
    // the parser is meant to get the time alone.
    while (!when.empty() && unicode::is_blank(when.substr(when.size() - 1)))
      when.remove_suffix(1);
    if (when.ends_with('.'))
      when.remove_suffix(1);
    // A time before 1970 parses as negative and becomes 0 rather than a huge unsigned number; the
    // check against `now` then drops it.
    if (std::optional<std::int64_t> seconds = history::parse_rfc3339(when))
      reset = *seconds < 0 ? 0 : static_cast<std::uint64_t>(*seconds);
  }
  std::optional<std::uint64_t> ahead;
  // A reset that is not in the future is left out, but the limit itself is still reported.
  if (reset && *reset > now)
    ahead = reset;
  return {Effect::event(event::Limited{ahead})};
}

// Supplies the wall clock, because reset times are points in real time; the settle deadlines below
// use m_clock instead.
Effects OpenCode::limited(const json::Value& run_error, const json::Value& event_error, std::string_view text) const {
  return usage_limited(run_error, event_error, text, m_wall());
}

// Tells whether the root session's content belongs to the current turn. Once the prompt's inbox id
// is known, its delivery must have been seen; while the id is unknown there is nothing to match,
// so content is let through.
bool OpenCode::streaming() const { return m_busy && m_prompted && (m_prompt_delivered || !m_inbox_id); }

// Requests for the user are sorted out before the session is compared, because they may come from
// a sub-agent as well as from the root. Of other sessions' remaining events, just the creation and
// the end matter.
Effects OpenCode::event(const json::Value& item) {
  // The code below and route() dereference m_session, so nothing may pass without one.
  if (!m_session)
    return {};
  const std::string type = text_or_empty(item, "type");
  const json::Value& data = at(item, "data");
  const std::string session = text_or_empty(data, "sessionID");
  // A form sits one level deeper than a permission, under "form", and its session id is read from
  // there.
  if (type == "form.created")
    return route(item, at(data, "form"), true);
  if (type == "permission.asked")
    return route(item, data, false);
  if (type == "form.replied" || type == "form.cancelled")
    return resolved(text_or_empty(data, "id"));
  if (type == "permission.replied")
    return resolved(text_or_empty(data, "requestID"));
  if (type == "session.created") {
    std::optional<std::string_view> parent = text_field(data, "parentID");
    // A session joins the family if its parent is the root or already a known child, so nested
    // sub-agents are added level by level. If the parent is not known yet, the link stored below
    // lets route() work it out later.
    if (parent && (*parent == *m_session || m_children.contains(std::string(*parent))))
      m_children.insert(session);
    // An entry holding nothing means "known to have no parent". That differs from a missing entry,
    // which route() treats as unknown and looks up.
    m_parents[session] = parent ? std::optional<std::string>(std::string(*parent)) : std::nullopt;
    return {};
  }
  if (session == *m_session)
    return root(type, data);
  if (is_end(type))
    return child_ended(session, type);
  return {};
}

// Finds out whether a request comes from the root or one of its descendants by climbing the parent
// links. The climb ends in one of three ways: the session is ours, an ancestor is unknown and must
// be looked up, or it is foreign. Foreign requests go on to form() or permission(), which turn
// them away through belongs().
Effects OpenCode::route(const json::Value& whole, const json::Value& item, bool question) {
  // Without an active turn the climb is skipped, since belongs() would refuse the request whatever
  // its ancestry.
  if (m_busy && m_prompted && !m_stopping) {
    std::string at_session = text_or_empty(item, "sessionID");
    std::vector<std::string> visited;
    std::optional<std::string> unknown;
    bool ours = false;
    if (at_session == *m_session) {
      ours = true;
    } else {
      std::string x = at_session;
      for (;;) {
        if (m_children.contains(x)) {
          ours = true;
          break;
        }
        // The check against `visited` stops a cycle of parent links from looping for ever.
        if (x == "global" || x.empty() || std::ranges::find(visited, x) != visited.end())
          break;
        auto parent = m_parents.find(x);
        if (parent == m_parents.end()) {
          unknown = x;
          break;
        }
        // This session is at the top of its own tree and is not our root, so the request is
        // foreign.
        if (!parent->second)
          break;
        visited.push_back(x);
        x = *parent->second;
        if (x == *m_session) {
          ours = true;
          break;
        }
      }
    }
    if (ours) {
      // The sessions passed on the way up are remembered as children. If C's parent is B and B's
      // is the known child A, a request from C adds C and B, and the next one from either matches
      // at once.
      for (std::string& id : visited)
        m_children.insert(std::move(id));
    } else if (unknown) {
      // The event is held whole, with its type, until the unknown session's parent has been asked
      // for.
      m_held.push_back(whole);
      // Several held requests may hang on the same unknown session; one lookup in flight serves
      // them all.
      const bool asked = std::ranges::any_of(m_calls, [&](const auto& entry) {
        return entry.second.type == Call::Type::Lookup && entry.second.text == *unknown;
      });
      if (asked)
        return {};
      Call what{Call::Type::Lookup};
      what.text = *unknown;
      return {call("GET", path(*unknown), std::nullopt, std::move(what))};
    }
  }
  return question ? form(item) : permission(item);
}

// Handles the root session's events in two groups. Failures, the inbox, retries and run starts and
// ends are followed whether or not streaming() holds, because they decide when it does and when
// the turn ends. Content, usage, compaction and tool events come after that gate.
Effects OpenCode::root(std::string_view type, const json::Value& data) {
  // The step's error is kept for run_failed(), which prefers it to the error in the run's end
  // event. An aborted step is no failure and must not overwrite an earlier error.
  if (type == "session.step.failed" && m_busy) {
    const json::Value& error = at(data, "error");
    if (text_or_empty(error, "type") != "aborted")
      m_failure = error;
    return {};
  }
  if (type == "session.inbox.enqueued") {
    // While an input is still queued here, ended_root() does not complete the turn at once, as
    // another run may follow to take it.
    m_enqueued.insert(text_or_empty(data, "inboxID"));
    return {};
  }
  if (type == "session.inbox.cancelled") {
    m_enqueued.erase(text_or_empty(data, "inboxID"));
    return {};
  }
  if (type == "session.inbox.delivered") {
    const std::string inbox = text_or_empty(data, "inboxID");
    m_enqueued.erase(inbox);
    // An end held back earlier came before this delivery, so it must not be taken for the end of
    // the run that handles this input.
    m_early_end.reset();
    if (m_inbox_id && *m_inbox_id == inbox)
      m_prompt_delivered = true;
    std::erase(m_injected, inbox);
    // The id is recorded even when m_inbox_id is not yet known and the comparison above could not
    // be made.
    m_delivered.insert(inbox);
    // m_steers maps a steer's request number to its inbox id. The delivery answers the steer, and
    // removing the entry keeps it from being answered twice.
    auto steer = std::ranges::find_if(m_steers, [&](const auto& entry) { return entry.second == inbox; });
    if (steer == m_steers.end())
      return {};
    std::uint64_t request = steer->first;
    m_steers.erase(steer);
    return {Effect::event(event::SteerResult{request, std::nullopt})};
  }
  if (type == "session.retry.scheduled" && m_busy) {
    std::uint64_t attempt = activity::unsigned_integer(at(data, "attempt")).value_or(1);
    // The error may be a plain string or an object with a message; both forms are read.
    const json::Value& error = at(data, "error");
    std::string said;
    if (error.is_string())
      said = error.get<std::string>();
    else
      said = text_or_empty(error, "message");
    return {Effect::status("Retrying (attempt " + std::to_string(attempt) +
                           "): " + unicode::first_characters(said, 200))};
  }
  if (type == "session.execution.started") {
    // A new run cancels a pending settle deadline, so that the turn is not completed while the
    // root is working again.
    m_root_busy = true;
    m_settle_at.reset();
    return {};
  }
  if (is_end(type)) {
    m_root_busy = false;
    // The end is rebuilt in the shape of an event, with type and data, because it may be stored
    // beyond this call and ended_root() reads both parts.
    json::Value end = json::Value::object();
    end["type"] = std::string(type);
    end["data"] = data;
    // Without the prompt's inbox id it cannot be told yet whether this run took the prompt, so the
    // end is held instead of being acted on.
    if (m_busy && m_prompted && !m_inbox_id) {
      m_early_end = std::move(end);
      return {};
    }
    return ended_root(end);
  }
  if (!streaming())
    return {};
  if (type == "session.text.delta" || type == "session.reasoning.delta" || type == "session.text.ended" ||
      type == "session.reasoning.ended") {
    // A delta carries a new piece under "delta", while an ended event carries its words under
    // "text"; the last field of the chat event marks the piece as partial.
    const bool ended = type.ends_with(".ended");
    const json::Value& words = at(data, ended ? "text" : "delta");
    if (!words.is_string())
      return {};
    // Deltas and their ended event build the same id, so they refer to one item: message "m1" with
    // ordinal 2 gives "oc-m1-2". A missing ordinal counts as 0.
    std::string id = "oc-" + text_or_empty(data, "assistantMessageID") + "-" +
                     std::to_string(activity::unsigned_integer(at(data, "ordinal")).value_or(0));
    if (type.starts_with("session.text"))
      return {Effect::event(event::Text{std::move(id), words.get<std::string>(), !ended})};
    return {Effect::event(event::Reasoning{std::move(id), words.get<std::string>(), !ended})};
  }
  if (type == "session.step.ended")
    return opencode_context(data);
  if (type == "session.usage.updated")
    return opencode_totals(data);
  if (type == "session.compaction.started")
    return compact("Compacting", std::nullopt, std::nullopt);
  if (type == "session.compaction.ended")
    return compact("Completed", std::nullopt, std::nullopt);
  if (type == "session.compaction.failed")
    return compact("Failed", std::nullopt, std::nullopt);
  if (type == "session.tool.input.started" || type == "session.tool.called" || type == "session.tool.failed" ||
      type == "session.tool.success")
    return tool(type, data);
  return {};
}

// Follows a tool call by its id: the input's start opens an entry, the call fills in the details,
// and failure or success closes it. Events for an id without an entry are dropped.
Effects OpenCode::tool(std::string_view type, const json::Value& data) {
  const std::string call_id = text_or_empty(data, "id");
  if (call_id.empty())
    return {};
  if (type == "session.tool.input.started") {
    const std::string name = text_or_empty(data, "name");
    // Questions reach the user as forms. As no entry is opened here, the later events of this call
    // are dropped too.
    if (name == "question")
      return {};
    // Nothing is shown yet, because the input that describes the activity arrives with the call.
    m_activities[call_id] = {name, activity::opencode(call_id, name, json::Value())};
  }
  auto found = m_activities.find(call_id);
  if (found == m_activities.end())
    return {};
  const std::string& name = found->second.first;
  // A reference into the map, so the changes below are kept for later events and for the
  // permission code, which also sets this state.
  protocol::Activity& shown = found->second.second;
  if (type == "session.tool.called") {
    // The activity is rebuilt from the full input, which would lose its state. A permission
    // request may already have set it to Waiting, so the state is carried over.
    ActivityState state = shown.state;
    shown = activity::opencode(call_id, name, at(data, "input"));
    shown.state = state;
    Effects effects;
    if (name == "todowrite") {
      if (std::optional<Effect> list = tasks(at(at(data, "input"), "todos"), "content"))
        effects.push_back(std::move(*list));
    }
    effects.push_back(Effect::event(event::Activity{shown}));
    return effects;
  }
  if (type == "session.tool.failed") {
    const json::Value& error = at(data, "error");
    std::optional<std::string_view> said = text_field(error, "message");
    shown.output = said ? std::optional<std::string>(protocol::bounded_activity_text(*said)) : std::nullopt;
    shown.state = text_or_empty(error, "type") == "aborted" ? ActivityState::Interrupted : ActivityState::Failed;
  } else if (type == "session.tool.success") {
    std::string output = activity::result_text(at(data, "content"));
    shown.output = output.empty() ? std::nullopt : std::optional<std::string>(std::move(output));
    const json::Value& meta = at(data, "metadata");
    std::optional<std::string_view> child = text_field(meta, "sessionID");
    const std::string lower = activity::ascii_lower(name);
    // A sub-agent tool can succeed while its child session still runs in the background. The
    // activity then stays Running, and child_ended() closes it when that session ends.
    if (child && text_or_empty(meta, "status") == "running" && (lower == "task" || lower == "subagent")) {
      m_background[std::string(*child)] = call_id;
      shown.state = ActivityState::Running;
    } else {
      shown.exit_code = activity::signed_integer(at(meta, "exit"));
      // A tool that ran can still have failed: exit code 1 gives Failed, while 0 or no exit code
      // gives Completed.
      shown.state = shown.exit_code && *shown.exit_code != 0 ? ActivityState::Failed : ActivityState::Completed;
    }
  }
  return {status(protocol::status_text(shown.kind, shown.state)), Effect::event(event::Activity{shown})};
}

// Closes the activity of a background sub-agent. A child that is not in m_background has no
// activity waiting for it, so its end changes nothing.
Effects OpenCode::child_ended(const std::string& child, std::string_view type) {
  auto found = m_background.find(child);
  if (found == m_background.end())
    return {};
  // The id is copied because erasing the entry destroys the string it came from.
  const std::string call_id = found->second;
  m_background.erase(found);
  Effects effects;
  if (auto entry = m_activities.find(call_id); entry != m_activities.end()) {
    protocol::Activity& shown = entry->second.second;
    shown.state = type == "session.execution.failed"        ? ActivityState::Failed
                  : type == "session.execution.interrupted" ? ActivityState::Interrupted
                  : type == "session.execution.succeeded"   ? ActivityState::Completed
                                                            : ActivityState::Unknown;
    effects.push_back(Effect::event(event::Activity{shown}));
  }
  // When the last background child ends and the root is idle, the turn is given five seconds
  // rather than ended at once; a run that starts in that time clears the deadline.
  if (m_busy && m_background.empty() && !m_root_busy)
    m_settle_at = m_clock() + 5s;
  return effects;
}

// Decides what the end of a root run means for the turn: finish it, wait for background children,
// or let a deadline run.
Effects OpenCode::ended_root(const json::Value& end) {
  if (!m_busy || !m_prompted)
    return {};
  // Once a stop is under way, any end counts as the interruption, even a success or a failure.
  if (m_stopping)
    return finish(TurnStatus::Interrupted, std::nullopt);
  const std::string type = text_or_empty(end, "type");
  // An end that comes before the prompt's delivery belongs to other work, so it neither fails nor
  // completes the turn.
  if (m_prompt_delivered) {
    if (type == "session.execution.interrupted")
      return finish(TurnStatus::Interrupted, std::nullopt);
    if (type == "session.execution.failed")
      return run_failed(end);
  }
  if (m_busy && m_prompt_delivered && !m_stopping && !m_root_busy) {
    // child_ended() takes over from here and sets the deadline when the last of these children
    // ends.
    if (!m_background.empty())
      return {status("Waiting for background subagents")};
    // A deadline that is already set is left as it is. Otherwise the turn completes now if no
    // input is queued, or in five seconds unless a run starts to take that input.
    if (!m_settle_at) {
      if (m_enqueued.empty())
        return finish(TurnStatus::Completed, std::nullopt);
      m_settle_at = m_clock() + 5s;
    }
  }
  return {};
}

// Picks the message for a failed run, tells sign-in problems and usage limits from other failures,
// and finishes the turn as failed.
Effects OpenCode::run_failed(const json::Value& end) {
  const json::Value& event_error = at(at(end, "data"), "error");
  // The stored step error is used up here, so that it cannot colour a later failure. Without one,
  // both errors are the same value.
  json::Value run_error = m_failure ? std::move(*m_failure) : event_error;
  m_failure.reset();
  std::string text;
  // The first message that is not blank wins, with the step's error before the event's.
  for (const json::Value* source : std::array<const json::Value*, 2>{&run_error, &event_error}) {
    std::optional<std::string_view> said = text_field(*source, "message");
    if (said && !unicode::is_blank(*said)) {
      text = std::string(*said);
      break;
    }
  }
  if (text.empty())
    text = std::string(k_run_failed);
  text = unicode::first_characters(text, 2000);
  // Tested before the limits, so a sign-in failure does not raise a Limited event whatever its
  // text says.
  if (text_or_empty(run_error, "type") == "provider.auth" || text_or_empty(event_error, "type") == "provider.auth")
    return finish(TurnStatus::Failed, std::string(k_signed_out));
  Effects effects = limited(run_error, event_error, text);
  std::string shown = effects.empty() ? text : "OpenCode's model provider reached a usage limit: " + text;
  // Finishing comes after limited(), and its effects are appended, so that a Limited event
  // precedes the end of the turn.
  Effects ended = finish(TurnStatus::Failed, std::move(shown));
  effects.insert(effects.end(), ended.begin(), ended.end());
  return effects;
}

}  // namespace engine::providers::opencode

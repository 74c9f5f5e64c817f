/*
 * Runs the turns of a Claude Code session: it writes user messages and control requests as JSON,
 * and turns results, session states and tool calls into effects for the caller. A turn opens in
 * `begin` and closes in `end` or `release`, each of which finishes with a Done event. A successful
 * result may keep the turn open while background agents are outstanding, and a held result waits
 * until the session goes idle or `poll` finds its time used up. All of these methods share the
 * running, stopping and waiting flags, so a change to one of them affects the others.
 */
#include "engine/providers/claude/driver.h"

#include <chrono>

#include "engine/protocol/envelope.h"
#include "engine/providers/activity/claude.h"
#include "engine/providers/claude/records.h"
#include "engine/providers/claude/wire.h"
#include "engine/providers/fields.h"
#include "engine/providers/texts.h"
#include "engine/runtime/runtime.h"

namespace engine::providers::claude {

using protocol::ActivityState;
using protocol::TurnStatus;

Claude::Claude(std::uint32_t pid, std::optional<std::string> resume, protocol::SessionOptions options, Now now)
    : m_pid(pid), m_options(std::move(options)), m_resume(std::move(resume)), m_now(driver_clock(std::move(now))) {}

// Sends only the initialize request; the prompt is kept in `m_queued_prompt` and is not written
// here.
Effects Claude::initialize(attachments::Prompt prompt) {
  m_queued_prompt = std::move(prompt);
  json::Value request = json::Value::object();
  request["subtype"] = "initialize";
  return {Effect::write(control_request(k_init_request, std::move(request)))};
}

// Without images the content is a plain string. With images it becomes an array of blocks, the
// images first and the text last.
json::Value Claude::user_message(attachments::Prompt prompt) {
  json::Value content;
  if (prompt.images.empty()) {
    content = std::move(prompt.text);
  } else {
    content = json::Value::array();
    for (json::Value& block : image_blocks(prompt.images))
      content.push_back(std::move(block));
    json::Value text = json::Value::object();
    text["type"] = "text";
    text["text"] = std::move(prompt.text);
    content.push_back(std::move(text));
  }
  json::Value message = json::Value::object();
  message["role"] = "user";
  message["content"] = std::move(content);
  json::Value line = json::Value::object();
  line["type"] = "user";
  line["message"] = std::move(message);
  line["parent_tool_use_id"] = nullptr;
  return line;
}

// Opens a turn, which needs a ready session and no turn already running. A refusal comes before
// any member is changed.
Result<Effects> Claude::begin(attachments::Prompt prompt) {
  if (!prompt.skills.empty())
    return failure("Codex skill attachments cannot be used with Claude. Remove them and choose a Claude command.");
  if (!m_ready || m_running)
    return failure(std::string(k_busy));
  // Everything below belongs to a single turn. A leftover `m_last_uuid` or `m_held_limit`, for
  // instance, would be reported at the end of the new turn as if it were its own.
  m_running = true;
  m_stopping = false;
  m_woke = false;
  m_busy = false;
  m_last_error.reset();
  m_held_limit.reset();
  m_last_thinking.reset();
  m_last_uuid.reset();
  m_message_id.clear();
  m_text_id.clear();
  m_text.clear();
  m_tools.clear();
  m_subagent_tools.clear();
  m_stream_tools.clear();
  m_tasks.clear();
  m_background.clear();
  m_notifications = 0;
  m_awaiting_background = false;
  m_quiet_since.reset();
  Effects effects;
  effects.push_back(status_event("Working"));
  effects.push_back(Effect::write(user_message(std::move(prompt))));
  return effects;
}

// Adds a message to the running turn. A set `m_steer_uuid` means an earlier message is still
// unsettled, so one steering message is in flight at a time.
Result<Effects> Claude::steer(std::uint64_t request, attachments::Prompt prompt) {
  if (!prompt.skills.empty())
    return failure("Codex skill attachments cannot be used with Claude.");
  if (!m_ready || !m_running || m_stopping || m_steer_uuid)
    return failure("Claude is not ready for another steering message. The message is still queued.");
  if (!m_pending.empty())
    return failure("Resolve the pending request before steering.");
  // The id goes out on the line and is also remembered, while `m_steer_request` keeps the caller's
  // number for the later SteerResult.
  std::string uuid = steering_uuid(m_pid, request);
  json::Value line = user_message(std::move(prompt));
  line["uuid"] = uuid;
  line["priority"] = "next";
  m_steer_request = request;
  m_steer_uuid = std::move(uuid);
  m_steer_queued = false;
  return Effects{Effect::write(std::move(line))};
}

// Only asks for the interrupt. `m_running` stays set until the turn is closed, and `m_stopping`
// makes that closing report Interrupted.
Effects Claude::stop() {
  m_stopping = true;
  json::Value request = json::Value::object();
  request["subtype"] = "interrupt";
  return {Effect::write(control_request(k_interrupt_request, std::move(request)))};
}

Effects Claude::stop_agent(const std::string& activity) {
  // The map leads from task id to tool use id, while the caller knows the latter, hence the search
  // by value.
  for (const auto& [task, tool_use] : m_tasks) {
    if (tool_use != activity)
      continue;
    json::Value request = json::Value::object();
    request["subtype"] = "stop_task";
    request["task_id"] = task;
    return {Effect::write(control_request(k_stop_task_request, std::move(request)))};
  }
  return {status_event("Claude has not started this agent's task yet. Try again in a moment.")};
}

Effects Claude::context_usage() {
  if (!m_ready)
    return {};
  json::Value request = json::Value::object();
  request["subtype"] = "get_context_usage";
  request["detail"] = "summary";
  return {Effect::write(control_request(k_context_request, std::move(request)))};
}

// Whole seconds from `since` to `now`; an instant in the future has not
// elapsed at all.
static std::int64_t whole_seconds(runtime::Instant since, runtime::Instant now) {
  if (since >= now)
    return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
}

// Drives the two timeouts: one for a held result, one for a quiet spell after background agents.
// While a held result exists the quiet timer is not looked at.
Effects Claude::poll(runtime::Instant now) {
  if (m_stopping)
    return {};
  if (m_held_result) {
    // A queued steering message keeps the held result waiting without a time limit.
    if (m_lifecycle && m_steer_queued)
      return {};
    // Seconds are cut to whole ones: with the limit 5, a result held for 4.9 seconds counts as 4
    // and waits on.
    std::int64_t limit = m_lifecycle ? 30 : 5;
    if (whole_seconds(m_held_at, now) >= limit)
      return settle_held();
    return {};
  }
  if (m_quiet_since && whole_seconds(*m_quiet_since, now) >= 15)
    return release();
  return {};
}

// Claude Code has given up its own requests when its turn ends: nothing is
// written back for them. The desktop closes them.
Effects Claude::drop_pending() {
  Effects effects;
  for (auto& [id, pending] : m_pending)
    effects.push_back(event(protocol::event::RequestResolved{id}));
  m_pending.clear();
  return effects;
}

// Decides how the turn went and closes it. A stop by the user comes first, then an interrupting
// terminal reason, then the signs of an error; without any of them the turn is completed or, with
// background work outstanding, kept open.
Effects Claude::end(const json::Value& result) {
  std::optional<std::string> last_error = std::move(m_last_error);
  // A moved-from optional still counts as holding a value, so it has to be reset explicitly.
  m_last_error.reset();
  TurnStatus status = TurnStatus::Completed;
  std::optional<std::string> error;
  bool decided = false;
  if (m_stopping) {
    status = TurnStatus::Interrupted;
    decided = true;
  }
  if (!decided) {
    TerminalReason reason = terminal_reason(string(result, "terminal_reason"), last_error);
    if (reason.interrupted) {
      status = TurnStatus::Interrupted;
      decided = true;
    } else {
      const json::Value* is_error = member(result, "is_error");
      const json::Value* subtype = member(result, "subtype");
      const json::Value* api_status = member(result, "api_error_status");
      bool errored = is_error && is_error->is_boolean() && is_error->get<bool>();
      // A subtype that is missing or not a string counts as success.
      bool subtype_ok = !subtype || !subtype->is_string() || subtype->get<std::string>() == "success";
      // Either of these two codes fails the turn even when `is_error` is false.
      bool overloaded = api_status && api_status->is_number_integer() &&
                        (*api_status == 429 || *api_status == 529);
      if (!errored && subtype_ok && !overloaded && !reason.message) {
        // Keeps the turn open once. The next successful result finds `m_awaiting_background` set
        // and closes it.
        if (m_running && !m_awaiting_background && (!m_background.empty() || m_notifications > 0)) {
          m_awaiting_background = true;
          // With agents still running the quiet timer must not start yet; `finished` starts it
          // when the last one is gone.
          if (m_background.empty())
            m_quiet_since = now();
          return {status_event("Waiting for background agents")};
        }
      } else {
        status = TurnStatus::Failed;
        // The first source that has a message wins: the terminal reason, the result's own errors,
        // the last error noted, the result text, and then a fixed sentence.
        if (reason.message) {
          error = std::move(reason.message);
        } else if (std::string errors = result_errors(result.is_object() && result.contains("errors")
                                                          ? result["errors"]
                                                          : json::Value());
                   !errors.empty()) {
          error = std::move(errors);
        } else if (last_error) {
          error = std::move(last_error);
        } else if (const json::Value* text = member(result, "result"); text && text->is_string()) {
          error = text->get<std::string>();
        } else {
          error = "Claude Code could not complete this turn";
        }
      }
    }
  }
  m_running = false;
  m_woke = false;
  m_awaiting_background = false;
  m_quiet_since.reset();
  m_held_result.reset();
  Effects effects;
  // With no message id recorded in this turn, the result's text is sent as a text event of its
  // own.
  if (m_message_id.empty()) {
    std::string text = string(result, "result");
    if (!text.empty())
      effects.push_back(event(protocol::event::Text{"command-result", std::move(text), false}));
  }
  // Open requests, the turn id and the held limit go out before Done, so that Done is the last
  // event of the turn.
  Effects dropped = drop_pending();
  effects.insert(effects.end(), dropped.begin(), dropped.end());
  if (std::optional<Effect> id = turn_id())
    effects.push_back(std::move(*id));
  if (m_held_limit) {
    effects.push_back(std::move(*m_held_limit));
    m_held_limit.reset();
  }
  effects.push_back(event(protocol::event::Done{status, std::move(error)}));
  return effects;
}

// Closes a turn that is waiting for background agents without a further result, so there is no
// error to report.
Effects Claude::release() {
  m_running = false;
  m_awaiting_background = false;
  m_quiet_since.reset();
  Effects effects = drop_pending();
  if (std::optional<Effect> id = turn_id())
    effects.push_back(std::move(*id));
  effects.push_back(
      event(protocol::event::Done{m_stopping ? TurnStatus::Interrupted : TurnStatus::Completed, std::nullopt}));
  return effects;
}

// Hands out the id at most once, because the uuid is cleared even when no event results. Session
// "s1" and uuid "u7" give "s1:u7".
std::optional<Effect> Claude::turn_id() {
  std::optional<std::string> uuid = std::move(m_last_uuid);
  m_last_uuid.reset();
  if (!uuid || !m_session_id)
    return std::nullopt;
  return event(protocol::event::TurnId{*m_session_id + ":" + *uuid});
}

void Claude::finished(std::uint64_t count) {
  if (count == 0)
    return;
  m_notifications += count;
  // A timer that already runs is left alone, so further notifications do not push the 15 seconds
  // back.
  if (m_awaiting_background && m_background.empty() && !m_quiet_since)
    m_quiet_since = now();
}

Effects Claude::settle_held() {
  if (!m_held_result)
    return {};
  json::Value held = std::move(*m_held_result);
  // Cleared before `end` runs, so the same result cannot be settled twice.
  m_held_result.reset();
  Effects effects;
  // The steering message is answered before the turn's Done, and clearing its uuid lets a later
  // turn steer again.
  if (m_steer_uuid) {
    m_steer_uuid.reset();
    effects.push_back(event(protocol::event::SteerResult{
        m_steer_request,
        "Claude finished without confirming the steering message. It is still queued; check the response before "
        "sending it again."}));
  }
  Effects ended = end(held);
  effects.insert(effects.end(), ended.begin(), ended.end());
  return effects;
}

Effects Claude::session_state(const json::Value& state) {
  // Anything other than the string "idle" counts as busy, and renewed work cancels the quiet
  // timer.
  if (!state.is_string() || state.get<std::string>() != "idle") {
    m_busy = true;
    m_quiet_since.reset();
    return {};
  }
  bool was_busy = m_busy;
  m_busy = false;
  // Only the change from busy to idle has an effect; a repeated "idle" does nothing.
  if (!was_busy)
    return {};
  // The order matters: a held result carries the real outcome and goes first, then a turn waiting
  // for agents, which closes only when none are left.
  if (m_held_result)
    return settle_held();
  if (m_awaiting_background)
    return m_background.empty() ? release() : Effects{};
  // The session went idle without a result, so the turn is ended with JSON null in place of one.
  if (m_running || m_woke)
    return end(json::Value());
  return {};
}

Effects Claude::tool(const std::string& id, const std::string& name, const json::Value& input) {
  if (id.empty())
    return {};
  // In plan mode this call gets no activity record and no status.
  if (name == "ExitPlanMode" && m_options.mode == protocol::Mode::Plan)
    return {};
  protocol::Activity built = activity::claude(id, name, input);
  // The same id can arrive again with other input. The record is rebuilt from it, but output and
  // state are carried over, so a finished tool does not return to running.
  if (auto found = m_tools.find(id); found != m_tools.end()) {
    built.output = found->second.output;
    built.state = found->second.state;
  }
  m_tools[id] = built;
  Effects effects;
  effects.push_back(status_event("Using " + name));
  effects.push_back(event(protocol::event::Activity{std::move(built)}));
  if (name == "TodoWrite") {
    if (const json::Value* todos = member(input, "todos"); todos && todos->is_array()) {
      if (std::optional<Effect> tasks_effect = tasks(*todos, "content"))
        effects.push_back(std::move(*tasks_effect));
    }
  }
  return effects;
}

// Changes the state of a known tool call and reports it; an unknown id gives no effects.
Effects Claude::tool_state(const json::Value& item, ActivityState state) {
  auto found = m_tools.find(string(item, "tool_use_id"));
  if (found == m_tools.end())
    return {};
  protocol::Activity& activity = found->second;
  // Only a running or waiting call may change. Once it is Completed, a later Failed is ignored,
  // and repeating the current state sends no event.
  if (activity.state == state || (activity.state != ActivityState::Running && activity.state != ActivityState::Waiting))
    return {};
  activity.state = state;
  return {event(protocol::event::Activity{activity})};
}

}  // namespace engine::providers::claude

// Claude Code's lines that are not conversation content: system notices,
// the result that ends a turn, the answers to the driver's control requests,
// cancelled requests, rate-limit notices and a steering message's lifecycle.
#include "engine/providers/claude/driver.h"

#include <fmt/format.h>

#include "engine/capabilities/catalog.h"
#include "engine/catalog/readers.h"
#include "engine/catalog/validate.h"
#include "engine/protocol/envelope.h"
#include "engine/protocol/merge.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/claude/records.h"
#include "engine/providers/claude/wire.h"
#include "engine/providers/fields.h"
#include "engine/providers/usage_reports.h"

namespace engine::providers::claude {

using protocol::ActivityState;

using activity::at;

// Accepts only a JSON number stored as unsigned. A missing, negative, fractional or quoted number
// gives nullopt, so a caller can choose its own fallback, as the retry notice does with 1.
static std::optional<std::uint64_t> count(const json::Value& value) {
  if (!value.is_number_unsigned())
    return std::nullopt;
  return value.get<std::uint64_t>();
}

// Picks the usage-limit event out of a list of effects, so that rate_limit can hold it back while
// a turn runs.
static bool is_limited(const Effect& effect) {
  const auto* e = std::get_if<Effect::Event>(&effect.action);
  return e && std::holds_alternative<protocol::event::Limited>(e->event);
}

// Routes a system line by its subtype. Whether a turn runs is read once at the top, because retry,
// compaction and task lines that arrive between turns are dropped, while commands, session state
// and init are handled at any time. An unknown subtype yields no effects and is not a failure.
Reading Claude::system_line(const json::Value& line) {
  std::string subtype = string(line, "subtype");
  bool runs = turn_runs();
  if (subtype == "api_retry") {
    if (!runs)
      return Reading(Effects{});
    std::string error = string(line, "error");
    // An error of "rate_limit" at attempt 2 of 10 shows as "Claude API rate limit · retry 2 of
    // 10". Missing numbers read as 1.
    std::ranges::replace(error, '_', ' ');
    if (error.empty())
      error = "error";
    std::uint64_t attempt = count(at(line, "attempt")).value_or(1);
    std::uint64_t most = count(at(line, "max_retries")).value_or(1);
    return Reading(Effects{Effect::status(fmt::format("Claude API {} \u00b7 retry {} of {}", error, attempt, most))});
  }
  // Compaction is reported twice: here when it begins, with no token counts known yet, and at the
  // compact_boundary line, which carries the counts before and after.
  if (subtype == "status" && runs && string(line, "status") == "compacting")
    return Reading(compact("Compacting", std::nullopt, std::nullopt));
  if (subtype == "compact_boundary") {
    if (!runs)
      return Reading(Effects{});
    const json::Value& metadata = at(line, "compact_metadata");
    return Reading(compact("Completed", count(at(metadata, "pre_tokens")), count(at(metadata, "post_tokens"))));
  }
  if (subtype == "commands_changed") {
    // The list is accepted under either key. If neither holds an array, the known commands stay as
    // they are rather than being replaced by an empty list.
    const json::Value* list = member(line, "commands");
    if (!list || !list->is_array())
      list = member(line, "slash_commands");
    if (!list || !list->is_array())
      return Reading(Effects{});
    return Reading(Effects{event(protocol::event::Commands{capabilities::commands(*list)})});
  }
  if (subtype == "session_state_changed")
    return Reading(session_state(at(line, "state")));
  if (subtype == "background_tasks_changed") {
    if (!runs)
      return Reading(Effects{});
    const json::Value& list = at(line, "tasks");
    // The line lists the background tasks that still exist, so a tracked task missing from it has
    // ended. With a, b and c tracked and only b listed, two are removed and finished(2) is called.
    // An empty array ends them all, but a value that is not an array changes nothing. Listed tasks
    // that are not tracked are not added here.
    if (list.is_array()) {
      std::set<std::string> listed;
      for (const json::Value& task : list) {
        if (const json::Value* id = member(task, "task_id"); id && id->is_string())
          listed.insert(id->get<std::string>());
      }
      std::uint64_t removed = 0;
      for (auto it = m_background.begin(); it != m_background.end();) {
        if (listed.contains(*it)) {
          ++it;
        } else {
          it = m_background.erase(it);
          ++removed;
        }
      }
      finished(removed);
    }
    return Reading(Effects{});
  }
  if (subtype == "task_started" || subtype == "task_updated" || subtype == "task_progress" ||
      subtype == "task_notification") {
    if (!runs)
      return Reading(Effects{});
    std::string task = string(line, "task_id");
    std::string tool_use = string(line, "tool_use_id");
    // An update carries its new status inside "patch"; the other task lines have it at the top
    // level.
    const json::Value& status_value =
        subtype == "task_updated" ? at(at(line, "patch"), "status") : at(line, "status");
    std::string status = status_value.is_string() ? status_value.get<std::string>() : std::string();
    const json::Value& backgrounded = at(line, "is_backgrounded");
    // Only local agents that start in the background are tracked, since the end of the turn
    // depends on m_background being empty.
    if (subtype == "task_started" && backgrounded.is_boolean() && backgrounded.get<bool>() &&
        string(line, "task_type") == "local_agent") {
      m_background.insert(task);
    } else if (subtype == "task_notification" || status == "failed" || status == "killed" ||
               status == "stopped" || status == "completed") {
      // The end of one task can be told by several lines: a status update, a notification and a
      // changed task list. Counting only when the erase removed something keeps it from being
      // counted twice.
      if (m_background.erase(task) > 0)
        finished(1);
    }
    // An update that does not touch the status must stop here, or the fallback below would set a
    // finished agent back to running.
    if (subtype == "task_updated" && !status_value.is_string())
      return Reading(Effects{});
    // Remembers which subagent tool call the task belongs to, so that later lines that name just
    // the task id still find their activity.
    if (!tool_use.empty()) {
      auto found = m_tools.find(tool_use);
      if (found != m_tools.end() && found->second.kind == protocol::ActivityKind::Subagent)
        m_tasks[task] = tool_use;
    }
    auto task_tool = m_tasks.find(task);
    if (task_tool == m_tasks.end())
      return Reading(Effects{});
    auto found = m_tools.find(task_tool->second);
    if (found == m_tools.end())
      return Reading(Effects{});
    protocol::Activity& agent = found->second;
    if (status == "failed")
      agent.state = ActivityState::Failed;
    else if (status == "killed" || status == "stopped")
      agent.state = ActivityState::Interrupted;
    else if (status == "completed")
      agent.state = ActivityState::Completed;
    else
      agent.state = ActivityState::Running;
    // A summary replaces the agent's output, cut to the activity limit. Without one the earlier
    // output stays.
    if (std::string summary = string(line, "summary"); !summary.empty())
      agent.output = protocol::bounded_activity_text(summary);
    return Reading(Effects{event(protocol::event::Activity{agent})});
  }
  if (subtype == "init") {
    m_quiet_since.reset();
    m_model = string(line, "model");
    std::string id = string(line, "session_id");
    // Taken out on the first init, so the resumed id is compared once and later init lines are
    // free of the check. The explicit reset is needed because a moved-from optional still counts
    // as holding a value.
    std::optional<std::string> resumed = std::move(m_resume);
    m_resume.reset();
    if (resumed) {
      // An init without an id is taken to be the resumed session. A different id fails before
      // m_session_id is set, so the wrong session is never recorded or announced.
      if (id.empty())
        id = *resumed;
      else if (id != *resumed)
        return failure("Claude opened a different session instead of resuming this conversation's, so the turn was "
                       "stopped.");
    }
    m_session_id = id;
    Effects effects{event(protocol::event::Session{id, m_model, m_pid})};
    // Compares the mode Claude Code reports with the one the user chose. The flag limits the
    // notice to one per driver, however many init lines follow.
    const json::Value& mode = at(line, "permissionMode");
    if (m_options.mode == protocol::Mode::Agent && m_options.permission == protocol::Permission::Auto &&
        mode.is_string() && mode.get<std::string>() != "auto" && !m_auto_notice_shown) {
      m_auto_notice_shown = true;
      protocol::Activity notice;
      notice.id = fmt::format("auto-unavailable-{}", m_pid);
      notice.kind = protocol::ActivityKind::Tool;
      notice.title = "Auto is not available, so Claude asks for approval";
      notice.output =
          "Claude Code turns auto mode off for models that do not support it, when an organization disables it, or "
          "when Anthropic turns it off for the account.";
      notice.state = ActivityState::Completed;
      effects.push_back(event(protocol::event::Activity{std::move(notice)}));
    }
    return Reading(std::move(effects));
  }
  return Reading(Effects{});
}

// Decides whether a result really ends the turn. A result whose origin is not "human" is a
// follow-up, and while background work is awaited it may leave the turn open. A result is also
// held back while a steering message is undecided. The effects of claude_result are returned in
// every case; only end() is delayed or skipped.
Effects Claude::result_line(json::Value line) {
  const json::Value& origin = at(at(line, "origin"), "kind");
  bool follow_up = origin.is_string() && origin.get<std::string>() != "human";
  if (follow_up)
    m_held_limit.reset();
  Effects effects = claude_result(line, m_model);
  // Finding the steering message's uuid in the result shows that the message was taken in. It is
  // reported as accepted, and an older held result is dropped because this one replaces it.
  if (m_steer_uuid) {
    const json::Value& uuids = at(line, "user_message_uuids");
    bool listed = uuids.is_array() && std::ranges::any_of(uuids, [&](const json::Value& uuid) {
                    return uuid.is_string() && uuid.get<std::string>() == *m_steer_uuid;
                  });
    if (listed) {
      effects.push_back(event(protocol::event::SteerResult{m_steer_request, std::nullopt}));
      m_steer_uuid.reset();
      m_held_result.reset();
    }
  }
  if (m_running) {
    if (follow_up) {
      std::uint64_t before = m_notifications;
      if (m_notifications > 0)
        --m_notifications;
      // A follow-up can close the turn only when the turn waits for background work and none is
      // left.
      if (!(m_awaiting_background && m_background.empty()))
        return effects;
      // With two or more notifications counted before this result, at least one is still open
      // after the decrement, so only the time is noted and the turn goes on. With one or none,
      // control falls through to the end of the turn.
      if (before >= 2) {
        m_quiet_since = now();
        return effects;
      }
    }
    // The steering message may still start and carry the turn on, so the result waits for
    // command_lifecycle to settle it. A turn being stopped does not wait.
    if (m_steer_uuid && !m_stopping) {
      m_held_result = std::move(line);
      m_held_at = now();
      return effects;
    }
  }
  append(effects, end(line));
  return effects;
}

// Handles the answer to the init request. The chosen model and effort are checked before the
// driver counts as ready, so a bad choice fails without the queued prompt being sent.
Reading Claude::initialized(const json::Value& response) {
  if (string(response, "subtype") == "error") {
    const json::Value& error = at(response, "error");
    return failure(error.is_string() ? error.get<std::string>() : "Claude initialization failed");
  }
  const json::Value& body = at(response, "response");
  if (m_options.model || m_options.effort) {
    Result<catalog::Models> models = catalog::claude(body);
    if (!models)
      return failure(models.error().message);
    if (Result<void> valid = catalog::validate(m_options, *models); !valid)
      return failure(valid.error().message);
  }
  m_ready = true;
  attachments::Prompt prompt = m_queued_prompt ? std::move(*m_queued_prompt) : attachments::Prompt{};
  m_queued_prompt.reset();
  Effects effects;
  if (const json::Value& commands = at(body, "commands"); commands.is_array())
    effects.push_back(event(protocol::event::Commands{capabilities::commands(commands)}));
  // A stop that came during initialization ends the turn as interrupted here. The queued prompt
  // has already been taken out and is not sent.
  if (m_stopping) {
    effects.push_back(event(protocol::event::Done{protocol::TurnStatus::Interrupted, std::nullopt}));
    return Reading(std::move(effects));
  }
  Result<Effects> started = begin(std::move(prompt));
  if (!started)
    return failure(started.error().message);
  append(effects, std::move(*started));
  return Reading(std::move(effects));
}

// Answers are told apart by the fixed request ids. An answer with another id, such as that of the
// interrupt request, has no effect here.
Reading Claude::control_response(const json::Value& line) {
  const json::Value& response = at(line, "response");
  std::string id = string(response, "request_id");
  if (id == k_init_request)
    return initialized(response);
  if (id == k_stop_task_request) {
    if (string(response, "subtype") != "error")
      return Reading(Effects{});
    const json::Value& error = at(response, "error");
    return Reading(Effects{status_event(
        fmt::format("Claude did not stop the agent: {}", error.is_string() ? error.get<std::string>() : "no reason given"))});
  }
  if (id == k_context_request) {
    std::optional<usage::ContextBreakdown> breakdown = context_breakdown(response);
    if (!breakdown)
      return Reading(Effects{});
    return Reading(Effects{event(protocol::event::Usage{usage::update::Breakdown{std::move(*breakdown)}})});
  }
  return Reading(Effects{});
}

Effects Claude::control_cancel(const json::Value& line) {
  std::string id = string(line, "request_id");
  // The request is moved out before its entry is erased, because tool_state still needs it to find
  // the tool that goes back to running. For an unknown id it stays null, and the request is still
  // reported as resolved.
  json::Value withdrawn;
  if (auto found = m_pending.find(id); found != m_pending.end()) {
    withdrawn = std::move(found->second.request);
    m_pending.erase(found);
  }
  Effects effects{event(protocol::event::RequestResolved{id})};
  append(effects, tool_state(withdrawn, ActivityState::Running));
  return effects;
}

Effects Claude::rate_limit(const json::Value& line) {
  Effects effects = claude_limit(at(line, "rate_limit_info"));
  // Between turns no turn end will report a held limit, and the next turn's
  // start would discard it: the limit goes out at once.
  if (!turn_runs())
    return effects;
  // One limit is held at a time, so a later one in the same turn replaces it. Other effects of the
  // line go out at once.
  auto limited = std::ranges::find_if(effects, is_limited);
  if (limited != effects.end()) {
    m_held_limit = std::move(*limited);
    effects.erase(limited);
  }
  return effects;
}

Effects Claude::command_lifecycle(const json::Value& line) {
  // Set for every lifecycle line, even one about another message: it records that this Claude Code
  // sends them.
  m_lifecycle = true;
  if (!m_steer_uuid || string(line, "command_uuid") != *m_steer_uuid)
    return {};
  std::string state = string(line, "state");
  if (state == "queued") {
    m_steer_queued = true;
    return {};
  }
  // The message now runs, so the turn goes on and a result held for it must not end the turn.
  if (state == "started") {
    m_steer_uuid.reset();
    m_held_result.reset();
    return {event(protocol::event::SteerResult{m_steer_request, std::nullopt})};
  }
  std::optional<std::string> error;
  // A completed message counts as accepted, so the error stays empty. An unknown state returns
  // early and leaves both the message and a held result waiting.
  if (state == "completed") {
  } else if (state == "refused") {
    error = "Claude refused the steering message. It is still queued.";
  } else if (state == "failed" || state == "canceled" || state == "cancelled") {
    error = "Claude cancelled the steering message before it started. It is still queued.";
  } else if (state == "discarded") {
    error = "Claude dropped the steering message before it started. It is still queued.";
  } else {
    return {};
  }
  m_steer_uuid.reset();
  Effects effects{event(protocol::event::SteerResult{m_steer_request, std::move(error)})};
  // The message is settled and will not prolong the turn, so the result that waited for it ends
  // the turn now.
  if (m_held_result) {
    json::Value held = std::move(*m_held_result);
    m_held_result.reset();
    append(effects, end(held));
  }
  return effects;
}

}  // namespace engine::providers::claude

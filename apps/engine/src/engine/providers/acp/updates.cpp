// The reading side of the ACP driver: sorting the agent's messages into
// answers, requests and notifications, and turning session updates into the
// chat's events.
#include "engine/providers/acp/driver.h"

#include <utility>

#include "base/text.h"
#include "engine/capabilities/catalog.h"
#include "engine/providers/acp/wire.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"
#include "engine/providers/usage_reports.h"

namespace engine::providers::acp {

using activity::at;
using activity::text_field;
using protocol::Provider;

// Blank counts as absent: a string of only whitespace gives nothing, while other text is returned
// untrimmed.
std::optional<std::string> text(const json::Value& value) {
  if (!value.is_string() || unicode::is_blank(value.get_ref<const std::string&>()))
    return std::nullopt;
  return value.get<std::string>();
}

protocol::Activity Acp::activity_of(const json::Value& tool_call) const {
  return activity::acp(tool_call, m_grok_tool_meta);
}

// A "method" with a non-null "id" is a request, and a "method" without one is a notification. A
// message with no "method" is an answer, matched to its call in `m_calls` by id. Whatever fits
// none of these gives an empty reading.
Reading Acp::receive(json::Value message) {
  // The time is noted and the silence state reset before the message is examined, so even a
  // malformed one counts as a sign of life.
  m_last_line = m_settings.now();
  m_silence = {};
  if (!message.is_object())
    return Reading(std::nullopt);
  if (std::optional<std::string_view> method = text_field(message, "method")) {
    std::string_view name = *method;
    // One leading underscore is dropped, so "_session/update" and "session/update" take the same
    // path.
    if (name.starts_with('_'))
      name.remove_prefix(1);
    if (const json::Value& id = at(message, "id"); !id.is_null())
      return Reading(request(name, message));
    return Reading(notification(name, at(message, "params")));
  }
  std::optional<std::uint64_t> id = activity::unsigned_integer(at(message, "id"));
  if (!id)
    return Reading(std::nullopt);
  auto found = m_calls.find(*id);
  if (found == m_calls.end())
    return Reading(std::nullopt);
  // The call leaves `m_calls` before its answer is handled, so a second answer with the same id
  // finds nothing and is ignored.
  Rpc rpc = std::move(found->second);
  m_calls.erase(found);
  return answered(rpc, message);
}

Effects Acp::notification(std::string_view method, const json::Value& params) {
  // The agent withdraws a request of its own. This stands before the session check, which would
  // drop a cancel without a "sessionId" once a session is set. The key is copied first because
  // erasing the entry destroys it.
  if (method == "$/cancel_request") {
    const json::Value& request_id = at(params, "requestId");
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
      if (it->second.id == request_id) {
        std::string key = it->first;
        m_pending.erase(it);
        return {event(protocol::event::RequestResolved{std::move(key)}), status("Working")};
      }
    }
    return {};
  }

  const json::Value& session = at(params, "sessionId");
  // A named session must equal ours. Without a "sessionId" the notification passes only while no
  // session is set.
  if (session.is_string() ? !m_session || *m_session != session.get_ref<const std::string&>() : m_session.has_value())
    return {};
  // Notes when the latest update arrived during loading; the update still goes on to `update`,
  // which applies commands, options and mode but drops the rest.
  if (m_loading && method == "session/update")
    m_replayed_at = m_settings.now();

  const std::string& grok = m_settings.grok_namespace;
  const bool grok_method = method.starts_with(grok);
  std::string_view grok_name = grok_method ? method.substr(grok.size()) : std::string_view();

  if (method == "session/update") {
    bool stale = false;
    if (m_provider == Provider::Grok) {
      std::optional<std::string_view> prompt = text_field(at(params, "_meta"), "promptId");
      // An update that names another prompt is stale; one without a "promptId" is taken as
      // belonging to the present prompt.
      stale = prompt && *prompt != prompt_id();
    }
    return update(at(params, "update"), stale);
  }
  if (grok_method && (grok_name == "session/update" || grok_name == "session_notification")) {
    const json::Value& body = at(params, "update");
    std::string_view kind = text_field(body, "sessionUpdate").value_or("");
    const json::Value& prompt = at(body, "prompt_id");
    // Usage is reported whenever the prompt id matches, but the turn is ended only if `current`
    // also accepts the prompt. The usage effects come before those of the completion.
    if (kind == "turn_completed" && prompt.is_string() && prompt.get_ref<const std::string&>() == prompt_id()) {
      Effects effects =
          providers::acp_turn(at(body, "usage"), window(), "Last turn · all model calls; input includes cache");
      if (current(prompt)) {
        std::optional<std::string_view> reason = text_field(body, "stop_reason");
        std::string stop_reason(reason.value_or("unknown"));
        bool hold = stop_reason == "cancelled" && !m_stopping;
        append(effects, completed(std::move(stop_reason), text(at(body, "agent_result")), hold));
      }
      return effects;
    }
    // Keeps the failure text while the prompt's answer is still awaited; a blank or missing
    // message clears what was kept.
    if (kind == "retry_state" && text_field(body, "type") == "failed" && m_running && m_awaiting_prompt)
      m_retry_error = text(at(body, "message"));
    return {};
  }
  if (grok_method && grok_name == "session/prompt_complete") {
    if (!current(at(params, "promptId")))
      return {};
    // Effects from `hook_denied` replace the normal completion, so it is asked first, and only for
    // the current prompt.
    if (std::optional<Effects> denied = hook_denied(params))
      return std::move(*denied);
    std::optional<std::string_view> reason = text_field(params, "stopReason");
    return completed(std::string(reason.value_or("unknown")), text(at(params, "agentResult")), false);
  }
  return {};
}

// Commands, options and mode describe the session and apply even when the update is stale,
// replayed or outside a turn. Everything after the check in the middle belongs to the running
// turn.
Effects Acp::update(const json::Value& body, bool stale) {
  std::string_view kind = text_field(body, "sessionUpdate").value_or("");
  if (kind == "available_commands_update") {
    std::vector<protocol::Capability> commands = capabilities::commands(at(body, "availableCommands"));
    std::string_view hidden = m_provider == Provider::Grok          ? "always-approve"
                              : m_provider == Provider::Antigravity ? "logout"
                                                                    : "";
    if (!hidden.empty())
      std::erase_if(commands, [&](const protocol::Capability& command) { return command.name == hidden; });
    return {event(protocol::event::Commands{std::move(commands)})};
  }
  if (kind == "config_option_update") {
    update_config(body);
    return {};
  }
  if (kind == "current_mode_update") {
    std::optional<std::string_view> mode = text_field(body, "currentModeId");
    // The mode is held twice, in `m_mode` and in the "mode" entry of the options, and both must
    // change together. A missing "currentModeId" clears `m_mode`.
    m_mode = mode ? std::optional<std::string>(*mode) : std::nullopt;
    if (m_config_options.is_array()) {
      for (json::Value& option : m_config_options) {
        if (text_field(option, "id") == "mode") {
          option["currentValue"] = at(body, "currentModeId");
          break;
        }
      }
    }
    return {};
  }
  if (stale || m_loading || !m_running)
    return {};
  if (kind == "agent_message_chunk" || kind == "agent_thought_chunk") {
    const json::Value& content = at(body, "content");
    std::optional<std::string_view> chunk = text_field(content, "text");
    if (!chunk || text_field(content, "type") != "text")
      return {};
    // Chunks of one segment share an id. With `m_segment` at 2 text goes to "text-2"; after a new
    // tool call it goes to "text-3", so it does not join the text from before the call.
    std::string segment = std::to_string(m_segment);
    if (kind == "agent_message_chunk")
      return {event(protocol::event::Text{"text-" + segment, std::string(*chunk), true})};
    return {event(protocol::event::Reasoning{"thought-" + segment, std::string(*chunk), true})};
  }
  if (kind == "tool_call" || kind == "tool_call_update")
    return tool_call(body);
  if (kind == "plan") {
    if (std::optional<Effect> tasks = providers::tasks(at(body, "entries"), "content"))
      return {std::move(*tasks)};
    return {};
  }
  if (kind == "usage_update")
    return providers::acp_context(body);
  return {};
}

// First reports and updates are merged into one record per id in `m_tools`, and the activity is
// rebuilt from the whole record. An update may therefore carry just the changed members, and one
// for an unknown id starts a record.
Effects Acp::tool_call(const json::Value& body) {
  std::optional<std::string_view> id = text_field(body, "toolCallId");
  if (!id || id->empty())
    return {};
  std::string key(*id);
  auto found = m_tools.find(key);
  if (found == m_tools.end()) {
    ++m_segment;
    found = m_tools.emplace(key, json::Value::object()).first;
  }
  for (const auto& [name, value] : body.items()) {
    // Null leaves the earlier value in place. Other values replace the member whole, so a new
    // "content" array does not extend the old one.
    if (!value.is_null())
      found->second[name] = value;
  }
  protocol::Activity activity = activity_of(found->second);
  // A forced state replaces only Completed; running and failed go out as derived.
  if (activity.state == protocol::ActivityState::Completed) {
    if (auto forced = m_tool_states.find(key); forced != m_tool_states.end())
      activity.state = forced->second;
  }
  // The status text reads the activity, so it is made before the activity is moved into its event.
  Effects effects{status(protocol::status_text(activity.kind, activity.state))};
  effects.push_back(event(protocol::event::Activity{std::move(activity)}));
  return effects;
}

// A tool call that the user or the chat's mode refused ends failed, also when
// the agent reports it completed later or never reports it again (Gemini CLI
// drops a refused call silently). `announce` shows a call the agent has not
// reported yet, from the request's own record of it; a permission put as a
// question may name no real tool call, so it only updates a known one.
Effects Acp::refuse_tool(const json::Value& tool_call, bool announce) {
  std::string id = providers::string(tool_call, "toolCallId");
  // Recorded before the early returns, so a call that is unknown and not announced still ends
  // failed if the agent later reports it completed.
  m_tool_states[id] = protocol::ActivityState::Failed;
  if (id.empty())
    return {};
  auto found = m_tools.find(id);
  if (found == m_tools.end()) {
    if (!announce || !tool_call.is_object())
      return {};
    // As in `tool_call`, a newly shown call starts a new segment, so later text gets a new id.
    ++m_segment;
    found = m_tools.emplace(id, json::Value::object()).first;
    for (const auto& [name, value] : tool_call.items()) {
      if (!value.is_null())
        found->second[name] = value;
    }
  }
  // Written into the merged record, so a later update without a "status" still yields a failed
  // activity.
  found->second["status"] = "failed";
  return {event(protocol::event::Activity{activity_of(found->second)})};
}

}  // namespace engine::providers::acp

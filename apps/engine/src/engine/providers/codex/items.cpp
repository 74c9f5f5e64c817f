// Codex's items: streamed message, plan and reasoning text, tool activities
// with their output, context compaction, and sub-agent calls followed until
// every one of their agents has finished.
#include "engine/providers/codex/driver.h"

#include <algorithm>
#include <utility>

#include "engine/protocol/merge.h"
#include "engine/providers/activity/codex.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/codex/wire.h"
#include "engine/providers/fields.h"
#include "engine/providers/usage_reports.h"

namespace engine::providers::codex {

using activity::at;
using activity::text_field;
using protocol::ActivityState;

namespace {

// The status line of an item that has no activity of its own.
std::string_view item_status(std::string_view type) {
  if (type == "webSearch")
    return "Searching the web";
  if (type == "reasoning")
    return "Thinking";
  if (type == "fileChange")
    return "Editing files";
  if (type == "mcpToolCall")
    return "Using a tool";
  if (type == "commandExecution")
    return "Running a command";
  return "Working";
}

// The summary of a reasoning item: its parts (texts, or objects with a
// "text") joined by blank lines.
std::string reasoning_summary(const json::Value& summary) {
  std::string text;
  bool first = true;
  if (!summary.is_array())
    return text;
  for (const json::Value& part : summary) {
    // A part without a text is skipped together with its separator. For example, "A", an object
    // without "text", and an object with the text "B" give A, one blank line, B.
    std::optional<std::string_view> part_text;
    if (part.is_string())
      part_text = part.get_ref<const std::string&>();
    else
      part_text = text_field(part, "text");
    if (!part_text)
      continue;
    if (!first)
      text += "\n\n";
    text += *part_text;
    first = false;
  }
  return text;
}

// The delta's text: "delta", else "textDelta", else empty.
std::string delta_text(const json::Value& params) {
  if (std::optional<std::string_view> delta = text_field(params, "delta"))
    return std::string(*delta);
  return string(params, "textDelta");
}

}  // namespace

std::vector<std::string> agent_threads(const json::Value& item) {
  std::vector<std::string> threads;
  const json::Value& receivers = at(item, "receiverThreadIds");
  if (receivers.is_array()) {
    for (const json::Value& receiver : receivers) {
      if (receiver.is_string())
        threads.push_back(receiver.get<std::string>());
    }
  }
  const json::Value& states = at(item, "agentsStates");
  if (states.is_object()) {
    for (auto it = states.begin(); it != states.end(); ++it) {
      // An agent that is both a receiver and a key of the states is listed once, at its place
      // among the receivers.
      if (std::find(threads.begin(), threads.end(), it.key()) == threads.end())
        threads.push_back(it.key());
    }
  }
  return threads;
}

bool Codex::running_item(const json::Value& params) const {
  // Deltas carry "itemId", while started and completed notifications carry the whole item. With
  // neither, the empty text is looked up.
  std::optional<std::string_view> id = text_field(params, "itemId");
  if (!id)
    id = text_field(at(params, "item"), "id");
  return m_running_items.contains(std::string(id.value_or("")));
}

Effects Codex::item_notification(std::string_view method, const json::Value& params) {
  const json::Value& thread_item = at(params, "item");
  std::string type = string(thread_item, "type");
  if (method == "item/started") {
    if (!m_running)
      return {};
    if (type == "contextCompaction")
      return compact("Compacting", std::nullopt, std::nullopt);
    return item(method, thread_item);
  }
  if (method == "item/completed") {
    // Work can outlast its turn, such as a command or a sub-agent call. After the turn has ended,
    // a completion still passes if its item was recorded as running; all others are dropped.
    if (!m_running && !running_item(params))
      return {};
    if (m_running && type == "contextCompaction")
      return compact("Completed", std::nullopt, std::nullopt);
    if (m_running && type == "reasoning") {
      // The completed item brings the whole summary, so it is sent with the last field false,
      // whereas the streamed pieces below use true. An empty summary sends nothing.
      std::string summary = reasoning_summary(at(thread_item, "summary"));
      if (summary.empty())
        return {};
      return {event(protocol::event::Reasoning{string(thread_item, "id"), std::move(summary), false})};
    }
    if (m_running && (type == "agentMessage" || type == "plan"))
      return {event(protocol::event::Text{string(thread_item, "id"), string(thread_item, "text"), false})};
    return item(method, thread_item);
  }
  if (method == "item/commandExecution/outputDelta" || method == "item/fileChange/outputDelta") {
    // Output follows the same rule as completions: outside a turn it is accepted only for an item
    // still recorded as running.
    if (!m_running && !running_item(params))
      return {};
    return {event(protocol::event::ActivityOutput{string(params, "itemId"),
                                                  protocol::bounded_activity_text(string(params, "delta"))})};
  }
  if (!m_running)
    return {};
  if (method == "item/agentMessage/delta" || method == "item/plan/delta")
    return {event(protocol::event::Text{string(params, "itemId"), delta_text(params), true})};
  // The suffix keeps raw reasoning apart from its summary, as both stream under the same item id.
  // For item "r1" the raw text goes to "r1:content" and the summary to "r1".
  if (method == "item/reasoning/textDelta")
    return {event(protocol::event::Reasoning{string(params, "itemId") + ":content", string(params, "delta"), true})};
  if (method == "item/reasoning/summaryTextDelta")
    return {event(protocol::event::Reasoning{string(params, "itemId"), string(params, "delta"), true})};
  if (method == "item/reasoning/summaryPartAdded") {
    // The first part, index 0, needs no separator. Index 1 and above add a blank line, which gives
    // the same text as reasoning_summary() builds from the completed item.
    std::optional<std::int64_t> index = activity::signed_integer(at(params, "summaryIndex"));
    if (!index || *index <= 0)
      return {};
    return {event(protocol::event::Reasoning{string(params, "itemId"), "\n\n", true})};
  }
  return {};
}

Effects Codex::item(std::string_view method, const json::Value& thread_item) {
  std::string type = string(thread_item, "type");
  bool completed = method == "item/completed";
  // Sub-agent threads and changed paths are recorded before the item is turned into an activity,
  // so they are kept even if it yields none and the function returns early.
  if (type == "collabAgentToolCall") {
    const json::Value& receivers = at(thread_item, "receiverThreadIds");
    if (receivers.is_array()) {
      for (const json::Value& receiver : receivers) {
        if (receiver.is_string())
          m_subagent_threads.insert(receiver.get<std::string>());
      }
    }
  } else if (type == "subAgentActivity") {
    if (std::optional<std::string_view> thread = text_field(thread_item, "agentThreadId"))
      m_subagent_threads.insert(std::string(*thread));
  } else if (type == "fileChange") {
    std::string paths;
    const json::Value& changes = at(thread_item, "changes");
    if (changes.is_array()) {
      for (const json::Value& change : changes) {
        std::optional<std::string_view> path = text_field(change, "path");
        if (!path)
          continue;
        if (!paths.empty())
          paths += '\n';
        paths += *path;
      }
    }
    // A later report without paths leaves the earlier entry in place. finish() clears the whole
    // map at the end of the turn.
    if (!paths.empty())
      m_changed_paths[string(thread_item, "id")] = std::move(paths);
  }

  std::optional<protocol::Activity> found =
      activity::codex(thread_item, completed ? activity::ItemCompleted::Yes : activity::ItemCompleted::No);
  // An item without an activity only changes the status line, and only while a turn is running.
  if (!found) {
    if (!m_running)
      return {};
    return {status_event(std::string(item_status(type)))};
  }
  protocol::Activity record = std::move(*found);

  Effects settled;
  if (type == "collabAgentToolCall") {
    const json::Value& states = at(thread_item, "agentsStates");
    if (states.is_object()) {
      for (auto it = states.begin(); it != states.end(); ++it) {
        ActivityState state = activity::agent_state(string(it.value(), "status"));
        // Only final states are stored, with true meaning failed. An agent without an entry counts
        // as still running in agents_state().
        if (state == ActivityState::Completed || state == ActivityState::Failed)
          m_agent_states[it.key()] = state == ActivityState::Failed;
      }
    }
    std::vector<std::string> agents = agent_threads(thread_item);
    // The tool call itself can complete while its agents are still at work. Its state is then
    // taken from the agents: with "a" finished and "b" unknown it stays Running, and with no
    // agents at all it becomes Completed.
    if (completed && record.state == ActivityState::Running)
      record.state = agents_state(agents);
    // The old record is removed before settling. Otherwise settle_agents() could report this same
    // call from its outdated copy, in addition to the new record below. It is stored again only if
    // it is still running.
    m_agent_calls.erase(record.id);
    settled = settle_agents();
    if (record.state == ActivityState::Running)
      m_agent_calls[record.id] = AgentCall{record, std::move(agents)};
  }

  // This set is what lets running_item() accept output and completions after the turn has ended,
  // so it must follow every change of state.
  if (record.state == ActivityState::Running)
    m_running_items.insert(record.id);
  else
    m_running_items.erase(record.id);

  Effects effects;
  if (m_running)
    effects.push_back(status_event(protocol::status_text(record.kind, record.state)));
  // This item's own activity goes out before the other calls that its agent states have just
  // settled.
  effects.push_back(event(protocol::event::Activity{std::move(record)}));
  append(effects, std::move(settled));
  return effects;
}

ActivityState Codex::agents_state(const std::vector<std::string>& agents) const {
  bool failed = false;
  for (const std::string& agent : agents) {
    auto found = m_agent_states.find(agent);
    // One agent without a stored result keeps the whole call running, even if another has already
    // failed. A failure shows only once all of them have finished.
    if (found == m_agent_states.end())
      return ActivityState::Running;
    failed = failed || found->second;
  }
  return failed ? ActivityState::Failed : ActivityState::Completed;
}

Effects Codex::settle_agents() {
  Effects effects;
  for (auto it = m_agent_calls.begin(); it != m_agent_calls.end();) {
    ActivityState state = agents_state(it->second.agents);
    if (state == ActivityState::Running) {
      ++it;
      continue;
    }
    // The activity is moved out before its entry is erased, and erase() returns the next entry, so
    // the loop continues without touching the removed one.
    protocol::Activity record = std::move(it->second.activity);
    it = m_agent_calls.erase(it);
    record.state = state;
    m_running_items.erase(record.id);
    effects.push_back(event(protocol::event::Activity{std::move(record)}));
  }
  return effects;
}

Effects Codex::subagent_turn_completed(const std::string& thread, const json::Value& params) {
  ActivityState state = activity::agent_state(string(at(params, "turn"), "status"));
  // The end of a sub-agent's turn counts as the end of that agent, and every status other than a
  // failure is stored as success. Calls that were waiting for this agent alone are settled right
  // away.
  m_agent_states[thread] = state == ActivityState::Failed;
  return settle_agents();
}

}  // namespace engine::providers::codex

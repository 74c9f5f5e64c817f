// Codex's thread items, mapped by their "type".
#include "engine/providers/activity/codex.h"

#include <string>
#include <string_view>

#include "engine/protocol/merge.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"

namespace engine::providers::activity {

using protocol::ActivityKind;
using protocol::ActivityState;

// A change's kind is an object with a "type" in current Codex builds and a
// bare string in older ones.
static std::string change_kind(const json::Value& change) {
  const json::Value& kind = at(change, "kind");
  // A bare string has no "type" member, so it falls through to the string test below.
  if (std::optional<std::string_view> type = text_field(kind, "type"))
    return std::string(*type);
  if (kind.is_string())
    return kind.get<std::string>();
  // A kind of any other shape, or an object without a text "type", is shown as "update".
  return "update";
}

// Builds one record for all the changes of an item: the title lists the paths ("a.cpp, b.cpp") and
// the input holds one piece per change, made of the path with its kind in brackets, the diff and
// an empty line. An empty array still gives a record, with an empty title; anything but an array
// gives none.
static std::optional<protocol::Activity> file_change(std::string_view id, const json::Value& thread_item) {
  const json::Value& changes = at(thread_item, "changes");
  if (!changes.is_array())
    return std::nullopt;
  std::string title;
  std::string input;
  for (const json::Value& change : changes) {
    // A change without a path adds nothing to the title, not even a comma, but its kind and diff
    // still go into the input.
    if (std::optional<std::string_view> path = text_field(change, "path")) {
      if (!title.empty())
        title += ", ";
      title += *path;
    }
    std::string piece = providers::string(change, "path");
    piece += " (";
    piece += change_kind(change);
    piece += ")\n";
    piece += providers::string(change, "diff");
    piece += "\n\n";
    protocol::append_activity_text(input, piece);
  }
  return item(id, ActivityKind::File, title, input);
}

// The tool calls of MCP servers and of the client's own tools share a shape.
static protocol::Activity tool_call(std::string_view id, ActivityKind kind, const json::Value& thread_item) {
  // With a server the title reads "files · search"; without one it is the tool's name alone, with
  // no stray dot.
  std::string server = providers::string(thread_item, "server");
  std::string tool = providers::string(thread_item, "tool");
  protocol::Activity record =
      item(id, kind, server.empty() ? tool : dotted(server, tool), display(at(thread_item, "arguments")));
  // At most one source becomes the output, in the order error, result, content items. at() gives
  // null for a missing member, so missing and explicit null both pass on to the next source. An
  // error is displayed whole, while the other two are reduced to their text blocks.
  const json::Value& error = at(thread_item, "error");
  const json::Value& result = at(thread_item, "result");
  const json::Value& content_items = at(thread_item, "contentItems");
  if (!error.is_null())
    record.output = display(error);
  else if (!result.is_null())
    record.output = result_text(result);
  else if (!content_items.is_null())
    record.output = result_text(content_items);
  return record;
}

// The title and kind come from the list of actions where it has commands, while the input keeps
// the full command line and the working directory.
static protocol::Activity command_execution(std::string_view id, const json::Value& thread_item) {
  std::string command_text;
  const json::Value& actions = at(thread_item, "commandActions");
  if (actions.is_array()) {
    for (const json::Value& action : actions) {
      std::optional<std::string_view> command = text_field(action, "command");
      if (!command)
        continue;
      // The joiner contains a semicolon, at which command_kind() splits words. The actions "cd
      // app" and "go test" become "cd app ; go test", in which it still finds the pair "go test".
      if (!command_text.empty())
        command_text += " ; ";
      command_text += *command;
    }
  }
  // Reached when the actions are missing or none of them holds a command.
  if (command_text.empty())
    command_text = providers::string(thread_item, "command");
  std::string input = providers::string(thread_item, "command");
  input += "\n\nWorking directory: ";
  input += providers::string(thread_item, "cwd");
  protocol::Activity record = item(id, command_kind(command_text), command_text, input);
  if (std::optional<std::string_view> output = text_field(thread_item, "aggregatedOutput"))
    record.output = protocol::bounded_activity_text(*output);
  // Stays absent unless the member is an integer that fits; state_of() later reads it from the
  // record.
  record.exit_code = signed_integer(at(thread_item, "exitCode"));
  return record;
}

// Chooses the mapping by the item's type. State and duration are left to codex(), and an unlisted
// type gives nothing, which codex() passes on to its caller.
static std::optional<protocol::Activity> build(std::string_view id, std::string_view type,
                                               const json::Value& thread_item) {
  if (type == "webSearch")
    return item(id, ActivityKind::Tool, "Web search", providers::string(thread_item, "query"));
  if (type == "fileChange")
    return file_change(id, thread_item);
  if (type == "mcpToolCall")
    return tool_call(id, ActivityKind::Mcp, thread_item);
  if (type == "dynamicToolCall")
    return tool_call(id, ActivityKind::Tool, thread_item);
  if (type == "commandExecution")
    return command_execution(id, thread_item);
  if (type == "subAgentActivity") {
    // The root agent is the conversation itself, not a sub-agent of it.
    std::string path = providers::string(thread_item, "agentPath");
    if (path == "/root" || path == "/")
      return std::nullopt;
    std::string thread = providers::string(thread_item, "agentThreadId");
    // One record per sub-agent thread, whichever item reports on it.
    protocol::Activity record = item("subagent:" + thread, ActivityKind::Subagent, path, thread);
    record.output = "Provider reported: " + providers::string(thread_item, "kind");
    return record;
  }
  if (type == "collabAgentToolCall") {
    protocol::Activity record = item(id, ActivityKind::Subagent,
                                     dotted("Agent tool", providers::string(thread_item, "tool")),
                                     display(at(thread_item, "prompt")));
    // Receivers and their states are wrapped in one object so that display() prints them together
    // as JSON.
    json::Value agents = json::Value::object();
    agents["agents"] = at(thread_item, "receiverThreadIds");
    agents["states"] = at(thread_item, "agentsStates");
    record.output = display(agents);
    return record;
  }
  return std::nullopt;
}

// Reduces the several signs of an item's outcome to one state; the first match wins. Signs of
// failure come first and count even for an item that is not yet completed.
static ActivityState state_of(std::string_view type, const json::Value& thread_item,
                              const protocol::Activity& record, ItemCompleted completed) {
  std::string status = providers::string(thread_item, "status");
  if (status == "declined" || status == "failed")
    return ActivityState::Failed;
  // A non-zero exit code outweighs the status: "completed" with exit code 1 is `Failed`. An absent
  // code proves nothing and passes on.
  if (record.exit_code && *record.exit_code != 0)
    return ActivityState::Failed;
  if (is_false(at(thread_item, "success")))
    return ActivityState::Failed;
  if (status == "interrupted")
    return ActivityState::Interrupted;
  // The item's own "kind" decides here, not `completed`: an item that arrived in its final form is
  // still `Running` unless its kind says the sub-agent completed or was interrupted.
  if (type == "subAgentActivity") {
    std::string kind = providers::string(thread_item, "kind");
    if (kind == "interrupted")
      return ActivityState::Interrupted;
    return kind == "completed" ? ActivityState::Completed : ActivityState::Running;
  }
  if (type == "collabAgentToolCall") {
    // The agents' states are not consulted before the call is completed, because agents_state()
    // gives `Completed` for a missing or empty object and would end the record too early.
    if (completed == ItemCompleted::No)
      return ActivityState::Running;
    // A completed call does not mean that its agents are done: one agent with an unfinished status
    // keeps the record `Running`.
    return agents_state(at(thread_item, "agentsStates"));
  }
  return completed == ItemCompleted::Yes ? ActivityState::Completed : ActivityState::Running;
}

std::optional<protocol::Activity> codex(const json::Value& thread_item, ItemCompleted completed) {
  std::string id = providers::string(thread_item, "id");
  std::string type = providers::string(thread_item, "type");
  // The item needs an id even for "subAgentActivity", whose record gets an id built from the
  // thread instead.
  if (id.empty())
    return std::nullopt;
  std::optional<protocol::Activity> record = build(id, type, thread_item);
  if (!record)
    return std::nullopt;
  record->duration_ms = unsigned_integer(at(thread_item, "durationMs"));
  // Must follow build(), since state_of() takes the exit code from the finished record.
  record->state = state_of(type, thread_item, *record, completed);
  return record;
}

}  // namespace engine::providers::activity

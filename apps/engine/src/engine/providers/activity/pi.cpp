// Pi's tool calls: the record built when a call opens, and the changes that
// its update and end events make.
#include "engine/providers/activity/pi.h"

#include "engine/protocol/merge.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"

namespace engine::providers::activity {

using protocol::ActivityKind;
using protocol::ActivityState;

// Builds the input text of an edit: the path, a blank line, then for each edit its old text marked
// "-" followed by its new text marked "+". If `edits` is not an array, the path and the blank line
// are all there is.
static std::string edits_input(const std::string& path, const json::Value& edits) {
  std::string input = path;
  input += "\n\n";
  if (!edits.is_array())
    return input;
  bool first = true;
  for (const json::Value& edit : edits) {
    // The first edit needs no separator because the path already ended with a blank line; later
    // ones bring their own.
    std::string piece = first ? std::string() : std::string("\n\n");
    first = false;
    piece += mark_lines("-", providers::string(edit, "oldText"));
    piece += '\n';
    piece += mark_lines("+", providers::string(edit, "newText"));
    protocol::append_activity_text(input, piece);
  }
  return input;
}

// Names are compared exactly as sent, without lowering, so "Bash" would not match "bash" and would
// become a plain Tool record.
protocol::Activity pi_tool(std::string_view id, std::string_view tool_name, const json::Value& args) {
  std::string path = providers::string(args, "path");
  if (tool_name == "bash" || tool_name == "powershell") {
    std::string command = providers::string(args, "command");
    return item(id, command_kind(command), command.empty() ? tool_name : command, display(args));
  }
  if (tool_name == "edit")
    return item(id, ActivityKind::File, "Edit " + path, edits_input(path, at(args, "edits")));
  if (tool_name == "write") {
    std::string input = path;
    input += "\n\n";
    protocol::append_activity_text(input, mark_lines("+", providers::string(args, "content")));
    return item(id, ActivityKind::File, "Write " + path, input);
  }
  if (tool_name == "read")
    return item(id, ActivityKind::File, "Read " + path, display(args));
  if (tool_name.starts_with("mcp__"))
    return item(id, ActivityKind::Mcp, tool_name, display(args));
  return item(id, ActivityKind::Tool, tool_name, display(args));
}

// Turns an empty result text into no output, so that an update without text clears what an earlier
// update had set.
static std::optional<std::string> output_of(const json::Value& result) {
  std::string text = result_text(result);
  if (text.empty())
    return std::nullopt;
  return text;
}

std::optional<protocol::Activity> pi(const json::Value& event, OpenActivities& open) {
  std::string id = providers::string(event, "toolCallId");
  if (id.empty())
    return std::nullopt;
  auto found = open.find(id);
  // The record is built once, from the first event seen for this id; the name and arguments of
  // later events are not read.
  if (found == open.end()) {
    protocol::Activity record = pi_tool(id, providers::string(event, "toolName"), at(event, "args"));
    found = open.emplace(id, std::move(record)).first;
  }
  // A reference into the map, so the changes below persist for the next event while the caller
  // gets a copy.
  protocol::Activity& record = found->second;
  std::string type = providers::string(event, "type");
  if (type == "tool_execution_update") {
    record.output = output_of(at(event, "partialResult"));
  } else if (type == "tool_execution_end") {
    const json::Value& result = at(event, "result");
    record.output = output_of(result);
    record.exit_code = signed_integer(at(at(result, "structuredContent"), "exit_code"));
    record.duration_ms = unsigned_integer(at(event, "durationMs"));
    // Either sign is enough: exit code 2 fails the call even when "isError" is false. With no exit
    // code and no true "isError" the call counts as completed.
    bool failed = is_true(at(event, "isError")) || (record.exit_code && *record.exit_code != 0);
    record.state = failed ? ActivityState::Failed : ActivityState::Completed;
  }
  return record;
}

}  // namespace engine::providers::activity

// Muse Code's tool items: kind and title from the item's kind, tool name and
// arguments; the output from the first of the many places Muse puts it.
#include "engine/providers/activity/muse.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/protocol/merge.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"

namespace engine::providers::activity {

using protocol::ActivityKind;
using protocol::ActivityState;

// The JSON value held as text in a string member; nothing when the member is
// not a string, does not parse, or holds null.
static std::optional<json::Value> parsed(const json::Value& tool_item, std::string_view name) {
  std::optional<std::string_view> text = text_field(tool_item, name);
  if (!text)
    return std::nullopt;
  // Text that does not parse is no error here: the callers fall back to the member as it was
  // received.
  Result<json::Value> value = json::parse(*text);
  if (!value || value->is_null())
    return std::nullopt;
  return std::move(*value);
}

// The order of the names is their priority; an empty member counts as missing.
static std::string first_non_empty(const json::Value& value, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    std::string text = providers::string(value, name);
    if (!text.empty())
      return text;
  }
  return {};
}

static bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Fills in id, kind, title and input; muse() adds output, exit code, duration and state. The
// item's kind is tested before the tool's name, so a sub-agent whose tool name contains "shell"
// remains a sub-agent.
static protocol::Activity build(const json::Value& tool_item, const std::optional<json::Value>& args) {
  std::string id = providers::string(tool_item, "itemId");
  std::string tool = providers::string(tool_item, "tool");
  if (tool.empty())
    tool = providers::string(tool_item, "kind");
  std::string lowered = ascii_lower(tool);
  std::string kind = providers::string(tool_item, "kind");
  // Arguments that parsed are shown as indented JSON, others as they came. The path below is read
  // from parsed arguments only.
  std::string input = display(args ? *args : at(tool_item, "args"));
  std::string path = args ? first_non_empty(*args, {"file_path", "path", "filePath"}) : std::string();

  // The input is the objective rather than the arguments. The title is the objective, else the
  // role, else a fixed name.
  if (kind == "subagent") {
    std::string objective = providers::string(tool_item, "objective");
    std::string title = first_non_empty(tool_item, {"objective", "role"});
    return item(id, ActivityKind::Subagent, title.empty() ? std::string("Muse agent") : title, objective);
  }
  if (kind == "workflow") {
    std::string entry = providers::string(tool_item, "entryId");
    return item(id, ActivityKind::Tool, entry.empty() ? std::string("Workflow") : entry, input);
  }
  // Matches any part of the lowered name, so "RunShell" counts. This test comes before the file
  // test, so a name with both "shell" and "edit" is a command.
  if (contains(lowered, "shell") || contains(lowered, "bash") || contains(lowered, "exec_command")) {
    std::string command = providers::string(tool_item, "commandText");
    // The item's own command text wins over the arguments. If both are empty, the tool's name is
    // the title and the kind is `Command`.
    if (command.empty() && args)
      command = first_non_empty(*args, {"command", "cmd"});
    return item(id, command_kind(command), command.empty() ? tool : command, input);
  }
  // Without a path the tool falls through to the tests below. "WriteFile" with the path "a.txt"
  // gives "Write a.txt", and "apply_patch" gives "Edit a.txt"; a name with both "write" and "edit"
  // reads as "Write".
  if (!path.empty() && (contains(lowered, "write") || contains(lowered, "edit") || contains(lowered, "patch"))) {
    std::string title = contains(lowered, "write") ? "Write " : "Edit ";
    return item(id, ActivityKind::File, title + path, input);
  }
  if (tool.size() > 4 && tool.starts_with("mcp__"))
    return item(id, ActivityKind::Mcp, tool, input);
  return item(id, ActivityKind::Tool, tool, input);
}

// Tries the sources in a fixed order and returns the first that has text; nothing means that no
// source had any.
static std::optional<std::string> output_text(const json::Value& tool_item,
                                              const std::optional<json::Value>& visible) {
  if (visible) {
    // A present "output" is the tool's answer even when it is empty.
    if (std::optional<std::string_view> output = text_field(*visible, "output"))
      return std::string(*output);
    std::string summary = providers::string(*visible, "summary");
    if (!summary.empty())
      return summary;
  }
  // The raw text serves when it is not JSON, and also when it is JSON without an "output" text or
  // a non-empty "summary".
  std::string visible_text = providers::string(tool_item, "visibleOutput");
  if (!visible_text.empty())
    return visible_text;
  std::string result_summary = providers::string(at(tool_item, "result"), "summary");
  if (!result_summary.empty())
    return result_summary;
  std::string text = providers::string(tool_item, "text");
  if (!text.empty())
    return text;
  const json::Value& summary = at(tool_item, "summary");
  if (summary.is_array()) {
    std::string joined;
    // A flag rather than a test for empty text, so an empty first line still gets its newline.
    // Entries that are not strings are skipped: "a", 3, "b" gives "a" and "b" on two lines.
    bool any = false;
    for (const json::Value& line : summary) {
      if (!line.is_string())
        continue;
      if (any)
        joined += '\n';
      any = true;
      joined += line.get_ref<const std::string&>();
    }
    if (any)
      return joined;
  }
  std::string final_summary = first_non_empty(tool_item, {"finalSummary", "fallbackText"});
  if (!final_summary.empty())
    return final_summary;
  return std::nullopt;
}

protocol::Activity muse(const json::Value& tool_item) {
  // Both members are parsed once here, as `args` serves build() and `visible` serves both the
  // output and the exit code.
  std::optional<json::Value> args = parsed(tool_item, "args");
  std::optional<json::Value> visible = parsed(tool_item, "visibleOutput");
  protocol::Activity record = build(tool_item, args);

  std::optional<std::string> text = output_text(tool_item, visible);
  std::string status = providers::string(tool_item, "status");
  std::string reason = providers::string(tool_item, "failureReason");
  // On failure the reason comes first, then an empty line and the output found, if there is one.
  // With another status the reason is ignored.
  if (status == "failed" && !reason.empty()) {
    if (text && !text->empty())
      reason += "\n\n" + *text;
    text = std::move(reason);
  }
  // Empty text leaves the output absent rather than set to an empty string.
  if (text && !text->empty())
    record.output = protocol::bounded_activity_text(*text);

  record.exit_code = signed_integer(at(tool_item, "exitCode"));
  // Tests whether a code is present, not its value: an "exitCode" of 0 is kept and the visible
  // output is not asked.
  if (!record.exit_code && visible)
    record.exit_code = signed_integer(at(*visible, "exit_code"));
  record.duration_ms = unsigned_integer(at(tool_item, "durationMs"));

  // Needs the exit code settled above: "completed" with code 2 is `Failed`, with 0 or no code
  // `Completed`. An item still "inProgress" counts as completed once its control status is
  // "resultReady". A missing or unknown status ends as `Failed`.
  if (status == "completed")
    record.state = record.exit_code && *record.exit_code != 0 ? ActivityState::Failed : ActivityState::Completed;
  else if (status == "cancelled")
    record.state = ActivityState::Interrupted;
  else if (status == "inProgress")
    record.state = providers::string(tool_item, "controlStatus") == "resultReady" ? ActivityState::Completed
                                                                                    : ActivityState::Running;
  else
    record.state = ActivityState::Failed;
  return record;
}

}  // namespace engine::providers::activity

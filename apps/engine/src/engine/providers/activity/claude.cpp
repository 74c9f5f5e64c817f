// Claude Code's tool calls, mapped by the tool's name.
#include "engine/providers/activity/claude.h"

#include "engine/protocol/merge.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"

namespace engine::providers::activity {

using protocol::ActivityKind;

// Picks a record's kind and title from the tool's name through a chain of tests in which the first
// match returns; a name that matches none still gets a generic record. claude_edit() works apart
// from it: it reads the same kind of input but turns it into a preview of removed and added lines,
// using edit_body() for one replacement. Neither function keeps anything between calls, so they
// may run in any order.
protocol::Activity claude(std::string_view id, std::string_view tool_name, const json::Value& input) {
  if (tool_name == "Task" || tool_name == "Agent") {
    std::string description = providers::string(input, "description");
    // A blank description falls back to the tool's name, so the record has a title either way.
    return item(id, ActivityKind::Subagent, description.empty() ? tool_name : description, display(input));
  }
  if (tool_name == "Skill")
    return item(id, ActivityKind::Skill, providers::string(input, "skill"), display(input));
  if (tool_name.starts_with("mcp__"))
    return item(id, ActivityKind::Mcp, tool_name, display(input));
  if (tool_name == "Read" || tool_name == "Write" || tool_name == "Edit" || tool_name == "MultiEdit" ||
      tool_name == "NotebookEdit") {
    std::string title(tool_name);
    title += ' ';
    title += providers::string(input, "file_path");
    return item(id, ActivityKind::File, title, display(input));
  }
  if (tool_name == "Bash" || tool_name == "BashOutput" || tool_name == "PowerShell") {
    std::string command = providers::string(input, "command");
    // The kind comes from the command alone, not from the title's fallback: without a command,
    // command_kind() sees an empty line and gives `Command`, and the title is the tool's name.
    return item(id, command_kind(command), command.empty() ? tool_name : command, display(input));
  }
  // The question itself reaches the user as a request; the activity only
  // marks where in the turn it was asked.
  if (tool_name == "AskUserQuestion")
    return item(id, ActivityKind::Tool, "User question", "");
  return item(id, ActivityKind::Tool, tool_name, display(input));
}

// One "Edit" input, or one element of a "MultiEdit" list.
static std::string edit_body(const json::Value& edit) {
  std::string body;
  if (is_true(at(edit, "replace_all")))
    body = "Every occurrence:\n";
  // Removed lines come before added ones: old "a\nb" and new "c" give "- a", "- b", "+ c" on three
  // lines.
  body += mark_lines("-", providers::string(edit, "old_string"));
  body += '\n';
  body += mark_lines("+", providers::string(edit, "new_string"));
  return body;
}

std::optional<std::string> claude_edit(std::string_view tool_name, const json::Value& input) {
  std::string body;
  if (tool_name == "Edit") {
    body = edit_body(input);
  } else if (tool_name == "Write") {
    // Missing and empty content differ here: without the member there is no preview, while an
    // empty string still gives one that shows the path and no "+" lines.
    std::optional<std::string_view> content = text_field(input, "content");
    if (!content)
      return std::nullopt;
    body = mark_lines("+", *content);
  } else if (tool_name == "MultiEdit") {
    const json::Value& edits = at(input, "edits");
    if (!edits.is_array())
      return std::nullopt;
    bool first = true;
    for (const json::Value& edit : edits) {
      if (!first)
        body += "\n\n";
      first = false;
      body += edit_body(edit);
    }
  } else {
    return std::nullopt;
  }
  std::string preview = providers::string(input, "file_path");
  preview += "\n\n";
  preview += body;
  // The bound covers path and body together, so it is applied last.
  return protocol::bounded_activity_text(preview);
}

}  // namespace engine::providers::activity

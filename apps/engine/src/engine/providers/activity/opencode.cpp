// OpenCode's tool calls, mapped by the lower-cased tool name.
#include "engine/providers/activity/opencode.h"

#include <string>

#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"

namespace engine::providers::activity {

using protocol::ActivityKind;

// OpenCode's file tools name their file "path" or "filePath"; a present
// "path" wins even when it is empty.
static std::string file_path(const json::Value& input) {
  if (std::optional<std::string_view> path = text_field(input, "path"))
    return std::string(*path);
  return providers::string(input, "filePath");
}

// A present "command" wins even when it is empty; "cmd" is read only when "command" is missing or
// not a string.
static std::string command_text(const json::Value& input) {
  if (std::optional<std::string_view> command = text_field(input, "command"))
    return std::string(*command);
  return providers::string(input, "cmd");
}

// Builds the File record shared by edit, read and write. With a path "src/a.cpp" and the verb
// "Edit" the title is "Edit src/a.cpp"; with an empty path it is the bare tool name.
static protocol::Activity file_tool(std::string_view id, std::string_view verb, std::string_view tool_name,
                                    const json::Value& input) {
  std::string path = file_path(input);
  std::string title = path.empty() ? std::string(tool_name) : std::string(verb) + " " + path;
  return item(id, ActivityKind::File, title, display(input));
}

// Compares the lowered name but builds titles from `tool_name`, so "Grep" matches "grep" and still
// shows as "Grep". A name that matches no branch falls through to a plain Tool record.
protocol::Activity opencode(std::string_view id, std::string_view tool_name, const json::Value& input) {
  std::string name = ascii_lower(tool_name);
  if (name == "bash" || name == "shell") {
    std::string command = command_text(input);
    // Both arms convert to a string view, which may point into `command`, so `command` has to stay
    // alive until `item` returns.
    return item(id, command_kind(command), command.empty() ? tool_name : command, display(input));
  }
  if (name == "edit")
    return file_tool(id, "Edit", tool_name, input);
  if (name == "read")
    return file_tool(id, "Read", tool_name, input);
  if (name == "write")
    return file_tool(id, "Write", tool_name, input);
  if (name == "task" || name == "subagent") {
    std::string description = providers::string(input, "description");
    return item(id, ActivityKind::Subagent, description.empty() ? tool_name : description, display(input));
  }
  if (name == "glob" || name == "grep") {
    std::string pattern = providers::string(input, "pattern");
    std::string title(tool_name);
    if (!pattern.empty())
      title += " " + pattern;
    return item(id, ActivityKind::Tool, title, display(input));
  }
  // Only the patch text goes to `display`, not the whole input; `at` gives JSON null when the
  // member is missing.
  if (name == "patch" || name == "apply_patch")
    return item(id, ActivityKind::File, "Apply patch", display(at(input, "patchText")));
  return item(id, ActivityKind::Tool, tool_name, display(input));
}

}  // namespace engine::providers::activity

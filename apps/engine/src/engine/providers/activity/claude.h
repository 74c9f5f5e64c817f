// Claude Code's tool calls as activities, and the change preview of its edit
// tools that approval requests show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"

namespace engine::providers::activity {

// The record of one Claude Code tool call, chosen by the tool's name, in
// state `running` and without output: the driver fills those in from the
// tool result later.
protocol::Activity claude(std::string_view id, std::string_view tool_name, const json::Value& input);

// What one of the edit tools ("Edit", "Write", "MultiEdit") is about to
// change: the file path, an empty line, and the removed and added text marked
// "-" and "+". Nothing for other tools, or when the input lacks the text to
// show. Within the activity text bound.
std::optional<std::string> claude_edit(std::string_view tool_name, const json::Value& input);

}  // namespace engine::providers::activity

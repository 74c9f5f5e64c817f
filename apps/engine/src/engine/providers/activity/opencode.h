// OpenCode's tool calls as activities.
#pragma once

#include <string_view>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"

namespace engine::providers::activity {

// The record of one OpenCode tool call, chosen by the tool's name in any
// letter case, in state `running` and without output: the driver fills those
// in from the tool's result later. Titles keep the name as OpenCode wrote it.
protocol::Activity opencode(std::string_view id, std::string_view tool_name, const json::Value& input);

}  // namespace engine::providers::activity

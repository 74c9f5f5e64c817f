// Pi's tool execution events as activities.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"

namespace engine::providers::activity {

// The Pi driver's records of the current turn's tool calls, by tool call id.
using OpenActivities = std::unordered_map<std::string, protocol::Activity>;

// The record of a Pi tool call as it opens, from the tool's name and
// arguments, in state `running` and without output.
protocol::Activity pi_tool(std::string_view id, std::string_view tool_name, const json::Value& args);

// Applies one "tool_execution_start", "tool_execution_update" or
// "tool_execution_end" event to `open`: the first event of a tool call, of
// whichever kind, opens its record; an update replaces the output; the end
// sets output, exit code, duration and final state. Yields a copy of the
// record after the change, or nothing when the event names no tool call.
std::optional<protocol::Activity> pi(const json::Value& event, OpenActivities& open);

}  // namespace engine::providers::activity

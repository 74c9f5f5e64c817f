// Tool calls of agents that speak the Agent Client Protocol (Cursor, Grok
// Build, Antigravity, omp) as activities.
#pragma once

#include <string_view>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"

namespace engine::providers::activity {

// The member of a tool call's "_meta" in which Grok Build describes its own
// tool (its kind and name).
inline constexpr std::string_view k_grok_tool_meta = "x.ai/tool";

// The complete record of one ACP tool call, given the call's object with
// every later update merged into it: output, exit code and state included,
// duration left absent. Never fails; a call without an id maps to a record
// with an empty id.
protocol::Activity acp(const json::Value& tool_call);

}  // namespace engine::providers::activity

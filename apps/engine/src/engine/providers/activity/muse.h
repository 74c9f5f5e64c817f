// Muse Code's tool items as activities.
#pragma once

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"

namespace engine::providers::activity {

// The complete record of one Muse Code tool item: output, exit code,
// duration and state included. Muse sends a tool's arguments and visible
// output as JSON text; both are read when they parse. Never fails.
protocol::Activity muse(const json::Value& tool_item);

}  // namespace engine::providers::activity

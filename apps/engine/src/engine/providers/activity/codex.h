// Codex's thread items as activities.
#pragma once

#include <optional>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"

namespace engine::providers::activity {

// Whether a Codex item arrived in its final form ("item/completed").
enum class ItemCompleted { No, Yes };

// The record of one Codex thread item with output, exit code, duration and
// state. Nothing for items that are not tool calls (messages, reasoning),
// for items without an id, and for the root agent's own activity. Each call
// maps the item afresh: a started, updated and completed item are mapped
// independently.
std::optional<protocol::Activity> codex(const json::Value& thread_item, ItemCompleted completed);

}  // namespace engine::providers::activity

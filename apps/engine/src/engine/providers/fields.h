// Small readers of agents' JSON shared by every driver. Agents' JSON is read
// leniently: a member that is missing or of another type counts as absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/providers/effect.h"

namespace engine::providers {

// The member's text when `value` is an object whose `member` is a JSON
// string; otherwise the empty text.
std::string string(const json::Value& value, std::string_view member);

// The member itself when `value` is an object that has it; otherwise null.
const json::Value* member(const json::Value& value, std::string_view name);

// The effect that sends a "tasks" event with one item per element of an
// array, reading each item's text from `text_member`; nothing when `value`
// is not an array. An array whose entries are all blank still sends the
// (empty) list: the agent cleared its plan.
std::optional<Effect> tasks(const json::Value& value, std::string_view text_member);

}  // namespace engine::providers

// The answers an ACP agent expects to its requests of the user, and the
// reading of its permission requests: plain functions shared by the request
// handling, the user's answers and the end of a turn.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.h"
#include "engine/base_names.h"

namespace engine::providers::acp {

// The feedback sent when the user does not take Grok Build's plan, or when
// the plan request is dropped.
inline constexpr std::string_view k_plan_not_approved =
    "The user did not approve the plan. Do not implement it; wait for their next message.";

// {"outcome":{"outcome":"selected","optionId":id}}, or
// {"outcome":{"outcome":"cancelled"}} without an option.
json::Value selected(std::optional<std::string_view> option);

// {"outcome":{"outcome":"skipped","reason":"User skipped"}}.
json::Value skipped();

// {"outcome":"abandoned","feedback":feedback}.
json::Value abandoned(std::string_view feedback);

// The answer to a request that the user declines or that is dropped with the
// turn: a declined form, a skipped Cursor question, an abandoned Grok Build
// plan, else a bare cancelled outcome. `grok_namespace` is the prefix of
// Grok Build's own methods. Permission requests are answered with
// `selected(std::nullopt)` instead.
json::Value dismissed(std::string_view method, std::string_view grok_namespace);

// In the array `list`, the first object whose member `key` is the string
// `wanted`; its member `field` when that is a string. Nothing when no entry
// matches or the first match's `field` is not a string (the search stops at
// the first match), and for anything but an array.
std::optional<std::string> find(const json::Value& list, std::string_view key, std::string_view wanted,
                                std::string_view field);

// The option id of the first "allow_always" option of a permission request's
// params.
std::optional<std::string> option(const json::Value& params);

// How a permission request is shown. A tool approval is the usual allow or
// deny of one tool call with the protocol's standard option kinds; anything
// else (several allow-once options, options of other kinds, the agent's own
// interaction ids) is put as one question whose choices are the options.
enum class PermissionStyle { ToolApproval, Question };

// The style of a permission request from its "options" and "toolCall".
PermissionStyle permission_style(const json::Value& params);

}  // namespace engine::providers::acp

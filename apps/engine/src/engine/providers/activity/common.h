// The building blocks that every agent's tool-call mapper shares: the record
// builder with its size limits, the display of JSON and of tool results, the
// test-command rule, line marking for change previews and the reduction of
// sub-agent statuses. All are pure functions; none fails or throws, and JSON
// of an unexpected shape reads as absent.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"
#include "engine/providers/effect.h"

namespace engine::providers::activity {

// `test` when the command line runs a test runner ("go test", "npm test",
// "python -m pytest", a lone "vitest"), else `command`. Words are split at
// Unicode white space and at `"`, `&`, `'`, `;` and `|`; quoting is not
// interpreted, and names compare case-sensitively.
protocol::ActivityKind command_kind(std::string_view command_line);

// The text of a tool result: a string as it is; an array, or an object's
// "content" array, as the texts of its "text" and "inputText" blocks joined
// with newlines. Anything else is the empty text. Within the activity text
// bound.
std::string result_text(const json::Value& result);

// A string as it is, null as the empty text, anything else as pretty JSON
// (two-space indentation, members in the order received). Within the
// activity text bound.
std::string display(const json::Value& value);

// A new record in state `running` without output, exit code or duration. The
// title keeps its first 240 characters (never splitting one); the input is
// cut to the activity text bound.
protocol::Activity item(std::string_view id, protocol::ActivityKind kind, std::string_view title,
                        std::string_view input);

// Every line of `text` as the marker, a space and the line, joined with single
// newlines and without a final one. A carriage return before a newline is
// dropped; an empty text has no lines and gives the empty text.
std::string mark_lines(std::string_view marker, std::string_view text);

// One state for a set of sub-agents: `running` as soon as one status is empty
// or not a finished word, else `failed` when one ended in failure, else
// `completed` (also for no statuses at all). Words compare in ASCII lower
// case.
protocol::ActivityState agents_state(std::span<const std::string_view> statuses);

// The same reduction over one status.
protocol::ActivityState agent_state(std::string_view status);

// The same reduction over the member values of a JSON object of sub-agents,
// each giving its "status" (absent reads as empty, which is `running`).
// Anything but an object has no sub-agents and gives `completed`.
protocol::ActivityState agents_state(const json::Value& agents);

}  // namespace engine::providers::activity

namespace engine::providers {

// The effect that shows `text` as the chat's visible working state.
Effect status(std::string_view text);

}  // namespace engine::providers

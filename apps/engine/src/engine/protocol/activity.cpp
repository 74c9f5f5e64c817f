// Display labels of activities and the rules list of a single offered rule.
#include "engine/protocol/activity.h"

#include <fmt/format.h>

#include <utility>

namespace engine::protocol {

// Both label overloads return views of string literals, so the result stays valid for the whole
// run and needs no owner.
std::string_view label(ActivityKind kind) {
  switch (kind) {
    case ActivityKind::Tool: return "Tool";
    case ActivityKind::Command: return "Command";
    case ActivityKind::File: return "File";
    case ActivityKind::Test: return "Test command";
    case ActivityKind::Skill: return "Skill";
    case ActivityKind::Mcp: return "MCP";
    case ActivityKind::Subagent: return "Subagent";
  }
  // Reaching this point is undefined behaviour, so a new enumerator needs its own case above.
  __builtin_unreachable();
}

std::string_view label(ActivityState state) {
  switch (state) {
    case ActivityState::Running: return "Running";
    case ActivityState::Waiting: return "Waiting for approval";
    case ActivityState::Completed: return "Completed";
    case ActivityState::Failed: return "Failed";
    case ActivityState::Interrupted: return "Interrupted";
    case ActivityState::Unknown: return "Result unavailable";
  }
  __builtin_unreachable();
}

// The argument types pick the two label overloads: Mcp with Waiting gives "MCP · Waiting for
// approval".
std::string status_text(ActivityKind kind, ActivityState state) {
  // The separator is a middle dot (U+00B7) between two spaces.
  return fmt::format("{} \u00B7 {}", label(kind), label(state));
}

std::vector<ApprovalRule> rules_from(std::optional<ApprovalRule> rule) {
  std::vector<ApprovalRule> rules;
  // No rule yields an empty list, not a blank entry; the by-value parameter lets the strings be
  // moved out.
  if (rule)
    rules.push_back(std::move(*rule));
  return rules;
}

}  // namespace engine::protocol

// Lasting permissions that agents offer to save with an approval request: the
// proposals picked out of Codex and Claude Code requests, the rule records the
// desktop shows for them, and the check that keeps OpenCode's deny rules.
//
// A proposal is a JSON object exactly as the agent proposed it (or, for Codex,
// built from its proposed amendments). The request's "rules" list has the same
// order as the proposal list, so the user's rule number i means proposal i; a
// driver answers with proposal i of the list computed again from the pending
// request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"

namespace engine::providers::requests {

// How a proposal is labelled: Claude Code's rules name the settings file they
// go to; Codex's are command or network policy amendments.
enum class RuleStyle { SavedSettings, PolicyAmendment };

inline constexpr std::string_view k_saved_rule_label = "Save permission rule · ";
inline constexpr std::string_view k_network_rule_label = "Save network rule";
inline constexpr std::string_view k_command_rule_label = "Save command rule";
inline constexpr std::string_view k_rule_detail_lead =
    "This changes the provider's saved permission rules and applies to future matching requests, including "
    "later sessions.";

// The policy amendments a Codex approval request (its params object) offers:
// the entries of "availableDecisions" when that is an array, else decisions
// built from "proposedExecpolicyAmendment" and
// "proposedNetworkPolicyAmendments". Only well-formed amendment decisions are
// kept, in order; plain accept and decline decisions are dropped.
[[nodiscard]] std::vector<json::Value> codex_rules(const json::Value& params);

// The "permission_suggestions" of a Claude Code permission request that add
// allow rules to one of Claude Code's settings files, copied unchanged.
// Nothing when the request suppresses its always-allow rule.
[[nodiscard]] std::vector<json::Value> claude_saved_rules(const json::Value& request);

// Every suggestion that adds allow rules, whatever its destination, rewritten
// to last for the current session only ("destination": "session"). Nothing
// when the request suppresses its always-allow rule.
[[nodiscard]] std::vector<json::Value> claude_session_rules(const json::Value& request);

// One ApprovalRule per proposal, in order: a label in the given style, and as
// detail a fixed sentence, a line break and the proposal as indented JSON.
[[nodiscard]] std::vector<protocol::ApprovalRule> display_rules(const std::vector<json::Value>& proposals,
                                                                RuleStyle style);

// Whether a saved OpenCode permission rule denies: its "effect" is exactly the
// string "deny". When OpenCode is allowed everything, these are the only saved
// rules still carried over after the rule that allows all.
[[nodiscard]] bool opencode_denies(const json::Value& rule);

}  // namespace engine::providers::requests

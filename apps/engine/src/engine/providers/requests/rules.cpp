/*
 * Picks out of an agent's approval request the proposals that would outlast a single answer, and
 * prepares them for display. Codex parameters and Claude Code suggestions are read by separate
 * functions, but both give a list of JSON proposals, which display_rules turns into labels and
 * details under the RuleStyle that fits their source. The proposals stay JSON objects in the
 * agent's own shape, and the functions share no state. A separate small check tells whether an
 * OpenCode rule denies.
 */
#include "engine/providers/requests/rules.h"

#include <string>
#include <utility>

#include "base/json/writer.h"
#include "engine/base_names.h"
#include "engine/providers/fields.h"

namespace engine::providers::requests {

static bool has(const json::Value& value, std::string_view name, json::Value::value_t type) {
  const json::Value* found = member(value, name);
  // The type must match exactly, so a key that is present but null counts as absent.
  return found != nullptr && found->type() == type;
}

// The two decisions that save something: a command prefix rule and a network
// rule. Everything else Codex may offer is a one-off answer.
static bool is_amendment(const json::Value& decision) {
  // Only the nesting and the type of the inner value are checked, not its content: an empty
  // amendment array still passes.
  if (const json::Value* exec = member(decision, "acceptWithExecpolicyAmendment"))
    if (has(*exec, "execpolicy_amendment", json::Value::value_t::array))
      return true;
  if (const json::Value* network = member(decision, "applyNetworkPolicyAmendment"))
    if (has(*network, "network_policy_amendment", json::Value::value_t::object))
      return true;
  return false;
}

static json::Value wrapped(std::string_view outer, std::string_view inner, const json::Value& value) {
  // Builds two nested objects, for example {"acceptWithExecpolicyAmendment":
  // {"execpolicy_amendment": [...]}}, which is the shape is_amendment looks for.
  json::Value body = json::Value::object();
  body[std::string(inner)] = value;
  json::Value decision = json::Value::object();
  decision[std::string(outer)] = std::move(body);
  return decision;
}

std::vector<json::Value> codex_rules(const json::Value& params) {
  std::vector<json::Value> candidates;
  // An "availableDecisions" array takes precedence even when it is empty: the proposed amendments
  // are then not read. Only without such an array are they wrapped into decisions, the command
  // rule first and the network rules after it.
  if (const json::Value* available = member(params, "availableDecisions"); available && available->is_array()) {
    candidates.assign(available->begin(), available->end());
  } else {
    if (const json::Value* exec = member(params, "proposedExecpolicyAmendment"); exec && exec->is_array())
      candidates.push_back(wrapped("acceptWithExecpolicyAmendment", "execpolicy_amendment", *exec));
    if (const json::Value* network = member(params, "proposedNetworkPolicyAmendments");
        network && network->is_array()) {
      for (const json::Value& amendment : *network)
        candidates.push_back(wrapped("applyNetworkPolicyAmendment", "network_policy_amendment", amendment));
    }
  }
  std::vector<json::Value> proposals;
  // Both sources pass the same filter. It drops one-off decisions from the offered list and also
  // any proposed network amendment that is not an object.
  for (json::Value& candidate : candidates) {
    if (is_amendment(candidate))
      proposals.push_back(std::move(candidate));
  }
  return proposals;
}

static bool is_true(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  return found != nullptr && found->is_boolean() && found->get<bool>();
}

// Suggestions that add allow rules; Claude Code also suggests mode changes
// and deny or ask rules, which are not lasting approvals.
static std::vector<const json::Value*> allow_suggestions(const json::Value& request) {
  // The pointers lead into `request`, so they are valid only while it lives unchanged; both
  // callers copy what they need before returning.
  std::vector<const json::Value*> kept;
  // Either spelling of the flag, when true, withholds all suggestions, for saved and session rules
  // alike.
  if (is_true(request, "suppress_always_allow_rule") || is_true(request, "suppressAlwaysAllowRule"))
    return kept;
  const json::Value* suggestions = member(request, "permission_suggestions");
  if (suggestions == nullptr || !suggestions->is_array())
    return kept;
  for (const json::Value& suggestion : *suggestions) {
    // A suggestion with an empty "rules" array would add nothing, so it is passed over like one of
    // another type.
    const json::Value* rules = member(suggestion, "rules");
    if (string(suggestion, "type") == "addRules" && string(suggestion, "behavior") == "allow" && rules != nullptr &&
        rules->is_array() && !rules->empty())
      kept.push_back(&suggestion);
  }
  return kept;
}

std::vector<json::Value> claude_saved_rules(const json::Value& request) {
  std::vector<json::Value> proposals;
  for (const json::Value* suggestion : allow_suggestions(request)) {
    std::string destination = string(*suggestion, "destination");
    // Only these three settings destinations count as saved. Any other destination, or none, is
    // left out here, yet the same suggestion can still give a session rule.
    if (destination == "userSettings" || destination == "localSettings" || destination == "projectSettings")
      proposals.push_back(*suggestion);
  }
  return proposals;
}

std::vector<json::Value> claude_session_rules(const json::Value& request) {
  std::vector<json::Value> proposals;
  for (const json::Value* suggestion : allow_suggestions(request)) {
    json::Value proposal = *suggestion;
    // Works on a copy and replaces whatever destination was suggested. With one suggestion for
    // "userSettings" and one for "session", this function returns two proposals and
    // claude_saved_rules returns one.
    proposal["destination"] = "session";
    proposals.push_back(std::move(proposal));
  }
  return proposals;
}

static std::string label(const json::Value& proposal, RuleStyle style) {
  switch (style) {
    case RuleStyle::SavedSettings:
      return std::string(k_saved_rule_label) + string(proposal, "destination");
    case RuleStyle::PolicyAmendment:
      // Anything without a network amendment object gets the command label, so this style relies
      // on proposals that codex_rules has already filtered.
      return std::string(has(proposal, "applyNetworkPolicyAmendment", json::Value::value_t::object)
                             ? k_network_rule_label
                             : k_command_rule_label);
  }
  // Each case above returns. A RuleStyle value without its own case would arrive here, which is
  // undefined behaviour, so a new style needs a case first.
  __builtin_unreachable();
}

std::vector<protocol::ApprovalRule> display_rules(const std::vector<json::Value>& proposals, RuleStyle style) {
  std::vector<protocol::ApprovalRule> rules;
  rules.reserve(proposals.size());
  // Gives one rule per proposal in the same order, so a position in the displayed list is also the
  // position of its proposal.
  for (const json::Value& proposal : proposals) {
    std::string detail(k_rule_detail_lead);
    detail += '\n';
    detail += json::dump(proposal, json::Style::Pretty);
    rules.push_back({label(proposal, style), std::move(detail)});
  }
  return rules;
}

bool opencode_denies(const json::Value& rule) {
  // The comparison is exact and case-sensitive; a rule without an "effect" does not count as
  // denying.
  return string(rule, "effect") == "deny";
}

}  // namespace engine::providers::requests

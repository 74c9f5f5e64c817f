// Rule proposals of Codex and Claude Code, their display, and OpenCode's deny
// rules.
#include "engine/providers/requests/rules.h"

#include <gtest/gtest.h>

#include "support/effects.h"

namespace engine::providers::requests {
namespace {

using test::parse;

// Checks how rule proposals are picked out of agents' permission requests, how they are labelled
// and described for display, and which rules count as a denial. codex_rules, claude_saved_rules
// and claude_session_rules each take a request and give a list of proposals; display_rules takes
// such a list with the RuleStyle that fits it. The tables hold requests and expectations as JSON
// text and parse both sides, so the layout of the literals does not matter. This helper makes a
// proposal list straight from array text, so that label cases can use shapes the readers would
// drop.
std::vector<json::Value> list(std::string_view text) {
  // Held in a named value because both iterators must come from the same array, and it has to live
  // until the copy is made.
  json::Value array = parse(text);
  return std::vector<json::Value>(array.begin(), array.end());
}

struct RuleCase {
  std::string_view request;
  std::string_view expected;  // a JSON array of the proposals
  std::string_view why;
};

TEST(CodexRulesTest, KeepsOnlyAmendmentDecisions) {
  // When availableDecisions is a list, it alone decides: the second row has eight entries and
  // keeps the two whose amendment has the right type, a list for a command and an object for a
  // network rule. When it is missing or not a list, proposals are built from the two proposed
  // members instead, the command rule first. An empty command list is still a list, so it gives a
  // proposal.
  const RuleCase cases[] = {
      {R"({"availableDecisions": ["accept", "acceptForSession", "decline", "cancel"],
           "proposedExecpolicyAmendment": ["npm", "test"]})",
       "[]", "available decisions take precedence, even without amendments among them"},
      {R"({"availableDecisions": ["accept",
             {"acceptWithExecpolicyAmendment": {"execpolicy_amendment": ["git", "status"]}},
             {"applyNetworkPolicyAmendment": {"network_policy_amendment": {"host": "example.com"}}},
             {"acceptWithExecpolicyAmendment": {"execpolicy_amendment": "git"}},
             {"applyNetworkPolicyAmendment": {"network_policy_amendment": ["example.com"]}},
             {"acceptWithExecpolicyAmendment": ["git"]},
             {"other": {}}, "cancel"]})",
       R"([{"acceptWithExecpolicyAmendment": {"execpolicy_amendment": ["git", "status"]}},
           {"applyNetworkPolicyAmendment": {"network_policy_amendment": {"host": "example.com"}}}])",
       "only well-formed amendments survive, in order"},
      {R"({"proposedExecpolicyAmendment": ["npm", "test"],
           "proposedNetworkPolicyAmendments": [{"host": "registry.npmjs.org", "action": "allow"}, "bare", 4]})",
       R"([{"acceptWithExecpolicyAmendment": {"execpolicy_amendment": ["npm", "test"]}},
           {"applyNetworkPolicyAmendment": {"network_policy_amendment":
             {"host": "registry.npmjs.org", "action": "allow"}}}])",
       "built: command rule first, network amendments that are not objects dropped"},
      {R"({"availableDecisions": {"0": "accept"}, "proposedExecpolicyAmendment": []})",
       R"([{"acceptWithExecpolicyAmendment": {"execpolicy_amendment": []}}])",
       "decisions that are not a list are ignored; an empty command list still counts"},
      {R"({"proposedExecpolicyAmendment": "npm test", "proposedNetworkPolicyAmendments": {"host": "x"}})", "[]",
       "proposals of the wrong type"},
      {R"({})", "[]", "nothing proposed"},
      {R"(["availableDecisions"])", "[]", "params that are not an object"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.why);
    // The returned vector is wrapped in a json::Value so that it compares as an array. An empty
    // vector therefore has to equal a parsed "[]".
    EXPECT_EQ(json::Value(codex_rules(parse(c.request))), parse(c.expected));
  }
}

// One request with the result expected from both readers: saved for claude_saved_rules, session
// for claude_session_rules.
struct ClaudeCase {
  std::string_view request;
  std::string_view saved;
  std::string_view session;
  std::string_view why;
};

TEST(ClaudeRulesTest, AllowRuleSuggestionsForSettingsAndSession) {
  // A suggestion must be of type addRules, with behavior allow and a list of rules that is not
  // empty; the words match exactly, so "AddRules" and "Allow" are dropped. What the list holds is
  // not looked at, which is why [1] serves as a rule. The destination then decides: localSettings
  // or projectSettings puts the suggestion in both results, while session, a missing one or the
  // miscased "UserSettings" puts it in the session result alone.
  const ClaudeCase cases[] = {
      {R"({"permission_suggestions": [
           {"type": "addRules", "rules": [{"toolName": "Bash", "ruleContent": "npm test"}], "behavior": "allow",
            "destination": "localSettings"}]})",
       R"([{"type": "addRules", "rules": [{"toolName": "Bash", "ruleContent": "npm test"}], "behavior": "allow",
            "destination": "localSettings"}])",
       R"([{"type": "addRules", "rules": [{"toolName": "Bash", "ruleContent": "npm test"}], "behavior": "allow",
            "destination": "session"}])",
       "a settings suggestion is offered both ways; the session copy keeps member order"},
      {R"({"permission_suggestions": [
           {"type": "addRules", "rules": [{"toolName": "Read"}], "behavior": "allow", "destination": "session"},
           {"type": "addRules", "rules": [{"toolName": "Edit"}], "behavior": "allow"},
           {"type": "addRules", "rules": [{"toolName": "Glob"}], "behavior": "allow",
            "destination": "UserSettings"}]})",
       "[]",
       R"([{"type": "addRules", "rules": [{"toolName": "Read"}], "behavior": "allow", "destination": "session"},
           {"type": "addRules", "rules": [{"toolName": "Edit"}], "behavior": "allow", "destination": "session"},
           {"type": "addRules", "rules": [{"toolName": "Glob"}], "behavior": "allow", "destination": "session"}])",
       "session, missing or unknown destinations are offered for the session only"},
      {R"({"permission_suggestions": [
           {"type": "setMode", "mode": "acceptEdits", "destination": "session"},
           {"type": "addRules", "rules": [{"toolName": "Bash"}], "behavior": "deny", "destination": "userSettings"},
           {"type": "addRules", "rules": [], "behavior": "allow", "destination": "userSettings"},
           {"type": "addRules", "rules": {"toolName": "Bash"}, "behavior": "allow", "destination": "userSettings"},
           {"type": "AddRules", "rules": [1], "behavior": "allow", "destination": "userSettings"},
           {"type": "addRules", "rules": [1], "behavior": "Allow", "destination": "userSettings"},
           "addRules", null]})",
       "[]", "[]", "other types, behaviours, empty rule lists and odd entries are offered for neither"},
      {R"({"suppressAlwaysAllowRule": true, "permission_suggestions": [
           {"type": "addRules", "rules": [1], "behavior": "allow", "destination": "projectSettings"}]})",
       "[]", "[]", "suppressed (camel case)"},
      {R"({"suppress_always_allow_rule": true, "permission_suggestions": [
           {"type": "addRules", "rules": [1], "behavior": "allow", "destination": "projectSettings"}]})",
       "[]", "[]", "suppressed (snake case)"},
      {R"({"suppressAlwaysAllowRule": "true", "suppress_always_allow_rule": false, "permission_suggestions": [
           {"type": "addRules", "rules": [1], "behavior": "allow", "destination": "projectSettings"}]})",
       R"([{"type": "addRules", "rules": [1], "behavior": "allow", "destination": "projectSettings"}])",
       R"([{"type": "addRules", "rules": [1], "behavior": "allow", "destination": "session"}])",
       "only the boolean true suppresses"},
      {R"({"permission_suggestions": {"type": "addRules"}})", "[]", "[]", "suggestions that are not a list"},
      {R"(null)", "[]", "[]", "no request object"},
  };
  for (const ClaudeCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Parsed once and handed to both readers, so that the two results describe the same request.
    json::Value request = parse(c.request);
    json::Value saved(claude_saved_rules(request));
    json::Value session(claude_session_rules(request));
    EXPECT_EQ(saved, parse(c.saved));
    EXPECT_EQ(session, parse(c.session));
    // Compares the written text as well as the tree, so the order of members is checked directly.
    // In the expected text destination follows behavior, both where it was replaced and where the
    // suggestion had none and it was added.
    EXPECT_EQ(json::dump(session), json::dump(parse(c.session))) << "member order";
  }
}

TEST(DisplayRulesTest, LabelsByStyle) {
  // Reduces the display rules to their labels, so that a whole list, its order and its length are
  // checked in one comparison.
  auto labels = [](std::string_view proposals, RuleStyle style) {
    std::vector<std::string> out;
    for (const protocol::ApprovalRule& rule : display_rules(list(proposals), style))
      out.push_back(rule.label);
    return out;
  };
  using Labels = std::vector<std::string>;
  // A network label needs the network member to hold an object. The third proposal has that member
  // with a text in it, so it falls back to the command label.
  EXPECT_EQ(labels(R"([{"acceptWithExecpolicyAmendment": {"execpolicy_amendment": ["ls"]}},
                      {"applyNetworkPolicyAmendment": {"network_policy_amendment": {}}},
                      {"applyNetworkPolicyAmendment": "not an object"}])",
                   RuleStyle::PolicyAmendment),
            (Labels{"Save command rule", "Save network rule", "Save command rule"}));
  // The destination is appended after the separator. With a number or no destination the separator
  // stays and nothing follows it, so the expected labels end in a space.
  EXPECT_EQ(labels(R"([{"destination": "userSettings"}, {"destination": "session"}, {"destination": 3}, {}])",
                   RuleStyle::SavedSettings),
            (Labels{"Save permission rule · userSettings", "Save permission rule · session",
                    "Save permission rule · ", "Save permission rule · "}));
  EXPECT_TRUE(display_rules({}, RuleStyle::SavedSettings).empty());
}

TEST(DisplayRulesTest, DetailShowsTheWholeProposalIndented) {
  json::Value request = parse(R"({"permission_suggestions": [{"type": "addRules",
      "rules": [{"toolName": "Bash", "ruleContent": "npm test:*"}], "behavior": "allow",
      "destination": "userSettings"}]})");
  // Runs the reader and the display together, so the detail is built from a proposal as the reader
  // passes it on.
  auto rules = display_rules(claude_saved_rules(request), RuleStyle::SavedSettings);
  // The checks below index rules[0], so a wrong size has to end the test.
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].label, "Save permission rule · userSettings");
  // The whole detail is compared: a fixed explanation, a line break, then the proposal as JSON
  // indented by two spaces with its members in the order of the request. A change to the wording
  // or the indentation has to be made here too.
  EXPECT_EQ(rules[0].detail,
            "This changes the provider's saved permission rules and applies to future matching requests, "
            "including later sessions.\n"
            "{\n"
            "  \"type\": \"addRules\",\n"
            "  \"rules\": [\n"
            "    {\n"
            "      \"toolName\": \"Bash\",\n"
            "      \"ruleContent\": \"npm test:*\"\n"
            "    }\n"
            "  ],\n"
            "  \"behavior\": \"allow\",\n"
            "  \"destination\": \"userSettings\"\n"
            "}");

  // The same path for built proposals: one command list and one network object give two rules, in
  // that order.
  auto codex = display_rules(codex_rules(parse(R"({"proposedExecpolicyAmendment": ["npm", "test"],
      "proposedNetworkPolicyAmendments": [{"host": "example.com"}]})")),
                             RuleStyle::PolicyAmendment);
  ASSERT_EQ(codex.size(), 2u);
  EXPECT_EQ(codex[0].label, "Save command rule");
  EXPECT_EQ(codex[1].label, "Save network rule");
  // Checks the tail of the detail alone, so the explanation used for this style is left open. The
  // tail shows the wrapper member that codex_rules built around the bare ["npm", "test"].
  EXPECT_TRUE(codex[0].detail.ends_with("\n{\n  \"acceptWithExecpolicyAmendment\": {\n"
                                        "    \"execpolicy_amendment\": [\n      \"npm\",\n      \"test\"\n"
                                        "    ]\n  }\n}"))
      << codex[0].detail;
}

TEST(DisplayRulesTest, TextThatIsNotUtf8IsShownNotThrown) {
  json::Value proposal = json::Value::object();
  // The byte 0xFF occurs nowhere in valid UTF-8, and a strict JSON writer refuses such text. It is
  // set on the tree directly, so the text does not have to pass the parser first.
  proposal["destination"] = std::string("local\xff");
  std::vector<protocol::ApprovalRule> rules;
  // The assignment sits inside the macro so that the result is still there for the checks after
  // it.
  EXPECT_NO_THROW(rules = display_rules({proposal}, RuleStyle::SavedSettings));
  ASSERT_EQ(rules.size(), 1u);
  // Looks for the text up to the bad byte, and leaves open what is shown in that byte's place.
  EXPECT_NE(rules[0].detail.find("\"destination\": \"local"), std::string::npos);
}

TEST(OpenCodeDenyTest, OnlyTheExactDenyEffectPasses) {
  struct DenyCase {
    std::string_view rule;
    bool passes;
  };
  // The effect must be the text "deny" to the letter: a capital, a trailing space or a list around
  // it fails. A member called action does not stand in for effect, and input that is not an object
  // gives false.
  const DenyCase cases[] = {
      {R"({"permission": "bash", "pattern": "rm *", "effect": "deny"})", true},
      {R"({"effect": "Deny"})", false},
      {R"({"effect": "deny "})", false},
      {R"({"effect": "allow"})", false},
      {R"({"effect": "ask"})", false},
      {R"({"effect": ["deny"]})", false},
      {R"({"action": "deny"})", false},
      {R"({})", false},
      {R"("deny")", false},
      {"null", false},
  };
  for (const DenyCase& c : cases) {
    // These cases have no reason text, so the rule itself marks which one failed.
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(opencode_denies(parse(c.rule)), c.passes);
  }
}

}  // namespace
}  // namespace engine::providers::requests

// Every reader of agents' questions, proposals, options and task lists fed
// with mutated samples and random trees of the wrong types: none may crash or
// throw, and the list invariants hold whatever the input.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/providers/builders.h"
#include "engine/providers/fields.h"
#include "engine/providers/requests/questions.h"
#include "engine/providers/requests/rules.h"
#include "support/json_mutation.h"

namespace engine::providers::requests {
namespace {

// The list is built on the first call and shared by reference afterwards, since the mutation loop
// asks for it several times in each of its rounds. Some samples are bare arrays, as a list reader
// takes them, and others are objects whose members hold the lists.
const std::vector<std::string>& seeds() {
  static const std::vector<std::string> samples = {
      R"([{"question":"Which files?","header":"Scope","multiSelect":true,"isSecret":false,)"
      R"("options":[{"label":"src","description":"sources"},"tests"]}])",
      R"({"questions":[{"id":"q1","question":"Token?","isSecret":true,"options":["a","b"]}]})",
      R"({"availableDecisions":["accept",{"acceptWithExecpolicyAmendment":{"execpolicy_amendment":["git"]}},)"
      R"({"applyNetworkPolicyAmendment":{"network_policy_amendment":{"host":"example.com"}}},"cancel"]})",
      R"({"proposedExecpolicyAmendment":["npm","test"],"proposedNetworkPolicyAmendments":[{"host":"x"},"y"]})",
      R"({"permission_suggestions":[{"type":"addRules","rules":[{"toolName":"Bash","ruleContent":"ls"}],)"
      R"("behavior":"allow","destination":"userSettings"},{"type":"setMode","mode":"plan"}],)"
      R"("suppressAlwaysAllowRule":false})",
      R"([{"permission":"bash","pattern":"*","effect":"deny"},{"effect":"allow"}])",
      R"({"options":[{"label":" A ","value":"a","description":"d"},"Yes",3,null,{"value":" v "}]})",
      R"({"todos":[{"content":"Write","status":"in_progress"},{"content":"  "},)"
      R"({"step":"Plan","status":"inProgress"}]})",
      R"({"requestedSchema":{"properties":{"name":{"type":"string"},"name__other":{}}}})",
  };
  return samples;
}

// What each reader should see when its input is `value` or one of the members
// the drivers hand over.
void read_everything(const json::Value& value) {
  for (QuestionKey key : {QuestionKey::Text, QuestionKey::Id}) {
    auto read = questions(value, key);
    // Elements of the wrong type still count: ["x", 3] has to give two questions. Anything that is
    // not an array gives none.
    std::size_t expected = value.is_array() ? value.size() : 0;
    EXPECT_EQ(read.size(), expected) << "one question per element";
    Answers answers;
    for (const protocol::Question& question : read) {
      EXPECT_FALSE(question.choices_only);
      // Questions keyed by id never allow several answers, even when the input carries
      // "multiSelect": true. Questions keyed by text use that text as their id.
      if (key == QuestionKey::Id) {
        EXPECT_FALSE(question.multi_select);
      } else {
        EXPECT_EQ(question.id, question.text);
      }
      // Equal ids fall together in the map, so there can be fewer answers than questions. The
      // check may then refuse them, which is why its result is ignored.
      answers[question.id] = {question.text};
    }
    (void)validate_answers(read, answers);
  }

  auto codex = codex_rules(value);
  for (const json::Value& proposal : codex) {
    EXPECT_TRUE(proposal.is_object());
    // A plain decision such as "accept" is not a rule, so whatever the reader returns must carry
    // one of the two amendments.
    bool exec = proposal.contains("acceptWithExecpolicyAmendment");
    bool network = proposal.contains("applyNetworkPolicyAmendment");
    EXPECT_TRUE(exec || network);
  }
  // Saved rules are the narrower choice: a proposal may be offered for the session alone, but not
  // for saving alone.
  auto saved = claude_saved_rules(value);
  auto session = claude_session_rules(value);
  EXPECT_LE(saved.size(), session.size()) << "every saved proposal is also a session proposal";
  for (const json::Value& proposal : session)
    EXPECT_EQ(string(proposal, "destination"), "session");
  // Display keeps one entry per proposal, including those it can make little sense of, so
  // positions in the two lists correspond.
  EXPECT_EQ(display_rules(codex, RuleStyle::PolicyAmendment).size(), codex.size());
  EXPECT_EQ(display_rules(saved, RuleStyle::SavedSettings).size(), saved.size());
  if (value.is_array()) {
    // Here the elements skip the readers that would have filtered them, so display gets numbers,
    // nulls and strings as rules and must still return one entry for each.
    std::vector<json::Value> raw(value.begin(), value.end());
    EXPECT_EQ(display_rules(raw, RuleStyle::SavedSettings).size(), raw.size());
    EXPECT_EQ(display_rules(raw, RuleStyle::PolicyAmendment).size(), raw.size());
    for (const json::Value& rule : raw)
      (void)opencode_denies(rule);
  }
  (void)opencode_denies(value);

  auto opencode = builders::opencode_options(value);
  for (const protocol::QuestionOption& option : opencode)
    EXPECT_FALSE(option.label.empty()) << "every OpenCode option has a label";
  // The two builders differ in what they promise: one keeps an option for every element, the other
  // may leave some out but never adds any.
  EXPECT_EQ(builders::muse_options(value).size(), value.is_array() ? value.size() : 0);
  EXPECT_LE(builders::pi_options(value).size(), value.is_array() ? value.size() : 0);
  // Items without usable text are dropped, as for the seed's {"content":"  "}, so an empty text
  // here would mean that a blank one got through.
  for (const protocol::TaskItem& item : builders::task_items(value, "content"))
    EXPECT_FALSE(item.text.empty());
  // An empty array is still a task list and gives a value; a missing or mistyped one gives none.
  EXPECT_EQ(tasks(value, "step").has_value(), value.is_array());
}

// Reads the value, its members and the members of those, so lists wrapped in objects also reach
// the readers. In the last seed, "properties" is reached at the second step, through
// "requestedSchema". Array elements are not visited singly, as the readers go through arrays
// themselves.
void read_all_members(const json::Value& value) {
  read_everything(value);
  if (!value.is_object())
    return;
  for (const auto& [name, member] : value.items()) {
    read_everything(member);
    if (member.is_object())
      for (const auto& [inner_name, inner] : member.items())
        read_everything(inner);
  }
}

TEST(RequestsFuzzTest, MutatedSamplesNeverCrashOrThrow) {
  // The fixed seed repeats the same 6,000 mutations on every run, so a reported text can be met
  // again.
  std::mt19937 random(20261216);
  int parsed = 0;
  for (int i = 0; i < 6000; ++i) {
    const std::string& seed = seeds()[random() % seeds().size()];
    std::string text = test::mutate_json(seed, random, seeds());
    auto value = json::parse(text);
    if (!value) {
      // Text that does not parse is not wasted: it goes in as one string value, which no reader
      // expects as its input.
      EXPECT_NO_THROW(read_everything(json::Value(text)));
      continue;
    }
    ++parsed;
    EXPECT_NO_THROW(read_all_members(*value)) << text;
  }
  // If the mutations broke nearly every sample, the loop would pass while testing little more than
  // strings. This demands that over 100 of the 6,000 rounds parsed.
  EXPECT_GT(parsed, 100) << "the mutations still reach the readers";
}

// Random trees built from the names and words the readers look for, so that
// near-misses of every shape are likely.
json::Value random_tree(std::mt19937& random, int depth) {
  static const char* const names[] = {
      "question", "id", "header", "options", "isSecret", "multiSelect", "label", "description", "value",
      "availableDecisions", "proposedExecpolicyAmendment", "proposedNetworkPolicyAmendments",
      "acceptWithExecpolicyAmendment", "execpolicy_amendment", "applyNetworkPolicyAmendment",
      "network_policy_amendment", "suppress_always_allow_rule", "suppressAlwaysAllowRule",
      "permission_suggestions", "type", "behavior", "rules", "destination", "effect", "content", "step", "status"};
  // Besides words with a meaning, the list has an empty string, blanks, white space outside ASCII
  // and bytes that are not UTF-8, to try the trimming and the tests for blank text.
  static const char* const words[] = {"addRules", "allow", "deny", "userSettings", "localSettings",
                                      "projectSettings", "session", "in_progress", "inProgress", "completed",
                                      "", "  ", "\t\xe3\x80\x80", "x", "\xff\xfe", "Option"};
  // At depth 0 only the five scalar cases can be drawn, which ends the recursion. Above that, five
  // draws in eight give a scalar, two an object and one an array.
  switch (random() % (depth > 0 ? 8 : 5)) {
    case 0: return nullptr;
    case 1: return random() % 2 == 0;
    // The generator gives 0 to 4294967295, so the result runs from -1073741824 to 3221225471:
    // negative numbers as well as ones too large for a signed 32-bit integer.
    case 2: return static_cast<std::int64_t>(random()) - (1 << 30);
    case 3: return static_cast<double>(random()) / 7.0;
    case 4: return words[random() % std::size(words)];
    case 5:
    case 6: {
      json::Value object = json::Value::object();
      // Up to four members are drawn. A name drawn twice overwrites the earlier value, so the
      // object can end up smaller than n.
      for (std::size_t n = random() % 5; n > 0; --n)
        object[names[random() % std::size(names)]] = random_tree(random, depth - 1);
      return object;
    }
    default: {
      json::Value array = json::Value::array();
      for (std::size_t n = random() % 5; n > 0; --n)
        array.push_back(random_tree(random, depth - 1));
      return array;
    }
  }
}

TEST(RequestsFuzzTest, RandomTreesOfWrongTypesNeverCrashOrThrow) {
  std::mt19937 random(7);
  for (int i = 0; i < 4000; ++i) {
    // Depth 5 allows at most five containers inside one another, with a scalar innermost. That is
    // deeper than read_all_members steps, so the readers also meet nesting inside the members they
    // take.
    json::Value tree = random_tree(random, 5);
    EXPECT_NO_THROW(read_all_members(tree)) << json::dump(tree);
  }
}

}  // namespace
}  // namespace engine::providers::requests

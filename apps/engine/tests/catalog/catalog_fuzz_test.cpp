// Random input for every reader of agents' catalogue JSON: mutated valid
// samples and random trees of the wrong types must never crash or throw,
// and what the readers build keeps its invariants.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/capabilities/catalog.h"
#include "engine/catalog/antigravity.h"
#include "engine/catalog/codex_catalog.h"
#include "engine/catalog/entries.h"
#include "engine/catalog/readers.h"
#include "engine/catalog/validate.h"
#include "engine/providers/fields.h"
#include "support/json_mutation.h"

namespace engine::catalog {
namespace {

// The samples are built once, on the first call, and live until the program ends, so the returned
// reference stays valid. They serve both as texts to mutate and as the pool handed to the mutator.
// A reader of a new JSON shape needs a sample here to be reached by mutation.
const std::vector<std::string>& seeds() {
  static const std::vector<std::string> samples = {
      R"j({"models":[{"value":"opus","displayName":"Opus","description":"Big","supportedEffortLevels":["low","high"]},{"value":"default","resolvedModel":"opus","description":"Brisk · Quick"},{"value":"a[1m]","resolvedModel":"a"}]})j",
      R"j({"models":[{"value":"gpt","name":"GPT","configOptions":[{"category":"thought_level","options":[{"value":"true"},{"value":"false"}]},{"category":"thought_level","options":[{"value":"low"},{"value":"high"}],"currentValue":"high"}]}]})j",
      R"j({"_meta":{"modelState":{"currentModelId":"acme/b","availableModels":[{"modelId":"acme/b","name":"B","description":"Q","_meta":{"reasoningEfforts":[{"value":"low"},{"value":"high","default":true}],"reasoningEffort":"low"}}]}}})j",
      R"j({"models":[{"provider":"acme","id":"m","name":"M","reasoning":true,"thinkingLevelMap":{"xhigh":"x","low":null}}],"model":{"provider":"acme","id":"m"},"thinkingLevel":"low"})j",
      R"j({"models":[{"kind":"chat","selector":"a/one","name":"One","provider":"a","thinking":["low","high"]},{"kind":"embedding","selector":"e"}]})j",
      R"j([{"providerID":"acme","id":"m","name":"M","variants":[{"id":"low"}],"enabled":true},{"providerID":"acme","id":"n","enabled":false}])j",
      R"j({"providerId":"meta","models":[{"modelId":"muse-a-b","providerId":"meta","displayLabel":" A ","variants":["low","ultra"],"defaultReasoningEffort":"low","isDefault":true}]})j",
      R"j({"currentModelId":"m-high","availableModels":[{"modelId":"m-high","name":"M (High)"},{"modelId":"m-low","name":"M (Low)"},{"modelId":"p","name":"P","description":"d"}]})j",
      R"j({"data":[{"model":"gpt","displayName":"GPT","supportedReasoningEfforts":[{"reasoningEffort":"low"}],"defaultReasoningEffort":"low","isDefault":true,"serviceTiers":[{"id":"priority","name":"fast","description":"d"}],"hidden":false}],"nextCursor":"c1"})j",
      R"j({"commands":["/help",{"name":"//review","description":"Review"},{"name":"bad name"}],"agents":["planner",{"name":"coder","description":"Writes"}]})j",
      R"j({"data":[{"skills":[{"name":"s","description":"d","path":"/a/SKILL.md","enabled":true}],"errors":[{"message":"broken"}]}]})j",
      R"j({"mcpServers":[{"name":"fs","status":"connected","tools":{"read":{},"write":{}}}],"data":[{"name":"web","runtimeStatus":"","tools":[1,2]}]})j",
  };
  return samples;
}

// Member names and texts that the readers look for, so random trees reach
// their deeper branches.
constexpr std::string_view k_keys[] = {
    "models", "value", "resolvedModel", "description", "displayName", "supportedEffortLevels", "configOptions",
    "category", "options", "currentValue", "_meta", "modelState", "availableModels", "modelId", "name",
    "reasoningEfforts", "reasoningEffort", "default", "currentModelId", "provider", "id", "reasoning",
    "thinkingLevelMap", "model", "thinkingLevel", "kind", "selector", "thinking", "enabled", "providerID",
    "variants", "providerId", "displayLabel", "defaultReasoningEffort", "isDefault", "data", "hidden",
    "supportedReasoningEfforts", "serviceTiers", "nextCursor", "commands", "agents", "skills", "path", "errors",
    "message", "mcpServers", "status", "runtimeStatus", "tools", "xhigh", "max", "low"};
// Members are mostly texts, as most of the members read are.
constexpr std::string_view k_texts[] = {
    "", "default", "chat", "Chat", "meta", "thought_level", "true", "false", "fast", "FAST", "/", "//", "/abs/x",
    "a/b", "m-high", "M (High)", "muse-a-b", "alpha[1m]", "Brisk · Quick", " ", "\xff\xfe", "\xc3", "low", "high",
    "xhigh", "max", "ultra", "c1", "c2", "x y", "\xe2\x80\xa8"};

// Declared ahead because trees and objects build each other.
json::Value random_tree(std::mt19937& random, int depth);

// Draws 0 to 11 members. A key drawn twice overwrites its earlier value, so the object may end up
// smaller. At depth 0 the values are texts only, which ends the recursion.
json::Value random_object(std::mt19937& random, int depth) {
  json::Value object = json::Value::object();
  for (std::size_t i = random() % 12; i > 0; --i) {
    // The right side of an assignment is evaluated first, so the value is drawn before the key.
    // Splitting this into statements in another order would change the trees that a seed gives.
    object[std::string(k_keys[random() % std::size(k_keys)])] =
        random() % 2 == 0 || depth <= 0 ? json::Value(std::string(k_texts[random() % std::size(k_texts)]))
                                        : random_tree(random, depth - 1);
  }
  return object;
}

json::Value random_tree(std::mt19937& random, int depth) {
  // Kinds 0 to 5 are plain values, 6 is a list, 7 and 8 are objects. At depth 0 the draw stops at
  // 5, so no further nesting can start.
  int kind = static_cast<int>(random() % (depth <= 0 ? 6 : 9));
  switch (kind) {
    case 0:
      return nullptr;
    case 1:
      return random() % 2 == 0;
    case 2:
      // The generator gives 0 to 4294967295, so the result runs from -2000000000 to 2294967295:
      // negative numbers as well as some above the signed 32-bit range.
      return static_cast<std::int64_t>(random()) - 2'000'000'000LL;
    case 3: {
      // Fractions, values near the ends of the double range, and 3.0e19, which is larger than any
      // 64-bit integer. A reader that converts a number without checking its range meets them
      // here.
      constexpr double k_odd[] = {0.5, -1.0, 1e308, -1e308, 3.0e19, 1e-300};
      return k_odd[random() % std::size(k_odd)];
    }
    case 4:
    case 5: {
      // One text in 16 is 2100 to 2199 bytes long, enough to pass the 2048 characters at which
      // names and descriptions are cut.
      if (random() % 16 == 0)
        return std::string(2100 + random() % 100, "aé "[random() % 3]);
      return std::string(k_texts[random() % std::size(k_texts)]);
    }
    case 6: {
      json::Value list = json::Value::array();
      for (std::size_t i = random() % 5; i > 0; --i)
        list.push_back(random() % 3 == 0 ? random_tree(random, depth - 1) : random_object(random, depth - 1));
      return list;
    }
    default:
      // Passes the depth on unchanged, as random_object() lowers it for the members it nests.
      return random_object(random, depth);
  }
}

// Options built across a run: a fuzz run that never builds one would not be
// reaching the entry readers at all.
std::size_t g_options_built = 0;

void expect_well_formed(const Models& models) {
  // Counted before the checks, so the total covers every list of options that reaches this
  // function, also through the overload for results.
  g_options_built += models.size();
  for (const protocol::ModelOption& option : models)
    EXPECT_FALSE(option.id.empty()) << "an option without an id";
}

// A reader may refuse its input: an error is a valid outcome, adds nothing to the count and is not
// looked at further.
void expect_well_formed(const Result<Models>& models) {
  if (models)
    expect_well_formed(*models);
}

void expect_well_formed(const protocol::CapabilityCatalog& catalog) {
  EXPECT_LE(catalog.entries.size(), capabilities::k_max_entries);
  for (const protocol::Capability& entry : catalog.entries) {
    EXPECT_FALSE(entry.name.empty());
    if (entry.kind == protocol::CapabilityKind::Command) {
      EXPECT_NE(entry.name.front(), '/');
    }
  }
}

// Every reader over one value (and its parts, as other readers' inputs).
void read_everything(const json::Value& value, const json::Value& other) {
  expect_well_formed(claude(value));
  expect_well_formed(cursor(value));
  expect_well_formed(grok(value));
  // This reader takes two values, so both orders are tried and each shape is seen in either place.
  expect_well_formed(pi(value, other));
  expect_well_formed(pi(other, value));
  expect_well_formed(opencode(value));
  expect_well_formed(muse(value));
  Models folded = antigravity(value);
  expect_well_formed(folded);
  // What the folding offers must also be selectable: every effort of an option has to lead back to
  // a concrete model in the same state. With m-high and m-low folded into "m", asking for "m" at
  // "low" must find one. Without a level the call only has to return.
  for (const protocol::ModelOption& option : folded) {
    (void)antigravity_model(value, option.id, std::nullopt);
    for (const std::string& level : option.efforts)
      EXPECT_TRUE(antigravity_model(value, option.id, level).has_value());
  }
  (void)antigravity_model(other, "m", "high");
  (void)effort_option(value);
  // omp_models() reads the list itself and not the object around it, so it gets the member when
  // there is one.
  if (const json::Value* models = providers::member(value, "models")) {
    expect_well_formed(omp_models(*models));
    (void)effort_option(*models);
  }

  // One reader takes all three pages, because it gathers models across calls. The third page
  // repeats the first, which brings back models and cursors it has already seen.
  CodexCatalog codex;
  for (const json::Value* page : {&value, &other, &value}) {
    (void)codex.page(*page);
  }
  expect_well_formed(codex.models());
  // The request is fixed while the models are random, so it may or may not fit them. The answer is
  // ignored; the call just must not fail.
  protocol::SessionOptions options{.model = "gpt", .effort = "low", .tier = "priority"};
  (void)validate(options, codex.models());

  // All readers below fill the same catalogue, so the limit and the handling of repeats are tested
  // across readers and not just within one.
  protocol::CapabilityCatalog catalog;
  capabilities::claude_commands(value, catalog);
  capabilities::codex_skills(value, catalog);
  capabilities::mcp(value, protocol::Provider::Claude, catalog);
  capabilities::mcp(value, protocol::Provider::Codex, catalog);
  capabilities::mcp(value, protocol::Provider::Muse, catalog);
  for (protocol::Capability& command : capabilities::commands(value))
    capabilities::add(catalog, std::move(command));
  expect_well_formed(catalog);
}

TEST(CatalogFuzzTest, MutatedSamples) {
  // A fixed seed makes every run the same, and the standard defines the exact output of this
  // generator. Adding a draw anywhere changes all the inputs after it.
  std::mt19937 random(20240601);
  const std::vector<std::string>& samples = seeds();
  // Holds the last value that parsed, so readers with two inputs get values from different
  // samples. It starts as an empty object for the first round.
  json::Value previous = json::Value::object();
  for (int round = 0; round < 4000; ++round) {
    // The result need not be valid JSON. omp() takes the raw text and sees it in any case, while
    // the other readers run only when it parses.
    std::string text = test::mutate_json(samples[random() % samples.size()], random, samples);
    SCOPED_TRACE(text);
    EXPECT_NO_THROW({
      expect_well_formed(omp(text));
      Result<json::Value> value = json::parse(text);
      if (value) {
        read_everything(*value, previous);
        // Moved only after the readers are done with it, as a moved-from value has no defined
        // content to read.
        previous = std::move(*value);
      }
    });
  }
}

TEST(CatalogFuzzTest, RandomTrees) {
  // The counter is shared with the test above, which may have run in the same process; without the
  // reset its options could satisfy the check at the end.
  g_options_built = 0;
  std::mt19937 random(7);
  for (int round = 0; round < 1000; ++round) {
    json::Value value = random_tree(random, 4);
    json::Value other = random_tree(random, 3);
    SCOPED_TRACE(testing::Message() << "round " << round);
    EXPECT_NO_THROW({
      read_everything(value, other);
      // Wrapped in the shapes the readers expect, the tree reaches the entries.
      for (std::string_view key : {"models", "data", "availableModels", "commands", "mcpServers"}) {
        json::Value holder = json::Value::object();
        json::Value entries = json::Value::array({value, other});
        // Adds four random objects to the two trees, since a tree may well be a plain value that
        // no reader takes for an entry.
        for (int i = 0; i < 4; ++i)
          entries.push_back(random_object(random, 3));
        holder[std::string(key)] = std::move(entries);
        // The Muse sample carries this member with the same value, so the wrapped lists resemble
        // what that reader is given.
        holder["providerId"] = "meta";
        read_everything(holder, value);
      }
      expect_well_formed(omp(json::dump(value)));
    });
  }
  // Guards against a test that passes because its input is always refused: 1000 rounds with five
  // wrapped lists each must build more than 500 options in total. If a change to the keys, texts
  // or readers lowers the count, the random trees no longer reach the entries.
  EXPECT_GT(g_options_built, 500u) << g_options_built;
}

}  // namespace
}  // namespace engine::catalog

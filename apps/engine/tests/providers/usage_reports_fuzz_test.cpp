// Random input for every usage reader: mutated agent lines and random trees
// of the members the readers look for, holding values of every type. Readers
// must never crash, throw or build an update that cannot be written.
#include "engine/providers/usage_reports.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"
#include "support/json_mutation.h"

namespace engine::providers {
namespace {

// Valid samples of every reader's input.
std::vector<std::string> seeds() {
  // These lines are used twice: each is first read as it stands, so it must be valid JSON, and the
  // list is then the stock from which mutated lines are made. A new reader or member gets a useful
  // share of the mutations when it has a sample here.
  return {
      R"({"input_tokens":10,"cache_read_input_tokens":20,"cache_creation_input_tokens":30,"output_tokens":5})",
      R"({"type":"result","usage":{"input_tokens":1,"output_tokens":2},"total_cost_usd":0.25,"modelUsage":{"opus":{"contextWindow":200000,"canonicalModel":"opus"}}})",
      R"({"status":"rejected","rateLimitType":"five_hour","utilization":0.42,"resetsAt":1700003600,"isUsingOverage":false,"overageStatus":"allowed"})",
      R"({"total":{"inputTokens":100,"outputTokens":20,"cachedInputTokens":50,"totalTokens":175},"last":{"totalTokens":40},"modelContextWindow":272000})",
      R"({"limitId":"codex","limitName":"Codex","primary":{"usedPercent":42,"windowDurationMins":300,"resetsAt":1700018000},"secondary":{"usedPercent":7.5},"rateLimitReachedType":"x"})",
      R"({"used":10,"size":200000})",
      R"({"inputTokens":1,"outputTokens":2,"cachedReadTokens":3,"cacheCreationTokens":4,"totalTokens":10,"costUsdTicks":25000000000})",
      R"({"tokens":{"input":3,"output":4,"cache":{"read":4,"write":5}},"cost":0.5})",
      R"({"usedTokens":7,"windowTokens":100})",
      R"({"cumulative":{"promptTokens":1,"outputTokens":2,"cacheReadTokens":3,"totalTokens":6,"cost":{"usd":0.1,"partial":false}}})",
      R"({"window":{"usedPercent":12.5,"windowDurationMins":300,"resetsAtMs":1999},"weekly":{"usedPercent":80}})",
      R"({"tokens":{"input":10,"output":20,"cacheRead":30,"cacheWrite":40,"total":100},"cost":0.75,"contextUsage":{"tokens":60,"contextWindow":200000}})",
  };
}

// Every member name that some reader looks for.
constexpr std::string_view k_names[] = {
    "input_tokens", "cache_read_input_tokens", "cache_creation_input_tokens", "output_tokens", "usage",
    "total_cost_usd", "modelUsage", "opus", "", "canonicalModel", "contextWindow", "status", "isUsingOverage",
    "overageInUse", "overageStatus", "rateLimitType", "utilization", "resetsAt", "total", "last", "inputTokens",
    "outputTokens", "cachedInputTokens", "cacheWriteInputTokens", "totalTokens", "modelContextWindow", "limitId",
    "limitName", "primary", "secondary", "rateLimitReachedType", "usedPercent", "windowDurationMins", "used", "size",
    "cachedReadTokens", "cacheCreationTokens", "cachedWriteTokens", "costUsdTicks", "tokens", "input", "output",
    "cache", "read", "write", "cost", "usedTokens", "windowTokens", "cumulative", "promptTokens", "cacheReadTokens",
    "usd", "partial", "window", "weekly", "resetsAtMs", "cacheRead", "cacheWrite", "contextUsage",
};

// Longer than a limit text may be, in characters and in bytes.
std::string long_text() {
  std::string text;
  // Each round adds two characters in three bytes, since é takes two bytes in UTF-8. The result
  // has 600 characters and 900 bytes, past both 160 characters and 160 times four bytes.
  for (int i = 0; i < 300; ++i)
    text += "é_";
  return text;
}

json::Value random_leaf(std::mt19937& random) {
  // Cases 0 to 22 are fixed kinds of value and the default takes the one number left, 23. A new
  // case needs a larger divisor, or it takes the place of that default.
  switch (random() % 24) {
    case 0: return nullptr;
    case 1: return true;
    case 2: return false;
    case 3: return std::uint64_t{0};
    case 4: return std::uint64_t{random() % 1000};
    case 5: return std::numeric_limits<std::uint64_t>::max();
    // 2^63, the first count that no longer fits a signed 64-bit integer.
    case 6: return std::uint64_t{1} << 63;
    case 7: return std::int64_t{-1};
    case 8: return std::numeric_limits<std::int64_t>::min();
    case 9: return std::int64_t{7};  // a non-negative signed integer, as code can build
    case 10: return -0.0;
    case 11: return 0.25;
    case 12: return 1e300;
    case 13: return -1e300;
    // Finite as it stands, but 100 times as much is past the largest double, about 1.8e308. As a
    // utilization it overflows when it is turned into a percentage, which 1e300 does not.
    case 14: return 1e307;
    // NaN and the infinities have no form in JSON text, so a tree built in code is the way to get
    // them to the readers.
    case 15: return std::numeric_limits<double>::quiet_NaN();
    case 16: return std::numeric_limits<double>::infinity();
    case 17: return -std::numeric_limits<double>::infinity();
    // 2^64 as a double, one more than the largest count. Converting it to a 64-bit integer would
    // be undefined, so a reader has to refuse it first.
    case 18: return 18446744073709551616.0;
    case 19: return "";
    case 20: return "rejected";
    case 21: return "codex";
    case 22: return long_text();
    default: return std::string(k_names[random() % std::size(k_names)]);
  }
}

json::Value random_tree(std::mt19937& random, int depth) {
  // Draws by remainder rather than through a standard distribution, whose results may differ
  // between libraries; the generator's own sequence is fixed by the standard. Above depth 0, four
  // draws in ten give a leaf, one an array and five an object.
  unsigned pick = random() % 10;
  if (depth <= 0 || pick < 4)
    return random_leaf(random);
  if (pick < 5) {
    json::Value array = json::Value::array();
    for (unsigned i = random() % 4; i > 0; --i)
      array.push_back(random_tree(random, depth - 1));
    return array;
  }
  json::Value object = json::Value::object();
  // The count is drawn once, before the loop, and is at most seven. A name drawn twice overwrites
  // its earlier value, so the object may end up with fewer members.
  for (unsigned i = random() % 8; i > 0; --i)
    object[std::string(k_names[random() % std::size(k_names)])] = random_tree(random, depth - 1);
  return object;
}

// Runs every reader on `value` and checks what they build.
void check_every_reader(const json::Value& value) {
  // The order of these calls matters: the last check in this function takes results[5] to be the
  // output of codex_limits. A call added above that one shifts the index.
  std::vector<Effects> results;
  results.push_back(claude_context(value));
  // Run with and without a model name, because the two take different ways through modelUsage to
  // find a window.
  results.push_back(claude_result(value, "opus"));
  results.push_back(claude_result(value, ""));
  results.push_back(claude_limit(value, 1));
  results.push_back(codex_tokens(value));
  results.push_back(codex_limits(value, 1));
  results.push_back(acp_context(value));
  results.push_back(acp_turn(value, std::nullopt, "scope"));
  results.push_back(opencode_context(value));
  results.push_back(opencode_totals(value));
  results.push_back(muse_context(value));
  results.push_back(muse_tokens(value));
  results.push_back(muse_limits(value, 1));
  results.push_back(pi_stats(value));
  // An absent amount is fine. A present one must be finite as well as not negative, since infinity
  // alone would pass the comparison with 0.
  auto amount_ok = [](const std::optional<double>& amount) {
    return !amount || (std::isfinite(*amount) && *amount >= 0);
  };
  for (const Effects& effects : results) {
    for (const Effect& effect : effects) {
      const auto* event = std::get_if<Effect::Event>(&effect.action);
      // A fatal check, because event is dereferenced right below.
      ASSERT_NE(event, nullptr) << "readers only send events";
      if (const auto* usage = std::get_if<protocol::event::Usage>(&event->event)) {
        if (const auto* context = std::get_if<usage::update::Context>(&usage->update)) {
          EXPECT_NE(context->window, 0u) << "a window of 0 is absent";
        }
        if (const auto* totals = std::get_if<usage::update::Totals>(&usage->update)) {
          EXPECT_TRUE(amount_ok(totals->cost_usd));
        }
        if (const auto* limit = std::get_if<usage::update::Limit>(&usage->update)) {
          EXPECT_TRUE(amount_ok(limit->limit.used_percent));
          // Two cut texts and the engine's own joins.
          EXPECT_LE(limit->limit.id.size(), 160u * 4 + 20);
          // The status may join two texts of up to 160 characters, each at most four bytes long,
          // so 1280 bytes. The 20 bytes on top leave room for a join such as " · overage ", which
          // takes 12.
          EXPECT_LE(limit->limit.status.value_or("").size(), 2 * 160u * 4 + 20);
        }
      } else {
        // Apart from usage updates, the one event a reader may send is the notice that the chat is
        // limited.
        ASSERT_TRUE(std::holds_alternative<protocol::event::Limited>(event->event));
      }
      // Every event can be written, and reads back as the same event.
      auto text = json::encode(event->event);
      ASSERT_TRUE(text) << text.error().message;
      auto back = json::decode<protocol::Event>(*text);
      ASSERT_TRUE(back) << *text << ": " << back.error().message;
      // Equality also fails for a NaN that slipped through, as NaN does not equal itself.
      EXPECT_EQ(*back, event->event) << *text;
    }
  }
  // codex_limits sends one event for each value that codex_limit_values gives, so the two counts
  // must agree for any input.
  auto limits = codex_limit_values(value, 1);
  EXPECT_EQ(limits.size(), results[5].size());
}

TEST(UsageReadersFuzzTest, MutatedAgentLines) {
  // A fixed seed makes a failing round come up again on the next run.
  std::mt19937 random(20240611);
  const std::vector<std::string> samples = seeds();
  for (const std::string& sample : samples) {
    SCOPED_TRACE(sample);
    auto value = json::parse(sample);
    ASSERT_TRUE(value) << value.error().message;
    check_every_reader(*value);
  }
  // Counts the mutated lines that still parse. Without the check on it after the loop, the test
  // could pass while the readers saw almost nothing.
  int read = 0;
  for (int round = 0; round < 10000; ++round) {
    std::string line = test::mutate_json(samples[random() % samples.size()], random, samples);
    auto value = json::parse(line);
    if (!value)
      continue;
    ++read;
    SCOPED_TRACE(line);
    check_every_reader(*value);
    // A fatal check inside check_every_reader returns from that function alone. Asking here ends
    // the loop at the first bad input instead of going through the remaining rounds.
    if (testing::Test::HasFatalFailure())
      return;
  }
  // Most edits break the line; enough must survive to reach the readers.
  EXPECT_GT(read, 500);
}

TEST(UsageReadersFuzzTest, RandomTreesOfWrongTypes) {
  std::mt19937 random(77);
  for (int round = 0; round < 10000; ++round) {
    // Depth 5 allows five nested containers with leaves inside the innermost, deeper than the seed
    // samples go.
    json::Value value = random_tree(random, 5);
    // There is no input line to show for a built tree, so its dump is what identifies a failing
    // round.
    SCOPED_TRACE(json::dump(value));
    check_every_reader(value);
    if (testing::Test::HasFatalFailure())
      return;
  }
}

}  // namespace
}  // namespace engine::providers

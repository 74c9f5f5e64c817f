// The usage readers: agents' JSON as it arrives on the wire, and the usage
// events that reach the desktop, compared as the JSON that the engine writes.
#include "engine/providers/usage_reports.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/envelope.h"

namespace engine::providers {
namespace {

// A fixed clock reading, so that limits compare exactly.
constexpr std::uint64_t k_observed = 1700000000;

using Reader = Effects (*)(const json::Value&);

// Uses EXPECT because the fatal ASSERT macros need a function that returns void. Text that does
// not parse is recorded as a failure and read on as null, so the caller still gets a value.
json::Value usage_parse(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text << ": " << value.error().message;
  return value ? *value : json::Value();
}

// The effects as the JSON lines of their events; anything but an event shows
// as a marker that no expectation contains.
std::string render(const Effects& effects) {
  std::string out;
  for (const Effect& effect : effects) {
    // Separates lines instead of ending them. No effects give an empty text, which is how the
    // tables write that a reader sent nothing, and two events have one line break between them.
    if (!out.empty())
      out += '\n';
    const auto* event = std::get_if<Effect::Event>(&effect.action);
    if (event == nullptr) {
      out += "<not an event>";
      continue;
    }
    auto text = json::encode(event->event);
    // An event that cannot be encoded shows as its error in angle brackets, so the comparison
    // fails with the reason in view.
    out += text ? *text : "<" + text.error().message + ">";
  }
  return out;
}

// One reader call: JSON text in, event lines out. The reader is a plain function pointer, so one
// table can mix readers; those that need more arguments than the value go through small wrapper
// functions.
struct Case {
  Reader read;
  std::string_view input;
  // The exact text, including the order of members and the form of numbers. A percentage of 25 has
  // to appear as 25.0, and absent values as null.
  std::string_view expected;
  const char* why;
};

// Takes a span so that tables of any length can be passed as they are.
void run(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(render(c.read(usage_parse(c.input))), c.expected) << c.input;
  }
}

// ---------------------------------------------------------------------------
// Reading rules

TEST(UsageReadingRulesTest, NumbersFromJsonText) {
  constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
  // One JSON text read under the three rules. A count is a whole number from 0 to 2^64 - 1 written
  // without fraction or exponent, an amount is finite and not negative, and a window is a count
  // other than 0.
  struct NumberCase {
    std::string_view text;
    std::optional<std::uint64_t> count;
    std::optional<double> amount;
    std::optional<std::uint64_t> window;
    const char* why;
  };
  // How the number was written decides, not its value alone: 12 would be a count, but 12.0 and 1e3
  // are held as floating point and give an amount only. The rows around 2^63 and 2^64 pin the
  // edges, where 18446744073709551615 is still a count and one more is not. Near them the expected
  // amounts are doubles and round just as the reader's conversion does: 2^63 - 1 becomes 2^63 on
  // both sides.
  const NumberCase cases[] = {
      {"0", 0, 0.0, std::nullopt, "zero is a count but no window"},
      {"1", 1, 1.0, 1, "the smallest window"},
      {"-0", 0, 0.0, std::nullopt, "an integer negative zero is zero"},
      {"-0.0", std::nullopt, -0.0, std::nullopt, "a float negative zero is an amount only"},
      {"12.0", std::nullopt, 12.0, std::nullopt, "a fraction, even a whole one, is no count"},
      {"1e3", std::nullopt, 1000.0, std::nullopt, "an exponent is no count"},
      {"1.5", std::nullopt, 1.5, std::nullopt, "a fraction"},
      {"-1", std::nullopt, std::nullopt, std::nullopt, "negative"},
      {"-0.5", std::nullopt, std::nullopt, std::nullopt, "a negative fraction"},
      {"1e300", std::nullopt, 1e300, std::nullopt, "huge but finite"},
      {"-1e300", std::nullopt, std::nullopt, std::nullopt, "hugely negative"},
      {"9223372036854775807", 9223372036854775807u, 9223372036854775807.0, 9223372036854775807u, "2^63 - 1"},
      {"9223372036854775808", 9223372036854775808u, 9223372036854775808.0, 9223372036854775808u,
       "2^63 is past the signed range but a count"},
      {"18446744073709551615", u64_max, 18446744073709551615.0, u64_max, "the largest count"},
      {"18446744073709551616", std::nullopt, 18446744073709551616.0, std::nullopt,
       "2^64 arrives as a float and is no count"},
      {"-9223372036854775808", std::nullopt, std::nullopt, std::nullopt, "the signed minimum"},
      {"-9223372036854775809", std::nullopt, std::nullopt, std::nullopt, "below the signed minimum"},
      {"\"5\"", std::nullopt, std::nullopt, std::nullopt, "text"},
      {"true", std::nullopt, std::nullopt, std::nullopt, "a boolean is no number"},
      {"null", std::nullopt, std::nullopt, std::nullopt, "null"},
      {"[1]", std::nullopt, std::nullopt, std::nullopt, "an array"},
      {"{\"n\":1}", std::nullopt, std::nullopt, std::nullopt, "an object"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.why);
    json::Value value = usage_parse(c.text);
    // The readers take a pointer so that the result of a member lookup can go straight in, found
    // or not.
    EXPECT_EQ(read_count(&value), c.count);
    EXPECT_EQ(read_amount(&value), c.amount);
    EXPECT_EQ(read_window(&value), c.window);
  }
  // A null pointer stands for a member that is not there, and has to give no value rather than be
  // followed.
  EXPECT_EQ(read_count(nullptr), std::nullopt);
  EXPECT_EQ(read_amount(nullptr), std::nullopt);
  EXPECT_EQ(read_window(nullptr), std::nullopt);
}

TEST(UsageReadingRulesTest, NumbersThatOnlyATreeBuiltInCodeHolds) {
  // These values are set in code because JSON text cannot express NaN or infinity, so the table
  // above has no way to cover them.
  const json::Value nan = std::numeric_limits<double>::quiet_NaN();
  const json::Value inf = std::numeric_limits<double>::infinity();
  const json::Value minus_inf = -std::numeric_limits<double>::infinity();
  // A signed 5 is the same number as an unsigned 5 but is held as another type. The count must
  // come from the value, so 5 is accepted and -5 refused.
  const json::Value signed_five = std::int64_t{5};
  const json::Value signed_minus = std::int64_t{-5};
  // NaN needs a test of its own in the reader: it is not below 0, so a check for negative numbers
  // alone would let it through.
  EXPECT_EQ(read_amount(&nan), std::nullopt);
  EXPECT_EQ(read_amount(&inf), std::nullopt);
  EXPECT_EQ(read_amount(&minus_inf), std::nullopt);
  EXPECT_EQ(read_count(&nan), std::nullopt);
  EXPECT_EQ(read_count(&inf), std::nullopt);
  EXPECT_EQ(read_count(&signed_five), 5u);
  EXPECT_EQ(read_count(&signed_minus), std::nullopt);
  EXPECT_EQ(read_amount(&signed_minus), std::nullopt);
}

TEST(UsageReadingRulesTest, LimitTextsKeep160Characters) {
  // 200 one-byte characters, cut to 160. Here bytes and characters agree, so this is the plain
  // case before the wider ones.
  const std::string ascii(200, 'a');
  EXPECT_EQ(limit_text(ascii), std::string(160, 'a'));
  // 200 characters in 400 bytes. The cut must keep 160 characters, which take 320 bytes; a cut at
  // 160 bytes would keep 80.
  std::string accented;
  for (int i = 0; i < 200; ++i)
    accented += "é";
  std::string expected;
  for (int i = 0; i < 160; ++i)
    expected += "é";
  EXPECT_EQ(limit_text(accented), expected) << "characters, not bytes";
  // The emoji is character 160 and takes four bytes, so the kept text has 163 bytes and just the x
  // goes. A cut that counted bytes would split the emoji and leave text that is not UTF-8.
  EXPECT_EQ(limit_text(std::string(159, 'a') + "😀x"), std::string(159, 'a') + "😀")
      << "a four-byte character is one";
  // Text under the limit comes back as it is, and so does the empty text.
  EXPECT_EQ(limit_text("short"), "short");
  EXPECT_EQ(limit_text(""), "");
  // Not UTF-8: each stray byte counts as one character, and nothing is read
  // past the end.
  EXPECT_EQ(limit_text(std::string(170, '\xFF')), std::string(160, '\xFF'));
  // The first two bytes of a three-byte character, with the third missing. A step of three bytes
  // on the strength of the first would run past the end, so the step has to stop at the end of the
  // text.
  EXPECT_EQ(limit_text("\xE2\x82"), "\xE2\x82");
}

// ---------------------------------------------------------------------------
// Context readers

TEST(UsageContextReadersTest, SumsAndRequiredCounts) {
  // The readers differ in what they add up and in how they treat zero. claude_context and
  // opencode_context sum input, cache reads and cache writes, 10 + 20 + 30 = 60 in one row, and
  // mark the result input_only; acp_context and muse_context pass on the agent's own figure.
  // claude_context drops a sum of 0, while opencode_context and acp_context keep a 0. Input is
  // required for the sums, but a cache count that cannot be read is simply left out.
  const Case cases[] = {
      {claude_context, R"({"input_tokens":0})", "", "a zero sum is dropped"},
      {claude_context, R"({"input_tokens":0,"cache_read_input_tokens":5})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":5,"input_only":true},"window":null}})",
       "cache reads alone fill the context"},
      {claude_context, R"({"input_tokens":10,"cache_read_input_tokens":20,"cache_creation_input_tokens":30})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":60,"input_only":true},"window":null}})",
       "input plus cache reads and writes"},
      {claude_context, R"({"input_tokens":12.0,"cache_read_input_tokens":5})", "",
       "a fractional input is no count, whatever else is there"},
      {claude_context, R"({"cache_read_input_tokens":5})", "", "input is required"},
      {claude_context, R"({"input_tokens":"7"})", "", "input as text"},
      {claude_context, R"({"input_tokens":10,"cache_read_input_tokens":-1,"cache_creation_input_tokens":3})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":13,"input_only":true},"window":null}})",
       "a negative cache count is ignored, the rest summed"},
      {claude_context, R"({"input_tokens":10,"cache_read_input_tokens":1e300,"cache_creation_input_tokens":null})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":10,"input_only":true},"window":null}})",
       "huge and null cache counts are ignored"},
      {claude_context, R"({"input_tokens":18446744073709551615,"cache_read_input_tokens":1,"cache_creation_input_tokens":18446744073709551615})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":18446744073709551615,"input_only":true},"window":null}})",
       "the sum stays at the largest count"},
      {claude_context, R"({"input_tokens":18446744073709551616})", "", "an input past 64 bits"},
      {claude_context, R"({"input_tokens":-0,"cache_creation_input_tokens":4})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":4,"input_only":true},"window":null}})",
       "an integer negative zero counts as zero"},
      {claude_context, "[]", "", "not an object"},
      {claude_context, "7", "", "a number"},

      {opencode_context, R"({"tokens":{"input":0}})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":0,"input_only":true},"window":null}})",
       "OpenCode keeps a zero context"},
      {opencode_context, R"({"tokens":{"input":3,"output":100,"cache":{"read":4,"write":5}}})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":12,"input_only":true},"window":null}})",
       "output does not fill the context"},
      {opencode_context, R"({"tokens":{"input":3,"cache":[4,5]}})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":3,"input_only":true},"window":null}})",
       "a cache of the wrong shape counts as absent"},
      {opencode_context, R"({"tokens":{"cache":{"read":4}}})", "", "input is required"},
      {opencode_context, R"({"tokens":5})", "", "tokens not an object"},
      {opencode_context, R"({"input":5})", "", "input outside tokens"},

      {acp_context, R"({"used":10,"size":200000})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":10,"input_only":false},"window":200000}})",
       "the agent's own fill and window"},
      {acp_context, R"({"used":10,"size":0})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":10,"input_only":false},"window":null}})",
       "a window of 0 is absent"},
      {acp_context, R"({"used":0,"size":1.5e5})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":0,"input_only":false},"window":null}})",
       "a window with an exponent is absent; a zero fill stays"},
      {acp_context, R"({"used":-1,"size":10})", "", "a negative fill"},
      {acp_context, R"({"size":10})", "", "no fill"},

      {muse_context, R"({"usedTokens":7,"windowTokens":100})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":7,"input_only":false},"window":100}})",
       "Muse's report"},
      {muse_context, R"({"usedTokens":7,"windowTokens":"100"})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":7,"input_only":false},"window":null}})",
       "a window as text is absent"},
      {muse_context, R"({"used":7,"windowTokens":100})", "", "another agent's member name"},
  };
  run(cases);
}

// ---------------------------------------------------------------------------
// Totals readers

constexpr std::string_view k_claude_scope = "Last turn · main agent tokens; input excludes cache";

// Both wrappers fix the model name so that claude_result fits the Reader signature. The name
// decides which modelUsage entry supplies the window.
Effects claude_result_for_opus(const json::Value& value) { return claude_result(value, "opus"); }
// With no name there is nothing to match, so a window comes from a lone entry; with two entries
// the choice would be a guess and the window stays null.
Effects claude_result_unnamed(const json::Value& value) { return claude_result(value, ""); }

TEST(UsageTotalsReadersTest, ClaudeResult) {
  // An event is sent when there is a usage object or a readable cost; with neither there is none,
  // and an empty usage object is enough. The window is looked up by the entry's key first, then by
  // the first canonicalModel that matches. The key match is final: in the last row "opus" holds 7,
  // so the window is null although entry b matches by canonical name and has one.
  const Case cases[] = {
      {claude_result_for_opus, R"({"total_cost_usd":0.25})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Last turn · main agent tokens; input excludes cache"},"cost_usd":0.25,"window":null}})",
       "a cost without usage"},
      {claude_result_for_opus, R"({"type":"result"})", "", "neither usage nor cost"},
      {claude_result_for_opus, R"({"total_cost_usd":-0.25})", "", "a negative cost and no usage"},
      {claude_result_for_opus, R"({"usage":"none","total_cost_usd":"0.25"})", "", "both of the wrong type"},
      {claude_result_for_opus,
       R"({"usage":{"input_tokens":1,"output_tokens":2,"cache_read_input_tokens":3,"cache_creation_input_tokens":4},"total_cost_usd":-1})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":1,"output":2,"cached":3,"cache_write":4,"total":null,"scope":"Last turn · main agent tokens; input excludes cache"},"cost_usd":null,"window":null}})",
       "usage with a refused cost"},
      {claude_result_for_opus, R"({"usage":{"input_tokens":1.5,"output_tokens":-2},"total_cost_usd":1e300})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Last turn · main agent tokens; input excludes cache"},"cost_usd":1e+300,"window":null}})",
       "refused counts stay null; a huge cost is finite"},
      {claude_result_for_opus, R"({"usage":{},"modelUsage":{"sonnet":{"contextWindow":1000},"opus":{"contextWindow":2000}}})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Last turn · main agent tokens; input excludes cache"},"cost_usd":null,"window":2000}})",
       "the entry named by the model"},
      {claude_result_for_opus,
       R"({"usage":{},"modelUsage":{"a":{"canonicalModel":"sonnet","contextWindow":1000},"b":{"canonicalModel":"opus","contextWindow":3000},"c":{"canonicalModel":"opus","contextWindow":4000}}})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Last turn · main agent tokens; input excludes cache"},"cost_usd":null,"window":3000}})",
       "the first entry whose canonical name matches"},
      {claude_result_for_opus, R"({"usage":{},"modelUsage":{"claude-x":{"contextWindow":200000}}})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Last turn · main agent tokens; input excludes cache"},"cost_usd":null,"window":null}})",
       "a lone entry that matches no given name gives no window"},
      {claude_result_unnamed, R"({"usage":{},"modelUsage":{"claude-x":{"contextWindow":200000}}})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Last turn · main agent tokens; input excludes cache"},"cost_usd":null,"window":200000}})",
       "a lone entry serves an unnamed model"},
      {claude_result_unnamed, R"({"usage":{},"modelUsage":{"a":{"contextWindow":1},"b":{"contextWindow":2}}})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Last turn · main agent tokens; input excludes cache"},"cost_usd":null,"window":null}})",
       "two entries and no name: no window"},
      {claude_result_for_opus, R"({"usage":{},"modelUsage":{"opus":{"contextWindow":0}}})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Last turn · main agent tokens; input excludes cache"},"cost_usd":null,"window":null}})",
       "a window of 0 is absent"},
      {claude_result_for_opus, R"({"usage":{},"modelUsage":{"opus":7,"b":{"canonicalModel":"opus","contextWindow":5}}})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Last turn · main agent tokens; input excludes cache"},"cost_usd":null,"window":null}})",
       "the named entry wins even when it holds no window"},
  };
  run(cases);
  // The scope text is the engine's own and reaches the desktop unchanged.
  auto effects = claude_result(usage_parse(R"({"total_cost_usd":0})"), "");
  // Ends the test on a wrong size before effects[0] is read.
  ASSERT_EQ(effects.size(), 1u);
  // A reference into effects, which therefore has to stay alive for the check below. std::get
  // throws when the variant holds another kind, and the test then fails there.
  const auto& usage = std::get<protocol::event::Usage>(std::get<Effect::Event>(effects[0].action).event);
  // Compares the field itself, not its encoded form, and so ties the constant above to the text
  // that the expected lines spell out.
  EXPECT_EQ(std::get<usage::update::Totals>(usage.update).totals.scope, k_claude_scope);
}

// acp_turn takes the window and the scope text from its caller rather than from the JSON. This
// wrapper gives it recognisable values, so the expected lines show where each one lands.
Effects acp_turn_sample(const json::Value& value) { return acp_turn(value, 128000, "Cursor · last turn"); }
// A window of 0 here is the caller's own value. It is not put through the rule that turns a 0 from
// the agent into null, so the event carries 0.
Effects acp_turn_zero_window(const json::Value& value) { return acp_turn(value, 0, ""); }

TEST(UsageTotalsReadersTest, OtherAgents) {
  // A tokens or cumulative object is needed for the session readers, and an empty one already
  // gives an event with null counts. acp_turn turns ticks into dollars at 10000000000 a dollar, so
  // 25000000000 ticks make 2.5. It prefers cacheCreationTokens and falls back to cachedWriteTokens
  // when the first cannot be read: 4 wins over 5, but -4 gives way to 5. Tokens outside the known
  // members, such as OpenCode's reasoning, are added to nothing.
  const Case cases[] = {
      {opencode_totals, R"({"tokens":{"input":1,"output":2,"reasoning":9,"cache":{"read":3,"write":4}},"cost":0.5})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":1,"output":2,"cached":3,"cache_write":4,"total":null,"scope":"OpenCode session · all model calls; input excludes cache"},"cost_usd":0.5,"window":null}})",
       "OpenCode's tokens and cost"},
      {opencode_totals, R"({"tokens":{},"cost":-0.5})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"OpenCode session · all model calls; input excludes cache"},"cost_usd":null,"window":null}})",
       "a negative cost is absent"},
      {opencode_totals, R"({"cost":1})", "", "no tokens"},

      {muse_tokens,
       R"({"cumulative":{"promptTokens":1,"outputTokens":2,"cacheReadTokens":3,"cacheWriteTokens":8,"totalTokens":6,"cost":{"usd":0.1,"partial":true}}})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":1,"output":2,"cached":3,"cache_write":null,"total":6,"scope":"Muse session · all model calls; input includes cache"},"cost_usd":null,"window":null}})",
       "a partial cost is absent; the counts stay"},
      {muse_tokens, R"({"cumulative":{"cost":{"usd":0.1,"partial":false}}})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Muse session · all model calls; input includes cache"},"cost_usd":0.1,"window":null}})",
       "a complete cost"},
      {muse_tokens, R"({"cumulative":{"cost":{"usd":2,"partial":"true"}}})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Muse session · all model calls; input includes cache"},"cost_usd":2.0,"window":null}})",
       "only the boolean true marks a cost partial"},
      {muse_tokens, R"({"cumulative":[1,2]})", "", "cumulative not an object"},

      {acp_turn_sample,
       R"({"inputTokens":1,"outputTokens":2,"cachedReadTokens":3,"cacheCreationTokens":4,"cachedWriteTokens":5,"totalTokens":10,"costUsdTicks":25000000000})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":1,"output":2,"cached":3,"cache_write":4,"total":10,"scope":"Cursor · last turn"},"cost_usd":2.5,"window":128000}})",
       "ticks become dollars; cache creation wins"},
      {acp_turn_sample, R"({"cacheCreationTokens":-4,"cachedWriteTokens":5,"costUsdTicks":-25000000000})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":5,"total":null,"scope":"Cursor · last turn"},"cost_usd":null,"window":128000}})",
       "a refused cache creation falls back; negative ticks give no cost"},
      {acp_turn_sample, R"({"costUsdTicks":2.5e10})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Cursor · last turn"},"cost_usd":2.5,"window":128000}})",
       "ticks written with an exponent are an amount"},
      {acp_turn_zero_window, R"({})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":""},"cost_usd":null,"window":0}})",
       "the caller's window passes unchanged"},
      {acp_turn_sample, R"(null)", "", "usage not an object"},
  };
  run(cases);
}

// ---------------------------------------------------------------------------
// Combined readers

TEST(UsageCombinedReadersTest, ContextThenTotals) {
  // These readers can send two events from one report, the context first and then the totals, and
  // each part stands or falls by itself. In the Codex sample the context is last.totalTokens, 40,
  // and the totals come from total, 175, with the window 272000 on both. A last.totalTokens of 4.0
  // is no count, so the context is left out while an empty total still gives an event. For Pi a
  // null fill drops the context, yet its window still reaches the totals.
  const Case cases[] = {
      {codex_tokens,
       R"({"total":{"inputTokens":100,"outputTokens":20,"cachedInputTokens":50,"cacheWriteInputTokens":5,"totalTokens":175},"last":{"totalTokens":40,"inputTokens":30},"modelContextWindow":272000})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":40,"input_only":false},"window":272000}})"
       "\n"
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":100,"output":20,"cached":50,"cache_write":5,"total":175,"scope":"Native conversation totals"},"cost_usd":null,"window":272000}})",
       "Codex: the last request's fill, then the totals"},
      {codex_tokens, R"({"last":{"totalTokens":40},"modelContextWindow":0})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":40,"input_only":false},"window":null}})",
       "only a context; a zero window is absent"},
      {codex_tokens, R"({"total":{},"last":{"totalTokens":4.0},"modelContextWindow":null})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Native conversation totals"},"cost_usd":null,"window":null}})",
       "only totals"},
      {codex_tokens, R"({"last":{},"total":"x"})", "", "nothing readable"},

      {pi_stats,
       R"({"tokens":{"input":10,"output":20,"cacheRead":30,"cacheWrite":40,"total":100},"cost":0.75,"contextUsage":{"tokens":60,"contextWindow":200000,"percent":30}})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":60,"input_only":false},"window":200000}})"
       "\n"
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":10,"output":20,"cached":30,"cache_write":40,"total":100,"scope":"Pi session · all model calls; input excludes cache"},"cost_usd":0.75,"window":200000}})",
       "Pi: the context, then the session totals"},
      {pi_stats, R"({"contextUsage":{"tokens":null,"contextWindow":200000},"tokens":{}})",
       R"({"type":"usage","update":{"kind":"totals","totals":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Pi session · all model calls; input excludes cache"},"cost_usd":null,"window":200000}})",
       "an unknown fill still gives the window to the totals"},
      {pi_stats, R"({"contextUsage":{"tokens":5}})",
       R"({"type":"usage","update":{"kind":"context","context":{"tokens":5,"input_only":false},"window":null}})",
       "a context alone"},
      {pi_stats, R"("stats")", "", "not an object"},
  };
  run(cases);
}

// ---------------------------------------------------------------------------
// Limit readers

Effects claude_limit_fixed(const json::Value& value) { return claude_limit(value, k_observed); }
// The limit readers stamp each limit with the time passed in. These wrappers pass the fixed
// reading, so the expected lines can name observed_at.
Effects codex_limits_fixed(const json::Value& value) { return codex_limits(value, k_observed); }
Effects muse_limits_fixed(const json::Value& value) { return muse_limits(value, k_observed); }

TEST(UsageLimitReadersTest, ClaudeRateLimits) {
  // utilization is a fraction and is multiplied by 100, so 0.25 gives 25.0; 1e300 gives 1e302 and
  // stays, while 1e307 overflows and becomes null. A status that is a non-empty text is required,
  // and without one nothing is sent. The status text is then extended: with " · using overage"
  // when either flag is the boolean true, otherwise with the overage status if there is one. The
  // limited event follows a rejected status unless that finished text says overage is in use, even
  // when the words came from the agent's overageStatus.
  const Case cases[] = {
      {claude_limit_fixed, R"({"status":"allowed","rateLimitType":"five_hour","utilization":0.25,"resetsAt":1700003600})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"five_hour","label":"five hour","used_percent":25.0,"duration_mins":null,"resets_at":1700003600,"status":"allowed","observed_at":1700000000}}})",
       "underscores become spaces in the label only; a quarter is 25"},
      {claude_limit_fixed, R"({"status":"allowed_warning","rateLimitType":"seven_day","utilization":0.42})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"seven_day","label":"seven day","used_percent":42.0,"duration_mins":null,"resets_at":null,"status":"allowed_warning","observed_at":1700000000}}})",
       "utilisation 0.42 is 42"},
      {claude_limit_fixed, R"({"status":"rejected","rateLimitType":"five_hour","resetsAt":1700003600})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"five_hour","label":"five hour","used_percent":null,"duration_mins":null,"resets_at":1700003600,"status":"rejected","observed_at":1700000000}}})"
       "\n"
       R"({"type":"limited","resets_at":1700003600})",
       "a rejection stops the chat"},
      {claude_limit_fixed, R"({"status":"rejected","resetsAt":0})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"unspecified","label":"unspecified","used_percent":null,"duration_mins":null,"resets_at":0,"status":"rejected","observed_at":1700000000}}})"
       "\n"
       R"({"type":"limited","resets_at":null})",
       "a reset at 0 is kept in the limit but not in the notice"},
      {claude_limit_fixed, R"({"status":"rejected","isUsingOverage":true,"rateLimitType":"five_hour"})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"five_hour","label":"five hour","used_percent":null,"duration_mins":null,"resets_at":null,"status":"rejected · using overage","observed_at":1700000000}}})",
       "overage in use: no limited event"},
      {claude_limit_fixed, R"({"status":"rejected","overageInUse":true,"overageStatus":"allowed"})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"unspecified","label":"unspecified","used_percent":null,"duration_mins":null,"resets_at":null,"status":"rejected · using overage","observed_at":1700000000}}})",
       "the other overage flag, which hides the overage status"},
      {claude_limit_fixed, R"({"status":"rejected","isUsingOverage":"true","overageStatus":"rejected"})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"unspecified","label":"unspecified","used_percent":null,"duration_mins":null,"resets_at":null,"status":"rejected · overage rejected","observed_at":1700000000}}})"
       "\n"
       R"({"type":"limited","resets_at":null})",
       "only a boolean flag counts; the overage status is appended"},
      {claude_limit_fixed, R"({"status":"rejected","overageStatus":"using overage"})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"unspecified","label":"unspecified","used_percent":null,"duration_mins":null,"resets_at":null,"status":"rejected · overage using overage","observed_at":1700000000}}})",
       "the notice is judged on the whole status text"},
      {claude_limit_fixed, R"({"status":"Rejected"})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"unspecified","label":"unspecified","used_percent":null,"duration_mins":null,"resets_at":null,"status":"Rejected","observed_at":1700000000}}})",
       "only the exact word rejects"},
      {claude_limit_fixed, R"({"status":"allowed","utilization":1e307,"resetsAt":-5})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"unspecified","label":"unspecified","used_percent":null,"duration_mins":null,"resets_at":null,"status":"allowed","observed_at":1700000000}}})",
       "a percentage that overflows is absent; a negative reset too"},
      {claude_limit_fixed, R"({"status":"allowed","utilization":1e300,"resetsAt":1.7e9})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"unspecified","label":"unspecified","used_percent":1e+302,"duration_mins":null,"resets_at":null,"status":"allowed","observed_at":1700000000}}})",
       "a huge but finite percentage stays; a reset with an exponent is no count"},
      {claude_limit_fixed, R"({"status":"allowed","utilization":-0.5,"rateLimitType":""})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"unspecified","label":"unspecified","used_percent":null,"duration_mins":null,"resets_at":null,"status":"allowed","observed_at":1700000000}}})",
       "negative utilisation; an empty type"},
      {claude_limit_fixed, R"({"status":"","rateLimitType":"five_hour","resetsAt":1})", "", "an empty status"},
      {claude_limit_fixed, R"({"rateLimitType":"five_hour"})", "", "no status"},
      {claude_limit_fixed, R"({"status":["rejected"],"isUsingOverage":false})", "", "a status that is not text"},
      {claude_limit_fixed, "[]", "", "not an object"},
  };
  run(cases);
}

TEST(UsageLimitReadersTest, ClaudeTextsAreCut) {
  // 100 rounds of é and an underscore make 200 characters in 300 bytes, so the cut falls inside
  // the text and the bytes per character differ along the way.
  std::string long_type;
  for (int i = 0; i < 100; ++i)
    long_type += "é_";
  // Built as a tree because the long texts are easier to make in code than to write out as JSON.
  json::Value info = {{"status", std::string(300, 's')}, {"overageStatus", std::string(200, 'o')}, {"rateLimitType", long_type}};
  auto effects = claude_limit(info, k_observed);
  // The status is 300 times s and not a rejection, so the limit is the single event.
  ASSERT_EQ(effects.size(), 1u);
  const auto& event = std::get<protocol::event::Usage>(std::get<Effect::Event>(effects[0].action).event);
  const usage::Limit& limit = std::get<usage::update::Limit>(event.update).limit;
  // The two texts are cut to 160 characters apiece before they are joined. The whole therefore has
  // 160 + 11 + 160 = 331 characters, and is not cut again.
  EXPECT_EQ(limit.status, std::string(160, 's') + " · overage " + std::string(160, 'o'));
  EXPECT_EQ(limit.id, long_type.substr(0, 80 * 3)) << "160 characters of two and one bytes";
  // The label is the cut id with its underscores as spaces. Going through it byte by byte is
  // sound, because an underscore byte cannot occur inside a longer UTF-8 character.
  std::string label = limit.id;
  for (char& c : label)
    c = c == '_' ? ' ' : c;
  EXPECT_EQ(limit.label, label);
}

TEST(UsageLimitReadersTest, CodexAndMuseLimits) {
  // A Codex report gives up to three limits in a fixed order: primary, secondary, then a notice
  // that carries rateLimitReachedType as its status. The id starts with the family and the label
  // with limitName, or with codex when that is empty or missing. A window must be an object,
  // though an empty one counts and gives null numbers. Percentages pass unscaled, 42 as 42.0. Muse
  // reports resets in milliseconds, divided as whole numbers: 1999 becomes 1, and the largest
  // count becomes 18446744073709551.
  const Case cases[] = {
      {codex_limits_fixed,
       R"({"limitId":"codex","limitName":"Codex","primary":{"usedPercent":42,"windowDurationMins":300,"resetsAt":1700018000},"secondary":{"usedPercent":7.5,"windowDurationMins":10080,"resetsAt":1700600000},"rateLimitReachedType":"rate_limit_reached"})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"codex:primary","label":"Codex · primary","used_percent":42.0,"duration_mins":300,"resets_at":1700018000,"status":null,"observed_at":1700000000}}})"
       "\n"
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"codex:secondary","label":"Codex · secondary","used_percent":7.5,"duration_mins":10080,"resets_at":1700600000,"status":null,"observed_at":1700000000}}})"
       "\n"
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"codex:notice","label":"Codex · latest limit notice","used_percent":null,"duration_mins":null,"resets_at":null,"status":"rate_limit_reached","observed_at":1700000000}}})",
       "both windows unscaled, then the notice"},
      {codex_limits_fixed, R"({"secondary":{"usedPercent":-1,"windowDurationMins":1.5,"resetsAt":"soon"}})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"codex:secondary","label":"codex · secondary","used_percent":null,"duration_mins":null,"resets_at":null,"status":null,"observed_at":1700000000}}})",
       "no family is codex; a lone secondary window; refused numbers"},
      {codex_limits_fixed, R"({"limitId":"","limitName":"","primary":{},"secondary":null,"rateLimitReachedType":""})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"codex:primary","label":"codex · primary","used_percent":null,"duration_mins":null,"resets_at":null,"status":null,"observed_at":1700000000}}})",
       "empty texts count as absent"},
      {codex_limits_fixed, R"({"limitId":"codex_other","primary":{"usedPercent":42}})", "", "another family"},
      {codex_limits_fixed, R"({"limitId":"Codex","primary":{"usedPercent":42}})", "", "the family is matched exactly"},
      {codex_limits_fixed, R"({"primary":[],"secondary":"x"})", "", "windows that are not objects"},
      {codex_limits_fixed, "null", "", "not an object"},

      {muse_limits_fixed,
       R"({"window":{"usedPercent":12.5,"windowDurationMins":300,"resetsAtMs":1999},"weekly":{"usedPercent":80,"resetsAtMs":1700000000999}})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"muse:window","label":"Muse · window","used_percent":12.5,"duration_mins":300,"resets_at":1,"status":null,"observed_at":1700000000}}})"
       "\n"
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"muse:weekly","label":"Muse · weekly","used_percent":80.0,"duration_mins":null,"resets_at":1700000000,"status":null,"observed_at":1700000000}}})",
       "milliseconds become whole seconds, remainder dropped"},
      {muse_limits_fixed, R"({"weekly":{"resetsAtMs":18446744073709551615},"window":"full"})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"muse:weekly","label":"Muse · weekly","used_percent":null,"duration_mins":null,"resets_at":18446744073709551,"status":null,"observed_at":1700000000}}})",
       "the largest millisecond count"},
      {muse_limits_fixed, R"({"weekly":{"resetsAtMs":1.7e12}})",
       R"({"type":"usage","update":{"kind":"limit","limit":{"id":"muse:weekly","label":"Muse · weekly","used_percent":null,"duration_mins":null,"resets_at":null,"status":null,"observed_at":1700000000}}})",
       "a time with an exponent is no count"},
      {muse_limits_fixed, R"({"daily":{"usedPercent":1}})", "", "no known window"},
  };
  run(cases);
}

TEST(UsageLimitReadersTest, CodexValuesShareOneReading) {
  // The clock is read on both sides of the call, so the test can bound the time that the function
  // takes for itself without knowing it.
  std::uint64_t before = usage::now();
  // Called without a time, in which case the function reads the clock. The report has both windows
  // and a reached type, so it gives three limits.
  auto limits = codex_limit_values(
      usage_parse(R"({"primary":{"usedPercent":1},"secondary":{"usedPercent":2},"rateLimitReachedType":"x"})"));
  std::uint64_t after = usage::now();
  // The checks below index the list up to 2, so a shorter one has to end the test.
  ASSERT_EQ(limits.size(), 3u);
  // Equal times are allowed on both sides, because the clock counts whole seconds and the three
  // readings usually fall in the same one.
  EXPECT_GE(limits[0].observed_at, before);
  EXPECT_LE(limits[0].observed_at, after);
  // All three limits come from one report and must carry the same time. A separate clock reading
  // for each would make them differ whenever a second passed in between.
  EXPECT_EQ(limits[1].observed_at, limits[0].observed_at);
  EXPECT_EQ(limits[2].observed_at, limits[0].observed_at);
  // Codex reports percentages itself: no scaling.
  EXPECT_EQ(limits[0].used_percent, 1.0);
}

TEST(UsageLimitReadersTest, ClockReadsSecondsSinceTheEpoch) {
  // 2020-01-01 and 2200-01-01: a clock in milliseconds or nanoseconds, or a
  // negative count wrapped round, would fall outside.
  std::uint64_t now = usage::now();
  // The lower bound also rejects a clock that counts from process or machine start. On the upper
  // side, a count in milliseconds would be above 1577836800000, far past 7258118400.
  EXPECT_GT(now, 1577836800u);
  EXPECT_LT(now, 7258118400u);
  // The time is left out here too, so that the clock reading taken by claude_limit itself is
  // tested.
  auto effects = claude_limit(usage_parse(R"({"status":"allowed"})"));
  ASSERT_EQ(effects.size(), 1u);
  const auto& event = std::get<protocol::event::Usage>(std::get<Effect::Event>(effects[0].action).event);
  // The limit was read after now, so its time cannot be earlier as long as the system clock is not
  // set back in between. Both are in whole seconds, hence the equal case.
  EXPECT_GE(std::get<usage::update::Limit>(event.update).limit.observed_at, now);
}

// ---------------------------------------------------------------------------
// Compaction

TEST(UsageCompactionTest, PassesTheDriversValuesUnchanged) {
  // A missing count must be written as null, so that a reader of the event can tell it from a
  // count of 0.
  EXPECT_EQ(render(compact("Compacting", std::nullopt, std::nullopt)),
            R"({"type":"usage","update":{"kind":"compaction","compaction":{"state":"Compacting","before":null,"after":null}}})");
  // Here 0 is a value given by the caller and has to stay 0. The rule that treats a window of 0 as
  // absent does not apply to these counts.
  EXPECT_EQ(render(compact("Completed", 180000, 0)),
            R"({"type":"usage","update":{"kind":"compaction","compaction":{"state":"Completed","before":180000,"after":0}}})");
  // The largest count must come out with all its digits, which it would lose on a way through a
  // double. An empty state passes as it is and does not suppress the event.
  EXPECT_EQ(render(compact("", std::numeric_limits<std::uint64_t>::max(), std::nullopt)),
            R"({"type":"usage","update":{"kind":"compaction","compaction":{"state":"","before":18446744073709551615,"after":null}}})");
}

}  // namespace
}  // namespace engine::providers

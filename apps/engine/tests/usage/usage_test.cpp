// Usage reports and accumulated usage: the forms the engine writes, the
// desktop's reading of reports from events and of its own stored usage.
#include "engine/usage/usage.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

// Cases name only the members they are about and leave the rest to their
// defaults; g++ 12 warns about exactly that in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace engine::usage {
namespace {

// The reader's message without its position, or empty on success.
template <class T>
std::string error_of(std::string_view text) {
  // Cases are compared by the reader's wording alone, so a change in how positions are counted
  // leaves their expected texts valid. Decoding into the type under test also lets one helper
  // serve updates, stored usage and turn maps.
  auto result = json::decode<T>(text);
  if (result)
    return {};
  // The search runs from the end because a message may quote input that itself contains " at line
  // "; only the last such marker starts the position. When the marker is absent, rfind gives npos
  // and substr returns the whole message.
  const std::string& message = result.error().message;
  return message.substr(0, message.rfind(" at line "));
}

// Compares whole decoded values, so a case fails when the wrong kind is chosen as well as when a
// member is wrong. The inputs cover a named tag, a numeric tag, a tag that comes last and the
// array form.
TEST(UsageUpdateTest, ReadsEachKindByNameOrIndex) {
  struct Case {
    std::string_view input;
    UsageUpdate expected;
    const char* why;
  };
  // The array form holds the tag first and then the members in order:
  // [4,{"categories":[["a",1]],"compact_at":null}] picks kind 4, a breakdown, with the one
  // category "a" counted 1 and no compact_at. Members left out of an object, such as the window in
  // the first case, read as nullopt.
  const Case cases[] = {
      {R"({"kind":"context","context":{"tokens":5,"input_only":false}})", update::Context{{5, false}, std::nullopt},
       "a context report without window"},
      {R"({"context":{"tokens":5,"input_only":true},"window":null,"kind":0})", update::Context{{5, true}, std::nullopt},
       "the index of context, last"},
      {R"({"kind":1,"totals":{"scope":"Session"},"cost_usd":3})", update::Totals{{.scope = "Session"}, 3.0, std::nullopt},
       "a whole cost reads as a float"},
      {R"({"kind":"limit","limit":{"id":"a","label":"b","observed_at":1,"used_percent":80}})",
       update::Limit{{.id = "a", .label = "b", .used_percent = 80.0, .observed_at = 1}}, "a limit"},
      {R"({"kind":3,"compaction":{"state":"Compacting"}})", update::Compaction{{"Compacting", std::nullopt, std::nullopt}},
       "a compaction by index"},
      {R"({"kind":"breakdown","breakdown":{"categories":[]}})", update::Breakdown{{{}, std::nullopt}},
       "an empty breakdown"},
      {R"(["context",{"tokens":1,"input_only":false},7])", update::Context{{1, false}, 7}, "the array form"},
      {R"([4,{"categories":[["a",1]],"compact_at":null}])", update::Breakdown{{{{"a", 1}}, std::nullopt}},
       "the array form with an index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto update = json::decode<UsageUpdate>(c.input);
    // This has to stop the test rather than just record a failure, because the next line
    // dereferences the result.
    ASSERT_TRUE(update) << update.error().message;
    EXPECT_EQ(*update, c.expected);
  }
}

// Fixes the exact wording of refusals. No expected text here is empty, so an input that is wrongly
// accepted fails too, as error_of then returns an empty string.
TEST(UsageUpdateTest, Refusals) {
  struct Case {
    std::string_view input;
    std::string_view expected;
    const char* why;
  };
  // The order of checks matters in some cases. In {"kind":"context","context":5,"kind":"x"} both
  // the 5 and the second kind are wrong, and the duplicate is what gets reported: member values
  // are judged only once the tag is settled. An index of 5 is an invalid value, while -1 is an
  // invalid type, since a negative number cannot be an index at all.
  const Case cases[] = {
      {R"({"kind":"usage"})",
       "unknown variant `usage`, expected one of `context`, `totals`, `limit`, `compaction`, `breakdown`",
       "an unknown kind lists the five"},
      {R"({"kind":5})", "invalid value: integer `5`, expected variant index 0 <= i < 5", "an index too large"},
      {R"({"kind":-1})", "invalid type: integer `-1`, expected variant identifier", "a negative index"},
      {R"({"kind":1.0})", "invalid type: floating point `1.0`, expected variant identifier", "a fractional index"},
      {R"({"kind":true})", "invalid type: boolean `true`, expected variant identifier", "a boolean tag"},
      {R"({"kind":[1]})", "invalid type: sequence, expected variant identifier", "an array tag"},
      {R"({"context":{"tokens":1,"input_only":true}})", "missing field `kind`", "no kind"},
      {R"({"kind":"context","kind":"context"})", "duplicate field `kind`", "a repeated kind"},
      {R"({"kind":"context","context":5,"kind":"x"})", "duplicate field `kind`",
       "the tag is settled before member values"},
      {R"([])", "missing field `kind`", "an empty array"},
      {R"({"kind":"context"})", "missing field `context`", "context without its record"},
      {R"({"kind":"limit","limit":{"id":"a","label":"b"}})", "missing field `observed_at`", "a limit's observed_at"},
      {R"({"kind":"totals","totals":{"input":1}})", "missing field `scope`", "counts without a scope"},
      {R"({"kind":"context","context":{"tokens":1,"input_only":false},"window":-1})",
       "invalid value: integer `-1`, expected u64", "a negative window"},
      {R"({"kind":"context","context":{"tokens":1,"input_only":false},"window":1.5})",
       "invalid type: floating point `1.5`, expected u64", "a fractional window"},
      {R"({"kind":"breakdown","breakdown":{"categories":[["a"]]}})",
       "invalid length 1, expected a tuple of size 2", "a category without count"},
      {R"({"kind":"breakdown","breakdown":{"categories":[["a",1,2]]}})",
       "invalid length 3, expected 2 elements in sequence", "a category with too much"},
      {R"(["context",{"tokens":1,"input_only":false}])",
       "invalid length 1, expected struct variant UsageUpdate::Context with 2 elements",
       "the array form gives every member"},
      {R"(["limit",{"id":"a","label":"b","used_percent":null,"duration_mins":null,"resets_at":null,"status":null,"observed_at":1},1])",
       "invalid length 2, expected 1 element in sequence", "a long array form"},
      {R"("context")", "invalid type: string \"context\", expected internally tagged enum UsageUpdate",
       "a bare string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(error_of<UsageUpdate>(c.input), c.expected);
  }
}

// An empty expected_error means the input must be accepted. The table separates members that may
// be absent from limits and observed_at, which must be given.
TEST(UsageTest, StoredUsagePresence) {
  struct Case {
    std::string_view input;
    std::string_view expected_error;
    const char* why;
  };
  // Objects may leave optional members out, but arrays may not: seven elements with nulls are
  // read, while six are refused even though only the last is missing. Nested records keep the same
  // rule, so a limit array of six elements is refused for lacking its seventh.
  const Case cases[] = {
      {R"({"limits":[],"observed_at":0})", "", "only the required members"},
      {R"({"observed_at":0})", "missing field `limits`", "limits has no default"},
      {R"({"limits":[]})", "missing field `observed_at`", "observed_at has no default"},
      {R"({"limits":null,"observed_at":0})", "invalid type: null, expected a sequence", "null is no list"},
      {R"({"context":{"tokens":1},"limits":[],"observed_at":0})", "missing field `input_only`",
       "a nested record's own rules"},
      {R"([null,null,null,null,null,[],0])", "", "the array form with every member"},
      {R"([null,null,null,null,null,[]])", "invalid length 6, expected struct Usage with 7 elements",
       "the array form may not stop early"},
      {R"({"limits":[{"id":"a","label":"b","observed_at":1,"used_percent":"80"}],"observed_at":0})",
       "invalid type: string \"80\", expected f64", "a percentage is a number"},
      {R"({"limits":[["a","b",null,null,null,null]],"observed_at":0})",
       "invalid length 6, expected struct Limit with 7 elements", "a short limit array"},
      {R"({"compaction":["Compacting",1],"limits":[],"observed_at":0})",
       "invalid length 2, expected struct Compaction with 3 elements", "a short compaction array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(error_of<Usage>(c.input), c.expected_error);
  }
}

// Encodes a filled-in value, compares the exact text, then reads it back to show which members
// survive the round trip and which are lost.
TEST(UsageTest, WritesEveryJsonMemberButNeverTheBreakdown) {
  Usage usage;
  usage.context = ContextUsage{90000, false};
  usage.totals = TokenTotals{.input = 1, .scope = "Last turn"};
  // JSON has no NaN, so the expected text holds null for the cost, and null reads back as no cost.
  usage.cost_usd = std::numeric_limits<double>::quiet_NaN();
  usage.limits = {{.id = "a", .label = "A", .used_percent = 12.5, .observed_at = 9}};
  usage.observed_at = 10;
  // Set on purpose: with no breakdown here, its absence from the text below would prove nothing.
  usage.breakdown = ContextBreakdown{{{"x", 1}}, 5};
  auto text = json::encode(usage);
  ASSERT_TRUE(text);
  // The exact text also fixes the member order and shows that unset members are written as null
  // instead of being left out.
  EXPECT_EQ(*text,
            R"({"context":{"tokens":90000,"input_only":false},"window":null,"totals":{"input":1,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Last turn"},"cost_usd":null,"compaction":null,"limits":[{"id":"a","label":"A","used_percent":12.5,"duration_mins":null,"resets_at":null,"status":null,"observed_at":9}],"observed_at":10})");
  auto back = json::decode<Usage>(*text);
  ASSERT_TRUE(back);
  // Either difference alone would make the values unequal, so this line does not tell them apart;
  // the comparison after the two resets shows that nothing else was lost.
  EXPECT_NE(*back, usage) << "the breakdown and the NaN cost do not survive";
  // Clears just the two members that the text cannot carry, so the equality below covers all the
  // others.
  usage.breakdown.reset();
  usage.cost_usd.reset();
  EXPECT_EQ(*back, usage);
  auto pretty = json::encode(usage, json::Style::Pretty);
  ASSERT_TRUE(pretty);
  // The pretty text itself is not pinned, only that it reads back to the same value, so its layout
  // may change without touching this test.
  EXPECT_EQ(*json::decode<Usage>(*pretty), usage);
}

// NaN is unequal to itself, and a record holding one inherits that. Code that compares usage
// values to detect a change will therefore see one each time a NaN is present.
TEST(UsageTest, NotANumberEqualsNothing) {
  Limit a{.id = "a", .label = "A", .used_percent = std::nan("")};
  EXPECT_NE(a, a);
  // The same record with an ordinary percentage equals itself, which shows that the NaN alone
  // causes the inequality above.
  Limit b{.id = "a", .label = "A", .used_percent = 1.0};
  EXPECT_EQ(b, b);
}

TEST(TurnTokensTest, KeyedByTurnInNumericOrder) {
  // Turn 12 is given before turn 3, yet 3 must be written first. Ordering the keys as text would
  // put "12" ahead of "3", so the pair tells numeric order from both text order and insertion
  // order.
  TurnTokens turns{{12, {.total = 5, .scope = "Last turn"}}, {3, {.scope = "Last turn"}}};
  auto text = json::encode(turns);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"3":{"input":null,"output":null,"cached":null,"cache_write":null,"total":null,"scope":"Last turn"},"12":{"input":null,"output":null,"cached":null,"cache_write":null,"total":5,"scope":"Last turn"}})");
  EXPECT_EQ(*json::decode<TurnTokens>(*text), turns);

  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  // 18446744073709551616 is 2 to the power of 64, one more than an unsigned 64-bit integer can
  // hold, so it must be refused and not wrap to 0. In the last case the key is fine and the
  // refusal comes from the record under it.
  const Case refusals[] = {
      {R"({"x":{"scope":"s"}})", "invalid value: string \"x\", expected a decimal whole number"},
      {R"({"-1":{"scope":"s"}})", "invalid value: string \"-1\", expected a decimal whole number"},
      {R"({"":{"scope":"s"}})", "invalid value: string \"\", expected a decimal whole number"},
      {R"({"18446744073709551616":{"scope":"s"}})",
       "invalid value: string \"18446744073709551616\", expected a decimal whole number"},
      {R"({"1":{}})", "missing field `scope`"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(error_of<TurnTokens>(c.input), c.expected);
  }
}

}  // namespace
}  // namespace engine::usage

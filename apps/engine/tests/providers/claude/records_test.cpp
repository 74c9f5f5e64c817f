// The small readers and writers of Claude Code's records.
#include "engine/providers/claude/records.h"

#include <gtest/gtest.h>

#include "providers/claude/claude_support.h"

namespace engine::test {
namespace {

using namespace providers::claude;

// Calls the record helpers directly, with no driver and no turn: small JSON values go in, and the
// returned text, optional or list is compared with a literal. Most tests put a good record next to
// near misses that differ in one detail, so a row that fails points at the rule that moved.
// Several helpers tell "not such a record" (no value) from "such a record, but empty", and the
// cases hold them to that difference.
TEST(ClaudeRecordsTest, StopHookFeedback) {
  // An absent result means the line is no feedback at all; an empty string means feedback with
  // nothing in it, as in the last row. The name is cut only at "]: ", so "[lint]: run the tests"
  // loses its start while "[x] no separator" stays whole.
  struct Case {
    const char* line;
    std::optional<std::string> expected;
    const char* why;
  } cases[] = {
      {R"({"isMeta":true,"message":{"content":"Stop hook feedback:\n[lint]: run the tests\nsecond line"}})",
       "run the tests\nsecond line", "hook names dropped"},
      {R"({"isSynthetic":true,"message":{"content":[{"text":"Stop hook feedback:\n[x] no separator\r\n"}]}})",
       "[x] no separator", "a line without the separator stays; CR LF and the final feed go"},
      {R"({"message":{"content":"Stop hook feedback:\nhello"}})", std::nullopt, "not marked as Claude Code's own"},
      {R"({"isMeta":"true","message":{"content":"Stop hook feedback:\nhello"}})", std::nullopt, "a text is not true"},
      {R"({"isMeta":true,"message":{"content":[{"text":"Stop hook feedback:\na"},{"text":"b"}]}})", std::nullopt,
       "two blocks are not feedback"},
      {R"({"isMeta":true,"message":{"content":"Stop hook feedback: inline"}})", std::nullopt, "needs the line break"},
      {R"({"isMeta":true,"message":{"content":"Stop hook feedback:\n"}})", "", "empty feedback"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stop_hook_feedback(parse(c.line)), c.expected) << c.why;
}

TEST(ClaudeRecordsTest, ContextBreakdownKeepsSixteenUsedCategories) {
  json::Value response = parse(R"({"subtype":"success","response":{"categories":[],
      "autoCompactThreshold":1000,"isAutoCompactEnabled":true}})");
  // A reference into response, so the entries added below are part of what context_breakdown
  // reads.
  json::Value& categories = response["response"]["categories"];
  // These three must be left out: one is not of kind "used", one has zero tokens and one has a
  // negative count. They come first, so that letting one in would change the front of the result.
  categories.push_back(parse(R"({"kind":"free","name":"Free","tokens":5})"));
  categories.push_back(parse(R"({"kind":"used","name":"Zero","tokens":0})"));
  categories.push_back(parse(R"({"kind":"used","name":"Negative","tokens":-3})"));
  // Adds C0 to C19 with 1 to 20 tokens. The raw string pieces join to
  // {"kind":"used","name":"C0","tokens":1} for i = 0.
  for (int i = 0; i < 20; ++i)
    categories.push_back(parse(R"({"kind":"used","name":"C)" + std::to_string(i) + R"(","tokens":)" +
                               std::to_string(i + 1) + "}"));
  auto breakdown = context_breakdown(response);
  ASSERT_TRUE(breakdown);
  // The first sixteen are kept in their given order, C0 to C15, not the sixteen largest, which
  // would be C4 to C19.
  ASSERT_EQ(breakdown->categories.size(), 16u);
  EXPECT_EQ(breakdown->categories.front(), (std::pair<std::string, std::uint64_t>{"C0", 1}));
  EXPECT_EQ(breakdown->categories.back(), (std::pair<std::string, std::uint64_t>{"C15", 16}));
  EXPECT_EQ(breakdown->compact_at, 1000u);

  // The threshold of 1000 is still in the response, but it counts only while automatic compaction
  // is on.
  response["response"]["isAutoCompactEnabled"] = false;
  EXPECT_EQ(context_breakdown(response)->compact_at, std::nullopt);
  response["subtype"] = "error";
  EXPECT_FALSE(context_breakdown(response));
  // A successful response without a used category gives no breakdown rather than an empty one.
  EXPECT_FALSE(context_breakdown(parse(R"({"subtype":"success","response":{"categories":[{"kind":"free"}]}})")));
}

TEST(ClaudeRecordsTest, ModelsThatWriteUpdatesAsThinking) {
  // The rows put the limit at 5.1 for whichever family: sonnet-5 is below it, haiku-7-0 above.
  // Text before "claude-" is allowed. A minor number of three digits is not taken (5-100), while
  // 5-01 reads as 5.1. The eleven-digit number does not fit in 32 bits and must give false, not a
  // wrapped value.
  struct Case {
    const char* model;
    bool expected;
  } cases[] = {
      {"claude-opus-5-1", true},     {"claude-opus-6", true},          {"claude-sonnet-5", false},
      {"claude-opus-5-100", false},  {"claude-opus-4-7", false},       {"claude-3-5-sonnet", false},
      {"us.claude-opus-5-12", true}, {"claude-opus-99999999999", false}, {"claude-opus-", false},
      {"claude-opus-5-01", true},   {"anthropic/claude-haiku-7-0", true}, {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(writes_updates_as_thinking(c.model), c.expected) << c.model;
}

TEST(ClaudeRecordsTest, SteeringUuidHasTheShapeOfAVersionFourUuid) {
  // 4660 is 0x1234 and fills the first group in hex.
  EXPECT_EQ(steering_uuid(4660, 5), "00001234-0000-4000-8000-000000000005");
  // The low 48 bits of the second number go into the last group and the upper 16 into the second:
  // 2^48 + 1 splits into 0001 and 1.
  EXPECT_EQ(steering_uuid(4660, (1ull << 48) + 1), "00001234-0001-4000-8000-000000000001");
  // With all bits set, the 4 and the 8 still stand, as they mark the version and the variant.
  EXPECT_EQ(steering_uuid(0xFFFFFFFFu, ~0ull), "ffffffff-ffff-4000-8000-ffffffffffff");
}

TEST(ClaudeRecordsTest, ResultErrorsLeaveOutDiagnostics) {
  // Tagged entries are dropped before joining, so no empty line is left in their place; entries
  // that are not strings appear as their JSON.
  EXPECT_EQ(result_errors(parse(R"(["[session_crash] x", 5, "[ede_diagnostic] y", {"a":1}, "real"])")),
            "5\n{\"a\":1}\nreal");
  EXPECT_EQ(result_errors(parse(R"(["[session_crash] only"])")), "");
  EXPECT_EQ(result_errors(parse(R"("not a list")")), "");
}

TEST(ClaudeRecordsTest, ApprovalSummaryAndContentText) {
  // The order is fixed as description, command, reason, whatever the order in the input. The empty
  // file_path adds no line, and a command that is a number is passed over.
  EXPECT_EQ(approval_summary(parse(R"({"decision_reason":"asked"})"),
                             parse(R"({"command":"ls","description":"List","file_path":""})")),
            "List\nls\nasked");
  EXPECT_EQ(approval_summary(parse("null"), parse(R"({"command":7})")), "");
  EXPECT_EQ(content_text(parse(R"([{"type":"text","text":"a"},{"type":"tool_use"},{"type":"text","text":3},
                                  {"type":"text","text":"b"}])")),
            "a\n\nb");
}

// The match is exact: the value must be an array, and one of its objects must have the string
// "tool_result" as its "type". Case, key and value type all count.
TEST(ClaudeRecordsTest, ToolResultTestOverBothKindsOfJson) {
  const struct {
    const char* content;
    bool holds;
  } cases[] = {
      {R"([{"type":"text"},{"type":"tool_result"}])", true},
      {R"([{"type":"tool_result"}])", true},
      {R"(["tool_result",{"type":"Tool_result"},{}])", false},
      {R"([{"kind":"tool_result"},{"type":["tool_result"]},7,null])", false},
      {R"([])", false},
      {R"({"type":"tool_result"})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_tool_result(parse(c.content)), c.holds) << c.content;
    // The history's transcript reader keeps its lines as unordered JSON.
    EXPECT_EQ(has_tool_result(nlohmann::json::parse(c.content)), c.holds) << c.content;
  }
}

TEST(ClaudeRecordsTest, AssistantErrorsAndAnswers) {
  EXPECT_EQ(assistant_error("rate_limit"), "Claude usage limit reached \u2014 try again after the limit resets.");
  // A code without a sentence of its own is shown as it came.
  EXPECT_EQ(assistant_error("weird"), "Claude error: weird");
  std::vector<protocol::Question> questions(2);
  questions[0].id = "Many?";
  questions[0].multi_select = true;
  questions[1].id = "One?";
  // The answers are given in the opposite order to the questions; the result must follow the
  // questions.
  auto values = answer_values({{"One?", {"a", "b"}}, {"Many?", {"x"}}}, questions);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].first, "Many?");
  // A multi-select question yields an array even for one choice, while a single one yields a plain
  // string, the first of the values given.
  EXPECT_EQ(json::dump(values[0].second), R"(["x"])");
  EXPECT_EQ(json::dump(values[1].second), R"("a")");
}

}  // namespace
}  // namespace engine::test

// Activities, requests and task items: labels, presence rules on reading and
// the forms the engine writes.
#include "engine/protocol/activity.h"

#include <gtest/gtest.h>

#include "support/json_mutation.h"

// Cases name only the members they are about and leave the rest to their
// defaults; g++ 12 warns about exactly that in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace engine::protocol {
namespace {

// Each row pairs one kind with one state, and the expected text is the kind's wording, a middle
// dot between spaces, then the state's wording. The wordings are display text and can differ from
// the enum names: Waiting reads "Waiting for approval" and Unknown reads "Result unavailable".
// Each of the six states appears in at least one row.
TEST(ActivityTest, StatusTextNamesKindAndState) {
  struct Case {
    ActivityKind kind;
    ActivityState state;
    std::string_view expected;
  };
  const Case cases[] = {
      {ActivityKind::Test, ActivityState::Failed, "Test command \u00B7 Failed"},
      {ActivityKind::Mcp, ActivityState::Waiting, "MCP \u00B7 Waiting for approval"},
      {ActivityKind::Subagent, ActivityState::Unknown, "Subagent \u00B7 Result unavailable"},
      {ActivityKind::Tool, ActivityState::Running, "Tool \u00B7 Running"},
      {ActivityKind::Command, ActivityState::Completed, "Command \u00B7 Completed"},
      {ActivityKind::File, ActivityState::Interrupted, "File \u00B7 Interrupted"},
      {ActivityKind::Skill, ActivityState::Completed, "Skill \u00B7 Completed"},
  };
  for (const Case& c : cases) {
    // Every row fails at the same source line, so the trace is what tells which row broke.
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(status_text(c.kind, c.state), c.expected);
  }
}

// An empty expected_error means the input must decode. Otherwise the whole message has to match,
// so the wording and the order of the listed variants are pinned too.
TEST(ActivityTest, PresenceRules) {
  struct Case {
    std::string_view input;
    std::string_view expected_error;
    const char* why;
  };
  // The object form matches members by key, so output, exit_code and duration_ms can be left out.
  // The array form matches by position: id, kind, title, input, output, state, exit_code,
  // duration_ms. With seven elements the last null is exit_code and duration_ms has no slot, so
  // the length check fails although an object could omit it. The two numbers differ in sign: -5 is
  // refused because duration_ms is unsigned, while 9223372036854775808 is one above the largest
  // signed 64-bit value and so does not fit exit_code.
  const Case cases[] = {
      {R"({"id":"a","kind":"tool","title":"t","input":"","state":"running"})", "",
       "output, exit_code and duration_ms may be missing"},
      {R"({"id":"a","kind":"tool","input":"","state":"running"})", "missing field `title`", "no title"},
      {R"({"id":"a","kind":"tool","title":"t","input":""})", "missing field `state`", "no state"},
      {R"({"id":"a","kind":"tool","title":"t","input":"","state":"done"})",
       "unknown variant `done`, expected one of `running`, `waiting`, `completed`, `failed`, `interrupted`, "
       "`unknown`",
       "an unknown state"},
      {R"({"id":"a","kind":"tool","title":"t","input":"","state":"running","duration_ms":-5})",
       "invalid value: integer `-5`, expected u64", "a negative duration"},
      {R"({"id":"a","kind":"tool","title":"t","input":"","state":"running","duration_ms":1.5})",
       "invalid type: floating point `1.5`, expected u64", "a fractional duration"},
      {R"({"id":"a","kind":"tool","title":"t","input":"","state":"running","exit_code":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64", "an exit code beyond 64 bits"},
      {R"(["a","tool","t","",null,"running",null,null])", "", "the array form with all eight"},
      {R"(["a","tool","t","",null,"running",null])",
       "invalid length 7, expected struct Activity with 8 elements", "the array form needs all eight"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(test::decode_error<Activity>(c.input), c.expected_error);
  }
}

TEST(ActivityTest, NegativeExitCodeSurvives) {
  // The initializer is positional, so member order matters: the empty text is output, -1 is
  // exit_code and 3 is duration_ms. Output is therefore present but empty, and must be written as
  // "" and not as null.
  Activity activity{"a", ActivityKind::Command, "false", "false", "", ActivityState::Failed, -1, 3};
  auto text = json::encode(activity);
  // Stops the test on a failed encode, because the next lines dereference the result.
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"id":"a","kind":"command","title":"false","input":"false","output":"","state":"failed","exit_code":-1,"duration_ms":3})");
  // Closes the round trip: the text just checked must decode to an equal value, with the sign of
  // the exit code intact.
  EXPECT_EQ(*json::decode<Activity>(*text), activity);
}

TEST(UserRequestTest, PresenceRules) {
  struct Case {
    std::string_view input;
    std::string_view expected_error;
    const char* why;
  };
  // The rows also fix which error wins when several apply. {"questions":5} lacks id, title and
  // detail, yet the bad value is reported, because values are read before missing members are
  // looked for. An object with only id and detail lacks title and questions, and title is named
  // since it is declared first. For rules and summary, absent and null are different: leaving them
  // out gives the default, but an explicit null is a type error.
  const Case cases[] = {
      {R"({"id":"r","title":"t","questions":[]})", "missing field `detail`", "detail is required"},
      {R"({"id":"r","title":"t","detail":"d"})", "missing field `questions`", "questions may not be left out"},
      {R"({"id":"r","detail":"d"})", "missing field `title`", "the first missing in declaration order"},
      {R"({"questions":5})", "invalid type: integer `5`, expected a sequence", "a bad value before a missing member"},
      {R"({"id":"r","title":"t","detail":"d","questions":[],"rules":null})",
       "invalid type: null, expected a sequence", "null is no empty list"},
      {R"({"id":"r","title":"t","detail":"d","questions":[],"summary":null})",
       "invalid type: null, expected a string", "null is no empty text"},
      {R"({"id":"r","title":"t","detail":"d","questions":[],"deny_stops_turn":1})",
       "invalid type: integer `1`, expected a boolean", "a flag is a boolean"},
      {R"({"id":"r","title":"t","detail":"d","questions":[{"id":"q","text":"x"}]})", "missing field `options`",
       "a question needs options"},
      {R"({"id":"r","title":"t","detail":"d","questions":[{"id":"q","text":"x","options":[],"secret":1}]})",
       "invalid type: integer `1`, expected a boolean", "secret is a boolean"},
      {R"({"id":"r","title":"t","detail":"d","questions":[],"rules":[{"label":"a","label":"a","detail":"d"}]})",
       "duplicate field `label`", "a repeated label, even when both agree"},
      {R"({"id":"r","title":"t","detail":"d","questions":[],"rules":[{"label":"a"}]})", "missing field `detail`",
       "a rule needs its detail"},
      {R"(["r","t","d"])", "invalid length 3, expected struct UserRequest with 8 elements",
       "the array form needs the four leading members"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(test::decode_error<UserRequest>(c.input), c.expected_error);
  }
}

TEST(UserRequestTest, MissingMembersTakeTheirDefaults) {
  struct Case {
    std::string_view input;
    UserRequest expected;
    const char* why;
  };
  // Leaves questions and everything after it at the defaults, so comparing against this value
  // checks all the omitted members at once.
  const UserRequest plain{.id = "r", .title = "t", .detail = "d"};
  UserRequest with_empty_approval = plain;
  // Sets the approval to empty text, which must compare unequal to plain. This keeps "present but
  // empty" apart from null or missing, both of which decode to plain.
  with_empty_approval.session_approval = "";
  UserRequest with_question = plain;
  // The first option has only a label in the JSON, so its second member must come out as empty
  // text. The second option arrives as a two-element array and fills both.
  with_question.questions = {{.id = "q", .text = "x", .options = {{"Yes", ""}, {"No", "Stop here"}}}};
  // In the array form only trailing members can be dropped. Four elements are enough, and the last
  // row stops after six of the eight; each member past the end takes its default.
  const Case cases[] = {
      {R"({"id":"r","title":"t","detail":"d","questions":[]})", plain, "a plain approval"},
      {R"({"id":"r","title":"t","detail":"d","questions":[],"session_approval":null})", plain,
       "a null session approval"},
      {R"({"id":"r","title":"t","detail":"d","questions":[],"session_approval":""})", with_empty_approval,
       "an empty session approval is present"},
      {R"({"id":"r","title":"t","detail":"d","questions":[{"id":"q","text":"x","options":[{"label":"Yes"},["No","Stop here"]]}]})",
       with_question, "question and option defaults, and an option's array form"},
      {R"(["r","t","d",[]])", plain, "the array form may stop after the questions"},
      {R"(["r","t","d",[],"",null])", plain, "or anywhere after them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto request = json::decode<UserRequest>(c.input);
    // Prints the decoder's message on failure and leaves the test before the result is
    // dereferenced.
    ASSERT_TRUE(request) << request.error().message;
    EXPECT_EQ(*request, c.expected);
  }
  // An option's label has no default, so an empty array is refused even though the object form
  // accepts a label alone.
  EXPECT_EQ(test::decode_error<QuestionOption>("[]"), "invalid length 0, expected struct QuestionOption with 2 elements");
}

// The optional rule becomes a list: no rule gives an empty list, and one rule gives a list holding
// just that rule.
TEST(UserRequestTest, RulesFromAtMostOneRule) {
  EXPECT_TRUE(rules_from(std::nullopt).empty());
  // The extra parentheses around the vector keep the macro from splitting its braces at the comma.
  EXPECT_EQ(rules_from(ApprovalRule{"Save", "npm test"}), (std::vector<ApprovalRule>{{"Save", "npm test"}}));
}

// Neither member has a default, so dropping either one fails, in the object form and in the array
// form alike.
TEST(TaskItemTest, PresenceRules) {
  EXPECT_EQ(test::decode_error<TaskItem>(R"({"text":"a"})"), "missing field `status`");
  EXPECT_EQ(test::decode_error<TaskItem>(R"({"status":"pending"})"), "missing field `text`");
  EXPECT_EQ(test::decode_error<TaskItem>(R"(["a"])"), "invalid length 1, expected struct TaskItem with 2 elements");
  auto item = json::decode<TaskItem>(R"(["a","in_progress"])");
  ASSERT_TRUE(item);
  EXPECT_EQ(*item, (TaskItem{"a", TaskStatus::InProgress}));
  // The item was read from an array but is written as an object with keys: the input form is not
  // remembered.
  EXPECT_EQ(*json::encode(*item), R"({"text":"a","status":"in_progress"})");
}

}  // namespace
}  // namespace engine::protocol

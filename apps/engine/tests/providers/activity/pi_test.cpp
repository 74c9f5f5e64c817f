// Pi's tool execution events: the record opened by the first event of a
// call, and the changes of its updates and its end.
#include "engine/providers/activity/pi.h"

#include <gtest/gtest.h>

#include <vector>

#include "providers/activity/activity_cases.h"

namespace engine::providers::activity {
namespace {

using protocol::Activity;
using protocol::ActivityKind;
using protocol::ActivityState;

// Tests both steps of following a Pi tool call: pi_tool builds the first record from a name and
// arguments, and pi applies start, update and end events to a map of open records keyed by call
// id. One table calls pi_tool alone, a second replays event lists and checks the returned record
// against the stored one, and the last test mixes two calls in one map. Events must go in by
// order, since each builds on what the earlier ones of its id left.
TEST(PiActivityTest, OpensRecordsByToolName) {
  struct Case {
    std::string_view name;
    std::string_view args;
    Activity expected;
    std::string_view why;
  };
  // Edits are shown as the path, an empty line, then old lines marked - and new lines marked +:
  // oldText "x\ny" with newText "z" gives "- x", "- y", "+ z". The second edit has no oldText, and
  // the expected text has two empty lines before its "+ w". The newline that ends "hi\n" adds no
  // further + line.
  const Case cases[] = {
      {"bash", R"({"command":"pnpm test"})",
       {.id = "p1", .kind = ActivityKind::Test, .title = "pnpm test", .input = "{\n  \"command\": \"pnpm test\"\n}"},
       "test command"},
      {"powershell", R"({})", {.id = "p1", .kind = ActivityKind::Command, .title = "powershell", .input = "{}"},
       "no command"},
      {"edit", R"({"path":"a.ts"})", {.id = "p1", .kind = ActivityKind::File, .title = "Edit a.ts", .input = "a.ts\n\n"},
       "edit without an edits array"},
      {"edit", R"({"path":"a.ts","edits":[{"oldText":"x\ny","newText":"z"},{"newText":"w"}]})",
       {.id = "p1", .kind = ActivityKind::File, .title = "Edit a.ts", .input = "a.ts\n\n- x\n- y\n+ z\n\n\n+ w"},
       "two edits, one empty line apart"},
      {"write", R"({"path":"n.md","content":"hi\n"})",
       {.id = "p1", .kind = ActivityKind::File, .title = "Write n.md", .input = "n.md\n\n+ hi"}, "new file"},
      {"read", R"({"path":"r.md"})",
       {.id = "p1", .kind = ActivityKind::File, .title = "Read r.md", .input = "{\n  \"path\": \"r.md\"\n}"}, "read"},
      {"read", R"(null)", {.id = "p1", .kind = ActivityKind::File, .title = "Read ", .input = ""}, "no arguments"},
      {"mcp__fs__list", R"({})", {.id = "p1", .kind = ActivityKind::Mcp, .title = "mcp__fs__list", .input = "{}"},
       "MCP tool"},
      {"Bash", R"({"command":"ls"})",
       {.id = "p1", .kind = ActivityKind::Tool, .title = "Bash", .input = "{\n  \"command\": \"ls\"\n}"},
       "names are case-sensitive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Exact letters decide here, unlike in the OpenCode mapping: bash with "pnpm test" is a Test,
    // while Bash is a plain Tool that keeps its name as title. Null arguments give an empty input,
    // but an empty object is shown as {}.
    EXPECT_EQ(pi_tool("p1", c.name, test::agent_json(c.args)), c.expected);
  }
}

TEST(PiActivityTest, FollowsEventsOfOneCall) {
  struct Case {
    std::vector<std::string_view> events;
    // Empty when no record may open, as for the ids "" and 5. The map must then stay empty as
    // well.
    std::optional<Activity> expected;
    std::string_view why;
  };
  // The first event of a call fixes kind, title and input, so an end that names bash leaves "Read
  // a" a File. An update replaces the output instead of adding to it: after "part", an update with
  // just an image leaves none. At the end, exit_code 1 fails the call although isError is false,
  // while isError "yes" is not the value true and the call completes.
  const Case cases[] = {
      {{R"({"type":"tool_execution_start","toolCallId":"","toolName":"bash"})"}, std::nullopt, "empty id"},
      {{R"({"type":"tool_execution_start","toolCallId":5,"toolName":"bash"})"}, std::nullopt, "id of another type"},
      {{R"({"type":"tool_execution_start","toolCallId":"c","toolName":"bash","args":{"command":"ls"}})",
        R"({"type":"tool_execution_end","toolCallId":"c","isError":false,"durationMs":12,
            "result":{"content":[{"type":"text","text":"x"}],"structuredContent":{"exit_code":1}}})"},
       Activity{.id = "c",
                .kind = ActivityKind::Command,
                .title = "ls",
                .input = "{\n  \"command\": \"ls\"\n}",
                .output = "x",
                .state = ActivityState::Failed,
                .exit_code = 1,
                .duration_ms = 12},
       "a non-zero exit fails even without isError"},
      {{R"({"type":"tool_execution_start","toolCallId":"c","toolName":"read","args":{"path":"a"}})",
        R"({"type":"tool_execution_update","toolCallId":"c","partialResult":{"content":[{"type":"text","text":"part"}]}})",
        R"({"type":"tool_execution_update","toolCallId":"c","partialResult":{"content":[{"type":"image","data":"AA"}]}})"},
       Activity{.id = "c",
                .kind = ActivityKind::File,
                .title = "Read a",
                .input = "{\n  \"path\": \"a\"\n}",
                .state = ActivityState::Running},
       "an image-only update leaves no output"},
      {{R"({"type":"tool_execution_update","toolCallId":"u","toolName":"grep","args":{"q":1},
            "partialResult":{"content":[{"type":"text","text":"p"}]}})"},
       Activity{.id = "u",
                .kind = ActivityKind::Tool,
                .title = "grep",
                .input = "{\n  \"q\": 1\n}",
                .output = "p",
                .state = ActivityState::Running},
       "an update opens a call never started"},
      {{R"({"type":"tool_execution_start","toolCallId":"c","toolName":"read","args":{"path":"a"}})",
        R"({"type":"tool_execution_end","toolCallId":"c","toolName":"bash","isError":true,"result":"denied"})"},
       Activity{.id = "c",
                .kind = ActivityKind::File,
                .title = "Read a",
                .input = "{\n  \"path\": \"a\"\n}",
                .output = "denied",
                .state = ActivityState::Failed},
       "later events do not rebuild the record; isError fails"},
      {{R"({"type":"tool_execution_end","toolCallId":"e","toolName":"x","isError":"yes","durationMs":-1,
            "result":{"structuredContent":{"exit_code":0}}})"},
       Activity{.id = "e",
                .kind = ActivityKind::Tool,
                .title = "x",
                .input = "",
                .state = ActivityState::Completed,
                .exit_code = 0},
       "only the JSON value true is an error; negative duration absent"},
      {{R"({"type":"tool_execution_start","toolCallId":"s","toolName":"bash"})",
        R"({"type":"tool_execution_end","toolCallId":"s","result":{"structuredContent":{"exit_code":1e300}}})"},
       Activity{.id = "s",
                .kind = ActivityKind::Command,
                .title = "bash",
                .input = "",
                .state = ActivityState::Completed},
       "a floating-point exit code is absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each row needs its own map because the id c is used by several of them. With a shared map a
    // later row would continue the record of an earlier one instead of opening its own.
    OpenActivities open;
    std::optional<Activity> last;
    // Each event overwrites the result of the one before, so the comparison below sees what the
    // last event returned.
    for (std::string_view event : c.events)
      last = pi(test::agent_json(event), open);
    EXPECT_EQ(last, c.expected);
    if (c.expected) {
      // Stops before at(), which would throw for a missing id. It also holds for calls that have
      // ended: their record stays in the map, so pi must not erase it on the end event.
      ASSERT_EQ(open.count(c.expected->id), 1u);
      EXPECT_EQ(open.at(c.expected->id), *c.expected);
    } else {
      EXPECT_TRUE(open.empty());
    }
  }
}

// Opens b after a and then ends a, so the end has to find its record by toolCallId and not by
// taking the latest one. The result is a bare string here and becomes the output as it is.
TEST(PiActivityTest, KeepsRecordsOfOtherCallsApart) {
  OpenActivities open;
  pi(test::agent_json(R"({"type":"tool_execution_start","toolCallId":"a","toolName":"bash"})"), open);
  pi(test::agent_json(R"({"type":"tool_execution_start","toolCallId":"b","toolName":"read"})"), open);
  pi(test::agent_json(R"({"type":"tool_execution_end","toolCallId":"a","result":"ok"})"), open);
  // Both records must still be there, the finished one included.
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open.at("a").state, ActivityState::Completed);
  EXPECT_EQ(open.at("a").output, "ok");
  EXPECT_EQ(open.at("b").state, ActivityState::Running);
  EXPECT_EQ(open.at("b").output, std::nullopt);
}

}  // namespace
}  // namespace engine::providers::activity

// Tool calls of ACP agents: kinds and titles from the call's kind and the
// vendors' markers, diffs, outputs from raw output or content, and states.
#include "engine/providers/activity/acp.h"

#include <gtest/gtest.h>

#include "providers/activity/activity_cases.h"

namespace engine::providers::activity {
namespace {

using protocol::Activity;
using protocol::ActivityKind;
using protocol::ActivityState;

using Case = test::ActivityCase;

// Each row stands alone: acp gets one JSON value and no earlier state, so merging a call with its
// updates is not covered here.
void run_acp(std::span<const Case> cases) {
  test::expect_activities(cases, [](const json::Value& item) { return acp(item); });
}

// What a tool is known to be beats the kind it reports: question and task markers win over
// "execute" and "edit". The vendor's kind counts only when the call has none of its own, so
// "write" alone gives File, while "move" with a vendor kind of "execute" stays File and does not
// become Command.
TEST(AcpActivityTest, KindsAndTitles) {
  // For a command, both title and input come from the command text, which also decides between
  // Command and Test: "npm test" is a Test. The lookup skips values that are not strings, so a
  // command of 5 is passed over and the empty CommandLine is taken, with no return to the title
  // "Run". Other input is printed as JSON indented by two spaces; for the provider identifier
  // shape only its args are shown.
  const Case cases[] = {
      {R"({"toolCallId":"a1","title":"ls -la","kind":"execute","rawInput":{}})",
       {.id = "a1", .kind = ActivityKind::Command, .title = "ls -la", .input = "ls -la"},
       "execute without a command uses the title"},
      {R"({"toolCallId":"a1","title":"Run","kind":"execute","rawInput":{"commandLine":"npm test"}})",
       {.id = "a1", .kind = ActivityKind::Test, .title = "npm test", .input = "npm test"}, "commandLine"},
      {R"({"toolCallId":"a1","title":"Run","kind":"execute","rawInput":{"command":5,"CommandLine":""}})",
       {.id = "a1", .kind = ActivityKind::Command, .title = "", .input = ""},
       "the first string wins even when empty"},
      {R"({"toolCallId":"a1","title":"Edit","kind":"edit","rawInput":{"_toolName":"task","description":"Plan"}})",
       {.id = "a1",
        .kind = ActivityKind::Subagent,
        .title = "Plan",
        .input = "{\n  \"_toolName\": \"task\",\n  \"description\": \"Plan\"\n}"},
       "a task wins over the edit kind"},
      {R"({"toolCallId":"a1","title":"Helper","_meta":{"x.ai/tool":{"kind":"task"}}})",
       {.id = "a1", .kind = ActivityKind::Subagent, .title = "Helper", .input = ""},
       "the vendor's task kind, titled by the title"},
      {R"({"toolCallId":"a1","title":"Read file","kind":"read","rawInput":{"path":"a"}})",
       {.id = "a1", .kind = ActivityKind::Tool, .title = "Read file", .input = "{\n  \"path\": \"a\"\n}"},
       "read is a plain tool"},
      {R"({"toolCallId":"interaction_4","title":"Ask","kind":"execute","rawInput":{"command":"x"},
           "rawOutput":{"stdout":"answer"},"status":"completed"})",
       {.id = "interaction_4", .kind = ActivityKind::Tool, .title = "User question", .input = "", .state = ActivityState::Completed},
       "a question has no input or output"},
      {R"({"toolCallId":"q","title":"Ask","rawInput":{"_toolName":"askQuestion"},"content":[{"content":{"text":"t"}}]})",
       {.id = "q", .kind = ActivityKind::Tool, .title = "User question", .input = ""}, "askQuestion"},
      {R"({"toolCallId":"q","title":"Ask","_meta":{"x.ai/tool":{"name":"ask_user_question"}}})",
       {.id = "q", .kind = ActivityKind::Tool, .title = "User question", .input = ""}, "the vendor's question tool"},
      {R"({"toolCallId":"m","title":"t","rawInput":{"providerIdentifier":"github","toolName":"search","args":{"q":1}}})",
       {.id = "m", .kind = ActivityKind::Mcp, .title = "github \u00B7 search", .input = "{\n  \"q\": 1\n}"},
       "provider identifier"},
      {R"({"toolCallId":"m","title":"t","rawInput":{"a":1},"_meta":{"is_mcp_tool_call":true,"mcp":{"server":"s","tool":"k"}}})",
       {.id = "m", .kind = ActivityKind::Mcp, .title = "s \u00B7 k", .input = "{\n  \"a\": 1\n}"}, "MCP marker"},
      {R"({"toolCallId":"m","title":"t","_meta":{"is_mcp_tool_call":"true"}})",
       {.id = "m", .kind = ActivityKind::Tool, .title = "t", .input = ""}, "only the JSON value true marks MCP"},
      {R"({"toolCallId":"w","title":"Write a","_meta":{"x.ai/tool":{"kind":"write"}},"rawInput":{"p":"a"}})",
       {.id = "w", .kind = ActivityKind::File, .title = "Write a", .input = "{\n  \"p\": \"a\"\n}"},
       "the vendor's write kind is an edit; no diffs show the raw input"},
      {R"({"toolCallId":"w","title":"Move","kind":"move","_meta":{"x.ai/tool":{"kind":"execute"}}})",
       {.id = "w", .kind = ActivityKind::File, .title = "Move", .input = ""}, "the call's own kind wins"},
      {R"(["not","an","object"])", {.id = "", .kind = ActivityKind::Tool, .title = "", .input = ""},
       "not an object"},
  };
  // The last row shows that a value that is no object gives an empty Tool activity instead of an
  // error. Expected fields must be named in the order Activity declares them, as C++ requires of
  // designated initializers.
  run_acp(cases);
}

// Each diff becomes the path, a blank line, the old lines after "- ", the new lines after "+ " and
// a closing blank line. A side left empty still adds one line break. So "b" with both sides
// emptied is followed by five: two after the path, one for each side and one to close.
TEST(AcpActivityTest, Diffs) {
  // The headers look like those of a unified diff with the first character gone. Only the header
  // line is cut: "++ b/new.txt\nhello" leaves "hello". In the raw strings \n is a JSON escape,
  // while in the expected values it is a real line break. The text block between the two diffs
  // goes to the output and leaves the input unbroken.
  const Case cases[] = {
      {R"({"toolCallId":"d","title":"Write new.txt","kind":"edit","status":"completed",
           "content":[{"type":"diff","path":"new.txt","oldText":"-- /dev/null","newText":"++ b/new.txt\nhello"}]})",
       {.id = "d", .kind = ActivityKind::File, .title = "Write new.txt", .input = "new.txt\n\n\n+ hello\n\n",
        .state = ActivityState::Completed},
       "a new file drops its header lines"},
      {R"({"toolCallId":"d","title":"Edit","kind":"delete",
           "content":[{"type":"diff","path":"a","oldText":"x","newText":"y"},
                      {"type":"content","content":{"type":"text","text":"note"}},
                      {"type":"diff","path":"b","oldText":"-- /dev/null","newText":"++ b/b"}]})",
       {.id = "d",
        .kind = ActivityKind::File,
        .title = "Edit",
        .input = "a\n\n- x\n+ y\n\nb\n\n\n\n\n",
        .output = "note"},
       "two diffs; a header line without newline leaves nothing"},
  };
  run_acp(cases);
}

// Sources are tried in order: combined output, then stdout and stderr, then texts, and last the
// whole raw output as JSON. An empty source passes on to the next, so an empty combinedOutput
// yields "one\ntwo" from the content. The JSON dump is kept for calls without a command; a command
// with empty streams has no output.
TEST(AcpActivityTest, Outputs) {
  // In the transcript rows the call's content only echoes the command, as in "$ ls", and the
  // output is built from the texts inside rawOutput. The image is skipped and the rest joined by a
  // line break, giving "a\nb". An ending is removed together with the blank line before it, so
  // "oops\n\nCommand exited with code 2" becomes "oops". With code 0 nothing remains, and the
  // echoed "$ true" must not take its place.
  const Case cases[] = {
      {R"({"toolCallId":"t","title":"Run","kind":"execute","rawInput":{"command":"ls"},
           "content":[{"type":"content","content":{"type":"text","text":"$ ls"}}],
           "rawOutput":{"content":[{"type":"text","text":"a"},{"type":"image"},{"type":"text","text":"b\n\nWall time: 0.5 seconds"}],
                        "details":{"wallTimeMs":500}},"status":"completed"})",
       {.id = "t", .kind = ActivityKind::Command, .title = "ls", .input = "ls", .output = "a\nb",
        .state = ActivityState::Completed},
       "wall time dropped"},
      {R"({"toolCallId":"t","kind":"execute","rawInput":{"command":"ls"},
           "content":[{"content":{"text":"$ ls"}}],
           "rawOutput":{"content":[{"text":"b\n\nWall time: soon seconds"}],"details":{"wallTimeMs":500}}})",
       {.id = "t", .kind = ActivityKind::Command, .title = "ls", .input = "ls", .output = "b\n\nWall time: soon seconds"},
       "not a number: the ending stays"},
      {R"({"toolCallId":"t","kind":"execute","rawInput":{"command":"ls"},
           "content":[{"content":{"text":"$ ls"}}],
           "rawOutput":{"content":[{"text":"b\n\nWall time: 0.5 seconds"}],"details":{}}})",
       {.id = "t", .kind = ActivityKind::Command, .title = "ls", .input = "ls", .output = "b\n\nWall time: 0.5 seconds"},
       "no wall time in the details: the ending stays"},
      {R"({"toolCallId":"t","kind":"execute","rawInput":{"command":"false"},"status":"completed",
           "content":[{"content":{"text":"$ false"}}],
           "rawOutput":{"content":[{"text":"oops\n\nCommand exited with code 2"}],"details":{"exitCode":2}}})",
       {.id = "t", .kind = ActivityKind::Command, .title = "false", .input = "false", .output = "oops",
        .state = ActivityState::Failed, .exit_code = 2},
       "the exit code line dropped, the code from the details"},
      {R"({"toolCallId":"t","kind":"execute","rawInput":{"command":"true"},"status":"completed",
           "content":[{"content":{"text":"$ true"}}],
           "rawOutput":{"content":[{"text":"\n\nCommand exited with code 0"}],"details":{"exitCode":0}}})",
       {.id = "t", .kind = ActivityKind::Command, .title = "true", .input = "true",
        .state = ActivityState::Completed, .exit_code = 0},
       "a transcript left empty has no output"},
      {R"({"toolCallId":"s","title":"t","rawOutput":{"stdout":"out","stderr":""}})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "out"}, "stdout alone"},
      {R"({"toolCallId":"s","title":"t","rawOutput":{"stdout":"o","stderr":"e","combined_output":"both"}})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "both"}, "combined output wins"},
      {R"({"toolCallId":"s","title":"t","rawOutput":{"stdout":"o","stderr":"e"}})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "o\ne"}, "both streams"},
      {R"({"toolCallId":"s","title":"t","rawOutput":{"stdout":"","stderr":""}})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "",
        .output = "{\n  \"stdout\": \"\",\n  \"stderr\": \"\"\n}"},
       "empty streams, no texts, no command: the raw output"},
      {R"({"toolCallId":"s","title":"t","kind":"execute","rawInput":{"command":"x"},"rawOutput":{"stdout":""}})",
       {.id = "s", .kind = ActivityKind::Command, .title = "x", .input = "x"}, "with a command: no output"},
      {R"({"toolCallId":"s","title":"t","rawOutput":{"combinedOutput":""},
           "content":[{"content":{"text":"one"}},{"content":{"text":"two"}}]})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "one\ntwo"},
       "empty combined output falls to the content texts"},
  };
  // The three wall time rows belong together: the ending goes only when it holds a number and the
  // details give wallTimeMs, and the second and third row each take away one of these conditions.
  run_acp(cases);
}

// The reported status is not final. "completed" turns into Failed with a nonzero exit code and
// into Running with isBackground, since the call has returned but its process goes on.
TEST(AcpActivityTest, States) {
  // In the second row the string "1" is not converted: the lookup moves on to exit_code, finds 0
  // and the call stays Completed. Reading the string as a number would give Failed.
  const Case cases[] = {
      {R"({"toolCallId":"s","title":"t","status":"completed","rawOutput":{"exitCode":1}})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "",
        .output = "{\n  \"exitCode\": 1\n}", .state = ActivityState::Failed, .exit_code = 1},
       "completed with a failing exit code"},
      {R"({"toolCallId":"s","title":"t","status":"completed","rawOutput":{"exitCode":"1","exit_code":0}})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "",
        .output = "{\n  \"exitCode\": \"1\",\n  \"exit_code\": 0\n}", .state = ActivityState::Completed, .exit_code = 0},
       "exit_code when exitCode is no integer"},
      {R"({"toolCallId":"s","title":"t","status":"completed","rawOutput":{"isBackground":true}})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "",
        .output = "{\n  \"isBackground\": true\n}", .state = ActivityState::Running},
       "background commands keep running"},
      {R"({"toolCallId":"s","title":"t","status":"failed"})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .state = ActivityState::Failed}, "failed"},
      {R"({"toolCallId":"s","title":"t","status":"in_progress"})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .state = ActivityState::Running},
       "any other status runs"},
      {R"({"toolCallId":"s","title":"t","status":"completed","rawOutput":{"exitCode":9223372036854775808}})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "",
        .output = "{\n  \"exitCode\": 9223372036854775808\n}", .state = ActivityState::Completed},
       "an exit code past 64 bits is absent"},
  };
  // 9223372036854775808 is one more than a signed 64-bit integer can hold. It must not wrap to a
  // negative code, which would count as a failure; the code is left unset and the state stays
  // Completed, while the output still prints the number digit for digit.
  run_acp(cases);
}

}  // namespace
}  // namespace engine::providers::activity

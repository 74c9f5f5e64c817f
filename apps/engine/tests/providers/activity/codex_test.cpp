// Codex's thread items: which become activities, and their titles, outputs
// and states.
#include "engine/providers/activity/codex.h"

#include <gtest/gtest.h>

#include <optional>

#include "providers/activity/activity_cases.h"

namespace engine::providers::activity {
namespace {

using protocol::Activity;
using protocol::ActivityKind;
using protocol::ActivityState;

// One thread item together with the flag that codex() receives beside it. The flag is a separate
// column because the same JSON can map to a different state depending on it.
struct CodexCase {
  std::string_view item;
  // ItemCompleted::No makes commands and tool calls Running, even when a status inside the item
  // says otherwise. Sub-agent activity items ignore it and follow their own kind.
  ItemCompleted completed;
  // Empty means that the item must produce no activity, which is different from an activity with
  // empty texts.
  std::optional<Activity> expected;
  std::string_view why;
};

// Shared by all tests of this file. Rows are independent of each other: a mismatch is recorded and
// the loop goes on, so one run reports all failing rows.
void run_codex(std::span<const CodexCase> cases) {
  for (const CodexCase& c : cases) {
    // A failure is reported at the EXPECT below whichever test called, so the reason is what leads
    // back to the row.
    SCOPED_TRACE(c.why);
    // Both sides are optionals: an empty expectation matches only an empty result, and a record
    // only an equal record.
    EXPECT_EQ(codex(test::agent_json(c.item), c.completed), c.expected);
  }
}

// All rows pass ItemCompleted::Yes, so an item is dropped for its content and not for being
// unfinished. Most are close to an item that is shown elsewhere: the web search here lacks only a
// usable id, and "/root" is dropped where "/root/worker" in the SubAgents test is kept.
TEST(CodexActivityTest, ItemsThatAreNotShown) {
  const CodexCase cases[] = {
      {R"({"id":"","type":"webSearch","query":"q"})", ItemCompleted::Yes, std::nullopt, "empty id"},
      {R"({"type":"webSearch","query":"q"})", ItemCompleted::Yes, std::nullopt, "no id"},
      {R"({"id":"i1","type":"agentMessage","text":"hi"})", ItemCompleted::Yes, std::nullopt, "not a tool"},
      {R"({"id":"i1","type":7})", ItemCompleted::Yes, std::nullopt, "type of another kind"},
      {R"({"id":"i1","type":"fileChange","changes":{}})", ItemCompleted::Yes, std::nullopt, "changes not a list"},
      {R"({"id":"i1","type":"subAgentActivity","agentPath":"/root","agentThreadId":"t"})", ItemCompleted::Yes,
       std::nullopt, "the root agent"},
      {R"({"id":"i1","type":"subAgentActivity","agentPath":"/","agentThreadId":"t"})", ItemCompleted::Yes,
       std::nullopt, "the root path"},
      {R"([1,2])", ItemCompleted::Yes, std::nullopt, "not an object"},
  };
  run_codex(cases);
}

// The title is built from the commandActions that carry a command, joined by " ; ". In the first
// row the "unknown" action has none and is skipped, which leaves "cd x" and "ls". A missing or
// empty list falls back to the raw command. The input always repeats the raw command, so the shell
// wrapper that the title leaves out can still be read there.
TEST(CodexActivityTest, CommandExecution) {
  // For a completed item a non-zero exit code outranks the status: exitCode 2 with "completed" is
  // Failed. Numbers that cannot be used count as absent, and so cannot fail the command either:
  // 18446744073709551615 is 2^64 - 1, above the signed 64-bit maximum, and 1.0 is a floating-point
  // value, so both rows end Completed with no exit_code. A missing cwd keeps its label, which
  // leaves "Working directory: " with a trailing space.
  const CodexCase cases[] = {
      {R"({"id":"c1","type":"commandExecution","command":"bash -lc 'cd x && ls'","cwd":"/w",
           "commandActions":[{"type":"read","command":"cd x"},{"type":"unknown"},{"command":"ls"}],
           "status":"completed","exitCode":2,"aggregatedOutput":"out","durationMs":15})",
       ItemCompleted::Yes,
       Activity{.id = "c1",
                .kind = ActivityKind::Command,
                .title = "cd x ; ls",
                .input = "bash -lc 'cd x && ls'\n\nWorking directory: /w",
                .output = "out",
                .state = ActivityState::Failed,
                .exit_code = 2,
                .duration_ms = 15},
       "non-zero exit fails even when completed"},
      {R"({"id":"c1","type":"commandExecution","command":"go test ./...","cwd":"/w","exitCode":0})",
       ItemCompleted::Yes,
       Activity{.id = "c1",
                .kind = ActivityKind::Test,
                .title = "go test ./...",
                .input = "go test ./...\n\nWorking directory: /w",
                .state = ActivityState::Completed,
                .exit_code = 0},
       "no actions: the command itself; completed without a status"},
      {R"({"id":"c1","type":"commandExecution","command":"sleep 9","commandActions":[],"status":"inProgress"})",
       ItemCompleted::No,
       Activity{.id = "c1",
                .kind = ActivityKind::Command,
                .title = "sleep 9",
                .input = "sleep 9\n\nWorking directory: ",
                .state = ActivityState::Running},
       "started"},
      {R"({"id":"c1","type":"commandExecution","command":"x","exitCode":18446744073709551615,"durationMs":-4})",
       ItemCompleted::Yes,
       Activity{.id = "c1",
                .kind = ActivityKind::Command,
                .title = "x",
                .input = "x\n\nWorking directory: ",
                .state = ActivityState::Completed},
       "an exit code beyond 64 bits and a negative duration are absent"},
      {R"({"id":"c1","type":"commandExecution","command":"x","exitCode":1.0,"durationMs":2.5e40})",
       ItemCompleted::Yes,
       Activity{.id = "c1",
                .kind = ActivityKind::Command,
                .title = "x",
                .input = "x\n\nWorking directory: ",
                .state = ActivityState::Completed},
       "floating-point numbers are not integers"},
      {R"({"id":"c1","type":"commandExecution","command":"x","status":"declined"})", ItemCompleted::Yes,
       Activity{.id = "c1",
                .kind = ActivityKind::Command,
                .title = "x",
                .input = "x\n\nWorking directory: ",
                .state = ActivityState::Failed},
       "declined"},
      {R"({"id":"c1","type":"commandExecution","command":"x","status":"interrupted"})", ItemCompleted::Yes,
       Activity{.id = "c1",
                .kind = ActivityKind::Command,
                .title = "x",
                .input = "x\n\nWorking directory: ",
                .state = ActivityState::Interrupted},
       "interrupted"},
  };
  run_codex(cases);
}

// Covers MCP calls, dynamic tools and web searches, which keep their arguments, results and
// success in different members. MCP titles join server and tool with a middle dot, and an empty
// server drops the dot as well, giving plain "search".
TEST(CodexActivityTest, ToolCalls) {
  // The first two rows are a pair: "error":null must let the text of result through, while an
  // error object becomes the output, printed as JSON. The dynamic tool reports no status, so
  // "success":false alone turns a completed call into Failed. Arguments that are missing give an
  // empty input, and a string such as "k" is shown without quotes.
  const CodexCase cases[] = {
      {R"({"id":"m1","type":"mcpToolCall","server":"","tool":"search","arguments":{"q":"a"},
           "error":null,"result":{"content":[{"type":"text","text":"found"}]},"status":"completed"})",
       ItemCompleted::Yes,
       Activity{.id = "m1",
                .kind = ActivityKind::Mcp,
                .title = "search",
                .input = "{\n  \"q\": \"a\"\n}",
                .output = "found",
                .state = ActivityState::Completed},
       "empty server; a null error does not hide the result"},
      {R"({"id":"m1","type":"mcpToolCall","server":"docs","tool":"get","error":{"message":"boom"},"status":"failed"})",
       ItemCompleted::Yes,
       Activity{.id = "m1",
                .kind = ActivityKind::Mcp,
                .title = "docs \u00B7 get",
                .input = "",
                .output = "{\n  \"message\": \"boom\"\n}",
                .state = ActivityState::Failed},
       "error shown as JSON"},
      {R"({"id":"d1","type":"dynamicToolCall","tool":"lookup","arguments":"k",
           "contentItems":[{"type":"inputText","text":"v"}],"success":false})",
       ItemCompleted::Yes,
       Activity{.id = "d1",
                .kind = ActivityKind::Tool,
                .title = "lookup",
                .input = "k",
                .output = "v",
                .state = ActivityState::Failed},
       "content items; success false fails"},
      {R"({"id":"d1","type":"dynamicToolCall","tool":"lookup"})", ItemCompleted::No,
       Activity{.id = "d1", .kind = ActivityKind::Tool, .title = "lookup", .input = "", .state = ActivityState::Running},
       "no output yet"},
      {R"({"id":"w1","type":"webSearch","query":"weather"})", ItemCompleted::Yes,
       Activity{.id = "w1",
                .kind = ActivityKind::Tool,
                .title = "Web search",
                .input = "weather",
                .state = ActivityState::Completed},
       "web search"},
  };
  run_codex(cases);
}

// Each change is written as path, kind in brackets, newline, diff and then "\n\n". That ending
// follows the last change too, so it is a terminator and not a separator.
TEST(CodexActivityTest, FileChange) {
  // The third change has neither path nor diff, so it becomes "" + " (update)\n" + "" + "\n\n",
  // which is " (update)\n\n\n". The string "odd" is not skipped but treated as a change without
  // members and gives the same text. Neither adds to the title, which joins only the two paths
  // present with ", ".
  const CodexCase cases[] = {
      {R"({"id":"f1","type":"fileChange","status":"completed","changes":[
           {"path":"a.rs","kind":{"type":"add"},"diff":"+x"},
           {"path":"b.rs","kind":"delete","diff":"-y"},
           {"kind":{"type":5}},
           "odd"]})",
       ItemCompleted::Yes,
       Activity{.id = "f1",
                .kind = ActivityKind::File,
                .title = "a.rs, b.rs",
                .input = "a.rs (add)\n+x\n\nb.rs (delete)\n-y\n\n (update)\n\n\n (update)\n\n\n",
                .state = ActivityState::Completed},
       "kind as object, as string, and defaulted"},
  };
  run_codex(cases);
}

// Two item types with opposite rules. A subAgentActivity takes its id from the thread, so
// successive items about thread th-2 all map to "subagent:th-2", and its state comes from kind
// alone. A collabAgentToolCall keeps its own item id, and its state depends on the completed flag
// first and then on the states of its agents.
TEST(CodexActivityTest, SubAgents) {
  // An interrupted kind maps to Interrupted here, although agent_state() in the common tests turns
  // the status "interrupted" into Failed; the two rules must not be merged. For collab calls the
  // output lists agents before states, with null where receiverThreadIds is missing. Once
  // completed, one errored agent beside a completed one gives Failed and a running one gives
  // Running. The string "none" is still printed as states but counts as no agents, hence
  // Completed.
  const CodexCase cases[] = {
      {R"({"id":"x9","type":"subAgentActivity","agentPath":"/root/worker","agentThreadId":"th-2","kind":"completed"})",
       ItemCompleted::No,
       Activity{.id = "subagent:th-2",
                .kind = ActivityKind::Subagent,
                .title = "/root/worker",
                .input = "th-2",
                .output = "Provider reported: completed",
                .state = ActivityState::Completed},
       "identified by the thread, not the item"},
      {R"({"id":"x9","type":"subAgentActivity","agentPath":"/root/w","agentThreadId":"th-2","kind":"spawned"})",
       ItemCompleted::Yes,
       Activity{.id = "subagent:th-2",
                .kind = ActivityKind::Subagent,
                .title = "/root/w",
                .input = "th-2",
                .output = "Provider reported: spawned",
                .state = ActivityState::Running},
       "still running whatever the flag"},
      {R"({"id":"x9","type":"subAgentActivity","agentPath":"/root/w","agentThreadId":"th-2","kind":"interrupted"})",
       ItemCompleted::Yes,
       Activity{.id = "subagent:th-2",
                .kind = ActivityKind::Subagent,
                .title = "/root/w",
                .input = "th-2",
                .output = "Provider reported: interrupted",
                .state = ActivityState::Interrupted},
       "interrupted sub-agent"},
      {R"({"id":"k1","type":"collabAgentToolCall","tool":"spawn","prompt":"go",
           "receiverThreadIds":["a","b"],"agentsStates":{"a":{"status":"completed"},"b":{"status":"errored"}}})",
       ItemCompleted::Yes,
       Activity{.id = "k1",
                .kind = ActivityKind::Subagent,
                .title = "Agent tool \u00B7 spawn",
                .input = "go",
                .output = "{\n  \"agents\": [\n    \"a\",\n    \"b\"\n  ],\n  \"states\": {\n    \"a\": {\n      "
                          "\"status\": \"completed\"\n    },\n    \"b\": {\n      \"status\": \"errored\"\n    }\n  }\n}",
                .state = ActivityState::Failed},
       "one sub-agent errored"},
      {R"({"id":"k1","type":"collabAgentToolCall","tool":"wait","agentsStates":{"a":{"status":"running"}}})",
       ItemCompleted::Yes,
       Activity{.id = "k1",
                .kind = ActivityKind::Subagent,
                .title = "Agent tool \u00B7 wait",
                .input = "",
                .output = "{\n  \"agents\": null,\n  \"states\": {\n    \"a\": {\n      \"status\": \"running\"\n    "
                          "}\n  }\n}",
                .state = ActivityState::Running},
       "one sub-agent still running"},
      {R"({"id":"k1","type":"collabAgentToolCall","tool":"wait","agentsStates":{"a":{"status":"completed"}}})",
       ItemCompleted::No,
       Activity{.id = "k1",
                .kind = ActivityKind::Subagent,
                .title = "Agent tool \u00B7 wait",
                .input = "",
                .output = "{\n  \"agents\": null,\n  \"states\": {\n    \"a\": {\n      \"status\": "
                          "\"completed\"\n    }\n  }\n}",
                .state = ActivityState::Running},
       "not completed: running whatever the sub-agents say"},
      {R"({"id":"k1","type":"collabAgentToolCall","tool":"wait","agentsStates":"none"})", ItemCompleted::Yes,
       Activity{.id = "k1",
                .kind = ActivityKind::Subagent,
                .title = "Agent tool \u00B7 wait",
                .input = "",
                .output = "{\n  \"agents\": null,\n  \"states\": \"none\"\n}",
                .state = ActivityState::Completed},
       "states not an object: no sub-agents"},
  };
  run_codex(cases);
}

}  // namespace
}  // namespace engine::providers::activity

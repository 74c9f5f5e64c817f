// Muse Code's tool items: arguments and visible output sent as JSON text,
// the many places an output can come from, and the states.
#include "engine/providers/activity/muse.h"

#include <gtest/gtest.h>

#include "providers/activity/activity_cases.h"

namespace engine::providers::activity {
namespace {

using protocol::Activity;
using protocol::ActivityKind;
using protocol::ActivityState;

using Case = test::ActivityCase;

// Feeds single JSON items to muse and compares the record each one gives with a written-out
// Activity. Three tables split the work: kind and title, where the output comes from, and the
// state. run_muse hands a table to the shared expect_activities with a lambda that calls muse, so
// a row holds just an item, its expected record and the reason. muse gets one item and nothing
// from earlier ones, so the rows depend neither on each other nor on their order.
void run_muse(std::span<const Case> cases) {
  // The lambda takes a parsed json::Value, so the outer JSON of a row is read before muse runs.
  // Text nested in args or visibleOutput is still a plain string then, and muse itself has to
  // parse it a second time.
  test::expect_activities(cases, [](const json::Value& item) { return muse(item); });
}

// A file tool becomes File when a path can be read from its args text: WriteFile with file_path
// /w/a.txt gives "Write /w/a.txt". The same arguments sent as an object leave a Tool with the bare
// name as title, and so does edit with {}, which has no path to show.
TEST(MuseActivityTest, KindsAndTitles) {
  // Empty strings give way to the next candidate: path "" to filePath "b.rs", and commandText ""
  // and command "" to cmd "pytest -q", which also makes the kind Test and not Command. Readable
  // args are laid out with two-space indentation, so [1] becomes three lines, while {broken stays
  // as it came. Sub-agents take their input from the objective instead, which is why args {"x":1}
  // leave it empty there.
  const Case cases[] = {
      {R"({"itemId":"m1","tool":"WriteFile","status":"completed","args":"{\"file_path\":\"/w/a.txt\"}"})",
       {.id = "m1", .kind = ActivityKind::File, .title = "Write /w/a.txt",
        .input = "{\n  \"file_path\": \"/w/a.txt\"\n}", .state = ActivityState::Completed},
       "arguments as JSON text give the path"},
      {R"({"itemId":"m1","tool":"WriteFile","status":"completed","args":{"file_path":"/w/a.txt"}})",
       {.id = "m1", .kind = ActivityKind::Tool, .title = "WriteFile",
        .input = "{\n  \"file_path\": \"/w/a.txt\"\n}", .state = ActivityState::Completed},
       "arguments as an object give no path"},
      {R"({"itemId":"m1","tool":"apply_patch","status":"completed","args":"{\"path\":\"\",\"filePath\":\"b.rs\"}"})",
       {.id = "m1", .kind = ActivityKind::File, .title = "Edit b.rs",
        .input = "{\n  \"path\": \"\",\n  \"filePath\": \"b.rs\"\n}", .state = ActivityState::Completed},
       "the first non-empty path; patch is an edit"},
      {R"({"itemId":"m1","tool":"edit","status":"completed","args":"{}"})",
       {.id = "m1", .kind = ActivityKind::Tool, .title = "edit", .input = "{}", .state = ActivityState::Completed},
       "an edit without a path is a tool"},
      {R"({"itemId":"s","kind":"subagent","status":"inProgress","args":"{\"x\":1}"})",
       {.id = "s", .kind = ActivityKind::Subagent, .title = "Muse agent", .input = "", .state = ActivityState::Running},
       "sub-agent without objective or role"},
      {R"({"itemId":"s","kind":"subagent","role":"reviewer","objective":"","status":"completed"})",
       {.id = "s", .kind = ActivityKind::Subagent, .title = "reviewer", .input = "", .state = ActivityState::Completed},
       "sub-agent titled by its role"},
      {R"({"itemId":"s","kind":"subagent","objective":"Check links","status":"completed"})",
       {.id = "s", .kind = ActivityKind::Subagent, .title = "Check links", .input = "Check links",
        .state = ActivityState::Completed},
       "sub-agent shows its objective"},
      {R"({"itemId":"w","kind":"workflow","entryId":"","status":"completed","args":"[1]"})",
       {.id = "w", .kind = ActivityKind::Tool, .title = "Workflow", .input = "[\n  1\n]", .state = ActivityState::Completed},
       "workflow without an entry"},
      {R"({"itemId":"c","tool":"exec_command","commandText":"","args":"{\"command\":\"\",\"cmd\":\"pytest -q\"}","status":"completed"})",
       {.id = "c", .kind = ActivityKind::Test, .title = "pytest -q",
        .input = "{\n  \"command\": \"\",\n  \"cmd\": \"pytest -q\"\n}", .state = ActivityState::Completed},
       "the first non-empty command"},
      {R"({"itemId":"c","tool":"RunShell","status":"completed"})",
       {.id = "c", .kind = ActivityKind::Command, .title = "RunShell", .input = "", .state = ActivityState::Completed},
       "shell without a command"},
      {R"({"itemId":"c","tool":"","kind":"bash_tool","commandText":"ls","status":"completed"})",
       {.id = "c", .kind = ActivityKind::Command, .title = "ls", .input = "", .state = ActivityState::Completed},
       "the kind stands in for an empty tool"},
      {R"({"itemId":"x","tool":"mcp__","args":"null","status":"completed"})",
       {.id = "x", .kind = ActivityKind::Mcp, .title = "mcp__", .input = "null", .state = ActivityState::Completed},
       "MCP; arguments holding null are shown as sent"},
      {R"({"itemId":"x","tool":"search","args":"{broken","status":"completed"})",
       {.id = "x", .kind = ActivityKind::Tool, .title = "search", .input = "{broken", .state = ActivityState::Completed},
       "unreadable arguments are shown as sent"},
  };
  // Ids repeat between rows, such as m1 in the first four. That is harmless because muse keeps no
  // map of open records that a repeated id could run into.
  run_muse(cases);
}

// The first source that has something to show wins. The rows fix parts of that order:
// visibleOutput before text, result before text, summary before finalSummary, and fallbackText
// once both summaries give nothing. Within visibleOutput the summary is used when output is
// missing, and if it has neither, its whole text is shown.
TEST(MuseActivityTest, Outputs) {
  // An empty output inside visibleOutput differs from a missing one: it stops the search, so
  // summary "s" goes unused and the record has no output. An empty finalSummary is merely passed
  // over. On a failed item the reason comes first with an empty line after it, so "denied" and
  // "partial" give "denied\n\npartial".
  const Case cases[] = {
      {R"({"itemId":"o","tool":"t","status":"completed","visibleOutput":"{\"output\":\"\",\"summary\":\"s\"}"})",
       {.id = "o", .kind = ActivityKind::Tool, .title = "t", .input = "", .state = ActivityState::Completed},
       "an empty visible output ends the search"},
      {R"({"itemId":"o","tool":"t","status":"completed","visibleOutput":"{\"summary\":\"s\"}"})",
       {.id = "o", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "s", .state = ActivityState::Completed},
       "the visible summary"},
      {R"({"itemId":"o","tool":"t","status":"completed","visibleOutput":"{\"other\":1}","text":"later"})",
       {.id = "o", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "{\"other\":1}",
        .state = ActivityState::Completed},
       "the visible output as sent"},
      {R"({"itemId":"o","tool":"t","status":"completed","result":{"summary":"r"},"text":"x"})",
       {.id = "o", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "r", .state = ActivityState::Completed},
       "the result's summary"},
      {R"({"itemId":"o","tool":"t","status":"completed","summary":["a",1,"b"],"finalSummary":"f"})",
       {.id = "o", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "a\nb", .state = ActivityState::Completed},
       "summary lines, strings only"},
      {R"({"itemId":"o","tool":"t","status":"completed","summary":[1],"finalSummary":"","fallbackText":"fb"})",
       {.id = "o", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "fb", .state = ActivityState::Completed},
       "the fallback text"},
      {R"({"itemId":"o","tool":"t","status":"failed","failureReason":"denied"})",
       {.id = "o", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "denied", .state = ActivityState::Failed},
       "the failure reason alone"},
      {R"({"itemId":"o","tool":"t","status":"failed","failureReason":"denied","text":"partial"})",
       {.id = "o", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "denied\n\npartial",
        .state = ActivityState::Failed},
       "the failure reason before the output"},
      {R"({"itemId":"o","tool":"t","status":"completed","failureReason":"ignored","text":"ok"})",
       {.id = "o", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "ok", .state = ActivityState::Completed},
       "a reason without failure is ignored"},
      {R"({"itemId":"o","tool":"t","status":"completed","visibleOutput":"{\"output\":\"done\",\"exit_code\":3}","durationMs":40})",
       {.id = "o", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "done",
        .state = ActivityState::Failed, .exit_code = 3, .duration_ms = 40},
       "the visible output's exit code fails a completed item"},
      {R"({"itemId":"o","tool":"t","status":"completed","exitCode":0,"visibleOutput":"{\"exit_code\":3}"})",
       {.id = "o", .kind = ActivityKind::Tool, .title = "t", .input = "", .output = "{\"exit_code\":3}",
        .state = ActivityState::Completed, .exit_code = 0},
       "the item's own exit code wins"},
  };
  // The last two rows tie the exit code to the state. Without exitCode on the item, the 3 inside
  // visibleOutput is taken and turns completed into Failed. With exitCode 0 on the item, that 3 is
  // just text to show and the state stays Completed, so changing the lookup order would change
  // states too.
  run_muse(cases);
}

// A missing or unknown status gives Failed, so such a record does not look as if it were still
// running. controlStatus can lift inProgress to Completed, but just the value resultReady does so
// here; awaitingApproval leaves the record Running.
TEST(MuseActivityTest, States) {
  const Case cases[] = {
      {R"({"itemId":"s","tool":"t","status":"cancelled"})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .state = ActivityState::Interrupted},
       "cancelled"},
      {R"({"itemId":"s","tool":"t","status":"succeeded"})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .state = ActivityState::Failed},
       "an unknown status fails"},
      {R"({"itemId":"s","tool":"t"})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .state = ActivityState::Failed},
       "no status fails"},
      {R"({"itemId":"s","tool":"t","status":"inProgress","controlStatus":"resultReady"})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .state = ActivityState::Completed},
       "result ready"},
      {R"({"itemId":"s","tool":"t","status":"inProgress","controlStatus":"awaitingApproval"})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .state = ActivityState::Running},
       "still in progress"},
      {R"({"itemId":"s","tool":"t","status":"completed","durationMs":-5,"exitCode":2.0})",
       {.id = "s", .kind = ActivityKind::Tool, .title = "t", .input = "", .state = ActivityState::Completed},
       "a negative duration and a floating-point exit code are absent"},
  };
  // No row here expects an output, not even the failed ones: without a reason or another source it
  // stays unset, and no text is made up for it.
  run_muse(cases);
}

}  // namespace
}  // namespace engine::providers::activity

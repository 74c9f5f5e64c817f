// Claude Code's tool calls and the change previews of its edit tools.
#include "engine/providers/activity/claude.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/protocol/merge.h"
#include "providers/activity/activity_cases.h"

namespace engine::providers::activity {
namespace {

using protocol::Activity;
using protocol::ActivityKind;
using protocol::ActivityState;

// Each row goes through claude() with the fixed id "t1", and the whole record is compared, not
// just its title. The input column shows how arguments are printed: objects and arrays as JSON,
// indented by two spaces when they have members, a JSON string without its quotes, and null as
// empty text.
TEST(ClaudeActivityTest, MapsToolCalls) {
  struct Case {
    std::string_view name;
    std::string_view input;
    // Rows name neither state nor output, so those members hold the defaults of Activity. A change
    // to a default therefore changes what all rows here expect.
    Activity expected;
    std::string_view why;
  };
  // The tool name picks the rule and the arguments refine it. Bash with "npm test" becomes a Test
  // titled by the command, while Bash with only a timeout stays a Command titled "Bash". A value
  // of the wrong type, such as the command 7, gives the same title and kind as a missing one, yet
  // it still appears in the input text.
  const Case cases[] = {
      {"Bash", R"({"timeout":5})",
       {.id = "t1", .kind = ActivityKind::Command, .title = "Bash", .input = "{\n  \"timeout\": 5\n}"},
       "no command: titled by the tool"},
      {"Bash", R"({"command":"npm test"})",
       {.id = "t1", .kind = ActivityKind::Test, .title = "npm test", .input = "{\n  \"command\": \"npm test\"\n}"},
       "a test command"},
      {"PowerShell", R"({"command":7})",
       {.id = "t1", .kind = ActivityKind::Command, .title = "PowerShell", .input = "{\n  \"command\": 7\n}"},
       "a command of another type is absent"},
      {"Task", R"({"description":""})",
       {.id = "t1", .kind = ActivityKind::Subagent, .title = "Task", .input = "{\n  \"description\": \"\"\n}"},
       "empty description"},
      {"Agent", R"({"description":"Find tests"})",
       {.id = "t1",
        .kind = ActivityKind::Subagent,
        .title = "Find tests",
        .input = "{\n  \"description\": \"Find tests\"\n}"},
       "described sub-agent"},
      {"mcp__", R"(null)", {.id = "t1", .kind = ActivityKind::Mcp, .title = "mcp__", .input = ""},
       "the bare MCP prefix"},
      {"Read", R"({})", {.id = "t1", .kind = ActivityKind::File, .title = "Read ", .input = "{}"},
       "no path leaves the space"},
      {"Edit", R"({"file_path":"src/a.rs"})",
       {.id = "t1",
        .kind = ActivityKind::File,
        .title = "Edit src/a.rs",
        .input = "{\n  \"file_path\": \"src/a.rs\"\n}"},
       "file tool"},
      {"Skill", R"({"skill":"pdf"})",
       {.id = "t1", .kind = ActivityKind::Skill, .title = "pdf", .input = "{\n  \"skill\": \"pdf\"\n}"}, "skill"},
      {"Skill", R"([])", {.id = "t1", .kind = ActivityKind::Skill, .title = "", .input = "[]"},
       "skill without a name"},
      {"AskUserQuestion", R"({"questions":[{"question":"Which?"}]})",
       {.id = "t1", .kind = ActivityKind::Tool, .title = "User question", .input = ""},
       "questions are not repeated in the input"},
      {"WebFetch", R"("https://example.com")",
       {.id = "t1", .kind = ActivityKind::Tool, .title = "WebFetch", .input = "https://example.com"},
       "other tools"},
      {"bash", R"({"command":"ls"})",
       {.id = "t1", .kind = ActivityKind::Tool, .title = "bash", .input = "{\n  \"command\": \"ls\"\n}"},
       "tool names are case-sensitive"},
  };
  for (const Case& c : cases) {
    // All rows share one EXPECT line, so this trace is what tells which row failed.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(claude("t1", c.name, test::agent_json(c.input)), c.expected);
  }
}

// Two outcomes must stay distinct here: no preview at all, and a preview that happens to be nearly
// empty. Edit given the JSON number 7 still yields text, whereas Write and MultiEdit yield nothing
// when their content or edits have the wrong type.
TEST(ClaudeActivityTest, EditPreview) {
  struct Case {
    std::string_view name;
    std::string_view input;
    std::optional<std::string> expected;
    std::string_view why;
  };
  // A preview is the path, an empty line, the old lines marked "-", a newline and the new lines
  // marked "+". Without old text that gives "a.rs" + "\n\n" + "" + "\n" + "+ y", hence three
  // newlines in a row; with path and both texts empty only "\n\n\n" remains. MultiEdit writes the
  // path once and puts "\n\n" between edits, so an empty list ends right after the header.
  const Case cases[] = {
      {"Edit", R"({"file_path":"a.rs","old_string":"x","new_string":"y"})", "a.rs\n\n- x\n+ y", "one edit"},
      {"Edit", R"({"file_path":"a.rs","old_string":"x","new_string":"y","replace_all":true})",
       "a.rs\n\nEvery occurrence:\n- x\n+ y", "every occurrence"},
      {"Edit", R"({"file_path":"a.rs","old_string":"x","new_string":"y","replace_all":"true"})",
       "a.rs\n\n- x\n+ y", "only the JSON value true replaces all"},
      {"Edit", R"({"file_path":"a.rs","new_string":"y"})", "a.rs\n\n\n+ y", "empty old text"},
      {"Edit", R"(7)", "\n\n\n", "not an object"},
      {"Write", R"({"file_path":"b.txt","content":"one\ntwo\n"})", "b.txt\n\n+ one\n+ two", "new file"},
      {"Write", R"({"file_path":"b.txt","content":["one"]})", std::nullopt, "content that is not a string"},
      {"MultiEdit",
       R"({"file_path":"c.rs","edits":[{"old_string":"a","new_string":"b"},{"old_string":"c","new_string":"d","replace_all":true}]})",
       "c.rs\n\n- a\n+ b\n\nEvery occurrence:\n- c\n+ d", "two edits, one empty line apart"},
      {"MultiEdit", R"({"file_path":"c.rs","edits":{}})", std::nullopt, "edits that are not an array"},
      {"MultiEdit", R"({"file_path":"c.rs","edits":[]})", "c.rs\n\n", "no edits"},
      {"Read", R"({"file_path":"a.rs"})", std::nullopt, "not an edit tool"},
      {"NotebookEdit", R"({"file_path":"a.ipynb"})", std::nullopt, "notebooks have no preview"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(claude_edit(c.name, test::agent_json(c.input)), c.expected);
  }
}

TEST(ClaudeActivityTest, EditPreviewStaysWithinTheBound) {
  // Path, empty line and marker take 11 characters before the first q, so the uncut preview would
  // be 70011 characters long.
  json::Value input = {{"file_path", "big.txt"}, {"content", std::string(70000, 'q')}};
  std::optional<std::string> preview = claude_edit("Write", input);
  // ASSERT rather than EXPECT, because the lines below dereference the optional.
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->size(), protocol::k_activity_text_limit);
  // The header and the start of the content survive, so the cut falls at the end of the preview.
  EXPECT_TRUE(preview->starts_with("big.txt\n\n+ qqq"));
}

}  // namespace
}  // namespace engine::providers::activity

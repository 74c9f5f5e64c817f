// OpenCode's tool calls, chosen by the tool name in any letter case.
#include "engine/providers/activity/opencode.h"

#include <gtest/gtest.h>

#include "providers/activity/activity_cases.h"

namespace engine::providers::activity {
namespace {

using protocol::Activity;
using protocol::ActivityKind;

// Checks how opencode turns an id, a tool name and the parsed input of a call into a record. The
// name picks the kind whatever its letter case, and a member of the input completes the title; the
// rows then fix what happens when that member is missing, empty or of another type. All that
// opencode needs comes in its three arguments, so each row stands alone and its record is compared
// whole.
TEST(OpenCodeActivityTest, MapsToolCalls) {
  struct Case {
    std::string_view name;
    std::string_view input;
    // Rows leave out state and output, so these must equal the defaults of Activity for a row to
    // pass.
    Activity expected;
    std::string_view why;
  };
  // A string that is present wins even when empty, but a value of another type does not: path ""
  // stops the lookup and leaves the title "read", while path 3 is passed over and filePath gives
  // "Write b". Patches show patchText itself, not the laid-out JSON, so a patch without it has an
  // empty input and not {}.
  const Case cases[] = {
      {"Edit", R"({"filePath":"/w/a.ts"})",
       {.id = "o1", .kind = ActivityKind::File, .title = "Edit /w/a.ts", .input = "{\n  \"filePath\": \"/w/a.ts\"\n}"},
       "any letter case, path from filePath"},
      {"read", R"({"path":"","filePath":"/w/a.ts"})",
       {.id = "o1",
        .kind = ActivityKind::File,
        .title = "read",
        .input = "{\n  \"path\": \"\",\n  \"filePath\": \"/w/a.ts\"\n}"},
       "a present empty path wins"},
      {"write", R"({"path":3,"filePath":"b"})",
       {.id = "o1", .kind = ActivityKind::File, .title = "Write b", .input = "{\n  \"path\": 3,\n  \"filePath\": \"b\"\n}"},
       "a path of another type is absent"},
      {"BASH", R"({"command":""})",
       {.id = "o1", .kind = ActivityKind::Command, .title = "BASH", .input = "{\n  \"command\": \"\"\n}"},
       "empty command: titled as written"},
      {"shell", R"({"command":"","cmd":"ls"})",
       {.id = "o1",
        .kind = ActivityKind::Command,
        .title = "shell",
        .input = "{\n  \"command\": \"\",\n  \"cmd\": \"ls\"\n}"},
       "a present command wins over cmd even when empty"},
      {"shell", R"({"cmd":"cargo test"})",
       {.id = "o1", .kind = ActivityKind::Test, .title = "cargo test", .input = "{\n  \"cmd\": \"cargo test\"\n}"},
       "cmd when command is absent"},
      {"grep", R"({})", {.id = "o1", .kind = ActivityKind::Tool, .title = "grep", .input = "{}"},
       "grep without a pattern"},
      {"Glob", R"({"pattern":"*.rs"})",
       {.id = "o1", .kind = ActivityKind::Tool, .title = "Glob *.rs", .input = "{\n  \"pattern\": \"*.rs\"\n}"},
       "glob with a pattern"},
      {"task", R"({"description":"Review"})",
       {.id = "o1", .kind = ActivityKind::Subagent, .title = "Review", .input = "{\n  \"description\": \"Review\"\n}"},
       "sub-agent"},
      {"SubAgent", R"({})", {.id = "o1", .kind = ActivityKind::Subagent, .title = "SubAgent", .input = "{}"},
       "sub-agent without a description"},
      {"apply_patch", R"({"patchText":"*** Begin Patch"})",
       {.id = "o1", .kind = ActivityKind::File, .title = "Apply patch", .input = "*** Begin Patch"},
       "patch shows its text"},
      {"patch", R"({})", {.id = "o1", .kind = ActivityKind::File, .title = "Apply patch", .input = ""},
       "patch without text"},
      {"webfetch", R"({"url":"u"})",
       {.id = "o1", .kind = ActivityKind::Tool, .title = "webfetch", .input = "{\n  \"url\": \"u\"\n}"},
       "other tools"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(opencode("o1", c.name, test::agent_json(c.input)), c.expected);
  }
}

}  // namespace
}  // namespace engine::providers::activity

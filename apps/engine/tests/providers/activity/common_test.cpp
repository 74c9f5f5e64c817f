// The shared rules of the activity mappers: test commands, result texts,
// display, the record builder's limits, line marking and sub-agent states.
#include "engine/providers/activity/common.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/protocol/merge.h"
#include "providers/activity/activity_cases.h"

namespace engine::providers::activity {
namespace {

using protocol::ActivityKind;
using protocol::ActivityState;

// The kind is decided from words, not from the raw text. Blanks, quotes and shell separators end a
// word, so "echo x;pnpm test" contains the pair "pnpm", "test" even without a blank after the
// semicolon.
TEST(ActivityCommonTest, CommandKind) {
  struct Case {
    std::string_view command;
    ActivityKind expected;
    std::string_view why;
  };
  // The -m rows fix the order of the rules. In "yarn test -m x" the pair matches, but the word
  // after -m is no test module, so the result is Command. "pytest -m slow" is Test all the same,
  // because its first word decides. In "cargo\xFFtest" the hex escape ends only because t is no
  // hex digit; a letter from a to f there would be read as part of it.
  const Case cases[] = {
      {"", ActivityKind::Command, "no words"},
      {"  ; | ;; ", ActivityKind::Command, "only separators"},
      {"go test -v", ActivityKind::Test, "runner pair at the start"},
      {"go test ./...", ActivityKind::Test, "package pattern"},
      {"go vet", ActivityKind::Command, "not a test subcommand"},
      {"cd app && npm test", ActivityKind::Test, "pair after a separator"},
      {"yarn  test", ActivityKind::Test, "two blanks between the words"},
      {"echo x;pnpm test", ActivityKind::Test, "semicolon splits words"},
      {"node --test", ActivityKind::Test, "node's own runner"},
      {"python3 -m pytest -q", ActivityKind::Test, "module runner with pytest"},
      {"python -m unittest discover", ActivityKind::Test, "module runner with unittest"},
      {"python -m pip install x", ActivityKind::Command, "module that is no test runner"},
      {"yarn test -m x", ActivityKind::Command, "pair matched but -m without a test module"},
      {"npm test -m x", ActivityKind::Command, "the pair scan is not resumed"},
      {"pytest -m slow", ActivityKind::Test, "first-word rule with -m"},
      {"npm run build", ActivityKind::Command, "ordinary command"},
      {"pytest", ActivityKind::Test, "lone pytest"},
      {"PYTEST", ActivityKind::Command, "names compare case-sensitively"},
      {"vitest run", ActivityKind::Test, "first-word vitest"},
      {"\"jest\" --watch", ActivityKind::Test, "quotes separate words"},
      {"cargo\u00A0test", ActivityKind::Test, "no-break space separates words"},
      {"cargo\u3000test", ActivityKind::Test, "ideographic space separates words"},
      {"cargo\xFFtest", ActivityKind::Command, "a byte that is not UTF-8 joins words"},
      {"make test", ActivityKind::Command, "make is no test runner here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(command_kind(c.command), c.expected) << c.command;
  }
}

// Text is taken from three shapes: a bare string, an array of blocks, and an object whose content
// is such an array. Anything else yields empty text, not an error, even an object whose content is
// a plain string.
TEST(ActivityCommonTest, ResultText) {
  struct Case {
    std::string_view json;
    std::string_view expected;
    std::string_view why;
  };
  const Case cases[] = {
      {R"("plain")", "plain", "a string as it is"},
      {R"({"other":1})", "", "object without content"},
      {R"({"content":"text"})", "", "content that is a string"},
      {R"([{"type":"image","data":"x"},{"type":"text","text":"a"},{"type":"inputText","text":"b"}])", "a\nb",
       "image skipped, text and inputText joined"},
      {R"({"content":[{"type":"text","text":"a"},{"text":"no type"},{"type":"text","text":5}]})", "a",
       "blocks without a type or a string text are skipped"},
      {R"({"content":[{"type":"text","text":""},{"type":"text","text":"b"}]})", "b",
       "an empty first block adds no newline"},
      {R"(42)", "", "a number"},
      {R"(null)", "", "null"},
      {R"([{"type":"Text","text":"a"}])", "", "the block type is case-sensitive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(result_text(test::agent_json(c.json)), c.expected);
  }
}

TEST(ActivityCommonTest, ResultTextStaysWithinTheBound) {
  std::string long_text(70000, 'x');
  std::string cut = result_text(json::Value(long_text));
  EXPECT_EQ(cut.size(), protocol::k_activity_text_limit);
  // The notice counts towards the limit: 65506 characters of text plus the notice make up exactly
  // k_activity_text_limit. A change to the limit or to the notice's length needs a new number
  // here.
  EXPECT_EQ(cut, std::string(65506, 'x') + std::string(protocol::k_truncation_notice));

  // Once a block did not fit, later blocks add nothing after the notice.
  json::Value blocks = json::Value::array();
  // This block overruns the limit by itself. Were the next one still appended, the text would end
  // in "tail" or exceed the limit, and the two checks below would catch it.
  blocks.push_back({{"type", "text"}, {"text", long_text}});
  blocks.push_back({{"type", "text"}, {"text", "tail"}});
  std::string joined = result_text(blocks);
  EXPECT_EQ(joined.size(), protocol::k_activity_text_limit);
  EXPECT_TRUE(joined.ends_with(protocol::k_truncation_notice));
}

// Strings are shown bare and other values as JSON, with null as the exception: it gives empty
// text, not the word "null".
TEST(ActivityCommonTest, Display) {
  struct Case {
    std::string_view json;
    std::string_view expected;
    std::string_view why;
  };
  const Case cases[] = {
      {R"(5)", "5", "a number"},
      {R"(null)", "", "null"},
      {R"("as is")", "as is", "a string is not quoted"},
      {R"({"a":1})", "{\n  \"a\": 1\n}", "one member, pretty"},
      {R"({"z":[1,true],"a":{}})", "{\n  \"z\": [\n    1,\n    true\n  ],\n  \"a\": {}\n}",
       "members keep the order received"},
      {R"([])", "[]", "empty array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(display(test::agent_json(c.json)), c.expected);
  }
  std::string long_text(70000, 'y');
  EXPECT_EQ(display(json::Value(long_text)).size(), protocol::k_activity_text_limit);
  // The plain string above and this object take different ways through display(), so the bound is
  // checked for both.
  json::Value big = {{"text", long_text}};
  EXPECT_TRUE(display(big).ends_with(protocol::k_truncation_notice));
}

// Titles are limited to 240 characters, not bytes, and get no truncation notice, unlike the longer
// texts.
TEST(ActivityCommonTest, ItemCutsTitlesByCharacters) {
  struct Case {
    std::string title;
    std::string expected;
    std::string_view why;
  };
  // Each character takes two bytes in UTF-8, so 600 bytes go in and 480 must come out. A cut at
  // 240 bytes would keep only 120 characters.
  std::string eacute;
  for (int i = 0; i < 300; ++i)
    eacute += "\u00E9";
  std::string cut_eacute;
  for (int i = 0; i < 240; ++i)
    cut_eacute += "\u00E9";
  // The third title has 239 + 2 = 241 characters. The first emoji is the 240th and stays whole,
  // which makes the result 243 bytes long.
  const Case cases[] = {
      {std::string(300, 'a'), std::string(240, 'a'), "ASCII title"},
      {eacute, cut_eacute, "two-byte characters are kept whole"},
      {std::string(239, 'a') + "\U0001F600\U0001F600", std::string(239, 'a') + "\U0001F600",
       "a four-byte character at the limit"},
      {"short", "short", "a short title is kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    protocol::Activity record = item("id-1", ActivityKind::File, c.title, "in");
    // The extra parentheses are needed: without them the preprocessor would split the braced
    // initializer at its commas into several macro arguments. The state is spelled out because
    // item() starts a record as Running.
    EXPECT_EQ(record, (protocol::Activity{.id = "id-1",
                                          .kind = ActivityKind::File,
                                          .title = c.expected,
                                          .input = "in",
                                          .state = ActivityState::Running}));
  }
  // The input follows the larger text limit, not the title's 240 characters.
  EXPECT_EQ(item("i", ActivityKind::Tool, "t", std::string(70000, 'z')).input.size(),
            protocol::k_activity_text_limit);
}

// Each line gets the marker and one blank, and lines are joined without a final newline. Empty
// text gives no line at all, while "\n" gives one marked empty line, "+ ".
TEST(ActivityCommonTest, MarkLines) {
  struct Case {
    std::string_view text;
    std::string_view expected;
    std::string_view why;
  };
  const Case cases[] = {
      {"a\nb\n", "+ a\n+ b", "final newline adds no line"},
      {"a\nb", "+ a\n+ b", "final line without newline"},
      {"", "", "empty text has no lines"},
      {"a\r\nb\r\n", "+ a\n+ b", "carriage returns before newlines dropped"},
      {"a\rb", "+ a\rb", "a lone carriage return stays"},
      {"a\n\nb", "+ a\n+ \n+ b", "empty line in the middle"},
      {"\n", "+ ", "one empty line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(mark_lines("+", c.text), c.expected);
  }
}

// Running outranks Failed, and Failed outranks Completed. A group therefore shows a failure only
// when none of its agents is still running.
TEST(ActivityCommonTest, AgentsState) {
  struct Case {
    std::vector<std::string_view> statuses;
    ActivityState expected;
    std::string_view why;
  };
  // A status counts as finished only if it is a known word in any letter case, so an empty one
  // keeps the group Running. An empty list has nothing left to wait for and is Completed.
  const Case cases[] = {
      {{"Completed", "ERROR"}, ActivityState::Failed, "failure in any letter case"},
      {{"done", "running"}, ActivityState::Running, "one still running"},
      {{}, ActivityState::Completed, "no sub-agents"},
      {{""}, ActivityState::Running, "an empty status"},
      {{"failed", "running"}, ActivityState::Running, "running wins over a failure"},
      {{"cancelled", "canceled", "shutdown", "not_found"}, ActivityState::Failed, "all finished, one failed"},
      {{"finished", "closed"}, ActivityState::Completed, "all finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The explicit span selects the form of agents_state() that takes a list of statuses; the next
    // test calls the one that takes JSON.
    EXPECT_EQ(agents_state(std::span<const std::string_view>(c.statuses)), c.expected);
  }
  EXPECT_EQ(agent_state("interrupted"), ActivityState::Failed);
  EXPECT_EQ(agent_state("Stopped"), ActivityState::Completed);
  // "pending" is not among the finished words, so it counts as still running.
  EXPECT_EQ(agent_state("pending"), ActivityState::Running);
}

// Statuses come from the members of an object keyed by agent, and the keys themselves do not
// affect the result.
TEST(ActivityCommonTest, AgentsStateFromJson) {
  struct Case {
    std::string_view json;
    ActivityState expected;
    std::string_view why;
  };
  // Missing data means different things at the two levels. An agent without a usable status counts
  // as Running, but a value that is no object has no agents and gives Completed, even when it is
  // an array holding a failed status.
  const Case cases[] = {
      {R"({"a":{"status":"completed"},"b":{"status":"errored"}})", ActivityState::Failed, "one errored"},
      {R"({"a":{"status":"completed"},"b":{}})", ActivityState::Running, "a missing status is empty"},
      {R"({"a":{"status":3}})", ActivityState::Running, "a status of another type is empty"},
      {R"([{"status":"failed"}])", ActivityState::Completed, "not an object: no sub-agents"},
      {R"(null)", ActivityState::Completed, "absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(agents_state(test::agent_json(c.json)), c.expected);
  }
}

TEST(ActivityCommonTest, AStatusIsAnEventNotATimedRetry) {
  // The whole Effect is compared, so the right text wrapped in another kind of effect would not
  // pass.
  EXPECT_EQ(status("Working"), Effect::event(protocol::event::Status{"Working"}));
}

}  // namespace
}  // namespace engine::providers::activity

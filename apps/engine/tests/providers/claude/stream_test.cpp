// Reading Claude Code's conversation lines: streamed and whole answers,
// thinking, tool calls and their results, sub-agents.
#include <gtest/gtest.h>

#include "providers/claude/claude_support.h"

namespace engine::test {
namespace {

using protocol::ActivityState;
using protocol::event::Activity;
using protocol::event::Reasoning;
using protocol::event::Text;

// Feeds Claude Code's output lines to a driver and checks the events that come out. A
// message_start sets the id under which later deltas are reported; a whole assistant message
// brings its own id and replaces what was streamed under it. The last flag of a Text or Reasoning
// event is true for a piece to append and false for the full text. The final tests hold the
// shortcut receive_text to the result of the parsed way, and have it decline where it cannot give
// that result.
TEST(ClaudeStreamTest, DeltasAndTheWholeMessageMakeOneItem) {
  Fixture f;
  f.start();
  // Collected over all four lines, so that an extra or missing event on any of them shows.
  std::vector<Text> texts;
  for (std::string_view line : {
           R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m1"}}})",
           R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}}})",
           R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"lo"}}})",
           R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"Hello"}]}})",
       }) {
    for (const Text& text : events<Text>(f.feed(line)))
      texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<Text>{{"m1", "Hel", true}, {"m1", "lo", true}, {"m1", "Hello", false}}));
}

TEST(ClaudeStreamTest, WholeMessagesOfOneIdGrowWithoutRepeating) {
  Fixture f;
  f.start();
  auto text_of = [&](std::string_view body) {
    auto texts = events<Text>(f.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":")" +
                                     std::string(body) + R"("}]}})"));
    return texts.empty() ? std::string("<none>") : texts[0].text;
  };
  EXPECT_EQ(text_of("A"), "A");
  // A new text under a known id is added on a line of its own, and the event carries the whole of
  // it.
  EXPECT_EQ(text_of("B"), "A\nB");
  // The same part again changes nothing, yet the full text is still reported.
  EXPECT_EQ(text_of("B"), "A\nB");
  // This text begins with all that was gathered so far, "A\nB", so it takes its place instead of
  // being added a second time.
  EXPECT_EQ(text_of("A\\nB and more"), "A\nB and more");
}

TEST(ClaudeStreamTest, ThinkingIsNumberedPerMessage) {
  Fixture f;
  f.start();
  f.feed(R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m1"}}})");
  // The block has index 2 but becomes thinking 0: the number counts thinking blocks within the
  // message, not content blocks.
  auto start = events<Reasoning>(f.feed(
      R"({"type":"stream_event","index":2,"event":{"type":"content_block_start","index":2,"content_block":{"type":"thinking","thinking":""}}})"));
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0], (Reasoning{"m1:thinking:0", "", true}));
  // The delta names only index 2, so the driver must remember which thinking item that block
  // opened.
  auto delta = events<Reasoning>(f.feed(
      R"({"type":"stream_event","event":{"type":"content_block_delta","index":2,"delta":{"type":"thinking_delta","thinking":"hmm"}}})"));
  EXPECT_EQ(delta, (std::vector<Reasoning>{{"m1:thinking:0", "hmm", true}}));
  // In the whole message the thinking stands first in the list, and still it lands on the same id.
  // That lets it replace the streamed pieces instead of showing twice.
  auto whole = events<Reasoning>(
      f.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"thinking","thinking":"hmm."}]}})"));
  EXPECT_EQ(whole, (std::vector<Reasoning>{{"m1:thinking:0", "hmm.", false}}));
}

TEST(ClaudeStreamTest, UpdatesWrittenAsThinkingAreShownAsText) {
  Fixture f;
  f.start();
  // The first block of a message has no thinking before it from the same
  // message; the second does.
  Effects effects = f.feed(R"({"type":"assistant","message":{"id":"m1","model":"claude-opus-6","content":[
      {"type":"thinking","thinking":"first"},{"type":"thinking","thinking":"Checking files"},
      {"type":"tool_use","id":"t1","name":"Read","input":{"file_path":"/a"}}]}})");
  auto texts = events<Text>(effects);
  // Only the second thinking block turns into text, and it keeps its thinking id, m1:thinking:1.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], (Text{"m1:thinking:1", "Checking files", false}));

  // The same shape of message from a model below the version limit: its thinking stays thinking.
  Effects older = f.feed(R"({"type":"assistant","message":{"id":"m2","model":"claude-opus-4-7","content":[
      {"type":"thinking","thinking":"a"},{"type":"thinking","thinking":"b"},
      {"type":"tool_use","id":"t2","name":"Read","input":{}}]}})");
  EXPECT_TRUE(events<Text>(older).empty());

  // The second block holds only spaces, which would make an empty line in the chat.
  Effects blank = f.feed(R"({"type":"assistant","message":{"id":"m3","model":"claude-opus-6","content":[
      {"type":"thinking","thinking":"a"},{"type":"thinking","thinking":"  "},
      {"type":"tool_use","id":"t3","name":"Read","input":{}}]}})");
  EXPECT_EQ(events<Reasoning>(blank).size(), 2u) << "blank thinking still reports its reasoning";
  EXPECT_TRUE(events<Text>(blank).empty());
}

TEST(ClaudeStreamTest, StreamedToolInputIsReportedWhenTheBlockStops) {
  Fixture f;
  f.start();
  f.feed(R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m1"}}})");
  // The input is empty at this point; the activity is shown at once and its input follows later.
  Effects started = f.feed(R"({"type":"stream_event","event":{"type":"content_block_start","index":1,
      "content_block":{"type":"tool_use","id":"t1","name":"Bash","input":{}}}})");
  EXPECT_EQ(kinds(started), (std::vector<std::string>{"status:Using Bash", "activity"}));
  // {"command": alone is not valid JSON. Only together with the next piece does it become
  // {"command":"ls"}, so the pieces have to be kept per block until the stop.
  f.feed(R"({"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"command\":"}}})");
  f.feed(R"({"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"\"ls\"}"}}})");
  // The stop line carries nothing but the index, so the "ls" found here must come from the
  // gathered pieces.
  auto stopped = events<Activity>(f.feed(R"({"type":"stream_event","event":{"type":"content_block_stop","index":1}})"));
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_NE(stopped[0].activity.input.find("ls"), std::string::npos);
  // The first stop used up the block, so a second one for the same index has nothing to report.
  EXPECT_TRUE(f.feed(R"({"type":"stream_event","event":{"type":"content_block_stop","index":1}})").empty());
}

TEST(ClaudeStreamTest, ToolResultsSetStateAndOutput) {
  // A result normally completes the call. One marked async_launched leaves it running, as the work
  // goes on in the background, but is_error outweighs that mark. The output may come as a string
  // or as text blocks.
  struct Case {
    const char* result;
    ActivityState state;
    std::optional<std::string> output;
  } cases[] = {
      {R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"done"}]}})",
       ActivityState::Completed, "done"},
      {R"({"type":"user","tool_use_result":{"status":"async_launched"},"message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":[{"type":"text","text":"bg"}]}]}})",
       ActivityState::Running, "bg"},
      {R"({"type":"user","tool_use_result":{"status":"async_launched"},"message":{"content":[{"type":"tool_result","tool_use_id":"t1","is_error":true,"content":"no"}]}})",
       ActivityState::Failed, "no"},
  };
  for (const Case& c : cases) {
    // Each case needs a driver of its own, because the result changes the state of t1.
    Fixture f;
    f.start();
    f.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"x"}}]}})");
    auto results = events<Activity>(f.feed(c.result));
    ASSERT_EQ(results.size(), 1u) << c.result;
    EXPECT_EQ(results[0].activity.state, c.state);
    EXPECT_EQ(results[0].activity.output, c.output);
  }
  Fixture f;
  f.start();
  // A result for a call that was never seen makes no activity.
  EXPECT_TRUE(f.feed(R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"nobody"}]}})").empty());
}

TEST(ClaudeStreamTest, TodoListsBecomeTasks) {
  Fixture f;
  f.start();
  Effects empty = f.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"tool_use","id":"t1",
      "name":"TodoWrite","input":{"todos":[]}}]}})");
  auto tasks = events<protocol::event::Tasks>(empty);
  // An empty list must still send an event, or the desktop could not tell that the list is now
  // empty.
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_TRUE(tasks[0].items.empty());
}

TEST(ClaudeStreamTest, SubAgentToolCallsAreListedInTheirParent) {
  Fixture f;
  f.start();
  // The call belongs to agent1 through parent_tool_use_id, so it gets no activity of its own.
  constexpr std::string_view child =
      R"({"type":"assistant","parent_tool_use_id":"agent1","message":{"id":"c1","content":[{"type":"tool_use","id":"c-t1","name":"Bash","input":{"command":"ls"}}]}})";
  // The dropped line must also not be remembered as listed, since the same line is fed again below
  // and has to count as new.
  EXPECT_TRUE(f.feed(child).empty()) << "the parent is not known yet";
  f.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"tool_use","id":"agent1","name":"Task","input":{"description":"look"}}]}})");
  auto listed = events<Activity>(f.feed(child));
  ASSERT_EQ(listed.size(), 1u);
  // The event carries the parent's id; the child's call appears as a line in its output.
  EXPECT_EQ(listed[0].activity.id, "agent1");
  // Each listed call ends with a line break, so that the next one starts on its own line.
  EXPECT_TRUE(listed[0].activity.output && listed[0].activity.output->ends_with("\n"));
  EXPECT_TRUE(f.feed(child).empty()) << "an already listed call adds nothing";
}

TEST(ClaudeStreamTest, StopHookFeedbackIsAnActivity) {
  Fixture f;
  f.start();
  auto hook = events<Activity>(f.feed(
      R"({"type":"user","uuid":"u9","isMeta":true,"message":{"content":"Stop hook feedback:\n[check]: fix it"}})"));
  ASSERT_EQ(hook.size(), 1u);
  // The id is made from the line's uuid, as a hook has no tool call to take one from.
  EXPECT_EQ(hook[0].activity.id, "stop-hook-u9");
  EXPECT_EQ(hook[0].activity.output, "fix it");
  EXPECT_EQ(hook[0].activity.state, ActivityState::Completed);
}

TEST(ClaudeStreamTest, LinesOfNoTurnAreIgnored) {
  Fixture f;
  // Initialized but without start, so no turn is running. The last four lines would mean nothing
  // in a turn either: an unknown type, a type that is no string, and values that are not objects.
  f.driver->initialize({});
  for (std::string_view line : {
           R"({"type":"assistant","message":{"id":"m","content":[{"type":"text","text":"x"}]}})",
           R"({"type":"result","subtype":"success"})",
           R"({"type":"mystery"})",
           R"({"type":7})",
           R"([1,2])",
           R"("text")",
       })
    EXPECT_TRUE(f.feed(line).empty()) << line;
}


// Gives both twins the message id under which the deltas are reported.
constexpr std::string_view k_message_start =
    R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m1"}}})";
// Also the base of two damaged lines in the table: one with a letter added, one cut after 40
// characters, which ends inside an open string.
constexpr std::string_view k_plain_delta =
    R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}},"session_id":"s-1"})";

// Streamed text read straight from the line must be what the parsed line
// gives; every line the shortcut cannot be sure of takes the parsed way.
TEST(ClaudeStreamTest, TextDeltasReadFromTheLineMatchTheParsedLine) {
  // The flag direct says whether receive_text must read the line itself. False does not mean a bad
  // line, only that the shortcut has to leave it to the parser; a sub-agent's line, for one, is
  // perfectly valid.
  struct Case {
    std::string line;
    bool direct;
    const char* why;
  };
  // The declined rows mark out where a quick reading could differ from a parsed one: repeated
  // members, a lone surrogate, text after the value. When the shortcut learns a new form, its row
  // belongs here.
  const Case cases[] = {
      {std::string(k_plain_delta), true, "the plain delta"},
      {R"({"uuid":"u","parent_tool_use_id":null,"event":{"delta":{"text":"a\"b\u00e9\ud83d\ude00\n","type":"text_delta"},"index":3,"type":"content_block_delta"},"type":"stream_event"} )",
       true, "members in any order, escapes, a null parent, white space after"},
      {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":""}}})", true,
       "an empty delta"},
      {R"({"type":"stream_event","parent_tool_use_id":"t1","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"x"}}})",
       false, "a sub-agent's line"},
      {R"({"type":"stream_event","type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"x"}}})",
       false, "a repeated member"},
      {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"x","text":"y"}}})",
       false, "a repeated text"},
      {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"thinking_delta","thinking":"x"}}})",
       false, "thinking"},
      {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":5}}})", false,
       "a text that is not a string"},
      {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta"}}})", false,
       "no text"},
      {R"({"type":"stream_event","event":{"type":"content_block_start","delta":{"type":"text_delta","text":"x"}}})",
       false, "another stream event"},
      {R"({"type":"assistant","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"x"}}})", false,
       "another line type"},
      {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"\ud800"}}})",
       false, "a lone surrogate, which the parsed way repairs"},
      {std::string(k_plain_delta) + "x", false, "text after the value"},
      {std::string(k_plain_delta).substr(0, 40), false, "a cut line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Two drivers in the same state, as one driver reading the line twice would meet its own
    // changes the second time.
    Fixture direct;
    Fixture parsed;
    for (Fixture* f : {&direct, &parsed}) {
      f->start();
      f->feed(k_message_start);
    }
    std::optional<providers::Reading> read = direct.driver->receive_text(c.line);
    // Both directions count: taking a line it should leave is as much a failure as declining the
    // plain delta.
    EXPECT_EQ(read.has_value(), c.direct);
    // A declined line has no direct result to compare, and a wrongly taken one has already failed
    // above.
    if (!read || !c.direct)
      continue;
    // The layers are opened one at a time: the optional, the reading, and the value within it.
    // Each must hold before the comparison may reach through all three.
    ASSERT_TRUE(*read);
    ASSERT_TRUE(**read);
    EXPECT_EQ(***read, parsed.feed(c.line));
  }
}

TEST(ClaudeStreamTest, TextDeltasOutsideARunningTurnTakeTheParsedWay) {
  Fixture idle;
  EXPECT_FALSE(idle.driver->receive_text(k_plain_delta)) << "not started";

  Fixture woken;
  woken.start();
  // This ends the turn but keeps the session, so the next delta arrives between turns.
  woken.feed(R"({"type":"result","subtype":"success","is_error":false,"result":"done"})");
  std::optional<providers::Reading> read = woken.driver->receive_text(k_plain_delta);
  // Answering here would deliver the text without the "woke" event that has to come first.
  EXPECT_FALSE(read) << "a delta between turns wakes the chat, which only the parsed way does";
  // The declined attempt must have left the driver as it was, for the same line now goes the
  // parsed way and wakes the chat.
  EXPECT_EQ(kinds(woken.feed(k_plain_delta)).front(), "woke");
}

}  // namespace
}  // namespace engine::test

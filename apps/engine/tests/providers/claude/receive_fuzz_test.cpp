// Random lines through the driver: whatever Claude Code prints, reading
// never crashes, never throws, and a failure is always one of the driver's
// own messages.
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "engine/providers/adapter.h"
#include "providers/claude/claude_support.h"
#include "support/json_mutation.h"

namespace engine::test {
namespace {

// Two seeded runs push hand-written lines, whole or mangled, through the driver. The first wraps
// it in an Adapter and mixes reading with random user actions, judging only what a failed reading
// says. The second feeds one stream to twin drivers, one trying the text shortcut and one reading
// parsed JSON, and compares their answers. In both, initialize comes before the first line, and
// one driver lives through many lines, so later lines meet the state left by earlier ones.
const std::vector<std::string> k_claude_seeds = {
    R"({"type":"control_response","response":{"subtype":"success","request_id":"tavrolith-init","response":{"commands":["a"]}}})",
    R"({"type":"system","subtype":"init","session_id":"s","model":"claude-opus-6","permissionMode":"default"})",
    R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m1","usage":{"input_tokens":3}}}})",
    R"({"type":"stream_event","event":{"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"t1","name":"Bash"}}})",
    R"({"type":"stream_event","event":{"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"a\":"}}})",
    R"({"type":"stream_event","event":{"type":"content_block_stop","index":1}})",
    R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}}})",
    R"({"type":"assistant","uuid":"u2","message":{"id":"m1","model":"claude-opus-6","content":[{"type":"thinking","thinking":"x"},{"type":"text","text":"Hi"},{"type":"tool_use","id":"t2","name":"Task","input":{"description":"d"}}]}})",
    R"({"type":"assistant","parent_tool_use_id":"t2","message":{"content":[{"type":"tool_use","id":"c1","name":"Read","input":{}}]}})",
    R"({"type":"user","uuid":"u3","message":{"content":[{"type":"tool_result","tool_use_id":"t2","content":[{"type":"text","text":"r"}]}]}})",
    R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"AskUserQuestion","input":{"questions":[{"question":"Q"}]}}})",
    R"({"type":"control_request","request_id":"r2","request":{"subtype":"can_use_tool","tool_name":"Edit","input":{"file_path":"/a","old_string":"a","new_string":"b"},"permission_suggestions":[{"type":"addRules","rules":[{}],"behavior":"allow","destination":"userSettings"}]}})",
    R"({"type":"control_cancel_request","request_id":"r1"})",
    R"({"type":"system","subtype":"task_started","task_id":"k","tool_use_id":"t2","is_backgrounded":true,"task_type":"local_agent"})",
    R"({"type":"system","subtype":"background_tasks_changed","tasks":[{"task_id":"k"}]})",
    R"({"type":"system","subtype":"session_state_changed","state":"running"})",
    R"({"type":"rate_limit_event","rate_limit_info":{"status":"rejected","resetsAt":5}})",
    R"({"type":"command_lifecycle","command_uuid":"00000001-0000-4000-8000-000000000001","state":"refused"})",
    R"({"type":"result","subtype":"success","is_error":false,"usage":{"input_tokens":1},"modelUsage":{},"user_message_uuids":["x"],"origin":{"kind":"task"}})",
    R"({"type":"control_response","response":{"subtype":"success","request_id":"tavrolith-context","response":{"categories":[{"kind":"used","name":"a","tokens":1}]}}})",
};

// The first two messages already pass through the "Claude" prefix accepted below; the third does
// not start with it and passes only because it is listed here.
const std::set<std::string> k_own_errors = {
    "Claude opened a different session instead of resuming this conversation's, so the turn was stopped.",
    "Claude initialization failed",
    "This conversation already has an active request.",
};

TEST(ClaudeReceiveFuzzTest, RandomLinesNeverBreakTheDriver) {
  // A fixed seed, so that a failing round comes back when the same build is run again.
  std::mt19937 random(20261216);
  for (int round = 0; round < 300; ++round) {
    // Every third round passes the session id "s", the one the init seed reports; a mangled init
    // line can then disagree with it. The clock handed in stands still, so time moves only through
    // the poll below.
    providers::Adapter adapter(protocol::Provider::Claude,
                               std::make_unique<Claude>(1, round % 3 == 0 ? std::optional<std::string>("s") : std::nullopt,
                                                        protocol::SessionOptions{}, [] { return runtime::Instant{}; }));
    adapter.initialize(attachments::Prompt{"go", {}, {}});
    for (int step = 0; step < 40; ++step) {
      const std::string& seed = k_claude_seeds[random() % k_claude_seeds.size()];
      // About a third of the lines go in unmangled. They carry the driver into deeper states, such
      // as an open request r1, which mangled lines alone would seldom reach.
      std::string line = random() % 3 == 0 ? seed : mutate_json(seed, random, k_claude_seeds);
      providers::Reading reading = adapter.receive_line(line);
      if (!reading) {
        // The prefix test also lets through messages with variable text after "Claude", which a
        // fixed set could not list.
        EXPECT_TRUE(k_own_errors.contains(reading.error().message) || reading.error().message.starts_with("Claude"))
            << reading.error().message;
        // A failed reading ends the round; the next one starts with a new adapter.
        break;
      }
      // Cases 0 to 5 act as the user or the clock would, while 6 and 7 just read on. Results are
      // thrown away, since a refusal is a normal outcome here: the request may not be open, or no
      // turn may be running.
      switch (random() % 8) {
        case 0:
          (void)adapter.steer(random() % 4, attachments::Prompt{"s", {}, {}});
          break;
        // The ids are those of the two can_use_tool seeds, and "Q" is the question asked in r1, so
        // some of these answers meet a request that is really open.
        case 1:
          (void)adapter.respond(random() % 2 ? "r1" : "r2", random() % 2, random() % 2, {{"Q", {"a"}}});
          break;
        case 2:
          (void)adapter.approval_rule("r2", random() % 2);
          break;
        // The time is drawn anew for each poll, from 0 to 39 seconds after the start, so it can
        // also run backwards between polls.
        case 3:
          (void)adapter.driver().poll(runtime::Instant{} + std::chrono::seconds(random() % 40));
          break;
        case 4:
          (void)adapter.begin(attachments::Prompt{"again", {}, {}});
          break;
        case 5:
          // Stopping is kept rare, 1 step in 32, so that most of a round's 40 steps are not spent
          // on a stopped turn.
          if (random() % 4 == 0)
            (void)adapter.stop();
          break;
        default:
          break;
      }
    }
  }
}

// Streamed text lines, mangled: whenever the driver reads one straight from
// its text, a twin driver reading the parsed line answers the same.
TEST(ClaudeReceiveFuzzTest, TextReadFromTheLineAgreesWithTheParsedLine) {
  // The message_start seed changes the message id between deltas, so the shortcut has to follow
  // state set by lines that went the parsed way.
  const std::vector<std::string> seeds = {
      R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}},"session_id":"s","parent_tool_use_id":null})",
      R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"a\u00e9\"b"}}})",
      R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m2"}}})",
  };
  std::mt19937 random(20261217);
  // Brings a driver to the point where a session has begun. Both twins must come from here, as any
  // difference at the start would show up later as a false mismatch.
  auto make = [] {
    auto driver = std::make_unique<Claude>(1, std::nullopt, protocol::SessionOptions{}, [] { return runtime::Instant{}; });
    driver->initialize(attachments::Prompt{"go", {}, {}});
    for (std::string_view line :
         {R"({"type":"control_response","response":{"subtype":"success","request_id":"tavrolith-init","response":{}}})",
          R"({"type":"system","subtype":"init","session_id":"s","model":"claude-opus-6"})"})
      (void)driver->receive(json::parse(line).value());
    return driver;
  };
  std::unique_ptr<Claude> direct = make();
  std::unique_ptr<Claude> parsed = make();
  int taken = 0;
  for (int step = 0; step < 3000; ++step) {
    const std::string& seed = seeds[random() % seeds.size()];
    std::string line = random() % 4 == 0 ? seed : mutate_json(seed, random, seeds);
    Result<json::Value> tree = json::parse(line);
    // Only the direct twin is offered the raw text; an empty optional means that it declined the
    // line.
    std::optional<providers::Reading> read = direct->receive_text(line);
    if (!read) {
      // Both take the parsed way, so that they stay twins.
      if (tree) {
        (void)direct->receive(*tree);
        (void)parsed->receive(std::move(*tree));
      }
      // A line that was declined and does not parse reaches neither twin.
      continue;
    }
    ++taken;
    // This has to stop the test, because the tree is dereferenced on the next line.
    ASSERT_TRUE(tree) << "read straight from a line that does not parse: " << line;
    providers::Reading expected = parsed->receive(std::move(*tree));
    ASSERT_TRUE(*read && expected) << line;
    // Compares the effects inside the two readings, not merely that both succeeded.
    EXPECT_EQ(**read, *expected) << line;
  }
  // Without this, a shortcut that declined everything would pass. Unmangled deltas alone come to
  // about 3000 / 4 * 2 / 3 = 500 lines, so 300 leaves room for chance.
  EXPECT_GT(taken, 300) << "the shortcut was hardly ever taken";
}

}  // namespace
}  // namespace engine::test

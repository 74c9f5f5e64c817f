// Random lines through the Codex driver: whatever Codex prints, reading never
// crashes or throws, a failure is always one of the driver's own messages,
// and a delta read straight from its line answers as the parsed line would.
#include <random>

#include <gtest/gtest.h>

#include "engine/providers/adapter.h"
#include "providers/codex/codex_support.h"
#include "support/json_mutation.h"

namespace engine::test {
namespace {

// These are the raw material of the first test: replies, notifications and requests from Codex.
// The replies use ids 1 to 3, the ids of the driver's opening requests, so lines left whole can
// carry a chat forward into a running turn.
const std::vector<std::string> k_codex_seeds = {
    R"({"id":1,"result":{"userAgent":"x"}})",
    R"({"id":2,"result":{"thread":{"id":"thread-1"},"model":"m","reasoningEffort":"low"}})",
    R"({"id":2,"error":{"code":1,"message":"thread is archived"}})",
    R"({"id":3,"result":{"turn":{"id":"turn-1"}}})",
    R"({"method":"turn/started","params":{"threadId":"thread-1","turn":{"id":"turn-1"}}})",
    R"({"method":"item/started","params":{"threadId":"thread-1","turnId":"turn-1","item":{"type":"commandExecution","id":"c","command":"ls"}}})",
    R"({"method":"item/commandExecution/outputDelta","params":{"itemId":"c","delta":"out"}})",
    R"({"method":"item/completed","params":{"item":{"type":"collabAgentToolCall","id":"k","receiverThreadIds":["a"],"agentsStates":{"a":{"status":"running"}}}}})",
    R"({"method":"turn/completed","params":{"threadId":"a","turn":{"id":"x","status":"failed"}}})",
    R"({"method":"item/agentMessage/delta","params":{"threadId":"thread-1","turnId":"turn-1","itemId":"m","delta":"Hi"}})",
    R"({"method":"item/reasoning/summaryPartAdded","params":{"itemId":"r","summaryIndex":2}})",
    R"({"method":"item/commandExecution/requestApproval","id":7,"params":{"threadId":"thread-1","availableDecisions":["accept","cancel"],"proposedExecpolicyAmendment":["ls"]}})",
    R"({"method":"item/tool/requestUserInput","id":"q","params":{"questions":[{"id":"a","question":"Q","options":[{"label":"x"}]}]}})",
    R"({"method":"mcpServer/elicitation/request","id":8,"params":{"mode":"form","requestedSchema":{"type":"object","properties":{"c":{"type":"boolean"}}}}})",
    R"({"method":"serverRequest/resolved","params":{"requestId":7}})",
    R"({"method":"error","params":{"error":{"message":"{\"error\":{\"message\":\"inner\"}}","codexErrorInfo":{"usageLimitExceeded":{"httpStatusCode":429}}},"willRetry":false}})",
    R"({"method":"account/rateLimits/updated","params":{"rateLimits":{"primary":{"usedPercent":100,"resetsAt":9}}}})",
    R"({"method":"turn/plan/updated","params":{"plan":[{"step":"a","status":"completed"}]}})",
    R"({"method":"currentTime/read","id":9})",
    R"({"method":"turn/completed","params":{"threadId":"thread-1","turn":{"id":"turn-1","status":"completed"}}})",
};

TEST(CodexReceiveFuzzTest, RandomLinesNeverBreakTheDriver) {
  // The fixed seed gives the same lines and calls on every run, so a failure can be repeated.
  std::mt19937 random(20261218);
  for (int round = 0; round < 300; ++round) {
    // Every third round resumes thread-1, so opening an existing conversation is tried as well as
    // starting a new one.
    std::optional<std::string> resume = round % 3 == 0 ? std::optional<std::string>("thread-1") : std::nullopt;
    // The driver's clock stands still at the zero instant. Time moves only through the poll below,
    // which keeps the rounds independent of the machine's speed.
    providers::Adapter adapter(protocol::Provider::Codex,
                               std::make_unique<Codex>("/p", resume, 1, protocol::SessionOptions{},
                                                       [] { return runtime::Instant{}; }));
    adapter.initialize(prompt("go"));
    for (int step = 0; step < 40; ++step) {
      const std::string& seed = k_codex_seeds[random() % k_codex_seeds.size()];
      // About a third of the lines go in unchanged. If each one were mangled, few rounds would get
      // through the opening replies to the states behind them.
      std::string line = random() % 3 == 0 ? seed : mutate_json(seed, random, k_codex_seeds);
      providers::Reading reading = adapter.receive_line(line);
      // A failed reading ends the round, as the adapter is not used after an error. "thread is
      // archived" is allowed because it is the text of the seed that refuses request 2.
      if (!reading) {
        EXPECT_TRUE(reading.error().message.starts_with("Codex") ||
                    reading.error().message.starts_with("Invalid Codex protocol output") ||
                    reading.error().message == "thread is archived" ||
                    reading.error().message == "This conversation already has an active request.")
            << reading.error().message;
        break;
      }
      // Values 0 to 5 make a call between two lines and the other two make none. The results are
      // dropped on purpose: a refusal is a fine answer here, and only a crash or an exception
      // would count.
      switch (random() % 8) {
        case 0:
          (void)adapter.steer(random() % 4, prompt("s"));
          break;
        // Request ids are given as raw JSON, so the number 7 has no quotes and the string "q"
        // keeps them, as in the seeds.
        case 1:
          (void)adapter.respond(random() % 2 ? "7" : R"("q")", random() % 2, random() % 2, {{"a", {"x"}}});
          break;
        case 2:
          (void)adapter.approval_rule("7", random() % 2);
          break;
        // The polled time lies 0 to 39 seconds after the driver's clock, so it falls on both sides
        // of the 30-second limit for starting a turn. It may also go back from one poll to the
        // next.
        case 3:
          (void)adapter.driver().poll(runtime::Instant{} + std::chrono::seconds(random() % 40));
          break;
        case 4:
          (void)adapter.begin(prompt("again"));
          break;
        // Stopping happens in about one step of 32, so that many rounds run on for a while before
        // a stop.
        case 5:
          if (random() % 4 == 0)
            (void)adapter.stop();
          break;
        default:
          break;
      }
    }
  }
}

// Message deltas, mangled: whenever the driver reads one straight from its
// text, a twin driver reading the parsed line answers the same.
TEST(CodexReceiveFuzzTest, DeltasReadFromTheLineAgreeWithTheParsedLine) {
  // Besides plain deltas there are escapes, a foreign thread, a wrong turn, a plan delta and the
  // turn's end. The last one makes both drivers pass through the state between turns.
  const std::vector<std::string> seeds = {
      R"({"method":"item/agentMessage/delta","params":{"threadId":"thread-1","turnId":"turn-1","itemId":"m","delta":"Hi"},"emittedAtMs":5})",
      R"({"method":"item/agentMessage/delta","params":{"itemId":"m","textDelta":"a\u00e9\"b"}})",
      R"({"method":"item/agentMessage/delta","params":{"threadId":"other","itemId":"m","delta":"x"}})",
      R"({"method":"item/agentMessage/delta","params":{"turnId":"turn-0","itemId":"m","delta":"x"}})",
      R"({"method":"item/plan/delta","params":{"itemId":"p","delta":"x"}})",
      R"({"method":"turn/completed","params":{"turn":{"id":"turn-1","status":"completed"}}})",
  };
  std::mt19937 random(20261219);
  // Both twins are built the same way and must see the same history, or a difference in state
  // would look like a difference in reading.
  auto make = [] {
    auto f = std::make_unique<CodexFixture>();
    f->confirm();
    return f;
  };
  std::unique_ptr<CodexFixture> direct = make();
  std::unique_ptr<CodexFixture> parsed = make();
  int taken = 0;
  for (int step = 0; step < 3000; ++step) {
    // A turn that ended gives way to the next one, in both twins.
    if (!direct->driver->running()) {
      ASSERT_TRUE(direct->driver->begin(prompt("next")));
      ASSERT_TRUE(parsed->driver->begin(prompt("next")));
    }
    const std::string& seed = seeds[random() % seeds.size()];
    std::string line = random() % 4 == 0 ? seed : mutate_json(seed, random, seeds);
    // The line is parsed whether or not the shortcut takes it, because the tree is needed in both
    // branches.
    Result<json::Value> tree = json::parse(line);
    std::optional<providers::Reading> read = direct->driver->receive_text(line);
    if (!read) {
      // A line the shortcut declines goes to both twins as a tree, the direct one first since the
      // second call moves the tree away. A line that does not parse goes to neither, so they stay
      // in step.
      if (tree) {
        (void)direct->driver->receive(*tree);
        (void)parsed->driver->receive(std::move(*tree));
      }
      continue;
    }
    ++taken;
    ASSERT_TRUE(tree) << "read straight from a line that does not parse: " << line;
    providers::Reading expected = parsed->driver->receive(std::move(*tree));
    // The layers are checked from the outside in: both readings succeeded, both hold a result, and
    // then the results themselves are compared.
    ASSERT_TRUE(*read && expected) << line;
    ASSERT_TRUE(**read && *expected) << line;
    EXPECT_EQ(***read, **expected) << line;
  }
  // Without this floor the test could pass while comparing almost nothing, should the shortcut
  // stop taking lines.
  EXPECT_GT(taken, 300) << "the shortcut was hardly ever taken";
}

}  // namespace
}  // namespace engine::test

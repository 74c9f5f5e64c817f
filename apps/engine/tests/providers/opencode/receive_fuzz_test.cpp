// Random lines through the OpenCode driver: whatever the bridge writes, and
// whatever the user does meanwhile, reading never crashes or throws, a
// failure is always one of the driver's own messages, a turn that ends ends
// once, and no request outlives its turn.
#include <random>

#include <gtest/gtest.h>

#include "engine/providers/adapter.h"
#include "providers/opencode/opencode_support.h"
#include "support/json_mutation.h"

namespace engine::test {
namespace {

// Lines as the bridge writes them; call results name calls 1 to 12.
const std::vector<std::string> k_opencode_seeds = {
    R"({"transport":"ready"})",
    R"({"transport":"lost"})",
    R"({"transport":"reconnected"})",
    R"({"transport":"failed","error":"gone"})",
    R"({"transport":"http","id":1,"status":200,"body":[{"id":"build","permissions":[{"action":"bash","resource":"*","effect":"deny"}]}]})",
    R"({"transport":"http","id":2,"status":200,"body":{"id":"ses_root","agent":"build","model":{"id":"m","providerID":"p"}}})",
    R"({"transport":"http","id":3,"status":200,"body":{"id":"in_1"}})",
    R"({"transport":"http","id":4,"status":500,"body":{"_tag":"FormAlreadySettledError","message":"x"}})",
    R"({"transport":"http","id":5,"status":200,"body":{"ses_root":{"type":"busy"},"kid":{}}})",
    R"({"transport":"http","id":6,"status":200,"body":[{"type":"idle","outcome":"failed"},{"type":"user","id":"in_1"}]})",
    R"({"transport":"http","id":7,"error":"no answer in time"})",
    R"({"transport":"http","id":8,"status":200,"body":[{"id":"p9","sessionID":"ses_root","action":"bash"}]})",
    R"({"transport":"http","id":9,"status":200,"body":{"id":"kid","parentID":"ses_root"}})",
    R"({"transport":"http","id":12,"status":-1,"body":"text"})",
    R"({"transport":"event","event":{"type":"session.inbox.delivered","data":{"sessionID":"ses_root","inboxID":"in_1"}}})",
    R"({"transport":"event","event":{"type":"session.execution.started","data":{"sessionID":"ses_root"}}})",
    R"({"transport":"event","event":{"type":"session.text.delta","data":{"sessionID":"ses_root","assistantMessageID":"m","ordinal":1e300,"delta":"Hi"}}})",
    R"({"transport":"event","event":{"type":"session.reasoning.ended","data":{"sessionID":"ses_root","assistantMessageID":"m","text":"x"}}})",
    R"({"transport":"event","event":{"type":"session.step.ended","data":{"sessionID":"ses_root","tokens":{"input":1e40,"output":-5,"cache":{"read":1e308}}}}})",
    R"({"transport":"event","event":{"type":"session.usage.updated","data":{"sessionID":"ses_root","cost":1e308,"tokens":{"input":1e40}}}})",
    R"({"transport":"event","event":{"type":"session.retry.scheduled","data":{"sessionID":"ses_root","attempt":1e30,"error":"busy"}}})",
    R"({"transport":"event","event":{"type":"session.tool.input.started","data":{"sessionID":"ses_root","id":"t","name":"task"}}})",
    R"({"transport":"event","event":{"type":"session.tool.called","data":{"sessionID":"ses_root","id":"t","input":{"todos":[{"content":"a"}]}}}})",
    R"({"transport":"event","event":{"type":"session.tool.success","data":{"sessionID":"ses_root","id":"t","metadata":{"sessionID":"kid","status":"running","exit":1e300}}}})",
    R"({"transport":"event","event":{"type":"session.tool.failed","data":{"sessionID":"ses_root","id":"t","error":{"type":"aborted"}}}})",
    R"({"transport":"event","event":{"type":"session.created","data":{"sessionID":"kid","parentID":"ses_root"}}})",
    R"({"transport":"event","event":{"type":"session.created","data":{"sessionID":"loop","parentID":"loop"}}})",
    R"({"transport":"event","event":{"type":"permission.asked","data":{"id":"p1","sessionID":"kid","action":"bash","resources":["ls"],"save":["*"],"source":{"id":"t"}}}})",
    R"({"transport":"event","event":{"type":"permission.asked","data":{"id":"p2","sessionID":"far","action":"edit"}}})",
    R"({"transport":"event","event":{"type":"form.created","data":{"form":{"id":"f1","sessionID":"ses_root","fields":[{"key":"k","type":"integer"}]}}}})",
    R"({"transport":"event","event":{"type":"permission.replied","data":{"requestID":"p1"}}})",
    R"({"transport":"event","event":{"type":"session.execution.succeeded","data":{"sessionID":"kid"}}})",
    R"({"transport":"event","event":{"type":"session.step.failed","data":{"sessionID":"ses_root","error":{"type":"provider.quota","resetsAt":1e308,"retryAfterMs":-1e308}}}})",
    R"({"transport":"event","event":{"type":"session.execution.failed","data":{"sessionID":"ses_root","error":{"message":"You've hit your limit · x","status":402}}}})",
    R"({"transport":"event","event":{"type":"session.execution.succeeded","data":{"sessionID":"ses_root"}}})",
};

// The driver's own failures name OpenCode; a "failed" line of the bridge
// passes its own text on.
bool driver_message(const std::string& message, const std::string& line) {
  // The search runs on the raw text of the line, since a mutated line may no longer parse as JSON.
  // It matches the word anywhere, so a session.step.failed event or an outcome of "failed" gets
  // the same allowance as a bridge failure.
  return message.starts_with("OpenCode") || line.find("failed") != std::string::npos;
}

// Up to 300 rounds of 60 lines, 18,000 in all, each round with its own driver. A round stops early
// at the first failed reading.
TEST(OpenCodeReceiveFuzzTest, RandomLinesNeverBreakTheDriver) {
  // The fixed seed makes a failing run repeatable. Adding, removing or reordering a draw anywhere
  // below changes all later rounds, so a line that once failed is better kept as a seed than found
  // again by its round number.
  std::mt19937 random(20261217);
  for (int round = 0; round < 300; ++round) {
    // Resuming follows round % 3 and full access round % 2, so six rounds cover all four pairings:
    // round 0 resumes with the default permission, 1 has full access alone, 2 has neither and 3
    // has both.
    std::optional<std::string> resume = round % 3 == 0 ? std::optional<std::string>("ses_root") : std::nullopt;
    protocol::SessionOptions options;
    if (round % 2)
      options.permission = protocol::Permission::FullAccess;
    // The driver's clock reads this variable by reference, so it must be declared before the
    // adapter: locals are destroyed in reverse order, and the clock then stays valid for as long
    // as the driver lives.
    runtime::Instant now = runtime::Instant(std::chrono::hours(1));
    auto owned = std::make_unique<OpenCode>("/p", resume, 1, options, [&now] { return now; }, [] { return k_wall; });
    // Taken before ownership moves to the adapter. Moving the unique_ptr leaves the object where
    // it is, so the reference still reaches the driver for the busy and pending checks below.
    OpenCode& driver = *owned;
    providers::Adapter adapter(protocol::Provider::Opencode, std::move(owned));
    // The first prompt is given before any line arrives, so a later "ready" finds a turn waiting
    // to be sent.
    adapter.initialize(prompt("go"));
    for (int step = 0; step < 60; ++step) {
      const std::string& seed = k_opencode_seeds[random() % k_opencode_seeds.size()];
      // About a third of the lines go in unchanged, so that some rounds get past the opening calls
      // into a running turn. The rest are mutated, with the whole seed list handed to the mutator.
      std::string line = random() % 3 == 0 ? seed : mutate_json(seed, random, k_opencode_seeds);
      providers::Reading reading = adapter.receive_line(line);
      // A failed reading ends the round: its message is checked, and this driver gets no further
      // lines.
      if (!reading) {
        EXPECT_TRUE(driver_message(reading.error().message, line)) << reading.error().message;
        break;
      }
      // A reading has three outcomes: an error, success without effects, and success with effects.
      // The error is gone by here, so the inner test tells the other two apart, and a line without
      // effects counts as zero.
      std::size_t dones = 0;
      if (*reading)
        dones = events<protocol::event::Done>(**reading).size();
      // The limit is per line and not per round, because begin() below can start another turn that
      // ends in its own right.
      EXPECT_LE(dones, 1u) << line;
      if (dones == 1) {
        EXPECT_FALSE(driver.busy());
        EXPECT_TRUE(driver.pending().empty()) << "every request is answered when its turn ends";
      }
      // Time moves on by 0 to 2999 ms per step and never backwards. It moves before the action is
      // chosen, so poll() receives the same instant that the driver's clock reports.
      now += std::chrono::milliseconds(random() % 3000);
      // Values 5 to 7 do nothing, so in three steps of eight the next line follows directly. The
      // results are dropped because a refusal is a valid answer here; what matters is that the
      // calls return.
      switch (random() % 8) {
        case 0:
          (void)adapter.steer(random() % 4, prompt("s"));
          break;
        // The ids are those of the permission and form seeds, so some answers meet a request that
        // is really pending. "12" suits the integer field "k" of form f1.
        case 1:
          (void)adapter.respond(random() % 2 ? "p1" : "f1", random() % 2, random() % 2, {{"k", {"12"}}});
          break;
        case 2:
          (void)adapter.driver().poll(now);
          break;
        case 3:
          (void)adapter.begin(prompt("again"));
          break;
        // One step in 32 stops the turn, about two per full round; more would leave few turns to
        // reach their natural end.
        case 4:
          if (random() % 4 == 0)
            (void)adapter.stop();
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace
}  // namespace engine::test

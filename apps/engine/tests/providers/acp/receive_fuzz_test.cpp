// Random lines through the ACP driver: whatever the agent prints, reading
// never crashes or throws, and a failure always carries a text for the user.
#include <random>

#include <gtest/gtest.h>

#include "engine/providers/adapter.h"
#include "providers/acp/acp_support.h"
#include "support/json_mutation.h"

namespace engine::test {
namespace {

// Each seed is one complete line from an agent. Ids 1 to 4 are replies to requests of the driver's
// own, the other ids are requests the agent puts, and lines without an id are notifications. The
// list also serves as material for the mutations, so a new message form added here is tried both
// whole and in pieces.
const std::vector<std::string> k_acp_seeds = {
    R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1,"agentInfo":{"name":"omp"}}})",
    R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s1","configOptions":[{"id":"mode","currentValue":"agent","options":[{"value":"ask"}]},{"id":"model","currentValue":"m"}],"modes":{"currentModeId":"plan"}}})",
    R"({"jsonrpc":"2.0","id":2,"error":{"code":-32002,"message":"ACP session not found","data":{"code":"FS_NOT_FOUND"}}})",
    R"({"jsonrpc":"2.0","id":3,"result":{"configOptions":[]}})",
    R"({"jsonrpc":"2.0","id":4,"result":{"stopReason":"end_turn","_meta":{"cancellationCategory":"HookDenied"}}})",
    R"({"jsonrpc":"2.0","id":4,"error":{"code":1,"message":"Cloud Code Assist API error (429): {\"error\":{\"message\":\"q\"}}"}})",
    R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s1","update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"Hi"}}}})",
    R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s1","update":{"sessionUpdate":"tool_call","toolCallId":"t","kind":"execute","rawInput":{"command":"ls"},"status":"in_progress"}}})",
    R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s1","update":{"sessionUpdate":"tool_call_update","toolCallId":"t","status":"completed","content":[{"type":"content","content":{"type":"text","text":"x"}}]}}})",
    R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s1","update":{"sessionUpdate":"plan","entries":[{"content":"a","status":"in_progress"}]}}})",
    R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s1","update":{"sessionUpdate":"usage_update","used":5,"size":10}}})",
    R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s1","update":{"sessionUpdate":"current_mode_update","currentModeId":"ask"}}})",
    R"({"jsonrpc":"2.0","method":"_example.test/session/update","params":{"sessionId":"s1","update":{"sessionUpdate":"turn_completed","prompt_id":"tvr-1-1","stop_reason":"error","usage":{"inputTokens":1}}}})",
    R"({"jsonrpc":"2.0","method":"example.test/session/prompt_complete","params":{"sessionId":"s1","promptId":"tvr-1-1","stopReason":"cancelled"}})",
    R"({"jsonrpc":"2.0","id":9,"method":"session/request_permission","params":{"sessionId":"s1"}})",
    R"({"jsonrpc":"2.0","method":"$/cancel_request","params":{"requestId":9}})",
    R"({"jsonrpc":"2.0","id":9,"method":"session/request_permission","params":{"options":[{"optionId":"a","name":"A","kind":"allow_once"},{"optionId":"b","kind":"allow_always","_meta":{"agy.security.warning":{"title":"t","message":"m"}}},{"optionId":"allow-edits-session","kind":"reject_once"}],"toolCall":{"toolCallId":"interaction_1","title":"T","kind":"edit","content":[{"type":"diff","path":"p"}]}}})",
    R"({"jsonrpc":"2.0","id":"q","method":"cursor/ask_question","params":{"title":"t","questions":[{"id":"x","prompt":"p","allowMultiple":true,"options":[{"id":"o","label":"L"}]}]}})",
    R"({"jsonrpc":"2.0","id":10,"method":"_example.test/ask_user_question","params":{"params":{"questions":[{"question":"Q","options":["a"]}]}}})",
    R"({"jsonrpc":"2.0","id":11,"method":"example.test/exit_plan_mode","params":{"planContent":"P","toolCallId":"t"}})",
    R"({"jsonrpc":"2.0","id":12,"method":"cursor/create_plan","params":{"plan":"P","overview":"O"}})",
    R"({"jsonrpc":"2.0","id":13,"method":"elicitation/create","params":{"message":"Allow tool: edit\nContent: x","requestedSchema":{"properties":{"value":{"enum":["Approve","Approve for this session"]}}}}})",
    R"({"jsonrpc":"2.0","id":14,"method":"elicitation/create","params":{"message":"Approve plan x\n\ny","requestedSchema":{"properties":{"value":{"oneOf":[{"const":"Approve and execute"}]}}}}})",
    R"({"jsonrpc":"2.0","id":15,"method":"elicitation/create","params":{"message":"F","requestedSchema":{"properties":{"n":{"type":"number"},"c":{"type":"array","items":{"type":"boolean"}},"c__other":{}}}}})",
};

// The keys under which the requests above wait, and answers for them.
const std::vector<std::string> k_keys = {"9", "\"q\"", "10", "11", "13", "14", "15", "7"};
// The ids match questions in the seeds: "choice" for a permission shown as a question, "x" for
// Cursor's, "Q" for Grok Build's, "n" and "c" for the number and the list of booleans in the form.
// Among the values are a number with spaces, sign and exponent, an infinite one, and texts that
// are no valid choice.
const std::vector<providers::Answers> k_answers = {
    {}, {{"choice", {"A"}}}, {{"x", {"L"}}}, {{"Q", {"zz"}}}, {{"n", {" +1e3 "}}, {"c", {"Yes", "maybe"}}}, {{"n", {"inf"}}, {"c", {"No"}}}};

TEST(AcpReceiveFuzzTest, RandomLinesNeverBreakTheDriver) {
  // The fixed seed gives the same series of random values on each run, so a failing round can be
  // repeated with the same build.
  std::mt19937 random(20261217);
  const protocol::Provider providers[] = {protocol::Provider::Cursor, protocol::Provider::Grok, protocol::Provider::Omp,
                                          protocol::Provider::Antigravity};
  // The remainders vary the set-up from round to round. Round 5 is Grok with model "m" and no
  // session to resume; round 6 is omp resuming "s1" without a model. "s1" is also the session id
  // the seeds use.
  for (int round = 0; round < 200; ++round) {
    protocol::Provider provider = providers[round % 4];
    std::optional<std::string> resume = round % 3 == 0 ? std::optional<std::string>("s1") : std::nullopt;
    providers::acp::Settings settings;
    // Must equal the prefix of the Grok methods in the seeds, or those lines would be tried only
    // as unknown methods.
    settings.grok_namespace = "example.test/";
    // A clock that stands still keeps real time out of the test. The poll below passes times of 0
    // to 39 seconds after this same instant, so timeouts can still pass.
    settings.now = [] { return runtime::Instant{}; };
    protocol::SessionOptions options;
    options.model = round % 2 ? std::optional<std::string>("m") : std::nullopt;
    // The adapter takes ownership of the driver, and each round builds a new pair, so nothing a
    // round breaks off in the middle reaches the next.
    providers::Adapter adapter(provider, std::make_unique<providers::acp::Acp>(provider, "/p", resume, 1, options,
                                                                               std::move(settings)));
    adapter.initialize(prompt("go"));
    for (int step = 0; step < 40; ++step) {
      const std::string& seed = k_acp_seeds[random() % k_acp_seeds.size()];
      // About a third of the lines stay intact. Without them the driver would seldom get past its
      // opening exchange, and the later states would hardly be tested.
      std::string line = random() % 3 == 0 ? seed : mutate_json(seed, random, k_acp_seeds);
      providers::Reading reading = adapter.receive_line(line);
      // A line may be refused, but then the error must have a text. The round ends there and the
      // next one starts with a fresh adapter.
      if (!reading) {
        EXPECT_FALSE(reading.error().message.empty());
        break;
      }
      // Mixes the user's side in between the lines. Values 5 and 6 do nothing, so several lines
      // can also follow each other directly. Ignored results are deliberate: those calls may fail,
      // they just must not crash or throw.
      switch (random() % 7) {
        case 0: (void)adapter.steer(random() % 4, prompt("s")); break;
        case 1: (void)adapter.driver().poll(runtime::Instant{} + std::chrono::seconds(random() % 40)); break;
        case 2: (void)adapter.begin(prompt("again")); break;
        // The second draw makes a stop rare, about one step in 28, so that rounds do not spend
        // most of their steps after one.
        case 3:
          if (random() % 4 == 0)
            (void)adapter.stop();
          break;
        case 4: {
          // The key and the answers are drawn separately, so answers also meet requests they do
          // not fit. Key "7" belongs to no seed, and a string id keeps its JSON quotes in its key.
          const std::string& key = k_keys[random() % k_keys.size()];
          if (random() % 3 == 0) {
            (void)adapter.approval_rule(key, random() % 2);
          } else {
            Result<providers::Effects> answered =
                adapter.respond(key, random() % 2 == 0, random() % 3 == 0, k_answers[random() % k_answers.size()]);
            // A refusal is an expected outcome here, for instance when no such request waits; it
            // only has to tell the user something.
            if (!answered) {
              EXPECT_FALSE(answered.error().message.empty());
            }
          }
          break;
        }
        default: break;
      }
    }
  }
}

}  // namespace
}  // namespace engine::test

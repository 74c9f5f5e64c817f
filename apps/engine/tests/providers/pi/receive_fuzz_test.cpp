// Pi's output read leniently: mutated lines, and valid JSON of every shape in
// every member, must never crash the driver nor leave it unable to go on.
#include <random>

#include <gtest/gtest.h>

#include "engine/providers/pi/nonce.h"
#include "providers/pi/pi_fixture.h"
#include "support/json_mutation.h"

namespace engine::test {
namespace {

std::vector<std::string> seeds() {
  // The nonce is drawn anew in each process, so this seed has to be built at run time; a literal
  // would never match it. Its hex digits need no escaping inside the JSON text.
  std::string guard = std::string(R"({"tavrolith":")") + std::string(providers::pi::nonce()) +
                      R"(","id":"t1","tool":"bash","input":"{\"command\":\"ls\"}"})";
  json::Value approval = parse(R"({"type":"extension_ui_request","id":"d","method":"confirm"})");
  // The guard's message is itself JSON held in a string. Assigning it as a string leaves the
  // escaping of its quotes to the final dump.
  approval["message"] = guard;
  return {
      R"({"type":"response","id":"tvr-3","success":true,"data":{"disposition":"x"}})",
      R"({"type":"response","id":"tvr-4","success":false,"error":"e"})",
      R"({"type":"response","id":"tvr-5","success":true,"data":{"entries":[{"id":"a","parentId":"b"}],"leafId":"a"}})",
      R"({"type":"message_start","message":{"role":"user"}})",
      R"({"type":"message_start","message":{"role":"assistant"}})",
      R"({"type":"message_update","assistantMessageEvent":{"type":"text_delta","contentIndex":1,"delta":"x"}})",
      R"({"type":"message_end","message":{"role":"assistant","stopReason":"error","errorMessage":"e"}})",
      R"({"type":"tool_execution_start","toolCallId":"t1","toolName":"bash","args":{"command":"ls"}})",
      R"({"type":"tool_execution_update","toolCallId":"t1","partialResult":{"content":[{"type":"text","text":"a"}]}})",
      R"({"type":"tool_execution_end","toolCallId":"t1","result":{"content":[]},"isError":true,"durationMs":3})",
      R"({"type":"auto_retry_start","attempt":1,"maxAttempts":3})",
      R"({"type":"auto_retry_end","success":false,"finalError":"f"})",
      R"({"type":"compaction_start"})",
      R"({"type":"compaction_end","result":{"tokensBefore":10}})",
      R"({"type":"extension_ui_request","id":"s","method":"select","options":["a","b"]})",
      R"({"type":"extension_ui_request","id":"n","method":"notify","message":"hi"})",
      R"({"type":"thinking_level_changed","level":"low"})",
      R"({"type":"agent_settled"})",
      json::dump(approval),
  };
}

TEST(PiReceiveFuzz, MutatedLinesNeverCrash) {
  // A fixed seed makes each run draw the same sequence, so a crash can be reproduced.
  std::mt19937 random(20240611);
  std::vector<std::string> lines = seeds();
  for (int round = 0; round < 300; ++round) {
    // Each round has its own driver. The 40 lines of a round pile up state in it, so later lines
    // meet whatever the earlier ones left behind.
    Pi pi(std::nullopt, 1, protocol::SessionOptions{});
    Started started = start(pi);
    (void)read(pi, ok(started.prompt_id));
    // The prompt command has been answered by now, so the mutated lines arrive after start-up and
    // not during it.
    for (int i = 0; i < 40; ++i) {
      std::string text = mutate_json(lines[random() % lines.size()], random, lines);
      Result<json::Value> value = json::parse(text);
      // The driver takes parsed values, so text that is no longer JSON has nothing to test here.
      if (!value)
        continue;
      // An error is as acceptable as a list of effects; the test asks only that the call returns.
      providers::Reading reading = pi.receive(*value);
      (void)reading;
      // Whatever came before, the user's operations stay safe to call.
      if (random() % 8 == 0)
        (void)pi.respond("d", random() % 2 == 0, false, {{"answer", {"a"}}});
      // The round goes on after a stop, so about one line in sixteen is followed by input to a
      // driver that was told to stop.
      if (random() % 16 == 0)
        (void)pi.stop();
    }
  }
}

TEST(PiReceiveFuzz, EveryMemberOfEveryTypeIsRead) {
  // Each seed with each of its members replaced by values of other types.
  const json::Value others[] = {nullptr, true, -1, 1.5, "", json::Value::array(), json::Value::object(),
                                json::Value::array({1, "x"})};
  for (const std::string& line : seeds()) {
    json::Value original = parse(line);
    std::vector<std::string> keys;
    for (auto it = original.begin(); it != original.end(); ++it)
      keys.push_back(it.key());
    for (const std::string& key : keys) {
      // The type stays as it is, so that each changed line is still of the kind whose members are
      // being tried.
      if (key == "type")
        continue;
      for (const json::Value& other : others) {
        // A new driver for each replacement keeps one bad value from masking the next. The nested
        // variants below share it, after the changed line has been read.
        Pi pi(std::nullopt, 1, protocol::SessionOptions{});
        Started started = start(pi);
        (void)read(pi, ok(started.prompt_id));
        json::Value changed = original;
        changed[key] = other;
        (void)pi.receive(changed);
        // Nested objects too, one level down.
        if (original[key].is_object()) {
          // Only objects are opened, and only one level down. For the seed
          // {"type":"message_start","message":{"role":"user"}} that makes 16 lines: 8 values in
          // place of `message` and 8 in place of `role`.
          for (auto inner = original[key].begin(); inner != original[key].end(); ++inner) {
            json::Value deeper = original;
            deeper[key][inner.key()] = other;
            (void)pi.receive(deeper);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace engine::test

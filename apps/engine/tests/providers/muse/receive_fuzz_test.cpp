// Random lines through the Muse Code driver: whatever Muse prints, and
// whatever the user does meanwhile, reading never crashes or throws, a
// failure is always one of the driver's own messages, and a turn that ends
// ends once.
#include <random>

#include <gtest/gtest.h>

#include "engine/providers/adapter.h"
#include "providers/muse/muse_support.h"
#include "support/json_mutation.h"

namespace engine::test {
namespace {

// Lines as Muse writes them; "SESSION" becomes the driver's session id.
const std::vector<std::string> k_muse_seeds = {
    R"({"jsonrpc":"2.0","id":1,"result":{"schema":{"version":1}}})",
    R"({"jsonrpc":"2.0","id":2,"result":{"session":{"sessionId":"SESSION","modelId":"muse-alpha"}}})",
    R"({"jsonrpc":"2.0","id":3,"result":{"turnId":"turn-1","disposition":"started"}})",
    R"({"jsonrpc":"2.0","id":4,"result":{"turnId":"q-1","disposition":"queued"}})",
    R"({"jsonrpc":"2.0","id":5,"error":{"code":-32050,"message":"429 quota","quota":{"resetsAtMs":1e30}}})",
    R"({"jsonrpc":"2.0","id":6,"error":{"message":"no","data":{"kind":"sessionNotFound"}}})",
    R"({"jsonrpc":"2.0","id":7,"method":"approval/request","params":{}})",
    R"({"jsonrpc":"2.0","id":8,"method":"fs/write","params":{}})",
    R"({"jsonrpc":"2.0","method":"turn/started","params":{"sessionId":"SESSION","turnId":"turn-1"}})",
    R"({"jsonrpc":"2.0","method":"item/started","params":{"sessionId":"SESSION","item":{"itemId":"m","kind":"agentMessage","status":"inProgress","revision":1,"turnId":"turn-1"}}})",
    R"({"jsonrpc":"2.0","method":"item/delta","params":{"sessionId":"SESSION","itemId":"m","delta":"Hi"}})",
    R"({"jsonrpc":"2.0","method":"item/delta","params":{"sessionId":"SESSION","itemId":"r","field":"summary.2","delta":"x"}})",
    R"({"jsonrpc":"2.0","method":"item/started","params":{"sessionId":"SESSION","item":{"itemId":"r","kind":"reasoning","status":"inProgress","summary":["a"],"revision":2}}})",
    R"({"jsonrpc":"2.0","method":"item/updated","params":{"sessionId":"SESSION","item":{"itemId":"t","kind":"toolCall","tool":"shell","args":"{\"command\":\"ls\"}","status":"inProgress","revision":3}}})",
    R"({"jsonrpc":"2.0","method":"item/delta","params":{"sessionId":"SESSION","itemId":"t","field":"output","delta":"out"}})",
    R"({"jsonrpc":"2.0","method":"approval/requested","params":{"sessionId":"SESSION","approvalId":"a","currentRequirementId":"r","subject":{"kind":"shell","command":"ls","stages":[{"requirementId":"r","position":1,"totalStages":2,"argv":["ls"]}]},"availableChoices":[{"choiceId":"o","decision":"approved","scope":"once"},{"choiceId":"p","decision":"approvedPolicyAmendment","scope":"localPersistent"}],"subagentOrigin":{}}})",
    R"({"jsonrpc":"2.0","method":"approval/updated","params":{"sessionId":"SESSION","approvalId":"a","currentRequirementId":"r2"}})",
    R"({"jsonrpc":"2.0","method":"approval/resolved","params":{"sessionId":"SESSION","approvalId":"a"}})",
    R"({"jsonrpc":"2.0","method":"userInput/requested","params":{"sessionId":"SESSION","userInputId":"u","questions":[{"id":"q","question":"?","options":[{"label":"A"}],"selection":{"mode":"single","minSelections":1}}]}})",
    R"({"jsonrpc":"2.0","method":"userInput/settled","params":{"sessionId":"SESSION","userInputId":"u"}})",
    R"({"jsonrpc":"2.0","method":"usage/changed","params":{"window":{"usedPercent":100,"resetsAtMs":-1e308}}})",
    R"({"jsonrpc":"2.0","method":"session/tokenUsage","params":{"sessionId":"SESSION","cumulative":{"promptTokens":1e40}}})",
    R"({"jsonrpc":"2.0","method":"turn/retryScheduled","params":{"sessionId":"SESSION","retryDelayMs":1e308,"nextAttempt":1,"maxAttempts":2}})",
    R"({"jsonrpc":"2.0","method":"turn/completed","params":{"sessionId":"SESSION","turnId":"q-1","terminal":"failed"}})",
    R"({"jsonrpc":"2.0","method":"turn/completed","params":{"sessionId":"SESSION","turnId":"turn-1","terminal":"failed","error":{"code":-32050}}})",
    R"({"jsonrpc":"2.0","method":"session/closed","params":{"sessionId":"SESSION","reason":"x"}})",
    R"({"jsonrpc":"2.0","method":"view/gap","params":{"sessionId":"SESSION"}})",
};

// The comparison is with the start of the message alone, so details that follow a known opening do
// not matter. An error text that came up from the JSON parser or the standard library without one
// of these openings fails the caller's check.
bool driver_message(const std::string& message) {
  for (std::string_view prefix : {"Muse Code ", "This Muse Code", "Muse closed this session", "Muse lost part"}) {
    if (message.starts_with(prefix))
      return true;
  }
  return false;
}

TEST(MuseReceiveFuzzTest, RandomLinesNeverBreakTheDriver) {
  // The fixed seed makes the generator give the same numbers on each run, so a failing round can
  // be reached again. An added or removed draw shifts all the draws after it.
  std::mt19937 random(20261217);
  for (int round = 0; round < 300; ++round) {
    // The two remainders together give each mix of resumed or new session and default or full
    // permission within six rounds: round 0 resumes with default options, round 1 is new with full
    // access, round 2 is new with default options, and round 3 resumes with full access.
    std::optional<std::string> resume = round % 3 == 0 ? std::optional<std::string>("s-1") : std::nullopt;
    protocol::SessionOptions options;
    if (round % 2)
      options.permission = protocol::Permission::FullAccess;
    auto owned = std::make_unique<Muse>("/p", resume, 1, options, [] { return k_now; });
    // The reference is taken before the pointer is handed over. Moving a unique_ptr does not move
    // the object it owns, so the reference stays usable for session_id() and busy() as long as the
    // adapter keeps the driver.
    Muse& driver = *owned;
    providers::Adapter adapter(protocol::Provider::Muse, std::move(owned));
    adapter.initialize(prompt("go"));
    std::vector<std::string> seeds;
    for (std::string seed : k_muse_seeds) {
      // The search starts from the front after each replacement and stops when no placeholder is
      // left, so the session id itself must not contain "SESSION". The 7 is the length of that
      // word. Without the real id the lines would name a session other than the driver's.
      for (std::size_t at; (at = seed.find("SESSION")) != std::string::npos;)
        seed.replace(at, 7, driver.session_id());
      seeds.push_back(std::move(seed));
    }
    for (int step = 0; step < 40; ++step) {
      const std::string& seed = seeds[random() % seeds.size()];
      // About one line in three goes in unmangled, so that items, approvals and questions really
      // get opened. Mangled lines alone would seldom bring the driver to the states that later
      // lines and user actions are meant to disturb.
      std::string line = random() % 3 == 0 ? seed : mutate_json(seed, random, seeds);
      providers::Reading reading = adapter.receive_line(line);
      // A failed reading ends the round, not the test: its message is checked, and the next round
      // starts with a new driver.
      if (!reading) {
        EXPECT_TRUE(driver_message(reading.error().message)) << reading.error().message;
        break;
      }
      // A successful reading may still hold no effects, and then the count stays 0. The inner
      // value is therefore tested before it is dereferenced a second time.
      std::size_t dones = 0;
      if (*reading)
        dones = events<protocol::event::Done>(**reading).size();
      EXPECT_LE(dones, 1u) << line;
      // When the end of a turn is reported, the driver must already be idle within the same
      // reading, before the user acts again.
      if (dones == 1) {
        EXPECT_FALSE(driver.busy());
      }
      // Draws 0 to 4 act as the user and 5 to 7 do nothing, so about three steps in eight pass
      // without an action. The results are dropped because a refusal is a fair answer here; what
      // counts is that the call returns and that the lines read afterwards still keep the rules
      // above.
      switch (random() % 8) {
        case 0:
          (void)adapter.steer(random() % 4, prompt("s"));
          break;
        // "a" and "u" are the ids of the approval and the question in the seeds, and "q" with "A"
        // is that question's id and label. An answer can thus hit an open request, one already
        // answered or one that was never shown.
        case 1:
          (void)adapter.respond(random() % 2 ? "a" : "u", random() % 2, random() % 2, {{"q", {"A"}}});
          break;
        // The seed approval offers one saved rule, so index 0 can match it and index 1 points past
        // the end.
        case 2:
          (void)adapter.approval_rule("a", random() % 2);
          break;
        case 3:
          (void)adapter.begin(prompt("again"));
          break;
        case 4:
          // The second draw makes stopping rare, about one step in 32, so that most steps still
          // meet a driver that has not been stopped.
          if (random() % 4 == 0)
            (void)adapter.stop();
          break;
        default:
          break;
      }
    }
  }
}

// Streamed deltas, mangled: whenever the driver reads one straight from its
// text, a twin driver reading the parsed line answers the same.
TEST(MuseReceiveFuzzTest, DeltasReadFromTheLineAgreeWithTheParsedLine) {
  // The first three lines open the items that the deltas write to. The others vary what a reader
  // of raw text could get wrong: the order of members, escapes inside the delta, a member after
  // params, a summary index past the existing part, another session's id, and an id that turns the
  // notification into a request.
  const std::vector<std::string> templates = {
      R"({"jsonrpc":"2.0","method":"item/started","params":{"sessionId":"SESSION","item":{"itemId":"m","kind":"agentMessage","status":"inProgress","turnId":"turn-1","text":""}}})",
      R"({"jsonrpc":"2.0","method":"item/started","params":{"sessionId":"SESSION","item":{"itemId":"r","kind":"reasoning","status":"inProgress","turnId":"turn-1","summary":["a"]}}})",
      R"({"jsonrpc":"2.0","method":"item/started","params":{"sessionId":"SESSION","item":{"itemId":"t","kind":"toolCall","tool":"shell","status":"inProgress","turnId":"turn-1"}}})",
      R"({"jsonrpc":"2.0","method":"item/delta","params":{"sessionId":"SESSION","itemId":"m","delta":"Hi"}})",
      R"({"jsonrpc":"2.0","method":"item/delta","params":{"itemId":"m","field":"text","delta":"a\u00e9\"b","sessionId":"SESSION"},"seq":4})",
      R"({"jsonrpc":"2.0","method":"item/delta","params":{"sessionId":"SESSION","itemId":"r","field":"summary.0","delta":"x"}})",
      R"({"jsonrpc":"2.0","method":"item/delta","params":{"sessionId":"SESSION","itemId":"r","field":"summary.2","delta":"y"}})",
      R"({"jsonrpc":"2.0","method":"item/delta","params":{"sessionId":"SESSION","itemId":"t","field":"output","delta":"out\n"}})",
      R"({"jsonrpc":"2.0","method":"item/delta","params":{"sessionId":"other","itemId":"m","delta":"x"}})",
      R"({"jsonrpc":"2.0","id":9,"method":"item/delta","params":{"sessionId":"SESSION","itemId":"m","delta":"x"}})",
  };
  std::mt19937 random(20261219);
  MuseFixture direct;
  MuseFixture parsed;
  direct.start();
  parsed.start();
  std::vector<std::string> seeds;
  for (std::string seed : templates) {
    // The seeds carry the direct driver's session id, and twin_line swaps it for the other twin's
    // id later.
    for (std::size_t at; (at = seed.find("SESSION")) != std::string::npos;)
      seed.replace(at, 7, direct.session());
    seeds.push_back(std::move(seed));
  }
  // Each twin made its own session id: the parsed twin reads the line with
  // its own.
  auto twin_line = [&](std::string line) {
    for (std::size_t at; (at = line.find(direct.session())) != std::string::npos;)
      line.replace(at, direct.session().size(), parsed.session());
    return line;
  };
  int taken = 0;
  for (int step = 0; step < 3000; ++step) {
    const std::string& seed = seeds[random() % seeds.size()];
    std::string line = random() % 4 == 0 ? seed : mutate_json(seed, random, seeds);
    // Both trees are parsed before any driver sees the line, since mangling may have left it
    // invalid. The twin's tree comes from the line with the swapped id.
    Result<json::Value> tree = json::parse(line);
    Result<json::Value> twin_tree = json::parse(twin_line(line));
    std::optional<providers::Reading> read = direct.driver->receive_text(line);
    if (!read) {
      // No value means that receive_text left the line to the ordinary path. Both drivers then get
      // the parsed line, or neither does, because the comparisons below hold only while the twins
      // have read the same history.
      if (tree && twin_tree) {
        (void)direct.driver->receive(std::move(*tree));
        (void)parsed.driver->receive(std::move(*twin_tree));
      }
      continue;
    }
    ++taken;
    ASSERT_TRUE(twin_tree) << "read straight from a line that does not parse: " << line;
    providers::Reading expected = parsed.driver->receive(std::move(*twin_tree));
    // The outer check asks that both readings succeeded, the next that both hold effects, and only
    // then are the effects compared. A line taken by the shortcut may therefore neither fail nor
    // come back empty. The assertions end the test, since the dereferences after them need these
    // values.
    ASSERT_TRUE(*read && expected) << line;
    ASSERT_TRUE(**read && *expected) << line;
    EXPECT_EQ(***read, **expected) << line;
  }
  // Agreement proves little if the shortcut keeps declining, so more than 300 of the 3000 lines
  // must have gone through it.
  EXPECT_GT(taken, 300) << "the shortcut was hardly ever taken";
  // Equal effects do not show that equal text was stored, so the message and reasoning items
  // gathered over the whole run are compared too.
  EXPECT_EQ(json::dump(direct.driver->items().at("m").value), json::dump(parsed.driver->items().at("m").value));
  EXPECT_EQ(json::dump(direct.driver->items().at("r").value), json::dump(parsed.driver->items().at("r").value));
}

}  // namespace
}  // namespace engine::test

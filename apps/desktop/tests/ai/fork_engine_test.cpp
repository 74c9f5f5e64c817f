// Forks, rewinds and hand-offs over the real engine program with the engine
// tests' stand-ins for Claude Code and Codex, which write down the prompts
// they receive, the arguments they start with and (Codex) every request.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/ai/ai.h"
#include "desktop/ai/fork/plan.h"
#include "desktop/ai/preferences.h"
#include "engine_turn_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;

struct ForkEngine : engine_turn::EngineTurn {
  std::filesystem::path prompts;
  std::filesystem::path starts;
  std::filesystem::path codex_requests;

  void SetUp() override {
    prompts = folder.path() / "prompts.jsonl";
    starts = folder.path() / "starts.jsonl";
    codex_requests = folder.path() / "codex.jsonl";
    environment.set("TAVROLITH_FAKE_CODEX_LOG", codex_requests.string());
    environment.set("TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string());
    environment.set("TAVROLITH_FAKE_CLAUDE_ARGS", starts.string());
    environment.set("TAVROLITH_CODEX", TAVROLITH_FAKE_CODEX);
    engine_turn::EngineTurn::SetUp();
    h.cx.update([](fendrel::App& app) {
      preferences::Preferences quiet;
      // With the question on, ask_handoff would open a dialog. The hand-off test here presses no
      // button, so its wait for the new provider would never end well.
      quiet.confirm_handoff = false;
      app.set_global(std::move(quiet));
    });
  }

  // Selects the thread first, because send takes no index and works on the selected one. set_value
  // replaces the whole text, so a draft left in the composer is lost.
  void type_and_send(std::size_t index, const std::string& text) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.select_thread(index, window, cx);
      ai.threads[index].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.set_value(std::string_view(text), window, icx);
      });
      ai.send(window, cx);
    });
  }
  // The thread at `index` is idle with its newest prompt named and a reply.
  bool answered(std::size_t index, std::size_t messages) {
    // `messages` is the total in the thread, not the number of new ones: 2 after one turn, 4 after
    // two, and also 4 for a child that kept two messages and then had one turn of its own.
    return settle_until([&] {
      return h.read([&](const Ai& ai, const fendrel::App&) {
        // A thread that does not exist yet counts as not answered, so the wait goes on instead of
        // reading past the end of the list.
        if (index >= ai.threads.size())
          return false;
        const Thread& t = ai.threads[index];
        return !t.busy && t.messages->size() >= messages && t.messages->back().role == Role::Assistant &&
               Thread::last_prompt_turn(*t.messages).has_value();
      });
    });
  }
  std::vector<nlohmann::json> lines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> read;
    std::ifstream in(file);
    // Parsing runs with exceptions off: a line that is not JSON becomes a discarded value and
    // still takes its place in the list. A file that does not exist gives an empty list, so
    // callers check for that before they use back() or an index.
    for (std::string line; std::getline(in, line);)
      read.push_back(nlohmann::json::parse(line, nullptr, false));
    return read;
  }
  std::string composed(std::size_t index) {
    return h.read([&](const Ai& ai, const fendrel::App& app) {
      return ai.threads[index].composer.read(app).text().to_string();
    });
  }
  // The parameters of every request of `method` the fake Codex received.
  std::vector<nlohmann::json> codex_calls(std::string_view method) {
    std::vector<nlohmann::json> calls;
    // The is_object check comes first because value() throws on anything that is not an object,
    // and lines() can return discarded values. A request without params gives an empty object.
    for (const nlohmann::json& line : lines(codex_requests))
      if (line.is_object() && line.value("method", "") == method)
        calls.push_back(line.value("params", nlohmann::json::object()));
    return calls;
  }
  // A failed ASSERT in here leaves this helper only; the calling test still runs on with a thread
  // that has fewer messages than it expects.
  void two_turns() {
    type_and_send(0, "first");
    ASSERT_TRUE(answered(0, 2));
    type_and_send(0, "second");
    ASSERT_TRUE(answered(0, 4));
  }
  void claude_two_turns() {
    // The provider must change before the first send, so that both turns run in a Claude session.
    // Tests that call two_turns directly get Codex, the thread's provider when nothing sets it.
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].provider = protocol::Provider::Claude; });
    two_turns();
  }
};

// Forking before turn 2 keeps turn 1 and puts the second prompt in the child's composer. For
// Claude the child first holds just a fork point, the reference of turn 1's prompt, and no
// session; the child's first send turns that point into a new session.
TEST_F(ForkEngine, AForkBeforeTheSecondPromptSendsFromTheFirstTurnsPoint) {
  claude_two_turns();
  const std::string first_reference = h.thread([](const Thread& t, const fendrel::App&) {
    return fork::prompt_turn((*t.messages)[0]).value().second;
  });
  const std::uint64_t parent = h.thread([](const Thread& t, const fendrel::App&) { return t.id; });
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.fork_from(parent, fork::PromptAction::ForkBefore, 2, window, cx);
  });
  ASSERT_TRUE(settle_until([&] { return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }) == 2; }));
  EXPECT_EQ(composed(1), "second");
  h.read([&](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.threads[1].messages->size(), 2u);
    EXPECT_EQ(ai.threads[1].fork_at, first_reference);
    EXPECT_EQ(ai.threads[1].parent, parent);
    return 0;
  });

  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
  ASSERT_TRUE(answered(1, 4));
  const std::vector<nlohmann::json> started = lines(starts);
  ASSERT_FALSE(started.empty());
  // The last start in the log is the child's. Its arguments are dumped into one string, so the
  // flags are found wherever they stand in the list.
  const std::string args = started.back().dump();
  EXPECT_NE(args.find("--fork-session"), std::string::npos) << args;
  EXPECT_NE(args.find("--resume"), std::string::npos) << args;
  h.read([](const Ai& ai, const fendrel::App&) {
    const Thread& child = ai.threads[1];
    EXPECT_TRUE(child.session_id) << "the engine's new session";
    // The fork point is used up once the new session is known. If it stayed, the child would hold
    // two answers to where its next turn continues.
    EXPECT_FALSE(child.fork_at);
    EXPECT_EQ(child.messages->back().body.view(), "Hello");
    EXPECT_EQ(ai.threads[0].messages->size(), 4u) << "the parent is as it was";
    return 0;
  });
}

// The first reply's fork button forks through its turn: Codex forks the
// session at once, and the child opens only when the engine names the new
// session, with the first turn and an empty composer; its first message
// goes to that session, not the parent's.
TEST_F(ForkEngine, ACodexForkThroughAReplysTurnAnswersInTheForkedSession) {
  two_turns();
  struct Parent {
    std::uint64_t id = 0, turn = 0;
    std::string reference, session;
  };
  const Parent parent = h.thread([](const Thread& t, const fendrel::App&) {
    // A reply without a turn becomes 0 here, which fails the check against 1 below with a readable
    // message instead of throwing inside the lambda.
    const std::optional<std::uint64_t> turn = fork::message_turn((*t.messages)[1]);
    return Parent{t.id, turn.value_or(0), fork::prompt_turn((*t.messages)[0]).value().second, t.session_id.value()};
  });
  ASSERT_EQ(parent.turn, 1u) << "the first reply belongs to the first turn";
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.fork_from(parent.id, fork::PromptAction::ForkThrough, parent.turn, window, cx);
  });
  ASSERT_TRUE(settle_until([&] { return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }) == 2; }));
  // This request is logged before anything is sent in the child. lastTurnId names the last turn to
  // keep, so forking through turn 1 passes the reference of turn 1's own prompt.
  const std::vector<nlohmann::json> forks = codex_calls("thread/fork");
  ASSERT_EQ(forks.size(), 1u);
  EXPECT_EQ(forks[0].value("threadId", ""), parent.session);
  EXPECT_EQ(forks[0].value("lastTurnId", ""), parent.reference);
  const std::string forked = h.read([&](const Ai& ai, const fendrel::App&) {
    const Thread& child = ai.threads[1];
    EXPECT_EQ(ai.selected, 1u) << "the fork is selected";
    EXPECT_EQ(child.parent, parent.id);
    EXPECT_EQ(std::string(child.title.view()), "Fork of " + std::string(ai.threads[0].title.view()));
    EXPECT_EQ(child.messages->size(), 2u) << "the first turn, whole";
    EXPECT_EQ(child.turn, 1u);
    EXPECT_FALSE(child.fork_at) << "Codex forked at once; nothing waits for the first send";
    EXPECT_FALSE(ai.threads[0].prompt_action);
    EXPECT_EQ(ai.threads[0].session_id, parent.session);
    return child.session_id.value_or("");
  });
  EXPECT_FALSE(forked.empty());
  EXPECT_NE(forked, parent.session);
  EXPECT_EQ(composed(1), "");

  type_and_send(1, "third");
  ASSERT_TRUE(answered(1, 4));
  const std::vector<nlohmann::json> turns = codex_calls("turn/start");
  // Two turns belong to the parent and one to the child; the fork itself starts no turn.
  ASSERT_EQ(turns.size(), 3u);
  EXPECT_EQ(turns.back().value("threadId", ""), forked) << turns.back().dump();
  h.read([&](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ((*ai.threads[1].messages)[2].body.view(), "third");
    EXPECT_EQ(ai.threads[1].messages->back().body.view(), "Hello");
    EXPECT_EQ(ai.threads[0].messages->size(), 4u) << "the parent is as it was";
    return 0;
  });
}

// A Claude rewind is done in the panel without waiting for the engine, so the composer and the
// message count are checked right after the call. The old session goes to `replaced`, and the next
// send starts Claude Code with --fork-session to continue from turn 1.
TEST_F(ForkEngine, RewindingTheNewestPromptReturnsItAndTheNextTurnIsAnswered) {
  claude_two_turns();
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.start_rewind(0, 2, window, cx); });
  EXPECT_EQ(composed(0), "second");
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.messages->size(); }), 2u);
  type_and_send(0, "second, again");
  ASSERT_TRUE(answered(0, 4));
  h.thread([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ((*t.messages)[2].body.view(), "second, again");
    EXPECT_EQ(t.replaced.size(), 1u);
    return 0;
  });
  EXPECT_NE(lines(starts).back().dump().find("--fork-session"), std::string::npos);
}

// After a hand-off the new agent knows nothing of the old session, so the first prompt it receives
// carries the conversation as text, with the user's words at the end.
TEST_F(ForkEngine, ACodexThreadHandedToClaudeCodeStartsItsOwnSessionWithTheSeed) {
  type_and_send(0, "first");
  ASSERT_TRUE(answered(0, 2));
  ASSERT_TRUE(h.thread([](const Thread& t, const fendrel::App&) { return t.session_id.has_value(); }));
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.ask_handoff(0, protocol::Provider::Claude, std::nullopt, window, cx); });
  ASSERT_TRUE(settle_until([&] {
    return h.thread([](const Thread& t, const fendrel::App&) { return t.provider == protocol::Provider::Claude; });
  }));
  type_and_send(0, "carry on");
  ASSERT_TRUE(answered(0, 4));
  const std::vector<nlohmann::json> received = lines(prompts);
  ASSERT_FALSE(received.empty());
  // The first turn went to Codex, so the first prompt in the Claude log is the one sent after the
  // hand-off.
  const std::string text = received[0].value("text", "");
  EXPECT_TRUE(text.starts_with("This conversation was started with Codex")) << text;
  EXPECT_NE(text.find("[User]\nfirst\n\n[Codex]\nHello"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("carry on")) << text;
  ASSERT_FALSE(lines(starts).empty());
  EXPECT_EQ(lines(starts)[0].dump().find("--resume"), std::string::npos) << lines(starts)[0].dump();
  // Message 2 is the new prompt, after the first prompt and its reply. It shows what the user
  // typed; the added conversation text goes to the agent alone.
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return std::string((*t.messages)[2].body.view()); }),
            "carry on");
}

}  // namespace
}  // namespace desktop::ai

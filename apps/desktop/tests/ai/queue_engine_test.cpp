// The queue over the real engine program with the engine tests' stand-in
// for Claude Code, which writes down every prompt it receives: messages sent
// during a slow turn go out after it in order, one turn each; Stop ends the
// turn interrupted and keeps the queue paused; an engine killed right after
// a send leaves the message for Retry, which sends it once.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/ai/ai.h"
#include "desktop/ai/engine_link.h"
#include "desktop/ai/queue/queue_view.h"
#include "engine_turn_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;

// The engine turn fixture, with the agent writing down its prompts and a
// file that ends its slow turns.
struct QueueEngine : engine_turn::EngineTurn {
  std::filesystem::path prompts;
  std::filesystem::path release;

  void SetUp() override {
    prompts = folder.path() / "prompts.jsonl";
    release = folder.path() / "release";
    // Read when the engine starts its agent, on the first send.
    environment.set("TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string());
    engine_turn::EngineTurn::SetUp();
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].provider = protocol::Provider::Claude; });
  }

  // Types `text` into the composer and sends it, as Enter does.
  void type_and_send(const std::string& text) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.threads[0].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.set_value(std::string_view(text), window, icx);
      });
      ai.send(window, cx);
    });
  }
  // Runs the application for `span` of real time, for checks that
  // something does not happen.
  void settle_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    settle_until([&] { return std::chrono::steady_clock::now() >= end; });
  }
  // The prompts the fake agent received, in order.
  std::vector<std::string> received() {
    std::vector<std::string> texts;
    std::ifstream in(prompts);
    for (std::string line; std::getline(in, line);) {
      const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
      texts.push_back(parsed.is_object() ? parsed.value("text", "") : "(unreadable) " + line);
    }
    return texts;
  }
  std::vector<std::string> queued() {
    return h.read([](const Ai& ai, const fendrel::App&) {
      std::vector<std::string> texts;
      for (const queue::QueuedMessage& m : ai.threads[0].queue)
        texts.push_back(m.draft.text);
      return texts;
    });
  }
};

TEST_F(QueueEngine, TwoMessagesSentDuringASlowTurnGoOutInOrderAsTwoTurns) {
  const std::string slow = "WAIT " + release.string();
  type_and_send(slow);
  ASSERT_TRUE(until([](const Thread& t) { return t.busy && !t.messages->empty(); }));
  type_and_send("second");
  type_and_send("third");
  EXPECT_EQ(queued(), (std::vector<std::string>{"second", "third"}));
  // The slow turn has its prompt; the queued two are not sent past it.
  ASSERT_TRUE(settle_until([&] { return !received().empty(); }));
  EXPECT_EQ(received(), std::vector<std::string>{slow});

  std::ofstream(release).put('x');
  ASSERT_TRUE(until([](const Thread& t) { return !t.busy && t.queue.empty() && t.turn == 3; }))
      << "queued: " << queued().size();
  EXPECT_EQ(received(), (std::vector<std::string>{slow, "second", "third"}));
  h.thread([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Completed);
    std::vector<std::string> prompts;
    for (const Message& m : *t.messages)
      if (m.role == Role::User)
        prompts.push_back(m.provider_id.value_or("") + " " + std::string(m.body.view()));
    EXPECT_EQ(prompts.size(), 3u);
    EXPECT_TRUE(prompts[1].starts_with("2:prompt")) << prompts[1];
    EXPECT_TRUE(prompts[2].starts_with("3:prompt")) << prompts[2];
  });
}

TEST_F(QueueEngine, StopEndsTheTurnInterruptedAndTheQueueStaysPaused) {
  type_and_send("HANG");
  ASSERT_TRUE(until([](const Thread& t) { return t.busy && !t.messages->empty() && t.session_id; }));
  type_and_send("after the stop");
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.stop(cx); });
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.status; }), "Stopping");
  ASSERT_TRUE(until([](const Thread& t) { return !t.busy; }));
  h.thread([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Interrupted);
    EXPECT_TRUE(t.queue_paused);
  });
  // Nothing leaves a paused queue while the engine is given a moment.
  settle_for(std::chrono::milliseconds(500));
  EXPECT_EQ(queued(), std::vector<std::string>{"after the stop"});
  EXPECT_EQ(received(), std::vector<std::string>{"HANG"});
}

TEST_F(QueueEngine, AnEngineKilledRightAfterASendKeepsTheMessageForRetry) {
  // A turn that never ends by itself, so the kill always lands inside it;
  // killed as soon as the agent's session is known (before that, delivery
  // is unconfirmed and the thread holds every new turn back).
  const std::string message = "WAIT " + release.string();
  type_and_send(message);
  const std::optional<std::uint32_t> pid = engine_pid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_TRUE(until([](const Thread& t) { return t.session_id.has_value(); }));
  ASSERT_EQ(::kill(static_cast<pid_t>(*pid), SIGKILL), 0);
  ASSERT_TRUE(until([](const Thread& t) { return !t.busy; }));
  h.thread([&](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Failed);
    ASSERT_TRUE(t.last_submission.has_value());
    EXPECT_EQ(t.last_submission->text, message);
    EXPECT_TRUE(queue::retry_look(t).enabled) << queue::retry_look(t).tooltip;
  });

  // A new engine, then Retry: the message goes once more, as a new turn.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.reconnect(cx); });
  ASSERT_TRUE(settle_until([&] {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.engine_state == protocol::EngineState::Connected; });
  }));
  const std::size_t before = received().size();
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.retry(window, cx); });
  ASSERT_TRUE(settle_until([&] { return received().size() == before + 1; }));
  std::ofstream(release).put('x');
  ASSERT_TRUE(until([](const Thread& t) { return !t.busy && t.last_outcome == protocol::TurnStatus::Completed; }));
  const std::vector<std::string> after = received();
  ASSERT_EQ(after.size(), before + 1) << "sent once";
  EXPECT_EQ(after.back(), message);
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.turn; }), 2u);
}

}  // namespace
}  // namespace desktop::ai

// Turns of the real engine program with the engine tests' stand-in for
// Claude Code, applied to a panel in a test application: a reply streams
// into one message and the turn completes; an engine killed mid-turn ends
// the thread failed and keeps what streamed, and its notice stays when
// another command starts the next engine; a panel dropped mid-stream ends
// its pump and closes its page.
#include <signal.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "desktop/ai/actions/actions.h"
#include "engine_turn_fixture.h"

namespace desktop::ai {
namespace {

using namespace engine_turn;

TEST_F(EngineTurn, ASentTurnStreamsIntoOneReplyAndCompletes) {
  send("hello there");
  const bool ended = until([](const Thread& t) { return !t.busy; });
  ASSERT_TRUE(ended);
  h.thread([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Completed);
    EXPECT_FALSE(t.error.has_value()) << *t.error;
    ASSERT_EQ(t.messages->size(), 1u);
    const Message& reply = t.messages->front();
    EXPECT_EQ(reply.role, Role::Assistant);
    EXPECT_EQ(reply.body.view(), "Hello");
    ASSERT_TRUE(reply.provider_id.has_value());
    EXPECT_TRUE(reply.provider_id->starts_with("1:"));
    EXPECT_GT(reply.ended, 0);
    EXPECT_EQ(t.session_id, "fake-session-1");
    EXPECT_EQ(t.status, "");
  });
}

TEST_F(EngineTurn, AKilledEngineEndsTheTurnFailedAndKeepsWhatStreamed) {
  send("HANG");
  ASSERT_TRUE(until([](const Thread& t) { return !t.messages->empty(); }));
  const std::optional<std::uint32_t> pid = engine_pid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(::kill(static_cast<pid_t>(*pid), SIGKILL), 0);
  std::optional<std::string> lost;
  ASSERT_TRUE(settle_until(
      [&] {
        while (auto next = listener->try_recv())
          if (const auto* connection = std::get_if<protocol::event::Connection>(&next->event);
              connection && connection->state == protocol::EngineState::Disconnected)
            lost = connection->error;
        return lost.has_value() && h.read([](const Ai& ai, const fendrel::App&) { return !ai.threads[0].busy; });
      }));
  h.thread([&](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Failed);
    EXPECT_EQ(t.status, "Failed");
    EXPECT_EQ(t.error, lost);
    EXPECT_EQ(t.status_caption(), "Failed · New");
    ASSERT_EQ(t.messages->size(), 1u);
    EXPECT_FALSE(t.messages->front().body.view().empty()) << "what streamed stays";
  });
}

TEST_F(EngineTurn, ATurnLostWithTheEngineKeepsItsNoticeWhenAnotherCommandStartsTheNext) {
  send("HANG");
  ASSERT_TRUE(until([](const Thread& t) { return !t.messages->empty(); }));
  const std::optional<std::uint32_t> pid = engine_pid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(::kill(static_cast<pid_t>(*pid), SIGKILL), 0);
  ASSERT_TRUE(settle_until([&] {
    return h.read([](const Ai& ai, const fendrel::App&) {
      return ai.engine_state == protocol::EngineState::Disconnected && !ai.threads[0].busy;
    });
  }));
  const auto notice = [&] {
    return h.read([](const Ai& ai, const fendrel::App&) {
      return actions::engine_notice(ai.engine_state, ai.engine_error, ai.engine_lost_turn);
    });
  };
  const std::optional<std::string> error = h.read([](const Ai& ai, const fendrel::App&) { return ai.engine_error; });

  // Another page's command starts the next engine before the user does.
  ASSERT_TRUE(listener->send(protocol::command::Reconnect{}).has_value());
  const std::optional<std::uint32_t> next = engine_pid();
  ASSERT_TRUE(next.has_value());
  EXPECT_NE(*next, *pid);
  ASSERT_TRUE(settle_until([&] {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.engine_state == protocol::EngineState::Connected; });
  }));
  EXPECT_TRUE(notice().shown);
  EXPECT_EQ(notice().text, "Engine disconnected. Reconnect, then review the interrupted turn before retrying.");
  EXPECT_TRUE(notice().pressable);
  h.thread([&](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Failed);
    EXPECT_EQ(t.status, "Failed");
    EXPECT_EQ(t.error, error);
    EXPECT_EQ(t.messages->size(), 1u);
  });

  // The user's own Reconnect is what ends the notice.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.reconnect(cx); });
  ASSERT_TRUE(settle_until([&] {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.engine_state == protocol::EngineState::Connected; });
  }));
  EXPECT_FALSE(notice().shown);
}

TEST_F(EngineTurn, DroppingThePanelMidStreamEndsThePumpAndThePage) {
  send("STREAM 200000");
  ASSERT_TRUE(until([](const Thread& t) { return !t.messages->empty(); }));
  EXPECT_FALSE(watched->closed->load());
  h.drop();
  EXPECT_TRUE(watched->closed->load());
  // Nothing is left to wake: the test application settles.
  h.cx.advance_clock(std::chrono::milliseconds(100));
  h.cx.run_until_parked();
}

}  // namespace
}  // namespace desktop::ai

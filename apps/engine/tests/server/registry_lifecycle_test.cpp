// The chat registry after admission: commands aimed at a running turn, the
// session's own envelopes, rewinds, closing chats and pages, and the tasks
// handed over at the end of the loop.
#include "engine/server/registry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/panic.h"
#include "engine/base_names.h"
#include "server/registry_fixture.h"

namespace engine::server {
namespace {

using protocol::ChatId;
using protocol::Command;
using protocol::Envelope;
using test::chat_a;
using test::chat_b;
using test::chat_c;
using test::eventually;
using test::message;
using test::Order;
using test::other_page_chat;
using test::World;

protocol::command::Rewind rewind_of(ChatId chat) {
  return protocol::command::Rewind{
      .chat = chat, .provider = protocol::Provider::Claude, .cwd = "/home/dev/project", .session = "n1", .before = "m4"};
}

Envelope rewind_refusal(ChatId chat) { return {chat, 0, protocol::event::Rewound{std::string(k_rewind_waits)}}; }

// Hands a chat command to the registry the way the loop dispatches it.
std::optional<Envelope> deliver(Registry& registry, Command command) {
  return std::visit(
      [&](auto&& c) -> std::optional<Envelope> {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, protocol::command::Stop>) {
          registry.stop(std::move(c));
        } else if constexpr (std::is_same_v<C, protocol::command::ContextUsage>) {
          registry.context_usage(std::move(c));
        } else if constexpr (std::is_same_v<C, protocol::command::Steer>) {
          return registry.steer(std::move(c));
        } else if constexpr (std::is_same_v<C, protocol::command::Respond>) {
          return registry.respond(std::move(c));
        } else if constexpr (std::is_same_v<C, protocol::command::StopAgent>) {
          registry.stop_agent(std::move(c));
        } else {
          ADD_FAILURE() << "not a turn command";
        }
        return std::nullopt;
      },
      std::move(command));
}

TEST(RegistryForward, TurnCommandsReachOnlyASessionThatCanTakeThem) {
  enum class State { NoSession, Idle, Busy, BusyTaskEnded };
  const Command stop = protocol::command::Stop{.chat = chat_a};
  const Command usage = protocol::command::ContextUsage{.chat = chat_a};
  auto steer = [](std::uint64_t turn) -> Command {
    return protocol::command::Steer{.chat = chat_a, .turn = turn, .request = 77, .text = "also the tests"};
  };
  auto respond = [](std::uint64_t turn) -> Command {
    return protocol::command::Respond{.chat = chat_a, .turn = turn, .request_id = "req-9", .allow = true};
  };
  auto stop_agent = [](std::uint64_t turn) -> Command {
    return protocol::command::StopAgent{.chat = chat_a, .turn = turn, .activity = "agent-2"};
  };
  auto steer_refusal = [](std::uint64_t turn) -> std::optional<Envelope> {
    return Envelope{chat_a, turn, protocol::event::SteerResult{77, std::string(k_steer_too_late)}};
  };
  auto respond_refusal = [](std::uint64_t turn) -> std::optional<Envelope> {
    return Envelope{chat_a, turn, protocol::event::RequestFailed{"req-9", std::string(k_request_inactive)}};
  };
  struct Case {
    const char* why;
    State state;
    Command command;
    bool forwarded;
    std::optional<Envelope> answer;
  };
  const std::vector<Case> cases = {
      {"stop without a session", State::NoSession, stop, false, std::nullopt},
      {"context usage without a session", State::NoSession, usage, false, std::nullopt},
      {"steer without a session", State::NoSession, steer(1), false, steer_refusal(1)},
      {"respond without a session", State::NoSession, respond(1), false, respond_refusal(1)},
      {"stop_agent without a session", State::NoSession, stop_agent(1), false, std::nullopt},
      {"stop to an idle session", State::Idle, stop, true, std::nullopt},
      {"context usage to an idle session", State::Idle, usage, true, std::nullopt},
      {"steer after the turn ended", State::Idle, steer(1), false, steer_refusal(1)},
      {"respond after the turn ended", State::Idle, respond(1), false, respond_refusal(1)},
      {"stop_agent after the turn ended", State::Idle, stop_agent(1), false, std::nullopt},
      {"stop during the turn", State::Busy, stop, true, std::nullopt},
      {"steer of the running turn", State::Busy, steer(1), true, std::nullopt},
      {"respond in the running turn", State::Busy, respond(1), true, std::nullopt},
      {"stop_agent in the running turn", State::Busy, stop_agent(1), true, std::nullopt},
      {"steer of another turn while one runs", State::Busy, steer(2), false, steer_refusal(2)},
      {"respond in another turn while one runs", State::Busy, respond(0), false, respond_refusal(0)},
      {"stop_agent in another turn while one runs", State::Busy, stop_agent(2), false, std::nullopt},
      {"steer when the session task has ended", State::BusyTaskEnded, steer(1), false, steer_refusal(1)},
      {"respond when the session task has ended", State::BusyTaskEnded, respond(1), false, respond_refusal(1)},
      {"stop_agent when the session task has ended", State::BusyTaskEnded, stop_agent(1), false, std::nullopt},
      {"stop when the session task has ended", State::BusyTaskEnded, stop, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    World world;
    if (c.state != State::NoSession)
      world.admit(chat_a, 1);
    if (c.state == State::Idle) {
      ASSERT_TRUE(world.registry.accept(test::done(chat_a, 1)));
    }
    if (c.state == State::BusyTaskEnded)
      world.end_session_task(chat_a);

    EXPECT_EQ(deliver(world.registry, c.command), c.answer);
    if (c.state == State::Idle || c.state == State::Busy) {
      test::FakeSession& fake = world.latest(chat_a);
      world.fence(chat_a, fake, c.forwarded ? 2 : 1);
      std::vector<Command> got = fake.received();
      if (c.forwarded) {
        EXPECT_EQ(got.at(1), c.command) << "forwarded unchanged";
      } else {
        EXPECT_EQ(test::tags(got), (std::vector<std::string>{"send", "stop"}));
      }
    }
    EXPECT_EQ(world.starter.sessions.size(), c.state == State::NoSession ? 0u : 1u);
  }
}

TEST(RegistryAccept, BusyFollowsTheCurrentTurnAndNativeTheSessionEvent) {
  struct Case {
    const char* why;
    bool idle_before;
    Envelope envelope;
    bool busy;
    std::optional<std::string> native;
  };
  const Envelope text{chat_a, 3, protocol::event::Text{.id = "t1", .text = "hello"}};
  const std::vector<Case> cases = {
      {"woke of the current turn", true, test::woke(chat_a, 3), true, "r1"},
      {"woke of an older turn", true, test::woke(chat_a, 2), false, "r1"},
      {"done of the current turn", false, test::done(chat_a, 3), false, "r1"},
      {"done of an older turn", false, test::done(chat_a, 2), true, "r1"},
      {"a failed done of the current turn", false, test::failed_turn(chat_a, 3, "agent crashed"), false, "r1"},
      {"a session event replaces the native id", false, test::named(chat_a, 3, "n7"), true, "n7"},
      {"a session event of another turn too", true, test::named(chat_a, 1, "n8"), false, "n8"},
      {"any other event leaves both alone", false, text, true, "r1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    World world;
    protocol::command::Send first = message(chat_a, 2);
    first.resume = "r1";
    world.admit(first);
    ASSERT_TRUE(world.registry.accept(test::done(chat_a, 2)));
    protocol::command::Send second = message(chat_a, 3);
    second.resume = "r1";
    world.admit(second);
    ASSERT_EQ(world.starter.sessions.size(), 1u);
    if (c.idle_before) {
      ASSERT_TRUE(world.registry.accept(test::done(chat_a, 3)));
    }

    EXPECT_TRUE(world.registry.accept(c.envelope)) << "passed on while the chat has a session";
    const Session* session = world.registry.session(chat_a);
    EXPECT_EQ(session->busy, c.busy);
    EXPECT_EQ(session->native, c.native);
  }
}

TEST(RegistryAccept, AWokeAfterTheDoneMakesTheTurnSteerableAgain) {
  World world;
  test::FakeSession& fake = world.admit(chat_a, 1);
  ASSERT_TRUE(world.registry.accept(test::done(chat_a, 1)));
  ASSERT_TRUE(world.registry.accept(test::woke(chat_a, 1)));
  protocol::command::Steer steer{.chat = chat_a, .turn = 1, .request = 5, .text = "more"};
  EXPECT_EQ(world.registry.steer(steer), std::nullopt);
  World::await_received(fake, 2);
  EXPECT_EQ(fake.received().back(), Command(steer));
}

TEST(RegistryAccept, EnvelopesOfChatsWithoutASessionAreNotPassedOn) {
  World world;
  EXPECT_FALSE(world.registry.accept(test::woke(chat_a, 1))) << "a chat never seen";

  world.admit(chat_a, 1);
  world.admit(chat_b, 1);
  ASSERT_TRUE(world.registry.accept(test::done(chat_b, 1)));
  world.registry.close_chat(chat_a);
  EXPECT_FALSE(world.registry.accept(test::done(chat_a, 1))) << "a closed chat";
  ASSERT_EQ(world.registry.rewind(rewind_of(chat_b)), std::nullopt);
  EXPECT_FALSE(world.registry.accept(test::named(chat_b, 1, "n2"))) << "a rewound chat";
}

TEST(RegistryAccept, CheckResultsAreLeftToTheLoop) {
  runtime::test::RecordedPanics panics;
  World world;
  world.admit(protocol::ChatId{1, 0}, 1);
  EXPECT_THROW(world.registry.accept(Envelope{{1, 0}, 0, protocol::event::CapabilitiesChecked{}}), Panic);
  EXPECT_THROW(world.registry.accept(Envelope{{1, 0}, 0, protocol::event::ProvidersChecked{}}), Panic);
  EXPECT_EQ(panics.messages().size(), 2u);
}

TEST(RegistryRewind, RefusedWhileATurnOrTheLastRewindRuns) {
  struct Case {
    const char* why;
    bool turn_running;
  };
  for (Case c : {Case{"a turn runs", true}, Case{"the last rewind runs", false}}) {
    SCOPED_TRACE(c.why);
    World world;
    world.starter.hold_rewinds = true;
    if (c.turn_running) {
      world.admit(chat_a, 1);
    } else {
      ASSERT_EQ(world.registry.rewind(rewind_of(chat_a)), std::nullopt);
    }
    std::size_t rewinds = world.starter.rewinds.size();

    EXPECT_EQ(world.registry.rewind(rewind_of(chat_a)), rewind_refusal(chat_a));
    EXPECT_EQ(world.starter.rewinds.size(), rewinds);
    if (c.turn_running) {
      ASSERT_NE(world.registry.session(chat_a), nullptr) << "the session keeps running";
      world.fence(chat_a, world.latest(chat_a), 1);
    } else {
      EXPECT_FALSE(world.starter.rewinds.front()->ended) << "the running rewind is left alone";
    }
  }
}

TEST(RegistryRewind, LetsTheSessionGoAndHandsItsTaskToTheJob) {
  World world;
  world.starter.linger = true;
  test::FakeSession& old = world.admit(chat_a, 1);
  ASSERT_TRUE(world.registry.accept(test::done(chat_a, 1)));

  ASSERT_EQ(world.registry.rewind(rewind_of(chat_a)), std::nullopt);
  EXPECT_EQ(world.registry.session(chat_a), nullptr);
  EXPECT_EQ(world.registry.retiring_count(), 0u);
  ASSERT_EQ(world.starter.rewinds.size(), 1u);
  test::FakeRewind& job = *world.starter.rewinds.front();
  EXPECT_EQ(job.command, rewind_of(chat_a));
  EXPECT_TRUE(job.had_previous);
  ASSERT_TRUE(eventually([&] { return old.queue_ended.load(); })) << "the session's queue was closed";
  EXPECT_FALSE(job.previous_ended) << "the old task still winds down";

  (void)old.control.send(Order::Release);
  EXPECT_TRUE(eventually([&] { return job.completed.load(); }));
  EXPECT_TRUE(job.previous_ended);
}

TEST(RegistryRewind, StartsWithoutAPreviousTaskWhenNoneIsLeft) {
  struct Case {
    const char* why;
    bool had_session;
  };
  for (Case c : {Case{"a busy session whose task has ended", true}, Case{"no session", false}}) {
    SCOPED_TRACE(c.why);
    World world;
    if (c.had_session) {
      world.admit(chat_a, 1);
      world.end_session_task(chat_a);
    }
    ASSERT_EQ(world.registry.rewind(rewind_of(chat_a)), std::nullopt);
    ASSERT_EQ(world.starter.rewinds.size(), 1u);
    EXPECT_EQ(world.starter.rewinds.front()->had_previous, c.had_session);
    EXPECT_EQ(world.registry.session(chat_a), nullptr);
  }
}

TEST(RegistryRewind, AFinishedRewindIsReplacedAndOnlyTheLatestIsAborted) {
  World world;
  ASSERT_EQ(world.registry.rewind(rewind_of(chat_a)), std::nullopt);
  ASSERT_TRUE(eventually([&] { return world.starter.rewinds.front()->completed.load(); }));
  world.starter.hold_rewinds = true;
  // The first job's end reaches its handle a moment after its last step.
  ASSERT_TRUE(eventually([&] { return world.registry.rewind(rewind_of(chat_a)) == std::nullopt; }));
  ASSERT_EQ(world.starter.rewinds.size(), 2u);

  world.registry.close_chat(chat_a);
  test::FakeRewind& latest = *world.starter.rewinds.back();
  EXPECT_TRUE(eventually([&] { return latest.ended.load(); }));
  EXPECT_TRUE(latest.aborted());
  EXPECT_FALSE(world.starter.rewinds.front()->aborted());
}

TEST(RegistryClose, CloseChatLetsItsSessionGoAndAbortsOnlyItsRewind) {
  World world;
  world.starter.hold_rewinds = true;
  test::FakeSession& fake = world.admit(chat_a, 1);
  ASSERT_EQ(world.registry.rewind(rewind_of(chat_b)), std::nullopt);
  ASSERT_EQ(world.registry.rewind(rewind_of(other_page_chat)), std::nullopt);
  test::FakeRewind& rewind_b = *world.starter.rewinds.at(0);
  test::FakeRewind& rewind_other = *world.starter.rewinds.at(1);

  world.registry.close_chat(chat_b);
  EXPECT_TRUE(eventually([&] { return rewind_b.ended.load(); }));
  EXPECT_TRUE(rewind_b.aborted());
  EXPECT_EQ(world.registry.retiring_count(), 0u) << "chat b had no session";

  world.registry.close_chat(chat_a);
  EXPECT_EQ(world.registry.session(chat_a), nullptr);
  EXPECT_EQ(world.registry.retiring_count(), 1u);
  EXPECT_TRUE(eventually([&] { return fake.queue_ended.load(); }));
  EXPECT_EQ(fake.received_count(), 1u);
  EXPECT_FALSE(rewind_other.ended);
}

TEST(RegistryClose, CloseChatPrunesFinishedTasksOnlyWhenItEndsASession) {
  World world;
  world.admit(chat_a, 1);
  world.end_session_task(chat_a);
  world.starter.linger = true;
  test::FakeSession& lingering = world.admit(chat_b, 1);

  world.registry.close_chat(chat_a);
  EXPECT_EQ(world.registry.retiring_count(), 1u) << "appended after the prune, though finished";
  world.registry.close_chat(chat_c);
  EXPECT_EQ(world.registry.retiring_count(), 1u) << "no session ended, so nothing was pruned";
  world.registry.close_chat(chat_b);
  EXPECT_EQ(world.registry.retiring_count(), 1u) << "the finished task went, the lingering one came";

  std::vector<runtime::JoinHandle<void>> handed = world.registry.take_retiring();
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_FALSE(handed.front().is_finished());
  (void)lingering.control.send(Order::Release);
  EXPECT_TRUE(eventually([&] { return handed.front().is_finished(); }));
}

TEST(RegistryClose, ClosePageLetsItsChatsGoAndAbortsItsRewinds) {
  World world;
  world.starter.hold_rewinds = true;
  std::vector<test::FakeSession*> page_one;
  for (ChatId chat : {chat_a, chat_b, chat_c})
    page_one.push_back(&world.admit(chat, 1));
  test::FakeSession& other = world.admit(other_page_chat, 1);
  ASSERT_EQ(world.registry.rewind(rewind_of(ChatId{1, 7})), std::nullopt);
  ASSERT_EQ(world.registry.rewind(rewind_of(ChatId{2, 7})), std::nullopt);

  world.registry.close_page(1);
  EXPECT_EQ(world.registry.retiring_count(), 3u);
  for (test::FakeSession* fake : page_one) {
    EXPECT_EQ(world.registry.session(fake->chat), nullptr);
    EXPECT_FALSE(world.registry.accept(test::done(fake->chat, 1)));
    EXPECT_TRUE(eventually([&] { return fake->queue_ended.load(); }));
  }
  EXPECT_TRUE(eventually([&] { return world.starter.rewinds.at(0)->ended.load(); }));
  EXPECT_TRUE(world.starter.rewinds.at(0)->aborted());
  EXPECT_FALSE(world.starter.rewinds.at(1)->ended) << "another page's rewind runs on";

  ASSERT_NE(world.registry.session(other_page_chat), nullptr);
  world.fence(other_page_chat, other, 1);
  EXPECT_EQ(world.registry.send(message(ChatId{1, 99}, 1)), std::nullopt);
  EXPECT_EQ(world.starter.sessions.size(), 4u) << "no chat of the closed page starts again";
}

TEST(RegistryClose, ClosePageWithoutChatsStillPrunes) {
  World world;
  world.admit(chat_a, 1);
  world.end_session_task(chat_a);
  world.registry.close_chat(chat_a);
  ASSERT_EQ(world.registry.retiring_count(), 1u);

  world.registry.close_page(5);
  EXPECT_EQ(world.registry.retiring_count(), 0u);
  EXPECT_EQ(world.registry.send(message(ChatId{5, 1}, 1)), std::nullopt);
  EXPECT_EQ(world.starter.sessions.size(), 1u) << "page 5 is closed all the same";
}

TEST(RegistryRetiring, HandsOverLetGoTasksInOrderThenTheRemainingSessions) {
  World world;
  world.starter.linger = true;
  test::FakeSession& first = world.admit(chat_b, 1);
  test::FakeSession& second = world.admit(chat_a, 1);
  test::FakeSession& remaining = world.admit(chat_c, 1);
  world.registry.close_chat(chat_b);
  world.registry.close_chat(chat_a);

  std::vector<runtime::JoinHandle<void>> handed = world.registry.take_retiring();
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_EQ(world.registry.retiring_count(), 0u);
  EXPECT_EQ(world.registry.session(chat_c), nullptr);
  EXPECT_FALSE(world.registry.accept(test::done(chat_c, 1)));
  EXPECT_TRUE(eventually([&] { return remaining.queue_ended.load(); })) << "its queue was closed";

  // Each handle ends with its own task: the order is the order of letting go.
  std::vector<test::FakeSession*> order = {&first, &second, &remaining};
  std::vector<bool> released(order.size(), false);
  for (std::size_t index : {1u, 2u, 0u}) {
    SCOPED_TRACE(index);
    (void)order[index]->control.send(Order::Release);
    released[index] = true;
    ASSERT_TRUE(eventually([&] { return handed[index].is_finished(); }));
    for (std::size_t other = 0; other < handed.size(); ++other) {
      if (!released[other]) {
        EXPECT_FALSE(handed[other].is_finished());
      }
    }
  }
  EXPECT_TRUE(world.registry.take_retiring().empty()) << "the list was handed over whole";
}

}  // namespace
}  // namespace engine::server

// The chat registry's side of `send`: admission, refusals, the choice between
// the running session and a new one, and the hand-over.
#include "engine/server/registry.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "server/registry_fixture.h"

namespace engine::server {
namespace {

using protocol::Permission;
using protocol::Provider;
using protocol::command::Send;
using test::chat_a;
using test::eventually;
using test::failed_turn;
using test::message;
using test::World;

// The chat holds an idle session that started for turn 1.
void idle(World& world) {
  world.admit(chat_a, 1);
  ASSERT_TRUE(world.registry.accept(test::done(chat_a, 1)));
}

// The same, after the agent named its session "n1".
void idle_named(World& world) {
  world.admit(chat_a, 1);
  ASSERT_TRUE(world.registry.accept(test::named(chat_a, 1, "n1")));
  ASSERT_TRUE(world.registry.accept(test::done(chat_a, 1)));
}

// Turn 1 is running.
void busy(World& world) { world.admit(chat_a, 1); }

void busy_named(World& world) {
  world.admit(chat_a, 1);
  ASSERT_TRUE(world.registry.accept(test::named(chat_a, 1, "n1")));
}

// Holds a rewind of the chat running.
void rewinding(World& world) {
  world.starter.hold_rewinds = true;
  ASSERT_EQ(world.registry.rewind(protocol::command::Rewind{.chat = chat_a, .cwd = "/home/dev/project"}),
            std::nullopt);
}

void finish_turn(World& world) { ASSERT_TRUE(world.registry.accept(test::done(chat_a, 1))); }

void finish_rewind(World& world) { (void)world.starter.rewinds.at(0)->control.send(test::Order::Release); }

TEST(RegistryPermission, FollowsTheAgentTable) {
  struct Row {
    Provider provider;
    std::vector<Permission> accepted;
  };
  const std::vector<Row> table = {
      {Provider::Codex, {Permission::Standard, Permission::ReadOnly, Permission::Auto, Permission::FullAccess}},
      {Provider::Claude,
       {Permission::Standard, Permission::AcceptEdits, Permission::Auto, Permission::DontAsk, Permission::FullAccess}},
      {Provider::Cursor, {Permission::Standard, Permission::FullAccess}},
      {Provider::Grok, {Permission::Standard, Permission::Auto, Permission::FullAccess}},
      {Provider::Antigravity, {Permission::Standard, Permission::AcceptEdits, Permission::FullAccess}},
      {Provider::Pi, {Permission::Standard, Permission::AcceptEdits, Permission::FullAccess}},
      {Provider::Omp, {Permission::Standard, Permission::AcceptEdits, Permission::FullAccess}},
      {Provider::Opencode, {Permission::Standard, Permission::AcceptEdits, Permission::FullAccess}},
      {Provider::Muse, {Permission::Standard, Permission::FullAccess}},
  };
  const std::array every = {Permission::Standard, Permission::ReadOnly, Permission::AcceptEdits,
                            Permission::Auto,     Permission::DontAsk,  Permission::FullAccess};
  for (const Row& row : table) {
    for (Permission permission : every) {
      bool expected = std::find(row.accepted.begin(), row.accepted.end(), permission) != row.accepted.end();
      EXPECT_EQ(accepts_permission(row.provider, permission), expected)
          << protocol::display_name(row.provider) << " with permission #" << static_cast<int>(permission);
    }
  }
}

TEST(RegistrySend, RefusalsComeInOrderOnTheTurnAndLeaveItUnrecorded) {
  struct Case {
    const char* why;
    std::function<void(World&)> setup;
    // Shapes the turn-2 message that is refused.
    std::function<void(Send&)> refused;
    std::string_view error;
    // Removes the cause, in the world and in the message.
    std::function<void(World&, Send&)> cure;
  };
  auto nothing = [](World&) {};
  const std::vector<Case> cases = {
      {"a rewind of the chat still runs", rewinding, [](Send&) {}, k_still_rewinding,
       [](World& w, Send&) { finish_rewind(w); }},
      {"another project folder", idle, [](Send& s) { s.cwd = "/home/dev/other"; }, k_cannot_change_project,
       [](World&, Send& s) { s.cwd = "/home/dev/project"; }},
      {"a folder that is only a prefix", idle, [](Send& s) { s.cwd = "/home/dev/project/sub"; },
       k_cannot_change_project, [](World&, Send& s) { s.cwd = "/home/dev/project"; }},
      {"a resume that names another native session", idle_named, [](Send& s) { s.resume = "n2"; },
       k_native_mismatch, [](World&, Send& s) { s.resume = "n1"; }},
      {"a resume with another agent", idle,
       [](Send& s) {
         s.provider = Provider::Claude;
         s.resume = "r1";
       },
       k_cannot_change_project, [](World&, Send& s) { s.resume.reset(); }},
      {"the previous turn still runs", busy, [](Send&) {}, k_turn_still_running,
       [](World& w, Send&) { finish_turn(w); }},
      {"codex with dont_ask", nothing, [](Send& s) { s.options.permission = Permission::DontAsk; },
       k_permission_unsupported, [](World&, Send& s) { s.options.permission = Permission::ReadOnly; }},
      {"cursor with accept_edits", nothing,
       [](Send& s) {
         s.provider = Provider::Cursor;
         s.options.permission = Permission::AcceptEdits;
       },
       k_permission_unsupported, [](World&, Send& s) { s.options.permission = Permission::FullAccess; }},
      {"a rewind goes before the permission", rewinding,
       [](Send& s) { s.options.permission = Permission::DontAsk; }, k_still_rewinding,
       [](World& w, Send& s) {
         finish_rewind(w);
         s.options.permission = Permission::Standard;
       }},
      {"the folder goes before a native mismatch", idle_named,
       [](Send& s) {
         s.cwd = "/home/dev/other";
         s.resume = "n2";
       },
       k_cannot_change_project,
       [](World&, Send& s) {
         s.cwd = "/home/dev/project";
         s.resume = "n1";
       }},
      {"the folder goes before a running turn", busy, [](Send& s) { s.cwd = "/home/dev/other"; },
       k_cannot_change_project,
       [](World& w, Send& s) {
         finish_turn(w);
         s.cwd = "/home/dev/project";
       }},
      {"a native mismatch goes before a running turn", busy_named, [](Send& s) { s.resume = "n2"; },
       k_native_mismatch,
       [](World& w, Send& s) {
         finish_turn(w);
         s.resume = "n1";
       }},
      {"another agent with a resume goes before a running turn", busy,
       [](Send& s) {
         s.provider = Provider::Claude;
         s.resume = "r1";
       },
       k_cannot_change_project,
       [](World& w, Send& s) {
         finish_turn(w);
         s.resume.reset();
       }},
      {"a running turn goes before the permission", busy,
       [](Send& s) { s.options.permission = Permission::DontAsk; }, k_turn_still_running,
       [](World& w, Send& s) {
         finish_turn(w);
         s.options.permission = Permission::Standard;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    World world;
    c.setup(world);
    const Session* before = world.registry.session(chat_a);
    std::optional<std::uint64_t> turn_before = before ? std::optional(before->turn) : std::nullopt;
    std::size_t started = world.starter.sessions.size();

    Send send = message(chat_a, 2);
    c.refused(send);
    EXPECT_EQ(world.registry.send(send), failed_turn(chat_a, 2, c.error));
    EXPECT_EQ(world.starter.sessions.size(), started) << "a refusal starts nothing";
    const Session* after = world.registry.session(chat_a);
    EXPECT_EQ(after ? std::optional(after->turn) : std::nullopt, turn_before) << "nor changes the session";

    // The same turn is judged afresh once the cause is gone. A rewind's end
    // becomes visible to the registry a moment after the job's last step.
    c.cure(world, send);
    ASSERT_TRUE(eventually([&] { return world.registry.send(send) == std::nullopt; }));
    ASSERT_NE(world.registry.session(chat_a), nullptr);
    EXPECT_EQ(world.registry.session(chat_a)->turn, 2u) << "admitted, not dropped as a repeat";
    test::FakeSession& holder = world.latest(chat_a);
    ASSERT_TRUE(eventually([&] {
      std::vector<protocol::Command> got = holder.received();
      return !got.empty() && std::get<Send>(got.back()) == send;
    }));
  }
}

TEST(RegistrySend, StaleAndClosedMessagesAreDroppedSilently) {
  struct Case {
    const char* why;
    std::function<void(World&)> setup;
    Send command;
  };
  Send refusable = message(chat_a, 1);
  refusable.options.permission = Permission::DontAsk;
  Send refusable_later = refusable;
  refusable_later.turn = 2;
  const std::vector<Case> cases = {
      {"the same turn again", [](World& w) { w.admit(chat_a, 1); }, message(chat_a, 1)},
      {"turn 0 again", [](World& w) { w.admit(chat_a, 0); }, message(chat_a, 0)},
      {"a lower turn",
       [](World& w) {
         w.admit(chat_a, 5);
         ASSERT_TRUE(w.registry.accept(test::done(chat_a, 5)));
       },
       message(chat_a, 3)},
      {"a repeat is dropped before any refusal", [](World& w) { w.admit(chat_a, 1); }, refusable},
      {"a closed chat",
       [](World& w) {
         idle(w);
         w.registry.close_chat(chat_a);
       },
       message(chat_a, 2)},
      {"a closed chat that never had a session", [](World& w) { w.registry.close_chat(chat_a); },
       message(chat_a, 1)},
      {"a closed chat is dropped before any refusal", [](World& w) { w.registry.close_chat(chat_a); },
       refusable_later},
      {"a chat never seen, of a closed page", [](World& w) { w.registry.close_page(1); },
       message(protocol::ChatId{1, 99}, 1)},
      {"a chat of a page closed while it ran",
       [](World& w) {
         idle(w);
         w.registry.close_page(1);
       },
       message(chat_a, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    World world;
    c.setup(world);
    std::size_t started = world.starter.sessions.size();
    const Session* before = world.registry.session(c.command.chat);

    EXPECT_EQ(world.registry.send(c.command), std::nullopt);
    EXPECT_EQ(world.starter.sessions.size(), started);
    if (before) {
      // Every setup with a session sent it one message.
      test::FakeSession& fake = world.latest(c.command.chat);
      world.fence(c.command.chat, fake, 1);
      EXPECT_EQ(test::tags(fake.received()), (std::vector<std::string>{"send", "stop"}))
          << "only the fence reached the session";
    }
  }
}

TEST(RegistrySend, KeepsOrReplacesTheSession) {
  struct Case {
    const char* why;
    std::function<void(World&)> setup;
    std::function<void(Send&)> shape;
    bool replaced;
    std::optional<std::string> native;
  };
  auto none = [](World&) {};
  auto ended = [](World& w) {
    busy(w);
    w.end_session_task(chat_a);
  };
  auto ended_named = [](World& w) {
    busy_named(w);
    w.end_session_task(chat_a);
  };
  auto with_account = [](World& w) {
    Send first = message(chat_a, 1);
    first.options.account = "/home/dev/.codex-work";
    w.admit(first);
    ASSERT_TRUE(w.registry.accept(test::done(chat_a, 1)));
  };
  const std::vector<Case> cases = {
      {"the same message again", idle, [](Send&) {}, false, std::nullopt},
      {"the folder with a trailing separator", idle, [](Send& s) { s.cwd = "/home/dev/project/"; }, false,
       std::nullopt},
      {"the folder with a doubled separator", idle, [](Send& s) { s.cwd = "/home/dev//project"; }, false,
       std::nullopt},
      {"the account folder written with a trailing separator", with_account,
       [](Send& s) { s.options.account = "/home/dev/.codex-work/"; }, false, std::nullopt},
      {"no resume for a session the agent named", idle_named, [](Send&) {}, true, std::nullopt},
      {"no resume, another agent", idle, [](Send& s) { s.provider = Provider::Claude; }, true, std::nullopt},
      {"no resume, another effort", idle, [](Send& s) { s.options.effort = "high"; }, true, std::nullopt},
      {"no resume, a busy session whose task has ended", ended, [](Send&) {}, true, std::nullopt},
      {"resuming the session's own native id", idle_named, [](Send& s) { s.resume = "n1"; }, false, "n1"},
      {"resuming with a session that has no native id", idle, [](Send& s) { s.resume = "r1"; }, false,
       std::nullopt},
      {"resuming with another permission", idle_named,
       [](Send& s) {
         s.resume = "n1";
         s.options.permission = Permission::ReadOnly;
       },
       true, "n1"},
      {"resuming with another model", idle_named,
       [](Send& s) {
         s.resume = "n1";
         s.options.model = "gpt-large";
       },
       true, "n1"},
      {"resuming with another tier", idle_named,
       [](Send& s) {
         s.resume = "n1";
         s.options.tier = "priority";
       },
       true, "n1"},
      {"resuming with another account", idle_named,
       [](Send& s) {
         s.resume = "n1";
         s.options.account = "/home/dev/.codex-other";
       },
       true, "n1"},
      {"resuming with another mode, the session unnamed", idle,
       [](Send& s) {
         s.resume = "r1";
         s.options.mode = protocol::Mode::Plan;
       },
       true, "r1"},
      {"resuming a busy session whose task has ended", ended_named, [](Send& s) { s.resume = "n1"; }, true,
       "n1"},
      {"resuming without a session", none, [](Send& s) { s.resume = "r1"; }, true, "r1"},
      {"a first message", none, [](Send&) {}, true, std::nullopt},
      {"a fork of an idle session", idle, [](Send& s) { s.fork = "message-7"; }, true, std::nullopt},
      {"a fork wins over a resume", idle_named,
       [](Send& s) {
         s.fork = "message-7";
         s.resume = "n1";
       },
       true, std::nullopt},
      {"a fork without a session", none,
       [](Send& s) {
         s.fork = "message-7";
         s.resume = "r1";
       },
       true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    World world;
    c.setup(world);
    bool had_session = world.registry.session(chat_a) != nullptr;
    std::size_t started = world.starter.sessions.size();
    std::filesystem::path old_cwd = had_session ? world.registry.session(chat_a)->cwd : "";

    Send send = message(chat_a, 2);
    c.shape(send);
    ASSERT_EQ(world.registry.send(send), std::nullopt);

    const Session* session = world.registry.session(chat_a);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->turn, 2u);
    EXPECT_TRUE(session->busy);
    EXPECT_EQ(session->native, c.native);
    EXPECT_EQ(world.registry.retiring_count(), 0u) << "a replaced task goes to its successor";
    if (!c.replaced) {
      EXPECT_EQ(world.starter.sessions.size(), started);
      EXPECT_EQ(session->cwd, old_cwd) << "a kept session keeps the folder it started in";
      test::FakeSession& fake = world.latest(chat_a);
      World::await_received(fake, 2);
      EXPECT_EQ(std::get<Send>(fake.received().back()), send) << "the whole message is handed over";
      continue;
    }
    ASSERT_EQ(world.starter.sessions.size(), started + 1);
    test::FakeSession& fresh = *world.starter.sessions.back();
    EXPECT_EQ(fresh.chat, chat_a);
    EXPECT_EQ(fresh.provider, send.provider);
    EXPECT_EQ(fresh.cwd, send.cwd);
    EXPECT_EQ(fresh.native, c.native);
    EXPECT_EQ(fresh.had_previous, had_session);
    EXPECT_EQ(session->cwd, send.cwd);
    EXPECT_EQ(session->provider, send.provider);
    EXPECT_EQ(session->options, send.options);
    World::await_received(fresh, 1);
    EXPECT_EQ(std::get<Send>(fresh.received().front()), send);
    if (had_session) {
      test::FakeSession& old = *world.starter.sessions.at(started - 1);
      EXPECT_TRUE(eventually([&] { return old.ended.load(); })) << "the old queue was closed";
    }
  }
}

TEST(RegistrySend, TheNewSessionWaitsForTheTaskItReplaces) {
  World world;
  world.starter.linger = true;
  idle_named(world);
  test::FakeSession& old = world.latest(chat_a);

  Send send = message(chat_a, 2);
  send.resume = "n1";
  send.options.effort = "low";
  ASSERT_EQ(world.registry.send(send), std::nullopt);
  test::FakeSession& fresh = world.latest(chat_a);
  ASSERT_NE(&fresh, &old);
  ASSERT_TRUE(fresh.had_previous);
  ASSERT_TRUE(eventually([&] { return old.queue_ended.load(); }));
  EXPECT_FALSE(fresh.previous_ended) << "the old task still winds down";
  EXPECT_EQ(fresh.received_count(), 0u);

  (void)old.control.send(test::Order::Release);
  ASSERT_TRUE(eventually([&] { return fresh.previous_ended.load(); }));
  World::await_received(fresh, 1);
  EXPECT_EQ(fresh.native, "n1");
}

TEST(RegistrySend, AQueueClosedAtTheHandOverIsAnsweredAndReplacedNextTime) {
  World world;
  world.starter.drop_queues = true;
  EXPECT_EQ(world.registry.send(message(chat_a, 1)), failed_turn(chat_a, 1, k_provider_disconnected));
  const Session* session = world.registry.session(chat_a);
  ASSERT_NE(session, nullptr) << "the record stays";
  EXPECT_FALSE(session->busy);
  EXPECT_EQ(session->turn, 1u);
  EXPECT_EQ(world.registry.send(message(chat_a, 1)), std::nullopt) << "the turn was recorded";
  EXPECT_EQ(world.starter.sessions.size(), 1u);

  world.starter.drop_queues = false;
  Send again = message(chat_a, 2);
  ASSERT_EQ(world.registry.send(again), std::nullopt) << "not refused as a running turn";
  ASSERT_EQ(world.starter.sessions.size(), 2u) << "a closed queue is never kept";
  test::FakeSession& fresh = *world.starter.sessions.back();
  EXPECT_TRUE(fresh.had_previous);
  World::await_received(fresh, 1);
  EXPECT_EQ(std::get<Send>(fresh.received().front()), again);
}

}  // namespace
}  // namespace engine::server

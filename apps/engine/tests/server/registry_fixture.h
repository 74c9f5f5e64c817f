// Helpers shared by the chat registry tests: a starter whose session tasks and
// rewind jobs are small coroutines on a real runtime, recording what they are
// given and receive, and envelopes and commands as the loop sees them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "engine/protocol/chat_id.h"
#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"
#include "engine/runtime/channel.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/select.h"
#include "engine/runtime/task.h"
#include "engine/server/registry.h"
#include "runtime/runtime_fixture.h"

namespace engine::server::test {

namespace asio = boost::asio;
using runtime::test::eventually;

// What a test tells a fake task.
enum class Order {
  // A session lets go of its queue at once and ends, as one whose agent died.
  End,
  // A lingering session or a held rewind ends now.
  Release,
};

// Sets a flag when the coroutine frame that holds it goes, however it ends.
struct EndFlag {
  explicit EndFlag(std::atomic<bool>* target) : flag(target) {}
  EndFlag(const EndFlag&) = delete;
  EndFlag& operator=(const EndFlag&) = delete;
  ~EndFlag() { *flag = true; }

  std::atomic<bool>* flag;
};

// One session task as the registry started it. Shared by the test and the task.
struct FakeSession {
  protocol::ChatId chat;
  protocol::Provider provider = protocol::Provider::Codex;
  std::filesystem::path cwd;
  std::optional<std::string> native;
  bool had_previous = false;
  // Set once the task is past waiting for the task it replaces.
  std::atomic<bool> previous_ended{false};
  // Set once its queue reported its end, whoever closed it.
  std::atomic<bool> queue_ended{false};
  std::atomic<bool> ended{false};
  runtime::UnboundedSender<Order> control;

  std::vector<protocol::Command> received() const {
    std::lock_guard lock(mutex);
    return commands;
  }
  std::size_t received_count() const {
    std::lock_guard lock(mutex);
    return commands.size();
  }
  void record(protocol::Command command) {
    std::lock_guard lock(mutex);
    commands.push_back(std::move(command));
  }

  mutable std::mutex mutex;
  std::vector<protocol::Command> commands;
};

// One rewind job as the registry started it.
struct FakeRewind {
  protocol::command::Rewind command;
  bool had_previous = false;
  std::atomic<bool> previous_ended{false};
  std::atomic<bool> completed{false};
  std::atomic<bool> ended{false};
  runtime::UnboundedSender<Order> control;

  bool aborted() const { return ended && !completed; }
};

inline asio::awaitable<void> fake_session(std::shared_ptr<FakeSession> fake,
                                          runtime::Receiver<protocol::Command> commands,
                                          std::optional<runtime::JoinHandle<void>> previous,
                                          runtime::Receiver<Order> control, bool linger) {
  EndFlag end{&fake->ended};
  // A real session starts its agent only after the replaced one has ended.
  if (previous) {
    runtime::JoinResult<void> outcome = co_await previous->join();
    (void)outcome;
    fake->previous_ended = true;
  }
  for (;;) {
    auto picked = co_await runtime::select(commands.recv(), control.recv());
    if (picked.index() == 1) {
      // Dropping the receiver is what closes the queue for the registry.
      runtime::Receiver<protocol::Command> gone = std::move(commands);
      co_return;
    }
    std::optional<protocol::Command> command = std::get<0>(std::move(picked));
    if (!command)
      break;
    fake->record(std::move(*command));
  }
  fake->queue_ended = true;
  if (linger) {
    std::optional<Order> order = co_await control.recv();
    (void)order;
  }
}

inline asio::awaitable<void> fake_rewind(std::shared_ptr<FakeRewind> fake,
                                         std::optional<runtime::JoinHandle<void>> previous,
                                         runtime::Receiver<Order> control, bool hold) {
  EndFlag end{&fake->ended};
  if (previous) {
    runtime::JoinResult<void> outcome = co_await previous->join();
    (void)outcome;
    fake->previous_ended = true;
  }
  if (hold) {
    std::optional<Order> order = co_await control.recv();
    (void)order;
  }
  fake->completed = true;
}

// Spawns fake tasks on a real runtime. Called by the registry on the test's
// thread only.
class FakeStarter final : public TaskStarter {
 public:
  explicit FakeStarter(runtime::Runtime& runtime) : m_runtime(runtime) {}

  runtime::JoinHandle<void> start_session(SessionStart start) override {
    auto fake = std::make_shared<FakeSession>();
    fake->chat = start.chat;
    fake->provider = start.provider;
    fake->cwd = start.cwd;
    fake->native = start.native;
    fake->had_previous = start.previous.has_value();
    auto [control, orders] = runtime::unbounded<Order>();
    fake->control = std::move(control);
    sessions.push_back(fake);
    if (drop_queues) {
      // The task lets go of its queue before the first command can reach it;
      // it reads from a queue that has already ended instead.
      start.commands = runtime::unbounded<protocol::Command>().second;
    }
    return m_runtime.spawn(
        fake_session(fake, std::move(start.commands), std::move(start.previous), std::move(orders), linger));
  }

  runtime::JoinHandle<void> start_rewind(RewindStart start) override {
    auto fake = std::make_shared<FakeRewind>();
    fake->command = start.command;
    fake->had_previous = start.previous.has_value();
    auto [control, orders] = runtime::unbounded<Order>();
    fake->control = std::move(control);
    rewinds.push_back(fake);
    return m_runtime.spawn(fake_rewind(fake, std::move(start.previous), std::move(orders), hold_rewinds));
  }

  // Sessions started from now on stay after their queue closed, until released.
  bool linger = false;
  // Rewinds started from now on run until released.
  bool hold_rewinds = false;
  // Sessions started from now on close their queue before the first command.
  bool drop_queues = false;

  std::vector<std::shared_ptr<FakeSession>> sessions;
  std::vector<std::shared_ptr<FakeRewind>> rewinds;

 private:
  runtime::Runtime& m_runtime;
};

inline constexpr protocol::ChatId chat_a{1, 1};
inline constexpr protocol::ChatId chat_b{1, 2};
inline constexpr protocol::ChatId chat_c{1, 3};
inline constexpr protocol::ChatId other_page_chat{2, 1};

inline protocol::command::Send message(protocol::ChatId chat, std::uint64_t turn) {
  return protocol::command::Send{
      .chat = chat,
      .turn = turn,
      .provider = protocol::Provider::Codex,
      .cwd = "/home/dev/project",
      .text = "message " + std::to_string(turn),
      .attachments = {protocol::Attachment{.name = "notes.md", .path = "/home/dev/project/notes.md"}},
  };
}

inline protocol::Envelope failed_turn(protocol::ChatId chat, std::uint64_t turn, std::string_view error) {
  return {chat, turn, protocol::event::Done{protocol::TurnStatus::Failed, std::string(error)}};
}

inline protocol::Envelope woke(protocol::ChatId chat, std::uint64_t turn) {
  return {chat, turn, protocol::event::Woke{}};
}

inline protocol::Envelope done(protocol::ChatId chat, std::uint64_t turn) {
  return {chat, turn, protocol::event::Done{protocol::TurnStatus::Completed, std::nullopt}};
}

inline protocol::Envelope named(protocol::ChatId chat, std::uint64_t turn, std::string id) {
  return {chat, turn, protocol::event::Session{.id = std::move(id), .model = "model", .pid = 4242}};
}

inline std::vector<std::string> tags(const std::vector<protocol::Command>& commands) {
  std::vector<std::string> out;
  for (const protocol::Command& command : commands)
    out.emplace_back(protocol::tag(command));
  return out;
}

// A runtime, the fake starter and the registry under test. Declared in this
// order so that the registry lets its sessions go before the runtime ends.
struct World {
  runtime::Runtime runtime;
  FakeStarter starter{runtime};
  Registry registry{starter};

  // Admits `command`, which must start no answer, and returns the session task
  // that holds the chat now.
  FakeSession& admit(protocol::command::Send command) {
    protocol::ChatId chat = command.chat;
    std::optional<protocol::Envelope> answer = registry.send(std::move(command));
    EXPECT_EQ(answer, std::nullopt);
    return latest(chat);
  }
  FakeSession& admit(protocol::ChatId chat, std::uint64_t turn) { return admit(message(chat, turn)); }

  FakeSession& latest(protocol::ChatId chat) {
    for (auto it = starter.sessions.rbegin(); it != starter.sessions.rend(); ++it) {
      if ((*it)->chat == chat)
        return **it;
    }
    ADD_FAILURE() << "no session task was started for the chat";
    return *starter.sessions.front();
  }

  // Waits until the fake has taken `count` commands.
  static void await_received(const FakeSession& fake, std::size_t count) {
    ASSERT_TRUE(eventually([&] { return fake.received_count() >= count; }));
    ASSERT_EQ(fake.received_count(), count);
  }

  // The chat's session task lets go of its queue and ends; waits until the
  // registry can see that.
  void end_session_task(protocol::ChatId chat) {
    ASSERT_NE(registry.session(chat), nullptr);
    (void)latest(chat).control.send(Order::End);
    ASSERT_TRUE(eventually([&] { return registry.session(chat)->task.is_finished(); }));
  }

  // A stop command passes every filter: once a fake has taken it, every
  // command forwarded before it has arrived too.
  void fence(protocol::ChatId chat, FakeSession& fake, std::size_t expected_before) {
    registry.stop(protocol::command::Stop{.chat = chat});
    await_received(fake, expected_before + 1);
  }
};

}  // namespace engine::server::test

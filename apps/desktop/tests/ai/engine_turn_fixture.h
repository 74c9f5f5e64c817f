// The real engine program with the engine tests' stand-in for Claude Code,
// linked to a panel in a test application: the environment that points the
// engine at the stand-in, a link that records whether its pages closed, and
// waits that run the application while envelopes arrive.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/engine_link.h"
#include "panel_fixture.h"
#include "support/temp_folder.h"
#include "support/thread_end.h"

namespace desktop::ai::engine_turn {

namespace protocol = engine::protocol;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

// Sets environment entries for the test's lifetime and restores them.
class TurnEnvironment {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    const char* old = std::getenv(name);
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::unsetenv(name);
  }
  ~TurnEnvironment() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// The production link, with a record of whether each page it handed out
// was closed or dropped.
class WatchedLink final : public EngineLink {
 public:
  explicit WatchedLink(std::shared_ptr<EngineLink> inner) : m_inner(std::move(inner)) {}

  std::unique_ptr<EnginePage> subscribe() override {
    return std::make_unique<Watched>(m_inner->subscribe(), closed);
  }

  std::shared_ptr<std::atomic<bool>> closed = std::make_shared<std::atomic<bool>>(false);

 private:
  struct Watched final : EnginePage {
    Watched(std::unique_ptr<EnginePage> page, std::shared_ptr<std::atomic<bool>> flag)
        : inner(std::move(page)), closed(std::move(flag)) {}
    ~Watched() override { closed->store(true); }
    std::uint64_t id() const override { return inner->id(); }
    base::Result<void> send(protocol::Command command) override { return inner->send(std::move(command)); }
    engine::runtime::TryRecvResult<protocol::Envelope> try_recv() override { return inner->try_recv(); }
    std::size_t queued() const override { return inner->queued(); }
    void set_waker(std::function<void()> waker) override { inner->set_waker(std::move(waker)); }
    void close() override {
      closed->store(true);
      inner->close();
    }
    std::unique_ptr<EnginePage> inner;
    std::shared_ptr<std::atomic<bool>> closed;
  };
  std::shared_ptr<EngineLink> m_inner;
};

struct EngineTurn : ::testing::Test {
  engine::test::TempFolder folder;
  // Goes after the client and before the folder its engine logs in.
  engine::test::ConnectionEnd connection_end;
  TurnEnvironment environment;
  std::shared_ptr<EngineLink> link;
  std::shared_ptr<WatchedLink> watched;
  // A second page of the same connection: it hears the connection events.
  std::unique_ptr<EnginePage> listener;
  PanelHarness h;
  // Set before SetUp: the panel keeps its conversations in this file.
  std::optional<std::filesystem::path> database;
  // Set before SetUp: the Claude Code the engine runs, the stand-in when
  // none.
  std::optional<std::filesystem::path> claude;

  void SetUp() override {
    std::filesystem::create_directories(folder.path() / "home");
    std::filesystem::create_directories(folder.path() / "data");
    std::filesystem::create_directories(folder.path() / "project");
    environment.set("HOME", (folder.path() / "home").string());
    environment.set("TAVROLITH_DATA_DIR", (folder.path() / "data").string());
    environment.set("TAVROLITH_CLAUDE", claude ? claude->string() : std::string(TAVROLITH_FAKE_CLAUDE));
    engine::client::ClientOptions options;
    options.engine = std::filesystem::path(TAVROLITH_PROGRAM).parent_path() / "tavrolith-engine";
    connection_end.watch(options);
    link = client_link(engine::client::Client::start(std::move(options)));
    watched = std::make_shared<WatchedLink>(link);
    listener = link->subscribe();
    h.open(folder.path() / "project", database, watched);
  }
  void TearDown() override { listener.reset(); }

  // Starts a turn of the selected thread with `prompt`, as sending does.
  void send(const std::string& prompt) {
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      Thread& thread = ai.threads[0];
      thread.provider = protocol::Provider::Claude;
      thread.busy = true;
      thread.turn += 1;
      protocol::command::Send command;
      command.chat = {ai.page.id(), thread.id};
      command.turn = thread.turn;
      command.provider = protocol::Provider::Claude;
      command.cwd = ai.project;
      command.text = prompt;
      ASSERT_TRUE(ai.page.send(std::move(command)).has_value());
    });
  }
  // Runs the application while envelopes arrive from the engine's thread,
  // stepping the virtual clock over the pump's pauses, until `done` holds
  // (at most `limit` of real time).
  bool settle_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      h.cx.run_until_parked();
      if (done())
        return true;
      h.cx.advance_clock(std::chrono::milliseconds(8));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  bool until(const std::function<bool(const Thread&)>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    return settle_until([&] { return h.read([&](const Ai& ai, const fendrel::App&) { return done(ai.threads[0]); }); },
                        limit);
  }
  // The engine's process id, from the connection events.
  std::optional<std::uint32_t> engine_pid() {
    for (int tries = 0; tries < 600; ++tries) {
      while (auto next = listener->try_recv()) {
        if (const auto* connection = std::get_if<protocol::event::Connection>(&next->event);
            connection && connection->state == protocol::EngineState::Connected && connection->pid)
          return connection->pid;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }
};

}  // namespace desktop::ai::engine_turn

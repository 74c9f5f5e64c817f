// Turns of the real engine program with the engine tests' stand-in for
// Claude Code, applied to a panel in a test application: a reply streams
// into one message and the turn completes; an engine killed mid-turn ends
// the thread failed and keeps what streamed; a panel dropped mid-stream
// ends its pump and closes its page.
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

namespace desktop::ai {
namespace {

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
  TurnEnvironment environment;
  std::shared_ptr<EngineLink> link;
  std::shared_ptr<WatchedLink> watched;
  // A second page of the same connection: it hears the connection events.
  std::unique_ptr<EnginePage> listener;
  PanelHarness h;

  void SetUp() override {
    std::filesystem::create_directories(folder.path() / "home");
    std::filesystem::create_directories(folder.path() / "data");
    std::filesystem::create_directories(folder.path() / "project");
    environment.set("HOME", (folder.path() / "home").string());
    environment.set("TAVROLITH_DATA_DIR", (folder.path() / "data").string());
    environment.set("TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE);
    engine::client::ClientOptions options;
    options.engine = std::filesystem::path(TAVROLITH_PROGRAM).parent_path() / "tavrolith-engine";
    link = client_link(engine::client::Client::start(std::move(options)));
    watched = std::make_shared<WatchedLink>(link);
    listener = link->subscribe();
    h.open(folder.path() / "project", std::nullopt, watched);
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
  // (at most 30 seconds of real time).
  bool settle_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      h.cx.run_until_parked();
      if (done())
        return true;
      h.cx.advance_clock(std::chrono::milliseconds(8));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  bool until(const std::function<bool(const Thread&)>& done) {
    return settle_until([&] { return h.read([&](const Ai& ai, const fendrel::App&) { return done(ai.threads[0]); }); });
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

// Requests of the real engine reach a card, and the card's answers reach
// the agent.
TEST_F(EngineTurn, APermissionRequestAllowedOnceRunsTheToolAndTheTurnCompletes) {
  send("PERMISSION");
  ASSERT_TRUE(until([](const Thread& t) { return !t.pending.empty(); }));
  std::string id;
  h.thread([&](const Thread& t, const fendrel::App&) {
    EXPECT_TRUE(t.pending[0].request.questions.empty()) << "an approval";
    EXPECT_EQ(t.status, "Waiting for you");
    id = t.pending[0].request.id;
  });
  h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.answer(id, true, false, w, cx);
    EXPECT_TRUE(ai.threads[0].pending[0].sending);
    ai.answer(id, true, false, w, cx);  // a second click sends nothing more
  });
  ASSERT_TRUE(until([](const Thread& t) { return !t.busy; }));
  h.thread([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Completed);
    EXPECT_TRUE(t.pending.empty());
    ASSERT_FALSE(t.messages->empty());
    EXPECT_EQ(t.messages->back().body.view(), "The command ran.");
  });
}

TEST_F(EngineTurn, ADeniedPermissionEndsAsTheAgentReports) {
  send("PERMISSION");
  ASSERT_TRUE(until([](const Thread& t) { return !t.pending.empty(); }));
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.answer(ai.threads[0].pending[0].request.id, false, false, w, cx); });
  ASSERT_TRUE(until([](const Thread& t) { return !t.busy; }));
  h.thread([](const Thread& t, const fendrel::App&) {
    ASSERT_FALSE(t.messages->empty());
    EXPECT_EQ(t.messages->back().body.view(), "The command was denied.");
  });
}

TEST_F(EngineTurn, AQuestionAnsweredThroughTheCardReachesTheAgent) {
  send("QUESTION");
  ASSERT_TRUE(until([](const Thread& t) { return !t.pending.empty(); }));
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) {
    requests::PendingInput& input = ai.threads[0].pending[0];
    ASSERT_EQ(input.request.questions.size(), 1u);
    ASSERT_EQ(input.request.questions[0].options.size(), 2u);
    const std::string id = input.request.id;
    ai.select_answer(id, 0, 1, w, cx);
    ai.answer(id, true, false, w, cx);
  });
  ASSERT_TRUE(until([](const Thread& t) { return !t.busy; }));
  h.thread([](const Thread& t, const fendrel::App&) {
    ASSERT_FALSE(t.messages->empty());
    const std::string reply(t.messages->back().body.view());
    EXPECT_TRUE(reply.starts_with("Answers: ")) << reply;
    EXPECT_NE(reply.find("Blue"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("Red"), std::string::npos) << reply;
  });
}

}  // namespace
}  // namespace desktop::ai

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

#include "desktop/ai/ai.h"
#include "desktop/ai/engine_link.h"
#include "desktop/ai/queue/queue_view.h"
#include "panel_fixture.h"
#include "support/temp_folder.h"
#include <nlohmann/json.hpp>

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

// Sets environment entries for the test's lifetime and restores them.
class QueueEngineEnvironment {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  ~QueueEngineEnvironment() {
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

struct QueueEngine : ::testing::Test {
  engine::test::TempFolder folder;
  QueueEngineEnvironment environment;
  std::shared_ptr<EngineLink> link;
  // A second page of the same connection: it hears the connection events.
  std::unique_ptr<EnginePage> listener;
  PanelHarness h;
  std::filesystem::path prompts;
  std::filesystem::path release;

  void SetUp() override {
    for (const char* name : {"home", "data", "project"})
      std::filesystem::create_directories(folder.path() / name);
    prompts = folder.path() / "prompts.jsonl";
    release = folder.path() / "release";
    environment.set("HOME", (folder.path() / "home").string());
    environment.set("TAVROLITH_DATA_DIR", (folder.path() / "data").string());
    environment.set("TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE);
    environment.set("TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string());
    engine::client::ClientOptions options;
    options.engine = std::filesystem::path(TAVROLITH_PROGRAM).parent_path() / "tavrolith-engine";
    link = client_link(engine::client::Client::start(std::move(options)));
    listener = link->subscribe();
    h.open(folder.path() / "project", std::nullopt, link);
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].provider = protocol::Provider::Claude; });
  }
  void TearDown() override { listener.reset(); }

  // Types `text` into the composer and sends it, as Enter does.
  void send(const std::string& text) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.threads[0].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.set_value(std::string_view(text), window, icx);
      });
      ai.send(window, cx);
    });
  }
  // Runs the application while envelopes arrive from the engine's thread,
  // stepping the virtual clock over the pump's pauses, until `done` holds
  // (at most 60 seconds of real time: a loaded machine is slow).
  bool settle_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      h.cx.run_until_parked();
      if (done())
        return true;
      h.cx.advance_clock(std::chrono::milliseconds(8));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Runs the application for `span` of real time, for checks that
  // something does not happen.
  void settle_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    settle_until([&] { return std::chrono::steady_clock::now() >= end; });
  }
  bool until(const std::function<bool(const Thread&)>& done) {
    return settle_until([&] { return h.read([&](const Ai& ai, const fendrel::App&) { return done(ai.threads[0]); }); });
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
  // The engine's process id, from the connection events.
  std::optional<std::uint32_t> engine_pid() {
    for (int tries = 0; tries < 1200; ++tries) {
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

TEST_F(QueueEngine, TwoMessagesSentDuringASlowTurnGoOutInOrderAsTwoTurns) {
  const std::string slow = "WAIT " + release.string();
  send(slow);
  ASSERT_TRUE(until([](const Thread& t) { return t.busy && !t.messages->empty(); }));
  send("second");
  send("third");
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
  send("HANG");
  ASSERT_TRUE(until([](const Thread& t) { return t.busy && !t.messages->empty() && t.session_id; }));
  send("after the stop");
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
  send(message);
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

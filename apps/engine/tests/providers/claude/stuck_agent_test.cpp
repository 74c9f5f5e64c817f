// Agents that stop talking without ending, through the real engine program
// with the fake Claude Code: one that closes its output and lives on, one that
// exits while a helper of its own holds the output open, and one that writes a
// line without end. Each turn must fail at once with its own message, leave no
// process behind, and never stall another chat, the engine's answers, the
// chat's next turn or the engine's end.
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/server/session_settings.h"
#include "support/chat_client.h"
#include "support/processes.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::Envelope;
using protocol::TurnStatus;
using namespace protocol::event;
using Clock = std::chrono::steady_clock;

// Guards against hangs; nothing here waits this long when the engine works.
constexpr std::chrono::seconds k_hang_guard = 20s;

// The threads of the hostile agent's chat and of a calm one beside it.
constexpr std::uint64_t k_hostile = 2;
constexpr std::uint64_t k_calm = 3;

// The limits the engine's sessions run with here, shrunk from seconds.
void shrink_limits(const fs::path& data) {
  std::ofstream(data / server::k_session_test_settings_file)
      << R"({"stop_grace_ms":300,"retire_limit_ms":300,"drain_limit_ms":300})";
}

// Whether every one of `pids` has stopped running within the hang guard.
bool all_end(const std::vector<pid_t>& pids) {
  auto give_up = Clock::now() + k_hang_guard;
  for (;;) {
    bool ended = true;
    for (pid_t pid : pids)
      ended = ended && not_running(pid);
    if (ended)
      return true;
    if (Clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(5ms);
  }
}

std::function<bool(const Envelope&)> done_of(std::uint64_t thread, std::uint64_t turn) {
  return [thread, turn](const Envelope& e) {
    return e.chat.thread == thread && e.turn == turn && std::holds_alternative<Done>(e.event);
  };
}

bool is_connection(const Envelope& e) { return std::holds_alternative<Connection>(e.event); }

// Reads until each of `wanted` has matched an envelope, in whatever order;
// the envelope each matched first, or nothing for one that never came.
std::vector<std::optional<Envelope>> read_all_of(ChatClient& chat,
                                                 const std::vector<std::function<bool(const Envelope&)>>& wanted) {
  std::vector<std::optional<Envelope>> found(wanted.size());
  (void)chat.read_until(
      [&](const Envelope& e) {
        bool all = true;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
          if (!found[i] && wanted[i](e))
            found[i] = e;
          all = all && found[i].has_value();
        }
        return all;
      },
      k_hang_guard);
  return found;
}

// One hostile agent and what it must not stall.
struct Hostile {
  // The fake agent's turn.
  const char* turn;
  // The turn's failure: one of these.
  std::vector<std::string> errors;
  const char* why;
};

std::vector<std::string> environment(const TempFolder& home) {
  return {"HOME=" + home.path().string(), "PATH=/usr/bin:/bin", std::string("TAVROLITH_CLAUDE=") + TAVROLITH_FAKE_CLAUDE};
}

void stalls_nothing(const Hostile& c) {
  TempFolder home;
  ChatClient chat(environment(home), "claude", shrink_limits);
  const fs::path first_pids = home / (std::string(c.turn) + "-1");
  chat.send(1, std::string(c.turn) + " " + first_pids.string());
  std::vector<pid_t> first = test::wait_for_pids(first_pids, k_hang_guard);
  ASSERT_FALSE(first.empty()) << "the hostile step never began: " << chat.errors();

  // While the hostile agent does its worst, a calm chat completes and the
  // engine answers.
  chat.send_in(k_calm, 1, "hello");
  chat.command(R"({"type":"reconnect"})");
  std::vector<std::optional<Envelope>> seen =
      read_all_of(chat, {done_of(k_hostile, 1), done_of(k_calm, 1), is_connection});
  ASSERT_TRUE(seen[0]) << "the hostile turn never ended";
  const Done& failed = std::get<Done>(seen[0]->event);
  EXPECT_EQ(failed.status, TurnStatus::Failed);
  EXPECT_THAT(failed.error.value_or(""), ::testing::AnyOfArray(c.errors));
  ASSERT_TRUE(seen[1]) << "the calm chat was stalled";
  EXPECT_EQ(std::get<Done>(seen[1]->event).status, TurnStatus::Completed);
  EXPECT_TRUE(seen[2]) << "reconnect was not answered";

  // While the hostile agent is being ended, the calm chat and the engine
  // still answer.
  chat.send_in(k_calm, 2, "hello again");
  chat.command(R"({"type":"reconnect"})");
  seen = read_all_of(chat, {done_of(k_calm, 2), is_connection});
  ASSERT_TRUE(seen[0]) << "the calm chat was stalled while the hostile agent was ended";
  EXPECT_EQ(std::get<Done>(seen[0]->event).status, TurnStatus::Completed);
  EXPECT_TRUE(seen[1]) << "reconnect was not answered while the hostile agent was ended";
  EXPECT_TRUE(all_end(first)) << "the hostile agent's processes were left running";

  // The hostile chat's next turn starts a new agent, which completes it.
  chat.send(2, "hello");
  seen = read_all_of(chat, {done_of(k_hostile, 2)});
  ASSERT_TRUE(seen[0]) << "the hostile chat's next turn never ended";
  EXPECT_EQ(std::get<Done>(seen[0]->event).status, TurnStatus::Completed);

  // The engine's input ends while such an agent runs: it ends promptly and
  // takes the agent's processes with it.
  const fs::path second_pids = home / (std::string(c.turn) + "-2");
  chat.send(3, std::string(c.turn) + " " + second_pids.string());
  std::vector<pid_t> second = test::wait_for_pids(second_pids, k_hang_guard);
  ASSERT_FALSE(second.empty()) << "the second hostile step never began";
  chat.engine().close_input();
  std::optional<testing::EngineProcess::End> end = chat.engine().finish_within(k_hang_guard);
  ASSERT_TRUE(end) << "the engine did not end at the end of its input";
  EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->status << "\n" << end->errors;
  EXPECT_TRUE(all_end(second)) << "the hostile agent's processes outlived the engine";
}

TEST(StuckAgentTest, AnAgentThatStopsTalkingWithoutEndingStallsNothing) {
  const std::string exited = "Claude Code exited before completing the turn. ";
  const Hostile cases[] = {
      {"CLOSE_OUTPUT",
       {exited, exited + "fake claude: closed its output"},
       "the agent closes its output and sleeps: its end is the end of the output"},
      {"LEAVE_HELPER",
       {exited, exited + "fake claude: left a helper holding its output"},
       "the agent exits while a helper holds its output open: its own exit ends the turn"},
      {"ENDLESS",
       {"Claude Code sent an output line longer than 16 MiB, so the turn was stopped."},
       "the agent writes a line without end: the limit is passed before any newline"},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.why);
    stalls_nothing(c);
  }
}

// A test build's session limits are checked like any input: a file that
// holds anything but whole milliseconds of the known limits ends the engine
// with a message that names what is wrong.
TEST(StuckAgentTest, BadSessionLimitsEndTheEngineWithAClearError) {
  struct Case {
    const char* content;
    const char* error;
    const char* why;
  };
  const Case cases[] = {
      {R"({"stop_grace":300})", "unknown setting stop_grace", "a misspelt limit"},
      {R"({"stop_grace_ms":-1})", "bad value at stop_grace_ms", "a negative limit"},
      {R"({"stop_grace_ms":"1s"})", "bad value at stop_grace_ms", "a limit as text"},
      {R"([1])", "expected an object", "not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder home;
    ChatClient chat(environment(home), "claude", [&](const fs::path& data) {
      std::ofstream(data / server::k_session_test_settings_file) << c.content;
    });
    std::optional<testing::EngineProcess::End> end = chat.engine().finish_within(k_hang_guard);
    ASSERT_TRUE(end);
    EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 1) << end->status;
    EXPECT_THAT(end->errors, ::testing::HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace engine::test

// Nothing an agent started outlives the engine program, however the engine
// ends: run as the real program, with the fake agent standing in for Claude
// Code and starting a grandchild and a great-grandchild in its group. And an
// agent inherits none of the engine's ignored or blocked signals.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "base/result.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "support/engine_process.h"
#include "support/inherited_signals.h"
#include "support/processes.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How the engine ends in each case.
enum class EngineEnd { Killed, Terminated, InputClosed };

// What the agent does once it has started its descendants: hang until it is
// killed, or leave at the end of its input, as the real agents do.
enum class AgentEnd { Hangs, LeavesAtEndOfInput };

std::string send_line(const fs::path& folder) {
  return R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"claude","cwd":")" + folder.native() +
         R"(","text":"start your tools"})"
         "\n";
}

// The home and project folders in `temp`, and the agent's script of
// `steps`; the script's path.
fs::path prepare_agent(const test::TempFolder& temp, const std::string& steps) {
  MUST(system::create_directories(temp / "home"));
  MUST(system::create_directories(temp / "project"));
  fs::path script = temp / "script";
  std::ofstream(script) << steps;
  return script;
}

std::string read_text(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// How long after `since` every one of `pids` had stopped running; polled, and
// given up on after 20 seconds (reported as such).
std::chrono::milliseconds time_until_ended(const std::vector<pid_t>& pids, Clock::time_point since) {
  auto give_up = since + std::chrono::seconds(20);
  for (;;) {
    bool all_ended = true;
    for (pid_t pid : pids)
      all_ended = all_ended && test::not_running(pid);
    auto now = Clock::now();
    if (all_ended || now > give_up)
      return std::chrono::duration_cast<std::chrono::milliseconds>(now - since);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(EngineChildren, NothingAnAgentStartedOutlivesTheEngine) {
  struct Case {
    EngineEnd end;
    AgentEnd agent;
    const char* why;
  };
  const Case cases[] = {
      {EngineEnd::Killed, AgentEnd::Hangs, "the engine is killed with SIGKILL"},
      {EngineEnd::Terminated, AgentEnd::Hangs, "the engine is ended with SIGTERM"},
      {EngineEnd::InputClosed, AgentEnd::Hangs, "the engine's standard input closes while the agent hangs"},
      {EngineEnd::InputClosed, AgentEnd::LeavesAtEndOfInput,
       "the engine's standard input closes and the agent leaves at the end of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder temp;
    MUST(system::create_directories(temp / "home"));
    MUST(system::create_directories(temp / "project"));
    fs::path family = temp / "family";
    fs::path script = temp / "script";
    std::ofstream(script) << "descendants " << family.native() << "\n"
                          << (c.agent == AgentEnd::Hangs ? "hang\n" : "wait_eof\n");

    testing::EngineProcess engine(testing::engine_environment(temp.path(), TAVROLITH_FAKE_AGENT, script));
    engine.write(send_line(temp / "project"));
    std::vector<pid_t> pids = test::wait_for_pids(family, std::chrono::seconds(20));
    ASSERT_EQ(pids.size(), 3u) << "the agent never started its descendants: " << engine.next_error_line().value_or("");
    pid_t agent = pids[0];
    // The agent, its grandchild, its great-grandchild and the group's watcher.
    std::vector<pid_t> group = test::group_members(agent);
    EXPECT_EQ(group.size(), 4u);
    for (pid_t pid : pids) {
      ASSERT_FALSE(test::not_running(pid)) << pid;
      auto stat = test::process_stat(pid);
      ASSERT_TRUE(stat);
      EXPECT_EQ(stat->group, agent) << "every descendant is in the agent's group";
    }

    Clock::time_point told = Clock::now();
    switch (c.end) {
      case EngineEnd::Killed:
        ASSERT_TRUE(system::kill(engine.pid(), SIGKILL));
        break;
      case EngineEnd::Terminated:
        ASSERT_TRUE(system::kill(engine.pid(), SIGTERM));
        break;
      case EngineEnd::InputClosed:
        // The engine then gives its sessions up to 2 seconds to retire their
        // agents before it ends: an agent that leaves at the end of its input
        // takes its group with it at once, one that hangs is ended with the
        // engine.
        engine.close_input();
        break;
    }
    testing::EngineProcess::End end = engine.finish();
    Clock::time_point ended = Clock::now();
    std::chrono::milliseconds took = time_until_ended(group, ended);
    std::printf("%s: the engine ended after %lld ms, the agent's whole group %lld ms after that\n", c.why,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - told).count()),
                static_cast<long long>(took.count()));
    EXPECT_LT(took, std::chrono::seconds(2));
    if (c.agent == AgentEnd::LeavesAtEndOfInput) {
      EXPECT_LT(took + (ended - told), std::chrono::seconds(2)) << "counted from the end of the engine's input";
    }
    for (pid_t pid : group) {
      EXPECT_TRUE(test::not_running(pid)) << "group member " << pid;
      // A failed run leaves nothing behind either.
      if (!test::not_running(pid))
        (void)system::kill(pid, SIGKILL);
    }
    if (c.end == EngineEnd::InputClosed)
      EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status << "\n" << end.errors;
    else
      EXPECT_TRUE(WIFSIGNALED(end.status)) << end.status;
  }
}

// A test's engine handle kills the engine when dropped; it returns only once
// the agents' groups have ended too, the great-grandchild that ignores
// SIGTERM included, so that the test can remove the folders they write in.
TEST(EngineChildren, DroppingATestsEngineWaitsForItsAgentsToEnd) {
  test::TempFolder temp;
  fs::path family = temp / "family";
  fs::path script = prepare_agent(temp, "descendants " + family.native() + "\nhang\n");
  std::vector<pid_t> group;
  {
    testing::EngineProcess engine(testing::engine_environment(temp.path(), TAVROLITH_FAKE_AGENT, script));
    engine.write(send_line(temp / "project"));
    std::vector<pid_t> pids = test::wait_for_pids(family, std::chrono::seconds(20));
    ASSERT_EQ(pids.size(), 3u) << "the agent never started its descendants: " << engine.next_error_line().value_or("");
    group = test::group_members(pids[0]);
    ASSERT_EQ(group.size(), 4u) << "the agent, its two descendants and the group's watcher";
  }
  for (pid_t pid : group) {
    EXPECT_TRUE(test::not_running(pid)) << "group member " << pid;
    if (!test::not_running(pid))
      (void)system::kill(pid, SIGKILL);
  }
}

// The engine started as `nohup tavrolith &` starts it, by a caller that also
// blocks a signal: the agent it runs ignores and blocks nothing, so that a
// tool it starts still ends at SIGINT or SIGHUP.
TEST(EngineChildren, AnAgentInheritsNoIgnoredOrBlockedSignal) {
  test::TempFolder temp;
  fs::path report = temp / "signals";
  fs::path script = prepare_agent(temp, "signals " + report.native() + "\nwait_eof\n");
  std::optional<testing::EngineProcess> engine;
  {
    const base::test::InheritedSignals inherited;
    engine.emplace(testing::engine_environment(temp.path(), TAVROLITH_FAKE_AGENT, script));
  }
  std::optional<base::test::SignalMasks> own =
      base::test::read_signal_masks(read_text(fs::path("/proc") / std::to_string(engine->pid()) / "status"));
  ASSERT_TRUE(own);
  EXPECT_NE(own->ignored & (1ULL << (SIGQUIT - 1)), 0u) << "the engine itself started with SIGQUIT ignored";
  EXPECT_NE(own->blocked & (1ULL << (base::test::k_inherited_blocked - 1)), 0u)
      << "the engine itself started with SIGUSR1 blocked";
  engine->write(send_line(temp / "project"));
  Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
  while (!fs::exists(report) && Clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(report)) << "the agent never reported: " << engine->next_error_line().value_or("");
  std::optional<base::test::SignalMasks> agent = base::test::read_signal_masks(read_text(report));
  ASSERT_TRUE(agent) << read_text(report);
  EXPECT_EQ(agent->ignored, 0u) << std::hex << agent->ignored;
  EXPECT_EQ(agent->blocked, 0u) << std::hex << agent->blocked;
}

}  // namespace
}  // namespace engine

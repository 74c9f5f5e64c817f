// The real program under a private X server, over the real engine and the
// real Claude Code against the loopback model server: a prompt with the
// server's tool marker has the agent run one shell command that edits two
// files of a temporary repository once the approval card's Allow once is
// clicked, and the turn ends with both edits on disk.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../agent_run.h"
#include "desktop_testing/temp_state.h"
#include "support/environment.h"
#include "support/fake_model_server.h"
#include "support/git_repo.h"

namespace desktop {
namespace {

using testing::SidebarShot;
using testing::SidebarWindowRun;

constexpr int k_title_bar = 44;

TEST(AgentUndoRun, AClickOnAllowOnceLetsTheAgentEditTwoFiles) {
  const std::filesystem::path claude = engine::test::agent_programs() / "claude";
  TAVROLITH_NEED_PROGRAM(claude);
  TAVROLITH_NEED_MODEL_SERVER();
  testing::TempState state;
  engine::test::GitRepo repo;
  repo.write("one.txt", "one before\n");
  repo.write("two.txt", "two before\n");
  repo.commit_all("First");
  engine::test::FakeModelServer server(
      state.root() / "requests.log",
      "printf 'one by the agent\\n' > one.txt && printf 'two by the agent\\n' > two.txt && echo mock-tool-ran");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  const std::map<std::string, std::string> environment = testing::loopback_claude_environment(state, server);
  testing::write_agent_tab(state.data(), repo.path());
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");

  // The turn: the prompt, a click on the approval card's Allow once, the
  // command's edits.
  {
    SidebarWindowRun run(k_title_bar);
    ASSERT_TRUE(testing::agent_run_start(run, state, claude, environment));
    const testing::ComposerBand band = testing::composer_band_of(run.facts());
    testing::focus_composer(run);
    testing::agent_run_type(run, "USE_TOOL edit both files");
    run.press("Return");
    std::optional<std::pair<int, int>> allow;
    ASSERT_TRUE(run.until(
        [&](const SidebarShot& shot) {
          allow = testing::primary_pill(shot.image);
          return allow.has_value();
        },
        std::chrono::seconds(180)))
        << "the approval card\n" << server.requests() << run.stop();
    run.click_at(*allow);
    ASSERT_TRUE(testing::wait_for([&] { return repo.read("two.txt") == "two by the agent\n"; }, std::chrono::seconds(120)))
        << "the allowed command ran\n" << server.requests() << run.stop();
    ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return !testing::stop_square(shot, band); },
                          std::chrono::seconds(180)))
        << "the turn ends";
    EXPECT_EQ(repo.read("one.txt"), "one by the agent\n");
    EXPECT_EQ(run.close(), 0);
  }

}

}  // namespace
}  // namespace desktop

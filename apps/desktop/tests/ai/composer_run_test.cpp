// The composer of the real program under a private X server, typed into
// through XTest, over the real engine: with the engine tests' fake Claude
// Code the typed text reaches the agent exactly, a task list continued with
// Shift+Enter and indented with Tab arrives as written, and during a turn
// that waits the send button is the stop square whose click stops the turn;
// with the real Claude Code against the loopback model server a typed
// message gives a finished turn and the server sees the request.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent_run.h"
#include "desktop_testing/temp_state.h"
#include "support/environment.h"
#include "support/fake_model_server.h"

namespace desktop {
namespace {

using testing::agent_run_start;
using testing::agent_run_type;
using testing::ComposerBand;
using testing::composer_band_of;
using testing::focus_composer;
using testing::SidebarShot;
using testing::SidebarWindowRun;
using testing::stop_square;

std::vector<std::string> composer_run_prompts(const std::filesystem::path& file) {
  return testing::received_prompts(file);
}

TEST(ComposerRun, TypedTextListsAndTheStopSquareThroughTheRealEngine) {
  testing::TempState state;
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  SidebarWindowRun run;
  ASSERT_TRUE(agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                 {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  const ComposerBand band = composer_band_of(run.facts());

  focus_composer(run);
  agent_run_type(run, "Hello there. A-Z");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == 1; }, std::chrono::seconds(60)))
      << run.stop();
  EXPECT_EQ(composer_run_prompts(prompts).front(), "Hello there. A-Z") << "the text arrives exactly";

  // A task list: Shift+Enter continues it with an empty box, Tab indents.
  agent_run_type(run, "- [x] a");
  run.press("Return", {"Shift_L"});
  run.press("Tab");
  agent_run_type(run, "b");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == 2; }, std::chrono::seconds(60)))
      << run.stop();
  EXPECT_EQ(composer_run_prompts(prompts).back(), "- [x] a\n  - [ ] b");

  // A turn that waits for its stop: the send button becomes the stop square.
  agent_run_type(run, "HANG");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == 3; }, std::chrono::seconds(60)))
      << run.stop();
  std::optional<std::pair<int, int>> square;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    square = stop_square(shot, band);
    return square.has_value();
  })) << "the send button shows the stop square while the turn runs";

  run.click(square->first, square->second);
  // Stopped: the square is gone, the arrow is back.
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return !stop_square(shot, band); }))
      << "the arrow is back";
  EXPECT_EQ(run.close(), 0);
}

TEST(ComposerRun, TheMainRoadWithTheRealClaudeCode) {
  const std::filesystem::path claude = engine::test::agent_programs() / "claude";
  TAVROLITH_NEED_PROGRAM(claude);
  TAVROLITH_NEED_MODEL_SERVER();
  testing::TempState state;
  engine::test::FakeModelServer server(state.root() / "requests.log", "echo mock-tool-ran");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  const std::map<std::string, std::string> environment = testing::loopback_claude_environment(state, server);
  SidebarWindowRun run;
  ASSERT_TRUE(agent_run_start(run, state, claude, environment));
  const ComposerBand band = composer_band_of(run.facts());
  focus_composer(run);
  agent_run_type(run, "Say hello");
  run.press("Return");
  // The server's log names each request's method and path.
  const auto asked = [&] {
    const std::string log = server.requests();
    std::size_t count = 0;
    for (std::size_t at = log.find("POST /v1/messages"); at != std::string::npos; at = log.find("POST /v1/messages", at + 1))
      ++count;
    return count;
  };
  ASSERT_TRUE(testing::wait_for([&] { return asked() > 0; }, std::chrono::seconds(120)))
      << server.requests() << "\n" << run.stop();
  // The turn ends: the stop square gives way to the idle arrow over an
  // empty draft.
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return !stop_square(shot, band); },
                        std::chrono::seconds(120)))
      << server.requests();

  // The input kept the focus: a second message typed straight away goes
  // out, and its finished turn leaves the composer as the first did.
  const std::size_t first = asked();
  agent_run_type(run, "Say hello again");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return asked() > first; }, std::chrono::seconds(120)))
      << server.requests() << "\n" << run.stop();
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return !stop_square(shot, band); },
                        std::chrono::seconds(120)))
      << server.requests();
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop

// Find in thread in the real program under a private X server, over the
// real engine and the engine tests' fake Claude Code: two prompts that hold
// the word, Control+F opens the bar over the transcript, typing the word
// shows its count, Enter and Shift+Enter step (the count changes and comes
// back), Escape closes the bar and the composer takes typing again.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent_run.h"
#include "desktop_testing/temp_state.h"

namespace desktop {
namespace {

using testing::SidebarShot;
using testing::SidebarWindowRun;

constexpr int k_title_bar = 44;

TEST(FindRun, ControlFStepsThroughMatchesAndEscapeGivesTheComposerBack) {
  testing::TempState state;
  SidebarWindowRun run(k_title_bar);
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                       {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  const testing::ComposerBand band = testing::composer_band_of(run.facts());
  // The composer keeps the keyboard after a send.
  testing::focus_composer(run);
  const auto composer = [&](const SidebarShot& shot) {
    return testing::agent_run_band(shot, band.x0, band.y0, band.x1, band.y1);
  };
  for (const char* prompt : {"apple one", "apple two"}) {
    std::vector<int> empty;
    ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
      empty = composer(shot);
      return true;
    }));
    testing::agent_run_type(run, prompt);
    // Enter only once the typed text shows, so a loaded machine cannot
    // send an empty draft.
    ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return composer(shot) != empty; })) << prompt;
    run.press("Return");
    ASSERT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, prompt); }, std::chrono::seconds(60)))
        << prompt << "\n" << run.stop();
    ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return !testing::stop_square(shot, band); }));
  }

  // The right part of the bar floating over the transcript's top: its
  // count and buttons, clear of the input's caret and of the rows that
  // scroll under it.
  const testing::WindowFacts& facts = run.facts();
  const auto bar = [&](const SidebarShot& shot) {
    return testing::agent_run_band(shot, facts.width - 278, k_title_bar + 16, facts.width - 108, k_title_bar + 46);
  };
  std::vector<int> closed;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    closed = bar(shot);
    return true;
  }));
  run.press("f", {"Control_L"});
  std::vector<int> open;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    open = bar(shot);
    return open != closed;
  })) << "Control+F opens the bar";

  testing::agent_run_type(run, "apple");
  std::vector<int> newest;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    newest = bar(shot);
    return newest != open;
  })) << "the query and its count show";

  // Enter steps to the older match: the count changes; Shift+Enter steps
  // back to the newest: the bar looks as it did.
  run.press("Return");
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return bar(shot) != newest; })) << "Enter steps";
  run.press("Return", {"Shift_L"});
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return bar(shot) == newest; })) << "Shift+Enter steps back";

  run.press("Escape");
  // What lies under the bar once it is gone depends on where the steps
  // scrolled the list; the bar's own look is gone either way.
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return bar(shot) != newest; })) << "Escape closes the bar";
  testing::agent_run_type(run, "pear");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return testing::prompt_received(prompts, "pear"); }, std::chrono::seconds(60)))
      << "the composer takes typing again\n" << run.stop();
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return !testing::stop_square(shot, band); }));
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop

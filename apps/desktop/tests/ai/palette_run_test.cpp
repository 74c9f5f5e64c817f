// The search palette in the real program under a private X server, over
// the real engine and the engine tests' fake Claude Code: a thread holding
// a prompt, then a new empty thread; Control+K opens the palette over it,
// typing the prompt's first word lists the thread, Down and Up step the
// highlight (the rows change and come back), and Enter picks the thread,
// whose messages show again once the palette is gone.
#include <algorithm>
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

bool received(const std::filesystem::path& prompts, std::string_view text) {
  return testing::read_bytes(prompts).find(text) != std::string::npos;
}

TEST(PaletteRun, ControlKTypesStepsAndPicksAThread) {
  testing::TempState state;
  SidebarWindowRun run(k_title_bar);
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  ASSERT_TRUE(testing::agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                       {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  const testing::ComposerBand band = testing::composer_band_of(run.facts());
  testing::focus_composer(run);
  const auto composer = [&](const SidebarShot& shot) {
    return testing::agent_run_band(shot, band.x0, band.y0, band.x1, band.y1);
  };
  // The transcript's upper part, between the sidebar and the rail.
  const testing::WindowFacts& facts = run.facts();
  const auto transcript = [&](const SidebarShot& shot) {
    return testing::agent_run_band(shot, 260, k_title_bar + 20, facts.width - 80, facts.height / 2);
  };
  // What `band` shows once it differs from `from` and has stayed the same
  // for 0.8 seconds: the window has caught up with the engine and the
  // keys, and the palette's opening has ended.
  const auto settled = [&](const auto& band, const std::vector<int>& from) {
    std::vector<int> last;
    auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(run.until([&](const SidebarShot& shot) {
      std::vector<int> now = band(shot);
      if (now != last || now == from) {
        last = std::move(now);
        since = std::chrono::steady_clock::now();
        return false;
      }
      return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(800);
    }));
    return last;
  };
  const std::vector<int> blank = settled(transcript, {});
  std::vector<int> untyped;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    untyped = composer(shot);
    return true;
  }));
  testing::agent_run_type(run, "walrus migration");
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return composer(shot) != untyped; }));
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return received(prompts, "walrus migration"); }, std::chrono::seconds(60)))
      << run.stop();
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) { return !testing::stop_square(shot, band); }));

  const std::vector<int> held = settled(transcript, blank);
  run.press("n", {"Control_L"});
  const std::vector<int> empty = settled(transcript, held);
  ASSERT_NE(empty, held) << "Control+N shows a new empty thread";

  // The palette's first two rows: under its query field and status line, so
  // that the caret never shows in them.
  const int top = std::clamp(facts.height / 10, 16, 96);
  const int middle = facts.width / 2;
  const auto rows = [&](const SidebarShot& shot) {
    return testing::agent_run_band(shot, middle - 280, top + 90, middle + 280, top + 180);
  };
  std::vector<int> closed;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    closed = rows(shot);
    return true;
  }));
  run.press("k", {"Control_L"});
  const std::vector<int> recent = settled(rows, closed);
  ASSERT_NE(recent, closed) << "Control+K opens the palette";

  testing::agent_run_type(run, "walrus");
  const std::vector<int> found = settled(rows, recent);
  ASSERT_NE(found, recent) << "typing lists the matching thread";

  // Down moves the highlight off the first row; Up brings it back.
  run.press("Down");
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return rows(shot) != found; })) << "Down steps";
  run.press("Up");
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return rows(shot) == found; })) << "Up steps back";

  // Enter picks the first row: the thread with the prompt.
  run.press("Return");
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return transcript(shot) == held; }))
      << "Enter closes the palette and shows the thread as it was";
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop

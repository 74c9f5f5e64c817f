// The real program under a private X server, over a data folder whose one
// tab is a project in the agent mode, with the real engine and the engine
// tests' stand-in for Claude Code: the window opens on the agent mode; the
// divider dragged with real pointer events moves within its limits and
// keeps its width when the window is resized; the engine killed by its pid
// brings up the engine notice, whose Reconnect starts an engine again.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/temp_state.h"
#include "fendrel/testing/x11/x_client.h"
#include "sidebar_window.h"

namespace desktop {
namespace {

using desktop::testing::SidebarShot;

// The program's title bar stands above the agent page.
constexpr int k_layout_title_bar = 44;

// Where the canvas begins on the line `y`: the first column right of the
// sidebar's rows whose colour is no longer the sidebar's.
std::optional<int> layout_canvas_left(const SidebarShot& shot, int y) {
  const int outer = shot.luma(120, y);
  for (int x = 150; x < shot.image.width - 8; ++x) {
    bool changed = true;
    for (int k = 4; k < 8 && changed; ++k)
      changed = std::abs(shot.luma(x + k, y) - outer) > 2;
    if (changed)
      return x;
  }
  return std::nullopt;
}

// Where the engine notice's Reconnect button stands: on the notice's middle
// line (the card's colour runs down its left padding from `top`), right of
// its text, where the card's colour ran on unbroken for a while (the notice
// spaces the button from its text) and another colour starts.
std::optional<std::pair<int, int>> layout_reconnect_button(const SidebarShot& shot, int canvas_left, int top) {
  constexpr int k_gap = 40;
  const int card = shot.luma(canvas_left + 8, top);
  int bottom = top;
  while (bottom + 1 < shot.image.height && std::abs(shot.luma(canvas_left + 8, bottom + 1) - card) <= 3)
    ++bottom;
  const int y = (top + bottom) / 2;
  int plain = 0;
  for (int x = canvas_left + 8; x < shot.image.width; ++x) {
    if (std::abs(shot.luma(x, y) - card) <= 3) {
      ++plain;
      continue;
    }
    if (plain >= k_gap && x > canvas_left + 200)
      return std::pair{x + 20, y};
    plain = 0;
  }
  return std::nullopt;
}

// Whether a band across the canvas's top holds the engine notice: its card
// colour, in the notice's padding above its text, differs from the canvas's
// own further down, where no row reaches.
bool layout_notice_shown(const SidebarShot& shot, int canvas_left) {
  const int top = k_layout_title_bar + 5;
  int differing = 0;
  for (int x = canvas_left + 250; x < canvas_left + 330; ++x)
    differing += std::abs(shot.luma(x, top) - shot.luma(x, top + 260)) > 3;
  return differing > 60;
}

TEST(LayoutWindow, TheAgentModeItsDividerAndTheEngineNotice) {
  testing::TempState state;
  testing::write_agent_tab(state.data(), state.root() / "work" / "web");
  // The thread's agent is the fake Claude Code, not the first agent of the
  // list, which this machine need not have.
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");
  testing::SidebarWindowRun run(k_layout_title_bar);
  ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {}, {{"TZ", "UTC0"}, {"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE}}));
  const int y = k_layout_title_bar + 300;
  std::optional<int> left;
  // 1. The agent mode: the new thread's row, the canvas beside the sidebar.
  ASSERT_TRUE(run.until([&](const SidebarShot& s) {
    left = layout_canvas_left(s, y);
    return s.titled(0) && left && std::abs(*left - 240) <= 4;
  })) << "canvas at " << left.value_or(-1) << "\n" << run.stop();

  // 2. The divider, dragged with real pointer events.
  fendrel::testing::XClient* x = run.run().client().value();
  const testing::WindowFacts facts = run.facts();
  const auto drag = [&](int from, int to) {
    x->move_pointer(facts.x + from, facts.y + y);
    x->button(1, true);
    for (int step = 1; step <= 8; ++step)
      x->move_pointer(facts.x + from + (to - from) * step / 8, facts.y + y);
    x->button(1, false);
    x->move_pointer(facts.x + facts.width - 20, facts.y + facts.height - 20);
  };
  const int from = *left - 1;
  drag(from, from + 80);
  EXPECT_TRUE(run.until([&](const SidebarShot& s) {
    left = layout_canvas_left(s, y);
    return left && std::abs(*left - (from + 80)) <= 4;
  })) << "dragged to " << left.value_or(-1);
  // Far beyond the window: the canvas keeps 400 and the sidebar 480 at most.
  drag(*left - 1, facts.width + 400);
  const int widest = std::min(480, facts.width - 400);
  EXPECT_TRUE(run.until([&](const SidebarShot& s) {
    left = layout_canvas_left(s, y);
    return left && std::abs(*left - widest) <= 4;
  })) << "limited to " << left.value_or(-1) << ", not " << widest;
  const int kept = left.value_or(0);
  const unsigned long window = run.run().find_window().value();
  x->resize(window, facts.width + 160, facts.height);
  EXPECT_TRUE(testing::wait_for([&] {
    const base::Result<testing::WindowFacts> now = run.run().window_facts(window);
    return now && now->width >= facts.width + 100;
  })) << "the window grew";
  // Screenshots and clicks cover the grown window from here on.
  ASSERT_TRUE(run.refresh_facts());
  EXPECT_TRUE(run.until([&](const SidebarShot& s) {
    left = layout_canvas_left(s, y);
    return left && std::abs(*left - kept) <= 4;
  })) << "after the resize at " << left.value_or(-1);

  // 3. The engine killed by its pid: the notice. The engine starts with the
  // program, for its check of the agents; no command is on its way to it
  // when it dies, so nothing starts another before the notice shows.
  ASSERT_TRUE(run.until([&](const SidebarShot& s) { return !layout_notice_shown(s, kept); }));
  std::vector<pid_t> engines;
  ASSERT_TRUE(testing::wait_for([&] {
    engines = run.run().engines();
    return !engines.empty();
  })) << "the program's engine";
  for (const pid_t pid : engines)
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(run.until([&](const SidebarShot& s) { return layout_notice_shown(s, kept); })) << "the notice";

  // 4. Reconnect, clicked where the notice draws it, starts an engine again
  // and the notice goes.
  std::optional<std::pair<int, int>> reconnect;
  ASSERT_TRUE(run.until([&](const SidebarShot& s) {
    reconnect = layout_reconnect_button(s, kept, k_layout_title_bar + 5);
    return reconnect.has_value();
  })) << "the Reconnect button";
  run.click_at(*reconnect);
  EXPECT_TRUE(run.until([&](const SidebarShot& s) { return !layout_notice_shown(s, kept); }))
      << "the notice goes once the engine is back";
  EXPECT_TRUE(testing::wait_for([&] {
    const std::vector<pid_t> now = run.run().engines();
    return !now.empty() && std::find(engines.begin(), engines.end(), now.front()) == engines.end();
  })) << "a new engine runs";
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop

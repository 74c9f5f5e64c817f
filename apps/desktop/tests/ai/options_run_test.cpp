// The options picker of the real program under a private X server, over the
// real engine with the engine tests' fake Claude Code offering two models
// with reasoning efforts: a model and an effort chosen in the picker with
// clicks and keys reach the agent's command line for the next message.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent_run.h"
#include "desktop_testing/temp_state.h"

namespace desktop {
namespace {

using testing::agent_run_start;
using testing::agent_run_type;
using testing::SidebarShot;
using testing::SidebarWindowRun;

// The footer's band under the composer, between the sidebar and the rail.
struct FooterBand {
  int x0, y0, x1, y1;
};
FooterBand footer_band(const testing::WindowFacts& facts) {
  return {260, facts.height - 48, facts.width - 80, facts.height - 8};
}

// A point on the options toggle's label: the toggle ends the footer's row,
// so the right-most ink of the band is its chevron, and its label lies to
// the left of it.
std::optional<std::pair<int, int>> options_toggle(const SidebarShot& shot, const FooterBand& band) {
  const auto ink = [&](int x, int y) { return shot.luma(x, y) < 140; };
  int right = -1;
  for (int x = band.x1 - 1; x >= band.x0 && right < 0; --x)
    for (int y = band.y0; y < band.y1; ++y)
      if (ink(x, y)) {
        right = x;
        break;
      }
  if (right < 0)
    return std::nullopt;
  int top = band.y1;
  int bottom = band.y0;
  for (int x = std::max(band.x0, right - 60); x <= right; ++x)
    for (int y = band.y0; y < band.y1; ++y)
      if (ink(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return std::pair{right - 40, (top + bottom) / 2};
}

// The footer's pixels, to see its toggle's label change.
std::vector<int> footer_pixels(const SidebarShot& shot, const FooterBand& band) {
  return testing::agent_run_band(shot, band.x0, band.y0, band.x1, band.y1);
}

// The argument lists the fake Claude Code was started with, one a start.
std::vector<std::vector<std::string>> started_with(const std::filesystem::path& file) {
  std::vector<std::vector<std::string>> starts;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_array())
      starts.push_back(parsed.get<std::vector<std::string>>());
  }
  return starts;
}

// Whether `arguments` hold `flag` followed by `value`.
bool holds(const std::vector<std::string>& arguments, std::string_view flag, std::string_view value) {
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
    if (arguments[i] == flag && arguments[i + 1] == value)
      return true;
  return false;
}

TEST(OptionsRun, AModelAndAnEffortChosenInThePickerReachTheAgent) {
  testing::TempState state;
  const std::filesystem::path args = state.root() / "args.jsonl";
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  const nlohmann::json models = nlohmann::json::array({
      {{"value", "default"}, {"displayName", "Default"}},
      {{"value", "fake-sonnet"}, {"displayName", "Fake Sonnet"}, {"description", "The everyday model"},
       {"supportedEffortLevels", {"low", "medium", "high"}}},
      {{"value", "fake-opus"}, {"displayName", "Fake Opus"}, {"description", "The careful model"},
       {"supportedEffortLevels", {"low", "high", "max"}}},
  });
  SidebarWindowRun run;
  ASSERT_TRUE(agent_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                              {{"TAVROLITH_FAKE_CLAUDE_ARGS", args.string()},
                               {"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()},
                               {"TAVROLITH_FAKE_CLAUDE_MODELS", models.dump()}}));
  const FooterBand band = footer_band(run.facts());
  // The agent check has asked the fake for its models.
  ASSERT_TRUE(testing::wait_for([&] { return !started_with(args).empty(); }, std::chrono::seconds(60)))
      << run.stop();

  // Opens the picker with a click on its toggle and presses `keys` (X
  // keysym names; text typed as it stands when it starts with '='), each
  // once the window showed what the one before it did: every key of these
  // rounds changes the picture. A round ends when the toggle's label
  // changes, as a choice does. A choice made before the catalogue arrived
  // finds no rows and leaves the picker open: then Escape closes it and the
  // round is tried again.
  const auto lower_half = [&](const SidebarShot& shot) {
    const testing::WindowFacts& facts = run.facts();
    return testing::agent_run_band(shot, facts.width / 2, facts.height / 2, facts.width, facts.height);
  };
  const auto after = [&](const std::function<void()>& act) {
    std::vector<int> before;
    if (std::optional<SidebarShot> shot = run.shot())
      before = lower_half(*shot);
    act();
    return run.until([&](const SidebarShot& shot) { return lower_half(shot) != before; }, std::chrono::seconds(10));
  };
  const auto choose = [&](const std::vector<std::string>& keys) {
    for (int round = 0; round < 5; ++round) {
      std::optional<std::pair<int, int>> toggle;
      std::vector<int> label;
      if (!run.until([&](const SidebarShot& shot) {
            toggle = options_toggle(shot, band);
            label = footer_pixels(shot, band);
            return toggle.has_value();
          }))
        return false;
      bool pressed = after([&] { run.click_at(*toggle); });
      for (const std::string& key : keys) {
        if (!pressed)
          break;
        pressed = after([&] {
          if (key.starts_with("="))
            agent_run_type(run, key.substr(1));
          else
            run.press(key.c_str());
        });
      }
      if (pressed && run.until([&](const SidebarShot& shot) { return footer_pixels(shot, band) != label; },
                               std::chrono::seconds(10)))
        return true;
      run.press("Escape");
      run.press("Escape");
    }
    return false;
  };
  // The Model tile by the arrows, a search, and Enter on its one match.
  ASSERT_TRUE(choose({"Down", "Return", "=opus", "Return"})) << run.stop();
  // The Effort tile, then past Default and Low to High.
  ASSERT_TRUE(choose({"Down", "Down", "Return", "Down", "Down", "Down", "Return"})) << run.stop();

  // The composer has the keyboard back; the next message carries both.
  agent_run_type(run, "Hello");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return testing::received_prompts(prompts).size() == 1; },
                                std::chrono::seconds(60)))
      << run.stop();
  const std::vector<std::vector<std::string>> starts = started_with(args);
  ASSERT_FALSE(starts.empty());
  std::string all;
  for (const std::vector<std::string>& start : starts)
    all += nlohmann::json(start).dump() + "\n";
  EXPECT_TRUE(holds(starts.back(), "--model", "fake-opus")) << all;
  EXPECT_TRUE(holds(starts.back(), "--effort", "high")) << all;
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop

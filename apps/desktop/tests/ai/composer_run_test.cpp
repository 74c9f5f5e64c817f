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

#include "desktop_testing/temp_state.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "sidebar_window.h"
#include "support/environment.h"
#include "support/fake_model_server.h"

namespace desktop {
namespace {

using desktop::testing::SidebarWindowRun;

std::vector<std::string> composer_run_prompts(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    texts.push_back(parsed.is_object() ? parsed.value("text", "") : line);
  }
  return texts;
}

// The key that types `c` on a US layout, and whether Shift is held for it.
std::pair<std::string, bool> composer_run_key(char c) {
  switch (c) {
    case ' ':
      return {"space", false};
    case '-':
      return {"minus", false};
    case '[':
      return {"bracketleft", false};
    case ']':
      return {"bracketright", false};
    case '.':
      return {"period", false};
    default:
      break;
  }
  if (c >= 'A' && c <= 'Z')
    return {std::string(1, static_cast<char>(c - 'A' + 'a')), true};
  return {std::string(1, c), false};
}

void composer_run_type(SidebarWindowRun& run, std::string_view text) {
  for (const char c : text) {
    const auto [key, shifted] = composer_run_key(c);
    if (shifted)
      run.press(key.c_str(), {"Shift_L"});
    else
      run.press(key.c_str());
  }
}

// The pixels of a band across the window as luma values.
std::vector<int> composer_run_band(const testing::SidebarShot& shot, int x0, int y0, int x1, int y1) {
  std::vector<int> band;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      band.push_back(shot.luma(x, y));
  return band;
}

// Starts the program on an agent tab over `project`, its agent Claude Code
// as `claude`, with `extra` in the environment.
bool composer_run_start(SidebarWindowRun& run, const testing::TempState& state, const std::filesystem::path& claude,
                        std::map<std::string, std::string> extra) {
  const std::filesystem::path project = state.root() / "project";
  testing::write_agent_tab(state.data(), project);
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");
  extra["HOME"] = state.home().string();
  extra["TAVROLITH_DATA_DIR"] = state.data().string();
  extra["TAVROLITH_CLAUDE"] = claude.string();
  extra["FONTCONFIG_FILE"] = fendrel::testing::test_fonts_config().string();
  extra["TZ"] = "UTC0";
  return run.start(TAVROLITH_PROGRAM, {}, extra);
}

// The composer's band: the bottom of the window, between the sidebar and
// the rail.
struct ComposerBand {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
ComposerBand composer_run_band_of(const testing::WindowFacts& facts) {
  return {260, facts.height - 90, facts.width - 80, facts.height - 4};
}

// The middle of the stop square in the right quarter of the composer's
// band: a filled block of the text colour that no arrow or outline icon
// has, on the light look.
std::optional<std::pair<int, int>> composer_run_square(const testing::SidebarShot& shot, const ComposerBand& band) {
  const auto dark = [&](int x, int y) { return shot.luma(x, y) < 110; };
  for (int y = band.y0; y + 8 < band.y1; ++y)
    for (int x = band.x0 + (band.x1 - band.x0) * 3 / 4; x + 8 < band.x1; ++x) {
      bool filled = true;
      for (int dy = 0; dy < 8 && filled; ++dy)
        for (int dx = 0; dx < 8 && filled; ++dx)
          filled = dark(x + dx, y + dy);
      if (filled)
        return std::pair{x + 4, y + 4};
    }
  return std::nullopt;
}

// Clicks into the composer's input of a new thread (the expanded layout,
// the input above its buttons) once the composer is drawn; the input keeps
// the focus after each send.
void composer_run_focus(SidebarWindowRun& run) {
  const testing::WindowFacts& facts = run.facts();
  const int x = 260 + (facts.width - 340) / 2 - 300;
  const int y = facts.height - 90;
  EXPECT_TRUE(run.until([&](const testing::SidebarShot& shot) {
    // The box's border crosses the column of the click below the window's
    // surface.
    int changes = 0;
    for (int row = y - 40; row < facts.height - 4; ++row)
      changes += std::abs(shot.luma(x, row) - shot.luma(x, row - 1)) > 4;
    return changes >= 2;
  })) << "the composer is drawn";
  std::vector<int> before;
  if (std::optional<testing::SidebarShot> shot = run.shot())
    before = composer_run_band(*shot, x - 40, y - 20, x + 400, y + 20);
  run.click(x, y);
  // The caret shows: the input has the keyboard.
  EXPECT_TRUE(run.until([&](const testing::SidebarShot& shot) {
    return composer_run_band(shot, x - 40, y - 20, x + 400, y + 20) != before;
  })) << "the input takes the focus";
}

TEST(ComposerRun, TypedTextListsAndTheStopSquareThroughTheRealEngine) {
  testing::TempState state;
  const std::filesystem::path prompts = state.root() / "prompts.jsonl";
  SidebarWindowRun run;
  ASSERT_TRUE(composer_run_start(run, state, TAVROLITH_FAKE_CLAUDE,
                                 {{"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()}}));
  const ComposerBand band = composer_run_band_of(run.facts());

  composer_run_focus(run);
  composer_run_type(run, "Hello there. A-Z");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == 1; }, std::chrono::seconds(60)))
      << run.stop();
  EXPECT_EQ(composer_run_prompts(prompts).front(), "Hello there. A-Z") << "the text arrives exactly";

  // A task list: Shift+Enter continues it with an empty box, Tab indents.
  composer_run_type(run, "- [x] a");
  run.press("Return", {"Shift_L"});
  run.press("Tab");
  composer_run_type(run, "b");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == 2; }, std::chrono::seconds(60)))
      << run.stop();
  EXPECT_EQ(composer_run_prompts(prompts).back(), "- [x] a\n  - [ ] b");

  // A turn that waits for its stop: the send button becomes the stop square.
  composer_run_type(run, "HANG");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return composer_run_prompts(prompts).size() == 3; }, std::chrono::seconds(60)))
      << run.stop();
  std::optional<std::pair<int, int>> square;
  ASSERT_TRUE(run.until([&](const testing::SidebarShot& shot) {
    square = composer_run_square(shot, band);
    return square.has_value();
  })) << "the send button shows the stop square while the turn runs";

  run.click(square->first, square->second);
  // Stopped: the square is gone, the arrow is back.
  EXPECT_TRUE(run.until([&](const testing::SidebarShot& shot) { return !composer_run_square(shot, band); }))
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
  std::map<std::string, std::string> environment;
  for (const std::string& entry : engine::test::isolated_home(state.home())) {
    const std::size_t equals = entry.find('=');
    environment[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  environment["ANTHROPIC_BASE_URL"] = server.base_url();
  environment["ANTHROPIC_API_KEY"] = "sk-ant-mock-000";
  environment["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
  SidebarWindowRun run;
  ASSERT_TRUE(composer_run_start(run, state, claude, environment));
  const ComposerBand band = composer_run_band_of(run.facts());
  composer_run_focus(run);
  composer_run_type(run, "Say hello");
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
  ASSERT_TRUE(run.until([&](const testing::SidebarShot& shot) { return !composer_run_square(shot, band); },
                        std::chrono::seconds(120)))
      << server.requests();

  // The input kept the focus: a second message typed straight away goes
  // out, and its finished turn leaves the composer as the first did.
  const std::size_t first = asked();
  composer_run_type(run, "Say hello again");
  run.press("Return");
  ASSERT_TRUE(testing::wait_for([&] { return asked() > first; }, std::chrono::seconds(120)))
      << server.requests() << "\n" << run.stop();
  EXPECT_TRUE(run.until([&](const testing::SidebarShot& shot) { return !composer_run_square(shot, band); },
                        std::chrono::seconds(120)))
      << server.requests();
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop

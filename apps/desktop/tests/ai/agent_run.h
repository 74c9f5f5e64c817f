// The real program on one agent tab under a private X server, for the
// tests that type into its composer: starting it over a project with a
// chosen Claude Code, the composer's band, the send button's stop square,
// the click that gives the input the keyboard, typing, and the real Claude
// Code's environment against the loopback model server. GoogleTest only for its failure reports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop_testing/frame_trace.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/testing/test_fonts.h"
#include "sidebar_window.h"
#include "support/environment.h"
#include "support/fake_model_server.h"

namespace desktop::testing {

// The pixels of a band across the window as luma values.
inline std::vector<int> agent_run_band(const SidebarShot& shot, int x0, int y0, int x1, int y1) {
  std::vector<int> band;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      band.push_back(shot.luma(x, y));
  return band;
}

// Starts the program on an agent tab over `project`, its agent Claude Code
// as `claude`, with `extra` in the environment and its frame trace on (what
// the tests wait on to know the window rests and an input has the
// keyboard). A second start on the same state keeps what the first saved.
inline bool agent_run_start(SidebarWindowRun& run, const TempState& state, const std::filesystem::path& claude,
                            std::map<std::string, std::string> extra) {
  const std::filesystem::path project = state.root() / "project";
  if (!std::filesystem::exists(state.data() / "projects.json")) {
    write_agent_tab(state.data(), project);
    write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");
  }
  extra["HOME"] = state.home().string();
  extra["TAVROLITH_DATA_DIR"] = state.data().string();
  extra["TAVROLITH_CLAUDE"] = claude.string();
  extra["FONTCONFIG_FILE"] = fendrel::testing::test_fonts_config().string();
  extra["TZ"] = "UTC0";
  extra[k_frame_trace] = "1";
  return run.start(TAVROLITH_PROGRAM, {}, extra);
}

// The environment of the real Claude Code in the state's isolated home,
// talking to the loopback model `server` with a made-up key.
inline std::map<std::string, std::string> loopback_claude_environment(const TempState& state,
                                                                      const engine::test::FakeModelServer& server) {
  std::map<std::string, std::string> environment;
  for (const std::string& entry : engine::test::isolated_home(state.home())) {
    const std::size_t equals = entry.find('=');
    environment[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  environment["ANTHROPIC_BASE_URL"] = server.base_url();
  environment["ANTHROPIC_API_KEY"] = "sk-ant-mock-000";
  environment["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
  return environment;
}

// The composer's band: the bottom of the window, between the sidebar and
// the rail, from the composer's top edge over the workspace footer under it.
struct ComposerBand {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
inline ComposerBand composer_band_of(const WindowFacts& facts) {
  return {260, facts.height - 110, facts.width - 80, facts.height - 4};
}

// The middle of the stop square in the right quarter of the composer's
// band: a filled block of the text colour that no arrow or outline icon
// has, on the light look.
inline std::optional<std::pair<int, int>> stop_square(const SidebarShot& shot, const ComposerBand& band) {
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

// A line of text in the transcript's column: the rows it spans and where
// its ink starts and ends.
struct InkLine {
  int top = 0, bottom = 0, left = 0, right = 0;
};

// The transcript's column: right of the sidebar, left of the rail, below
// the title bar and above the composer.
struct Column {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
inline Column transcript_column(const WindowFacts& facts, int title_bar) {
  return {262, title_bar + 8, facts.width - 82, facts.height - 160};
}

// The lines of text in the column, top first: rows holding pixels far from
// the column's surface colour, split where a row holds none.
inline std::vector<InkLine> ink_lines(const SidebarShot& shot, const Column& column) {
  const int surface = shot.luma(column.x0 + 4, column.y1 - 4);
  std::vector<InkLine> lines;
  std::optional<InkLine> open;
  for (int y = column.y0; y < column.y1; ++y) {
    int left = column.x1, right = -1;
    for (int x = column.x0; x < column.x1; ++x)
      if (std::abs(shot.luma(x, y) - surface) > 80) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    if (right < 0) {
      if (open)
        lines.push_back(*open);
      open.reset();
      continue;
    }
    if (!open)
      open = InkLine{y, y, left, right};
    open->bottom = y;
    open->left = std::min(open->left, left);
    open->right = std::max(open->right, right);
  }
  if (open)
    lines.push_back(*open);
  return lines;
}

// Where `focus_composer` clicks: on the input's first row, left of its text.
inline std::pair<int, int> composer_point(const WindowFacts& facts) {
  return {260 + (facts.width - 340) / 2 - 300, facts.height - 90};
}

// Clicks into the composer's input of a new thread (the expanded layout,
// the input above its buttons) once the window rests with the composer
// drawn, and waits until the caret blinks: an input has the keyboard and
// takes the keys typed next. The input keeps the focus after each send.
inline void focus_composer(SidebarWindowRun& run) {
  const WindowFacts& facts = run.facts();
  const auto [x, y] = composer_point(facts);
  // The box's border crosses the column of the click below the window's
  // surface.
  const auto drawn = [&](const SidebarShot& shot) {
    int changes = 0;
    for (int row = y - 40; row < facts.height - 4; ++row)
      changes += std::abs(shot.luma(x, row) - shot.luma(x, row - 1)) > 4;
    return changes >= 2;
  };
  EXPECT_TRUE(wait_for([&] {
    const std::optional<SidebarShot> shot = traced_still(run.run(), [&] { return run.shot(); });
    return shot && drawn(*shot);
  })) << "the composer is drawn";
  const std::size_t mark = traced_count(run.run());
  run.click(x, y);
  EXPECT_TRUE(wait_for([&] {
    const std::vector<TracedFrame> frames = traced_frames(run.run());
    return std::any_of(frames.begin() + static_cast<std::ptrdiff_t>(std::min(mark, frames.size())), frames.end(),
                       [](const TracedFrame& frame) { return traced_blink(frame); });
  })) << "the input takes the focus";
}

// Types `text` into the focused window; each key's release comes apart
// from its press, which the window would drop otherwise.
inline void agent_run_type(SidebarWindowRun& run, std::string_view text) {
  if (base::Result<fendrel::testing::XClient*> x = run.run().client())
    type_text(**x, text);
}

// Whether the engine tests' fake Claude Code recorded a prompt holding
// `text` in `prompts`.
inline bool prompt_received(const std::filesystem::path& prompts, std::string_view text) {
  return read_bytes(prompts).find(text) != std::string::npos;
}

// The prompts the engine tests' fake Claude Code recorded in `file`, one
// JSON object {"text": ...} a line, in the order received.
inline std::vector<std::string> received_prompts(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    texts.push_back(parsed.is_object() ? parsed.value("text", "") : line);
  }
  return texts;
}

}  // namespace desktop::testing

// The real program under a private X server: Ctrl+, opens the settings
// page, a click on a theme card repaints the window in that preset's window
// colour, Escape gives the keys back to the workspace; a chord recorded for
// Search threads by real key presses, and the card chosen, are in force
// again after a restart.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/projects/projects.h"
#include "desktop_testing/desktop_run.h"
#include "gallery/window_gallery.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/color/hsla.h"
#include "fendrel/testing/test_fonts.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;

// Where the page the program draws puts the element labelled `label`: the
// same view laid out headless over the same fonts.
std::optional<std::pair<int, int>> settings_run_place(std::string_view label) {
  return desktop::testing::gallery_view_place("settings", {"--theme", "tavrolith", "--dark"}, 1360, 860, label);
}

// Whether the pixel at (x, y) of the window shows `color` within 3/255.
bool settings_run_shows(fendrel::testing::XClient& x, const desktop::testing::WindowFacts& facts, int px, int py,
                        fendrel::Hsla color) {
  base::Result<fendrel::testing::ScreenImage> shot = x.capture(facts.x + px, facts.y + py, 1, 1);
  if (!shot)
    return false;
  const fendrel::Rgba want = color.to_rgba();
  const fendrel::testing::ScreenColor got = shot->at(0, 0);
  auto near = [](int channel, float wanted) { return std::abs(channel - static_cast<int>(wanted * 255.0f + 0.5f)) <= 3; };
  return near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b);
}

struct SettingsRun : desktop::testing::ProgramWindow {
  bool start() {
    const base::Result<void> started = ProgramWindow::start(TAVROLITH_PROGRAM, DesktopRunOptions{}, 1360, 860);
    if (!started)
      ADD_FAILURE() << started.error().message;
    return started.has_value();
  }
  // The pixels of the page's heading.
  std::vector<int> heading() { return region(400, 80, 320, 40); }
};

TEST(SettingsRun, ThePageOpensChoosesRecordsAndKeepsItAllOverARestart) {
  fendrel::testing::use_test_fonts();
  desktop::testing::TempState state;
  const std::filesystem::path project = state.root() / "work/api";
  std::filesystem::create_directories(project);
  desktop::testing::write_one_tab(state.data(), project, "Files");
  const std::optional<std::pair<int, int>> card = settings_run_place("Tokyo Night theme");
  const std::optional<std::pair<int, int>> section = settings_run_place("Keyboard shortcuts");
  ASSERT_TRUE(card && section) << "the card and the section entry have places on the page";
  const fendrel::Hsla tokyo =
      tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::TokyoNight, true).outer;
  const fendrel::Hsla tavrolith =
      tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true).outer;
  // A point of the side column, in the window colour.
  const std::pair<int, int> side{120, 600};

  {
    SettingsRun first;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(desktop::testing::wait_for([&] { return settings_run_shows(*first.x, first.facts, 600, 20, tavrolith); }))
        << "the window is drawn";
    const std::vector<int> workspace = first.heading();
    desktop::testing::chord(*first.x, {"Control_L"}, "comma");
    ASSERT_TRUE(desktop::testing::wait_for([&] { return first.heading() != workspace; })) << "the page shows";
    // A frame reaches the window in bands of rows from the top, so the
    // heading can be new while the side column further down still shows
    // the workspace: the column is waited for too.
    EXPECT_TRUE(desktop::testing::wait_for(
        [&] { return settings_run_shows(*first.x, first.facts, side.first, side.second, tavrolith); }))
        << "the page's side column is drawn in the window colour";
    first.click(*card);
    EXPECT_TRUE(desktop::testing::wait_for(
        [&] { return settings_run_shows(*first.x, first.facts, side.first, side.second, tokyo); }))
        << "the window is drawn in the card's window colour";
    EXPECT_TRUE(desktop::testing::wait_for([&] {
      return desktop::testing::file_bytes(state.data() / "settings.json").find(R"("theme": "tokyo_night")") !=
             std::string::npos;
    }));

    // Recording Search threads: a click on the section entry, which takes
    // the focus, then Tab past the close button and the 21 rows before it
    // to the row's Change button, Enter, and the chord.
    desktop::testing::chord(*first.x, {"Control_L"}, "comma");
    const std::vector<int> title = first.heading();
    first.click(*section);
    // The keys go by the frame drawn: the section must show first.
    ASSERT_TRUE(desktop::testing::wait_for([&] { return first.heading() != title; })) << "the shortcuts show";
    for (int i = 0; i < 23; ++i)
      desktop::testing::chord(*first.x, {}, "Tab");
    desktop::testing::chord(*first.x, {}, "Return");
    desktop::testing::chord(*first.x, {"Control_L", "Alt_L"}, "j");
    EXPECT_TRUE(desktop::testing::wait_for([&] {
      return desktop::testing::read_settings(state.data()).shortcuts ==
             std::map<std::string, std::string>{{"search-threads", "ctrl-alt-j"}};
    })) << desktop::testing::file_bytes(state.data() / "settings.json");

    // Escape closes the page and gives the keys back to the workspace.
    const std::vector<int> shortcuts_title = first.heading();
    desktop::testing::chord(*first.x, {}, "Escape");
    EXPECT_TRUE(desktop::testing::wait_for([&] { return first.heading() != shortcuts_title; })) << "the page closes";
    desktop::testing::chord(*first.x, {"Control_L"}, "3");
    EXPECT_TRUE(desktop::testing::wait_for([&] { return desktop::testing::first_tab_mode(state.data()) == projects::Mode::Terminal; }));
    desktop::testing::chord(*first.x, {"Control_L"}, "2");
    EXPECT_TRUE(desktop::testing::wait_for([&] { return desktop::testing::first_tab_mode(state.data()) == projects::Mode::Files; }));
    EXPECT_EQ(first.stop(), 0);
  }

  SettingsRun second;
  ASSERT_TRUE(second.start());
  // The title bar is drawn in the window colour.
  EXPECT_TRUE(desktop::testing::wait_for([&] { return settings_run_shows(*second.x, second.facts, 600, 20, tokyo); }))
      << "the chosen preset is applied at start";
  desktop::testing::chord(*second.x, {"Control_L"}, "k");
  EXPECT_FALSE(desktop::testing::wait_for([&] { return desktop::testing::first_tab_mode(state.data()) == projects::Mode::Ai; },
                                          std::chrono::milliseconds(1500)))
      << "the default chord no longer searches";
  desktop::testing::chord(*second.x, {"Control_L", "Alt_L"}, "j");
  EXPECT_TRUE(desktop::testing::wait_for([&] { return desktop::testing::first_tab_mode(state.data()) == projects::Mode::Ai; }))
      << "the recorded chord searches the threads";
  EXPECT_EQ(second.stop(), 0);
}

}  // namespace
}  // namespace desktop

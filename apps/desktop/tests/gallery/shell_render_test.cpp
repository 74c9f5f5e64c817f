// The gallery's "shell" view drawn headless on the GPU in both states, and
// the gallery program's own options.
#include <sys/wait.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

// Turns a refused set of arguments into an exception. The function returns a value, so it can't
// use gtest's ASSERT macros, which need a void function; gtest reports the throw as a failure of
// the running test, with the shell's message.
GalleryShell shell_with(std::initializer_list<std::string_view> arguments) {
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  if (!shell)
    throw std::runtime_error(shell.error().message);
  // The result is local and not read again, so the shell is moved out of it.
  return std::move(*shell);
}

// One pixel as a value.
std::array<std::uint8_t, 4> at(const fendrel::headless::Pixmap& picture, int x, int y) {
  // The pixel comes as a view of four bytes inside the picture; copying them into an array gives a
  // value that == and != compare by content.
  const auto pixel = picture.pixel(x, y);
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// Parses the arguments, draws the "shell" view once with the default run options and returns its
// pixels. A failure at either step throws, so a caller that gets a picture back has a complete
// one.
fendrel::headless::Pixmap draw(std::initializer_list<std::string_view> arguments) {
  const GalleryShell shell = shell_with(arguments);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("shell"), ShellRunOptions{});
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

// Both states in the built-in preset, dark and light, read from a state
// folder whose settings choose the mode, against their references.
TEST(ShellView, MatchesItsReferenceInBothStatesInTheDarkAndTheLightPreset) {
  fendrel::testing::use_test_fonts();
  // Two states in two modes make four pictures. Neither --state nor --dark is passed: the files in
  // the folder alone decide what is drawn.
  for (const bool tabs : {false, true}) {
    for (const bool dark : {true, false}) {
      // Each round gets a folder of its own, so the projects.json of a round with tabs can't reach
      // another round.
      desktop::testing::TempState state;
      desktop::testing::write_bytes(state.data() / "settings.json",
                                    std::string(R"({"theme": "tavrolith", "dark": )") + (dark ? "true" : "false") +
                                        R"(, "onboarding": {"step": "done", "outcome": "completed"}})");
      // The empty state is a folder with no projects.json at all, not one with an empty list of
      // tabs.
      if (tabs) {
        std::filesystem::create_directories(state.root() / "w/api-server");
        desktop::testing::write_bytes(state.data() / "projects.json",
                                      "{\"tabs\": [{\"path\": \"" + (state.root() / "w/api-server").string() +
                                          "\", \"mode\": \"Ai\", \"sidebar_open\": true}], \"active\": 0, "
                                          "\"recent\": []}");
      }
      // Names both the trace and the reference: tabs true with dark false gives
      // "shell-tabs-light".
      const std::string name = std::string("shell-") + (tabs ? "tabs" : "empty") + (dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      const fendrel::headless::Pixmap drawn = draw({"--data", state.data().c_str()});
      fendrel::testing::expect_matches_reference(drawn, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                                 name);
    }
  }
}

// Both states draw the same frame (title bar, rail's foot, the sidebar's
// corner) and differ in their page; a state folder read with --data shows
// its active tab.
TEST(ShellView, BothStatesShareTheFrameAndDifferInTheirPage) {
  // The test fonts are chosen before the first draw, so that all three pictures below use the same
  // glyphs.
  fendrel::testing::use_test_fonts();
  const fendrel::headless::Pixmap empty = draw({"--state", "empty"});
  const fendrel::headless::Pixmap tabs = draw({"--state", "tabs"});
  // These are assertions that end the test, because the points read below reach x = 1330 and y =
  // 850 and must lie inside the picture.
  ASSERT_EQ(empty.width(), 1360);
  ASSERT_EQ(empty.height(), 860);
  ASSERT_EQ(tabs.width(), 1360);
  // Only the first point spells out std::pair; the list's element type is deduced from it and the
  // other braces follow.
  for (const auto& [x, y] : {std::pair{5, 5}, {5, 850}, {1330, 700}})
    EXPECT_EQ(at(empty, x, y), at(tabs, x, y)) << x << "," << y;
  // Each unequal pixel adds one. The rectangle holds 240 × 60 = 14400 pixels, so more than 50 is
  // about a third of a percent: enough for changed text, which covers little of its background.
  int differing = 0;
  for (int y = 400; y < 460; ++y)
    for (int x = 560; x < 800; ++x)
      differing += at(empty, x, y) != at(tabs, x, y);
  EXPECT_GT(differing, 50) << "\"Start with a project\" and the files page differ";

  desktop::testing::TempState state;
  std::filesystem::create_directories(state.root() / "w/api-server");
  // The mode is "Files" because the picture is compared with the "tabs" fixture, which shows the
  // files page; the "Ai" mode of the test above would open another page.
  desktop::testing::write_bytes(state.data() / "projects.json",
                                "{\"tabs\": [{\"path\": \"" + (state.root() / "w/api-server").string() +
                                    "\", \"mode\": \"Files\", \"sidebar_open\": true}], \"active\": 0, \"recent\": []}");
  // The built-in look, which the fixture states are drawn in; a folder
  // without settings would give the settings' own default preset.
  desktop::testing::write_bytes(state.data() / "settings.json",
                                R"({"theme": "tavrolith", "dark": true, "title_font": "theme", "text_font": "theme"})");
  // Taken after the test's own writes and before the draw, so that even a rewrite with equal
  // meaning but other spacing would show as a change.
  const std::string before = desktop::testing::file_bytes(state.data() / "projects.json");
  const fendrel::headless::Pixmap read = draw({"--data", state.data().c_str()});
  // Total is counted in the loop's own step, so same equals total only when all 14400 pixels
  // agree; no difference is tolerated here.
  int same = 0, total = 0;
  for (int y = 400; y < 460; ++y)
    for (int x = 560; x < 800; ++x, ++total)
      same += at(read, x, y) == at(tabs, x, y);
  EXPECT_EQ(same, total) << "the folder's active tab is drawn as the fixture's";
  EXPECT_EQ(desktop::testing::file_bytes(state.data() / "projects.json"), before);
  // The two entries are the projects.json and settings.json written above; one more file left by
  // the gallery would make it three.
  EXPECT_EQ(desktop::testing::snapshot(state.data()).size(), 2u) << "the gallery writes nothing";
}

// Runs the built gallery as a separate program. For refusals only a nonzero status and a part of
// the message are checked, so the exact code and the text around it may change.
TEST(ShellView, TheProgramListsItsViewAndRefusesBadOptions) {
  const fendrel::testing::ToolRun list = fendrel::testing::run_tool(TAVROLITH_DESKTOP_GALLERY, "--list");
  EXPECT_EQ(list.status, 0) << list.output;
  // The whole output is compared, so adding, removing, renaming or reordering a view means
  // changing this list as well.
  EXPECT_EQ(list.output,
            "shell\ndesktop\nsettings\nsetup\nbackground-block\nwallpaper\nterminal\nterminal-screen\nterminals\n"
            "files\nrequests\nqueue\ndetails\nline-note\ncomposer\noptions\nbranch-menu\nattachments\nmentions\n"
            "transcript\nhandoff-dialog\nfind\ndiagram\nlink-chips\npalette\npast-chats\nrun-states\nwork-steps\n"
            "panel-core\nsidebar\n"
            "thread-menu\narrange-menu\nagent\npersistence\naccounts-card\nagent-settings\nlimit-tiles\n"
            "limit-chips\nnotices\ngit\ntitle-bar\n");
  const fendrel::testing::ToolRun state = fendrel::testing::run_tool(TAVROLITH_DESKTOP_GALLERY, "--headless --state odd");
  EXPECT_NE(state.status, 0);
  EXPECT_NE(state.output.find("--state takes \"empty\" or \"tabs\""), std::string::npos) << state.output;
  // The refusal must repeat the value it was given, not just name the accepted ones.
  EXPECT_NE(state.output.find(", not odd"), std::string::npos) << state.output;
  const fendrel::testing::ToolRun data =
      fendrel::testing::run_tool(TAVROLITH_DESKTOP_GALLERY, "--headless --data /nonexistent/folder");
  EXPECT_NE(data.status, 0);
  EXPECT_NE(data.output.find("--data names no folder"), std::string::npos) << data.output;
  const fendrel::testing::ToolRun script = fendrel::testing::run_tool(
      TAVROLITH_DESKTOP_GALLERY, "--headless --view panel-core --envelopes /nonexistent/script.jsonl");
  EXPECT_NE(script.status, 0);
  EXPECT_NE(script.output.find("--envelopes cannot read"), std::string::npos) << script.output;
  // Each row is just outside what is accepted: a word where a number belongs, 1000001 as the first
  // count above the inclusive limit, and "Date", which differs from "date" only in its capital.
  const std::pair<const char*, const char*> sidebar_refusals[] = {
      {"--headless --view sidebar --threads many", "--threads takes a count of 0 to 1000000, not many"},
      {"--headless --view sidebar --threads 1000001", "--threads takes a count of 0 to 1000000, not 1000001"},
      {"--headless --view sidebar --group Date", "--group takes \"date\", \"custom\", \"inbox\", \"provider\" or \"none\", not Date"},
  };
  for (const auto& [arguments, message] : sidebar_refusals) {
    const fendrel::testing::ToolRun refused = fendrel::testing::run_tool(TAVROLITH_DESKTOP_GALLERY, arguments);
    EXPECT_NE(refused.status, 0) << arguments;
    EXPECT_NE(refused.output.find(message), std::string::npos) << refused.output;
  }
}

}  // namespace
}  // namespace desktop::gallery

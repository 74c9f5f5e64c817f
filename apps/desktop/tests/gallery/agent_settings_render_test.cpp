// The gallery's agent settings page drawn headless on the GPU against its
// references, in each scene, dark and light.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "agent_settings_view.h"
#include "desktop_gallery.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "support/temp_folder.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

void expect_page(std::initializer_list<std::string_view> arguments, const std::string& name,
                 std::optional<fendrel::Size<fendrel::Pixels>> size = std::nullopt) {
  SCOPED_TRACE(name);
  base::Result<GalleryShell> shell = desktop_gallery_shell_with(arguments);
  ASSERT_TRUE(shell.has_value()) << shell.error().message;
  ShellRunOptions options;
  options.reduce_motion = true;
  options.size = size;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(*shell, *shell->find_view("agent-settings"), options);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             name);
}

TEST(AgentSettingsView, EachSceneMatchesItsReferenceDarkAndLight) {
  fendrel::testing::use_test_fonts();
  for (const std::string_view state : k_agent_settings_states) {
    const std::string name = "agent-settings-" + std::string(state);
    expect_page({"--state", state, "--dark"}, name + "-dark");
    expect_page({"--state", state}, name + "-light");
  }
}

// The whole Usage section in a window tall enough for all of it: the note
// under "Last 30 days" that says where the counts come from, and the one
// under "By project" that says what a project is.
TEST(AgentSettingsView, TheWholeUsageSectionShowsItsTwoNotes) {
  fendrel::testing::use_test_fonts();
  expect_page({"--state", "usage"}, "agent-settings-usage-whole-light",
              fendrel::Size<fendrel::Pixels>{fendrel::px(900), fendrel::px(2200)});
}

const std::string k_history_file = std::string(TAVROLITH_DESKTOP_FIXTURES) + "/ai/agent-settings-history.json";
const std::string k_statuses_file = std::string(TAVROLITH_DESKTOP_FIXTURES) + "/ai/agent-settings-statuses.json";

// The fixture files in place of the built-in samples: a history read from
// JSON on the Usage section, and statuses (one with every check unknown) on
// a provider section chosen by --section.
TEST(AgentSettingsView, FixtureFilesMatchTheirReferences) {
  fendrel::testing::use_test_fonts();
  expect_page({"--state", "usage-empty", "--history", k_history_file, "--dark"}, "agent-settings-history-file-dark");
  expect_page({"--section", "claude", "--statuses", k_statuses_file}, "agent-settings-statuses-claude-light");
  expect_page({"--section", "codex", "--statuses", k_statuses_file, "--dark"}, "agent-settings-statuses-codex-dark");
}

TEST(AgentSettingsView, BadFixtureFilesAreRefusedWithTheirFault) {
  engine::test::TempFolder folder;
  struct Case {
    const char* name;
    const char* option;
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"not JSON", "--history", "{days", "--history"},
      {"a count beyond 2^64", "--history", R"({"days":[{"date":"2026-03-01","tokens":{"input":18446744073709551616}}]})",
       "--history"},
      {"no such date", "--history", R"({"days":[{"date":"2026-02-30"}]})", "no such date: 2026-02-30"},
      {"a date with a time", "--history", R"({"days":[{"date":"2026-02-03T10:00"}]})", "not a year-month-day date"},
      {"statuses that are no list", "--statuses", R"({"provider":"codex"})", "--statuses"},
      {"an unknown check state", "--statuses",
       R"([{"provider":"codex","path":null,"version":null,"installation":{"state":"maybe","detail":""},)"
       R"("login":{"state":"passed","detail":""},"compatibility":{"state":"passed","detail":""},)"
       R"("connection":{"state":"passed","detail":""}}])",
       "--statuses"},
  };
  for (const Case& item : cases) {
    const std::filesystem::path file = folder.path() / "fixture.json";
    std::ofstream(file, std::ios::trunc) << item.text;
    const std::string path = file.string();
    base::Result<GalleryShell> shell = desktop_gallery_shell_with({item.option, path});
    ASSERT_FALSE(shell.has_value()) << item.name;
    EXPECT_NE(shell.error().message.find(item.says), std::string::npos) << item.name << ": " << shell.error().message;
  }
  base::Result<GalleryShell> missing = desktop_gallery_shell_with({"--history", "/nonexistent/history.json"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message.find("--history cannot read /nonexistent/history.json"), std::string::npos)
      << missing.error().message;
  base::Result<GalleryShell> section = desktop_gallery_shell_with({"--section", "nowhere"});
  ASSERT_FALSE(section.has_value());
  EXPECT_NE(section.error().message.find("not nowhere"), std::string::npos) << section.error().message;
}

}  // namespace
}  // namespace desktop::gallery

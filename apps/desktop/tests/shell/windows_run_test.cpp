// The real program under a private X server: a key that exists only in
// builds with tests, when the environment asks for it, freezes the window
// for 11 s, after which hang.json says
// the program recovered; the next start takes the record (the first window
// shows its notice) and removes it; closing the only window ends the
// program with status 0, leaving no engine behind.
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;
using desktop::testing::write_bytes;

// Starts the program over `state` and waits for its window; none when it
// has no window, with the reason recorded as a failure.
std::optional<std::pair<DesktopRun, unsigned long>> windows_run_start(const desktop::testing::TempState&) {
  DesktopRunOptions options;
  options.environment["TAVROLITH_TEST_FREEZE_KEY"] = "1";
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
  EXPECT_TRUE(run) << run.error().message;
  if (!run)
    return std::nullopt;
  base::Result<unsigned long> window = run->find_window();
  EXPECT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  if (!window)
    return std::nullopt;
  return std::optional<std::pair<DesktopRun, unsigned long>>(std::in_place, std::move(*run), *window);
}

// The file's bytes, or none while it does not exist (or is being replaced).
std::string windows_run_bytes(const std::filesystem::path& path) {
  try {
    return desktop::testing::file_bytes(path);
  } catch (const std::exception&) {
    return {};
  }
}

TEST(WindowsRun, AFreezeIsRecordedTakenAtTheNextStartAndClosingTheLastWindowEndsCleanly) {
  desktop::testing::TempState state;
  const std::filesystem::path project = state.root() / "work/api";
  std::filesystem::create_directories(project);
  write_bytes(state.data() / "projects.json", "{\"tabs\": [{\"path\": \"" + project.string() +
                                                  "\", \"mode\": \"Ai\", \"sidebar_open\": true}], \"active\": 0, "
                                                  "\"recent\": []}");
  write_bytes(state.data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  const std::filesystem::path hang = state.data() / "hang.json";
  {
    std::optional<std::pair<DesktopRun, unsigned long>> first = windows_run_start(state);
    ASSERT_TRUE(first);
    auto& [run, window] = *first;
    fendrel::testing::XClient* x = run.client().value();
    x->focus(window);
    // The window's keys are bound once it has drawn its title.
    ASSERT_TRUE(desktop::testing::wait_for([&] {
      base::Result<desktop::testing::WindowFacts> facts = run.window_facts(window);
      return facts && facts->title == "api · Tavrolith";
    }));
    desktop::testing::chord(*x, {"Control_L", "Alt_L", "Shift_L"}, "F12");
    EXPECT_TRUE(desktop::testing::wait_for(
        [&] { return windows_run_bytes(hang).find("\"recovered\":true") != std::string::npos; },
        std::chrono::seconds(90)))
        << windows_run_bytes(hang);
    x->request_close(window);
    const desktop::testing::DesktopExit exit = run.wait(std::chrono::seconds(60));
    EXPECT_EQ(exit.status, 0) << exit.err;
  }
  ASSERT_TRUE(std::filesystem::exists(hang)) << "the record outlives its run";
  std::optional<std::pair<DesktopRun, unsigned long>> second = windows_run_start(state);
  ASSERT_TRUE(second);
  auto& [run, window] = *second;
  EXPECT_TRUE(desktop::testing::wait_for([&] { return !std::filesystem::exists(hang); }, std::chrono::seconds(60)))
      << "the record is taken once, at start";
  // Every engine the run started, seen while its window is up.
  const std::vector<pid_t> engines = run.engines();
  run.client().value()->request_close(window);
  const desktop::testing::DesktopExit exit = run.wait(std::chrono::seconds(60));
  EXPECT_EQ(exit.status, 0) << exit.err;
  for (const pid_t pid : engines)
    EXPECT_FALSE(desktop::testing::process_alive(pid)) << "engine " << pid << " outlived the program";
}

}  // namespace
}  // namespace desktop

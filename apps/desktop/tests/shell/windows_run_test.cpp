// The real program under a private X server with a hang recorded by the
// last run: the start takes the record (the first window shows its notice)
// and removes it, and closing the only window ends the program with status
// 0, leaving no engine behind.
#include <chrono>
#include <filesystem>
#include <string>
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

TEST(WindowsRun, TheLastRunsHangIsTakenAtStartAndClosingTheLastWindowEndsCleanly) {
  desktop::testing::TempState state;
  const std::filesystem::path project = state.root() / "work/api";
  std::filesystem::create_directories(project);
  write_bytes(state.data() / "projects.json", "{\"tabs\": [{\"path\": \"" + project.string() +
                                                  "\", \"mode\": \"Ai\", \"sidebar_open\": true}], \"active\": 0, "
                                                  "\"recent\": []}");
  write_bytes(state.data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  write_bytes(state.data() / "hang.json", R"({"at":1,"seconds":12,"recovered":true})");
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, DesktopRunOptions{});
  ASSERT_TRUE(run) << run.error().message;
  base::Result<unsigned long> window = run->find_window();
  ASSERT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  EXPECT_TRUE(desktop::testing::wait_for([&] { return !std::filesystem::exists(state.data() / "hang.json"); },
                                         std::chrono::seconds(60)))
      << "the record is taken once, at start";
  // Every engine the run started, seen while its window is up.
  std::vector<pid_t> engines = run->engines();
  fendrel::testing::XClient* x = run->client().value();
  x->request_close(*window);
  const desktop::testing::DesktopExit exit = run->wait(std::chrono::seconds(60));
  EXPECT_EQ(exit.status, 0) << exit.err;
  for (const pid_t pid : engines)
    EXPECT_FALSE(desktop::testing::process_alive(pid)) << "engine " << pid << " outlived the program";
}

}  // namespace
}  // namespace desktop

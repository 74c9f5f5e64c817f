// The self-test through the real program: a passing run byte for byte, an
// engine that cannot start, a receipt that cannot be written, and a window
// that draws no frame; under Xvfb, under Weston and with no display. The environment rule
// is read from the engine child that the program's start-up started.
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"

namespace desktop {
namespace {

using desktop::testing::DesktopExit;
using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;
using desktop::testing::file_bytes;

constexpr std::string_view k_passing = R"({"version":"0.1.0","engine":true,"frame":true,"error":null})";

std::map<std::string, std::string> environment_of(pid_t pid) {
  const std::string all = desktop::testing::read_bytes("/proc/" + std::to_string(pid) + "/environ");
  std::map<std::string, std::string> out;
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find('\0', at);
    if (end == std::string::npos)
      end = all.size();
    const std::string entry = all.substr(at, end - at);
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos)
      out[entry.substr(0, equals)] = entry.substr(equals + 1);
    at = end + 1;
  }
  return out;
}

TEST(SelfTest, APassingRunUnderXvfbWritesTheReceiptByteForByteAndEndsWithZero) {
  desktop::testing::TempState state;
  DesktopRunOptions options;
  options.arguments = {"--self-test", (state.root() / "receipt.json").string()};
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
  ASSERT_TRUE(run) << run.error().message;
  // The engine child, seen while the program runs.
  std::set<pid_t> engines;
  desktop::testing::wait_for(
      [&] {
        for (pid_t pid : run->engines())
          engines.insert(pid);
        return !desktop::testing::process_alive(run->pid());
      },
      std::chrono::seconds(120), std::chrono::milliseconds(5));
  const DesktopExit exit = run->wait(std::chrono::seconds(120));
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_EQ(file_bytes(state.root() / "receipt.json"), k_passing);
  // Closing the last window removed the engine connection, which ended it.
  EXPECT_FALSE(engines.empty()) << "the engine answered, so it ran";
  for (pid_t engine : engines) {
    EXPECT_TRUE(desktop::testing::wait_for([&] { return !desktop::testing::process_alive(engine); },
                                           std::chrono::seconds(10)))
        << "the engine " << engine << " outlived the program";
  }
}

// On Wayland: under a Weston nested in the X server (a compositor with a
// seat) with DISPLAY removed, the window comes through the Wayland driver
// and the self-test passes; beside a Weston without a seat (headless) the
// program takes the X server instead, and with only such a Weston it ends
// naming why, with status 1: no crash of SDL's, and no abort either, in the
// self-test and in a plain start alike.
TEST(SelfTest, UnderWestonWithASeatPassesAndBesideOneWithoutTakesX11OrSaysWhy) {
  using fendrel::testing::WestonBackend;
  struct Case {
    WestonBackend compositor;
    bool x_server;
    bool self_test;
    int status;
    // None when no receipt is written.
    std::optional<std::string> receipt;
    std::string said;
  };
  const std::string no_seat =
      "Could not open the Tavrolith window: no display to open windows on: DISPLAY is unset and "
      "WAYLAND_DISPLAY=wayland-test offers no seat (no keyboard or pointer)\n";
  const std::vector<Case> cases = {
      {WestonBackend::nested_x11, true, true, 0, std::string(k_passing), ""},
      {WestonBackend::headless, true, true, 0, std::string(k_passing), ""},
      {WestonBackend::headless, false, true, 1, std::nullopt, no_seat},
      {WestonBackend::headless, false, false, 1, std::nullopt, no_seat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} Weston, {} X server, {}",
                             c.compositor == WestonBackend::headless ? "headless" : "nested",
                             c.x_server ? "an" : "no", c.self_test ? "self-test" : "plain start"));
    desktop::testing::TempState state;
    DesktopRunOptions options;
    options.display = c.x_server;
    options.compositor = c.compositor;
    if (c.self_test)
      options.arguments = {"--self-test", (state.root() / "receipt.json").string()};
    auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
    ASSERT_TRUE(run) << run.error().message;
    const DesktopExit exit = run->wait(std::chrono::seconds(120));
    EXPECT_EQ(exit.status, c.status) << exit.err << "\nWeston's log:\n" << run->compositor_log();
    if (c.receipt)
      EXPECT_EQ(file_bytes(state.root() / "receipt.json"), *c.receipt);
    else
      EXPECT_FALSE(std::filesystem::exists(state.root() / "receipt.json"));
    EXPECT_NE(exit.err.find(c.said), std::string::npos) << exit.err;
    if (c.status != 0) {
      EXPECT_EQ(exit.err.find("panicked"), std::string::npos) << exit.err;
    }
  }
}

TEST(SelfTest, AReceiptInAMissingFolderAFolderOrAnEmptyPathEndsWithOneAndNoFile) {
  desktop::testing::TempState state;
  std::filesystem::create_directories(state.root() / "folder");
  for (const auto& receipt :
       {state.root() / "missing/receipt.json", state.root() / "folder", std::filesystem::path()}) {
    DesktopRunOptions options;
    options.display = false;
    options.arguments = {"--self-test", receipt.string()};
    auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
    ASSERT_TRUE(run) << run.error().message;
    const DesktopExit exit = run->wait(std::chrono::seconds(120));
    EXPECT_EQ(exit.status, 1) << receipt << exit.err;
  }
  EXPECT_FALSE(std::filesystem::exists(state.root() / "missing"));
  EXPECT_TRUE(std::filesystem::is_empty(state.root() / "folder"));
}

// The program's own copy in a folder with no engine beside it or above it.
TEST(SelfTest, AnEngineThatCannotStartGivesItsErrorAndStatusOne) {
  desktop::testing::TempState state;
  const std::filesystem::path bin = std::filesystem::path(TAVROLITH_DESKTOP_SCRATCH) /
                                    ("lonely-" + std::to_string(::getpid())) / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_hard_link(TAVROLITH_PROGRAM, bin / "tavrolith");
  DesktopRunOptions options;
  options.display = false;
  options.arguments = {"--self-test", (state.root() / "receipt.json").string()};
  options.environment["TAVROLITH_SELF_TEST_ENGINE_MS"] = "5000";
  auto run = DesktopRun::start(bin / "tavrolith", options);
  ASSERT_TRUE(run) << run.error().message;
  const DesktopExit exit = run->wait(std::chrono::seconds(120));
  std::filesystem::remove_all(bin.parent_path());
  EXPECT_EQ(exit.status, 1) << exit.err;
  const std::string receipt = file_bytes(state.root() / "receipt.json");
  EXPECT_TRUE(receipt.starts_with(R"({"version":"0.1.0","engine":false,"frame":)")) << receipt;
  EXPECT_EQ(receipt.find(R"("error":null)"), std::string::npos) << receipt;
}

// With no display the self-test runs headless; its frames are withheld, so
// the receipt says "frame" false, and as the engine answered the status is
// still 0. Meanwhile the engine child shows the environment that the
// start-up cleaned.
TEST(SelfTest, WithNoDisplayAWindowThatDrawsNoFrameStillPassesAndTheEngineGetsACleanEnvironment) {
  struct Case {
    bool claude_code;
    std::set<std::string> removed;
    std::set<std::string> kept;
  };
  const std::vector<Case> cases = {
      {true,
       {"CLAUDECODE", "CLAUDE_CODE_ENTRYPOINT", "CLAUDE_PID", "CLAUDE_EFFORT", "CLAUDE_EXTRA", "ANTHROPIC_BASE_URL",
        "AI_AGENT"},
       {"ANTHROPIC_API_KEY", "AI_AGENTS", "MY_CLAUDE", "HOME"}},
      {false,
       {"CLAUDE_CODE_ENTRYPOINT", "CLAUDE_PID", "CLAUDE_EFFORT"},
       {"CLAUDE_EXTRA", "ANTHROPIC_BASE_URL", "AI_AGENT", "ANTHROPIC_API_KEY", "AI_AGENTS", "MY_CLAUDE", "HOME"}},
  };
  for (const Case& c : cases) {
    desktop::testing::TempState state;
    DesktopRunOptions options;
    options.display = false;
    options.arguments = {"--self-test", (state.root() / "receipt.json").string()};
    options.environment["TAVROLITH_SELF_TEST_WITHHOLD_FRAMES"] = "1";
    // The frame check's own limit: on a busy machine a shorter one could end
    // the run before the engine child is seen.
    options.environment["TAVROLITH_SELF_TEST_FRAME_MS"] = "10000";
    for (const char* name : {"CLAUDE_CODE_ENTRYPOINT", "CLAUDE_PID", "CLAUDE_EFFORT", "CLAUDE_EXTRA",
                             "ANTHROPIC_BASE_URL", "AI_AGENT", "ANTHROPIC_API_KEY", "AI_AGENTS", "MY_CLAUDE"})
      options.environment[name] = "1";
    if (c.claude_code)
      options.environment["CLAUDECODE"] = "1";
    else
      options.unset.push_back("CLAUDECODE");
    auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
    ASSERT_TRUE(run) << run.error().message;
    std::optional<std::map<std::string, std::string>> engine_environment;
    desktop::testing::wait_for(
        [&] {
          for (pid_t pid : run->engines()) {
            // Empty while the exec has not yet set up the new stack.
            engine_environment = environment_of(pid);
            return !engine_environment->empty();
          }
          return false;
        },
        std::chrono::seconds(60));
    std::optional<pid_t> engine_pid;
    for (pid_t pid : run->engines())
      engine_pid = pid;
    const DesktopExit exit = run->wait(std::chrono::seconds(120));
    EXPECT_EQ(exit.status, 0) << exit.err;
    EXPECT_EQ(file_bytes(state.root() / "receipt.json"),
              R"({"version":"0.1.0","engine":true,"frame":false,"error":null})");
    if (engine_pid) {
      EXPECT_TRUE(desktop::testing::wait_for([&] { return !desktop::testing::process_alive(*engine_pid); },
                                             std::chrono::seconds(10)))
          << "the self-test leaves no engine behind";
    }
    ASSERT_TRUE(engine_environment) << "the engine was not seen";
    for (const std::string& name : c.removed)
      EXPECT_FALSE(engine_environment->contains(name)) << name << (c.claude_code ? " with" : " without") << " CLAUDECODE";
    for (const std::string& name : c.kept)
      EXPECT_TRUE(engine_environment->contains(name)) << name << (c.claude_code ? " with" : " without") << " CLAUDECODE";
  }
}

TEST(SelfTest, APassingRunWithNoDisplayDrawsHeadless) {
  desktop::testing::TempState state;
  DesktopRunOptions options;
  options.display = false;
  options.arguments = {"--self-test", (state.root() / "receipt.json").string()};
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
  ASSERT_TRUE(run) << run.error().message;
  const DesktopExit exit = run->wait(std::chrono::seconds(120));
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_EQ(file_bytes(state.root() / "receipt.json"), k_passing);
}

}  // namespace
}  // namespace desktop

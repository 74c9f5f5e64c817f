// The real program under a private X server with one project tab: the mode
// keys show their pages and the tab's mode follows in projects.json (the
// keys still reach the window after the agent page took the focus), the
// zoom keys scale the mode rail and write "zoom_percent", the rail's light
// and dark switch repaints the window and writes "dark", and an override in
// settings.json is bound at start while its default chord no longer acts.
// Started without a session bus, the program launches none and leaves no
// bus daemon behind.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <link.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "desktop/projects/projects.h"
#include "desktop_testing/desktop_run.h"
#include "desktop_testing/sanitizer_symbols.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;
using desktop::testing::write_bytes;

// The width of the run of pixels at the right end of the row at `y` that
// have the colour of the row's last pixel: the mode rail's drawn width.
int desktop_run_rail_width(fendrel::testing::XClient& x, const desktop::testing::WindowFacts& facts, int y) {
  base::Result<fendrel::testing::ScreenImage> row = x.capture(facts.x + facts.width - 300, facts.y + y, 300, 1);
  if (!row)
    return -1;
  const fendrel::testing::ScreenColor edge = row->at(299, 0);
  int width = 0;
  for (int i = 299; i >= 0; --i, ++width) {
    const fendrel::testing::ScreenColor c = row->at(i, 0);
    if (c.r != edge.r || c.g != edge.g || c.b != edge.b)
      break;
  }
  return width;
}

// A function of this program for a report frame to point into.
[[gnu::noinline]] int desktop_run_report_marker(int value) { return value * 3 + 1; }

// The program's report, written without names, reads with them: a frame
// in this program names its function and source file and keeps its module
// and offset; what addr2line cannot name and every other line stay as they
// were.
TEST(DesktopRunReport, UnnamedFramesGetTheirFunctionAndLineBack) {
  ASSERT_EQ(desktop_run_report_marker(1), 4);
  std::uintptr_t base = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        *static_cast<std::uintptr_t*>(out) = info->dlpi_addr;
        return 1;  // the first module is the program itself
      },
      &base);
  const std::uintptr_t pc = reinterpret_cast<std::uintptr_t>(&desktop_run_report_marker) + 4;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string module_and_offset = fmt::format("({}+0x{:x})", program, pc - base);
  struct Case {
    std::string line;
    std::vector<std::string> shows;  // empty: the line comes back as it was
  };
  const std::vector<Case> cases = {
      {fmt::format("    #1 0x{:x}  {}", pc, module_and_offset),
       {"#1 0x", " in desktop::(anonymous namespace)::desktop_run_report_marker(int) ", "desktop_run_test.cpp:",
        module_and_offset}},
      {"    #2 0x7f0000001234  (/no/such/library.so+0x1234)", {}},
      {"    #0 0x7f997beb78d5 in __interceptor_realloc asan_malloc_linux.cpp:85", {}},
      {"Direct leak of 1032 byte(s) in 1 object(s) allocated from:", {}},
      {"SUMMARY: AddressSanitizer: 1032 byte(s) leaked in 1 allocation(s).", {}},
  };
  std::string report;
  for (const Case& c : cases)
    report += c.line + "\n";
  const std::string named = desktop::testing::with_symbols(report);
  const std::vector<std::string_view> lines = base::unicode::lines(named);
  ASSERT_EQ(lines.size(), cases.size()) << named;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].shows.empty()) {
      EXPECT_EQ(lines[i], cases[i].line);
    }
    for (const std::string& part : cases[i].shows)
      EXPECT_NE(lines[i].find(part), std::string::npos) << part << " in\n" << lines[i];
  }
}

TEST(DesktopRun, ModeZoomThemeAndOverrideKeysInTheRealWindow) {
  desktop::testing::TempState state;
  const std::filesystem::path project = state.root() / "work/api";
  std::filesystem::create_directories(project);
  write_bytes(state.data() / "projects.json", "{\"tabs\": [{\"path\": \"" + project.string() +
                                                  "\", \"mode\": \"Files\", \"sidebar_open\": true}], \"active\": 0, "
                                                  "\"recent\": []}");
  write_bytes(state.data() / "settings.json",
              R"({"theme": "tavrolith", "dark": true, "shortcuts": {"show-git": "alt-g"},)"
              R"( "onboarding": {"step": "done", "outcome": "completed"}})");
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, DesktopRunOptions{});
  ASSERT_TRUE(run) << run.error().message;
  base::Result<unsigned long> window = run->find_window();
  ASSERT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  std::optional<desktop::testing::WindowFacts> facts;
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    base::Result<desktop::testing::WindowFacts> now = run->window_facts(*window);
    if (!now)
      return false;
    facts = *now;
    return facts->width == 1360 && facts->title == "api · Tavrolith";
  }));
  fendrel::testing::XClient* x = run->client().value();
  x->focus(*window);
  ASSERT_TRUE(desktop::testing::wait_for([&] { return desktop_run_rail_width(*x, *facts, 500) == 64; }))
      << "the rail is 64 wide, not " << desktop_run_rail_width(*x, *facts, 500);

  // A mode key, and the overridden one.
  desktop::testing::chord(*x, {"Control_L"}, "3");
  EXPECT_TRUE(desktop::testing::wait_for([&] { return desktop::testing::first_tab_mode(state.data()) == projects::Mode::Terminal; }))
      << "ctrl-3 shows the terminals and the tab's mode is saved";
  desktop::testing::chord(*x, {"Control_L"}, "2");
  EXPECT_TRUE(desktop::testing::wait_for([&] { return desktop::testing::first_tab_mode(state.data()) == projects::Mode::Files; }));
  desktop::testing::chord(*x, {"Control_L"}, "4");
  EXPECT_FALSE(desktop::testing::wait_for(
      [&] { return desktop::testing::first_tab_mode(state.data()) == projects::Mode::Git; }, std::chrono::milliseconds(1500)))
      << "ctrl-4 gave its chord to the override";
  desktop::testing::chord(*x, {"Alt_L"}, "g");
  EXPECT_TRUE(desktop::testing::wait_for([&] { return desktop::testing::first_tab_mode(state.data()) == projects::Mode::Git; }))
      << "the override from settings.json is bound";
  // The agent page focuses its composer; the window's keys keep working.
  desktop::testing::chord(*x, {"Control_L"}, "1");
  EXPECT_TRUE(desktop::testing::wait_for([&] { return desktop::testing::first_tab_mode(state.data()) == projects::Mode::Ai; }));
  desktop::testing::chord(*x, {"Control_L"}, "5");
  EXPECT_TRUE(
      desktop::testing::wait_for([&] { return desktop::testing::first_tab_mode(state.data()) == projects::Mode::AiSettings; }))
      << "a key after the agent page reaches the window";
  desktop::testing::chord(*x, {"Control_L"}, "2");
  EXPECT_TRUE(desktop::testing::wait_for([&] { return desktop::testing::first_tab_mode(state.data()) == projects::Mode::Files; }));

  // The rail's light and dark switch, 94 pixels above the window's bottom.
  // The title bar's background between the brand and the sidebar button
  // shows the mode (the brand's picture is the same in both).
  const int plain_x = facts->x + 150;
  const int plain_y = facts->y + 30;
  base::Result<fendrel::testing::ScreenImage> before = x->capture(plain_x, plain_y, 1, 1);
  ASSERT_TRUE(before);
  x->move_pointer(facts->x + facts->width - 32, facts->y + facts->height - 82);
  x->button(1, true);
  x->button(1, false);
  EXPECT_TRUE(desktop::testing::wait_for([&] {
    return desktop::testing::file_bytes(state.data() / "settings.json").find("\"dark\": false") != std::string::npos;
  })) << desktop::testing::file_bytes(state.data() / "settings.json");
  EXPECT_TRUE(desktop::testing::wait_for([&] {
    base::Result<fendrel::testing::ScreenImage> now = x->capture(plain_x, plain_y, 1, 1);
    return now && now->at(0, 0).r != before->at(0, 0).r;
  })) << "the window is drawn light";

  // Zoom: the rail grows with the window's scale.
  desktop::testing::chord(*x, {"Control_L"}, "equal");
  EXPECT_TRUE(desktop::testing::wait_for([&] {
    return desktop::testing::read_settings(state.data()).zoom_percent == 110;
  }));
  EXPECT_TRUE(desktop::testing::wait_for([&] { return desktop_run_rail_width(*x, *facts, 500) == 70; }))
      << "at 110 % the rail is 70 wide, not " << desktop_run_rail_width(*x, *facts, 500);
  desktop::testing::chord(*x, {"Control_L"}, "0");
  EXPECT_TRUE(desktop::testing::wait_for([&] {
    return desktop::testing::read_settings(state.data()).zoom_percent == 100;
  }));

  x->request_close(*window);
  EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0);
}

// The bus daemons alive now that were started with `data` as the
// program's data folder in their environment, as a daemon the program (or a
// library in it) launched would be.
std::vector<std::string> desktop_run_bus_daemons(const std::filesystem::path& data) {
  std::vector<std::string> found;
  const std::string mark = "TAVROLITH_DATA_DIR=" + data.string();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const std::string name = desktop::testing::read_bytes(entry.path() / "comm");
    if (!name.starts_with("dbus-daemon") && !name.starts_with("dbus-launch"))
      continue;
    const std::string environment = desktop::testing::read_bytes(entry.path() / "environ");
    if (environment.find(mark + std::string(1, '\0')) != std::string::npos &&
        desktop::testing::process_alive(std::stoi(pid)))
      found.push_back(pid + " " + name);
  }
  return found;
}

// With neither DBUS_SESSION_BUS_ADDRESS nor a bus socket in the runtime
// folder, libdbus would autolaunch a session bus through "dbus-launch", found
// on the PATH when it is not installed: a stand-in there writes down every
// call. The program starts, takes typed text and quits without calling it,
// and no bus daemon of its run is left.
TEST(DesktopRun, WithoutASessionBusNoneIsLaunchedAndNoneOutlivesTheProgram) {
  desktop::testing::TempState state;
  write_bytes(state.data() / "settings.json", R"({"onboarding": {"step": "done", "outcome": "completed"}})");
  const std::filesystem::path bin = state.root() / "bin";
  const std::filesystem::path calls = state.root() / "launcher-calls";
  std::filesystem::create_directories(bin);
  write_bytes(bin / "dbus-launch", "#!/bin/sh\necho \"$*\" >> '" + calls.string() + "'\nexit 1\n");
  std::filesystem::permissions(bin / "dbus-launch", std::filesystem::perms::owner_all);
  DesktopRunOptions options;
  options.unset = {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"};
  const char* path = std::getenv("PATH");
  options.environment["PATH"] = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
  auto run = DesktopRun::start(TAVROLITH_PROGRAM, options);
  ASSERT_TRUE(run) << run.error().message;
  base::Result<unsigned long> window = run->find_window();
  ASSERT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  fendrel::testing::XClient* x = run->client().value();
  ASSERT_TRUE(desktop::testing::wait_for([&] {
    base::Result<desktop::testing::WindowFacts> now = run->window_facts(*window);
    return now && now->title.ends_with("Tavrolith");
  }));
  x->focus(*window);
  desktop::testing::type_text(*x, "hello");
  // A key the window answers, so that the typed text has been read.
  desktop::testing::chord(*x, {"Control_L"}, "equal");
  EXPECT_TRUE(desktop::testing::wait_for([&] {
    return desktop::testing::read_settings(state.data()).zoom_percent == 110;
  }));
  x->request_close(*window);
  const desktop::testing::DesktopExit exit = run->wait(std::chrono::seconds(60));
  EXPECT_EQ(exit.status, 0) << exit.err;
  EXPECT_FALSE(std::filesystem::exists(calls))
      << "the bus launcher was called: " << desktop::testing::read_bytes(calls);
  EXPECT_EQ(desktop_run_bus_daemons(state.data()), std::vector<std::string>{});
}

}  // namespace
}  // namespace desktop

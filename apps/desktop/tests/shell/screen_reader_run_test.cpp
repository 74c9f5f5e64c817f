// The real program under a private X server (with a window manager) and a
// private accessibility stack, read and driven by screen readers that
// nobody on the project wrote: Debian's pyatspi, through the client script
// beside this file (one case a run), and Debian's Orca, whose debug log
// records each utterance. The program's standard error must stay free of
// GLib's criticals, which a client's call on a freed object shows as.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/atspi/atspi_session.h"
#include "fendrel/testing/child_process.h"
#include "fendrel/testing/tool_run.h"

namespace desktop {
namespace {

using fendrel::testing::AtspiSession;

constexpr std::string_view k_settings =
    R"({"theme": "tavrolith", "dark": false, "onboarding": {"step": "done", "outcome": "completed"}})";

// What GLib and ATK print when a client's call reaches a freed or wrong
// object.
std::vector<std::string> criticals(const std::string& err) {
  std::vector<std::string> found;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (line.find("CRITICAL") != std::string::npos || line.find("assertion '") != std::string::npos ||
        line.find("invalid unclassed pointer") != std::string::npos)
      found.push_back(line);
  return found;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The quoted texts of the log's "SPEECH OUTPUT: '...'" lines, in order.
std::vector<std::string> utterances(const std::string& log) {
  std::vector<std::string> spoken;
  std::istringstream lines(log);
  constexpr std::string_view k_mark = "SPEECH OUTPUT: '";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(k_mark);
    if (at == std::string::npos)
      continue;
    // The text ends at the quote before the voice's settings ("'{" or
    // "' {"); a quote inside the text is followed by neither.
    const std::size_t from = at + k_mark.size();
    std::size_t to = std::min(line.find("'{", from), line.find("' {", from));
    if (to == std::string::npos)
      to = line.rfind('\'');
    if (to != std::string::npos && to >= from)
      spoken.push_back(line.substr(from, to - from));
  }
  return spoken;
}

std::string joined(const std::vector<std::string>& spoken) {
  std::string out;
  for (const std::string& text : spoken)
    out += "  '" + text + "'\n";
  return out;
}

// One accessibility stack per test, with the program on one project tab.
class ScreenReaderRun : public ::testing::Test {
 protected:
  void start(std::string_view mode) {
    base::Result<AtspiSession> started = AtspiSession::start(/*enabled=*/true);
    ASSERT_TRUE(started) << started.error().message;
    stack.emplace(std::move(*started));
    project = state.root() / "work/api";
    std::filesystem::create_directories(project / "src");
    testing::write_bytes(project / "README.md", "# api\n");
    testing::write_bytes(project / "src/main.cpp", "int main() {}\n");
    testing::write_bytes(state.data() / "projects.json",
                         "{\"tabs\": [{\"path\": \"" + project.string() + "\", \"mode\": \"" + std::string(mode) +
                             "\", \"sidebar_open\": true}], \"active\": 0, \"recent\": []}");
    testing::write_bytes(state.data() / "settings.json", std::string(k_settings));
    testing::DesktopRunOptions options;
    options.window_manager = true;
    options.xvfb = {1600, 1000, 24};
    options.environment = {{"TZ", "UTC0"}};
    for (const auto& [name, value] : stack->environment())
      options.environment[name] = value;
    options.unset = {"AT_SPI_BUS_ADDRESS"};
    auto program = testing::DesktopRun::start(TAVROLITH_PROGRAM, std::move(options));
    ASSERT_TRUE(program) << program.error().message;
    run.emplace(std::move(*program));
    base::Result<unsigned long> found = run->find_window();
    ASSERT_TRUE(found) << found.error().message << "\n" << run->terminate().err;
    window = *found;
    ASSERT_TRUE(testing::wait_for_facts(*run, window, [](const testing::WindowFacts& now) {
      return now.width > 0 && now.title == "api · Tavrolith";
    })) << "the window never showed\n"
        << run->terminate().err;
    x = run->client().value();
    x->focus(window);
  }

  // What a client on this stack needs: the X server and both buses.
  std::string client_environment() const {
    return "env -u WAYLAND_DISPLAY DISPLAY=" + run->display_name() +
           " DBUS_SESSION_BUS_ADDRESS=" + stack->session_address() +
           " AT_SPI_BUS_ADDRESS=" + stack->accessibility_address();
  }

  // Runs one case of the pyatspi client; it passes when the case does.
  void read_case(std::string_view name) {
    const fendrel::testing::ToolRun reader = fendrel::testing::run_tool(
        client_environment(), std::string("/usr/bin/python3 ") + TAVROLITH_READER_CLIENT + " " + std::string(name) +
                                  " " + std::to_string(window));
    EXPECT_EQ(reader.status, 0) << "the reader's case " << name << " failed:\n" << reader.output;
    EXPECT_NE(reader.output.find("PASS"), std::string::npos) << reader.output;
  }

  void TearDown() override {
    if (run && run->pid() > 0) {
      EXPECT_EQ(criticals(run->err_so_far()), std::vector<std::string>{}) << run->err_so_far();
      x->request_close(window);
      EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0) << run->err_so_far();
    }
  }

  testing::TempState state;
  std::optional<AtspiSession> stack;
  std::filesystem::path project;
  std::optional<testing::DesktopRun> run;
  unsigned long window = 0;
  fendrel::testing::XClient* x = nullptr;
};

// The frame's active state and the window events follow the X window's
// activation: Orca keeps no focus in a frame that is not active.
TEST_F(ScreenReaderRun, TheFrameIsActiveWhileItsWindowIs) {
  start("Ai");
  read_case("activation");
}

// The Files page with its tree shown, the sidebar hidden and shown again:
// the application's frame stays one live object throughout.
TEST_F(ScreenReaderRun, TheFrameOutlivesTheFilesTreeComingAndGoing) {
  start("Files");
  read_case("files-tree");
}

// Edits through EditableText apply in order on the text they leave, the
// text reads by boundary, and the caret and selection are set.
TEST_F(ScreenReaderRun, TheComposerTakesEditsInOrderAndReadsByBoundary) {
  start("Ai");
  read_case("text");
}

// The composer's and the sidebar's menu buttons open when pressed.
TEST_F(ScreenReaderRun, MenuButtonsOpenWhenPressed) {
  start("Ai");
  read_case("menus");
}

// States a reader relies on: a greyed button is not enabled, tool tips are
// named, names carry no shortcut text.
TEST_F(ScreenReaderRun, ControlsReadWithTheirStates) {
  start("Ai");
  read_case("states");
}

// The settings page's sections select through Selection, and the current
// theme reads as the checked radio button.
TEST_F(ScreenReaderRun, SettingsSectionsSelectAndTheCurrentThemeIsChecked) {
  start("Ai");
  read_case("settings");
}

// Orca against the program: the rail's buttons and the composer are spoken
// as the keyboard reaches them, and a key typed into the composer is echoed.
// FIXME: with the composer holding the keyboard from the first frame on,
// Orca names every control along the Tab order but does not always echo the
// key typed once the focus is back in the composer (the bridge's thread is
// suspected to block on the synchronous key call while Orca queries the
// window). Run by hand with --gtest_also_run_disabled_tests until mended.
TEST_F(ScreenReaderRun, DISABLED_OrcaSpeaksTheRailTheComposerAndATypedKey) {
  start("Ai");
  const std::filesystem::path home = state.root() / "orca-home";
  const std::filesystem::path runtime = state.root() / "orca-runtime";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const std::filesystem::path log = state.root() / "orca.log";
  const std::array<std::string, 9> set = {"DISPLAY=" + run->display_name(),
                                          "DBUS_SESSION_BUS_ADDRESS=" + stack->session_address(),
                                          "AT_SPI_BUS_ADDRESS=" + stack->accessibility_address(),
                                          "HOME=" + home.string(),
                                          "XDG_RUNTIME_DIR=" + runtime.string(),
                                          "XDG_CONFIG_HOME=" + (home / "config").string(),
                                          "XDG_DATA_HOME=" + (home / "data").string(),
                                          "XDG_CACHE_HOME=" + (home / "cache").string(),
                                          "GSETTINGS_BACKEND=keyfile"};
  const std::array<std::string, 1> unset = {"WAYLAND_DISPLAY"};
  const int out = ::open((state.root() / "orca.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  // Orca refuses to start while another Orca of the same user runs on the
  // machine (and its --replace would kill every one of them), so it runs
  // in a process namespace of its own, where it sees only itself; it and
  // whatever it starts end when `unshare` does.
  const std::array<const char*, 1> unshare = {"/usr/bin/unshare"};
  base::Result<pid_t> orca = fendrel::testing::start_server(
      {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child", "/usr/bin/orca", "-e", "speech", "-d", "braille",
       "--debug-file=" + log.string()},
      unshare, out, set, unset);
  ::close(out);
  ASSERT_TRUE(orca) << orca.error().message;
  // Orca ends with the test, whichever way it ends.
  struct Ending {
    pid_t pid;
    ~Ending() { fendrel::testing::terminate_and_reap(pid); }
  } ending{*orca};
  auto spoken = [&] { return utterances(read_file(log)); };
  auto said = [&](std::string_view text) {
    for (const std::string& line : spoken())
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  };
  auto key = [&](std::string_view name) {
    ASSERT_TRUE(x->key(name, true));
    ASSERT_TRUE(x->key(name, false));
  };
  const bool ready = testing::wait_for([&] { return said("Screen reader on"); }, std::chrono::seconds(60));
  ASSERT_TRUE(ready) << "Orca did not start; its output:\n"
                     << read_file(state.root() / "orca.out") << "its log:\n"
                     << read_file(log).substr(0, 6000);
  x->focus(window);

  // One key, then what Orca says for it past the key's own echo: the
  // control that took the focus.
  auto press_and_hear = [&](std::string_view name) {
    const std::size_t before = spoken().size();
    key(name);
    std::string heard;
    testing::wait_for(
        [&] {
          const std::vector<std::string> now = spoken();
          for (std::size_t i = before; i < now.size(); ++i)
            if (now[i] != "tab " && now[i] != "Tab") {
              heard = now[i];
              return true;
            }
          return false;
        },
        std::chrono::seconds(30));
    return heard;
  };
  // Tab walks the window's controls in their order, along the rail to its
  // last mode and round to the composer (which has the keyboard from the
  // start); each is named as it takes the focus.
  const std::vector<std::string_view> controls = {"Message entry",    "AI push button.",  "Files push button.",
                                                  "Terminal push button.", "Git push button.",
                                                  "AI settings push button."};
  std::vector<std::string> walked;
  const auto named = [&](std::string_view control) {
    return std::ranges::find_if(walked, [&](const std::string& line) { return line.starts_with(control); }) !=
           walked.end();
  };
  for (int i = 0; i < 40 && !std::ranges::all_of(controls, named); ++i)
    walked.push_back(press_and_hear("Tab"));
  std::string said_all;
  for (const std::string& line : walked)
    said_all += "  '" + line + "'\n";
  for (std::string_view control : controls)
    EXPECT_TRUE(named(control))
        << "Orca never named '" << control << "'; along the Tab order it said:\n"
        << said_all;
  // On round to the composer, then typing: the key is echoed.
  std::string last;
  for (int i = 0; i < 40 && !last.starts_with("Message entry"); ++i)
    last = press_and_hear("Tab");
  ASSERT_TRUE(last.starts_with("Message entry")) << joined(spoken());
  EXPECT_EQ(press_and_hear("h"), "h ") << joined(spoken());
}

}  // namespace
}  // namespace desktop

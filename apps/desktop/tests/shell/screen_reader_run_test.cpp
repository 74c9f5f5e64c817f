// The real program under a private X server (with a window manager) and a
// private accessibility stack, read and driven by screen readers that
// nobody on the project wrote: Debian's pyatspi, through the client script
// beside this file (one case a run), and Debian's Orca, whose debug log
// records each utterance. The program's standard error must stay free of
// GLib's criticals, which a client's call on a freed object shows as.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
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

// Orca's debug log, written through a pseudo-terminal. Python buffers a
// file that is not a terminal in blocks of several kilobytes, so a log
// written to a plain file shows an utterance only once enough is logged
// after it: the echo of a last key may never reach the file while the test
// waits for it. To a terminal, each line is written as it ends. What arrives
// is read at once, so Orca never waits on a full terminal.
class OrcaLog {
 public:
  OrcaLog() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
      return;
    const char* name = ::ptsname(m_master);
    if (!name)
      return;
    m_path = name;
    // Held open here too, so that reading never meets a terminal without
    // a writer before Orca opens it.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
      return;
    termios raw{};
    if (::tcgetattr(m_slave, &raw) == 0) {
      ::cfmakeraw(&raw);
      ::tcsetattr(m_slave, TCSANOW, &raw);
    }
    m_reader = std::thread([this] { drain(); });
  }
  OrcaLog(const OrcaLog&) = delete;
  OrcaLog& operator=(const OrcaLog&) = delete;
  ~OrcaLog() {
    m_stop = true;
    if (m_reader.joinable())
      m_reader.join();
    if (m_slave >= 0)
      ::close(m_slave);
    if (m_master >= 0)
      ::close(m_master);
  }

  bool ready() const { return m_reader.joinable(); }
  const std::string& path() const { return m_path; }
  std::string text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
  }

 private:
  void drain() {
    std::array<char, 65536> buffer{};
    while (!m_stop) {
      pollfd wait{m_master, POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0)
        continue;
      const ssize_t got = ::read(m_master, buffer.data(), buffer.size());
      if (got <= 0)
        continue;
      std::lock_guard lock(m_mutex);
      m_text.append(buffer.data(), static_cast<std::size_t>(got));
    }
  }

  int m_master = -1;
  int m_slave = -1;
  std::string m_path;
  mutable std::mutex m_mutex;
  std::string m_text;
  std::atomic<bool> m_stop{false};
  std::thread m_reader;
};

// One accessibility stack per test, with the program on one project tab.
class ScreenReaderRun : public ::testing::Test {
 protected:
  // With `repository`, the project is a git repository on the branch
  // "main", with one commit.
  void start(std::string_view mode, bool repository = false) {
    base::Result<AtspiSession> started = AtspiSession::start(/*enabled=*/true);
    ASSERT_TRUE(started) << started.error().message;
    stack.emplace(std::move(*started));
    project = state.root() / "work/api";
    std::filesystem::create_directories(project / "src");
    testing::write_bytes(project / "README.md", "# api\n");
    testing::write_bytes(project / "src/main.cpp", "int main() {}\n");
    if (repository) {
      const std::string git = "git -C '" + project.string() + "' -c user.name=Reader -c user.email=reader@example.com";
      const fendrel::testing::ToolRun made =
          fendrel::testing::run_tool(git, "init -q -b main && " + git + " add -A && " + git + " commit -q -m start");
      ASSERT_EQ(made.status, 0) << made.output;
    }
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
  // `extra` are the case's own arguments, after the window.
  void read_case(std::string_view name, std::string_view extra = "") {
    const fendrel::testing::ToolRun reader = fendrel::testing::run_tool(
        client_environment(), std::string("/usr/bin/python3 ") + TAVROLITH_READER_CLIENT + " " + std::string(name) +
                                  " " + std::to_string(window) + " " + std::string(extra));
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

// The Files tree's rows read with their level, their place among their
// folder's rows and a folder's expanded state.
TEST_F(ScreenReaderRun, FilesRowsReadWithTheirLevelAndPlace) {
  start("Files");
  read_case("files-places");
}

// Edits through EditableText apply in order on the text they leave, the
// text reads by boundary, and the caret and selection are set.
TEST_F(ScreenReaderRun, TheComposerTakesEditsInOrderAndReadsByBoundary) {
  start("Ai");
  read_case("text");
}

// The composer's characters have their drawn boxes, and a point gives the
// character under it.
TEST_F(ScreenReaderRun, TheComposersCharactersHaveTheirBoxes) {
  start("Ai");
  read_case("text-geometry");
}

// Copy, cut and paste through the reader use the desktop's clipboard.
TEST_F(ScreenReaderRun, TheComposerCopiesCutsAndPastesThroughTheClipboard) {
  start("Ai");
  read_case("clipboard");
}

// Edits asked for in a row, pastes among them, apply in their order on the
// text each leaves.
TEST_F(ScreenReaderRun, EditsAfterAPasteApplyInOrder) {
  start("Ai");
  read_case("edits-after-paste");
}

// The Files page's and the settings page's controls are named without
// their keys, which are their presses' key bindings.
TEST_F(ScreenReaderRun, FilesAndSettingsControlsCarryTheirKeysApart) {
  start("Files");
  read_case("names-and-keys");
}

// A value a reader sets on a settings slider becomes the slider's value.
TEST_F(ScreenReaderRun, ASliderTakesTheValueAReaderSets) {
  start("Ai");
  read_case("slider-value");
}

// The composer's and the sidebar's menu buttons open when pressed.
TEST_F(ScreenReaderRun, MenuButtonsOpenWhenPressed) {
  start("Ai");
  read_case("menus");
}

// A thread's menu (its button shown only under the pointer), the branch
// button and the agent and model picker open when pressed, and close when
// pressed again.
TEST_F(ScreenReaderRun, TheThreadBranchAndModelMenusOpenWhenPressed) {
  start("Ai", /*repository=*/true);
  read_case("thread-menus", "main Codex");
}

// The settings page's row titles and the zoom's value read as drawn.
TEST_F(ScreenReaderRun, SettingsTitlesAndTheZoomValueRead) {
  start("Ai");
  read_case("settings-texts");
}

// The agent and model picker's tiles read their values, and its agents
// read as choices with the current one checked.
TEST_F(ScreenReaderRun, ThePickerReadsItsValuesAndTheCurrentAgent) {
  start("Ai");
  read_case("picker-values", "Codex");
}

// States a reader relies on: a greyed button is not enabled, tool tips are
// named, names carry no shortcut text.
TEST_F(ScreenReaderRun, ControlsReadWithTheirStates) {
  start("Ai");
  read_case("states");
}

// Controls are named without their keys, which are the press's key binding
// and the node's shortcut attribute.
TEST_F(ScreenReaderRun, KeysAreTheKeyBindingNotPartOfTheName) {
  start("Ai");
  read_case("keys");
}

// The thread list's rows are focusable items of the list with their place
// in it, the current one selected; focusing another row through the reader
// makes it current and focused.
TEST_F(ScreenReaderRun, TheThreadListsRowsAreFocusableItemsWithTheirPlace) {
  start("Ai");
  read_case("thread-list");
}

// A control scrolled out of the settings page is not showing; pressed
// through the reader it is scrolled into view and pressed, and
// Component.scrollTo scrolls to a node.
TEST_F(ScreenReaderRun, AScrolledOutControlIsScrolledIntoViewWhenPressed) {
  start("Ai");
  read_case("scrolled");
}

// The settings page's sections select through Selection, and the current
// theme reads as the checked radio button.
TEST_F(ScreenReaderRun, SettingsSectionsSelectAndTheCurrentThemeIsChecked) {
  start("Ai");
  read_case("settings");
}

// Orca against the program: the rail's buttons with their keys and the
// composer are spoken as the keyboard reaches them, and a key typed into
// the composer is echoed.
TEST_F(ScreenReaderRun, OrcaSpeaksTheRailTheComposerAndATypedKey) {
  start("Ai");
  const std::filesystem::path home = state.root() / "orca-home";
  const std::filesystem::path runtime = state.root() / "orca-runtime";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  OrcaLog log;
  ASSERT_TRUE(log.ready()) << "no terminal for Orca's log";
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
       "--debug-file=" + log.path()},
      unshare, out, set, unset);
  ::close(out);
  ASSERT_TRUE(orca) << orca.error().message;
  // Orca ends with the test, whichever way it ends.
  struct Ending {
    pid_t pid;
    ~Ending() { fendrel::testing::terminate_and_reap(pid); }
  } ending{*orca};
  auto spoken = [&] { return utterances(log.text()); };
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
                     << log.text().substr(0, 6000);
  x->focus(window);

  // One key, then the first thing Orca says past that key's own echo: the
  // control that took the focus. Orca echoes a key as it gets it, before
  // the focus that the key moves is reported, but it may still be speaking
  // of the key before: what it says ahead of this key's echo belongs to
  // that one.
  auto press_and_hear = [&](std::string_view name, std::string_view echo) {
    const std::size_t before = spoken().size();
    key(name);
    std::string heard;
    testing::wait_for(
        [&] {
          const std::vector<std::string> now = spoken();
          std::size_t i = before;
          while (i < now.size() && now[i] != echo)
            ++i;
          for (++i; i < now.size(); ++i)
            if (now[i] != echo) {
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
  // start); each is named as it takes the focus, and a rail button's keys
  // are said after its role, as the shortcut of its press.
  const std::vector<std::string_view> controls = {
      "Message entry",           "AI push button Ctrl+1.", "Files push button Ctrl+2.",
      "Terminal push button Ctrl+3.", "Git push button Ctrl+4.", "AI settings push button Ctrl+5."};
  const auto named = [&](std::string_view control) {
    return std::ranges::any_of(spoken(), [&](const std::string& line) { return line.starts_with(control); });
  };
  for (int i = 0; i < 40 && !std::ranges::all_of(controls, named); ++i)
    press_and_hear("Tab", "tab ");
  for (std::string_view control : controls)
    EXPECT_TRUE(named(control)) << "Orca never named '" << control << "'; along the Tab order it said:\n"
                                << joined(spoken());
  // On round to the composer, then typing: the key is echoed.
  std::string last;
  for (int i = 0; i < 40 && !last.starts_with("Message entry"); ++i)
    last = press_and_hear("Tab", "tab ");
  ASSERT_TRUE(last.starts_with("Message entry")) << joined(spoken());
  const std::size_t typed = spoken().size();
  key("h");
  const bool echoed = testing::wait_for(
      [&] {
        const std::vector<std::string> now = spoken();
        return std::find(now.begin() + static_cast<std::ptrdiff_t>(std::min(typed, now.size())), now.end(), "h ") !=
               now.end();
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(echoed) << "Orca did not echo the key typed into the composer:\n" << joined(spoken());
}

}  // namespace
}  // namespace desktop

// The real program under a private X server on a temporary project with
// /bin/sh as the login shell, driven by real keys and clicks: the Terminal
// mode opens a terminal, the split key adds a pane and each pane runs its
// own commands, a sidebar close button ends its shell's whole group, a
// shell that exits with a code shows it in the sidebar and closes on the
// next key, and the new-terminal key opens a tab that its row activates;
// Tab and Shift+Tab reach the program in a terminal, not the window's focus,
// and so do the keypad's keys with Num Lock off and on, but for Begin, which
// sends nothing, as the Menu key does; and a program's output that once
// took the terminal's emulator out of its screen leaves the window running.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/frame_trace.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/test_shell.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/x11/x_client.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;

// Where the page's sidebar rows are in the window: below the title bar,
// the new-terminal button (40) and the list's padding (6), 48 apart; the
// buttons sit at the right end of a row, close last.
constexpr int k_window_list_top = 44 + 40 + 6;
constexpr int k_window_row_pitch = 48;
constexpr int k_window_row_height = 42;

// The program's shells, by their parent and name.
std::vector<pid_t> window_shells(pid_t program) {
  std::vector<pid_t> found;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = desktop::testing::read_bytes(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(sh)") == std::string::npos)
      continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == program && state != 'Z')
      found.push_back(std::atoi(stat.c_str()));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The folder a shell is in now.
std::filesystem::path window_cwd(pid_t shell) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(shell) + "/cwd", error);
}

int window_row_middle(int row) { return k_window_list_top + row * k_window_row_pitch + k_window_row_height / 2; }

// Where the frame trace names the requests of a hover's change.
constexpr std::string_view k_window_hover = "elements/interactivity.cpp";

// Moves the pointer over (at_x, at_y), and once the window has drawn what
// the move showed (a row's buttons show only while the pointer is over the
// row) and rests, clicks there; whether `done` followed. The run traces
// its frames.
template <class F>
bool window_click(const DesktopRun& run, fendrel::testing::XClient& x, const testing::WindowFacts& facts, int at_x,
                  int at_y, F&& done) {
  const std::size_t mark = testing::traced_count(run);
  x.move_pointer(facts.x + at_x, facts.y + at_y);
  if (!testing::wait_for([&] { return testing::traced_at_rest(run, k_window_hover, mark); }))
    return false;
  x.button(1, true);
  x.button(1, false);
  return testing::wait_for(done, std::chrono::seconds(60));
}

// Whether sidebar row `row` is drawn as the active one: its background is
// the canvas's, read left of its text, where no tooltip of the row covers it.
bool window_row_active(fendrel::testing::XClient& x, const testing::WindowFacts& facts, int row) {
  base::Result<fendrel::testing::ScreenImage> cell = x.capture(facts.x + 10, facts.y + window_row_middle(row), 1, 1);
  base::Result<fendrel::testing::ScreenImage> canvas = x.capture(facts.x + 1000, facts.y + 700, 1, 1);
  if (!cell || !canvas)
    return false;
  const fendrel::testing::ScreenColor a = cell->at(0, 0);
  const fendrel::testing::ScreenColor b = canvas->at(0, 0);
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Whether a click made row `row` the active one, judged with the pointer
// over the terminal: a hovered row has a shade of its own.
bool window_row_chosen(fendrel::testing::XClient& x, const testing::WindowFacts& facts, int row) {
  x.move_pointer(facts.x + 1000, facts.y + 700);
  return window_row_active(x, facts, row);
}

// Pixels of a row's status line in the error colour.
int window_red_status(fendrel::testing::XClient& x, const testing::WindowFacts& facts, int row) {
  return testing::red_pixels(x, facts.x + 10, facts.y + k_window_list_top + row * k_window_row_pitch + 22, 150, 18);
}

// The real program on a temporary project "work/api" shown in the Files
// mode, its window found at its first size and focused.
struct TerminalsWindowRig {
  testing::TempState state;
  std::filesystem::path project = state.root() / "work/api";
  std::optional<DesktopRun> run;
  std::optional<unsigned long> window;
  std::optional<testing::WindowFacts> facts;
  fendrel::testing::XClient* x = nullptr;

  TerminalsWindowRig() {
    std::filesystem::create_directories(project);
    testing::write_one_tab(state.data(), project, "Files");
  }
  // Starts the program with `options`; what went wrong, or nothing.
  std::optional<std::string> start(DesktopRunOptions options) {
    base::Result<DesktopRun> started = DesktopRun::start(TAVROLITH_PROGRAM, std::move(options));
    if (!started)
      return started.error().message;
    run.emplace(std::move(*started));
    base::Result<unsigned long> found = run->find_window();
    if (!found)
      return found.error().message + "\n" + run->terminate().err;
    window = *found;
    facts = testing::wait_for_facts(*run, *window, [](const testing::WindowFacts& now) {
      return now.width == 1360 && now.title == "api · Tavrolith";
    });
    if (!facts)
      return run->terminate().err;
    x = run->client().value();
    x->focus(*window);
    return std::nullopt;
  }
  // Ctrl+3, then a line typed into the terminal until its shell has run
  // it: the shell is at its prompt with the keyboard.
  bool terminal_ready() {
    testing::chord(*x, {"Control_L"}, "3");
    return testing::wait_for(
        [&] {
          testing::type_line(*x, "echo ready >ready");
          return testing::wait_for([&] { return testing::read_bytes(project / "ready") == "ready\n"; },
                                   std::chrono::seconds(2));
        },
        std::chrono::seconds(60), std::chrono::milliseconds(10));
  }
};

TEST(TerminalsWindow, RealKeysAndClicksOpenSplitRunCloseAndActivateTerminals) {
  TerminalsWindowRig rig;
  DesktopRunOptions options;
  options.environment["SHELL"] = "/bin/sh";
  options.environment[testing::k_frame_trace] = "1";
  options.unset = {"ENV"};
  const std::optional<std::string> failed = rig.start(std::move(options));
  ASSERT_FALSE(failed) << *failed;
  const std::filesystem::path& project = rig.project;
  std::optional<DesktopRun>& run = rig.run;
  const std::optional<unsigned long>& window = rig.window;
  const std::optional<testing::WindowFacts>& facts = rig.facts;
  fendrel::testing::XClient* x = rig.x;
  for (const char* folder : {"adir", "adir/again", "bdir", "cdir", "cdir/again"})
    std::filesystem::create_directories(project / folder);
  // Types `cd folder` into the focused pane; whether `shell` went there.
  // Keys typed before the shell reads wait in its terminal.
  const auto moved = [&](pid_t shell, const std::string& folder) {
    testing::type_line(*x, "cd " + std::filesystem::path(folder).filename().string());
    return testing::wait_for([&] { return window_cwd(shell) == project / folder; }, std::chrono::seconds(60));
  };
  const auto newest = [&](const std::vector<pid_t>& known) -> pid_t {
    pid_t found = 0;
    testing::wait_for([&] {
      for (const pid_t shell : window_shells(run->pid()))
        if (std::find(known.begin(), known.end(), shell) == known.end())
          found = shell;
      return found != 0;
    });
    return found;
  };

  // The Terminal mode opens a terminal in the project.
  testing::chord(*x, {"Control_L"}, "3");
  const pid_t a = newest({});
  ASSERT_NE(a, 0) << run->terminate().err;
  EXPECT_EQ(window_cwd(a), project);
  ASSERT_TRUE(moved(a, "adir")) << run->terminate().err;

  // The split key: a second pane with a shell of its own, which gets the
  // keys; alt-left goes back to the first.
  testing::chord(*x, {"Control_L", "Shift_L"}, "5");
  const pid_t b = newest({a});
  ASSERT_NE(b, 0);
  EXPECT_EQ(window_cwd(b), project) << "a split starts where the focused terminal started";
  ASSERT_TRUE(moved(b, "bdir"));
  testing::chord(*x, {"Alt_L"}, "Left");
  ASSERT_TRUE(moved(a, "adir/again")) << "alt-left went back to the first pane";

  // The second pane's close button in the sidebar ends its shell.
  EXPECT_TRUE(window_click(*run, *x, *facts, 240 - 6 - 6 - 14, window_row_middle(1),
                           [&] { return testing::group_gone(b); }))
      << "no process of the closed shell's group";
  EXPECT_FALSE(testing::group_gone(a));

  // The new-terminal key opens a second tab; the rows activate their tabs.
  testing::chord(*x, {"Control_L", "Shift_L"}, "grave");
  const pid_t c = newest({a});
  ASSERT_NE(c, 0);
  ASSERT_TRUE(moved(c, "cdir"));
  ASSERT_TRUE(testing::wait_for([&] { return window_row_active(*x, *facts, 1); })) << "the new tab's row is the active one";
  ASSERT_TRUE(window_click(*run, *x, *facts, 60, window_row_middle(0), [&] { return window_row_chosen(*x, *facts, 0); }));
  testing::type_line(*x, "cd ..");
  EXPECT_TRUE(testing::wait_for([&] { return window_cwd(a) == project / "adir"; })) << "the first row activated the first tab";
  ASSERT_TRUE(window_click(*run, *x, *facts, 60, window_row_middle(1), [&] { return window_row_chosen(*x, *facts, 1); }));
  EXPECT_TRUE(moved(c, "cdir/again")) << "the second row activated the new tab";

  // A shell that exits with 3 shows it under its title and closes on the
  // next key.
  ASSERT_TRUE(window_click(*run, *x, *facts, 60, window_row_middle(0), [&] { return window_row_chosen(*x, *facts, 0); }));
  testing::type_line(*x, "cd ..");
  ASSERT_TRUE(testing::wait_for([&] { return window_cwd(a) == project; }));
  EXPECT_EQ(window_red_status(*x, *facts, 0), 0);
  testing::type_line(*x, "exit 3");
  EXPECT_TRUE(testing::wait_for([&] { return window_red_status(*x, *facts, 0) > 20; }))
      << window_red_status(*x, *facts, 0) << " red pixels in the status line";
  EXPECT_TRUE(testing::wait_for([&] { return testing::group_gone(a); }));
  testing::chord(*x, {}, "x");
  EXPECT_TRUE(testing::wait_for([&] { return window_red_status(*x, *facts, 0) == 0; }))
      << "the exited terminal's row went";
  testing::type_line(*x, "cd ..");
  EXPECT_TRUE(testing::wait_for([&] { return window_cwd(c) == project / "cdir"; })) << "the remaining tab has the focus";

  x->request_close(*window);
  EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0);
  EXPECT_TRUE(testing::wait_for([&] { return testing::group_gone(c); })) << "the program leaves no shell behind";
}

TEST(TerminalsWindow, TabShiftTabAndKeypadKeysReachTheProgramInTheTerminal) {
  TerminalsWindowRig rig;
  const std::filesystem::path& project = rig.project;
  testing::write_bytes(project / "zebrafile.txt", "");
  DesktopRunOptions options;
  // bash, for its file name completion; without start-up files of the user.
  options.environment["SHELL"] = "/bin/bash";
  options.unset = {"ENV", "BASH_ENV"};
  const std::optional<std::string> failed = rig.start(std::move(options));
  ASSERT_FALSE(failed) << *failed;
  std::optional<DesktopRun>& run = rig.run;
  fendrel::testing::XClient* x = rig.x;
  const auto file = [&](const char* name) { return testing::read_bytes(project / name); };

  ASSERT_TRUE(rig.terminal_ready()) << run->terminate().err;

  // `cat -vT` shows what each key sent; the keys typed after the two tabs
  // still reach the terminal. They are typed once cat's output file exists:
  // the shell has then handed the terminal to cat.
  testing::type_line(*x, "cat -vT >keys");
  ASSERT_TRUE(testing::wait_for([&] { return std::filesystem::exists(project / "keys"); }));
  testing::chord(*x, {}, "Tab");
  testing::chord(*x, {"Shift_L"}, "Tab");
  // The keypad's Home and Up with Num Lock off send what xterm sends; its
  // Begin (its 5) and the Menu key are no terminal keys and send nothing.
  testing::chord(*x, {}, "KP_Home");
  testing::chord(*x, {}, "KP_Up");
  testing::chord(*x, {}, "KP_Begin");
  testing::chord(*x, {}, "Menu");
  testing::type_line(*x, "");
  testing::chord(*x, {"Control_L"}, "d");
  EXPECT_TRUE(testing::wait_for([&] { return file("keys") == "^I^[[Z^[[H^[[A\n"; })) << file("keys");

  // With Num Lock on the keypad's digits, point and operators type their
  // characters and its Enter ends the line, as xterm's do, also where a
  // program asked for the application keypad (ESC =, which `tput smkx`
  // sends as less, vim and mc do).
  testing::type_line(*x, "tput smkx; cat -vT >keypad");
  ASSERT_TRUE(testing::wait_for([&] { return std::filesystem::exists(project / "keypad"); }));
  testing::chord(*x, {}, "Num_Lock");
  for (const char* key : {"KP_1", "KP_2", "KP_3", "KP_Decimal", "KP_0", "KP_Add", "KP_Subtract", "KP_Multiply",
                          "KP_Divide", "KP_Enter"})
    testing::chord(*x, {}, key);
  testing::chord(*x, {"Control_L"}, "d");
  EXPECT_TRUE(testing::wait_for([&] { return file("keypad") == "123.0+-*/\n"; })) << file("keypad");
  testing::chord(*x, {}, "Num_Lock");
  testing::type_line(*x, "tput rmkx");

  // bash completes a file name on Tab.
  testing::type_text(*x, "echo zebraf");
  testing::chord(*x, {}, "Tab");
  testing::type_line(*x, ">completed");
  EXPECT_TRUE(testing::wait_for([&] { return file("completed") == "zebrafile.txt\n"; })) << file("completed");

  x->request_close(*rig.window);
  EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0);
}

// Output of a program (real control sequences among random bytes, from a
// seeded fuzz run) that once ended the whole program on its terminal's
// reader thread, printed by a script as a program prints it, in raw mode,
// its answers read and dropped and a full reset at its end: the whole of
// it, then its first half twice. The terminal still runs commands after.
TEST(TerminalsWindow, OutputThatOnceEndedTheProgramLeavesItsTerminalRunning) {
  TerminalsWindowRig rig;
  const std::filesystem::path& project = rig.project;
  for (const char* name : {"terminal-output-crash.bin", "terminal-output-crash-half.bin"})
    std::filesystem::copy_file(std::filesystem::path(TAVROLITH_TERMINAL_SEEDS) / name, project / name);
  testing::write_bytes(project / "print.sh",
                       "stty raw -echo\n"
                       "cat \"$1\"\n"
                       "stty min 0 time 10\n"
                       "cat >/dev/null\n"
                       "printf '\\033c'\n"
                       "stty sane\n"
                       "echo \"$1\" >>printed\n");
  DesktopRunOptions options;
  options.environment["SHELL"] = "/bin/sh";
  options.unset = {"ENV"};
  const std::optional<std::string> failed = rig.start(std::move(options));
  ASSERT_FALSE(failed) << *failed;
  std::optional<DesktopRun>& run = rig.run;
  fendrel::testing::XClient* x = rig.x;
  const auto file = [&](const char* name) { return testing::read_bytes(project / name); };

  ASSERT_TRUE(rig.terminal_ready()) << run->terminate().err;
  testing::type_line(*x, "sh print.sh terminal-output-crash.bin; sh print.sh terminal-output-crash-half.bin; "
                         "sh print.sh terminal-output-crash-half.bin; echo alive >alive");
  EXPECT_TRUE(testing::wait_for([&] { return file("alive") == "alive\n"; }, std::chrono::seconds(60)))
      << run->terminate().err;
  EXPECT_EQ(file("printed"),
            "terminal-output-crash.bin\nterminal-output-crash-half.bin\nterminal-output-crash-half.bin\n");
  testing::type_line(*x, "echo still >still");
  EXPECT_TRUE(testing::wait_for([&] { return file("still") == "still\n"; })) << "the terminal takes keys";

  x->request_close(*rig.window);
  EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0);
}

}  // namespace
}  // namespace desktop

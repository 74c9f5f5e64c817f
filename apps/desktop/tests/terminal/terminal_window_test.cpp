// The gallery's "terminal" view in a real window under a private X server,
// driven by real keys and clicks: a coloured command, a resize that the shell
// sees, and copy and paste through the real clipboard.
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/x11/x_client.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRun;
using desktop::testing::DesktopRunOptions;

std::string terminal_shell_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    (void)::pclose(pipe);
  }
  return out;
}

// Pixels of the window that are clearly red.
int terminal_red_pixels(fendrel::testing::XClient& x, const testing::WindowFacts& facts) {
  return testing::red_pixels(x, facts.x, facts.y, facts.width, facts.height);
}

TEST(TerminalWindow, TypedCommandsColourTheScreenFollowTheWindowAndUseTheRealClipboard) {
  testing::TempState state;
  DesktopRunOptions options;
  options.arguments = {"--view", "terminal", "--shell", "/bin/sh"};
  options.environment["HOME"] = state.root().string();
  options.environment["ENV"] = "";
  auto run = DesktopRun::start(TAVROLITH_DESKTOP_GALLERY, options);
  ASSERT_TRUE(run) << run.error().message;
  base::Result<unsigned long> window = run->find_window();
  ASSERT_TRUE(window) << window.error().message << "\n" << run->terminate().err;
  fendrel::testing::XClient* x = run->client().value();
  std::optional<testing::WindowFacts> facts;
  ASSERT_TRUE(testing::wait_for([&] {
    base::Result<testing::WindowFacts> now = run->window_facts(*window);
    if (now)
      facts = *now;
    return now && now->width > 0;
  }));
  x->focus(*window);
  const std::filesystem::path home = state.root();
  const auto file = [&](const char* name) { return desktop::testing::read_bytes(home / name); };

  // The shell is ready once a command of it has written a file.
  ASSERT_TRUE(testing::wait_for(
      [&] {
        testing::type_line(*x, "cd; echo ready >ready");
        return testing::wait_for([&] { return file("ready") == "ready\n"; }, std::chrono::seconds(2));
      },
      std::chrono::seconds(60), std::chrono::milliseconds(10)))
      << run->terminate().err;

  // A coloured command: red cells appear where there were none.
  testing::type_line(*x, "clear");
  ASSERT_TRUE(testing::wait_for([&] { return terminal_red_pixels(*x, *facts) == 0; }));
  testing::type_line(*x, "tput setab 1; echo redredred; tput sgr0");
  EXPECT_TRUE(testing::wait_for([&] { return terminal_red_pixels(*x, *facts) > 200; }))
      << terminal_red_pixels(*x, *facts) << " red pixels";

  // The shell's idea of its size follows the window's.
  testing::type_line(*x, "stty size >before");
  ASSERT_TRUE(testing::wait_for([&] { return !file("before").empty(); }));
  x->resize(*window, facts->width + 240, facts->height - 170);
  ASSERT_TRUE(testing::wait_for([&] {
    base::Result<testing::WindowFacts> now = run->window_facts(*window);
    return now && now->width == facts->width + 240;
  }));
  facts = *run->window_facts(*window);
  std::string after;
  EXPECT_TRUE(testing::wait_for([&] {
    testing::type_line(*x, "stty size >after");
    return testing::wait_for([&] {
      after = file("after");
      return !after.empty() && after != file("before");
    }, std::chrono::seconds(2));
  })) << file("before") << " then " << after;
  int before_lines = 0, before_columns = 0, after_lines = 0, after_columns = 0;
  ASSERT_EQ(std::sscanf(file("before").c_str(), "%d %d", &before_lines, &before_columns), 2);
  ASSERT_EQ(std::sscanf(after.c_str(), "%d %d", &after_lines, &after_columns), 2);
  EXPECT_LT(after_lines, before_lines);
  EXPECT_GT(after_columns, before_columns);

  // A double click selects the word that the cleared screen starts with;
  // ctrl-shift-c puts it on the clipboard.
  testing::type_line(*x, "clear; echo zebra");
  ASSERT_TRUE(testing::wait_for([&] { return terminal_red_pixels(*x, *facts) == 0; }));
  // The grid starts 16 px and 10 px into the view; lines are 17 px high.
  // A loaded machine may not have drawn the word yet when the first double
  // click lands, so the clicks and the copy repeat until the clipboard holds
  // it; each round waits long enough that two rounds never make a triple click.
  const std::string display = run->display_name();
  std::string copied;
  EXPECT_TRUE(testing::wait_for(
      [&] {
        x->move_pointer(facts->x + 16 + 18, facts->y + 10 + 8);
        for (int click = 0; click < 2; ++click) {
          x->button(1, true);
          x->button(1, false);
        }
        (void)x->key("Control_L", true);
        (void)x->key("Shift_L", true);
        (void)x->key("c", true);
        (void)x->key("c", false);
        (void)x->key("Shift_L", false);
        (void)x->key("Control_L", false);
        return testing::wait_for(
            [&] {
              copied = terminal_shell_output("DISPLAY=" + display +
                                             " timeout 5 xclip -o -selection clipboard 2>/dev/null");
              return copied == "zebra";
            },
            std::chrono::seconds(2));
      },
      std::chrono::seconds(60), std::chrono::milliseconds(10)))
      << copied;

  // Text that xclip owns pastes with ctrl-shift-v. xclip keeps serving the
  // clipboard until the private X server ends.
  (void)terminal_shell_output("printf 'echo fromclip >pasted' | DISPLAY=" + display +
                              " timeout 20 xclip -i -selection clipboard >/dev/null 2>&1");
  // xclip's parent can exit before its background copy has told the server
  // that it owns the clipboard; a paste sent before then gets the old text.
  ASSERT_TRUE(testing::wait_for([&] {
    return terminal_shell_output("DISPLAY=" + display + " timeout 5 xclip -o -selection clipboard 2>/dev/null") ==
           "echo fromclip >pasted";
  }));
  (void)x->key("Control_L", true);
  (void)x->key("Shift_L", true);
  (void)x->key("v", true);
  (void)x->key("v", false);
  (void)x->key("Shift_L", false);
  (void)x->key("Control_L", false);
  testing::type_line(*x, "");
  EXPECT_TRUE(testing::wait_for([&] { return file("pasted") == "fromclip\n"; })) << file("pasted");

  x->request_close(*window);
  EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0);
}

}  // namespace
}  // namespace desktop

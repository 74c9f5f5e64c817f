// The gallery's "terminal" view in a real window under a private X server,
// driven by real keys and clicks: a coloured command, a resize that the shell
// sees, copy and paste through the real clipboard, and bold and italic words
// emboldened and slanted.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/ink.h"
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

// The gallery's terminal view over /bin/sh in a real window, with `home` as
// its HOME and `extra` arguments of the gallery's, focused, once its shell
// has run a command. Nothing, with the test failed, when it cannot start.
struct ShellWindow {
  DesktopRun run;
  unsigned long window = 0;
  testing::WindowFacts facts;

  // The run's own X client, wherever the run has been moved to.
  fendrel::testing::XClient* x() { return run.client().value(); }
};

std::optional<ShellWindow> start_shell_window(const std::filesystem::path& home,
                                              const std::vector<std::string>& extra = {}) {
  DesktopRunOptions options;
  options.arguments = {"--view", "terminal", "--shell", "/bin/sh"};
  options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
  options.environment["HOME"] = home.string();
  options.environment["ENV"] = "";
  base::Result<DesktopRun> run = DesktopRun::start(TAVROLITH_DESKTOP_GALLERY, options);
  if (!run) {
    ADD_FAILURE() << run.error().message;
    return std::nullopt;
  }
  base::Result<unsigned long> window = run->find_window();
  if (!window) {
    ADD_FAILURE() << window.error().message << "\n" << run->terminate().err;
    return std::nullopt;
  }
  fendrel::testing::XClient* x = run->client().value();
  std::optional<testing::WindowFacts> facts;
  if (!testing::wait_for([&] {
        base::Result<testing::WindowFacts> now = run->window_facts(*window);
        if (now)
          facts = *now;
        return now && now->width > 0;
      })) {
    ADD_FAILURE() << "the window never showed";
    return std::nullopt;
  }
  x->focus(*window);
  // The shell is ready once a command of it has written a file.
  if (!testing::wait_for(
          [&] {
            testing::type_line(*x, "cd; echo ready >ready");
            return testing::wait_for([&] { return desktop::testing::read_bytes(home / "ready") == "ready\n"; },
                                     std::chrono::seconds(2));
          },
          std::chrono::seconds(60), std::chrono::milliseconds(10))) {
    ADD_FAILURE() << run->terminate().err;
    return std::nullopt;
  }
  return ShellWindow{std::move(*run), *window, *facts};
}

TEST(TerminalWindow, TypedCommandsColourTheScreenFollowTheWindowAndUseTheRealClipboard) {
  testing::TempState state;
  std::optional<ShellWindow> shell = start_shell_window(state.root());
  ASSERT_TRUE(shell);
  DesktopRun* run = &shell->run;
  const unsigned long* window = &shell->window;
  fendrel::testing::XClient* x = shell->x();
  std::optional<testing::WindowFacts> facts = shell->facts;
  const std::filesystem::path home = state.root();
  const auto file = [&](const char* name) { return desktop::testing::read_bytes(home / name); };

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

// The pixels of the window's rectangle as a picture.
fendrel::headless::Pixmap window_picture(fendrel::testing::XClient& x, const testing::WindowFacts& facts) {
  fendrel::headless::Pixmap picture;
  base::Result<fendrel::testing::ScreenImage> image = x.capture(facts.x, facts.y, facts.width, facts.height);
  if (!image)
    return picture;
  picture.size = {fendrel::DevicePixels(image->width), fendrel::DevicePixels(image->height)};
  picture.rgba.reserve(image->pixels.size() * 4);
  for (const fendrel::testing::ScreenColor& c : image->pixels)
    for (int channel : {c.r, c.g, c.b, 255})
      picture.rgba.push_back(static_cast<std::uint8_t>(channel));
  return picture;
}

// The program's own look in a real window: a shell's bold word holds more
// ink than its regular one and its italic word leans right, each drawn from
// JetBrains Mono's regular face. A script prints the word in each style on a
// cleared screen with the cursor hidden, so that only the word differs, in
// a true colour that bold leaves as it is and that stands out from the
// look's light background.
TEST(TerminalWindow, BoldAndItalicWordsOfAShellAreDrawnEmboldenedAndSlanted) {
  testing::TempState state;
  testing::write_bytes(state.root() / "word.sh",
                       "case $1 in plain) a=0;; bold) a=1;; italic) a=3;; esac\n"
                       "clear\n"
                       "printf '\\033[?25l\\033[%s;38;2;20;20;20m%s\\033[m\\n' \"$a\" IIIIIIII\n"
                       "echo \"$1\" >drawn\n");
  std::optional<ShellWindow> shell = start_shell_window(state.root(), {"--theme", "tavrolith_glass"});
  ASSERT_TRUE(shell);
  fendrel::testing::XClient* x = shell->x();
  const std::optional<testing::WindowFacts> facts = shell->facts;
  const std::filesystem::path home = state.root();

  // The rightmost column with ink: the typed command reaches far past the
  // word that the cleared screen shows afterwards.
  const auto ink_right = [](const fendrel::headless::Pixmap& picture) {
    const std::span<const std::uint8_t, 4> corner = picture.pixel(picture.width() - 1, picture.height() - 1);
    int right = -1;
    for (int y = 0; y < picture.height(); ++y)
      for (int px = 0; px < picture.width(); ++px)
        for (std::size_t k = 0; k < 3; ++k)
          if (std::abs(int(picture.pixel(px, y)[k]) - int(corner[k])) > 60)
            right = std::max(right, px);
    return right;
  };
  // Each style's picture once the script has run, the window shows only
  // the word and the prompt, and it shows the same picture twice in a row.
  const auto draw = [&](const std::string& style) {
    testing::type_line(*x, "sh word.sh " + style);
    EXPECT_TRUE(testing::wait_for([&] { return desktop::testing::read_bytes(home / "drawn") == style + "\n"; }));
    fendrel::headless::Pixmap shown = window_picture(*x, *facts);
    EXPECT_TRUE(testing::wait_for([&] {
      fendrel::headless::Pixmap again = window_picture(*x, *facts);
      const bool settled = again == shown && ink_right(again) >= 0 && ink_right(again) < 120;
      shown = std::move(again);
      return settled;
    })) << "the rightmost ink stands at " << ink_right(shown);
    return shown;
  };
  const fendrel::headless::Pixmap regular = draw("plain");
  const fendrel::headless::Pixmap bold = draw("bold");
  const fendrel::headless::Pixmap italic = draw("italic");
  const std::optional<fendrel::Bounds<fendrel::DevicePixels>> word =
      fendrel::testing::styled_area(regular, {&bold, &italic});
  ASSERT_TRUE(word) << "a styled word is drawn like the regular one";
  EXPECT_LT(word->size.height.value(), 40) << "only the word differs";
  const std::span<const std::uint8_t, 4> corner = regular.pixel(regular.width() - 1, regular.height() - 1);
  const std::array<std::uint8_t, 3> background{corner[0], corner[1], corner[2]};
  const auto ink = [&](const fendrel::headless::Pixmap& picture) {
    return fendrel::testing::measure_ink(picture, *word, background);
  };
  EXPECT_GT(ink(bold).amount, ink(regular).amount * 1.15) << "bold holds more ink";
  EXPECT_NEAR(ink(regular).lean, 0, 0.03);
  EXPECT_GT(ink(italic).lean, 0.1) << "italic leans right";

  x->request_close(shell->window);
  const testing::DesktopExit ended = shell->run.wait(std::chrono::seconds(60));
  EXPECT_EQ(ended.status, 0) << ended.err;
}

}  // namespace
}  // namespace desktop

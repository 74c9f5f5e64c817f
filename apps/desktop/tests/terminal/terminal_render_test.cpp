// The gallery's "terminal-screen" view drawn headless: the built-in screen
// in both modes, each cursor shape with and without the focus, and bold and
// italic cells in faces of their own.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_gallery.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/ink.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"

namespace desktop::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

fendrel::headless::Pixmap draw_terminal_screen(const std::vector<std::string>& arguments,
                                               std::optional<fendrel::Size<fendrel::Pixels>> size = std::nullopt) {
  GalleryShell shell = desktop_gallery_shell();
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    const std::string& argument = *it;
    const base::Result<bool> taken = shell.parse_option(argument, [&]() -> base::Result<std::string_view> {
      ++it;
      return std::string_view(*it);
    });
    EXPECT_TRUE(taken && *taken) << argument;
  }
  EXPECT_TRUE(shell.check_options());
  ShellRunOptions options;
  options.size = size;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("terminal-screen"), options);
  if (!drawn)
    throw std::runtime_error(drawn.error().message);
  return drawn->pixels;
}

void expect_terminal_reference(const fendrel::headless::Pixmap& drawn, const std::string& name) {
  fendrel::testing::expect_matches_reference(drawn, {TAVROLITH_DESKTOP_REFERENCES, TAVROLITH_DESKTOP_RENDER_OUTPUT},
                                             name);
}

// Colours of every kind, inverse, dim, the underline kinds, strike-through,
// wide and combining characters, a selection and a composition text.
TEST(TerminalScreenView, TheBuiltInScreenMatchesItsReferenceInBothModes) {
  fendrel::testing::use_test_fonts();
  for (const bool dark : {true, false}) {
    const std::string name = std::string("terminal-screen-") + (dark ? "dark" : "light");
    SCOPED_TRACE(name);
    std::vector<std::string> arguments{"--compose", "kana"};
    if (!dark)
      arguments.emplace_back("--light");
    expect_terminal_reference(draw_terminal_screen(arguments), name);
  }
}

// The cursor after a prompt: block, underline, bar and hidden, focused and
// not (an unfocused block is drawn hollow), in both modes.
TEST(TerminalScreenView, EachCursorShapeMatchesItsReferenceFocusedAndUnfocused) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const std::filesystem::path feed = state.root() / "prompt";
  testing::write_bytes(feed, "\x1b[32m~/work\x1b[m $ ");
  for (const bool dark : {true, false}) {
    for (const std::string_view shape : {"block", "underline", "bar", "hidden"}) {
      for (const bool focused : {true, false}) {
        // Only a block changes with the focus: the other shapes keep the
        // focused picture.
        const bool own_reference = focused || shape == "block";
        const std::string name = std::string("terminal-cursor-") + std::string(shape) +
                                 (own_reference && !focused ? "-unfocused" : "") + (dark ? "-dark" : "-light");
        SCOPED_TRACE(name + (focused ? " focused" : " unfocused"));
        std::vector<std::string> arguments{"--feed", feed.string(), "--cursor", std::string(shape)};
        if (!focused)
          arguments.emplace_back("--unfocused");
        if (!dark)
          arguments.emplace_back("--light");
        expect_terminal_reference(
            draw_terminal_screen(arguments, fendrel::Size<fendrel::Pixels>{fendrel::Pixels(160), fendrel::Pixels(40)}),
            name);
      }
    }
  }
}

// Double, single and curly underlines side by side in a picture small
// enough that one line more or less is far past the comparison's tolerance.
TEST(TerminalScreenView, ADoubleUnderlineIsTwoLinesUnderItsOwnCells) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const std::filesystem::path feed = state.root() / "underlines";
  testing::write_bytes(feed, "\x1b[?25l\x1b[4:2mtwo\x1b[m one \x1b[4mone\x1b[m \x1b[31;21mred\x1b[m");
  expect_terminal_reference(
      draw_terminal_screen({"--feed", feed.string(), "--unfocused"},
                           fendrel::Size<fendrel::Pixels>{fendrel::Pixels(180), fendrel::Pixels(37)}),
      "terminal-double-underline-dark");
}

// The program's own look draws terminals in JetBrains Mono, whose bold,
// italic and bold italic faces it carries: a bold word holds more ink than
// the same word at the regular weight, an italic one leans right, and bold
// italic does both. The cells' colour is a true colour, which bold leaves
// as it is, so that only the face tells them apart.
TEST(TerminalScreenView, BoldAndItalicCellsAreDrawnInTheirOwnFaces) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const auto draw = [&](std::string_view attributes) {
    const std::filesystem::path feed = state.root() / "faces";
    testing::write_bytes(feed, "\x1b[?25l\x1b[" + std::string(attributes) + "m\x1b[38;2;230;230;230mIIIIIIII\x1b[m");
    return draw_terminal_screen({"--feed", feed.string(), "--unfocused", "--theme", "tavrolith_glass"},
                                fendrel::Size<fendrel::Pixels>{fendrel::Pixels(140), fendrel::Pixels(34)});
  };
  const fendrel::headless::Pixmap regular = draw("0");
  const fendrel::headless::Pixmap bold = draw("1");
  const fendrel::headless::Pixmap italic = draw("3");
  const fendrel::headless::Pixmap bold_italic = draw("1;3");
  // The word's cells: where the styled pictures differ from the regular one.
  const std::optional<fendrel::Bounds<fendrel::DevicePixels>> word =
      fendrel::testing::styled_area(regular, {&bold, &italic, &bold_italic});
  ASSERT_TRUE(word) << "a styled word is drawn like the regular one";
  const fendrel::Bounds<fendrel::DevicePixels> around = *word;
  const std::span<const std::uint8_t, 4> corner = regular.pixel(regular.width() - 1, regular.height() - 1);
  const std::array<std::uint8_t, 3> background{corner[0], corner[1], corner[2]};
  const auto ink = [&](const fendrel::headless::Pixmap& picture) {
    return fendrel::testing::measure_ink(picture, around, background);
  };
  const fendrel::testing::Ink plain = ink(regular);
  EXPECT_NEAR(plain.lean, 0, 0.03);
  EXPECT_GT(ink(bold).amount, plain.amount * 1.15) << "bold holds more ink";
  EXPECT_NEAR(ink(bold).lean, 0, 0.03);
  EXPECT_GT(ink(italic).lean, 0.1) << "italic leans right";
  EXPECT_LT(ink(italic).amount, plain.amount * 1.1);
  EXPECT_GT(ink(bold_italic).amount, plain.amount * 1.15);
  EXPECT_GT(ink(bold_italic).lean, 0.1);
}

TEST(TerminalScreenView, TheProgramListsTheTerminalViewsAndRefusesBadTerminalOptions) {
  const fendrel::testing::ToolRun list = fendrel::testing::run_tool(TAVROLITH_DESKTOP_GALLERY, "--list");
  EXPECT_NE(list.output.find("terminal\nterminal-screen\n"), std::string::npos) << list.output;
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--headless --view terminal-screen --cursor square", "--cursor takes \"block\", \"underline\", \"bar\" or \"hidden\", not square"},
      {"--headless --view terminal-screen --feed /nonexistent/screen", "--feed names no file: /nonexistent/screen"},
      {"--headless --view terminal --shell bin/sh", "--shell takes an absolute path, not bin/sh"},
  };
  for (const auto& c : cases) {
    const fendrel::testing::ToolRun run = fendrel::testing::run_tool(TAVROLITH_DESKTOP_GALLERY, c.arguments);
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace desktop::gallery

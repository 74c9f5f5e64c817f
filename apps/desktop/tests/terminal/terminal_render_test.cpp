// The gallery's "terminal-screen" view drawn headless: the built-in screen
// in both modes, each cursor shape with and without the focus, the
// underlines, the line characters as text, lines of double width and
// height, bold and italic cells emboldened and slanted, combining marks
// without a glyph and those a font holds, emoji in colour, wide characters
// cut in half, a bold word's underline kept to its cells and a reversed
// screen.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
#include "tavrolith_ui/theme/palette.h"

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

// Double, single and curly underlines side by side, each the text's own
// line of 1 px (wavy for the curly one), in a picture small enough that one
// line more or less is far past the comparison's tolerance.
TEST(TerminalScreenView, EveryUnderlineIsOneLineOfItsText) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const std::filesystem::path feed = state.root() / "underlines";
  testing::write_bytes(feed, "\x1b[?25l\x1b[4:2mtwo\x1b[m one \x1b[4mone\x1b[m \x1b[31;21mred\x1b[m");
  expect_terminal_reference(
      draw_terminal_screen({"--feed", feed.string(), "--unfocused"},
                           fendrel::Size<fendrel::Pixels>{fendrel::Pixels(180), fendrel::Pixels(37)}),
      "terminal-underlines-dark");
}

// Whether a pixel of the dark screen is ink: the text colour is light, the
// background dark.
bool terminal_ink(const fendrel::headless::Pixmap& pixels, int x, int y) {
  const auto p = pixels.pixel(x, y);
  return p[0] + p[1] + p[2] > 300;
}

// The length of the run of ink on row `y` that starts at `x`.
int terminal_ink_run(const fendrel::headless::Pixmap& pixels, int x, int y) {
  int length = 0;
  while (x + length < pixels.width() && terminal_ink(pixels, x + length, y))
    ++length;
  return length;
}

// Ink anywhere in the rectangle.
bool terminal_inked(const fendrel::headless::Pixmap& pixels, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (terminal_ink(pixels, x, y))
        return true;
  return false;
}

// The grid starts 16 px and 10 px into the view; lines are 17 px high. The
// line-drawing set's q is the horizontal line, which the font draws across
// the whole of its cell, so that four of them join into one line; a line of
// double width draws its four line cells on every other cell and its letters
// likewise; a line of double height draws its two letters over four cells,
// their upper halves on the first row and their lower ones on the second.
TEST(TerminalScreenView, LineCharactersAreTextAndLinesOfDoubleSizeAreDrawnAtTheirSize) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const std::filesystem::path feed = state.root() / "lines";
  testing::write_bytes(feed, "\x1b[?25l\x1b(0qqqq\r\n\x1b#6qqqq\x1b(BXX\r\n\x1b#3AB\r\n\x1b#4AB");
  const fendrel::headless::Pixmap pixels =
      draw_terminal_screen({"--feed", feed.string(), "--unfocused"},
                           fendrel::Size<fendrel::Pixels>{fendrel::Pixels(200), fendrel::Pixels(110)});
  constexpr int k_left = 16;
  constexpr int k_top = 10;
  constexpr int k_line = 17;
  // The four lines join: the longest run of ink in the first row.
  int four_cells = 0;
  int line_y = k_top;
  for (int y = k_top; y < k_top + k_line; ++y)
    if (const int run = terminal_ink_run(pixels, k_left, y); run > four_cells) {
      four_cells = run;
      line_y = y;
    }
  EXPECT_GE(four_cells, 28) << "the line runs across its four cells of about 7.8 px";
  EXPECT_FALSE(terminal_inked(pixels, k_left + four_cells + 1, k_top, k_left + 12 * four_cells / 4, k_top + k_line))
      << "and stops at the fourth";
  EXPECT_FALSE(terminal_inked(pixels, k_left, k_top, k_left + four_cells, line_y - 2)) << "a thin line in the middle";
  const float cell = static_cast<float>(four_cells) / 4;
  const auto column_x = [&](float columns) { return k_left + static_cast<int>(columns * cell); };
  // Line of double width: its fourth line cell lies in the middle of the
  // fourth double cell, and its second letter in the middle of the sixth.
  EXPECT_TRUE(terminal_inked(pixels, column_x(6.5f), k_top + k_line, column_x(7.5f), k_top + 2 * k_line))
      << "the fourth line cell of double width";
  EXPECT_FALSE(terminal_inked(pixels, column_x(7.75f), line_y + k_line - 1, column_x(8.25f), line_y + k_line + 2))
      << "no line between the double cells";
  EXPECT_TRUE(terminal_inked(pixels, column_x(10.75f), k_top + k_line, column_x(12), k_top + 2 * k_line))
      << "the second letter of double width";
  // The letters of double height: the second letter lies in the third and
  // fourth cells, on both rows, and the first crosses from one row into the
  // next.
  const int cells = static_cast<int>(cell);
  EXPECT_TRUE(terminal_inked(pixels, k_left + 2 * cells, k_top + 2 * k_line, k_left + 4 * cells, k_top + 3 * k_line))
      << "the upper half of B over two cells";
  EXPECT_TRUE(terminal_inked(pixels, k_left + 2 * cells, k_top + 3 * k_line, k_left + 4 * cells, k_top + 4 * k_line))
      << "the lower half of B over two cells";
  EXPECT_TRUE(terminal_inked(pixels, k_left, k_top + 3 * k_line - 1, k_left + 2 * cells, k_top + 3 * k_line))
      << "the upper half of A reaches the bottom of its row";
}

// The program's own look draws terminals in JetBrains Mono, of which it
// carries the regular face alone: a bold word, emboldened from it, holds
// more ink than the same word at the regular weight, an italic one, slanted
// from it, leans right, and bold italic does both. The cells' colour is a
// true colour, which bold leaves as it is, so that only the drawing tells
// them apart.
TEST(TerminalScreenView, BoldAndItalicCellsAreDrawnEmboldenedAndSlanted) {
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

// WCAG's contrast of two pixels.
double pixel_contrast(std::span<const std::uint8_t, 4> a, std::span<const std::uint8_t, 4> b) {
  const auto luminance = [](std::span<const std::uint8_t, 4> p) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (std::size_t k = 0; k < 3; ++k) {
      const double c = p[k] / 255.0;
      sum += weights[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  const double x = luminance(a);
  const double y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// A combining mark that no font holds is shaped as a missing glyph after its
// letter, which the grid keeps inside the letter's own cell, so that it
// covers nothing of the next one; a mark that the terminal's font lacks
// but a font of the system holds is drawn over its letter, in that font.
// U+0354 is in none of the tests' fonts; U+0351 is in DejaVu Sans only, not
// in JetBrains Mono.
TEST(TerminalScreenView, MarksWithoutAGlyphLeaveTheirNeighbourAndFallbackFontsDrawTheOthers) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const auto draw = [&](std::string_view text) {
    const std::filesystem::path feed = state.root() / "marks";
    testing::write_bytes(feed, "\x1b[?25l" + std::string(text));
    return draw_terminal_screen({"--feed", feed.string(), "--unfocused", "--theme", "tavrolith_glass"},
                                fendrel::Size<fendrel::Pixels>{fendrel::Pixels(120), fendrel::Pixels(37)});
  };
  const fendrel::headless::Pixmap plain = draw("|Z|");
  EXPECT_TRUE(draw("|Z\u0354|") == plain) << "the missing glyph of the mark no font holds stays out of the next cell, and nothing else changes";
  const fendrel::headless::Pixmap marked = draw("|Z\u0354\u0351|");
  const std::optional<fendrel::Bounds<fendrel::DevicePixels>> changed = fendrel::testing::styled_area(plain, {&marked});
  ASSERT_TRUE(changed) << "the mark a fallback font holds is drawn";
  // The closing bar: the rightmost ink of the plain picture, which the
  // marked letter leaves as it was.
  const std::span<const std::uint8_t, 4> corner = plain.pixel(plain.width() - 1, plain.height() - 1);
  int bar = -1;
  for (int x = plain.width() - 1; x >= 0 && bar < 0; --x)
    for (int y = 0; y < plain.height() && bar < 0; ++y)
      if (pixel_contrast(plain.pixel(x, y), corner) > 2)
        bar = x;
  ASSERT_GT(bar, 0);
  int bar_left = bar;
  while (bar_left > 0) {
    bool inked = false;
    for (int y = 0; y < plain.height(); ++y)
      inked = inked || pixel_contrast(plain.pixel(bar_left - 1, y), corner) > 2;
    if (!inked)
      break;
    --bar_left;
  }
  EXPECT_LE(changed->origin.x.value() + changed->size.width.value(), bar_left)
      << "the marks stay over their letter, clear of the bar";
  const std::array<std::uint8_t, 3> background{corner[0], corner[1], corner[2]};
  EXPECT_GT(fendrel::testing::measure_ink(marked, *changed, background).amount,
            fendrel::testing::measure_ink(plain, *changed, background).amount)
      << "the letter with its mark holds more ink";
}

// The pixels of colour (not a grey) in the rectangle.
int coloured_pixels(const fendrel::headless::Pixmap& picture, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const auto p = picture.pixel(x, y);
      if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60)
        ++count;
    }
  return count;
}

// An emoji printed in the terminal is drawn from the colour emoji font, as
// the text system draws the same characters: here, as the input method's
// composition at the cursor, which the text system shapes and paints
// without the grid. A wide character is a segment of its own, clipped to
// its two cells, and the emoji font (of bitmaps alone) had no box for
// painting to cull its glyphs by, so that one that began at the clip's
// edge was never drawn. The grid starts 16 px and 10 px into the view;
// lines are 17 px high.
TEST(TerminalScreenView, EmojiAreDrawnInColourAsTheTextSystemDrawsThem) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const auto draw = [&](std::string_view text, std::vector<std::string> extra) {
    const std::filesystem::path feed = state.root() / "emoji";
    testing::write_bytes(feed, std::string(text));
    std::vector<std::string> arguments{"--feed", feed.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return draw_terminal_screen(arguments, fendrel::Size<fendrel::Pixels>{fendrel::Pixels(120), fendrel::Pixels(37)});
  };
  constexpr int k_left = 16;
  constexpr int k_top = 10;
  constexpr int k_line = 17;
  // Whether the emulator gives the emoji two columns (libvterm 0.1.4 gives
  // one to a character made an emoji by its selector, to a keycap and to
  // U+1F9D1): an emoji in one column is drawn smaller, whole, in its cell.
  const struct {
    const char* emoji;
    bool wide;
  } cases[] = {
      {"\U0001F600", true},      {"\U0001F44D", true}, {"\u2705", true},         {"\U0001F389", true},
      {"\u2B50", true},          {"\U0001F44D\U0001F3FD", true}, {"\U0001F9D1\u200D\U0001F4BB", false},
      {"\u2764\uFE0F", false}, {"1\uFE0F\u20E3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.emoji)));
    const fendrel::headless::Pixmap printed = draw(std::string("\x1b[?25l") + c.emoji, {"--unfocused"});
    const fendrel::headless::Pixmap composed = draw("", {"--compose", c.emoji});
    const int shaped = coloured_pixels(composed, 0, k_top, composed.width(), k_top + k_line);
    ASSERT_GT(shaped, 20) << "the text system draws it in colour";
    const int drawn = coloured_pixels(printed, 0, k_top, printed.width(), k_top + k_line);
    EXPECT_GT(drawn, c.wide ? shaped * 4 / 5 : shaped / 8);
    EXPECT_EQ(coloured_pixels(printed, 0, 0, printed.width(), k_top), 0) << "nothing above the line";
    EXPECT_EQ(coloured_pixels(printed, 0, 0, k_left - 1, printed.height()), 0) << "nothing left of the grid";
  }
}

// The tests' fonts (DejaVu and Noto Color Emoji) with the Hangul and Han
// of NanumGothic and the enclosing circle of Inter, which scripts/setup
// installs: the terminal then draws wide characters and marks that neither
// DejaVu nor JetBrains Mono holds as the program does, from a font that
// holds them.
void use_test_fonts_with_han(const std::filesystem::path& folder) {
  const std::filesystem::path conf = folder / "fonts.conf";
  testing::write_bytes(conf, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                             "<fontconfig>\n  <include>" +
                                 fendrel::testing::test_fonts_config().string() +
                                 "</include>\n  <dir>/usr/share/fonts/truetype/nanum</dir>\n"
                                 "  <dir>/usr/share/fonts/opentype/inter</dir>\n  <selectfont>\n"
                                 "    <rejectfont><glob>/usr/share/fonts/opentype/*</glob></rejectfont>\n"
                                 "    <acceptfont><glob>/usr/share/fonts/truetype/nanum/NanumGothic.ttf</glob>"
                                 "<glob>/usr/share/fonts/opentype/inter/Inter-Regular.otf</glob></acceptfont>\n"
                                 "  </selectfont>\n</fontconfig>\n");
  ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

// A wide character whose half a program erased, overwrote or shifted away
// is blank, as xterm draws it, where the whole glyph was drawn over the
// character beside it: the screen after each edit of "漢字漢字" is drawn as
// the plain text it then holds.
TEST(TerminalScreenView, AWideCharacterCutInHalfIsDrawnBlank) {
  testing::TempState state;
  use_test_fonts_with_han(state.root());
  const auto draw = [&](std::string_view text) {
    const std::filesystem::path feed = state.root() / "wide";
    testing::write_bytes(feed, "\x1b[?25l" + std::string(text));
    return draw_terminal_screen({"--feed", feed.string(), "--unfocused"},
                                fendrel::Size<fendrel::Pixels>{fendrel::Pixels(140), fendrel::Pixels(37)});
  };
  const std::string line = "\u6f22\u5b57\u6f22\u5b57";
  const fendrel::headless::Pixmap whole = draw(line);
  EXPECT_FALSE(whole == draw("")) << "the wide characters are drawn";
  const struct {
    const char* edit;
    const char* plain;
  } cases[] = {
      {"\x1b[3D\x1b[X", "\u6f22\u5b57  \u5b57"},
      {"\x1b[5D\x1b[@", "\u6f22   \u6f22\u5b57"},
      {"\x1b[5D\x1b[P", "\u6f22 \u6f22\u5b57"},
      {"\x1b[5Da", "\u6f22 a\u6f22\u5b57"},
      {"\x1b[6Da", "\u6f22a \u6f22\u5b57"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.edit)));
    const fendrel::headless::Pixmap edited = draw(line + c.edit);
    const fendrel::headless::Pixmap plain = draw(c.plain);
    EXPECT_TRUE(edited == plain) << "drawn as " << c.plain;
  }
}

// Every combining mark that a font holds is drawn over its character's
// cells, as xterm overstrikes it, and as much of it as the text system draws
// for the same characters (here, as the input method's composition): a mark
// attached by the font, one the font gives an advance of its own, one from
// a font other than its letter's, and one over a wide character whose font
// lacks it (the character was a missing glyph, the mark lost). Nothing
// outside the cells changes. In DejaVu Sans Mono and in the glass preset's
// JetBrains Mono; the grid starts 16 px and 10 px into the view, lines are
// 17 px high and cells about 7.8 px wide.
TEST(TerminalScreenView, CombiningMarksThatAFontHoldsAreDrawnOverTheirCells) {
  testing::TempState state;
  use_test_fonts_with_han(state.root());
  const auto draw = [&](std::string_view text, std::vector<std::string> extra) {
    const std::filesystem::path feed = state.root() / "marks";
    testing::write_bytes(feed, std::string(text));
    std::vector<std::string> arguments{"--feed", feed.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return draw_terminal_screen(arguments, fendrel::Size<fendrel::Pixels>{fendrel::Pixels(120), fendrel::Pixels(37)});
  };
  constexpr int k_left = 16;
  constexpr int k_top = 10;
  constexpr double k_cell = 7.8;
  // The share of the mark's ink that its cells hold: Inter's enclosing
  // circle is more than twice as wide as a cell.
  const struct {
    const char* base;
    const char* mark;
    int cells;
    double share;
  } cases[] = {
      {"x", "\u0301", 1, 0.5}, {"q", "\u0301", 1, 0.5}, {"a", "\u20DD", 1, 0.1}, {"b", "\u0338", 1, 0.5},
      {"c", "\u0336", 1, 0.5}, {"\u6f22", "\u0301", 2, 0.5},
  };
  for (const char* theme : {"tavrolith", "tavrolith_glass"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(std::string(c.base) + c.mark) + " " + theme);
      const std::string marked = std::string(c.base) + c.mark;
      const fendrel::headless::Pixmap plain = draw(std::string("\x1b[?25l|") + c.base + "|", {"--unfocused", "--theme", theme});
      const fendrel::headless::Pixmap printed = draw("\x1b[?25l|" + marked + "|", {"--unfocused", "--theme", theme});
      const std::optional<fendrel::Bounds<fendrel::DevicePixels>> changed = fendrel::testing::differing_area(plain, printed);
      ASSERT_TRUE(changed) << "the mark is drawn";
      EXPECT_GE(changed->origin.x.value(), static_cast<int>(k_left + k_cell) - 1) << "it stays out of the cell before";
      EXPECT_LE(changed->origin.x.value() + changed->size.width.value(),
                static_cast<int>(std::ceil(k_left + (1 + c.cells) * k_cell)) + 1)
          << "and out of the cell after";
      // The ink the mark adds, above the composition's underline.
      const std::span<const std::uint8_t, 4> corner = plain.pixel(plain.width() - 1, plain.height() - 1);
      const std::array<std::uint8_t, 3> background{corner[0], corner[1], corner[2]};
      const fendrel::Bounds<fendrel::DevicePixels> row{{fendrel::DevicePixels(0), fendrel::DevicePixels(k_top)},
                                                       {fendrel::DevicePixels(plain.width()), fendrel::DevicePixels(14)}};
      const auto ink = [&](const fendrel::headless::Pixmap& picture) {
        return fendrel::testing::measure_ink(picture, row, background).amount;
      };
      const double drawn = ink(printed) - ink(plain);
      const double shaped = ink(draw("", {"--compose", marked, "--theme", theme})) -
                            ink(draw("", {"--compose", c.base, "--theme", theme}));
      ASSERT_GT(shaped, 0.5) << "the text system draws the mark";
      EXPECT_GT(drawn, shaped * c.share) << "the grid draws about as much of it";
    }
  }
}

// The sixteen colours of both light sets as the program draws them: as
// text on the canvas and on blue, and black on cyan and on white. Each
// sample's strongest pixel against its own background is the contrast of
// the set's own colour there, so each colour is drawn as it is (the blue a
// clear blue, far from black), however the glyphs are smoothed. The grid
// starts 16 px and 10 px into the view and lines are 17 px high; the first
// line is a run of blue cells that gives the cell width.
TEST(TerminalScreenView, TheLightColoursAreDrawnAsTheirSetsOnTheCanvasAndOnBlue) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  constexpr int k_samples = 16;
  std::string screen = "\x1b[?25l\x1b[44m" + std::string(3 * k_samples, ' ') + "\x1b[m\r\n";
  for (const char* behind : {"", "44;"}) {
    for (int n = 0; n < k_samples; ++n)
      screen += "\x1b[" + std::string(behind) + "38;5;" + std::to_string(n) + "mMW\x1b[m ";
    screen += "\r\n";
  }
  screen += "\x1b[30;46mMW\x1b[m \x1b[30;47mMW\x1b[m";
  const std::filesystem::path feed = state.root() / "colours";
  testing::write_bytes(feed, screen);
  const auto pixel_of = [](fendrel::Hsla colour) {
    const fendrel::Rgba rgba = fendrel::rgba_from_hsla(colour);
    const auto byte = [](float x) { return static_cast<std::uint8_t>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255)); };
    return std::array<std::uint8_t, 4>{byte(rgba.r), byte(rgba.g), byte(rgba.b), 255};
  };
  using tavrolith_ui::theme::ThemeChoice;
  for (const auto& [theme, choice] : {std::pair{"tavrolith", ThemeChoice::Tavrolith},
                                      std::pair{"viduzevava", ThemeChoice::Viduzevava}}) {
    SCOPED_TRACE(theme);
    const auto colours = tavrolith_ui::theme::Palette::for_theme(choice, false).terminal_colors();
    const fendrel::headless::Pixmap pixels =
        draw_terminal_screen({"--feed", feed.string(), "--unfocused", "--light", "--theme", theme},
                             fendrel::Size<fendrel::Pixels>{fendrel::Pixels(420), fendrel::Pixels(88)});
    expect_terminal_reference(pixels, std::string("terminal-colours-") + theme + "-light");
    constexpr int k_left = 16;
    constexpr int k_top = 10;
    constexpr int k_line = 17;
    const std::span<const std::uint8_t, 4> canvas = pixels.pixel(pixels.width() - 1, pixels.height() - 1);
    int ruler = 0;
    while (pixel_contrast(pixels.pixel(k_left + ruler, k_top + k_line / 2), canvas) > 2)
      ++ruler;
    const double cell = static_cast<double>(ruler) / (3 * k_samples);
    ASSERT_GT(cell, 5) << "the blue ruler";
    const std::array<std::uint8_t, 4> blue = pixel_of(colours[4]);
    EXPECT_LT(pixel_contrast(pixels.pixel(k_left + 1, k_top + k_line / 2), blue), 1.05) << "the ruler is the set's blue";
    // The strongest contrast in a sample's two cells against the pixel in
    // its top left corner, which no glyph reaches, and what the colour
    // itself has there.
    const auto sample = [&](int row, int n, fendrel::Hsla ink) {
      const int left = k_left + static_cast<int>(std::ceil(3 * n * cell));
      const int right = k_left + static_cast<int>((3 * n + 2) * cell);
      const int top = k_top + row * k_line;
      const std::span<const std::uint8_t, 4> behind = pixels.pixel(left, top);
      double best = 1;
      for (int y = top; y < top + k_line; ++y)
        for (int x = left; x < right; ++x)
          best = std::max(best, pixel_contrast(pixels.pixel(x, y), behind));
      const std::array<std::uint8_t, 4> own = pixel_of(ink);
      return std::pair(best, pixel_contrast(own, behind));
    };
    const auto expect_drawn = [](std::pair<double, double> got, const std::string& what) {
      EXPECT_GE(got.first, 0.8 * got.second) << what << ": " << got.first << " of " << got.second;
      // Smoothed edges of a colour close to its background's luminance
      // can stand out a little more than the colour itself.
      EXPECT_LE(got.first, 1.05 * got.second + 0.25) << what << ": " << got.first << " of " << got.second;
    };
    for (int n = 0; n < k_samples; ++n) {
      expect_drawn(sample(1, n, colours[n]), "colour " + std::to_string(n) + " on the canvas");
      if (n != 4)
        expect_drawn(sample(2, n, colours[n]), "colour " + std::to_string(n) + " on blue");
    }
    expect_drawn(sample(3, 0, colours[0]), "black on cyan");
    expect_drawn(sample(3, 1, colours[0]), "black on white");
  }
}

// Bold cells are drawn from the regular face emboldened, whose glyphs move
// on a little further than a cell each: the underline of a bold word still
// ends with its last cell, where that of the same word at the regular
// weight ends, not where twenty emboldened advances would take it.
TEST(TerminalScreenView, ABoldWordsUnderlineEndsWithItsLastCell) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const auto rightmost_ink = [&](std::string_view attributes) {
    const std::filesystem::path feed = state.root() / "underlined";
    testing::write_bytes(feed, "\x1b[?25l\x1b[" + std::string(attributes) + "m" + std::string(20, 'x') + "\x1b[m");
    const fendrel::headless::Pixmap picture =
        draw_terminal_screen({"--feed", feed.string(), "--unfocused", "--theme", "tavrolith_glass"},
                             fendrel::Size<fendrel::Pixels>{fendrel::Pixels(260), fendrel::Pixels(37)});
    const std::span<const std::uint8_t, 4> corner = picture.pixel(picture.width() - 1, picture.height() - 1);
    for (int x = picture.width() - 1; x >= 0; --x)
      for (int y = 0; y < picture.height(); ++y)
        if (pixel_contrast(picture.pixel(x, y), corner) > 2)
          return x;
    return -1;
  };
  const int regular = rightmost_ink("4");
  ASSERT_GT(regular, 16 + 20 * 7);
  EXPECT_LE(rightmost_ink("1;4"), regular + 1);
}

// A reversed screen (DECSCNM) is the default foreground to the view's
// edges, not only where its cells lie.
TEST(TerminalScreenView, AReversedScreenTakesTheForegroundToItsEdges) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const auto draw = [&](std::string_view text) {
    const std::filesystem::path feed = state.root() / "reverse";
    testing::write_bytes(feed, "\x1b[?25l" + std::string(text));
    return draw_terminal_screen({"--feed", feed.string(), "--unfocused"},
                                fendrel::Size<fendrel::Pixels>{fendrel::Pixels(123), fendrel::Pixels(45)});
  };
  const fendrel::headless::Pixmap normal = draw("");
  const fendrel::headless::Pixmap reversed = draw("\x1b[?5h");
  const std::span<const std::uint8_t, 4> cell = reversed.pixel(30, 18);
  EXPECT_GT(pixel_contrast(cell, normal.pixel(30, 18)), 3) << "the cells take the foreground";
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{122, 44}, std::pair{5, 20}, std::pair{119, 40}})
    EXPECT_LT(pixel_contrast(reversed.pixel(x, y), cell), 1.05) << "at " << x << "," << y;
}

// On a reversed screen, inverse text swapped back stands in the default
// background with its letters in the default foreground, and the cursor
// after it is drawn, where both sank into the reversed screen's
// foreground. The grid starts 16 px and 10 px into the view and lines are
// 17 px high; the inverse word's background gives the cell width.
TEST(TerminalScreenView, InverseTextAndTheCursorShowOnAReversedScreen) {
  fendrel::testing::use_test_fonts();
  testing::TempState state;
  const std::filesystem::path feed = state.root() / "reverse";
  testing::write_bytes(feed, "\x1b[?5h\x1b[7mWWWW\x1b[0m ");
  const fendrel::headless::Pixmap pixels =
      draw_terminal_screen({"--feed", feed.string()}, fendrel::Size<fendrel::Pixels>{fendrel::Pixels(160), fendrel::Pixels(45)});
  constexpr int k_left = 16;
  constexpr int k_top = 10;
  constexpr int k_line = 17;
  const std::span<const std::uint8_t, 4> paper = pixels.pixel(pixels.width() - 1, pixels.height() - 1);
  // The word's cells, from their top row, which no glyph reaches.
  int ruler = 0;
  while (k_left + ruler < pixels.width() && pixel_contrast(pixels.pixel(k_left + ruler, k_top), paper) > 3)
    ++ruler;
  const double cell = ruler / 4.0;
  ASSERT_GT(cell, 5) << "the inverse word has a background of its own";
  const std::span<const std::uint8_t, 4> behind = pixels.pixel(k_left, k_top);
  double letters = 1;
  for (int y = k_top; y < k_top + k_line; ++y)
    for (int x = k_left; x < k_left + ruler; ++x)
      letters = std::max(letters, pixel_contrast(pixels.pixel(x, y), behind));
  EXPECT_GT(letters, 3) << "the letters show on their background";
  // The block cursor in the sixth cell, after a plain blank.
  const int cursor_x = k_left + static_cast<int>(5.5 * cell);
  EXPECT_GT(pixel_contrast(pixels.pixel(cursor_x, k_top + k_line / 2), paper), 3) << "the cursor shows";
  EXPECT_LT(pixel_contrast(pixels.pixel(cursor_x, k_top + k_line + k_line / 2), paper), 1.05)
      << "the cell under it is the screen's";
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

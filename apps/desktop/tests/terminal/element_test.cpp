// The grid element's colours and its cell walk: segments, style runs,
// background runs, bold, inverse, dim, selection, the cursor, the line
// characters as text and lines of double width.
#include "desktop/terminal/element.h"

#include <gtest/gtest.h>

namespace desktop::terminal::element {
namespace {

Colors test_colors() {
  Colors colors;
  for (std::size_t i = 0; i < 16; ++i)
    colors.entries[i] = fendrel::Hsla{static_cast<float>(i) / 16, 0.5f, 0.5f, 1};
  colors.entries[16] = fendrel::Hsla{0, 0, 0.9f, 1};
  colors.entries[17] = fendrel::Hsla{0, 0, 0.1f, 1};
  colors.entries[18] = fendrel::Hsla{0, 0, 0.8f, 1};
  colors.entries[19] = fendrel::Hsla{0.6f, 0.5f, 0.5f, 0.3f};
  return colors;
}

// The decorations of each segment's style runs, one segment per row.
struct RunLook {
  std::size_t length;
  bool underline;
  bool strike;
  bool wavy = false;
};

void expect_runs(const Walk& w, const std::vector<std::vector<RunLook>>& rows) {
  ASSERT_GE(w.segments.size(), rows.size());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const Segment& segment = w.segments[row];
    ASSERT_EQ(segment.runs.size(), rows[row].size()) << segment.text;
    for (std::size_t i = 0; i < rows[row].size(); ++i) {
      EXPECT_EQ(segment.runs[i].length, rows[row][i].length) << segment.text << " run " << i;
      EXPECT_EQ(segment.runs[i].style.underline, rows[row][i].underline) << segment.text << " run " << i;
      EXPECT_EQ(segment.runs[i].style.strike, rows[row][i].strike) << segment.text << " run " << i;
      EXPECT_EQ(segment.runs[i].style.wavy, rows[row][i].wavy) << segment.text << " run " << i;
    }
  }
}

struct GridRig {
  core::Term term{4, 20, {}};
  Colors colors = test_colors();
  Walk run(bool running = true, bool focused = true) { return walk(term, colors, 4, 20, running, focused); }
};

// Line and block characters are text of their cells like any other
// character, shaped in the run of the letters beside them.
TEST(TerminalElementWalk, LineCharactersAreTextAndDoubleWidthSpreadsTheText) {
  GridRig rig;
  // A box corner, a letter, a block; then a line of double width.
  rig.term.feed("\xe2\x94\x8c" "a\xe2\x96\x80\r\n\x1b#6ab c");
  const Walk drawn = rig.run(true, false);
  ASSERT_EQ(drawn.segments.size(), 2u);
  EXPECT_EQ(drawn.segments[0].text, "\xe2\x94\x8c" "a\xe2\x96\x80");
  EXPECT_EQ(drawn.segments[0].column, 0u);
  ASSERT_EQ(drawn.segments[0].runs.size(), 1u);
  EXPECT_EQ(drawn.segments[0].runs[0].length, drawn.segments[0].text.size());
  EXPECT_EQ(drawn.segments[1].size, LineSize::DoubleWidth);
  EXPECT_EQ(drawn.segments[1].text, "a b   c ") << "each cell and each blank takes two places";
}

TEST(TerminalElementColors, IndexedCubeGreyAndNamed) {
  const Colors colors = test_colors();
  EXPECT_EQ(colors.indexed(3), colors.entries[3]);
  EXPECT_EQ(colors.indexed(16), (fendrel::Hsla{0, 0, 0, 1}));
  EXPECT_EQ(colors.indexed(231), (fendrel::Hsla{0, 0, 1, 1}));
  EXPECT_EQ(colors.indexed(196), from_rgb({255, 0, 0}));
  EXPECT_EQ(colors.indexed(232), (fendrel::Hsla{0, 0, 8.0f / 255, 1}));
  EXPECT_EQ(colors.indexed(255), (fendrel::Hsla{0, 0, 238.0f / 255, 1}));
  EXPECT_EQ(colors.indexed(256), colors.entries[16]);
  EXPECT_EQ(colors.indexed(267), colors.entries[16]);
  EXPECT_EQ(colors.indexed(257), colors.entries[17]);
  EXPECT_EQ(colors.indexed(258), colors.entries[18]);
  EXPECT_FLOAT_EQ(colors.indexed(260).a, 0.7f);
  EXPECT_EQ(colors.indexed(260).h, colors.entries[1].h);
  EXPECT_FLOAT_EQ(colors.indexed(268).a, 0.7f);
  const auto palette = tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
  const Colors built = Colors::from_palette(palette);
  EXPECT_EQ(built.entries[16], palette.text);
  EXPECT_FLOAT_EQ(built.entries[17].a, 1.0f);
  EXPECT_FLOAT_EQ(built.entries[19].a, 0.3f);
  EXPECT_EQ(built.entries[1], palette.terminal_colors()[1]);
  // The default background is the canvas itself made opaque, Sage's
  // mid-green one too: the terminal lays no paper of its own over it.
  const auto sage = tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Sage, false);
  EXPECT_EQ(Colors::from_palette(sage).entries[17], sage.center.with_alpha(1));
  const auto glass = sage.over({}, {}, false);
  ASSERT_LT(glass.center.a, 1.0f);
  EXPECT_EQ(Colors::from_palette(glass).entries[17], glass.center.with_alpha(1));
}

TEST(TerminalElementWalk, SegmentsContinueAcrossBlanksAndSplitAtWideOrCombined) {
  GridRig rig;
  rig.term.feed("ab   cd\r\n     x\r\na\xe4\xb8\xad" "b\r\nq\xcc\x81r");
  Walk w = rig.run();
  ASSERT_EQ(w.segments.size(), 7u);
  EXPECT_EQ(w.segments[0].text, "ab   cd");
  EXPECT_EQ(w.segments[0].column, 0u);
  EXPECT_EQ(w.segments[1].text, "x");
  EXPECT_EQ(w.segments[1].column, 5u);
  EXPECT_EQ(w.segments[1].line, 1u);
  EXPECT_EQ(w.segments[2].text, "a");
  EXPECT_EQ(w.segments[3].text, "\xe4\xb8\xad");
  EXPECT_EQ(w.segments[3].column, 1u);
  EXPECT_EQ(w.segments[4].text, "b");
  EXPECT_EQ(w.segments[4].column, 3u);
  // Row 3: q with a combining mark alone, then r.
  EXPECT_EQ(w.segments[5].text, "q\xcc\x81");
  EXPECT_EQ(w.segments[6].text, "r");
  EXPECT_EQ(w.segments[6].column, 1u);
  // The cells each covers, blanks within it and a wide character's spacer
  // too; the wide and the combined character stand alone.
  const std::vector<std::uint32_t> cells{7, 1, 1, 2, 1, 1, 1};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(w.segments[i].cells, cells[i]) << w.segments[i].text;
    EXPECT_EQ(w.segments[i].alone, i == 3 || i == 5) << w.segments[i].text;
  }
  EXPECT_TRUE(w.backgrounds.empty());
}

TEST(TerminalElementWalk, DecoratedBlanksHiddenAndRuns) {
  GridRig rig;
  rig.term.feed("a\x1b[4m  \x1b[0m\r\n\x1b[8mh\x1b[4mu\x1b[0m\r\n\x1b[1;33mB\x1b[0;1;91mC\x1b[0;1;38;2;1;2;3mD");
  Walk w = rig.run();
  ASSERT_GE(w.segments.size(), 3u);
  EXPECT_EQ(w.segments[0].text, "a  ");
  ASSERT_EQ(w.segments[0].runs.size(), 2u);
  EXPECT_TRUE(w.segments[0].runs[1].style.underline);
  EXPECT_EQ(w.segments[0].runs[1].length, 2u);
  // Hidden: a blank; hidden and underlined: an underlined space.
  EXPECT_EQ(w.segments[1].text, " ");
  EXPECT_EQ(w.segments[1].column, 1u);
  // Bold brightens colour 3 to 11, keeps 9 and keeps RGB.
  const Segment& bold = w.segments[2];
  ASSERT_EQ(bold.runs.size(), 3u);
  EXPECT_EQ(bold.runs[0].style.color, rig.colors.entries[11]);
  EXPECT_EQ(bold.runs[1].style.color, rig.colors.entries[9]);
  EXPECT_EQ(bold.runs[2].style.color, from_rgb({1, 2, 3}));
  EXPECT_TRUE(bold.runs[0].style.bold);
}

TEST(TerminalElementWalk, BlanksBeforeADecoratedRunStayUndecorated) {
  GridRig rig;
  // Row 0: plain, blanks, underlined, a blank, struck. Row 1: blanks after an
  // underlined word join the plain word after them. Row 2: red curly text,
  // blanks, red plain text: one plain red run.
  rig.term.feed("ab  \x1b[4mcd\x1b[0m \x1b[9mef\x1b[0m\r\n\x1b[4mgh\x1b[0m  ij\r\n"
                "\x1b[31;4:3mk\x1b[24m  l");
  Walk w = rig.run();
  ASSERT_EQ(w.segments.size(), 3u);
  expect_runs(w, {
                     {{4, false, false}, {2, true, false}, {1, false, false}, {2, false, true}},
                     {{2, true, false}, {4, false, false}},
                     {{1, true, false, true}, {3, false, false}},
                 });
  EXPECT_EQ(w.segments[2].runs[1].style.color, w.segments[2].runs[0].style.color);
}

// Every kind of underline is the text's own line of its run: the double
// one too, and only the curly one is wavy.
TEST(TerminalElementWalk, EachUnderlineKindIsOneLineOfItsRunAndOnlyTheCurlyOneIsWavy) {
  GridRig rig;
  // Row 0: "a" double (SGR 21), a plain blank, "bc" double and single (one
  // run), "d" curly, "e" double in red. Row 1: a wide character double
  // underlined. Row 2: a double-underlined blank at the end of the row.
  rig.term.feed("\x1b[21ma\x1b[24m \x1b[4:2mb\x1b[4:1mc\x1b[4:3md\x1b[31;4:2me\x1b[0m\r\n"
                "\x1b[4:2m\xe4\xb8\xad\x1b[0m\r\n\x1b[19G\x1b[21m \x1b[0m");
  const Walk w = rig.run();
  ASSERT_EQ(w.segments.size(), 3u);
  expect_runs(w, {
                     {{1, true, false}, {1, false, false}, {2, true, false}, {1, true, false, true}, {1, true, false}},
                     {{3, true, false}},
                     {{1, true, false}},
                 });
  EXPECT_EQ(w.segments[0].runs[4].style.color, rig.colors.entries[1]) << "the underline takes the text's colour";
  EXPECT_EQ(w.segments[2].text, " ") << "an underlined blank is text";
  EXPECT_EQ(w.segments[2].column, 18u);
}

TEST(TerminalElementWalk, InverseDimSelectionAndBackgroundRuns) {
  GridRig rig;
  rig.term.feed("\x1b[7mI\x1b[0m\x1b[2;90md\x1b[0m\x1b[41mrr\x1b[42mg\x1b[0m \x1b[44m\x1b[K");
  rig.term.set_selection(core::Selection{core::SelectionKind::Simple, {{0, 3}, core::Side::Left}, {{0, 3}, core::Side::Right}});
  Walk w = rig.run();
  // Inverse on the default background: default background text on the
  // default foreground.
  ASSERT_GE(w.backgrounds.size(), 4u);
  EXPECT_EQ(w.backgrounds[0].column, 0u);
  EXPECT_EQ(w.backgrounds[0].color, rig.colors.entries[16]);
  EXPECT_EQ(w.segments[0].runs[0].style.color, rig.colors.entries[17]);
  // Dim bright black: alpha 0.7.
  EXPECT_FLOAT_EQ(w.segments[0].runs[1].style.color.a, 0.7f);
  // Red run of one cell, then the selection over the second r, then green.
  EXPECT_EQ(w.backgrounds[1].column, 2u);
  EXPECT_EQ(w.backgrounds[1].cells, 1u);
  EXPECT_EQ(w.backgrounds[2].color, rig.colors.entries[19]);
  EXPECT_EQ(w.backgrounds[3].color, rig.colors.entries[2]);
  // The erased rest of the row in blue reaches the last column.
  const Background& blue = w.backgrounds.back();
  EXPECT_EQ(blue.color, rig.colors.entries[4]);
  EXPECT_EQ(blue.column + blue.cells, 20u);
}

// The background of a cell of the walk's first row, if it has one.
std::optional<fendrel::Hsla> background_at(const Walk& w, std::uint32_t column) {
  for (const Background& b : w.backgrounds)
    if (b.line == 0 && column >= b.column && column < b.column + b.cells)
      return b.color;
  return std::nullopt;
}

// The colour of the text at byte `at` of the first segment.
fendrel::Hsla text_colour_at(const Walk& w, std::size_t at) {
  std::size_t end = 0;
  for (const Run& run : w.segments.front().runs) {
    end += run.length;
    if (at < end)
      return run.style.color;
  }
  ADD_FAILURE() << "no run at " << at;
  return {};
}

// A reversed screen (DECSCNM) and a cell's inverse flag each swap its
// colours once: plain text is the default background on the default
// foreground, inverse text, swapped twice, the default foreground on the
// default background, drawn as a background of its own on the reversed
// screen's foreground; and the block cursor takes the other colour too.
TEST(TerminalElementWalk, InverseTextOnAReversedScreenSwapsBack) {
  GridRig rig;
  rig.term.feed("\x1b[?5hplain \x1b[7mINV\x1b[0m \x1b[1;7mBOLD\x1b[0m");
  const Walk w = rig.run();
  const fendrel::Hsla foreground = rig.colors.entries[16];
  const fendrel::Hsla background = rig.colors.entries[17];
  EXPECT_EQ(background_at(w, 0), foreground) << "plain";
  EXPECT_EQ(background_at(w, 5), foreground) << "the blank between the words";
  for (std::uint32_t column : {6u, 8u, 10u, 13u})
    EXPECT_EQ(background_at(w, column), background) << "inverse, column " << column;
  ASSERT_EQ(w.segments.size(), 1u);
  ASSERT_EQ(w.segments.front().text, "plain INV BOLD");
  EXPECT_EQ(text_colour_at(w, 0), background) << "plain";
  EXPECT_EQ(text_colour_at(w, 6), foreground) << "inverse";
  EXPECT_EQ(text_colour_at(w, 10), foreground) << "bold inverse";
  ASSERT_TRUE(w.cursor);
  EXPECT_EQ(w.cursor->column, 14u);
  rig.term.feed("\x1b[D");
  EXPECT_EQ(text_colour_at(rig.run(), 13), foreground) << "the letter under the block cursor";
  // The screen back to normal: inverse text has the default foreground as
  // its background again, and plain text none.
  rig.term.feed("\x1b[?5l");
  const Walk normal = rig.run();
  EXPECT_EQ(background_at(normal, 0), std::nullopt);
  EXPECT_EQ(background_at(normal, 6), foreground);
}

TEST(TerminalElementWalk, CursorShapesAndVisibility) {
  GridRig rig;
  rig.term.feed("ab");
  Walk w = rig.run();
  ASSERT_TRUE(w.cursor);
  EXPECT_EQ(w.cursor->shape, CursorShape::Block);
  EXPECT_EQ(w.cursor->column, 2u);
  EXPECT_EQ(rig.run(true, false).cursor->shape, CursorShape::HollowBlock);
  EXPECT_FALSE(rig.run(false, true).cursor);
  rig.term.feed("\x1b[6 q");
  EXPECT_EQ(rig.run(true, false).cursor->shape, CursorShape::Bar);
  rig.term.feed("\x1b[4 q");
  EXPECT_EQ(rig.run().cursor->shape, CursorShape::Underline);
  rig.term.feed("\x1b[2 q\xe4\xb8\xad\x1b[D\x1b[D");
  EXPECT_TRUE(rig.run().cursor->wide);
  // The character under a filled block takes the default background.
  Walk under = rig.run();
  EXPECT_EQ(under.segments.back().runs.back().style.color, rig.colors.entries[17]);
  // Scrolled back so far that the cursor's row is below the viewport.
  for (int i = 0; i < 10; ++i)
    rig.term.feed("\r\nline");
  rig.term.scroll_display(4);
  EXPECT_FALSE(rig.run().cursor);
  rig.term.feed("\x1b[?25l");
  rig.term.scroll_to_bottom();
  EXPECT_FALSE(rig.run().cursor);
}

}  // namespace
}  // namespace desktop::terminal::element

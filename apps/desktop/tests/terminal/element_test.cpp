// The grid element's colours and its cell walk: segments, style runs,
// background runs, bold, inverse, dim, selection, the cursor, the line
// characters drawn from the cells and lines of double width.
#include "desktop/terminal/element.h"

#include "desktop/terminal/box_drawing.h"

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

struct GridRig {
  core::Term term{4, 20, {}};
  Colors colors = test_colors();
  Walk run(bool running = true, bool focused = true) { return walk(term, colors, 4, 20, running, focused); }
};

TEST(TerminalElementWalk, LineCharactersAreDrawnFromTheCellAndDoubleWidthSpreadsTheText) {
  GridRig rig;
  // A box corner, a letter, a block; then a line of double width.
  rig.term.feed("\xe2\x94\x8c" "a\xe2\x96\x80\r\n\x1b#6ab c");
  const Walk drawn = rig.run(true, false);
  ASSERT_EQ(drawn.glyphs.size(), 2u);
  EXPECT_EQ(drawn.glyphs[0].character, U'\u250C');
  EXPECT_EQ(drawn.glyphs[0].column, 0u);
  EXPECT_EQ(drawn.glyphs[1].character, U'\u2580');
  EXPECT_EQ(drawn.glyphs[1].column, 2u);
  // The letter alone is text, at its own column; the characters drawn from
  // their cells are no text at all.
  ASSERT_EQ(drawn.segments.size(), 2u);
  EXPECT_EQ(drawn.segments[0].text, "a");
  EXPECT_EQ(drawn.segments[0].column, 1u);
  EXPECT_EQ(drawn.segments[1].size, LineSize::DoubleWidth);
  EXPECT_EQ(drawn.segments[1].text, "a b   c ") << "each cell and each blank takes two places";
}

TEST(TerminalBoxDrawing, LinesJoinAtTheMiddleAndBlocksFillTheirPart) {
  using box_drawing::Rect;
  struct Case {
    char32_t character;
    std::vector<Rect> rects;
    const char* why;
  };
  // A cell of 8 × 17: light lines 1 px, heavy 2 px.
  const Case cases[] = {
      {U'\u2500', {{0, 8, 4, 1}, {3, 8, 5, 1}}, "a light line across the middle"},
      {U'\u2503', {{3, 0, 2, 9}, {3, 7, 2, 10}}, "a heavy line down the middle"},
      {U'\u250C', {{3, 8, 5, 1}, {3, 8, 1, 9}}, "a corner's arms meet"},
      {U'\u253C', {{0, 8, 4, 1}, {3, 8, 5, 1}, {3, 0, 1, 9}, {3, 8, 1, 9}}, "a cross"},
      {U'\u23BA', {{0, 0, 8, 1}}, "scan line 1 at the top"},
      {U'\u23BD', {{0, 16, 8, 1}}, "scan line 9 at the bottom"},
      {U'\u2580', {{0, 0, 8, 9}}, "the upper half"},
      {U'\u2588', {{0, 0, 8, 17}}, "the full block"},
      {U'\u2591', {{0, 0, 8, 17, 0.25f}}, "the light shade"},
      {U'\u259A', {{0, 0, 4, 9}, {4, 9, 4, 8}}, "two quadrants"},
      {U'a', {}, "a letter is left to the font"},
      {U'\u2571', {}, "so are the diagonals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(box_drawing::drawn(c.character), !c.rects.empty());
    EXPECT_EQ(box_drawing::rects(c.character, 8, 17), c.rects);
  }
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
  // Sage's mid-green canvas is too dark for the colours: the background
  // programs ask for and write over is the terminal's lighter paper.
  const auto sage = tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Sage, false);
  ASSERT_TRUE(sage.terminal_paper());
  EXPECT_EQ(Colors::from_palette(sage).entries[17], *sage.terminal_paper());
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
  struct Expected {
    std::size_t length;
    bool underline;
    bool strike;
  };
  const std::vector<std::vector<Expected>> rows = {
      {{4, false, false}, {2, true, false}, {1, false, false}, {2, false, true}},
      {{2, true, false}, {4, false, false}},
      {{1, true, false}, {3, false, false}},
  };
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const Segment& segment = w.segments[row];
    ASSERT_EQ(segment.runs.size(), rows[row].size()) << segment.text;
    for (std::size_t i = 0; i < rows[row].size(); ++i) {
      EXPECT_EQ(segment.runs[i].length, rows[row][i].length) << segment.text << " run " << i;
      EXPECT_EQ(segment.runs[i].style.underline, rows[row][i].underline) << segment.text << " run " << i;
      EXPECT_EQ(segment.runs[i].style.strike, rows[row][i].strike) << segment.text << " run " << i;
    }
  }
  EXPECT_FALSE(w.segments[2].runs[1].style.wavy);
  EXPECT_EQ(w.segments[2].runs[1].style.color, w.segments[2].runs[0].style.color);
}

TEST(TerminalElementWalk, DoubleUnderlinesAreRunsOfCellsOfTheirOwn) {
  GridRig rig;
  // Row 0: "ab" double underlined, a plain blank, "c" double, then "d" in red
  // double. Row 1: a wide character double underlined, then a single
  // underline. Row 2: an underlined blank at the end of the row.
  rig.term.feed("\x1b[21mab\x1b[24m \x1b[4:2mc\x1b[31md\x1b[0m\r\n\x1b[4:2m\xe4\xb8\xad\x1b[4:1mx\x1b[0m\r\n"
                "\x1b[19G\x1b[21m \x1b[0m");
  Walk w = rig.run();
  struct Expected {
    std::uint32_t line, column, cells;
  };
  const std::vector<Expected> expected = {{0, 0, 2}, {0, 3, 1}, {0, 4, 1}, {1, 0, 2}, {2, 18, 1}};
  ASSERT_EQ(w.double_underlines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(w.double_underlines[i].line, expected[i].line) << i;
    EXPECT_EQ(w.double_underlines[i].column, expected[i].column) << i;
    EXPECT_EQ(w.double_underlines[i].cells, expected[i].cells) << i;
  }
  EXPECT_EQ(w.double_underlines[0].color, rig.colors.entries[16]);
  EXPECT_EQ(w.double_underlines[2].color, rig.colors.entries[1]);
  // The text's own underline is not drawn under them as well; a single
  // underline after them still is.
  for (const Segment& segment : w.segments)
    for (const element::Run& run : segment.runs)
      EXPECT_EQ(run.style.underline, segment.text == "x") << segment.text;
  EXPECT_EQ(w.segments.back().text, " ") << "an underlined blank is text";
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

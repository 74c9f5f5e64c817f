// The emulator core over libvterm: scrollback, lines read across the rows
// they wrapped over, tracked modes, dim and hidden cells, colour overrides
// and queries, size queries and the selection.
#include "desktop/terminal/core.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/test_shell.h"

namespace desktop::terminal::core {
namespace {

// A terminal that records what it reports.
struct CoreRig {
  std::vector<Event> events;
  Term term;
  CoreRig(std::uint16_t lines, std::uint16_t columns)
      : term(lines, columns, [this](Event event) { events.push_back(std::move(event)); }) {}

  void feed(std::string_view bytes) { term.feed(bytes); }
  void feed_bytewise(std::string_view bytes) {
    for (char c : bytes)
      term.feed(std::string_view(&c, 1));
  }
  template <class T>
  std::vector<T> taken() {
    std::vector<T> out;
    for (Event& event : events)
      if (auto* found = std::get_if<T>(&event))
        out.push_back(*found);
    return out;
  }
};

TEST(TerminalCore, ScrollbackKeepsTenThousandLinesAndGivesThemBackInOrder) {
  CoreRig rig(3, 20);
  for (int i = 0; i < 10'050; ++i)
    rig.feed("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(rig.term.scrollback_size(), k_scrollback_lines);
  // The screen shows the last two lines and the empty cursor line.
  EXPECT_EQ(rig.term.line_text(1), "line 10049");
  EXPECT_EQ(rig.term.line_text(0), "line 10048");
  EXPECT_EQ(rig.term.line_text(-1), "line 10047");
  EXPECT_EQ(rig.term.line_text(-10'000), "line 48");
  // Growing the screen takes lines back from the scrollback, newest first,
  // so they come back in their order above the old screen.
  rig.term.resize(6, 20);
  EXPECT_EQ(rig.term.scrollback_size(), k_scrollback_lines - 3);
  EXPECT_EQ(rig.term.line_text(0), "line 10045");
  EXPECT_EQ(rig.term.line_text(1), "line 10046");
  EXPECT_EQ(rig.term.line_text(2), "line 10047");
  EXPECT_EQ(rig.term.line_text(3), "line 10048");
  EXPECT_EQ(rig.term.line_text(4), "line 10049");
}

TEST(TerminalCore, TheAlternateScreenLeavesTheScrollbackAsItWas) {
  CoreRig rig(3, 20);
  for (int i = 0; i < 10; ++i)
    rig.feed("normal " + std::to_string(i) + "\r\n");
  const std::size_t before = rig.term.scrollback_size();
  rig.feed("\x1b[?1049h");
  EXPECT_TRUE(rig.term.modes().alt_screen);
  for (int i = 0; i < 10; ++i)
    rig.feed("alternate " + std::to_string(i) + "\r\n");
  EXPECT_EQ(rig.term.scrollback_size(), before);
  rig.feed("\x1b[?1049l");
  EXPECT_FALSE(rig.term.modes().alt_screen);
  EXPECT_EQ(rig.term.scrollback_size(), before);
  EXPECT_EQ(rig.term.line_text(-1), "normal 7");
  EXPECT_EQ(rig.term.line_text(0), "normal 8");
}

TEST(TerminalCore, TracksEachModeAlsoSplitAcrossReads) {
  struct ModeCase {
    int number;
    bool Modes::*flag;
    bool initial;
  };
  const ModeCase cases[] = {
      {1, &Modes::app_cursor, false},       {1000, &Modes::mouse_click, false}, {1002, &Modes::mouse_drag, false},
      {1003, &Modes::mouse_motion, false},  {1006, &Modes::sgr_mouse, false},   {1007, &Modes::alternate_scroll, true},
      {2004, &Modes::bracketed_paste, false},
  };
  for (bool bytewise : {false, true}) {
    for (const ModeCase& c : cases) {
      CoreRig rig(4, 10);
      auto feed = [&](const std::string& text) { bytewise ? rig.feed_bytewise(text) : rig.feed(text); };
      EXPECT_EQ(rig.term.modes().*c.flag, c.initial) << c.number;
      feed("\x1b[?" + std::to_string(c.number) + "h");
      EXPECT_TRUE(rig.term.modes().*c.flag) << c.number << (bytewise ? " bytewise" : "");
      feed("\x1b[?" + std::to_string(c.number) + "l");
      EXPECT_FALSE(rig.term.modes().*c.flag) << c.number << (bytewise ? " bytewise" : "");
    }
  }
  // Several modes in one sequence, split in the middle of a number.
  CoreRig rig(4, 10);
  rig.feed("\x1b[?100");
  rig.feed("0;1006;2004h");
  EXPECT_TRUE(rig.term.modes().mouse_click);
  EXPECT_TRUE(rig.term.modes().sgr_mouse);
  EXPECT_TRUE(rig.term.modes().bracketed_paste);
  // A reset of the terminal switches them off again.
  rig.feed("\x1b"
           "c");
  EXPECT_EQ(rig.term.modes(), Modes{});
  // Also right after the alternate screen in the same read.
  CoreRig again(4, 10);
  again.feed("\x1b[?1049h\x1b[?1h\x1b"
             "c");
  EXPECT_EQ(again.term.modes(), Modes{});
}

TEST(TerminalCore, DimAndHiddenReachTheCells) {
  for (bool bytewise : {false, true}) {
    CoreRig rig(2, 20);
    const std::string text = "\x1b[2ma\x1b[22mb\x1b[8mc\x1b[28md\x1b[2;8me\x1b[0mf\x1b[1;2mg\x1b[22mh\x1b[2;38;5;2mi\x1b[m";
    bytewise ? rig.feed_bytewise(text) : rig.feed(text);
    struct Want {
      std::uint32_t column;
      char32_t character;
      std::uint16_t flags;
    };
    const Want wants[] = {
        {0, U'a', flags::dim},        {1, U'b', 0}, {2, U'c', flags::hidden}, {3, U'd', 0},
        {4, U'e', flags::dim | flags::hidden}, {5, U'f', 0}, {6, U'g', flags::dim | flags::bold}, {7, U'h', 0},
        {8, U'i', flags::dim},
    };
    for (const Want& want : wants) {
      Cell cell = rig.term.cell(0, want.column);
      EXPECT_EQ(cell.character, want.character);
      EXPECT_EQ(cell.flags & (flags::dim | flags::hidden | flags::bold), want.flags)
          << "column " << want.column << (bytewise ? " bytewise" : "");
    }
    EXPECT_EQ(rig.term.cell(0, 8).foreground, CellColor::named(2));
  }
}

TEST(TerminalCore, CellsCarryColoursAndAttributes) {
  CoreRig rig(2, 20);
  rig.feed("\x1b[31;44ma\x1b[38;5;200mb\x1b[38;2;1;2;3mc\x1b[0;1;3;4;7;9md\x1b[0;4:3me\x1b[0;21mf\x1b[0m\xe4\xb8\xad" "e\xcc\x81");
  EXPECT_EQ(rig.term.cell(0, 0).foreground, CellColor::named(1));
  EXPECT_EQ(rig.term.cell(0, 0).background, CellColor::named(4));
  EXPECT_EQ(rig.term.cell(0, 1).foreground, CellColor::indexed(200));
  EXPECT_EQ(rig.term.cell(0, 2).foreground, CellColor::from_rgb(Rgb{1, 2, 3}));
  const std::uint16_t d = rig.term.cell(0, 3).flags;
  EXPECT_EQ(d & (flags::bold | flags::italic | flags::underline | flags::inverse | flags::strike),
            flags::bold | flags::italic | flags::underline | flags::inverse | flags::strike);
  EXPECT_TRUE(rig.term.cell(0, 4).flags & flags::curly_underline);
  EXPECT_TRUE(rig.term.cell(0, 5).flags & flags::double_underline);
  EXPECT_TRUE(rig.term.cell(0, 6).flags & flags::wide);
  EXPECT_EQ(rig.term.cell(0, 6).character, U'\u4e2d');
  EXPECT_TRUE(rig.term.cell(0, 7).flags & flags::wide_spacer);
  EXPECT_EQ(rig.term.cell(0, 8).character, U'e');
  EXPECT_EQ(rig.term.cell(0, 8).combining, U"\u0301");
  EXPECT_EQ(rig.term.cell(1, 0).background, CellColor::named(k_named_background));
}

TEST(TerminalCore, ColourOverridesAndQueries) {
  CoreRig rig(2, 20);
  rig.feed("\x1b]4;1;rgb:ff/00/80\x1b\\");
  EXPECT_EQ(rig.term.color_override(1), (Rgb{255, 0, 128}));
  rig.feed("\x1b]4;2;#102030;3;rgb:ffff/8080/0\x07");
  EXPECT_EQ(rig.term.color_override(2), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(rig.term.color_override(3), (Rgb{255, 128, 0}));
  rig.feed("\x1b]4;1;?\x07\x1b]10;?\x07\x1b]11;?\x1b\\");
  auto queries = rig.taken<event::ColorQuery>();
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(queries[0].index, 1);
  EXPECT_EQ(queries[0].reply(Rgb{255, 0, 128}), "\x1b]4;1;rgb:ffff/0000/8080\x1b\\");
  EXPECT_EQ(queries[1].index, 256);
  EXPECT_EQ(queries[1].reply(Rgb{1, 2, 3}), "\x1b]10;rgb:0101/0202/0303\x1b\\");
  EXPECT_EQ(queries[2].index, 257);
  rig.feed("\x1b]104;2\x07");
  EXPECT_EQ(rig.term.color_override(2), std::nullopt);
  EXPECT_EQ(rig.term.color_override(1), (Rgb{255, 0, 128}));
  rig.feed("\x1b]104\x07");
  EXPECT_EQ(rig.term.color_override(1), std::nullopt);
  // Malformed colours and the clipboard are ignored.
  rig.feed("\x1b]4;300;#ffffff\x07\x1b]4;5;rgb:zz/00/00\x07\x1b]52;c;aGVsbG8=\x07");
  EXPECT_EQ(rig.term.color_override(5), std::nullopt);
  EXPECT_TRUE(rig.taken<event::PtyWrite>().empty());
}

TEST(TerminalCore, SizeQueriesRepliesAndTitles) {
  CoreRig rig(24, 80);
  rig.feed("\x1b[18t\x1b[14t\x1b[16t");
  auto sizes = rig.taken<event::SizeQuery>();
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0].reply(24, 80, 8, 17), "\x1b[8;24;80t");
  EXPECT_EQ(sizes[1].reply(24, 80, 8, 17), "\x1b[4;408;640t");
  EXPECT_EQ(sizes[2].reply(24, 80, 8, 17), "\x1b[6;17;8t");
  rig.feed("\x1b[c\x1b[6n");
  std::string written;
  for (auto& write : rig.taken<event::PtyWrite>())
    written += write.text;
  EXPECT_NE(written.find("\x1b[?"), std::string::npos) << written;
  EXPECT_NE(written.find("\x1b[1;1R"), std::string::npos) << written;
  rig.feed("\x1b]2;hello\x07\x07");
  auto titles = rig.taken<event::Title>();
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0].text, "hello");
  EXPECT_EQ(rig.taken<event::Bell>().size(), 1u);
}

TEST(TerminalCore, CursorShapes) {
  CoreRig rig(2, 20);
  EXPECT_EQ(rig.term.cursor().shape, CursorShape::Block);
  rig.feed("\x1b[4 q");
  EXPECT_EQ(rig.term.cursor().shape, CursorShape::Underline);
  rig.feed("\x1b[6 q");
  EXPECT_EQ(rig.term.cursor().shape, CursorShape::Bar);
  rig.feed("\x1b[?25l");
  EXPECT_EQ(rig.term.cursor().shape, CursorShape::Hidden);
  rig.feed("\x1b[?25h\x1b[2 qab");
  EXPECT_EQ(rig.term.cursor().shape, CursorShape::Block);
  EXPECT_EQ(rig.term.cursor().point, (Point{0, 2}));
}

TEST(TerminalCore, WordSelectionStopsAtEachSeparator) {
  const char32_t separators[] = {U',', U'\u2502', U'`', U'|', U':', U'"', U'\'', U' ', U'(',
                                 U')', U'[', U']', U'{', U'}', U'<', U'>', U'\t'};
  for (char32_t separator : separators) {
    CoreRig rig(2, 20);
    std::string text = "abc";
    if (separator == U'\u2502')
      text += "\xe2\x94\x82";
    else
      text += static_cast<char>(separator);
    text += "def";
    rig.feed(text);
    // A tab moves to the next tab stop: "def" starts at column 8 then.
    const std::uint32_t second = separator == U'\t' ? 8 : 4;
    rig.term.set_selection(Selection{SelectionKind::Semantic, {{0, 1}, Side::Left}, {{0, 1}, Side::Left}});
    EXPECT_EQ(rig.term.selection_text(), "abc") << static_cast<unsigned>(separator);
    rig.term.set_selection(
        Selection{SelectionKind::Semantic, {{0, second + 1}, Side::Left}, {{0, second + 1}, Side::Right}});
    EXPECT_EQ(rig.term.selection_text(), "def") << static_cast<unsigned>(separator);
  }
}

TEST(TerminalCore, SimpleLineAndBlockSelections) {
  CoreRig rig(4, 10);
  rig.feed("hello   \r\nworld\r\n12345");
  Term& term = rig.term;
  // Simple: from the left half of h to the right half of o of "world".
  term.set_selection(Selection{SelectionKind::Simple, {{0, 0}, Side::Left}, {{1, 4}, Side::Right}});
  EXPECT_EQ(term.selection_text(), "hello\nworld");
  // Reversed anchors select the same.
  term.set_selection(Selection{SelectionKind::Simple, {{1, 4}, Side::Right}, {{0, 0}, Side::Left}});
  EXPECT_EQ(term.selection_text(), "hello\nworld");
  // Empty: same point and side, or the right half of one cell to the left of the next.
  term.set_selection(Selection{SelectionKind::Simple, {{0, 2}, Side::Left}, {{0, 2}, Side::Left}});
  EXPECT_EQ(term.selection_range(), std::nullopt);
  term.set_selection(Selection{SelectionKind::Simple, {{0, 2}, Side::Right}, {{0, 3}, Side::Left}});
  EXPECT_EQ(term.selection_range(), std::nullopt);
  term.set_selection(Selection{SelectionKind::Simple, {{0, 1}, Side::Right}, {{0, 3}, Side::Left}});
  EXPECT_EQ(term.selection_text(), "l");
  // Lines: whole lines, trailing blanks dropped.
  term.set_selection(Selection{SelectionKind::Lines, {{0, 3}, Side::Left}, {{1, 1}, Side::Left}});
  EXPECT_EQ(term.selection_text(), "hello\nworld");
  // Block: the same columns on every line.
  term.set_selection(Selection{SelectionKind::Block, {{0, 1}, Side::Left}, {{2, 2}, Side::Right}});
  EXPECT_EQ(term.selection_text(), "el\nor\n23");
  auto range = term.selection_range();
  ASSERT_TRUE(range);
  EXPECT_TRUE(range->contains({1, 1}));
  EXPECT_FALSE(range->contains({1, 3}));
  // Extending moves the second anchor.
  term.set_selection(Selection{SelectionKind::Simple, {{2, 0}, Side::Left}, {{2, 0}, Side::Left}});
  term.extend_selection({{2, 2}, Side::Right});
  EXPECT_EQ(term.selection_text(), "123");
}

TEST(TerminalCore, SelectionFollowsLinesIntoTheScrollback) {
  CoreRig rig(2, 10);
  rig.feed("first");
  rig.term.set_selection(Selection{SelectionKind::Lines, {{0, 0}, Side::Left}, {{0, 0}, Side::Left}});
  rig.feed("\r\nsecond\r\nthird");
  EXPECT_EQ(rig.term.selection_text(), "first");
  rig.term.scroll_display(5);
  EXPECT_EQ(rig.term.display_offset(), 1u);
  rig.term.scroll_display(-5);
  EXPECT_EQ(rig.term.display_offset(), 0u);
}

// A line the output carried past the width reads whole, whichever of its
// characters falls into the last column; a printed blank there is a
// character like any other, an erased cell is not.
TEST(TerminalCore, ALineLongerThanTheWidthReadsAsPrinted) {
  struct Case {
    const char* why;
    std::string output;
    std::vector<bool> filled;  // per row of the four
    std::string screen;
  };
  const std::vector<Case> cases = {
      {"a letter in the last column", "abcdefghijklm", {true, false, false, false}, "abcdefghijklm\n\n\n"},
      {"a space in the last column", "'/a/b/cd' auth login", {true, true, false, false},
       "'/a/b/cd' auth login\n\n"},
      {"spaces across a whole row", "ab" + std::string(18, ' ') + "cd", {true, true, false, false},
       "ab" + std::string(18, ' ') + "cd\n\n"},
      {"a quote in the last column, the next row starting with a space", "'/a/b/cde' x", {true, false, false, false},
       "'/a/b/cde' x\n\n\n"},
      {"a short line and a line feed", "short\r\nnext", {false, false, false, false}, "short\nnext\n\n\n"},
      {"a full row erased at its end", "abcdefghij\r\x1b[5C\x1b[K", {false, false, false, false}, "abcde\n\n\n\n"},
      {"a wide character past the last column", "abcdefghi\xe4\xb8\xad", {false, false, false, false},
       "abcdefghi\n\xe4\xb8\xad\n\n\n"},
      {"a wide character ending in the last column", "abcdefgh\xe4\xb8\xadz", {true, false, false, false},
       "abcdefgh\xe4\xb8\xadz\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CoreRig rig(4, 10);
    rig.feed(c.output);
    std::vector<bool> filled;
    for (std::int32_t line = 0; line < 4; ++line)
      filled.push_back(rig.term.fills_width(line));
    EXPECT_EQ(filled, c.filled);
    EXPECT_EQ(testing::screen_text(rig.term), c.screen);
  }
  // Kept blanks read in the row's text only when asked for.
  CoreRig rig(2, 10);
  rig.feed("abcdefghi jk");
  EXPECT_EQ(rig.term.line_text(0), "abcdefghi");
  EXPECT_EQ(rig.term.line_text(0, Term::Blanks::Keep), "abcdefghi ");
  EXPECT_EQ(rig.term.line_text(1, Term::Blanks::Keep), "jk        ");
  // A line that filled its row exactly before a line feed is joined to the
  // next; it still reads as a line of its own.
  CoreRig exact(3, 10);
  exact.feed("abcdefghij\r\nnext");
  EXPECT_TRUE(testing::screen_reads_line(exact.term, "abcdefghij"));
  EXPECT_TRUE(testing::screen_reads_line(exact.term, "abcdefghijnext"));
  EXPECT_FALSE(testing::screen_reads_line(exact.term, "abcdefghi"));
  // Lines scrolled into the scrollback keep what they filled.
  CoreRig scrolled(2, 10);
  scrolled.feed("abcdefghijkl\r\nshort\r\nlast");
  EXPECT_TRUE(scrolled.term.fills_width(-2));
  EXPECT_FALSE(scrolled.term.fills_width(-1));
  EXPECT_FALSE(scrolled.term.fills_width(-3));
}

TEST(TerminalCore, EraseSavedLinesEmptiesTheScrollbackAndKeepsTheScreen) {
  for (bool bytewise : {false, true}) {
    CoreRig rig(3, 20);
    for (int i = 0; i < 10; ++i)
      rig.feed("line " + std::to_string(i) + "\r\n");
    ASSERT_EQ(rig.term.scrollback_size(), 8u);
    rig.term.scroll_display(4);
    rig.term.set_selection(Selection{SelectionKind::Simple, {{-3, 0}, Side::Left}, {{-2, 3}, Side::Right}});
    // Only the saved lines go: the screen keeps what it shows.
    bytewise ? rig.feed_bytewise("\x1b[3J") : rig.feed("\x1b[3J");
    EXPECT_EQ(rig.term.scrollback_size(), 0u) << (bytewise ? "bytewise" : "");
    EXPECT_EQ(rig.term.display_offset(), 0u);
    EXPECT_FALSE(rig.term.selection().has_value()) << "the selection lay in the erased lines";
    EXPECT_EQ(rig.term.line_text(0), "line 8");
    EXPECT_EQ(rig.term.line_text(-1), "");
    // What `clear` sends: home, erase the screen, erase the saved lines; the
    // lines printed before it in the same read are gone too.
    rig.feed("a\r\nb\r\nc\r\nd\r\n\x1b[H\x1b[2J\x1b[3J");
    EXPECT_EQ(rig.term.scrollback_size(), 0u);
    EXPECT_EQ(rig.term.line_text(0), "");
    // The other erasures keep the saved lines.
    rig.feed("e\r\nf\r\ng\r\nh\r\n");
    const std::size_t kept = rig.term.scrollback_size();
    ASSERT_GT(kept, 0u);
    rig.feed("\x1b[2J\x1b[J\x1b[1J\x1b[?3J\x1b[3K");
    EXPECT_EQ(rig.term.scrollback_size(), kept);
  }
}

TEST(TerminalCore, SavingTheCursorSavesTheCharacterSets) {
  // Each case ends where the next character prints: "q" is a horizontal
  // line in the line-drawing set and itself in ASCII.
  struct Case {
    const char* bytes;
    char32_t printed;
    const char* why;
  };
  const Case cases[] = {
      {"\x1b(0\x1b" "7\x1b(B\x1b" "8", U'\u2500', "ESC 7 saved the line-drawing G0, ESC 8 restores it"},
      {"\x1b" "7\x1b(0\x1b" "8", U'q', "ESC 8 restores the ASCII that was saved"},
      {"\x1b)0\x0e\x1b" "7\x0f\x1b" "8", U'\u2500', "the shift to G1 is saved with the sets"},
      {"\x1b)0\x1b" "7\x0e\x1b" "8", U'q', "and so is G0 in GL"},
      {"\x1b(0\x1b[?1048h\x1b(B\x1b[?1048l", U'\u2500', "mode 1048 saves and restores them"},
      {"\x1b(0\x1b[?1049h\x1b(Bx\x1b[?1049l", U'\u2500', "leaving the alternate screen restores them"},
      {"\x1b(0\x1b" "7\x1b" "c\x1b" "8", U'q', "a reset forgets what was saved"},
      {"\x1b(0\x1b" "7\x1b[!p\x1b" "8", U'q', "a soft reset forgets what was saved"},
      {"\x1b(0\x1b[!p\x1b" "7\x1b" "8", U'q', "a soft reset puts ASCII back in G0"},
      {"\x1b)0\x0e\x1b[!p\x1b" "7\x1b" "8", U'q', "and G0 back in GL"},
      {"\x1b(0\x1b" "7\x1b[ p\x1b" "8", U'\u2500', "another sequence with an intermediate resets nothing"},
      {"\x1b" "8", U'q', "restoring without a save gives ASCII"},
      {"\x1b(0\x1b)B\x0fqqqqq\x1b" "7\x1b[2;1H\x1b[m\x1b(B\x1b)B\x0f" "A\x1b" "8", U'\u2500',
       "vttest's save and restore of a line-drawing row"},
  };
  for (bool bytewise : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.why) + (bytewise ? " (bytewise)" : ""));
      CoreRig rig(4, 20);
      bytewise ? rig.feed_bytewise(c.bytes) : rig.feed(c.bytes);
      const Cursor at = rig.term.cursor();
      rig.feed("q");
      EXPECT_EQ(rig.term.cell(at.point.line, at.point.column).character, c.printed);
    }
  }
}

// A soft reset (DECSTR), which libvterm ignores, puts back the modes, the
// pen, the character sets, the margins and the saved cursor as xterm does,
// and keeps the cursor where it is and the mouse and paste modes.
TEST(TerminalCore, ASoftResetPutsBackModesPenCharacterSetsAndMarginsAndKeepsTheCursor) {
  for (bool bytewise : {false, true}) {
    SCOPED_TRACE(bytewise ? "bytewise" : "whole");
    CoreRig rig(4, 20);
    auto feed = [&](std::string_view text) { bytewise ? rig.feed_bytewise(text) : rig.feed(text); };
    feed("xxxxxxxx\x1b=\x1b[?1h\x1b[?1000;2004h\x1b[?25l\x1b[4h\x1b[2;3r\x1b[?6h\x1b(0\x1b[1;2;31m\x1b[1;3H");
    const Point before = rig.term.cursor().point;
    EXPECT_EQ(before, (Point{1, 2})) << "origin mode puts the cursor in the region";
    feed("\x1b[!p");
    EXPECT_FALSE(rig.term.modes().app_cursor);
    EXPECT_TRUE(rig.term.modes().mouse_click);
    EXPECT_TRUE(rig.term.modes().bracketed_paste);
    EXPECT_EQ(rig.term.cursor().point, before);
    EXPECT_NE(rig.term.cursor().shape, CursorShape::Hidden);
    // Plain ASCII over the cell, not inserted, in the plain pen; dim asked
    // for anew is dim.
    feed("\x1b[1;1Hq\x1b[2mr");
    const Cell q = rig.term.cell(0, 0);
    EXPECT_EQ(q.character, U'q');
    EXPECT_EQ(q.flags & (flags::bold | flags::dim), 0);
    EXPECT_EQ(q.foreground, CellColor::named(k_named_foreground));
    EXPECT_EQ(rig.term.cell(0, 1).flags & flags::dim, flags::dim);
    EXPECT_EQ(rig.term.line_text(0), "qrxxxxxx");
    // The whole screen scrolls and the saved cursor is home.
    feed("\x1b[4;1H\n\x1b" "8");
    EXPECT_EQ(rig.term.line_text(-1), "qrxxxxxx");
    EXPECT_EQ(rig.term.cursor().point, (Point{0, 0}));
  }
}

TEST(TerminalCore, ColumnModeClearsTheScreenResetsTheRegionAndHomesTheCursor) {
  for (const char* mode : {"\x1b[?3h", "\x1b[?3l"}) {
    SCOPED_TRACE(mode);
    CoreRig rig(4, 20);
    // A region of the first two lines, the cursor on the last.
    rig.feed("one\r\ntwo\r\nthree\r\nfour\x1b[1;2r\x1b[4;3H");
    rig.feed(mode);
    for (std::int32_t line = 0; line < 4; ++line)
      EXPECT_EQ(rig.term.line_text(line), "") << line;
    EXPECT_EQ(rig.term.cursor().point, (Point{0, 0}));
    EXPECT_EQ(rig.term.columns(), 20) << "the grid keeps the size of its element";
    // The whole screen scrolls again: a line feed on the last line pushes
    // the first into the scrollback.
    const std::size_t saved = rig.term.scrollback_size();
    rig.feed("top\x1b[4;1H\n");
    EXPECT_EQ(rig.term.scrollback_size(), saved + 1);
    EXPECT_EQ(rig.term.line_text(-1), "top");
  }
}

TEST(TerminalCore, DoubleWidthAndDoubleHeightLinesAreReported) {
  CoreRig rig(6, 20);
  rig.feed("\x1b#6wide\r\n\x1b#3top\r\n\x1b#4bottom\r\n\x1b#5normal\r\nplain");
  using Size = Term::LineSize;
  EXPECT_EQ(rig.term.line_size(0), Size::DoubleWidth);
  EXPECT_EQ(rig.term.line_size(1), Size::DoubleTop);
  EXPECT_EQ(rig.term.line_size(2), Size::DoubleBottom);
  EXPECT_EQ(rig.term.line_size(3), Size::Normal);
  EXPECT_EQ(rig.term.line_size(4), Size::Normal);
  EXPECT_EQ(rig.term.line_size(-1), Size::Normal);
  EXPECT_EQ(rig.term.line_size(99), Size::Normal);
  EXPECT_EQ(rig.term.line_text(0), "wide");
}

TEST(TerminalCore, BadInputNeverBreaksTheScreen) {
  CoreRig rig(4, 20);
  // Not UTF-8, then text.
  rig.feed("\xff\xfe\xc3(ok");
  EXPECT_NE(rig.term.line_text(0).find("ok"), std::string::npos);
  // 100,000 SGR parameters, then plain text.
  std::string sgr = "\x1b[";
  for (int i = 0; i < 100'000; ++i)
    sgr += i % 2 == 0 ? "1;" : "2;";
  sgr += "0m\r\nplain";
  rig.feed(sgr);
  EXPECT_EQ(rig.term.line_text(1), "plain");
  EXPECT_EQ(rig.term.cell(1, 0).flags & flags::dim, 0);
  // An OSC of 10 MB is dropped; what follows it prints.
  std::string osc = "\x1b]4;1;";
  osc.append(10u << 20, 'x');
  osc += "\x07\r\nafter";
  rig.feed(osc);
  EXPECT_EQ(rig.term.line_text(2), "after");
  // Huge CSI numbers.
  rig.feed("\x1b[99999999999999999999;99999999999999999999H\x1b[99999999999999999999Ax\x1b[?99999999999999h");
  rig.feed("\x1b[99999999999999999999t\x1b[38;5;99999999m\x1b[38;2;999;999;999my");
  // Resizes to the smallest and largest grids.
  rig.term.resize(1, 2);
  rig.feed("abcdef\r\n");
  rig.term.resize(1000, 1000);
  EXPECT_EQ(rig.term.screen_lines(), 1000);
  EXPECT_EQ(rig.term.columns(), 1000);
  rig.feed("\x1b[1000;1000Hz");
  EXPECT_EQ(rig.term.cell(999, 999).character, U'z');
  rig.term.resize(0, 0);
  EXPECT_EQ(rig.term.screen_lines(), 1);
}

// What the terminal wrote back to the program since the last call.
std::string written_back(CoreRig& rig) {
  std::string out;
  for (auto& write : rig.taken<event::PtyWrite>())
    out += write.text;
  rig.events.clear();
  return out;
}

// A status request (DECRQSS) for a setting that libvterm 0.1.4 does not
// know made it format its answer from memory it was never given, which the
// sanitizers end the program on; such a request is answered as not valid,
// without its own bytes, and the controls inside a device control string do
// nothing. The settings that libvterm knows are still answered by it.
TEST(TerminalCore, StatusRequestsAreAnsweredWithoutTheirOwnBytes) {
  struct RequestCase {
    const char* sent;
    const char* answer;
  };
  const RequestCase cases[] = {
      {"\x1bP$q\ntouch x\n\x1b\\", "\x1bP0$r\x1b\\"},
      {"\x1bP$qx\x1b\\", "\x1bP0$r\x1b\\"},
      {"\x1bP$q\x1b\\", "\x1bP0$r\x1b\\"},
      {"\x1bP$q\"p\x07", "\x1bP0$r\x1b\\"},
      // libvterm starts the string over a stray byte past ASCII as well.
      {"\x1b\xe1P$qq\x1b\\", "\x1bP0$r\x1b\\"},
      {"\x1b\x7fP$qq\x1b\\", "\x1bP0$r\x1b\\"},
      {"\x1bP$qr\x1b\\", "\x1bP1$r1;4r\x1b\\"},
      // A plain pen is the reset alone, and the cursor a steady block, as
      // xterm answers.
      {"\x1bP$qm\x1b\\", "\x1bP1$r0m\x1b\\"},
      {"\x1bP$q q\x1b\\", "\x1bP1$r2 q\x1b\\"},
      {"\x1bP$q\"q\x1b\\", "\x1bP1$r2\"q\x1b\\"},
      // A request longer than any setting is refused like any it does not
      // know, up to the end of the string.
      {"\x1bP$qmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm\x1b\\", "\x1bP0$r\x1b\\"},
      {"\x1bP$q                                                                  m\x07", "\x1bP0$r\x1b\\"},
      // Not a status request, and a request cut short by CAN or by another
      // sequence: no answer.
      {"\x1bP1;1|17/6162\x1b\\", ""},
      {"\x1bP$qm\x18", ""},
      {"\x1bP$qm\x1b[m", ""},
  };
  for (bool bytewise : {false, true}) {
    for (const RequestCase& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(std::string(c.sent)) + (bytewise ? " bytewise" : ""));
      CoreRig rig(4, 20);
      rig.feed("ab");
      bytewise ? rig.feed_bytewise(c.sent) : rig.feed(c.sent);
      EXPECT_EQ(written_back(rig), c.answer);
      EXPECT_EQ(rig.term.cursor().point, (Point{0, 2})) << "nothing inside the string moved the cursor";
      EXPECT_EQ(rig.term.line_text(0), "ab");
      EXPECT_EQ(rig.term.line_text(1), "");
      // What follows the string prints.
      rig.feed("\x1b\\cd");
      EXPECT_EQ(rig.term.line_text(0), "abcd");
    }
  }
}

// The answers that libvterm 0.1.4 gets wrong are given as xterm gives
// them: the pen's attributes after the reset that makes it whole, with dim
// and hidden named, the steady block that the cursor is until a program
// changes it, also after a full reset, the alternate screen with the saved
// cursor, which it does not know, and the mouse modes, which it kept
// through a full reset.
TEST(TerminalCore, StatusAnswersAreThoseOfXterm) {
  struct AnswerCase {
    const char* before;
    const char* request;
    const char* answer;
  };
  const AnswerCase cases[] = {
      {"\x1b[1;4m", "\x1bP$qm\x1b\\", "\x1bP1$r0;1;4m\x1b\\"},
      {"\x1b[2;8m", "\x1bP$qm\x1b\\", "\x1bP1$r0;2;8m\x1b\\"},
      {"\x1b[2m\x1b[12m", "\x1bP$qm\x1b\\", "\x1bP1$r0;2m\x1b\\"},
      {"\x1b[7;31;48;5;200m", "\x1bP$qm\x1b\\", "\x1bP1$r0;7;31;48:5:200m\x1b\\"},
      {"\x1b[1m\x1b[m", "\x1bP$qm\x1b\\", "\x1bP1$r0m\x1b\\"},
      {"", "\x1bP$q q\x1b\\", "\x1bP1$r2 q\x1b\\"},
      {"\x1b[5 q", "\x1bP$q q\x1b\\", "\x1bP1$r5 q\x1b\\"},
      {"\x1b[1 q\x1b" "c", "\x1bP$q q\x1b\\", "\x1bP1$r2 q\x1b\\"},
      {"", "\x1b[?1049$p", "\x1b[?1049;2$y"},
      {"\x1b[?1049h", "\x1b[?1049$p", "\x1b[?1049;1$y"},
      {"\x1b[?1049h\x1b[?1049l", "\x1b[?1049$p", "\x1b[?1049;2$y"},
      {"\x1b[?1003h\x1b[?1015h\x1b" "c", "\x1b[?1003$p\x1b[?1015$p", "\x1b[?1003;2$y\x1b[?1015;2$y"},
  };
  for (bool bytewise : {false, true}) {
    for (const AnswerCase& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(std::string(c.before) + c.request) + (bytewise ? " bytewise" : ""));
      CoreRig rig(4, 20);
      rig.feed(c.before);
      rig.events.clear();
      bytewise ? rig.feed_bytewise(c.request) : rig.feed(c.request);
      EXPECT_EQ(written_back(rig), c.answer);
    }
  }
}

// libvterm 0.1.4 sets or resets only the first mode of a list: each mode of
// a set or reset reaches it, in order, also with ANSI modes among them.
TEST(TerminalCore, EveryModeOfAListIsSetOrReset) {
  struct ListCase {
    const char* before;
    const char* sent;
    std::function<void(CoreRig&)> check;
  };
  const auto reversed = [](bool want) {
    return [want](CoreRig& rig) { EXPECT_EQ(rig.term.reverse_screen(), want); };
  };
  const ListCase cases[] = {
      {"\x1b[?5h", "\x1b[?3;5l",
       [](CoreRig& rig) {
         EXPECT_FALSE(rig.term.reverse_screen());
         EXPECT_EQ(rig.term.line_text(0), "") << "the column mode cleared the screen";
       }},
      {"\x1b[?5h", "\x1b[?6;5l", reversed(false)},
      {"\x1b[?5h\x1b[?1h", "\x1b[?1;5l",
       [](CoreRig& rig) {
         EXPECT_FALSE(rig.term.reverse_screen());
         EXPECT_FALSE(rig.term.modes().app_cursor);
       }},
      {"", "\x1b[?1;5h",
       [](CoreRig& rig) {
         EXPECT_TRUE(rig.term.reverse_screen());
         EXPECT_TRUE(rig.term.modes().app_cursor);
       }},
      {"", "\x1b[?12;1049h", [](CoreRig& rig) { EXPECT_TRUE(rig.term.modes().alt_screen); }},
      {"", "\x1b[?12;25l", [](CoreRig& rig) { EXPECT_EQ(rig.term.cursor().shape, CursorShape::Hidden); }},
      {"\x1b[?25l", "\x1b[?12;25h", [](CoreRig& rig) { EXPECT_NE(rig.term.cursor().shape, CursorShape::Hidden); }},
      {"", "\x1b[?1000;;1006;2004h",
       [](CoreRig& rig) {
         EXPECT_TRUE(rig.term.modes().mouse_click);
         EXPECT_TRUE(rig.term.modes().sgr_mouse);
         EXPECT_TRUE(rig.term.modes().bracketed_paste);
       }},
      // Origin mode, second in the list, homes the cursor to the region.
      {"\x1b[2;3r\x1b[4;4H", "\x1b[?7;6h", [](CoreRig& rig) { EXPECT_EQ(rig.term.cursor().point, (Point{1, 0})); }},
      // Insert mode (4), second in an ANSI list, pushes the text right.
      {"\x1b[2Kxyz\x1b[1;1H", "\x1b[20;4hA",
       [](CoreRig& rig) { EXPECT_EQ(rig.term.line_text(0), "Axyz"); }},
      {"\x1b[2Kxyz\x1b[4h\x1b[1;1H", "\x1b[20;4lA",
       [](CoreRig& rig) { EXPECT_EQ(rig.term.line_text(0), "Ayz"); }},
      // The alternate screen and back, in one list each way.
      {"keep", "\x1b[?1049;25h\x1b[?25;1049l",
       [](CoreRig& rig) {
         EXPECT_FALSE(rig.term.modes().alt_screen);
         EXPECT_EQ(rig.term.line_text(0), "keep");
       }},
  };
  for (bool bytewise : {false, true}) {
    for (const ListCase& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(std::string(c.sent)) + (bytewise ? " bytewise" : ""));
      CoreRig rig(4, 20);
      rig.feed("text\x1b[1;1H");
      rig.feed(c.before);
      bytewise ? rig.feed_bytewise(c.sent) : rig.feed(c.sent);
      c.check(rig);
    }
  }
}

// A cursor position report counts from the margins' top left corner in
// origin mode, as xterm and vttest have it.
TEST(TerminalCore, CursorReportsCountFromTheMarginsInOriginMode) {
  struct ReportCase {
    const char* sent;
    const char* answer;
  };
  const ReportCase cases[] = {
      {"\x1b[8;1H\x1b[6n", "\x1b[8;1R"},
      {"\x1b[4;20r\x1b[8;1H\x1b[6n", "\x1b[8;1R"},
      {"\x1b[4;20r\x1b[?6h\x1b[5;1H\x1b[6n", "\x1b[5;1R"},
      {"\x1b[4;20r\x1b[?6h\x1b[5;1H\x1b[?6n", "\x1b[?5;1R"},
      {"\x1b[4;20r\x1b[?6h\x1b[5;1H\x1b[?6l\x1b[6n", "\x1b[1;1R"},
      {"\x1b[?69h\x1b[5;30s\x1b[4;20r\x1b[?6h\x1b[2;3H\x1b[6n", "\x1b[2;3R"},
      {"\x1b[?69h\x1b[5;30s\x1b[4;20r\x1b[2;3H\x1b[6n", "\x1b[2;3R"},
      // The other status report is still libvterm's.
      {"\x1b[5n", "\x1b[0n"},
  };
  for (bool bytewise : {false, true}) {
    for (const ReportCase& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(std::string(c.sent)) + (bytewise ? " bytewise" : ""));
      CoreRig rig(24, 80);
      bytewise ? rig.feed_bytewise(c.sent) : rig.feed(c.sent);
      EXPECT_EQ(written_back(rig), c.answer);
    }
  }
}

// A line set to double width and back to single shows its whole text
// again, as xterm keeps the half that the double-width line cannot show;
// the cursor, the pen and the program's modes stay as they were. The kept
// half moves with its line when the screen scrolls, and goes with an erase.
TEST(TerminalCore, ALineBackToSingleWidthShowsItsWholeText) {
  std::string eighty;
  for (int i = 0; i < 8; ++i)
    eighty += "0123456789";
  for (bool bytewise : {false, true}) {
    SCOPED_TRACE(bytewise ? "bytewise" : "whole");
    CoreRig rig(6, 80);
    auto feed = [&](std::string_view text) { bytewise ? rig.feed_bytewise(text) : rig.feed(text); };
    feed("\x1b[1;1H\x1b[1;32;44m" + eighty + "\x1b[0m\x1b[1;1H\x1b#6");
    EXPECT_EQ(rig.term.line_size(0), Term::LineSize::DoubleWidth);
    EXPECT_EQ(rig.term.line_text(0), eighty.substr(0, 40));
    feed("\x1b[31m\x1b[4h\x1b[1;5H\x1b#5");
    EXPECT_EQ(rig.term.line_size(0), Term::LineSize::Normal);
    EXPECT_EQ(rig.term.line_text(0), eighty);
    const Cell kept = rig.term.cell(0, 70);
    EXPECT_EQ(kept.flags & flags::bold, flags::bold);
    EXPECT_EQ(kept.foreground, CellColor::named(2));
    EXPECT_EQ(kept.background, CellColor::named(4));
    EXPECT_EQ(rig.term.cursor().point, (Point{0, 4}));
    // The program's pen and insert mode apply to what it prints next.
    feed("Z");
    EXPECT_EQ(rig.term.line_text(0), eighty.substr(0, 4) + "Z" + eighty.substr(4, 75));
    EXPECT_EQ(rig.term.cell(0, 4).foreground, CellColor::named(1));
    EXPECT_EQ(rig.term.cell(0, 4).flags & flags::bold, 0);

    // In origin mode, and after the screen scrolled the line up one row.
    feed("\x1b[4l\x1b[3;1H" + eighty + "\x1b[3;1H\x1b#6\x1b[6;1H\n\x1b[2;6r\x1b[?6h\x1b[1;1H\x1b#5");
    EXPECT_EQ(rig.term.line_text(1), eighty);
    EXPECT_EQ(rig.term.cursor().point, (Point{1, 0}));
    feed("\x1b[?6l\x1b[r");

    // A pen of every attribute and true colours comes back whole (written
    // back in one sequence it held more parameters than libvterm keeps).
    feed("\x1b[4;1H" + eighty + "\x1b[4;1H\x1b#6\x1b[1;3;4;5;7;9;38;2;1;2;3;48;2;4;5;6m\x1b[4;3H\x1b#5W");
    EXPECT_EQ(rig.term.line_text(3), eighty.substr(0, 2) + "W" + eighty.substr(3));
    EXPECT_EQ(rig.term.cell(3, 2).foreground, CellColor::from_rgb(Rgb{1, 2, 3}));
    EXPECT_EQ(rig.term.cursor().point, (Point{3, 3}));
    feed("\x1b[m");

    // An erased line keeps nothing aside.
    feed("\x1b[5;1H" + eighty + "\x1b[5;1H\x1b#6\x1b[2K\x1b#5");
    EXPECT_EQ(rig.term.line_text(4), "");
    // A full reset forgets every kept half.
    feed("\x1b[6;1H" + eighty + "\x1b[6;1H\x1b#6\x1b" "c\x1b[6;1H\x1b#6\x1b#5");
    EXPECT_EQ(rig.term.line_text(5), "");
  }
}

// The tertiary device attributes (CSI = c) are answered with a unit id of
// zeros, as xterm does; application program commands, privacy messages
// and start-of-string strings are swallowed whole, however long; a
// reversed screen is reported, and a full reset ends it.
TEST(TerminalCore, TertiaryAttributesStringsToSwallowAndTheReversedScreen) {
  for (bool bytewise : {false, true}) {
    SCOPED_TRACE(bytewise ? "bytewise" : "whole");
    CoreRig rig(4, 20);
    auto feed = [&](std::string_view text) { bytewise ? rig.feed_bytewise(text) : rig.feed(text); };
    feed("\x1b[=c");
    EXPECT_EQ(written_back(rig), "\x1bP!|00000000\x1b\\");
    feed("\x1b[=0c");
    EXPECT_EQ(written_back(rig), "\x1bP!|00000000\x1b\\");
    feed("a\x1b_payload\x1b\\b\x1b^private\x1b\\c\x1bXstring\x07" "d\x1b_cut\x1b[31me");
    EXPECT_EQ(rig.term.line_text(0), "abcde");
    EXPECT_EQ(rig.term.cell(0, 4).foreground, CellColor::named(1));
    EXPECT_EQ(written_back(rig), "");
    feed("\x1b[?5h");
    EXPECT_TRUE(rig.term.reverse_screen());
    feed("\x1b" "c");
    EXPECT_FALSE(rig.term.reverse_screen());
  }
  CoreRig rig(4, 20);
  std::string flood = "\x1b_";
  flood.append(20u << 20, 'x');
  for (int i = 0; i < 1000; ++i)
    flood += "\r\n";
  flood += "\x1b\\after";
  rig.feed(flood);
  EXPECT_EQ(rig.term.scrollback_size(), 0u);
  EXPECT_EQ(rig.term.line_text(0), "after");
}

// Bytes fed in one read to a 3 × 19 grid, and the text of its first two
// lines after them.
struct TwoLines {
  const char* sent;
  const char* first;
  const char* second;
};

void expect_first_two_lines(std::span<const TwoLines> cases) {
  for (const TwoLines& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.sent)));
    CoreRig rig(3, 19);
    rig.feed(c.sent);
    EXPECT_EQ(rig.term.line_text(0), c.first);
    EXPECT_EQ(rig.term.line_text(1), c.second);
  }
}

// An escape sequence ends at its final byte whatever intermediates came
// before it, as in xterm: libvterm 0.1.4 began a device control string, a
// control sequence or an operating system command at P, [ or ] after them,
// so that a status request was answered where xterm prints text.
TEST(TerminalCore, AnEscapeSequenceEndsAtItsFinalByteWhateverItsIntermediates) {
  const TwoLines cases[] = {
      {"\x1b+P$qm\x1b\\", "$qm", ""},
      {"\x1b([31mx", "31mx", ""},
      {"\x1b#]2;title\x07z", "2;titlez", ""},
      {"\x1b(0q\x1b(Bq", "\xe2\x94\x80q", ""},
  };
  for (const TwoLines& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.sent)));
    for (bool bytewise : {false, true}) {
      CoreRig rig(3, 19);
      bytewise ? rig.feed_bytewise(c.sent) : rig.feed(c.sent);
      EXPECT_EQ(rig.term.line_text(0), c.first);
      EXPECT_EQ(written_back(rig), "");
      EXPECT_TRUE(rig.taken<event::Title>().empty());
      EXPECT_EQ(rig.term.cell(0, 0).foreground, CellColor::named(k_named_foreground));
    }
  }
}

// A repeat (REP, CSI b) of the last character, ASCII or not, up to the
// line's end; before anything was printed, after a full reset, or after a
// character that libvterm 0.1.4 takes for one of no width, that library
// loops for ever, so such a repeat does nothing.
TEST(TerminalCore, ARepeatRepeatsTheLastCharacterAndNeverHangs) {
  const TwoLines cases[] = {
      {"\x1b[5b", "", ""},
      {"ab\x1b[3b", "abbbb", ""},
      {"a\r\n\x1b[2b", "a", "aa"},
      {"\xe2\x80\x8b\x1b[4bz", "z", ""},
      {"x\xcc\x81\x1b[2b", "x\xcc\x81", ""},
      {"-\x1b[30b", "-------------------", ""},
      {"\xc3\xa9\x1b[2b", "\xc3\xa9\xc3\xa9\xc3\xa9", ""},
      {"\xe6\xbc\xa2\x1b[2b", "\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2", ""},
      {"\xc3\xa9\r\n\x1b[2b", "\xc3\xa9", "\xc3\xa9\xc3\xa9"},
      {"\xe2\x94\x80\x1b[30b",
       "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
       "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
       "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80",
       ""},
      {"aaaaaaaaaaaaaaaaaa\xc3\xa9\x1b[3b", "aaaaaaaaaaaaaaaaaa\xc3\xa9", ""},
      {"\xc3\xa9\x1b" "c\x1b[5b", "", ""},
      {"a\x1b" "c\x1b[5bz", "z", ""},
      {"\xc3\x1b[2b", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", ""},
      {"\x1bN\x0f\x1b[3b", "", ""},
      {"\xd4\x8f\x7f\x1b[b", "\xd4\x8f\xd4\x8f", ""},
  };
  expect_first_two_lines(cases);
}

// A resize sets the margins to the whole screen, as xterm does: libvterm
// 0.1.4 kept a region below the smaller grid and scrolled memory it does
// not own there. The cursor stays where it was.
TEST(TerminalCore, AResizeSetsTheMarginsToTheWholeScreen) {
  CoreRig rig(24, 80);
  rig.feed("top\x1b[20;24r\x1b[?69h\x1b[10;70s\x1b[?6h\x1b[5;3H");
  rig.term.resize(13, 60);
  EXPECT_EQ(rig.term.cursor().point, (Point{12, 11}));
  const std::size_t saved = rig.term.scrollback_size();
  rig.feed("\x1b[13;1H\nx");
  EXPECT_EQ(rig.term.line_text(12), "x");
  EXPECT_EQ(rig.term.scrollback_size(), saved + 1) << "the whole screen scrolled";
  rig.feed("\x1b[1;1H");
  EXPECT_EQ(rig.term.cursor().point, (Point{0, 0})) << "origin mode counts from the screen's corner again";
}

// Output of a program, real control sequences among random bytes (from a
// seeded fuzz run), that took libvterm 0.1.4 out of its screen: the whole
// of it, and its first half twice to one terminal, each followed by the
// full reset that a program that printed it ends with. The grid stays
// whole, the cursor inside it, on grids of several sizes.
TEST(TerminalCore, OutputOfASeededFuzzRunLeavesTheGridWhole) {
  const std::filesystem::path seeds(TAVROLITH_TERMINAL_SEEDS);
  const std::string whole = desktop::testing::read_bytes(seeds / "terminal-output-crash.bin");
  const std::string half = desktop::testing::read_bytes(seeds / "terminal-output-crash-half.bin");
  ASSERT_GT(whole.size(), 24'000u);
  ASSERT_TRUE(whole.starts_with(half));
  struct Grid {
    std::uint16_t lines;
    std::uint16_t columns;
  };
  for (const Grid grid : {Grid{24, 80}, Grid{13, 40}, Grid{50, 200}}) {
    for (const std::vector<std::string_view>& passes :
         {std::vector<std::string_view>{whole}, std::vector<std::string_view>{half, half}}) {
      SCOPED_TRACE(std::to_string(grid.lines) + " x " + std::to_string(grid.columns) + ", " +
                   std::to_string(passes.size()) + " pass(es)");
      CoreRig rig(grid.lines, grid.columns);
      for (std::string_view output : passes) {
        // In the writes of 900 bytes that a program makes.
        for (std::size_t at = 0; at < output.size(); at += 900)
          rig.feed(output.substr(at, 900));
        rig.feed("\x1b" "c");
        EXPECT_EQ(rig.term.cursor().point, (Point{0, 0}));
      }
      std::size_t cells = 0;
      rig.term.visible_cells([&](const Cell& cell) {
        EXPECT_LT(cell.point.column, grid.columns);
        ++cells;
      });
      EXPECT_EQ(cells, std::size_t{grid.lines} * grid.columns);
      rig.feed("after");
      EXPECT_EQ(rig.term.line_text(0), "after");
    }
  }
}

// The ways that libvterm 0.1.4 had to a cursor or a rectangle outside the
// grid, each mended where it begins: a C1 control written as a character
// (which it prints with a width of -1, moving the cursor back past the
// left edge, where insert mode then scrolls), a cursor restored after the
// grid became smaller, a repeat of a wide glyph whose right half falls past
// the line, a wide character of the scrollback cut in two by a narrower
// grid, a grid of one column, and the saved cursor that a full reset kept.
TEST(TerminalCore, NothingTakesTheCursorOrTheScreenOutsideTheGrid) {
  struct Size {
    std::uint16_t lines;
    std::uint16_t columns;
  };
  struct OutsideCase {
    Size grid;
    const char* before;
    std::optional<Size> resized;
    const char* after;
    const char* first_line;
    Point cursor;
  };
  const std::string wide = "\xe4\xb8\xad";
  std::string wide_row;
  for (int i = 0; i < 47; ++i)
    wide_row += wide;
  const OutsideCase cases[] = {
      {{4, 20}, "\x1b[4h\xc2\x9bV", std::nullopt, "", "V", {0, 1}},
      {{4, 20}, "a\xc2\x85\xc2\x80\xc2\x9f" "b", std::nullopt, "", "ab", {0, 2}},
      {{4, 20}, "\x1b[4h\x1b[?6h\xcc\x81\x1b[@\xc2\x9b\xccV", std::nullopt, "", "\xef\xbf\xbdV \xcc\x81", {0, 2}},
      {{20, 40}, "\x1b[20;40H\x1b" "7", Size{5, 10}, "\x1b" "8\x1b[1Jx", "", {4, 9}},
      {{20, 40}, "\x1b[20;40H\x1b" "7", Size{5, 10}, "\x1b" "8\x1b#6\x1b[4hy", "", {4, 4}},
      {{15, 95}, wide.c_str(), std::nullopt, "\x1b[83b", wide_row.c_str(), {0, 94}},
      {{21, 78}, "", std::nullopt, "\x1b[;78H\xf0\x9f\x98\x80\x1b[;78H\x1b[;9b", "", {0, 77}},
      {{2, 10}, "a\xe4\xb8\xad\r\n\r\n", Size{4, 2}, "", "a", {2, 0}},
      {{3, 1}, "\xe4\xb8\xad\xe4\xb8\xad", std::nullopt, "", "\xe4\xb8\xad", {1, 0}},
      {{10, 20}, "\x1b[3;6r\x1b[?6h\x1b[2;5H\x1b" "7\x1b" "c", std::nullopt, "\x1b" "8z", "z", {0, 1}},
  };
  for (const OutsideCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.before) + "|" + c.after));
    for (bool bytewise : {false, true}) {
      CoreRig rig(c.grid.lines, c.grid.columns);
      bytewise ? rig.feed_bytewise(c.before) : rig.feed(c.before);
      if (c.resized)
        rig.term.resize(c.resized->lines, c.resized->columns);
      bytewise ? rig.feed_bytewise(c.after) : rig.feed(c.after);
      EXPECT_EQ(rig.term.line_text(0), c.first_line) << (bytewise ? "bytewise" : "whole");
      EXPECT_EQ(rig.term.cursor().point, c.cursor) << (bytewise ? "bytewise" : "whole");
    }
  }
}

// A character broken off by a control, or a byte that continues none, is
// drawn as one replacement character where it stands, as xterm draws it:
// libvterm 0.1.4 kept its first bytes and drew the replacement after the
// control, or not at all.
TEST(TerminalCore, ABrokenCharacterIsReplacedWhereItStands) {
  const TwoLines cases[] = {
      {"x\xc3\r\nA", "x\xef\xbf\xbd", "A"},
      {"\xc3\x1b[mA", "\xef\xbf\xbd" "A", ""},
      {"\xe6\xbc\x1b[1mA", "\xef\xbf\xbd" "A", ""},
      {"\xe6\xbc" "A", "\xef\xbf\xbd" "A", ""},
      {"\xe6\xbc\xc3\xa9", "\xef\xbf\xbd\xc3\xa9", ""},
      {"\x80\x80" "A", "\xef\xbf\xbd\xef\xbf\xbd" "A", ""},
      {"\xff\n" "A", "\xef\xbf\xbd", " A"},
      {"\xc3\xa9\xe2\x94\r\n", "\xc3\xa9\xef\xbf\xbd", ""},
  };
  expect_first_two_lines(cases);
}

// A control sequence ends where libvterm ends it, at a leader byte after
// its parameters or a parameter byte after its intermediates; what follows
// is text, and no mode or pen changes.
TEST(TerminalCore, AMalformedControlSequenceEndsWhereLibvtermEndsIt) {
  struct EndCase {
    const char* sent;
    const char* shown;
  };
  const EndCase cases[] = {
      {"\x1b[?1;2?1hX", "1hX"},   {"\x1b[?1;?1hX", "1hX"}, {"\x1b[1$2004hX", "004hX"},
      {"\x1b[?2004 ;1hX", "1hX"}, {"\x1b[1 :2mX", "2mX"},  {"\x1b[8;1?2mX", "2mX"},
      {"\x1b[??1hX", "X"},
      {"\x1b[?1\xc3\xa9hX", "\xef\xbf\xbdhX"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.sent)));
    for (bool bytewise : {false, true}) {
      CoreRig rig(3, 19);
      bytewise ? rig.feed_bytewise(c.sent) : rig.feed(c.sent);
      EXPECT_EQ(rig.term.line_text(0), c.shown);
      EXPECT_EQ(rig.term.modes(), Modes{});
      EXPECT_EQ(rig.term.cell(0, 0).flags, 0) << "a plain pen";
    }
  }
}

// The line-drawing set draws the ASCII after a character that is not
// ASCII in the same read too (libvterm 0.1.4 read a read's text in the set
// its first character picked).
TEST(TerminalCore, TheLineDrawingSetHoldsAfterACharacterThatIsNotAscii) {
  for (const char* sent : {"\x1b(0q\xc3\xa9qx", "\x1b(0\xc3\xa9qx", "\x1b(0q\xef\xbf\xbdqx"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(sent)));
    for (bool bytewise : {false, true}) {
      CoreRig rig(3, 19);
      bytewise ? rig.feed_bytewise(sent) : rig.feed(sent);
      const std::string text = rig.term.line_text(0);
      EXPECT_TRUE(text.ends_with("\xe2\x94\x80\xe2\x94\x82")) << text << (bytewise ? " bytewise" : "");
      EXPECT_EQ(text.find('q'), std::string::npos) << text;
    }
  }
}

// A combining mark stays on the character before it wherever the reads cut
// the text, also in a line's last column, where the cursor waits on the
// character to wrap (libvterm 0.1.4 dropped a mark written apart there).
TEST(TerminalCore, AMarkJoinsItsCharacterWhereverTheReadsCutThem) {
  struct MarkCase {
    std::uint16_t columns;
    const char* sent;
    const char* first;
    const char* second;
  };
  const MarkCase cases[] = {
      {5, "abcdO\xcc\x81", "abcdO\xcc\x81", ""},
      {5, "abO\xcc\x81z", "abO\xcc\x81z", ""},
      {5, "abcd\xc3\xa9\xcc\x81\xcc\x88", "abcd\xc3\xa9\xcc\x81\xcc\x88", ""},
      {5, "abc\xe4\xb8\xad\xcc\x81", "abc\xe4\xb8\xad\xcc\x81", ""},
      {5, "abcdO\xcc\x81xy", "abcdO\xcc\x81", "xy"},
      {5, "abcdO\xcc\x81\xc3\xa9", "abcdO\xcc\x81", "\xc3\xa9"},
      {5, "\x1b[?7labcdef\xcc\x81", "abcdf\xcc\x81", ""},
      {3, "\xd4\x8f\xffO\xcd\x8a\x01", "\xd4\x8f\xef\xbf\xbdO\xcd\x8a", ""},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.sent)));
    const std::string_view sent = c.sent;
    for (std::size_t cut = 0; cut < sent.size(); ++cut) {
      CoreRig rig(3, c.columns);
      rig.feed(sent.substr(0, cut));
      rig.feed(sent.substr(cut));
      EXPECT_EQ(rig.term.line_text(0), c.first) << "cut at " << cut;
      EXPECT_EQ(rig.term.line_text(1), c.second) << "cut at " << cut;
    }
  }
}

// A wide character whose half was erased, overwritten or shifted away reads
// as a blank, as xterm blanks it, where libvterm 0.1.4 kept its other half
// and the grid drew the whole glyph over the character beside it; a letter
// written over a left half stands alone, the right half beside it blank.
// The screen and the scrollback read alike.
TEST(TerminalCore, AWideCharacterCutInHalfReadsAsBlank) {
  struct HalfCase {
    const char* edit;
    const char* line;
    // The columns that hold a whole wide character afterwards.
    std::vector<std::uint32_t> wide;
  };
  // "漢字漢字" fills columns 0 to 7; the cursor waits in column 8.
  const HalfCase cases[] = {
      {"", "\u6f22\u5b57\u6f22\u5b57", {0, 2, 4, 6}},
      {"\x1b[3D\x1b[X", "\u6f22\u5b57  \u5b57", {0, 2, 6}},
      {"\x1b[5D\x1b[@", "\u6f22   \u6f22\u5b57", {0, 5, 7}},
      {"\x1b[5D\x1b[P", "\u6f22 \u6f22\u5b57", {0, 3, 5}},
      {"\x1b[5Da", "\u6f22 a\u6f22\u5b57", {0, 4, 6}},
      {"\x1b[6Da", "\u6f22a \u6f22\u5b57", {0, 4, 6}},
      {"\x1b[5D\x1b[1K", "    \u6f22\u5b57", {4, 6}},
  };
  for (const HalfCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.edit)));
    CoreRig rig(3, 12);
    rig.feed("\u6f22\u5b57\u6f22\u5b57");
    rig.feed(c.edit);
    const auto check = [&](std::int32_t line) {
      EXPECT_EQ(rig.term.line_text(line), c.line);
      for (std::uint32_t column = 0; column < 12; ++column) {
        const Cell cell = rig.term.cell(line, column);
        const bool wide = std::find(c.wide.begin(), c.wide.end(), column) != c.wide.end();
        EXPECT_EQ((cell.flags & flags::wide) != 0, wide) << "column " << column;
        const bool right_half = column > 0 && std::find(c.wide.begin(), c.wide.end(), column - 1) != c.wide.end();
        EXPECT_EQ((cell.flags & flags::wide_spacer) != 0, right_half) << "column " << column;
      }
    };
    check(0);
    rig.feed("\r\n\r\n\r\n");
    ASSERT_EQ(rig.term.scrollback_size(), 1u);
    check(-1);
  }
}

TEST(TerminalCore, SequencesCutAtEveryByteParseAlike) {
  const std::string stream =
      "\x1b[1;31mred\x1b[0m \x1b[38;2;10;20;30mrgb\x1b[2mdim\x1b[22m\xe4\xb8\r\n\x1b]4;1;#123456\x07\xe4\xb8\xad\xcc\x81"
      "\x1b[?2004h\x1b[4:3mcurly\x1b[0m\x1b]2;t\x1b\\end\xc8\xa8\x1b[2b\xd8\x8f!";
  CoreRig whole(4, 30);
  whole.feed(stream);
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    CoreRig split(4, 30);
    split.feed(std::string_view(stream).substr(0, cut));
    split.feed(std::string_view(stream).substr(cut));
    for (std::int32_t line = 0; line < 2; ++line) {
      for (std::uint32_t column = 0; column < 30; ++column) {
        Cell a = whole.term.cell(line, column);
        Cell b = split.term.cell(line, column);
        ASSERT_EQ(a.character, b.character) << "cut at " << cut;
        ASSERT_EQ(a.flags, b.flags) << "cut at " << cut << " column " << column;
        ASSERT_EQ(a.foreground, b.foreground) << "cut at " << cut;
      }
    }
    ASSERT_EQ(split.term.modes(), whole.term.modes()) << "cut at " << cut;
    ASSERT_EQ(split.term.color_override(1), whole.term.color_override(1)) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace desktop::terminal::core

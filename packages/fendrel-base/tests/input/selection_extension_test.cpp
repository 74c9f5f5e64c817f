// Selections that grow and shrink from their anchors (the selection
// actions, the pointer's extension, a range selected by the program) and
// cursors added above or below or by a column drag, over a hand-built last
// frame of the test text system's glyphs.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/test_text_system.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel_base/input/base/state.h"
#include "input_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::Bounds;
using fendrel::ByteRange;
using fendrel::Pixels;
using fendrel::px;
using fendrel::SharedString;
using fendrel::Window;
using input_testing::InputHarness;

// The origin is at zero, so positions inside the input and inside the window are the same numbers.
// The width also serves as the alignment width of the painted frame.
constexpr Bounds<Pixels> k_sx_bounds{{px(0), px(0)}, {px(400), px(400)}};

// Shapes one-row lines with the test text system's glyphs.
class SxShaper {
 public:
  LineLayout line(std::string_view row) {
    // The run's length is counted in bytes and covers the whole row, including both bytes of a
    // character such as é.
    const fendrel::TextRun run{row.size(), fendrel::Font{SharedString("Test Sans"), {}, {}, {}, {}},
                               fendrel::Hsla::black(), std::nullopt, std::nullopt, std::nullopt};
    // An empty row gets no run at all instead of one of length zero. The span points at the local
    // run above, which must stay alive until the row is shaped.
    std::span<const fendrel::TextRun> runs(&run, row.empty() ? 0 : 1);
    std::vector<fendrel::ShapedLine> rows;
    rows.push_back(m_window.shape_line(SharedString(row), px(16), runs, std::nullopt));
    return LineLayout{}.with_lines(std::move(rows));
  }

 private:
  // The order of these three members matters: each is built from the one before it, and C++
  // initialises members in the order they are declared.
  std::shared_ptr<fendrel::testing::TestTextSystem> m_platform = std::make_shared<fendrel::testing::TestTextSystem>();
  std::shared_ptr<fendrel::TextSystem> m_system = fendrel::TextSystem::create(m_platform);
  fendrel::WindowTextSystem m_window{m_system};
};

// A last frame that lays out every buffer line the display map shows, or
// only its first `rows` lines.
template <class M>
void sx_paint(InputHarness<M>& input, SxShaper& shaper, std::size_t rows = SIZE_MAX) {
  // Stands in for a paint: it fills a LastLayout by hand and gives it to the state. Tests that
  // move vertically or measure a column call it after setting the text and any fold, since the
  // frame is a snapshot and does not follow later changes.
  input.run([&](auto& s, Window&, auto& cx) {
    auto lines = std::make_shared<std::vector<LineLayout>>();
    LastLayout last;
    for (std::size_t row = 0; row < std::min(rows, s.text().line_count()); ++row) {
      // A folded line adds nothing to any of the three lists, so entry i of lines, line_starts and
      // visible_rows still describes the same buffer line.
      if (!s.display_map().buffer_line_to_display_row_range(row))
        continue;
      const std::size_t start = s.text().line_start(row);
      // The 1 taken off leaves out the line feed. In "abcdef\nabcdef" the second line starts at 7,
      // so the first is laid out as 0..6. The last line has no line feed and runs to the end of
      // the text.
      const std::size_t end = row + 1 < s.text().line_count() ? s.text().line_start(row + 1) - 1 : s.text().len();
      lines->push_back(shaper.line(s.text().text_in(start, end)));
      last.line_starts.push_back(start);
      last.visible_rows.push_back(row);
    }
    last.line_height = px(20);
    last.space_width = px(10);
    last.alignment_width = k_sx_bounds.size.width;
    last.lines = std::move(lines);
    s.set_last_layout(std::move(last), k_sx_bounds);
    s.set_input_bounds(k_sx_bounds, cx);
  });
}

using SxCarets = std::vector<std::pair<std::size_t, std::size_t>>;

// Takes the reversed flag before the id, the other way round from the harness function, so
// sx_sel(4, 4, false, 7) is a caret with id 7. The id defaults to 0, and tests with several
// selections number them.
CursorSelection sx_sel(std::size_t start, std::size_t end, bool reversed = false, std::size_t id = 0) {
  return input_testing::cursor_selection(start, end, id, reversed);
}

// Folds buffer lines `first`..`last` of a code editor (the lines between
// them hidden).
void sx_fold(InputHarness<EditorMode>& editor, std::uint64_t first, std::uint64_t last) {
  editor.run([&](auto& s, Window&, auto&) {
    s.display_map().fold_map().set_candidates({FoldRange::make(first, last)});
    s.display_map().fold_map().set_folded(first, true);
    s.display_map().refresh_folds();
  });
}

// Up to ten lines are all 6 bytes long plus a line feed, so line n starts at 7 * n. There is no
// line feed after the last line, and a count of 0 gives an empty text.
std::string sx_numbered_lines(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
  return out;
}

InlineToken sx_token(std::string_view text) { return InlineToken(std::string("file:") + std::string(text), text); }

// ---------------------------------------------------------------------------
// The selection actions

TEST(InputSelectionExtension, ASelectionShrinksToItsAnchorThenTurnsRound) {
  InputHarness<TextareaMode> area;
  area.set_text("abcdefgh");
  area.select({sx_sel(2, 5)});
  // The anchor is 2 and the head starts at 5. Three steps bring the head down to the anchor,
  // leaving a caret; the fourth takes it to 1, and there the range becomes 1..2 with the reversed
  // flag set.
  const std::vector<CursorSelection> expected = {sx_sel(2, 4), sx_sel(2, 3), sx_sel(2, 2), sx_sel(1, 2, true)};
  for (const CursorSelection& want : expected) {
    // One step per expected entry, each going on from the selection the last one left, so the
    // order of the list matters.
    area.run([](auto& s, Window&, auto& cx) { s.select_left(cx); });
    const CursorSelection& got = area.state().selections().primary();
    EXPECT_EQ(std::tuple(got.start, got.end, got.reversed), std::tuple(want.start, want.end, want.reversed));
  }
  EXPECT_TRUE(area.state().history().merge_blocked()) << "the next edit starts an undo step of its own";

  // At the edges of the text the actions stay put and are not handed on.
  area.select({sx_sel(0, 0)});
  area.run([](auto& s, Window&, auto& cx) { s.select_left(cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{0, 0}}));
  area.select({sx_sel(8, 8)});
  area.run([](auto& s, Window&, auto& cx) { s.select_right(cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{8, 8}}));
}

TEST(InputSelectionExtension, CrLfPairsAndTokensAreSelectedWhole) {
  struct Case {
    const char* text;
    std::optional<ByteRange> token;
    std::size_t caret;
    bool right;
    std::pair<std::size_t, std::size_t> expected;
    const char* what;
  };
  const Case cases[] = {
      {"ab\r\ncd", std::nullopt, 4, false, {2, 4}, "left from after the LF takes the CR too"},
      {"ab\r\ncd", std::nullopt, 2, true, {2, 4}, "right from before the CR takes the LF too"},
      {"a @tok b", ByteRange{2, 6}, 6, false, {2, 6}, "left from a token's end takes the token"},
      {"a @tok b", ByteRange{2, 6}, 2, true, {2, 6}, "right from a token's start takes the token"},
  };
  for (const Case& c : cases) {
    InputHarness<TextareaMode> area;
    area.set_text(c.text);
    // The token comes after the text and is installed over the same text, so its byte range fits
    // what the input already holds.
    if (c.token)
      area.run([&](auto& s, Window&, auto& cx) {
        s.install_tokens(InputContent{SharedString(c.text), {{sx_token("@tok"), *c.token}}}, cx);
      });
    area.select({sx_sel(c.caret, c.caret)});
    // The caret is the anchor in both directions; one step must cross the whole pair or token,
    // giving 2..4 for CR LF and 2..6 for the token.
    area.run([&](auto& s, Window&, auto& cx) { c.right ? s.select_right(cx) : s.select_left(cx); });
    EXPECT_EQ(area.carets(), (SxCarets{c.expected}))
        << c.what;
  }

  // The end of a line that ends in CR LF lies before the CR.
  InputHarness<TextareaMode> area;
  area.set_text("abc\r\ndef");
  area.select({sx_sel(1, 1)});
  area.run([](auto& s, Window&, auto& cx) { s.select_to_end_of_line(cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{1, 3}}));
  EXPECT_TRUE(area.state().cursor_affinity()) << "the end of a line keeps the caret on its row";
  // The head leaves the end of the line at 3 for its start at 0, on the other side of the anchor
  // at 1, and the affinity set by the step before must be cleared.
  area.run([](auto& s, Window&, auto& cx) { s.select_to_start_of_line(cx); });
  EXPECT_FALSE(area.state().cursor_affinity());
}

TEST(InputSelectionExtension, LeftAndRightStepOverAFold) {
  InputHarness<EditorMode> editor;
  editor.set_text(sx_numbered_lines(10));
  sx_fold(editor, 2, 7);  // rows 3 to 6 hidden
  const std::size_t end_of_2 = editor.state().text().line_start(3) - 1;
  const std::size_t start_of_7 = editor.state().text().line_start(7);

  editor.select({sx_sel(start_of_7, start_of_7)});
  editor.run([](auto& s, Window&, auto& cx) { s.select_left(cx); });
  const CursorSelection back = editor.state().selections().primary();
  // One step left goes from 49 to 20, so the selection holds the hidden lines as well. The step
  // right below covers the same range with the head at the other end.
  EXPECT_EQ(std::tuple(back.start, back.end, back.reversed), std::tuple(end_of_2, start_of_7, true));

  editor.select({sx_sel(end_of_2, end_of_2)});
  editor.run([](auto& s, Window&, auto& cx) { s.select_right(cx); });
  const CursorSelection forth = editor.state().selections().primary();
  EXPECT_EQ(std::tuple(forth.start, forth.end, forth.reversed), std::tuple(end_of_2, start_of_7, false));
}

TEST(InputSelectionExtension, SelectingUpToTheStartKeepsTheColumnForTheWayBack) {
  SxShaper shaper;
  InputHarness<TextareaMode> area;
  area.set_text("abcdef\nabcdef\nabcdef");
  sx_paint(area, shaper);
  // The three rows start at 0, 7 and 14, so offset 3 is column 3 of the first row. It stays the
  // anchor through the following steps while the head moves.
  area.select({sx_sel(3, 3)});
  area.run([](auto& s, Window&, auto& cx) { s.select_up(cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{0, 3}}))
      << "from the first row: to the start of the text";
  EXPECT_TRUE(area.state().selections().primary().reversed);
  area.run([](auto& s, Window&, auto& cx) { s.select_up(cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{0, 3}}))
      << "a second press changes nothing";
  // The head stands at offset 0, yet it goes to 7 + 3 = 10, because the column kept from the start
  // is used and not the head's present column.
  area.run([](auto& s, Window&, auto& cx) { s.select_down(cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{3, 10}}))
      << "back down on the second row at column 3, not at its start";

  area.select({sx_sel(17, 17)});
  area.run([](auto& s, Window&, auto& cx) { s.select_down(cx); });
  // The first step already takes the head from 17 to the end at 20; the second has nothing left to
  // select and must leave the range as it is.
  area.run([](auto& s, Window&, auto& cx) { s.select_down(cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{17, 20}}))
      << "from the last row: to the end of the text";

  // Before the first paint a vertical selection has nowhere to go.
  InputHarness<TextareaMode> unpainted;
  unpainted.set_text("abc\ndef");
  unpainted.select({sx_sel(1, 1)});
  unpainted.run([](auto& s, Window&, auto& cx) { s.select_down(cx); });
  EXPECT_EQ(unpainted.carets(), (SxCarets{{1, 1}}));
  // The step must not leave a column behind either, since there was no frame to measure one in.
  EXPECT_EQ(unpainted.state().selections().primary().preferred_column, std::nullopt);
}

TEST(InputSelectionExtension, OtherSelectionsMeasureTheNewHeadOnlyWhereItWasLaidOut) {
  SxShaper shaper;
  InputHarness<TextareaMode> area;
  area.set_text("abcdef\nabcdef");
  sx_paint(area, shaper);
  area.run([](auto& s, Window&, auto&) {
    CursorSelection caret = input_testing::cursor_selection(2, 2);
    // A made-up column that fits no place in this text, so a value left over from before the step
    // cannot pass for a measured one.
    caret.preferred_column = PreferredColumn{999, 40};
    s.set_selections(Selections({caret}));
  });
  area.run([](auto& s, Window&, auto& cx) { s.select_right(cx); });
  const std::optional<PreferredColumn> measured = area.state().selections().primary().preferred_column;
  ASSERT_TRUE(measured.has_value()) << "a horizontal step replaces the kept column";
  // The head moved from 2 to 3, and the column is that of the head, not of the anchor. The x is
  // checked just for lying between 0 and the made-up 999, so the test does not depend on glyph
  // widths.
  EXPECT_EQ(measured->column, 3u);
  EXPECT_GT(measured->x, 0.0f);
  EXPECT_LT(measured->x, 999.0f);

  // A head on a line the last frame did not lay out has no column.
  sx_paint(area, shaper, 1);
  area.select({sx_sel(9, 9)});
  area.run([](auto& s, Window&, auto& cx) { s.select_right(cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{9, 10}}));
  EXPECT_EQ(area.state().selections().primary().preferred_column, std::nullopt);
}

TEST(InputSelectionExtension, TouchingSelectionsMergeKeepingThePrimary) {
  InputHarness<TextareaMode> area;
  area.set_text("abcdefgh");
  // The primary comes first in the list but second in the text. One step right makes 4..5 and
  // 3..4, which touch at 4 and merge into 3..5; the result keeps id 7, not the id of the leftmost
  // selection.
  area.select({sx_sel(4, 4, false, 7), sx_sel(3, 3, false, 8)});
  area.run([](auto& s, Window&, auto& cx) { s.select_right(cx); });
  ASSERT_EQ(area.carets(), (SxCarets{{3, 5}}));
  EXPECT_EQ(area.state().selections().primary().id, 7u);

  // Carets on three lines all reach the start: one selection to the last.
  area.set_text("ab\ncd\nef");
  // Each caret is the anchor of its own selection, so the step gives 0..4, 0..1 and 0..7. They
  // overlap and become the longest of them.
  area.select({sx_sel(4, 4), sx_sel(1, 1, false, 1), sx_sel(7, 7, false, 2)});
  area.run([](auto& s, Window&, auto& cx) { s.select_to_start(cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{0, 7}}));
}

// ---------------------------------------------------------------------------
// The pointer's extension and a range set by the program

TEST(InputSelectionExtension, SetSelectedRangeEitherWayAndOverTokensAndCharacters) {
  struct Case {
    std::size_t start, end;
    std::pair<std::size_t, std::size_t> expected;
    const char* what;
  };
  // "a @tok é z": the token at 2..6, the two-byte é at 7..9.
  const std::string text = "a @tok \xc3\xa9 z";
  // An end before its start gives a caret at the start value: {5, 2} puts it at 5, which lies
  // inside the token and goes on to 6, while {8, 1} puts it at 8, inside the é, and goes back to
  // 7. In the ranges that run forwards, a cut token or character is widened outwards.
  const Case cases[] = {
      {2, 5, {2, 6}, "an end inside a token goes to its end"},
      {3, 7, {2, 7}, "a start inside a token goes to its start"},
      {5, 2, {6, 6}, "reversed: a caret at the start, out of the token"},
      {8, 1, {7, 7}, "reversed inside a character: a caret before it"},
      {1, 8, {1, 9}, "an end inside a character widens to its end"},
      {0, 99, {0, 11}, "past the end: to the end"},
  };
  for (const Case& c : cases) {
    InputHarness<TextareaMode> area;
    area.set_text(text);
    area.run([&](auto& s, Window&, auto& cx) {
      s.install_tokens(InputContent{SharedString(text), {{sx_token("@tok"), {2, 6}}}}, cx);
    });
    // Two selections stand before the call and one is expected after it, so setting a range also
    // drops the added cursors.
    area.select({sx_sel(0, 0), sx_sel(10, 10, false, 1)});
    area.run([&](auto& s, Window&, auto& cx) { s.set_selected_range({c.start, c.end}, cx); });
    EXPECT_EQ(area.carets(), (SxCarets{c.expected}))
        << c.what;
    EXPECT_FALSE(area.state().selections().primary().reversed) << c.what;
  }

  InputHarness<TextareaMode> plain;
  plain.set_text("abcdefgh");
  plain.select({sx_sel(0, 0), sx_sel(7, 7, false, 1)});
  // The same backwards range without a token in the way: the caret stays at exactly 5.
  plain.run([](auto& s, Window&, auto& cx) { s.set_selected_range({5, 2}, cx); });
  EXPECT_EQ(plain.carets(), (SxCarets{{5, 5}}));
  plain.run([](auto& s, Window&, auto& cx) { s.set_selected_range({2, 5}, cx); });
  EXPECT_EQ(plain.carets(), (SxCarets{{2, 5}}));
  EXPECT_TRUE(plain.state().history().merge_blocked());
}

TEST(InputSelectionExtension, ADoubleClickedWordStaysWholeWhileDragging) {
  InputHarness<TextareaMode> area;
  area.set_text("abcdefghi hello there");
  // Offset 12 lies inside "hello", which takes up 10..15. The word becomes the smallest selection
  // that the extensions below may leave.
  area.run([](auto& s, Window&, auto& cx) { s.select_word(12, cx); });
  ASSERT_EQ(area.carets(), (SxCarets{{10, 15}}));
  area.run([](auto& s, Window&, auto& cx) { s.select_to_with_affinity(12, false, cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{10, 15}}))
      << "dragged back into the word: the word stays";
  // Dragged to the left of the word, the selection runs from 3 to the word's end at 15. Dragged to
  // the right, it runs from the word's start at 10, so the fixed side changes with the direction.
  area.run([](auto& s, Window&, auto& cx) { s.select_to_with_affinity(3, false, cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{3, 15}}));
  area.run([](auto& s, Window&, auto& cx) { s.select_to_with_affinity(18, true, cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{10, 18}}));
  EXPECT_TRUE(area.state().cursor_affinity());

  // A range set by the program forgets the word.
  area.run([](auto& s, Window&, auto& cx) { s.set_selected_range({10, 11}, cx); });
  // Offset 13 lies inside the old word. Were the word still remembered, the selection would widen
  // to 10..15; it ends at 13 instead.
  area.run([](auto& s, Window&, auto& cx) { s.select_to_with_affinity(13, false, cx); });
  EXPECT_EQ(area.carets(), (SxCarets{{10, 13}}));
}

// In a code editor both take the ghost text away; a range set by the program
// also places its caret as a click does, which closes the completion menu.
TEST(InputSelectionExtension, ACodeEditorsSelectionStepsDropTheGhostTextAndARangeClosesTheMenu) {
  struct Case {
    const char* why;
    // A plain function pointer; the generic lambdas in the table convert to it because they
    // capture nothing.
    void (*step)(InputBaseState<EditorMode>&, fendrel::Context<InputBaseState<EditorMode>>&);
    bool menu_closes;
  };
  const Case cases[] = {
      {"extending to an offset", [](auto& s, auto& cx) { s.select_to_with_affinity(6, false, cx); }, false},
      {"setting a range", [](auto& s, auto& cx) { s.set_selected_range({1, 4}, cx); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InputHarness<EditorMode> editor;
    editor.set_text("fn main() {}");
    editor.run([&](auto& s, Window&, auto& cx) {
      // The ghost text and the open menu are written straight into the state, and the step runs in
      // the same callback, so no other input event comes between the setup and the step.
      s.extras().inline_completion.text = "ghost";
      s.extras().context_menu.completion_open = true;
      s.extras().context_menu.trigger_offset = 3;
      c.step(s, cx);
    });
    EXPECT_FALSE(editor.state().extras().inline_completion.is_shown());
    EXPECT_EQ(editor.state().extras().context_menu.completion_open, !c.menu_closes);
    // The trigger offset must go exactly when the menu closes; one without the other would leave a
    // half-closed menu.
    EXPECT_EQ(editor.state().extras().context_menu.trigger_offset.has_value(), !c.menu_closes);
  }
}

// ---------------------------------------------------------------------------
// Added cursors and column selection

TEST(InputAddedCursors, CursorsAddAboveAndBelowKeepingTheirColumn) {
  SxShaper shaper;
  InputHarness<TextareaMode> area;
  area.set_text("abcdef\nabcdef\nabcdef\nabcdef");
  sx_paint(area, shaper);
  // Carets at column 2 of the first three rows, which start at 0, 7 and 14. One row down they aim
  // at 9, 16 and 23, and just 23 is free.
  area.select({sx_sel(2, 2), sx_sel(9, 9, false, 1), sx_sel(16, 16, false, 2)});
  area.run([](auto& s, Window&, auto& cx) { s.add_cursor_vertical(1, cx); });
  EXPECT_EQ(area.carets(),
            (SxCarets{{2, 2}, {9, 9}, {16, 16}, {23, 23}}))
      << "the first two aim at existing carets: one caret, on the fourth line";
  EXPECT_TRUE(area.state().pending_scroll_offset().has_value()) << "the new caret is scrolled into view";
  EXPECT_TRUE(area.state().history().merge_blocked());

  // On the first line nothing is above: nothing added, nothing scrolled.
  InputHarness<TextareaMode> top;
  top.set_text("abcdef\nabcdef");
  sx_paint(top, shaper);
  top.select({sx_sel(3, 3)});
  // Taken after the setup, which may notify too, so that the comparison below counts the step
  // alone.
  const int before = top.notifications;
  top.run([](auto& s, Window&, auto& cx) { s.add_cursor_vertical(-1, cx); });
  EXPECT_EQ(top.state().selections().size(), 1u);
  EXPECT_EQ(top.state().pending_scroll_offset(), std::nullopt);
  EXPECT_GT(top.notifications, before) << "observers hear of it all the same";

  // Over a short line the new caret stops at its end but keeps the column,
  // so the next one below aims at column 10 again.
  InputHarness<TextareaMode> ragged;
  ragged.set_text("0123456789ab\nabc\n0123456789ab");
  sx_paint(ragged, shaper);
  // The short row is 13..16 and the last one starts at 17. The first step stops at 16, and the
  // second goes to 17 + 10 = 27 and not to column 3 at 20.
  ragged.select({sx_sel(10, 10)});
  ragged.run([](auto& s, Window&, auto& cx) { s.add_cursor_vertical(1, cx); });
  ragged.run([](auto& s, Window&, auto& cx) { s.add_cursor_vertical(1, cx); });
  EXPECT_EQ(ragged.carets(),
            (SxCarets{{10, 10}, {16, 16}, {27, 27}}));
}

TEST(InputAddedCursors, AColumnDragSelectsOneRangePerRow) {
  struct Case {
    const char* text;
    std::size_t anchor, anchor_extra, head, head_extra;
    SxCarets expected;
    const char* what;
  };
  // In the first two texts the last row starts at 13, so 21 is column 8 and the drag to offset 2
  // spans columns 2 to 8. In the third, offset 14 is column 3 of the short row, and the five extra
  // columns make it 8.
  const Case cases[] = {
      {"0123456789\nx\n0123456789", 21, 0, 2, 0, {{2, 8}, {12, 12}, {15, 21}},
       "dragged up over a short line: the top row first, a caret at the short line's end"},
      {"0123456789\nx\n0123456789", 3, 0, 7, 0, {{3, 7}}, "one row: one selection"},
      {"0123456789\nabc\n0123456789", 1, 0, 14, 5, {{1, 8}, {12, 14}},
       "five columns past a 3-byte row: columns 1 to 8, the short row to its end"},
  };
  for (const Case& c : cases) {
    InputHarness<TextareaMode> area;
    area.set_text(c.text);
    area.select({sx_sel(0, 0), sx_sel(5, 5, false, 1)});
    // Read before the drag: the primary of the new selection must carry the first id handed out
    // from here on, so none of the old selections is reused.
    const std::uint64_t first_id = area.state().next_selection_id();
    area.run([&](auto& s, Window&, auto& cx) {
      s.build_columnar_selection(c.anchor, c.anchor_extra, c.head, c.head_extra, cx);
    });
    EXPECT_EQ(area.carets(), c.expected) << c.what;
    EXPECT_EQ(area.state().selections().primary().id, first_id) << c.what;
    EXPECT_TRUE(area.state().history().merge_blocked()) << c.what;
  }
}

TEST(InputAddedCursors, FoldedRowsAreSkipped) {
  InputHarness<EditorMode> editor;
  editor.set_text(sx_numbered_lines(10));
  sx_fold(editor, 2, 7);  // rows 3 to 6 hidden
  // Looks the offset up in the current text at each call. The anchor and head are worked out
  // before run(), so the callback gets plain numbers.
  const auto at = [&](std::size_t row, std::size_t column) { return editor.state().text().line_start(row) + column; };
  const std::size_t anchor = at(1, 1);
  const std::size_t head = at(8, 3);
  editor.run([&](auto& s, Window&, auto& cx) { s.build_columnar_selection(anchor, 0, head, 0, cx); });
  // The drag covers rows 1 to 8, but the hidden rows 3 to 6 get no selection, leaving four ranges
  // over columns 1 to 3.
  EXPECT_EQ(editor.carets(),
            (SxCarets{
                {at(1, 1), at(1, 3)}, {at(2, 1), at(2, 3)}, {at(7, 1), at(7, 3)}, {at(8, 1), at(8, 3)}}));

  // Adding a cursor below the fold's first line lands on its last.
  SxShaper shaper;
  sx_paint(editor, shaper);
  editor.select({sx_sel(at(2, 2), at(2, 2))});
  editor.run([](auto& s, Window&, auto& cx) { s.add_cursor_vertical(1, cx); });
  EXPECT_EQ(editor.carets(),
            (SxCarets{{at(2, 2), at(2, 2)}, {at(7, 2), at(7, 2)}}));
}

}  // namespace
}  // namespace fendrel_base::input

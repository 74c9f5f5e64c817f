// Cursor movement over a hand-built last frame: steps left and right that
// hand the key on at the text's edges, line edges on wrapped rows with the
// caret side, vertical moves that keep their row and column, pages, folds,
// placing one caret, and moves before the first paint and during a
// composition.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/input/base/state.h"
#include "input_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::Bounds;
using fendrel::Pixels;
using fendrel::px;
using fendrel::SharedString;
using fendrel::Window;
using input_testing::InputHarness;

// Frame heights in these tests are read in units of this row height: the default bounds are 400
// high and show 20 rows, a height of 200 shows ten, and 110 shows five and a half.
constexpr float k_mv_line_height = 20;
constexpr Bounds<Pixels> k_mv_bounds{{px(0), px(0)}, {px(300), px(400)}};

using MvShaper = input_testing::TestShaper;

// A last frame that lays out the buffer lines [first, first + count), each
// split into the rows the input's wrapper made of it (soft wrap at
// `wrap_width` when given).
template <class M>
void mv_paint(InputHarness<M>& input, MvShaper& shaper, std::size_t first, std::size_t count,
              std::optional<Pixels> wrap_width = std::nullopt, Bounds<Pixels> bounds = k_mv_bounds) {
  // The work runs in two passes. A layout without lines first carries the wrap width and row
  // height into the state so that the display map holds current rows. Those rows are then read
  // back, shaped and installed as the real layout. Reading the rows before the first pass would
  // give the wrapping of the previous frame.
  input.run([&](auto& s, Window&, auto& cx) {
    // The wrapper re-wraps for a new width first, so rows match the frame.
    LastLayout probe;
    probe.wrap_width = wrap_width;
    probe.line_height = px(k_mv_line_height);
    s.set_last_layout(std::move(probe), bounds);
    // The width set here is one pixel more than the wanted one, so the next call is a change of
    // size even when an earlier mv_paint on the same input already used these bounds.
    s.set_input_bounds({bounds.origin, {bounds.size.width + px(1), bounds.size.height}}, cx);
    s.set_input_bounds(bounds, cx);

    std::vector<std::vector<fendrel::ByteRange>> rows_of;
    // One entry per buffer line, indexed by buffer row. The ranges count bytes from the start of
    // their own line, which is why they can cut the line's text below without adding line_start.
    for (const LineItem& item : s.display_map().wrapper().line_tree())
      rows_of.push_back(item.wrap_ranges.to_vector());
    auto lines = std::make_shared<std::vector<LineLayout>>();
    LastLayout last;
    // The second condition lets a caller ask for more lines than the text has; the frame then ends
    // at the last line. A frame may also cover only part of the text, as the tests of lines that
    // are not laid out need.
    for (std::size_t row = first; row < first + count && row < s.text().line_count(); ++row) {
      const std::size_t start = s.text().line_start(row);
      const std::size_t end = line_end_offset(s.text(), row);
      const std::string text = s.text().text_in(start, end);
      std::vector<fendrel::ShapedLine> shaped;
      // Only a line that really wrapped is cut into pieces. A line with a single range, an empty
      // line, or a row the wrapper has no entry for is shaped whole, so a layout always gets at
      // least one shaped row.
      if (row < rows_of.size() && rows_of[row].size() > 1) {
        for (const fendrel::ByteRange& r : rows_of[row])
          shaped.push_back(shaper.shape(std::string_view(text).substr(r.start, r.end - r.start)));
      } else {
        shaped.push_back(shaper.shape(text));
      }
      // The layouts, line_starts and visible_rows grow together: index i in each of them speaks of
      // the same buffer line. With first = 2, index 0 stands for buffer row 2.
      lines->push_back(LineLayout{}.with_lines(std::move(shaped)));
      last.line_starts.push_back(start);
      last.visible_rows.push_back(row);
    }
    last.line_height = px(k_mv_line_height);
    last.space_width = px(shaper.glyph());
    last.alignment_width = bounds.size.width;
    last.wrap_width = wrap_width;
    last.lines = std::move(lines);
    s.set_last_layout(std::move(last), bounds);
  });
}

// Builds a selection whose head is its end, or its start when `reversed` is set. The preferred
// column keeps its default, so a test that needs a remembered one sets it afterwards. Ids matter
// only where a test checks which caret stayed primary.
CursorSelection mv_sel(std::size_t start, std::size_t end, bool reversed = false, std::size_t id = 0) {
  CursorSelection s;
  s.start = start;
  s.end = end;
  s.reversed = reversed;
  s.id = id;
  return s;
}

using MvCarets = std::vector<std::pair<std::size_t, std::size_t>>;

enum class MvOp : std::uint8_t { Left, Right, Home, End, NextWord, PreviousWord };

// Runs one move and tells whether the input used the key. Only left and right report that; for the
// other moves the result stays true and says nothing.
template <class M>
bool mv_run(InputHarness<M>& input, MvOp op) {
  bool handled = true;
  input.run([&](auto& s, Window& w, auto& cx) {
    switch (op) {
      case MvOp::Left: handled = s.left(w, cx); break;
      case MvOp::Right: handled = s.right(w, cx); break;
      case MvOp::Home: s.home(w, cx); break;
      case MvOp::End: s.end(w, cx); break;
      case MvOp::NextWord: s.move_to_next_word(w, cx); break;
      case MvOp::PreviousWord: s.move_to_previous_word(w, cx); break;
    }
  });
  return handled;
}

// Positive rows go down, negative ones up. With `collapse` a selection first shrinks to the side
// the move heads for; without it the move starts at the head.
template <class M>
void mv_vertical(InputHarness<M>& input, std::int64_t rows, bool collapse = true) {
  input.run([&](auto& s, Window& w, auto& cx) { s.move_vertical(rows, collapse, w, cx); });
}

TEST(InputMovement, ALoneCaretAtAnEdgeHandsTheKeyOnAndChangesNothing) {
  MvShaper shaper;
  InputHarness<TextareaMode> input;
  input.set_text("ab\ncd");
  mv_paint(input, shaper, 0, 2);
  struct Case {
    std::size_t caret;
    MvOp op;
    const char* why;
  };
  for (const Case& c : {Case{0, MvOp::Left, "left at the start"}, Case{5, MvOp::Right, "right at the end"}}) {
    SCOPED_TRACE(c.why);
    // A caret side, a scroll request and an unbroken undo group to keep.
    input.run([&](auto& s, Window& w, auto& cx) { s.move_to_with_affinity(c.caret, true, w, cx); });
    // Placing the caret has just closed the undo group, so the flag is cleared again. Without this
    // the check below could not tell a move that did nothing from one that closed the group
    // itself.
    input.run([](auto& s, Window&, auto&) { s.history().set_merge_blocked(false); });
    // Everything a refused move must leave alone is recorded after the setup, because placing the
    // caret changes the selection, the scroll request and the notification count as well.
    const Selections before = input.state().selections();
    const auto scroll = input.state().pending_scroll_offset();
    const int notified = input.notifications;
    EXPECT_FALSE(mv_run(input, c.op));
    EXPECT_EQ(input.state().selections(), before);
    EXPECT_TRUE(input.state().cursor_affinity());
    EXPECT_FALSE(input.state().history().merge_blocked());
    EXPECT_EQ(input.state().pending_scroll_offset(), scroll);
    EXPECT_EQ(input.notifications, notified);
  }

  // With a selection, or a second caret, the move runs at the edge.
  struct Runs {
    std::vector<CursorSelection> list;
    MvOp op;
    MvCarets after;
    const char* why;
  };
  // An edge only refuses the key for one empty caret. In the third case the caret at 0 has nowhere
  // to go, yet the second still steps from 3 over the line break to 2, so the key counts as used.
  // In the fourth, 1 steps to 0 and meets the caret already there, and one caret is left.
  const std::vector<Runs> runs = {
      {{mv_sel(0, 2)}, MvOp::Left, {{0, 0}}, "a selection collapses to its start"},
      {{mv_sel(3, 5, true)}, MvOp::Right, {{5, 5}}, "a selection collapses to its end"},
      {{mv_sel(0, 0, false, 1), mv_sel(3, 3, false, 2)}, MvOp::Left, {{0, 0}, {2, 2}}, "the caret at 0 stays"},
      {{mv_sel(1, 1, false, 1), mv_sel(0, 0, false, 2)}, MvOp::Left, {{0, 0}}, "both at 0 merge"},
      {{mv_sel(5, 5, false, 1), mv_sel(4, 4, false, 2)}, MvOp::Right, {{5, 5}}, "both at the end merge"},
  };
  for (const Runs& c : runs) {
    SCOPED_TRACE(c.why);
    input.select(c.list);
    input.run([](auto& s, Window&, auto&) { s.history().set_merge_blocked(false); });
    EXPECT_TRUE(mv_run(input, c.op));
    EXPECT_EQ(input.carets(), c.after);
    // The merged caret must carry the id of the first selection in the list, whichever of the two
    // lay further left: in the fourth case that is id 1, which came from offset 1.
    EXPECT_EQ(input.state().selections().primary().id, c.list.front().id) << "the primary stays first";
    EXPECT_TRUE(input.state().history().merge_blocked());
  }
}

TEST(InputMovement, HorizontalMovesLandOnCursorPlacesAndMeasureTheColumn) {
  MvShaper shaper;
  const float g = shaper.glyph();
  InputHarness<TextareaMode> input;
  // o n e _ t w o \r \n t h r e e
  // 0 1 2 3 4 5 6 7  8  9 . . . 14
  input.set_text("one two\r\nthree");
  mv_paint(input, shaper, 0, 2);
  struct Case {
    CursorSelection from;
    MvOp op;
    std::size_t to;
    bool affinity;
    const char* why;
  };
  // Left and right pick a side of a selection by direction, whatever its `reversed` flag says,
  // while home, end and the word moves start at the head. So the selection 4 to 11 goes home to 9
  // when its head is 11, but its reversed twin has its head at 4 and ends at 7 on the first line.
  const std::vector<Case> cases = {
      {mv_sel(9, 9), MvOp::Left, 7, false, "left over the line break stops before the CR"},
      {mv_sel(7, 7), MvOp::Right, 9, false, "right steps over CR LF whole"},
      {mv_sel(2, 5), MvOp::Left, 2, false, "left from a selection: its start"},
      {mv_sel(2, 5, true), MvOp::Right, 5, false, "right from a selection: its end"},
      {mv_sel(4, 11), MvOp::Home, 9, false, "home from the head's line"},
      {mv_sel(4, 11, true), MvOp::End, 7, true, "end from the head, before the CR; the caret side is set"},
      {mv_sel(0, 0), MvOp::NextWord, 3, false, "the next word end"},
      {mv_sel(2, 6, true), MvOp::PreviousWord, 0, false, "the previous word start from the head"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    input.select({c.from});
    EXPECT_TRUE(mv_run(input, c.op));
    EXPECT_EQ(input.carets(), (MvCarets{{c.to, c.to}}));
    EXPECT_EQ(input.state().cursor_affinity(), c.affinity);
    // The second line starts at byte 9, so a target of 9 is column 0 and a target of 7 is column 7
    // on the first line. Every character here is one byte and one glyph wide, so x is the column
    // times g.
    const std::size_t column = c.to >= 9 ? c.to - 9 : c.to;
    EXPECT_EQ(input.state().selections().primary().preferred_column, (PreferredColumn{g * column, column}));
  }

  // A single-line input goes to the ends of the whole text.
  InputHarness<InputMode> line;
  line.set_text("one two");
  line.select({mv_sel(4, 4)});
  mv_run(line, MvOp::Home);
  EXPECT_EQ(line.carets(), (MvCarets{{0, 0}}));
  mv_run(line, MvOp::End);
  EXPECT_EQ(line.carets(), (MvCarets{{7, 7}}));
  // Measuring a column needs a laid-out line. This input has no frame, so its moves work but leave
  // nothing remembered.
  EXPECT_EQ(line.state().selections().primary().preferred_column, std::nullopt) << "never painted";
}

TEST(InputMovement, VerticalMovesKeepTheirRowAtTheEdgesAndTheColumnThroughShortLines) {
  MvShaper shaper;
  const float g = shaper.glyph();
  InputHarness<TextareaMode> input;
  // Lines start at 0, 15 and 18.
  input.set_text("long line here\nab\nlong line here");
  mv_paint(input, shaper, 0, 3);

  // Column 10 does not exist on "ab", so the caret stops at 15 + 2 = 17. The remembered column
  // stays 10 all the same, and the next step lands on 18 + 10 = 28. Were it measured again on the
  // short line, that step would end at 20.
  input.select({mv_sel(10, 10)});
  mv_vertical(input, 1);
  EXPECT_EQ(input.carets(), (MvCarets{{17, 17}})) << "the short line's end";
  mv_vertical(input, 1);
  EXPECT_EQ(input.carets(), (MvCarets{{28, 28}})) << "back at the column the run began at";
  EXPECT_EQ(input.state().selections().primary().preferred_column, (PreferredColumn{g * 10, 10}));

  struct Case {
    CursorSelection from;
    std::int64_t rows;
    bool collapse;
    std::size_t to;
    const char* why;
  };
  // The remembered column deliberately differs from the caret's own, 8 against 5, so the result
  // shows which of the two the move used.
  CursorSelection remembered = mv_sel(5, 5);
  remembered.preferred_column = PreferredColumn{g * 8, 8};
  CursorSelection remembered_selection = mv_sel(2, 5);
  remembered_selection.preferred_column = PreferredColumn{g * 8, 8};
  // A move past the first or last row is limited to that row and still places the caret by column:
  // 1000 rows down from column 3 gives 18 + 3 = 21. The selection 20 to 25 goes up from its start,
  // column 2, and so reaches 15 + 2 = 17.
  const std::vector<Case> cases = {
      {remembered, -1, true, 8, "up on the first row: the row stays, at the remembered x"},
      {mv_sel(2, 5), -1, true, 2, "up from a selection: from its start, on the first row"},
      {mv_sel(20, 30), 1, true, 30, "down on the last row from a selection's end"},
      {mv_sel(2, 5), 1, true, 17, "down from a selection's end"},
      {mv_sel(20, 25, true), -1, true, 17, "up from a selection's start, to the short line's end"},
      {remembered_selection, 1, false, 17, "without collapsing, from the head with its column"},
      {mv_sel(3, 3), -5, true, 3, "far up stays on the first row"},
      {mv_sel(3, 3), 1000, true, 21, "far down stays on the last row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    input.select({c.from});
    mv_vertical(input, c.rows, c.collapse);
    EXPECT_EQ(input.carets(), (MvCarets{{c.to, c.to}}));
  }

  // Two carets that meet on a row merge.
  input.select({mv_sel(16, 16, false, 1), mv_sel(3, 3, false, 2)});
  mv_vertical(input, -1);
  EXPECT_EQ(input.carets(), (MvCarets{{1, 1}, {3, 3}})) << "columns 1 and 3 stay apart";
  // Offset 17 is column 2 and goes up to 2, where the other caret is held by the edge. The first
  // in the list survives as primary.
  input.select({mv_sel(17, 17, false, 1), mv_sel(2, 2, false, 2)});
  mv_vertical(input, -1);
  EXPECT_EQ(input.carets(), (MvCarets{{2, 2}})) << "both on column 2 of the first line";
  EXPECT_EQ(input.state().selections().primary().id, 1u);
}

TEST(InputMovement, VerticalMovesOffTheLaidOutLinesUseTheByteColumn) {
  MvShaper shaper;
  InputHarness<TextareaMode> input;
  input.set_text("long line here\nab\nlong line here");
  mv_paint(input, shaper, 0, 1);  // only the first line laid out
  // Column 10 can be measured here because the first line is in the frame. The lines below are
  // not, so the targets come from bytes alone: 15 + min(10, 2) = 17, then 18 + 10 = 28.
  input.select({mv_sel(10, 10)});
  mv_vertical(input, 1);
  EXPECT_EQ(input.carets(), (MvCarets{{17, 17}})) << "the line's start plus the column, limited to its length";
  mv_vertical(input, 1);
  EXPECT_EQ(input.carets(), (MvCarets{{28, 28}}));
  // The starting line has no layout this time, so its column 2 is never measured and the move
  // falls back to column 0, giving 15 and not 17.
  input.select({mv_sel(20, 20)});
  mv_vertical(input, -1);
  EXPECT_EQ(input.carets(), (MvCarets{{15, 15}})) << "no column measured: the start of the target row";

  // A column inside a multi-byte character is clipped to its start.
  InputHarness<TextareaMode> wide;
  wide.set_text("abcd\n\xc3\xa9\xc3\xa9");  // é é: bytes 5..9
  mv_paint(wide, shaper, 0, 1);
  // Line start 5 plus column 3 is byte 8, the second byte of the é that fills 7 and 8. A caret
  // there would split the character, so it goes back to 7.
  wide.select({mv_sel(3, 3)});
  mv_vertical(wide, 1);
  EXPECT_EQ(wide.carets(), (MvCarets{{7, 7}})) << "column 3 is inside the second é";
}

TEST(InputMovement, PagesMoveByTheRowsThatFitAndNothingBeforeTheFirstPaint) {
  MvShaper shaper;
  const float g = shaper.glyph();
  InputHarness<TextareaMode> input;
  std::string text;
  for (int i = 0; i < 30; ++i)
    text += "row " + std::to_string(i % 10) + "\n";  // six bytes a line
  input.set_text(text);

  // Before the first paint: pages do nothing at all, vertical moves only
  // collapse and break the undo group.
  input.select({mv_sel(7, 9)});
  // Taken after the selection is set, so the same count proves two things: the page move adds no
  // notification, and the vertical move after it does.
  const int notified = input.notifications;
  input.run([](auto& s, Window& w, auto& cx) { s.move_page(true, w, cx); });
  EXPECT_EQ(input.carets(), (MvCarets{{7, 9}}));
  EXPECT_EQ(input.notifications, notified);
  EXPECT_FALSE(input.state().history().merge_blocked());
  input.select({mv_sel(8, 8)});
  mv_vertical(input, 1);
  EXPECT_EQ(input.carets(), (MvCarets{{8, 8}}));
  EXPECT_TRUE(input.state().history().merge_blocked());
  EXPECT_GT(input.notifications, notified);
  mv_run(input, MvOp::Right);
  EXPECT_EQ(input.carets(), (MvCarets{{9, 9}})) << "horizontal moves work";
  EXPECT_EQ(input.state().selections().primary().preferred_column, std::nullopt);

  struct Case {
    float height;
    bool down;
    std::size_t to;
    const char* why;
  };
  // The page is the height divided by the row height, rounded down: 110 / 20 gives 5 and 10 / 20
  // gives 0. Lines are six bytes long, so an expected offset reads as six times the row plus
  // column 2. From row 6, five rows down is row 11, offset 68; five up is row 1, offset 8.
  const std::vector<Case> cases = {
      {100, true, 6 * 11 + 2, "five rows fit: down five"},
      {110, false, 6 * 1 + 2, "five and a half: up five"},
      {10, true, 6 * 6 + 2, "less than a row: a page of 0 rows keeps the row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    mv_paint(input, shaper, 0, 30, std::nullopt, {{px(0), px(0)}, {px(300), px(c.height)}});
    // The head is put at 38 for a move down and at 36 for a move up. In the second case the head's
    // own column is 0, so landing on column 2 shows that the remembered x was used.
    CursorSelection from = mv_sel(36, 38, c.down ? false : true);
    from.preferred_column = PreferredColumn{g * 2, 2};
    input.select({from});
    input.run([&](auto& s, Window& w, auto& cx) { s.move_page(c.down, w, cx); });
    EXPECT_EQ(input.carets(), (MvCarets{{c.to, c.to}})) << "from the head, at the remembered x";
  }
}

TEST(InputMovement, EndTwiceOnAWrappedRowAndTheCaretSide) {
  MvShaper shaper;
  const float g = shaper.glyph();
  InputHarness<EditorMode> input;
  input.set_text("xy\naaaa bbbb cccc");
  // Five and a half glyphs leave room for five whole ones, so the 14-byte line breaks after "aaaa
  // " and "bbbb " with no rounding at the limit.
  mv_paint(input, shaper, 0, 2, px(g * 5.5f));
  std::vector<fendrel::ByteRange> rows;
  // Each turn overwrites `rows`, so what remains is the wrapping of the last buffer line. That
  // line starts at 3, which turns the ranges into the offsets 3, 8 and 13.
  for (const LineItem& item : input.state().display_map().wrapper().line_tree())
    rows = item.wrap_ranges.to_vector();
  ASSERT_EQ(rows, (std::vector<fendrel::ByteRange>{{0, 5}, {5, 10}, {10, 14}})) << "rows start at 3, 8 and 13";

  input.select({mv_sel(4, 4)});
  mv_run(input, MvOp::End);
  EXPECT_EQ(input.carets(), (MvCarets{{8, 8}})) << "the wrap point";
  EXPECT_TRUE(input.state().cursor_affinity()) << "drawn at the end of the upper row";
  // Offset 8 belongs to two places: the end of the upper row and the start of the lower one. The x
  // is 0 because it is measured at the lower row's start, while the second value counts bytes from
  // the start of the buffer line, 8 - 3 = 5.
  EXPECT_EQ(input.state().selections().primary().preferred_column, (PreferredColumn{0, 5}))
      << "measured on the caret's lower-row side";
  mv_run(input, MvOp::End);
  EXPECT_EQ(input.carets(), (MvCarets{{17, 17}})) << "then the line's end";
  mv_run(input, MvOp::Home);
  EXPECT_EQ(input.carets(), (MvCarets{{13, 13}})) << "home: the row's start";
  EXPECT_FALSE(input.state().cursor_affinity());
  mv_run(input, MvOp::Home);
  EXPECT_EQ(input.carets(), (MvCarets{{3, 3}})) << "then the line's start";

  // After End at the wrap point: down only moves the caret to the lower
  // row; up goes to the row above the upper one.
  input.select({mv_sel(4, 4)});
  // The row to leave comes from the caret side and the x from the measured column, here 0. Down
  // goes from the upper row to x 0 of the next, which is offset 8 again with the side cleared; up
  // goes to x 0 of "xy", offset 0.
  mv_run(input, MvOp::End);
  mv_vertical(input, 1);
  EXPECT_EQ(input.carets(), (MvCarets{{8, 8}}));
  EXPECT_FALSE(input.state().cursor_affinity());
  input.select({mv_sel(4, 4)});
  mv_run(input, MvOp::End);
  mv_vertical(input, -1);
  EXPECT_EQ(input.carets(), (MvCarets{{0, 0}}));

  // Down from the middle of a row to the end of a wrapped row keeps the
  // caret on the upper row's end.
  CursorSelection far = mv_sel(1, 1);
  // An x of nine glyphs lies beyond the five on the row starting at 3, so the caret is held at
  // that row's end, offset 8. Without the caret side it would be drawn one row too low, at the
  // start of the row at 8.
  far.preferred_column = PreferredColumn{g * 9, 1};
  input.select({far});
  mv_vertical(input, 1);
  EXPECT_EQ(input.carets(), (MvCarets{{8, 8}}));
  EXPECT_TRUE(input.state().cursor_affinity()) << "past the row's end: at that end, not the next row's start";
}

TEST(InputMovement, LeftRightAndVerticalMovesStepOverAFold) {
  MvShaper shaper;
  InputHarness<EditorMode> input;
  // a \n b b \n c c \n d: lines start at 0, 2, 5 and 8.
  input.set_text("a\nbb\ncc\nd");
  input.run([](auto& s, Window&, auto&) {
    // The fold runs from row 0 to row 3; both of these stay in view and rows 1 and 2 are hidden.
    // It is named by its first row, and the display map is refreshed before the frame is built on
    // it.
    s.display_map().fold_map().set_candidates({FoldRange::make(0, 3)});
    s.display_map().fold_map().set_folded(0, true);
    s.display_map().refresh_folds();
  });
  mv_paint(input, shaper, 0, 4);
  struct Case {
    std::size_t from;
    MvOp op;
    std::size_t to;
    const char* why;
  };
  // A plain step left from 8 would give 7, the end of the hidden "cc", and a plain step right from
  // 1 would give 2, the start of the hidden "bb". Both jump to the nearest visible line instead.
  const std::vector<Case> cases = {
      {8, MvOp::Left, 1, "from the fold's last line to the end of its first"},
      {1, MvOp::Right, 8, "from the fold's first line to the start of its last"},
      {9, MvOp::Left, 8, "outside the hidden lines: one step"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    input.select({mv_sel(c.from, c.from)});
    EXPECT_TRUE(mv_run(input, c.op));
    EXPECT_EQ(input.carets(), (MvCarets{{c.to, c.to}}));
  }
  input.select({mv_sel(0, 0)});
  mv_vertical(input, 1);
  EXPECT_EQ(input.carets(), (MvCarets{{8, 8}})) << "down skips the hidden rows";
  mv_vertical(input, -1);
  EXPECT_EQ(input.carets(), (MvCarets{{0, 0}}));
}

TEST(InputMovement, EveryMoveScrollsHoldsTheCaretAndClosesTheEditorsMenus) {
  MvShaper shaper;
  InputHarness<EditorMode> input;
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += "row " + std::to_string(i % 10) + "\n";
  input.set_text(text);
  // Sixty written lines and the empty one after the last line break make 61 rows, so the content
  // is far taller than the 200-pixel view and there is room to scroll.
  input.run([](auto& s, Window&, auto&) { s.set_content_size({px(300), px(61 * k_mv_line_height)}); });
  mv_paint(input, shaper, 0, 61, std::nullopt, {{px(0), px(0)}, {px(300), px(200)}});  // ten rows show
  using Step = std::function<void(InputBaseState<EditorMode>&, Window&, fendrel::Context<InputBaseState<EditorMode>>&)>;
  struct Case {
    Step step;
    const char* why;
  };
  const std::vector<Case> cases = {
      {[](auto& s, Window& w, auto& cx) { s.move_vertical(1, true, w, cx); }, "down"},
      {[](auto& s, Window& w, auto& cx) { s.right(w, cx); }, "right"},
      {[](auto& s, Window& w, auto& cx) { s.end(w, cx); }, "end"},
      {[](auto& s, Window& w, auto& cx) { s.move_to_with_affinity(s.text().line_start(10), false, w, cx); },
       "placing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Rows 0 to 9 are in view and offset 61 is column 1 of row 10. None of the steps goes back
    // above that row, so the view has to scroll down, which is a negative y offset.
    input.select({mv_sel(6 * 10 + 1, 6 * 10 + 1)});  // the row just below the view
    input.run([](auto& s, Window& w, auto& cx) {
      s.focus(w, cx.app());  // a blinking caret, which a move holds solid
      // Set again for each step, since a step is expected to close both; otherwise the later cases
      // would find them closed already.
      s.extras().context_menu.completion_open = true;
      s.extras().inline_completion.text = "ghost";
    });
    input.run([&](auto& s, Window& w, auto& cx) { c.step(s, w, cx); });
    EXPECT_FALSE(input.state().extras().context_menu.is_open());
    EXPECT_FALSE(input.state().extras().inline_completion.is_shown());
    ASSERT_TRUE(input.state().pending_scroll_offset());
    EXPECT_LT(input.state().pending_scroll_offset()->y, px(0)) << "the view follows the cursor";
    // The state gives out a handle to the blink cursor; its paused flag can only be read through
    // the app that owns the entity.
    const fendrel::Entity<BlinkCursor> blink = input.state().blink_cursor();
    EXPECT_TRUE(input.cx.with_app([&](fendrel::App& app) { return app.read_entity(blink).paused(); }));
  }
}

TEST(InputMovement, PlacingOneCaretAndTheCursorDuringAComposition) {
  MvShaper shaper;
  const float g = shaper.glyph();
  InputHarness<EditorMode> input;
  input.set_text("a @tok b");
  input.run([](auto& s, Window&, auto& cx) {
    // The token covers bytes 2 to 6 of the same text that was set above. Offsets 3, 4 and 5 lie
    // inside it, and a caret may not rest there.
    s.install_tokens(
        InputContent{SharedString("a @tok b"), {{InlineToken(std::string("file:@tok"), "@tok"), {2, 6}}}}, cx);
  });
  mv_paint(input, shaper, 0, 1);
  input.select({mv_sel(1, 1, false, 4), mv_sel(7, 8, false, 5)});
  input.run([](auto& s, Window&, auto&) { s.history().set_merge_blocked(false); });
  // Offset 4 is inside the token and goes back to 2. The caret kept is the first of the two, with
  // its id 4, and it takes the requested side.
  input.run([](auto& s, Window& w, auto& cx) { s.move_to_with_affinity(4, true, w, cx); });
  EXPECT_EQ(input.carets(), (MvCarets{{2, 2}})) << "out of the token to its start; the others go";
  EXPECT_EQ(input.state().selections().primary().id, 4u);
  EXPECT_TRUE(input.state().cursor_affinity());
  EXPECT_TRUE(input.state().history().merge_blocked());
  EXPECT_EQ(input.state().selections().primary().preferred_column, (PreferredColumn{g * 2, 2}));
  input.run([](auto& s, Window& w, auto& cx) { s.move_to_with_affinity(99, false, w, cx); });
  EXPECT_EQ(input.carets(), (MvCarets{{8, 8}})) << "past the end: the end";

  // After an edit: the caret alone, nothing else.
  input.run([](auto& s, Window&, auto&) {
    s.history().set_merge_blocked(false);
    // This call leaves a token by its other edge: 3 goes on to 6, although 2 is nearer. The
    // remembered column still reads 8 from the move to the text's end, which shows that nothing
    // was measured again.
    s.set_cursor_to(3);
  });
  EXPECT_EQ(input.carets(), (MvCarets{{6, 6}}));
  EXPECT_EQ(input.state().selections().primary().preferred_column, (PreferredColumn{g * 8, 8}));
  EXPECT_FALSE(input.state().history().merge_blocked());

  // During a composition the cursor is the composition's end: the edge
  // check, the scroll and the measured column use it.
  InputHarness<TextareaMode> ime;
  ime.set_text("abc");
  mv_paint(ime, shaper, 0, 1);
  ime.select({mv_sel(0, 0)});
  ime.run([](auto& s, Window&, auto&) {
    // The selection stays at 0 while the composition ends at 3. A cursor taken from the selection
    // would give column 0 and would make the left move below hand the key on.
    s.set_marked_range(fendrel::ByteRange{1, 3});
    s.update_preferred_column();
  });
  EXPECT_EQ(ime.state().selections().primary().preferred_column, (PreferredColumn{g * 3, 3}));
  EXPECT_TRUE(mv_run(ime, MvOp::Left)) << "the cursor is at 3, not at the start";
  ime.select({mv_sel(3, 3)});
  // The opposite edge: the selection sits at the text's end, 3, but the composition ends at 1, so
  // there is still text to the right and the key is used.
  ime.run([](auto& s, Window&, auto&) { s.set_marked_range(fendrel::ByteRange{0, 1}); });
  EXPECT_TRUE(mv_run(ime, MvOp::Right)) << "the cursor is at 1, not at the end";
}

}  // namespace
}  // namespace fendrel_base::input

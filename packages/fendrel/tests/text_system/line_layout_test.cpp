/*
 * Checks the queries on a shaped line: from x to byte index and back, where it wraps, and where an
 * index or a point falls once it is split into rows. Layouts come either from the 10 px test back
 * end or from hand-written glyph positions, which allow right-to-left order, empty runs and broken
 * indices. The last test compares queries on an indexed line with the same queries on an unindexed
 * copy, so both ways of answering must change together.
 */
#include "fendrel/text_system/line_layout.h"

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/test_text_system.h"

namespace fendrel {
namespace {

// A layout of one run whose glyphs start at `xs` and draw the characters at
// byte indices `indices`.
LineLayout layout_of(std::vector<float> xs, std::vector<std::size_t> indices, float width, std::size_t len) {
  LineLayout layout;
  layout.font_size = px(16);
  layout.width = px(width);
  layout.len = len;
  ShapedRun run{FontId{0}, {}};
  // Both lists are read in step, so `indices` needs at least as many entries as `xs`. Nothing ties
  // width, len or the indices to a real text, which the tests of broken indices rely on.
  for (std::size_t i = 0; i < xs.size(); ++i)
    run.glyphs.push_back(ShapedGlyph{GlyphId{0}, {px(xs[i]), px(0)}, indices[i], false});
  layout.runs.push_back(std::move(run));
  return layout;
}

// Shaped by the monospace test back end: 10 px a character.
LineLayout monospace(std::string_view text) {
  testing::TestTextSystem platform;
  FontRun run{text.size(), FontId{0}};
  return platform.layout_line(text, px(16), {&run, 1});
}

TEST(LineLayout, ClosestIndexForX) {
  struct Case {
    LineLayout layout;
    float x;
    std::size_t expected;
    const char* why;
  };
  // In `two`, x = 5 is a tie between the glyph starts and goes back to 0, while x = 15, midway
  // between the last start and the width, goes on to the end. The single glyph of `one` is split
  // at half its width, 4: 3 gives 0 and 5 gives 1.
  LineLayout two = layout_of({0, 10}, {0, 1}, 20, 2);
  LineLayout one = layout_of({0}, {0}, 8, 1);
  LineLayout empty = layout_of({}, {}, 0, 0);
  const Case cases[] = {
      {two, 4, 0, "nearer the first glyph"},
      {two, 5, 0, "halfway goes to the earlier glyph"},
      {two, 6, 1, "nearer the second glyph"},
      {two, 15, 2, "past the last glyph start: the end"},
      {two, 25, 2, "beyond the width: the end"},
      {one, 3, 0, "one byte, left half"},
      {one, 5, 1, "one byte, right half"},
      {empty, -5, 0, "empty, before"},
      {empty, 7, 0, "empty, after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(closest_index_for_x(c.layout, px(c.x)), c.expected);
  }
}

TEST(LineLayout, IndexAndXQueriesAtTheEdges) {
  LineLayout layout = monospace("abc");
  EXPECT_EQ(x_at_index(layout, 3), px(30)) << "the text length maps to the width";
  EXPECT_EQ(x_at_index(layout, 1), px(10));
  EXPECT_EQ(index_at_x(layout, px(30)), std::nullopt) << "at exactly the width";
  EXPECT_EQ(index_at_x(layout, px(-4)), 0u);
  // The glyph at 10 covers x up to 20, so 19.9 is still index 1: this query does not round to the
  // nearer start as closest_index_for_x() does.
  EXPECT_EQ(index_at_x(layout, px(19.9f)), 1u);
}

TEST(LineLayout, WrapBoundariesOfTwoWords) {
  struct Case {
    float wrap_width;
    std::optional<std::size_t> max_lines;
    WrapBoundaries expected;
  };
  // A boundary names the run and glyph that start a new row; {0, 4} is the 'd' at x = 40. At 69
  // only the 'f', ending at 70, is too wide, but the break goes back to the start of its word. A
  // limit of n lines leaves room for n - 1 boundaries, and a limit of 0 must not be taken for no
  // limit.
  const Case cases[] = {
      {45, std::nullopt, {{0, 4}}},  // the second word moves whole to the next row
      {69, std::nullopt, {{0, 4}}},
      {70, std::nullopt, {}},        // a row exactly as wide as the wrap width fits
      {45, 1, {}},                   // one line allows no boundary
      {45, 0, {}},
  };
  LineLayout layout = monospace("abc def");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrap_width);
    EXPECT_EQ(find_wrap_boundaries(layout, "abc def", px(c.wrap_width), c.max_lines), c.expected);
  }
  EXPECT_TRUE(find_wrap_boundaries(layout, "abc def", px(45), std::nullopt).is_inline())
      << "a line that wraps once needs no heap memory for its wrap point";
}

TEST(LineLayout, WrapBoundariesBreakLongWordsAndBeforeNonWordCharacters) {
  // Two glyphs take 20 of the 25 px and a third would reach 30, so a word with no place to break
  // is cut after every second glyph.
  EXPECT_EQ(find_wrap_boundaries(monospace("abcdefgh"), "abcdefgh", px(25), std::nullopt),
            (WrapBoundaries{{0, 2}, {0, 4}, {0, 6}}));
  EXPECT_EQ(find_wrap_boundaries(monospace("ab(cd"), "ab(cd", px(35), std::nullopt),
            (WrapBoundaries{{0, 2}}))
      << "an opening bracket may start a row";
  // A newline starts no row by itself: the line fits in 100 px, so there is no boundary.
  EXPECT_EQ(find_wrap_boundaries(monospace("ab\ncd"), "ab\ncd", px(100), std::nullopt), WrapBoundaries{});
}

TEST(LineLayout, BrokenGlyphIndicesStopTheProgram) {
  LineLayout layout = layout_of({0, 10}, {0, 5}, 20, 6);
  EXPECT_FATAL(find_wrap_boundaries(layout, "abc", px(5), std::nullopt),
               "byte index 5 is out of bounds of a text of 3 bytes");
  // "é" is two bytes in UTF-8, so index 1 is within the text's length but inside a character. The
  // layout has one run of two glyphs, which puts run 1 and glyph 2 each just past the end.
  LineLayout inside = layout_of({0, 10}, {0, 1}, 20, 2);
  EXPECT_FATAL(find_wrap_boundaries(inside, "é", px(5), std::nullopt), "byte index 1 is not a char boundary");
  EXPECT_FATAL(glyph_at(inside, {1, 0}), "index out of bounds: the len is 1 but the run index is 1");
  EXPECT_FATAL(glyph_at(inside, {0, 2}), "index out of bounds: the len is 2 but the glyph index is 2");
}

TEST(WrappedLineLayout, PositionsAndIndicesAcrossRows) {
  auto unwrapped = std::make_shared<const LineLayout>(monospace("abc def"));
  // index_rows() is not called here, so these answers must also hold for a layout without its row
  // index.
  WrappedLineLayout wrapped{unwrapped, {{0, 4}}, px(45)};
  const Pixels line_height = px(20);

  EXPECT_EQ(wrapped.position_for_index(4, line_height), (Point<Pixels>{px(40), px(0)}))
      << "a boundary's index lies at the end of the earlier row";
  // Index 5 is at x = 50 in the unwrapped line; its row starts at 40, which leaves 10 on the
  // second row.
  EXPECT_EQ(wrapped.position_for_index(5, line_height), (Point<Pixels>{px(10), px(20)}));
  EXPECT_EQ(wrapped.position_for_index(8, line_height), std::nullopt);

  using Answer = std::expected<std::size_t, std::size_t>;
  struct Case {
    Point<Pixels> point;
    IndexMatch match;
    Answer expected;
    const char* why;
  };
  // The y picks the row, 25 / 20 giving row 1, and the row's start is added to x: 12 + 40 = 52
  // lies in glyph 5, and 16 + 40 = 56 is nearest to index 6. A point outside the text gives an
  // error that still carries an index to fall back on.
  const Case cases[] = {
      {{px(12), px(5)}, IndexMatch::Exact, Answer(1), "row 0, inside"},
      {{px(12), px(25)}, IndexMatch::Exact, Answer(5), "row 1, inside"},
      {{px(16), px(25)}, IndexMatch::Closest, Answer(6), "row 1, nearest boundary"},
      {{px(-3), px(25)}, IndexMatch::Exact, std::unexpected(4u), "left of row 1: its start"},
      {{px(50), px(5)}, IndexMatch::Exact, std::unexpected(4u), "right of row 0: its end"},
      {{px(5), px(45)}, IndexMatch::Exact, std::unexpected(0u), "below the last row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(wrapped._index_for_position(c.point, line_height, c.match), c.expected);
  }
}

// A line of several runs: `runs` holds each run's glyphs as (x, index).
LineLayout runs_of(std::vector<std::vector<std::pair<float, std::size_t>>> runs, float width, std::size_t len) {
  LineLayout layout;
  layout.font_size = px(16);
  layout.width = px(width);
  layout.len = len;
  // An empty inner list still makes a run, one without glyphs, so the runs after it keep their
  // numbers in the boundaries.
  for (const auto& glyphs : runs) {
    ShapedRun run{FontId{0}, {}};
    for (const auto& [x, index] : glyphs)
      run.glyphs.push_back(ShapedGlyph{GlyphId{0}, {px(x), px(0)}, index, false});
    layout.runs.push_back(std::move(run));
  }
  return layout;
}

TEST(LineLayout, SearchedQueriesAnswerAsTheWalkOverEveryGlyph) {
  // Lines the shaper makes: ascending, a right-to-left word inside
  // left-to-right text (indices go back), a mark on its base (one x twice),
  // runs of other fonts and an empty run between them; with their rows.
  struct Case {
    const char* name;
    LineLayout line;
    std::vector<WrapBoundary> rows;
  };
  // In the right-to-left word the indices fall 8, 6, 4 while x rises, so a search that takes
  // indices as sorted by x would go wrong. The rows are chosen so that their end indices still
  // rise, here 6, 10 and 12.
  const std::vector<Case> cases = {
      {"ascending", runs_of({{{0, 0}, {10, 1}, {20, 2}, {30, 3}, {40, 4}, {50, 5}}}, 60, 6), {{0, 2}, {0, 4}}},
      {"a right-to-left word",
       runs_of({{{0, 0}, {10, 1}, {20, 8}, {30, 6}, {40, 4}, {50, 10}, {60, 11}}}, 70, 12),
       {{0, 3}, {0, 5}}},
      {"a mark on its base", runs_of({{{0, 0}, {10, 1}, {10, 2}, {20, 4}}}, 30, 5), {{0, 3}}},
      {"three runs, one empty",
       runs_of({{{0, 0}, {10, 1}}, {}, {{20, 2}, {30, 6}}, {{40, 10}, {50, 11}}}, 60, 12),
       {{2, 1}, {3, 1}}},
      {"runs whose indices go back",
       runs_of({{{0, 6}, {10, 4}}, {{20, 2}, {30, 0}}, {{40, 8}}}, 50, 9),
       {{1, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the copy is indexed; c.line stays as built and supplies the expected answers.
    LineLayout indexed = c.line;
    index_glyphs(indexed);
    ASSERT_EQ(indexed, c.line) << "the index is not part of what a line is";
    // Runs one past len to cover an index outside the text as well.
    for (std::size_t index = 0; index <= c.line.len + 1; ++index)
      EXPECT_EQ(x_at_index(indexed, index), x_at_index(c.line, index)) << "x at index " << index;
    // Multiples of 2.5 are exact in a float, so the steps land precisely on glyph starts,
    // midpoints and the width, where ties are decided.
    for (float x = -5; x <= c.line.width.value() + 5; x += 2.5f) {
      EXPECT_EQ(index_at_x(indexed, px(x)), index_at_x(c.line, px(x))) << "index at x " << x;
      EXPECT_EQ(closest_index_for_x(indexed, px(x)), closest_index_for_x(c.line, px(x))) << "closest to x " << x;
    }
    const auto walked_position = [&](const WrappedLineLayout& wrapped, std::size_t index) {
      // The row walk as it always was: the first row ending at or after
      // the index.
      const LineLayout& line = *wrapped.unwrapped_layout;
      std::size_t row_start = 0;
      // There is one more row than boundaries, and the last ends at len. With rows at 2 and 4 of
      // the ascending line, index 2 stays on row 0 at x = 20, while index 3 is on row 1 at 30 - 20
      // = 10.
      for (std::size_t row = 0; row <= wrapped.wrap_boundaries.size(); ++row) {
        const std::size_t row_end =
            row < wrapped.wrap_boundaries.size() ? glyph_at(line, wrapped.wrap_boundaries[row]).index : line.len;
        if (row_end >= index)
          return std::optional<Point<Pixels>>(Point<Pixels>{
              x_at_index(c.line, index) - x_at_index(c.line, row_start), px(20) * static_cast<float>(row)});
        row_start = row_end;
      }
      return std::optional<Point<Pixels>>();
    };
    WrapBoundaries rows;
    for (const WrapBoundary& boundary : c.rows)
      rows.push_back(boundary);
    WrappedLineLayout wrapped{std::make_shared<const LineLayout>(indexed), std::move(rows), px(25)};
    // Comes before the queries, so that they run with the row index in place.
    wrapped.index_rows();
    for (std::size_t index = 0; index <= c.line.len + 1; ++index)
      EXPECT_EQ(wrapped.position_for_index(index, px(20)), walked_position(wrapped, index)) << "index " << index;
  }
}

}  // namespace
}  // namespace fendrel

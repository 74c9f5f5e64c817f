// The text wrapper on the test text system (every glyph 10 px): the rows of
// a line with and without the wrapping indent, inline elements, edits that
// re-wrap only the lines they touch, affinity at a soft-wrap boundary, the
// conversions past the ends, the longest line and the width and size that
// mean "no soft wrap" or are ignored.
#include "fendrel_base/input/editor/display_map/text_wrapper.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/input/base/rope_ext.h"

namespace fendrel_base::input {
namespace {

using fendrel::ByteRange;
using fendrel::px;
using LineRows = std::vector<ByteRange>;

fendrel::Font mono() {
  return fendrel::Font{fendrel::SharedString("Test Mono"), fendrel::FontFeatures{}, fendrel::FontFallbacks{},
                       fendrel::FontWeight{400}, fendrel::FontStyle::Normal};
}

// The list goes in behind a shared pointer to const, so a test changes the entries by handing over
// a new list, not by editing the one the wrapper holds.
InlineMetrics metrics(std::vector<InlineMetric> entries) {
  return std::make_shared<const std::vector<InlineMetric>>(std::move(entries));
}

// Each test drives one wrapper through `build` and `edit` and reads the result back with `rows`.
// The expected rows are either written out by hand or taken from `fresh_rows`, which wraps the
// current `rope` from nothing; the second way checks that an incremental update ends up where a
// full wrap would.
class TextWrapperTest : public ::testing::Test {
 protected:
  TextWrapperTest() { wrapper().set_font(mono()); }

  // The wrapper is the one inside `map`, so a test can also ask `map` for the rows of a buffer
  // line and get an answer about the text just built.
  TextWrapper& wrapper() { return map.wrapper; }

  // A wrapper with `text` wrapped at `width` from scratch.
  void build(const std::string& text, std::optional<float> width, bool indent = true) {
    // Width and indent are set before `rewrap_all`, which lays out every line with them. An empty
    // width turns soft wrap off.
    wrapper().set_wrap_width(width ? std::optional(px(*width)) : std::nullopt);
    wrapper().set_wrapping_indent(indent);
    rope = Rope(text);
    context.with_app([&](fendrel::App& app) { wrapper().rewrap_all(rope, app); });
  }

  // Replaces [start, end) of the text and tells the wrapper.
  void edit(std::size_t start, std::size_t end, const std::string& inserted) {
    // The rope changes first, so `update` receives the text after the edit, while `start` and
    // `end` still count bytes of the text before it. Typing "x" at 15 is told as start 15, end 15
    // and a length of 1.
    rope.replace(start, end, inserted);
    context.with_app([&](fendrel::App& app) { wrapper().update(rope, start, end, inserted.size(), app); });
  }

  // One entry per buffer line, each holding byte ranges counted from the start of that line and
  // leaving out its line feed. "a\n\nhello world" at 85 px gives [0,1), then [0,0), then
  // [0,6)[6,11).
  std::vector<LineRows> rows() const {
    std::vector<LineRows> lines;
    for (const LineItem& item : map.wrapper.line_tree())
      lines.push_back(item.wrap_ranges.to_vector());
    return lines;
  }

  // The rows of the same text wrapped by a fresh wrapper with the same
  // settings.
  std::vector<LineRows> fresh_rows() {
    // Every setting that shapes rows has to be carried over here: font, width, indent and inline
    // metrics. If one were left out, the two wrappers would differ for a reason that has nothing
    // to do with the edit under test. The counter of re-wrapped lines belongs to the other
    // wrapper, so calling this does not disturb the counts a test compares.
    WrapMap other;
    other.wrapper.set_font(mono());
    other.wrapper.set_wrap_width(wrapper().wrap_width());
    other.wrapper.set_wrapping_indent(wrapper().wrapping_indent());
    other.wrapper.set_inline_metrics(wrapper().inline_metrics());
    context.with_app([&](fendrel::App& app) { other.wrapper.rewrap_all(rope, app); });
    std::vector<LineRows> lines;
    for (const LineItem& item : other.wrapper.line_tree())
      lines.push_back(item.wrap_ranges.to_vector());
    return lines;
  }

  fendrel::testing::TestAppContext context;
  WrapMap map;
  // The text the wrapper was last given. A test that calls `update` itself must assign this first,
  // because `fresh_rows` wraps whatever it holds.
  Rope rope;
};

// Rows as text, such as "[0,6)[6,11)", for trace messages and for comparisons whose failure should
// be readable.
std::string show(const LineRows& rows) {
  std::string out;
  for (const ByteRange& range : rows)
    out += "[" + std::to_string(range.start) + "," + std::to_string(range.end) + ")";
  return out;
}

// Each row starts where the one before it ended and the last one ends at `len`, so the rows cover
// the line without gaps. An empty line still has the row [0,0). With boundaries 3 and 2 in a line
// of 5 bytes, the 2 lies before the row's start and is raised to 3, which gives the empty row
// [3,3) before [3,5).
TEST(RowsAtBoundaries, TileTheLineWithoutAnEmptyLastRow) {
  struct Case {
    std::vector<std::size_t> boundaries;
    std::size_t len;
    LineRows expected;
  };
  const Case cases[] = {
      {{}, 0, {{0, 0}}},
      {{}, 5, {{0, 5}}},
      {{3}, 5, {{0, 3}, {3, 5}}},
      {{3, 5}, 5, {{0, 3}, {3, 5}}},  // the last boundary at the line's end adds no empty row
      {{5}, 5, {{0, 5}}},
      {{9}, 5, {{0, 5}}},  // a boundary past the line is held at its end
      {{3, 2}, 5, {{0, 3}, {3, 3}, {3, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.expected));
    EXPECT_EQ(rows_at_boundaries(c.boundaries, c.len).to_vector(), c.expected);
  }
}

// At 85 px a row holds eight glyphs of 10 px, so "hello world" breaks after the space at byte 6.
// The indented text at 95 px fits "    abc " and breaks at 8; the four columns of indent then
// leave 55 px, enough for "def " but not for "def gh", so the next breaks fall at 12 and 16.
// Without the indent the second row has the full 95 px and takes "def ghi ", up to 16.
TEST_F(TextWrapperTest, RowsOfALine) {
  struct Case {
    std::string text;
    std::optional<float> width;
    bool indent;
    std::vector<LineRows> rows;
    // Leading columns of the first line, repeated as the indent of its later rows; it is 0 when
    // the wrapping indent is off, even though the text starts with spaces.
    std::uint32_t first_indent;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"", 85, true, {{{0, 0}}}, 0},
      {"hello world", 85, true, {{{0, 6}, {6, 11}}}, 0},
      {"hello world", std::nullopt, true, {{{0, 11}}}, 0},
      {std::string(500, 'x'), std::nullopt, true, {{{0, 500}}}, 0},
      {"hello world", nan, true, {{{0, 11}}}, 0},
      {"hello world", 0, true, {{{0, 11}}}, 0},
      {"hello world", -85, true, {{{0, 11}}}, 0},
      {"hello world", std::numeric_limits<float>::infinity(), true, {{{0, 11}}}, 0},
      {"ab ", 25, true, {{{0, 2}, {2, 3}}}, 0},
      {"a\n\nhello world", 85, true, {{{0, 1}}, {{0, 0}}, {{0, 6}, {6, 11}}}, 0},
      {"    abc def ghi jkl", 95, true, {{{0, 8}, {8, 12}, {12, 16}, {16, 19}}}, 4},
      // Without the indent the rest after the first break wraps at the full width.
      {"    abc def ghi jkl", 95, false, {{{0, 8}, {8, 16}, {16, 19}}}, 0},
      {"hello world\r", 85, true, {{{0, 6}, {6, 12}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " at " + (c.width ? std::to_string(*c.width) : "no width") +
                 (c.indent ? "" : " without the indent"));
    build(c.text, c.width, c.indent);
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(wrapper().line_tree().first()->indent, c.first_indent);
    // The tree's summary must count the rows of all lines together, not just those of the first
    // line checked above.
    std::size_t total = 0;
    for (const LineRows& line : c.rows)
      total += line.size();
    EXPECT_EQ(wrapper().line_tree().summary().wrap_rows, total);
  }
}

TEST_F(TextWrapperTest, EditsRewrapOnlyTheLinesTheyTouch) {
  build("one two three\nhello world\nlast line here", 85);
  ASSERT_EQ(wrapper().rewrapped_line_count(), 3u);
  // This copy must go on describing the text as it was, whatever later edits do to the wrapper's
  // own tree.
  const LineTree before = wrapper().line_tree();

  // The second line starts at byte 14, so 15 lies after its "h". The counter runs on over the
  // wrapper's life: three lines from the build plus this one make 4, and the later steps therefore
  // compare with a count taken just before them.
  edit(15, 15, "x");  // typing inside the second line
  EXPECT_EQ(wrapper().rewrapped_line_count(), 4u) << "one line re-wrapped";
  EXPECT_EQ(rows(), fresh_rows());
  EXPECT_EQ(wrapper().line_tree().summary().buffer_rows, 3u);
  EXPECT_EQ(before.summary().buffer_rows, 3u) << "a clone taken before the edit keeps its lines";

  const std::size_t count = wrapper().rewrapped_line_count();
  // The second line is "hxello world" by now and 17 lies after "hxe". The paste leaves "hxea",
  // "bb" and "cccllo world": three lines to wrap, and two more in the text than before.
  edit(17, 17, "a\nbb\nccc");  // a paste of two line breaks
  EXPECT_EQ(wrapper().rewrapped_line_count(), count + 3) << "the edited line and the two after it";
  EXPECT_EQ(wrapper().line_tree().summary().buffer_rows, 5u);
  EXPECT_EQ(rows(), fresh_rows());

  const std::size_t before_join = wrapper().rewrapped_line_count();
  // Offset 2 is in the first line and 30 in "cccllo world", which starts at 22. Three line feeds
  // go, five lines become two, and the last line keeps its rows without being wrapped again.
  edit(2, 30, "");  // a deletion across three lines
  EXPECT_EQ(wrapper().rewrapped_line_count(), before_join + 1) << "the joined line alone";
  EXPECT_EQ(wrapper().line_tree().summary().buffer_rows, rope.line_count());
  EXPECT_EQ(rows(), fresh_rows());
}

// The text is swapped whole and `update` is called directly with a range that does not describe
// the change, which the `edit` helper could not do. The line count must then follow the rope
// rather than the range, and the rows must equal those of a full wrap.
TEST_F(TextWrapperTest, AnEditThatDoesNotMatchTheSnapshotStillLeavesOneItemPerLine) {
  struct Case {
    std::string after;
    std::size_t start, end, inserted;
    const char* why;
  };
  const Case cases[] = {
      {"x\ny\nz\nw\nhello world", 0, 0, 0, "lines added with no inserted bytes told"},
      {"x", 2, 4, 0, "lines removed by a range of another text"},
      {"a\nb\nc", SIZE_MAX, SIZE_MAX, SIZE_MAX, "offsets and a length past every end"},
      {"a\nb\nc", 5, 1, 0, "an end before the start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case starts again from the same three lines, so what an earlier case told the wrapper
    // has no bearing on the next.
    build("a\nb\nc", 85);
    rope = Rope(c.after);
    context.with_app([&](fendrel::App& app) { wrapper().update(rope, c.start, c.end, c.inserted, app); });
    EXPECT_EQ(rows(), fresh_rows());
    EXPECT_EQ(wrapper().line_tree().summary().buffer_rows, rope.line_count());
  }
}

// The line lengths cycle through 0 to 16 letters before a tail with a two-byte character and a
// tab, so breaks fall at different places from line to line. The edits build on one another within
// a width; `build` restores the text for the next width.
TEST_F(TextWrapperTest, EditsOnAManyLineTextMatchAFreshWrap) {
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += std::string(static_cast<std::size_t>(i % 17), static_cast<char>('a' + i % 26)) + " é\ttail words\n";
  struct Edit {
    std::size_t start, end;
    std::string inserted;
  };
  const Edit edits[] = {
      {0, 0, "z"}, {40, 45, ""}, {300, 300, "\r\n\r\n"}, {500, 700, "é"}, {100000, 100000, "!"},
  };
  // Wrapped, and unwrapped as the code editor is, where a line is one row.
  for (const std::optional<float> width : {std::optional<float>(85), std::optional<float>()}) {
    SCOPED_TRACE(width ? "wrapped" : "unwrapped");
    build(text, width);
    for (const Edit& e : edits) {
      // The start is held one byte before the end and the end at the text's length. The edit at
      // 100000 therefore replaces the final line feed with "!", which also removes the empty last
      // line.
      const std::size_t start = std::min(e.start, rope.len() - 1);
      edit(start, std::min(e.end, rope.len()), e.inserted);
      EXPECT_EQ(rows(), fresh_rows()) << "after replacing at " << start;
      EXPECT_EQ(wrapper().line_tree().summary().buffer_rows, rope.line_count());
      // Without a width the rows can be worked out from the text alone. This check does not go
      // through the wrapper, so it would catch a mistake that `rows` and `fresh_rows` share.
      if (!width) {
        std::vector<LineRows> whole_lines;
        const std::string now = rope.to_string();
        for (std::size_t from = 0;;) {
          // A failed search returns `npos`, which is held at the text's length; that marks the
          // last line and ends the loop. After a final line feed this last line is empty and still
          // counts as one row. A carriage return stays inside its row.
          const std::size_t feed = std::min(now.find('\n', from), now.size());
          whole_lines.push_back({{0, feed - from}});
          if (feed == now.size())
            break;
          from = feed + 1;
        }
        EXPECT_EQ(rows(), whole_lines) << "each line one row without its line feed";
      }
    }
  }
}

TEST_F(TextWrapperTest, AWholeTextWrapsEachLineAsAnEditOfThatLineAloneWould) {
  // Lines longer than a rope chunk, so that many span two or more; empty
  // lines; a chip inside a long line; with and without a final line feed.
  std::string body;
  // Byte offset of each line in `body`, needed because inline entries are given in offsets of the
  // whole text.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < 40; ++i) {
    starts.push_back(body.size());
    body += std::string((i * 37) % 600, static_cast<char>('a' + i % 26));
    if (i % 5 == 0)
      body += " and words to break at";
    body += '\n';
  }
  for (const bool final_feed : {true, false}) {
    SCOPED_TRACE(final_feed);
    std::string text = body;
    if (!final_feed)
      text += "the last line without a feed";
    wrapper().set_inline_metrics(metrics({{{starts[7] + 3, starts[7] + 8}, px(40)}}));
    build(text, 95);
    const std::vector<LineRows> whole = rows();
    ASSERT_EQ(whole.size(), rope.line_count());
    // Each line wrapped again by an edit inside it alone.
    for (std::size_t row = 0; row < rope.line_count(); ++row) {
      // The replaced byte is the line's first, and the edit leaves the text unchanged, so line
      // starts and `text` stay in step. A line that is empty has no byte of its own: replacing
      // there would touch its line feed and so the next line, or run past the end of the text.
      const std::size_t start = rope.line_start(row);
      if (start < text.size() && text[start] != '\n')
        edit(start, start + 1, text.substr(start, 1));
    }
    ASSERT_EQ(rows().size(), whole.size());
    for (std::size_t row = 0; row < whole.size(); ++row)
      EXPECT_EQ(show(rows()[row]), show(whole[row])) << "line " << row;
  }
}

// An entry counts when it lies inside one line and ends on a character boundary; otherwise the
// text under it wraps as plain text. With 40 px over "cd", "ab " takes 30 px and the box would
// reach 70, so it moves down; there the box, the space and "e" take 60 px, "f" would pass 65, and
// "ef" moves on as a word.
TEST_F(TextWrapperTest, InlineEntriesWrapWholeOrNotAtAll) {
  // At 65 px "ab cd ef" breaks after "ab cd "; an element of 40 px over
  // "cd" is one box that moves to the next row and pushes "ef" on.
  struct Case {
    std::string text;
    std::vector<InlineMetric> entries;
    std::vector<LineRows> rows;
    const char* why;
  };
  const Case cases[] = {
      {"ab cd ef", {}, {{{0, 6}, {6, 8}}}, "plain text"},
      {"ab cd ef", {{{3, 5}, px(40)}}, {{{0, 3}, {3, 6}, {6, 8}}}, "the element is one box"},
      {"x\nab cd ef", {{{1, 4}, px(40)}}, {{{0, 1}}, {{0, 6}, {6, 8}}}, "an entry that straddles the line start"},
      {"ab cd ef\nx", {{{6, 10}, px(40)}}, {{{0, 6}, {6, 8}}, {{0, 1}}}, "an entry that reaches past the line end"},
      {"ab c\xC3\xA9 ef", {{{3, 5}, px(40)}}, {{{0, 7}, {7, 9}}}, "an entry that ends inside a character"},
      {"ab c\xC3\xA9 ef", {{{3, 6}, px(40)}}, {{{0, 3}, {3, 7}, {7, 9}}}, "the same entry on the character's end"},
      {"ab cd ef\nab cd ef", {{{3, 5}, px(40)}, {{12, 14}, px(40)}},
       {{{0, 3}, {3, 6}, {6, 8}}, {{0, 3}, {3, 6}, {6, 8}}}, "each line finds its own entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    wrapper().set_inline_metrics(metrics(c.entries));
    build(c.text, 65);
    EXPECT_EQ(rows(), c.rows);
  }
  // Without the wrapping indent the rest after the first break is wrapped
  // anew; its entries are still found at their places in the text.
  wrapper().set_inline_metrics(metrics({{{9, 11}, px(40)}}));
  // "gh" is at bytes 9 to 11 of the text but 3 to 5 of the rest after the break at 6. Its 40 px
  // and the 30 px of "ef " exceed 65, so it gets a row of its own; as plain text "ef gh" would
  // need 50 px and fit in one.
  build("ab cd ef gh", 65, false);
  EXPECT_EQ(rows(), (std::vector<LineRows>{{{0, 6}, {6, 9}, {9, 11}}}));
}

// The edit range counts bytes before the edit and `delta` is the change in length. An entry that
// ends at or before the edit stays, one that starts at or after its end moves by `delta`, and one
// that the edit cuts into is dropped. An entry whose start would fall below zero, as 4 - 9 does,
// is dropped rather than wrapped around.
TEST_F(TextWrapperTest, AdjustInlineMetricsAcrossAnEdit) {
  struct Case {
    ByteRange edit;
    std::int64_t delta;
    std::vector<InlineMetric> expected;
    const char* why;
  };
  const InlineMetric entry{{4, 8}, px(30)};
  const Case cases[] = {
      {{8, 8}, 2, {entry}, "an insertion at the entry's end keeps it"},
      {{4, 4}, 2, {{{6, 10}, px(30)}}, "an insertion at its start moves it"},
      {{6, 6}, 2, {}, "an insertion inside it drops it"},
      {{0, 2}, -2, {{{2, 6}, px(30)}}, "a deletion before it moves it back"},
      {{3, 5}, -2, {}, "a deletion that overlaps it drops it"},
      {{0, 0}, -9, {}, "a move below zero drops it"},
      {{0, 0}, INT64_MIN, {}, "the least delta"},
      {{0, 0}, INT64_MAX, {{{4 + std::size_t(INT64_MAX), 8 + std::size_t(INT64_MAX)}, px(30)}}, "the greatest delta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    wrapper().set_inline_metrics(metrics({entry}));
    EXPECT_EQ(*wrapper().adjust_inline_metrics(c.edit, c.delta), c.expected);
  }
}

// The expected points hold the wrap row in the whole text, the row within its buffer line and the
// byte column. Offset 6 is both the end of row 0 and the start of row 1, so the flag decides.
// Offset 11 is a real line end and gives the same point either way, and 999 is held at the text's
// end, byte 14.
TEST_F(TextWrapperTest, AffinityAtASoftWrapBoundary) {
  build("hello world\nab", 85);  // rows [0, 6) [6, 11) and [0, 2)
  struct Case {
    std::size_t offset;
    bool affinity;
    DisplayPoint expected;
  };
  const Case cases[] = {
      {6, true, {0, 0, 6}},   {6, false, {1, 1, 0}},  {5, false, {0, 0, 5}},  {11, true, {1, 1, 5}},
      {11, false, {1, 1, 5}}, {12, false, {2, 0, 0}}, {14, true, {2, 0, 2}},  {999, false, {2, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + (c.affinity ? " with affinity" : ""));
    EXPECT_EQ(wrapper().offset_to_display_point_with_affinity(c.offset, c.affinity), c.expected);
  }
}

// A column past its row stops at the row's end: column 99 of row 0 gives 6, and of row 1 gives 11,
// before the line feed. A row past the last gives the text's length. The middle member is passed
// as 0 even for row 1, the second row of its line, and the answer is still found from row and
// column.
TEST_F(TextWrapperTest, PointsPastARowOrTheLastRow) {
  build("hello world\nab", 85);
  struct Case {
    std::size_t row, column, expected;
  };
  const Case cases[] = {{0, 3, 3}, {0, 99, 6}, {1, 99, 11}, {2, 1, 13}, {3, 0, 14}, {1000, 5, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + ":" + std::to_string(c.column));
    EXPECT_EQ(wrapper().display_point_to_offset({c.row, 0, c.column}), c.expected);
  }
  // Ranges are half-open over wrap rows: the first line owns rows 0 and 1, the second row 2.
  EXPECT_EQ(map.buffer_line_to_wrap_row_range(0), (RowRange{0, 2}));
  EXPECT_EQ(map.buffer_line_to_wrap_row_range(1), (RowRange{2, 3}));
  EXPECT_EQ(map.buffer_line_to_wrap_row_range(2), (RowRange{3, 3})) << "the line count: empty at the total";
  EXPECT_EQ(map.buffer_line_to_wrap_row_range(SIZE_MAX), (RowRange{3, 3}));
}

// A wrapper that has been given no text has no lines and no rows, so queries answer zero instead
// of reading a first line. That differs from an empty text, which has one line with one row.
TEST_F(TextWrapperTest, BeforeTheFirstUpdateEveryQueryIsPastTheEnd) {
  EXPECT_EQ(wrapper().offset_to_display_point_with_affinity(5, true), (DisplayPoint{0, 0, 0}));
  EXPECT_EQ(wrapper().display_point_to_offset({3, 0, 3}), 0u);
  EXPECT_EQ(map.buffer_line_to_wrap_row_range(0), (RowRange{0, 0}));
  build("", 85);
  EXPECT_EQ(wrapper().line_tree().summary().wrap_rows, 1u) << "an empty text has one row";
}

// Both directions fall back to the start of the character: byte 2 is the second half of the
// two-byte letter, so it answers as byte 1.
TEST_F(TextWrapperTest, OffsetsInsideACharacterAreClamped) {
  build("aé b", std::nullopt);  // é is bytes 1 and 2
  EXPECT_EQ(wrapper().offset_to_display_point_with_affinity(2, false), (DisplayPoint{0, 0, 1}));
  EXPECT_EQ(wrapper().display_point_to_offset({0, 0, 2}), 1u);
}

TEST_F(TextWrapperTest, TheEarlierOfTwoLongestLinesWins) {
  struct Case {
    std::string text;
    std::size_t longest_row;
  };
  std::string many;
  // A hundred lines and an empty one after the last line feed, with equal longest lines at 37 and
  // 80. None of them wraps at 85 px, as "longest" takes 70.
  for (int i = 0; i < 100; ++i)
    many += (i == 37 || i == 80 ? "longest" : "ab") + std::string("\n");
  const Case cases[] = {{"abc\nxyz\nab", 0}, {"a\nabc\nxyz", 1}, {"\n\n", 0}, {many, 37}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    build(c.text, 85);
    EXPECT_EQ(wrapper().line_tree().summary().longest_row, c.longest_row);
  }
}

// The setters report whether the setting changed. Every unusable width is stored as no width at
// all, so giving NaN twice reports no change although NaN does not equal itself. An unusable font
// size is refused and the 16 px already in place stays.
TEST_F(TextWrapperTest, WidthsAndSizesThatMeanNoWrapOrAreIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf, 0.0f, -0.0f, -10.0f}) {
    SCOPED_TRACE(bad);
    TextWrapper fresh;
    EXPECT_FALSE(fresh.set_wrap_width(px(bad))) << "already no soft wrap";
    EXPECT_TRUE(fresh.set_wrap_width(px(85)));
    EXPECT_TRUE(fresh.set_wrap_width(px(bad)));
    EXPECT_EQ(fresh.wrap_width(), std::nullopt);
    EXPECT_FALSE(fresh.set_wrap_width(px(bad))) << "the same setting twice changes nothing";
    EXPECT_FALSE(fresh.set_font_size(px(bad)));
    EXPECT_EQ(fresh.font_size(), px(16));
  }
}

TEST_F(TextWrapperTest, SeededEditsMatchAFreshWrap) {
  // Line feeds, carriage returns, tabs, two- and three-byte characters and
  // spaces, so that edits split lines, join them and cut near characters;
  // inline entries are carried across each edit as the owner carries them.
  const char* const pieces[] = {"\n", "\r\n", "\t", "\xC3\xA9", "\xE4\xB8\x80", " ", "ab", "word ", "x"};
  // The fixed seed repeats the same edits on each run with the same standard library; another
  // library's distribution may draw others. The second pass starts from the same text but goes on
  // drawing from the same generator, so its edits differ from those of the first.
  std::mt19937 random(61);
  // The bound is included, which is why callers picking an index pass the size minus one.
  auto pick = [&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound)(random); };
  std::string text;
  for (int i = 0; i < 80; ++i)
    text += pieces[pick(std::size(pieces) - 1)];
  for (bool indent : {true, false}) {
    SCOPED_TRACE(indent ? "with the indent" : "without the indent");
    wrapper().set_inline_metrics(metrics({{{0, 2}, px(25)}}));
    build(text, 75, indent);
    for (int step = 0; step < 60; ++step) {
      // Both ends are moved back to character boundaries, so an edit does not leave half a
      // character behind. They may meet, which makes the step a plain insertion.
      const std::size_t start = rope.floor_boundary(pick(rope.len()));
      const std::size_t end = rope.floor_boundary(std::min(rope.len(), start + pick(12)));
      std::string inserted;
      for (std::size_t n = pick(3); n > 0; --n)
        inserted += pieces[pick(std::size(pieces) - 1)];
      SCOPED_TRACE("step " + std::to_string(step));
      // The entries are moved before `edit` runs, because `update` wraps the new text and needs
      // them in its offsets. The lengths are made signed first, since a deletion gives a negative
      // difference.
      wrapper().set_inline_metrics(wrapper().adjust_inline_metrics(
          {start, end}, static_cast<std::int64_t>(inserted.size()) - static_cast<std::int64_t>(end - start)));
      if (step % 7 == 0) {
        // A new element over a character boundary of the edited text, in order.
        std::vector<InlineMetric> entries = *wrapper().inline_metrics();
        const std::size_t at = rope.floor_boundary(pick(rope.len()));
        const std::size_t to = rope.floor_boundary(std::min(rope.len(), at + 3));
        auto overlaps = [&](const InlineMetric& e) { return e.range.start < to + inserted.size() && e.range.end > at; };
        if (std::none_of(entries.begin(), entries.end(), overlaps)) {
          entries.push_back({{at, to}, px(30)});
          // The new entry was added at the end of the list, so sorting puts it back in order of
          // start offset.
          std::sort(entries.begin(), entries.end(),
                    [](const InlineMetric& a, const InlineMetric& b) { return a.range.start < b.range.start; });
        }
        wrapper().set_inline_metrics(metrics(entries));
        edit(start, end, inserted);
        // A changed entry re-wraps its lines: here all of them.
        context.with_app([&](fendrel::App& app) { wrapper().rewrap_all(rope, app); });
      } else {
        edit(start, end, inserted);
      }
      // A mismatch stops the test here, since each later step builds on this state; the trace
      // names the step.
      ASSERT_EQ(rows(), fresh_rows());
      ASSERT_EQ(wrapper().line_tree().summary().buffer_rows, rope.line_count());
      // The stride of 1 to 6 bytes also lands inside characters, where the round trip must give
      // the character's start. At a soft-wrap boundary the two affinities give different points,
      // yet both must lead back to the same offset.
      for (std::size_t offset = 0; offset <= rope.len(); offset += 1 + pick(5)) {
        for (bool affinity : {false, true}) {
          const DisplayPoint point = wrapper().offset_to_display_point_with_affinity(offset, affinity);
          EXPECT_EQ(wrapper().display_point_to_offset(point), rope.floor_boundary(offset))
              << "round trip of " << offset;
        }
      }
    }
  }
}

// No boundaries make a single row, so 0 is the one valid index and 1 is the first past the end.
TEST(WrapRangesChecks, AnIndexPastTheRowsIsFatal) {
  const WrapRanges ranges = rows_at_boundaries({}, 4);
  EXPECT_FATAL(ranges[1], "wrap row index 1 past the line's 1 rows");
}

}  // namespace
}  // namespace fendrel_base::input

// The display map on the test text system (every glyph 10 px): its first
// text, the settings that re-wrap only when they change, inline metrics that
// re-wrap only their own lines, the conversions with and without folds and
// past every end, the line delta handed to the folds, and a seeded run of
// random edits checked against a map built from scratch after every step.
#include "fendrel_base/input/editor/display_map/display_map.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/text_system/utf8_walk.h"
#include "fendrel_base/input/base/rope_ext.h"

namespace fendrel_base::input {
namespace {

using fendrel::ByteRange;
using fendrel::px;

// Only the family can vary; weight, style and features stay the same, so two different names are
// enough to make a changed font.
fendrel::Font display_map_font(const char* family = "Test Mono") {
  return fendrel::Font{fendrel::SharedString(family), fendrel::FontFeatures{}, fendrel::FontFallbacks{},
                       fendrel::FontWeight{400}, fendrel::FontStyle::Normal};
}

// Each call makes storage of its own, which lets a test tell the very same list from an equal one
// held elsewhere.
InlineMetrics display_map_metrics(std::vector<InlineMetric> entries) {
  return std::make_shared<const std::vector<InlineMetric>>(std::move(entries));
}

// The ranges are byte offsets within their line, not within the text: in "hello world\n\nab" the
// last line starts at byte 13 yet its row is {0, 2}. An empty line still has one row, {0, 0}.
std::vector<std::vector<ByteRange>> rows_of(const DisplayMap& map) {
  std::vector<std::vector<ByteRange>> lines;
  for (const LineItem& item : map.wrapper().line_tree())
    lines.push_back(item.wrap_ranges.to_vector());
  return lines;
}

// Keeps a rope beside the map, because the map is told of each change and the tests need the text
// as it is before and after. The context is declared ahead of the map, so on teardown the map is
// destroyed while the context still exists.
class DisplayMapTest : public ::testing::Test {
 protected:
  // A map that has taken `text` in as its owner does: one insertion at 0.
  void load(const std::string& text, std::optional<float> width = 85) {
    // Constructs a new map each time, so a test that loads in a loop carries no folds, metrics or
    // counts from one case to the next. Without a width there is no soft wrap.
    rope = Rope(text);
    map.emplace(display_map_font(), width ? std::optional(px(*width)) : std::nullopt, px(16));
    app([&](fendrel::App& a) { map->on_text_changed(rope, {0, 0}, rope, a); });
  }

  // Replaces [start, end) as the input's edit path does.
  void edit(std::size_t start, std::size_t end, const std::string& inserted) {
    // Has to come before the replacement: the range is in offsets of the old text, and the line
    // feeds it takes away can be counted only while they are still there. The map then gets the
    // new rope together with the old range and the inserted text.
    map->adjust_folds_for_edit(rope, {start, end}, inserted);
    rope.replace(start, end, inserted);
    app([&](fendrel::App& a) { map->on_text_changed(rope, {start, end}, Rope(inserted), a); });
  }

  // The lines in `folded` are start lines of candidates, so the candidates go in first. The row
  // counts follow the folds only after refresh_folds.
  void fold(std::vector<FoldRange> candidates, std::vector<std::uint64_t> folded) {
    map->fold_map().set_candidates(std::move(candidates));
    for (std::uint64_t line : folded)
      map->fold_map().set_folded(line, true);
    map->refresh_folds();
  }

  template <class F>
  void app(F&& f) {
    context.with_app(std::forward<F>(f));
  }

  // A running total of wrapped lines, the first load included, so tests compare it with a value
  // taken earlier.
  std::size_t rewrapped() const { return map->wrapper().rewrapped_line_count(); }

  fendrel::testing::TestAppContext context;
  std::optional<DisplayMap> map;
  Rope rope;
};

TEST_F(DisplayMapTest, AMapThatNeverReceivedTextAnswersTheTop) {
  // Has a width and a font but no text, so there is no line or row to refer to. The range lookups
  // say so with nullopt, while the single-value conversions answer 0 for any input.
  map.emplace(display_map_font(), px(85), px(16));
  EXPECT_EQ(map->display_row_count(), 0u);
  EXPECT_EQ(map->buffer_line_to_display_row_range(0), std::nullopt);
  EXPECT_EQ(map->buffer_line_to_display_row_range(7), std::nullopt);
  EXPECT_EQ(map->buffer_line_to_display_row(3), 0u);
  EXPECT_EQ(map->display_row_to_buffer_line(0), 0u);
  EXPECT_EQ(map->display_row_to_buffer_line(9), 0u);
  EXPECT_EQ(map->buffer_pos_to_display_pos(2, 5), (DisplayPosition{0, 0}));
}

TEST_F(DisplayMapTest, TheFirstTextBuildsOneItemPerLine) {
  load("hello world\n\nab");
  // At 10 px a glyph, eight glyphs fit into 85 px. "hello wo" would fit, but the break goes back
  // to the start of the word, giving [0, 6) and [6, 11); with one row each for the empty line and
  // "ab" that makes four.
  EXPECT_EQ(rows_of(*map), (std::vector<std::vector<ByteRange>>{{{0, 6}, {6, 11}}, {{0, 0}}, {{0, 2}}}));
  EXPECT_EQ(map->display_row_count(), 4u);
  EXPECT_EQ(rewrapped(), 3u);
}

TEST_F(DisplayMapTest, ASettingPushedTwiceRewrapsOnce) {
  struct Case {
    const char* name;
    std::function<void(DisplayMap&, fendrel::App&)> push;
  };
  // Each entry changes one setting away from what load gives: 85 px, "Test Mono", 16 px and the
  // wrapping indent on. An entry equal to the loaded value would re-wrap nothing on the first push
  // and fail the count of two lines.
  const Case cases[] = {
      {"width", [](DisplayMap& m, fendrel::App& a) { m.on_layout_changed(px(45), a); }},
      {"no width", [](DisplayMap& m, fendrel::App& a) { m.on_layout_changed(std::nullopt, a); }},
      {"font", [](DisplayMap& m, fendrel::App& a) { m.set_font(display_map_font("Other Mono"), px(16), a); }},
      {"size", [](DisplayMap& m, fendrel::App& a) { m.set_font(display_map_font(), px(20), a); }},
      {"indent", [](DisplayMap& m, fendrel::App& a) { m.set_wrapping_indent(false, a); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load("    one two three\nfour five six");
    const std::size_t first = rewrapped();
    app([&](fendrel::App& a) { c.push(*map, a); });
    EXPECT_EQ(rewrapped(), first + 2) << "every line re-wrapped once";
    // A fold toggled without its own refresh: the second push still
    // refreshes, though it re-wraps nothing.
    map->fold_map().set_candidates({FoldRange::make(0, 1)});
    // A fold hides only the lines strictly between its ends, so 0..1 hides none and the rows stay
    // as they were. What counts is the dirty flag, which has to be clear after the second push.
    map->fold_map().set_folded(0, true);
    app([&](fendrel::App& a) { c.push(*map, a); });
    EXPECT_EQ(rewrapped(), first + 2);
    EXPECT_FALSE(map->fold_map().dirty()) << "the fold map was rebuilt";
  }
}

TEST_F(DisplayMapTest, WidthsAndSizesThatAreNotUsableChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const float width : {nan, inf, -inf, 0.0f, -40.0f}) {
    SCOPED_TRACE(width);
    // Loaded without a width because an unusable one is treated as none. Starting from 85 px, the
    // first push would turn wrapping off and re-wrap once, which would hide what is tested here.
    load("hello world", std::nullopt);
    const auto rows = rows_of(*map);
    const std::size_t count = rewrapped();
    // Repeated because NaN is unequal even to itself: a plain comparison with the stored width
    // would see a change on every frame and wrap the text again each time.
    for (int frame = 0; frame < 3; ++frame)
      app([&](fendrel::App& a) { map->on_layout_changed(px(width), a); });
    EXPECT_EQ(rows_of(*map), rows) << "no soft wrap, as without a width";
    EXPECT_EQ(rewrapped(), count) << "not re-wrapped every frame";
  }
  // A bad size differs from a bad width: it does not switch anything off but leaves the earlier 16
  // px in force, so this part can load with a width and still expect the same rows.
  for (const float size : {nan, inf, 0.0f, -3.0f}) {
    SCOPED_TRACE(size);
    load("hello world");
    const auto rows = rows_of(*map);
    const std::size_t count = rewrapped();
    for (int frame = 0; frame < 3; ++frame)
      app([&](fendrel::App& a) { map->set_font(display_map_font(), px(size), a); });
    EXPECT_EQ(rows_of(*map), rows);
    EXPECT_EQ(rewrapped(), count);
    EXPECT_EQ(map->wrapper().font_size(), px(16)) << "the size is ignored";
  }
}

TEST_F(DisplayMapTest, InlineMetricsRewrapOnlyTheLinesOfChangedEntries) {
  load("ab cd ef\ngh ij kl\nmn op qr\nst");
  const auto first = display_map_metrics({{{0, 2}, px(20)}, {{3, 5}, px(20)}, {{9, 11}, px(20)}, {{18, 20}, px(20)}});
  app([&](fendrel::App& a) { map->set_inline_metrics(first, a); });
  const std::size_t after_first = rewrapped();
  EXPECT_EQ(after_first, 4u + 3u) << "lines 0, 1 and 2 hold the new entries";

  struct Case {
    const char* why;
    InlineMetrics metrics;
    std::size_t lines;
  };
  const Case cases[] = {
      {"the stored list itself", first, 0},
      {"equal entries in separate storage", display_map_metrics(std::vector(*first)), 0},
      {"one width changed", display_map_metrics({{{0, 2}, px(20)}, {{3, 5}, px(20)}, {{9, 11}, px(90)},
                                                 {{18, 20}, px(20)}}),
       1},
      {"two entries of one line changed",
       display_map_metrics({{{0, 2}, px(30)}, {{3, 5}, px(30)}, {{9, 11}, px(20)}, {{18, 20}, px(20)}}), 1},
      {"an entry gone and one new on another line",
       display_map_metrics({{{0, 2}, px(20)}, {{3, 5}, px(20)}, {{9, 11}, px(20)}, {{27, 29}, px(20)}}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Brings every round back to the same list. The count is taken after this, so lines wrapped in
    // going back are not charged to the case.
    app([&](fendrel::App& a) { map->set_inline_metrics(first, a); });
    const std::size_t before = rewrapped();
    app([&](fendrel::App& a) { map->set_inline_metrics(c.metrics, a); });
    EXPECT_EQ(rewrapped() - before, c.lines);
    EXPECT_EQ(map->wrapper().inline_metrics()->size(), c.metrics->size());
  }
}

TEST_F(DisplayMapTest, EditsCarryTheInlineMetrics) {
  load("ab cd\nef");
  app([&](fendrel::App& a) {
    map->set_inline_metrics(display_map_metrics({{{0, 2}, px(20)}, {{3, 5}, px(20)}, {{6, 8}, px(20)}}), a);
  });
  // Three bytes go in at 3, so {3, 5} becomes {6, 8} and {6, 8} becomes {9, 11}, while {0, 2} ends
  // before the edit and stays. No new list is pushed: the edit alone moves the entries.
  edit(3, 3, "xyz");  // at the second entry's start: it moves
  EXPECT_EQ(*map->wrapper().inline_metrics(),
            (std::vector<InlineMetric>{{{0, 2}, px(20)}, {{6, 8}, px(20)}, {{9, 11}, px(20)}}));
  // Offset 7 lies strictly between 6 and 8, so that entry no longer describes its text and is
  // dropped. The one behind it moves by one byte, from {9, 11} to {10, 12}.
  edit(7, 7, "q");  // inside the moved entry: it goes
  EXPECT_EQ(*map->wrapper().inline_metrics(), (std::vector<InlineMetric>{{{0, 2}, px(20)}, {{10, 12}, px(20)}}));
}

TEST_F(DisplayMapTest, BufferPositionsMapToDisplayPositions) {
  // "hello world" wraps at 85 px into [0, 6) and [6, 11); "é" is two bytes.
  load("hello world\nx\ncaf\xc3\xa9 ab");
  struct Case {
    std::size_t line, column;
    DisplayPosition expected;
    const char* why;
  };
  const Case cases[] = {
      {0, 0, {0, 0}, "the text's start"},
      {0, 5, {0, 5}, "inside the first row"},
      {0, 6, {1, 0}, "a soft-wrap boundary starts the later row"},
      {0, 11, {1, 5}, "the end of a wrapped line is on its last row"},
      {0, 99, {1, 5}, "a column past the end maps as the end"},
      {1, 1, {2, 1}, "the next line"},
      {2, 4, {3, 3}, "inside a two-byte character: held before it"},
      {9, 0, {3, 0}, "a line past the end maps as the last line"},
      {9, 99, {3, 8}, "and a column past it as its end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(map->buffer_pos_to_display_pos(c.line, c.column), c.expected);
  }
}

TEST_F(DisplayMapTest, FoldedLinesHaveNoRowsAndMapToTheNearestVisibleRow) {
  // Ten one-row lines; folding 2..6 hides lines 3, 4 and 5.
  load("0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
  fold({FoldRange::make(2, 6)}, {2});
  EXPECT_EQ(map->display_row_count(), 7u);
  EXPECT_EQ(map->buffer_line_to_display_row_range(2), (RowRange{2, 3}));
  EXPECT_EQ(map->buffer_line_to_display_row_range(4), std::nullopt);
  EXPECT_EQ(map->buffer_line_to_display_row_range(6), (RowRange{3, 4}));
  EXPECT_EQ(map->buffer_line_to_display_row(4), map->fold_map().nearest_visible_display_row(4));
  EXPECT_EQ(map->buffer_line_to_display_row(4), 2u);
  EXPECT_EQ(map->buffer_line_to_display_row(7), 4u);
  EXPECT_EQ(map->buffer_pos_to_display_pos(4, 1), (DisplayPosition{2, 0}));
  EXPECT_EQ(map->buffer_pos_to_display_pos(8, 1), (DisplayPosition{5, 1}));
  EXPECT_EQ(map->wrap_map().visible_wrap_row_count_for_line(4, map->fold_map()), 0u);
  EXPECT_EQ(map->wrap_map().visible_wrap_row_count_for_line(6, map->fold_map()), 1u);

  const std::size_t expected[] = {0, 1, 2, 6, 7, 8, 9};
  for (std::size_t row = 0; row < 7; ++row)
    EXPECT_EQ(map->display_row_to_buffer_line(row), expected[row]) << "display row " << row;

  // Unfolding changes only the fold map's state; the refresh has to follow before rows are counted
  // again.
  map->fold_map().set_folded(2, false);
  map->refresh_folds();
  EXPECT_EQ(map->display_row_count(), 10u);
  EXPECT_EQ(map->buffer_line_to_display_row_range(4), (RowRange{4, 5}));
}

// A display row at or past the visible rows maps to the first line, not the
// last, with folds and without.
TEST_F(DisplayMapTest, RowsPastTheEndGiveTheFirstLine) {
  load("hello world\nx\ny");
  ASSERT_EQ(map->display_row_count(), 4u);
  EXPECT_EQ(map->display_row_to_buffer_line(3), 2u) << "the last row";
  // With four rows, 4 is the first row out of range, so this covers the edge itself as well as
  // rows far beyond it.
  for (const std::size_t row : {4u, 5u, 1000u})
    EXPECT_EQ(map->display_row_to_buffer_line(row), 0u) << "row " << row;
  EXPECT_EQ(map->display_row_to_buffer_line(1), 0u) << "a wrapped line's later row";
  EXPECT_EQ(map->display_row_to_buffer_line(2), 1u) << "a row on a line boundary belongs to the later line";

  fold({FoldRange::make(0, 2)}, {0});
  EXPECT_EQ(map->display_row_count(), 3u);
  EXPECT_EQ(map->display_row_to_buffer_line(2), 2u);
  EXPECT_EQ(map->display_row_to_buffer_line(3), 0u);
  EXPECT_EQ(map->display_row_to_buffer_line(99), 0u);
}

TEST_F(DisplayMapTest, EditsMoveFoldsByTheirLineDelta) {
  struct Case {
    const char* why;
    std::size_t start, end;
    std::string inserted;
    std::uint64_t fold_start;
  };
  // Lines "0".."9", each two bytes with its line feed; the fold is 6..8.
  const Case cases[] = {
      {"three lines replaced by text with one line feed", 2, 7, "a\nb", 5},
      {"two line feeds inserted inside one line", 1, 1, "\n\n", 8},
      {"an edit inside one line", 0, 1, "abc", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    load("0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    fold({FoldRange::make(6, 8)}, {6});
    edit(c.start, c.end, c.inserted);
    ASSERT_EQ(map->fold_map().folded().size(), 1u);
    // Both ends have to move by the same delta, so the fold keeps its length of two lines.
    EXPECT_EQ(map->fold_map().folded()[0], FoldRange::make(c.fold_start, c.fold_start + 2));
    EXPECT_EQ(map->display_row_count(), rope.line_count() - 1) << "the moved fold still hides one line";
    EXPECT_EQ(map->buffer_line_to_display_row_range(c.fold_start + 1), std::nullopt);
  }
}

// Random text with line feeds, CRLF, tabs and characters of two to four
// bytes, so wrapping, clamping and folds meet every kind of line.
std::string random_text(std::mt19937& rng, std::size_t pieces) {
  // The pieces are whole characters, so the text is valid UTF-8 at any length. CRLF goes in as a
  // pair, but a later edit may cut between the two, since that is a character boundary too.
  static const char* const k_pieces[] = {"a", "bc", "def ", "word ", " ", "\t", "\n", "\r\n", "\xc3\xa9",
                                          "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80", "longerword", "  "};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i)
    text += k_pieces[rng() % std::size(k_pieces)];
  return text;
}

std::size_t random_boundary(std::mt19937& rng, const std::string& text) {
  // Any offset from 0 to the text's size can come up, the end included; one inside a character
  // moves back to that character's start.
  std::size_t offset = text.empty() ? 0 : rng() % (text.size() + 1);
  while (offset > 0 && !fendrel::utf8::is_char_boundary(text, offset))
    --offset;
  return offset;
}

// Everything a caller can ask of the map, for comparing two maps.
struct DisplayMapAnswers {
  std::vector<std::vector<ByteRange>> rows;
  std::vector<std::uint32_t> indents;
  std::size_t display_rows = 0;
  std::vector<std::optional<RowRange>> line_ranges;
  std::vector<std::size_t> line_rows;
  std::vector<DisplayPosition> positions;
  std::vector<std::size_t> row_lines;
  // Start and end row of each hidden run, one after the other in a flat list.
  std::vector<std::uint64_t> hidden;

  // Compares all members, so a field added to the struct takes part without further changes.
  friend bool operator==(const DisplayMapAnswers&, const DisplayMapAnswers&) = default;
};

DisplayMapAnswers answers_of(const DisplayMap& map) {
  DisplayMapAnswers out;
  out.rows = rows_of(map);
  for (const LineItem& item : map.wrapper().line_tree())
    out.indents.push_back(item.indent);
  out.display_rows = map.display_row_count();
  const std::size_t lines = map.wrapper().text().line_count();
  // Goes two lines past the last one, as the row loop goes two rows past the last, so that
  // clamping has to agree as well. Column 1000 does the same for line ends.
  for (std::size_t line = 0; line < lines + 2; ++line) {
    out.line_ranges.push_back(map.buffer_line_to_display_row_range(line));
    out.line_rows.push_back(map.buffer_line_to_display_row(line));
    for (const std::size_t column : {0u, 1u, 3u, 7u, 12u, 1000u})
      out.positions.push_back(map.buffer_pos_to_display_pos(line, column));
  }
  for (std::size_t row = 0; row < out.display_rows + 2; ++row)
    out.row_lines.push_back(map.display_row_to_buffer_line(row));
  // Hidden runs are recorded only while something is folded; with no folds the list stays empty
  // for both maps.
  for (const HiddenRange& run : map.fold_map().hidden())
    if (!map.fold_map().folded().empty()) {
      out.hidden.push_back(run.start_row);
      out.hidden.push_back(run.end_row);
    }
  return out;
}

TEST_F(DisplayMapTest, RandomEditsAnswerAsAMapBuiltFromScratch) {
  // The generator's sequence is fixed by the C++ standard, and the run takes plain remainders of
  // it instead of using a distribution, so a failing step can be reached again with the same seed.
  std::mt19937 rng(61);
  // A plain string that goes through the same edits as the rope and the map. It is the independent
  // record that the map's text is held against after each step.
  std::string text = random_text(rng, 120);
  load(text, 95);
  int folded_steps = 0;
  int metric_steps = 0;
  for (int step = 0; step < 150; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Six steps in ten edit the text; new folds, a width, the indent and new inline metrics get
    // one in ten each, so most settings stay in force over several edits.
    const unsigned kind = rng() % 10;
    if (kind < 6) {
      std::size_t start = random_boundary(rng, text);
      std::size_t end = random_boundary(rng, text);
      if (end < start)
        std::swap(start, end);
      // A third of the edits are pure insertions. The inserted text may be empty, which makes
      // deletions and, together with an empty range, edits that change nothing.
      if (rng() % 3 == 0)
        end = start;
      const std::string inserted = random_text(rng, rng() % 6);
      edit(start, end, inserted);
      text.replace(start, end - start, inserted);
    } else if (kind == 6) {
      // New candidates from the lines as they are, some of them folded.
      const std::uint64_t lines = rope.line_count();
      // Starts lie at least two lines apart while ends reach up to seven lines on, so neighbouring
      // ranges can overlap. Ends are capped at lines + 1, so some ranges run past the last line;
      // with two lines or fewer the list is empty.
      std::vector<FoldRange> candidates;
      for (std::uint64_t line = rng() % 3; line + 2 < lines; line += 2 + rng() % 5)
        candidates.push_back(FoldRange::make(line, std::min(lines + 1, line + 2 + rng() % 6)));
      map->fold_map().set_candidates(candidates);
      for (const FoldRange& candidate : candidates)
        if (rng() % 2 == 0)
          map->fold_map().set_folded(candidate.start_line, true);
      map->refresh_folds();
    } else if (kind == 7) {
      const float widths[] = {55, 95, 140, 400};
      app([&](fendrel::App& a) {
        if (rng() % 5 == 0)
          map->on_layout_changed(std::nullopt, a);
        else
          map->on_layout_changed(px(widths[rng() % std::size(widths)]), a);
      });
    } else if (kind == 8) {
      app([&](fendrel::App& a) { map->set_wrapping_indent(rng() % 2 == 0, a); });
    } else {
      // Entries on character boundaries inside one line each, in order.
      std::vector<InlineMetric> entries;
      std::size_t at = 0;
      while (at < text.size()) {
        at = std::min(text.size(), at + rng() % 9);
        while (at > 0 && !fendrel::utf8::is_char_boundary(text, at))
          --at;
        const std::size_t start = at;
        std::size_t end = start;
        // The limit is drawn again before each character, so lengths vary; stopping at CR and LF
        // keeps an entry within one line.
        while (end < text.size() && end - start < 1 + rng() % 4 && text[end] != '\n' && text[end] != '\r')
          end += fendrel::utf8::char_at(text, end).length;
        if (end > start && (entries.empty() || start >= entries.back().range.end))
          entries.push_back({{start, end}, px(static_cast<float>(10 + rng() % 40))});
        // Going on one byte past the end makes progress even where the entry came out empty at a
        // line end. If that byte is inside a character, the walk back stops at `end` at the
        // earliest, so the next entry may touch this one but not overlap it.
        at = end + 1;
      }
      app([&](fendrel::App& a) { map->set_inline_metrics(display_map_metrics(std::move(entries)), a); });
    }
    ASSERT_EQ(map->wrapper().text().to_string(), text);

    DisplayMap fresh(map->wrapper().font(), map->wrapper().wrap_width(), map->wrapper().font_size());
    // The text goes in before the metrics, because their ranges are offsets into it. The metrics
    // come from the edited map as its edits have left them, so the comparison is about the rows
    // that result from them.
    app([&](fendrel::App& a) {
      fresh.set_wrapping_indent(map->wrapper().wrapping_indent(), a);
      fresh.on_text_changed(rope, {0, 0}, rope, a);
      fresh.set_inline_metrics(map->wrapper().inline_metrics(), a);
    });
    // Candidates and folds are likewise taken over from the edited map, candidates first, since
    // folds are set by start line. How an edit moves a fold is covered by
    // EditsMoveFoldsByTheirLineDelta.
    fresh.fold_map().set_candidates({map->fold_map().candidates().begin(), map->fold_map().candidates().end()});
    for (const FoldRange& folded : map->fold_map().folded())
      fresh.fold_map().set_folded(folded.start_line, true);
    fresh.refresh_folds();
    // A fold that the fresh map did not take up shows here as a differing count, ahead of the
    // comparison of all answers.
    ASSERT_EQ(fresh.fold_map().folded().size(), map->fold_map().folded().size());
    ASSERT_TRUE(answers_of(*map) == answers_of(fresh));
    folded_steps += map->fold_map().hidden_count() > 0 ? 1 : 0;
    metric_steps += map->wrapper().inline_metrics()->empty() ? 0 : 1;
  }
  // Guards against a run that proves little: if folds or metrics hardly ever lasted, the two maps
  // would agree without those paths having been used.
  EXPECT_GT(folded_steps, 20) << "the run met hidden rows";
  EXPECT_GT(metric_steps, 20) << "the run met inline elements";
}

}  // namespace
}  // namespace fendrel_base::input

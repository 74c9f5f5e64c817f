// Decorations: how one record moves under edits before, inside, over and
// after it, which collections an edit leaves alone, what the index reports
// for boundary queries and after edits that drop records (against a plain
// scan), and the composition of decoration layers into one line's runs.
#include "fendrel_base/input/editor/decorations.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel_base::input {
namespace {

using fendrel::ByteRange;
using fendrel::FontWeight;
using fendrel::HighlightedRange;
using fendrel::HighlightStyle;

constexpr std::uint64_t k_deco_top = std::numeric_limits<std::uint64_t>::max();

// Lists the records in the order found, so comparing two strings checks the order as well as the
// choice, and a failure shows ranges instead of pointers.
std::string deco_describe(const std::vector<const RangeDecoration*>& found) {
  std::string out;
  for (const RangeDecoration* record : found)
    out += "[" + std::to_string(record->range.start) + "," + std::to_string(record->range.end) + ") ";
  return out;
}

RangeDecoration deco_record(std::uint64_t start, std::uint64_t end) { return RangeDecoration{{start, end}, {}, false}; }

// Every record of every collection that meets one of `ranges` (an empty
// range meets nothing), found by looking at each record in turn, in the
// order `intersecting` promises.
std::vector<const RangeDecoration*> deco_scan(const RangeDecorations& set, std::span<const ByteRange> ranges) {
  // The pointers look into `set`, so they hold only until it is next changed.
  std::vector<const RangeDecoration*> found;
  for (const auto& [id, collection] : set.collections())
    for (const RangeDecoration& record : collection.entries)
      for (const ByteRange& range : ranges)
        if (range.start < range.end && record.range.start < range.end && record.range.end > range.start) {
          // Leaving the loop at the first hit reports a record once even when several ranges meet
          // it.
          found.push_back(&record);
          break;
        }
  return found;
}

void deco_expect_sound(const RangeDecorations& set) {
  for (const auto& [id, collection] : set.collections())
    EXPECT_EQ(collection.index.invariant_violation(collection.entries), "") << "collection " << id.value;
}

TEST(DecorationsTest, RecordFollowsEdits) {
  struct Case {
    ByteRange edit;
    std::uint64_t inserted;
    std::optional<ByteRange> expected;
    const char* why;
  };
  // The record is always 10..20. A replacement over a boundary pulls it onto the new text:
  // replacing 5..12 by one byte moves the start to 5 and the end to 20 - 7 + 1 = 14. In the last
  // case the start becomes 10 - 5 + top - 12 = top - 7, and the end, which would be top + 3, stops
  // at top. In the case before it both ends stop at top, so nothing is left between them and the
  // record is dropped.
  const Case cases[] = {
      {{3, 3}, 2, ByteRange{12, 22}, "an insertion before the record shifts it"},
      {{0, 5}, 0, ByteRange{5, 15}, "a deletion before the record shifts it back"},
      {{2, 6}, 9, ByteRange{15, 25}, "a longer replacement before it shifts it on"},
      {{10, 10}, 3, ByteRange{13, 23}, "text inserted at its start is not covered"},
      {{20, 20}, 3, ByteRange{10, 20}, "text inserted at its end is not covered"},
      {{15, 15}, 3, ByteRange{10, 23}, "text inserted inside widens it"},
      {{12, 14}, 0, ByteRange{10, 18}, "a deletion inside narrows it"},
      {{12, 18}, 1, ByteRange{10, 15}, "a replacement inside narrows it"},
      {{5, 25}, 0, std::nullopt, "deleting all of it and more drops it"},
      {{10, 20}, 0, std::nullopt, "deleting exactly it drops it"},
      {{5, 25}, 4, ByteRange{5, 9}, "replacing all of it leaves it on the new text"},
      {{10, 20}, 5, ByteRange{10, 15}, "replacing exactly it leaves it on the new text"},
      {{15, 30}, 2, ByteRange{10, 17}, "a replacement over its end pulls the end onto the new text"},
      {{5, 12}, 1, ByteRange{5, 14}, "a replacement over its start pulls the start onto the new text"},
      {{5, 10}, 2, ByteRange{7, 17}, "a replacement ending at its start leaves the new text out"},
      {{20, 30}, 0, ByteRange{10, 20}, "a deletion after it changes nothing"},
      {{25, 25}, 7, ByteRange{10, 20}, "an insertion after it changes nothing"},
      {{15, 12}, 3, ByteRange{10, 23}, "a range given backwards is an insertion at its start"},
      {{25, 5}, 3, ByteRange{10, 20}, "a backwards range past the record inserts after it"},
      {{0, 0}, k_deco_top, std::nullopt, "a shift past the largest offset saturates and empties it"},
      {{0, 5}, k_deco_top - 12, ByteRange{k_deco_top - 7, k_deco_top}, "an end shifted past the largest offset stays on it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RangeDecorations set;
    set.set({1}, {deco_record(10, 20)});
    set.adjust_for_edit(c.edit, c.inserted);
    // The collection must still be found when its last record is dropped; a case without an
    // expected range means an empty collection, not a missing one.
    const DecorationEntries<RangeDecoration>* collection = set.find({1});
    ASSERT_NE(collection, nullptr) << "an edit never removes a collection";
    if (c.expected) {
      ASSERT_EQ(collection->entries.size(), 1u);
      EXPECT_EQ(collection->entries[0].range, *c.expected);
    } else {
      EXPECT_TRUE(collection->entries.empty());
    }
    deco_expect_sound(set);
  }
}

TEST(DecorationsTest, EditAtOrPastEveryEndLeavesTheCollectionAsItWas) {
  // The empty record would be dropped by any rewrite, so it shows whether
  // the collection was touched at all.
  const std::vector<RangeDecoration> records = {deco_record(10, 20), deco_record(30, 30)};
  struct Case {
    ByteRange edit;
    bool untouched;
    const char* why;
  };
  // The greatest end is 30. Inserting at 29 lies before it, so the collection is rewritten: the
  // empty record at 30 goes and 10..20 stays where it is.
  const Case cases[] = {
      {{30, 30}, true, "an edit at the greatest end"},
      {{31, 31}, true, "an edit past it"},
      {{29, 29}, false, "an edit just before it rewrites the collection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RangeDecorations set;
    set.set({4}, records);
    // Reaches past each of the edits, so it has to grow to 102 even when collection 4 is skipped.
    set.set({5}, {deco_record(0, 100)});
    set.adjust_for_edit(c.edit, 2);
    const DecorationEntries<RangeDecoration>& touched = *set.find({4});
    EXPECT_EQ(touched.entries == records, c.untouched);
    EXPECT_EQ(touched.entries.size(), c.untouched ? 2u : 1u);
    EXPECT_EQ(set.find({5})->entries[0].range, (ByteRange{0, 102})) << "the other collection still follows the edit";
    deco_expect_sound(set);
  }
}

TEST(DecorationsTest, DroppingARecordKeepsTheOthersInOrder) {
  // Given out of start order, so that a record's position and its place by
  // start differ.
  RangeDecorations set;
  set.set({1}, {deco_record(40, 50), deco_record(10, 20), deco_record(0, 5)});
  // Removes 14 bytes: 40..50 becomes 26..36, 10..20 lies wholly inside the deletion and is
  // dropped, and 0..5 stays. The answer keeps the given order, so the record that starts later is
  // still reported first.
  set.adjust_for_edit({8, 22}, 0);
  const std::vector<ByteRange> everything = {{0, 100}};
  EXPECT_EQ(deco_describe(set.intersecting(everything)), "[26,36) [0,5) ");
  // A narrow query makes the index pick one record by its new place; a stale position would name
  // the wrong record or none.
  const std::vector<ByteRange> around_the_first = {{25, 27}};
  EXPECT_EQ(deco_describe(set.intersecting(around_the_first)), "[26,36) ");
  deco_expect_sound(set);
}

TEST(DecorationsTest, QueriesMeetOnlyWhatOverlaps) {
  RangeDecorations set;
  set.set({1}, {deco_record(10, 20), deco_record(30, 40), deco_record(45, 45)});
  struct Case {
    std::vector<ByteRange> ranges;
    const char* expected;
    const char* why;
  };
  // A query and a record meet when each starts before the other ends, with both comparisons
  // strict. So 44..46 meets the empty record at 45, but 45..50 and 40..45 do not, as 45 is not
  // less than 45.
  const Case cases[] = {
      {{{20, 30}}, "", "touching either record at a boundary is not meeting it"},
      {{{19, 31}}, "[10,20) [30,40) ", "one byte into each"},
      {{{44, 46}}, "[45,45) ", "an empty record meets a range around it"},
      {{{45, 50}}, "", "but not one that starts at it"},
      {{{40, 45}}, "", "nor one that ends at it"},
      {{{15, 15}}, "", "an empty query range meets nothing"},
      {{{35, 12}}, "", "nor does one given backwards"},
      {{{12, 14}, {16, 18}}, "[10,20) ", "two lines in one record report it once"},
      {{{32, 33}, {11, 12}}, "[10,20) [30,40) ", "by position, whatever the order of the lines"},
      {{}, "", "no lines, no records"},
      {{{0, k_deco_top}}, "[10,20) [30,40) [45,45) ", "the whole text, by position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(deco_describe(set.intersecting(c.ranges)), c.expected);
  }
}

TEST(DecorationsTest, CollectionsAnswerInIdOrder) {
  RangeDecorations set;
  // Ids are set out of order to show that answers follow the id rather than the order of
  // insertion.
  set.set({9}, {deco_record(0, 10)});
  set.set({2}, {deco_record(5, 15), deco_record(50, 60)});
  set.set({5}, {});
  const std::vector<ByteRange> lines = {{0, 20}};
  EXPECT_EQ(deco_describe(set.intersecting(lines)), "[5,15) [0,10) ");
  // The empty collection 5 counts as a layer too, and layers are not narrowed to the queried
  // lines: collection 2 still shows its record at 50..60.
  EXPECT_EQ(set.layers().size(), 3u);
  EXPECT_EQ(set.layers()[0].size(), 2u) << "layers come by id";
  EXPECT_TRUE(set.remove({9}));
  EXPECT_FALSE(set.remove({9}));
  EXPECT_EQ(deco_describe(set.intersecting(lines)), "[5,15) ");
}

TEST(DecorationsTest, RecordGivenBackwardsIsKeptEmptyAtItsStart) {
  RangeDecorations set;
  // The record 20..10 becomes 20..20 and keeps the first position, so it is reported before 0..30.
  set.set({1}, {deco_record(20, 10), deco_record(0, 30)});
  EXPECT_EQ(set.find({1})->entries[0].range, (ByteRange{20, 20}));
  deco_expect_sound(set);
  const std::vector<ByteRange> around = {{15, 25}};
  EXPECT_EQ(deco_describe(set.intersecting(around)), "[20,20) [0,30) ");
}

// Many records and edits of every kind, each checked against a plain scan
// of the records: the index must answer after each edit as if built afresh.
TEST(DecorationsTest, IndexAgreesWithAScanAcrossEdits) {
  std::mt19937_64 random(7);
  // Gives 0 to limit - 1, so `limit` must be at least 1: with 0 the subtraction wraps to the
  // largest value.
  auto below = [&](std::uint64_t limit) { return std::uniform_int_distribution<std::uint64_t>(0, limit - 1)(random); };
  RangeDecorations set;
  for (std::uint64_t id = 0; id < 3; ++id) {
    std::vector<RangeDecoration> records;
    for (int i = 0; i < 150; ++i) {
      const std::uint64_t start = below(2000);
      // Every tenth record can be up to 399 bytes long, the others up to 29, so long records reach
      // over many that start after them. A length of 0 makes an empty record.
      records.push_back(deco_record(start, start + below(i % 10 == 0 ? 400 : 30)));
    }
    set.set({id}, std::move(records));
  }
  for (int step = 0; step < 60; ++step) {
    const std::uint64_t start = below(2000);
    // Every third edit replaces up to 199 bytes, enough to drop whole records; the others touch at
    // most 7. Up to 11 bytes go in, so offsets move both ways.
    set.adjust_for_edit({start, start + below(step % 3 == 0 ? 200 : 8)}, below(12));
    deco_expect_sound(set);
    for (int query = 0; query < 20; ++query) {
      std::vector<ByteRange> ranges;
      // `count` is drawn once, in the loop's initialiser. One to three ranges follow, in any
      // order, possibly overlapping, empty or past the last record.
      for (std::uint64_t line = 0, count = 1 + below(3); line < count; ++line) {
        const std::uint64_t from = below(2100);
        ranges.push_back({from, from + below(60)});
      }
      std::string lines;
      for (const ByteRange& range : ranges)
        lines += "[" + std::to_string(range.start) + "," + std::to_string(range.end) + ") ";
      ASSERT_EQ(deco_describe(set.intersecting(ranges)), deco_describe(deco_scan(set, ranges)))
          << "after edit " << step << ", lines " << lines;
    }
  }
}

// ---------------------------------------------------------------------------
// Composition

HighlightStyle deco_bold() {
  HighlightStyle style;
  style.font_weight = FontWeight::bold();
  return style;
}

HighlightStyle deco_italic() {
  HighlightStyle style;
  style.font_style = fendrel::FontStyle::Italic;
  return style;
}

HighlightStyle deco_red() {
  HighlightStyle style;
  style.color = fendrel::Hsla{0, 1, 0.5f, 1};
  return style;
}

// What a bold record over a red run has to give: each style sets its own field and neither erases
// the other's.
HighlightStyle deco_red_bold() {
  HighlightStyle style = deco_red();
  style.font_weight = FontWeight::bold();
  return style;
}

HighlightStyle deco_bold_italic() {
  HighlightStyle style = deco_bold();
  style.font_style = fendrel::FontStyle::Italic;
  return style;
}

TEST(DecorationsTest, ComposesLayersIntoOneLine) {
  using Layer = std::vector<TextDecoration>;
  struct Case {
    std::vector<HighlightedRange> base;
    std::vector<Layer> layers;
    std::uint64_t line_start;
    std::uint64_t line_end;
    // No value means that the line has nothing to style; runs handed in come back as they are when
    // no record touches the line.
    std::optional<std::vector<HighlightedRange>> expected;
    const char* why;
  };
  const HighlightStyle none;
  const Case cases[] = {
      {{}, {}, 0, 50, std::nullopt, "no runs and no layers"},
      {{}, {{{{60, 70}, deco_bold()}}}, 0, 50, std::nullopt, "no runs and no record on the line"},
      {{{{0, 50}, deco_red()}},
       {{{{60, 70}, deco_bold()}}, {}},
       0,
       50,
       std::vector<HighlightedRange>{{{0, 50}, deco_red()}},
       "runs but no record on the line: the runs unchanged"},
      {{},
       {{{{10, 20}, deco_bold()}}},
       0,
       50,
       std::vector<HighlightedRange>{{{0, 10}, none}, {{10, 20}, deco_bold()}, {{20, 50}, none}},
       "one record on a line without runs: the line covered end to end"},
      {{},
       {{{{40, 70}, deco_bold()}, {{80, 90}, deco_italic()}}},
       30,
       50,
       std::vector<HighlightedRange>{{{30, 40}, none}, {{40, 50}, deco_bold()}},
       "a record past the line is clipped to it"},
      {{},
       {{{{0, 100}, deco_bold()}}},
       30,
       50,
       std::vector<HighlightedRange>{{{30, 50}, deco_bold()}},
       "a record over the whole line and beyond"},
      {{{{0, 50}, deco_red()}},
       {{{{10, 20}, deco_bold()}}},
       0,
       50,
       std::vector<HighlightedRange>{{{0, 10}, deco_red()}, {{10, 20}, deco_red_bold()}, {{20, 50}, deco_red()}},
       "a record merged into the line's runs"},
      {{},
       {{{{10, 30}, deco_bold()}}, {{{20, 40}, deco_italic()}}},
       0,
       50,
       std::vector<HighlightedRange>{{{0, 10}, none},
                                     {{10, 20}, deco_bold()},
                                     {{20, 30}, deco_bold_italic()},
                                     {{30, 40}, deco_italic()},
                                     {{40, 50}, none}},
       "two layers over each other"},
      {{},
       {{{{10, 10}, deco_bold()}, {{30, 20}, deco_bold()}}},
       0,
       50,
       std::nullopt,
       "empty and backwards records take no part"},
      {{{{0, 50}, deco_red()}},
       {{{{10, 20}, deco_bold()}}},
       40,
       20,
       std::vector<HighlightedRange>{{{0, 50}, deco_red()}},
       "a line given backwards takes no record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The spans only point at the records in `c.layers`, which live as long as `cases`.
    std::vector<std::span<const TextDecoration>> layers;
    for (const Layer& layer : c.layers) layers.emplace_back(layer);
    EXPECT_EQ(compose_decoration_collections(c.base, layers, c.line_start, c.line_end), c.expected);
  }
}

TEST(DecorationsTest, ComposesTheLayersOfTextDecorationCollections) {
  TextDecorations set;
  set.set({2}, {{{5, 15}, deco_italic()}});
  set.set({1}, {{{0, 8}, deco_bold()}});
  // Inserting two bytes at 0 shifts both records, even the one that starts at 0, as text put in at
  // a record's start is not covered: 0..8 becomes 2..10 and 5..15 becomes 7..17.
  set.adjust_for_edit({0, 0}, 2);
  // Taken after the edit, because the spans look into the collections' own entries, which the edit
  // changes.
  const std::vector<std::span<const TextDecoration>> layers = set.layers();
  const HighlightStyle none;
  EXPECT_EQ(compose_decoration_collections({}, layers, 0, 20),
            (std::vector<HighlightedRange>{{{0, 2}, none},
                                           {{2, 7}, deco_bold()},
                                           {{7, 10}, deco_bold_italic()},
                                           {{10, 17}, deco_italic()},
                                           {{17, 20}, none}}));
}

}  // namespace
}  // namespace fendrel_base::input

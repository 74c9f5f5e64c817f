// Diagnostics: which entries a range query and an offset lookup find at the
// edges of their ranges, where a diagnostic's positions land in the text
// snapshot, the order entries keep, a reset, and queries over a set deep
// enough to need every level of its tree, against a plain scan.
#include "fendrel_base/input/editor/diagnostics.h"

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel_base::input {
namespace {

using fendrel::ByteRange;
using fendrel::SharedString;

// A text of 10 lines of 9 ASCII letters and a line feed: byte b lies on
// line b / 10, character b % 10, so byte ranges and positions read alike.
Rope diag_text() {
  std::string text;
  for (int line = 0; line < 10; ++line) text += "abcdefghi\n";
  return Rope(text);
}

Diagnostic diag_at(std::uint64_t start, std::uint64_t end, std::string_view message = "") {
  Diagnostic diagnostic;
  diagnostic.range = {{std::uint32_t(start / 10), std::uint32_t(start % 10)},
                      {std::uint32_t(end / 10), std::uint32_t(end % 10)}};
  diagnostic.message = SharedString(message);
  return diagnostic;
}

// Hands over positions, not offsets, so the ranges a test reads back were worked out by the set
// against its own text. The order given is passed on as it is, which the case with equal starts
// depends on.
DiagnosticSet diag_set(const std::vector<ByteRange>& ranges) {
  DiagnosticSet set(diag_text());
  std::vector<Diagnostic> diagnostics;
  for (ByteRange range : ranges) diagnostics.push_back(diag_at(range.start, range.end));
  set.set_diagnostics(std::move(diagnostics));
  return set;
}

// Runs the query to its end and puts a space after each entry, the last one too. Expected strings
// therefore end in a space, and a query that finds nothing gives an empty string.
std::string diag_describe(DiagnosticSet::Entries entries) {
  std::string out;
  for (const DiagnosticEntry& entry : entries)
    out += "[" + std::to_string(entry.range.start) + "," + std::to_string(entry.range.end) + ") ";
  return out;
}

// A lookup yields one entry or null, so null reads as "none" and, unlike in the overload for
// queries, no space follows.
std::string diag_describe(const DiagnosticEntry* entry) {
  if (!entry)
    return "none";
  return "[" + std::to_string(entry->range.start) + "," + std::to_string(entry->range.end) + ")";
}

TEST(DiagnosticsTest, EmptySetsFindNothing) {
  // Two ways to be empty: never filled, and filled and then reset. Entry {0, 100} reaches over
  // every offset asked for below, so if the reset left it behind, the queries would find it.
  DiagnosticSet fresh;
  DiagnosticSet reset = diag_set({{5, 10}, {0, 100}});
  reset.reset(Rope("new text"));
  EXPECT_EQ(reset.text().to_string(), "new text");
  EXPECT_TRUE(reset.is_empty());
  for (const DiagnosticSet* set : {&fresh, &reset}) {
    EXPECT_EQ(diag_describe(set->range(0, std::numeric_limits<std::uint64_t>::max())), "");
    EXPECT_EQ(diag_describe(set->range(5, 5)), "");
    EXPECT_EQ(set->for_offset(0), nullptr);
    EXPECT_EQ(set->for_offset(7), nullptr);
  }
}

TEST(DiagnosticsTest, RangeQueriesFindTheEntriesTheyReach) {
  constexpr std::uint64_t k_top = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::vector<ByteRange> entries;
    ByteRange query;
    const char* expected;
    const char* why;
  };
  // The results follow from two steps: skip entries while their end is below the query's start,
  // then yield entries while their start is below the query's end. For {0, 100}, {5, 6} and query
  // {50, 60}, the first entry stops the skipping since 100 >= 50; the second is then yielded
  // because 5 < 60, though it ends at 6. For the backwards query {8, 6}, 10 >= 8 stops the
  // skipping and 5 < 6 yields the entry.
  const Case cases[] = {
      {{{5, 10}}, {10, 20}, "[5,10) ", "an entry that ends at the query's start counts"},
      {{{5, 10}}, {0, 5}, "", "one that starts at the query's end does not"},
      {{{5, 10}}, {11, 20}, "", "nor one that ends before the query's start"},
      {{{20, 25}}, {10, 20}, "", "nor one that starts where the query ends"},
      {{{0, 100}, {5, 6}}, {50, 60}, "[0,100) [5,6) ", "after the first, only the query's end is tested"},
      {{{5, 15}, {10, 15}}, {10, 10}, "[5,15) ", "an empty query yields what starts before it"},
      {{{0, 3}, {4, 8}, {9, 12}, {20, 30}}, {5, 20}, "[4,8) [9,12) ", "a run in the middle"},
      {{{5, 10}, {5, 7}}, {0, 100}, "[5,10) [5,7) ", "equal starts keep the order given"},
      {{{5, 10}}, {30, 8}, "", "a query given backwards is empty at its start"},
      {{{5, 10}}, {8, 6}, "[5,10) ", "which an entry around it still meets"},
      {{{5, 10}}, {0, k_top}, "[5,10) ", "the whole text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DiagnosticSet set = diag_set(c.entries);
    EXPECT_EQ(diag_describe(set.range(c.query.start, c.query.end)), c.expected);
  }
}

TEST(DiagnosticsTest, OffsetLookupIncludesBothEnds) {
  struct Case {
    std::vector<ByteRange> entries;
    std::uint64_t offset;
    const char* expected;
  };
  // Both ends count as inside, so the empty entry {3, 3} is found at 3. Where several entries hold
  // the offset, the first in order of start wins: at 10, {0, 10} comes before {10, 20}, and at 15
  // the lookup has to go past {0, 10} to reach {5, 20}.
  const Case cases[] = {
      {{{5, 10}}, 5, "[5,10)"},           {{{5, 10}}, 10, "[5,10)"},          {{{5, 10}}, 4, "none"},
      {{{5, 10}}, 11, "none"},            {{{0, 10}, {5, 20}}, 7, "[0,10)"},  {{{0, 10}, {5, 20}}, 15, "[5,20)"},
      {{{3, 3}}, 3, "[3,3)"},             {{{0, 10}, {10, 20}}, 10, "[0,10)"},
      {{{5, 10}}, std::numeric_limits<std::uint64_t>::max(), "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // The set is a temporary that lives until the end of the full expression, so the returned
    // entry has to be described within it and not kept for later.
    EXPECT_EQ(diag_describe(diag_set(c.entries).for_offset(c.offset)), c.expected);
  }
}

TEST(DiagnosticsTest, PositionsLandInTheSnapshot) {
  // "é" and "ö" take two bytes, "😀" four; characters count each once.
  DiagnosticSet set(Rope("h\xC3\xA9llo\nw\xC3\xB6rld \xF0\x9F\x98\x80!\nend"));
  struct Case {
    PositionRange range;
    ByteRange expected;
    const char* why;
  };
  const Case cases[] = {
      {{{0, 1}, {0, 3}}, {1, 4}, "over a two-byte letter"},
      {{{1, 6}, {1, 8}}, {14, 19}, "over a four-byte letter"},
      {{{0, 4}, {1, 2}}, {5, 10}, "across a line feed"},
      {{{0, 3}, {0, 40}}, {4, 6}, "a character past the line's end stops at the line feed"},
      {{{2, 0}, {9, 0}}, {20, 23}, "a line past the last stops at the end"},
      {{{1, 3}, {0, 1}}, {11, 11}, "an end before the start is read as the start"},
  };
  std::vector<Diagnostic> diagnostics;
  for (const Case& c : cases) {
    Diagnostic diagnostic;
    diagnostic.range = c.range;
    diagnostic.message = SharedString(c.why);
    diagnostics.push_back(diagnostic);
  }
  // All cases go into one set, which keeps them by start and not in table order. Each is therefore
  // looked up by its message, so the texts in `why` have to differ from one another.
  set.set_diagnostics(diagnostics);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Without this flag an entry missing from the set would go unnoticed, because the checks in
    // the loop run only for a match.
    bool found = false;
    for (const DiagnosticEntry& entry : set.diagnostics()) {
      if (entry.diagnostic.message != c.why)
        continue;
      found = true;
      EXPECT_EQ(entry.range, c.expected);
      EXPECT_EQ(entry.diagnostic.range, c.range) << "the diagnostic's own range travels along unchanged";
    }
    EXPECT_TRUE(found);
  }
}

TEST(DiagnosticsTest, InsertedEntriesKeepOrderOfStart) {
  DiagnosticSet set(diag_text());
  // Given out of order, so that inserts land at the front, between entries and at the end. The
  // pairs with equal starts put the longer range first: [10,12) has to stay ahead of [10,11),
  // which shows that the end does not break ties.
  const std::vector<std::pair<ByteRange, const char*>> inserted = {
      {{40, 50}, "d"}, {{10, 12}, "b"}, {{40, 41}, "e"}, {{0, 90}, "a"}, {{10, 11}, "c"}, {{80, 85}, "f"}};
  for (const auto& [range, name] : inserted) set.insert(diag_at(range.start, range.end, name));
  std::string names;
  for (const DiagnosticEntry& entry : set.diagnostics()) names += entry.diagnostic.message.view();
  EXPECT_EQ(names, "abcdef") << "by start, equal starts in the order they came";
  EXPECT_EQ(set.len(), 6u);
  EXPECT_EQ(set.diagnostics().invariant_violation(), "");
  // Entry "a" ends at 90, past the query's start of 45, so the skipping stops at once. The entries
  // starting at 10 then come along although they end by 12, and "f" is the last because 80 < 81.
  EXPECT_EQ(diag_describe(set.range(45, 81)), "[0,90) [10,12) [10,11) [40,50) [40,41) [80,85) ")
      << "everything after the long first entry, as far as the query's end";
}

TEST(DiagnosticsTest, EntriesEndOnceAndStayEnded) {
  const DiagnosticSet set = diag_set({{0, 5}, {6, 8}, {30, 40}});
  // [0,5) is in because 5 >= 4, [6,8) because 6 < 20, and [30,40) ends the query. It stays in the
  // set as the later entry that a further call must not reach.
  DiagnosticSet::Entries entries = set.range(4, 20);
  EXPECT_EQ(diag_describe(entries.next()), "[0,5)");
  EXPECT_EQ(diag_describe(entries.next()), "[6,8)");
  EXPECT_EQ(entries.next(), nullptr);
  EXPECT_EQ(entries.next(), nullptr) << "asking again after the end does not step on to a later entry";
}

// Enough entries for a tree of several levels, some long enough to reach
// far past later ones, queried against a walk over the entries in order.
TEST(DiagnosticsTest, DeepSetAgreesWithAScan) {
  std::mt19937_64 random(11);
  // The distribution includes both its bounds, hence limit - 1. The limit must be at least 1,
  // since 0 would wrap around to the largest value; a limit of 1 gives 0.
  auto below = [&](std::uint64_t limit) { return std::uniform_int_distribution<std::uint64_t>(0, limit - 1)(random); };
  std::string text;
  for (int line = 0; line < 400; ++line) text += "abcdefghi\n";
  // The braces matter: with parentheses this line would declare a function that takes a Rope
  // called text.
  DiagnosticSet set{Rope(text)};
  std::vector<Diagnostic> diagnostics;
  for (int i = 0; i < 600; ++i) {
    // Starts stay below 3900 and lengths below 90, so the largest end is 3899 + 89 = 3988, within
    // the 4000 bytes of text, and no range gets clipped. Every 25th entry may be up to 89 bytes
    // long, the others at most 8.
    const std::uint64_t start = below(3900);
    diagnostics.push_back(diag_at(start, start + below(i % 25 == 0 ? 90 : 9)));
  }
  set.set_diagnostics(std::move(diagnostics));
  // Guards the test itself: with a flatter tree the queries would not pass through inner levels,
  // and agreement with the scan would say little.
  ASSERT_GE(set.diagnostics().height(), 3u);
  const std::vector<DiagnosticEntry> entries = set.diagnostics().items();
  for (int query = 0; query < 300; ++query) {
    const std::uint64_t start = below(4000);
    // On odd rounds below(1) is 0, so half of the queries are empty ones; on even rounds the
    // length is 0 to 39.
    const std::uint64_t end = start + below(query % 2 ? 1 : 40);
    std::string expected;
    // The skipping and the yielding stay separate loops on purpose. Testing each entry for overlap
    // would leave out short entries that come after a long one, which the query does yield.
    std::size_t i = 0;
    while (i < entries.size() && entries[i].range.end < start) ++i;
    for (; i < entries.size() && entries[i].range.start < end; ++i)
      expected += "[" + std::to_string(entries[i].range.start) + "," + std::to_string(entries[i].range.end) + ") ";
    ASSERT_EQ(diag_describe(set.range(start, end)), expected) << "query [" << start << "," << end << ")";
    // Walks in the set's own order, so where entries overlap this is the one with the lowest
    // start, and among equal starts the one that comes first.
    const DiagnosticEntry* first = nullptr;
    for (const DiagnosticEntry& entry : entries)
      if (entry.range.start <= start && start <= entry.range.end) {
        first = &entry;
        break;
      }
    ASSERT_EQ(diag_describe(set.for_offset(start)), diag_describe(first)) << "offset " << start;
  }
}

TEST(DiagnosticsTest, EqualDiagnosticsCompareEveryField) {
  Diagnostic a = diag_at(1, 2, "unused");
  a.data = base::json::Value::parse(R"({"fix": [1, 2]})");
  Diagnostic b = a;
  EXPECT_EQ(a, b);
  b.data = base::json::Value::parse(R"({"fix": [1, 3]})");
  EXPECT_NE(a, b) << "data by value";
  b = a;
  b.tags = std::vector<std::uint32_t>{};
  EXPECT_NE(a, b) << "an empty list is not an absent one";
  b = a;
  // Builds a new list on each call, so the two equal ones below share no vector and have to match
  // by content.
  auto related = [](const char* uri) {
    return std::vector<DiagnosticRelatedInformation>{{{SharedString(uri), {}}, SharedString("here")}};
  };
  a.related_information = related("file:///a");
  b.related_information = related("file:///a");
  EXPECT_EQ(a, b);
  b.related_information = related("file:///b");
  EXPECT_NE(a, b) << "a related location by its URI";
}

}  // namespace
}  // namespace fendrel_base::input

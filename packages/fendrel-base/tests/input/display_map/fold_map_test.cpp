// The fold map: which wrap rows folds hide, how edits move and drop folds,
// how candidates are replaced and merged, when a rebuild may be skipped,
// and where a wrap row shows once rows are hidden.
#include "fendrel_base/input/editor/display_map/fold_map.h"

#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"

namespace fendrel_base::input {
namespace {

// Soft-wrapped text given as the number of wrap rows of each buffer line.
class Rows final : public FoldRowSource {
 public:
  explicit Rows(std::vector<std::uint64_t> per_line) : m_per_line(std::move(per_line)) {}
  std::uint64_t wrap_row_count() const override {
    return std::accumulate(m_per_line.begin(), m_per_line.end(), std::uint64_t{0});
  }
  std::uint64_t buffer_line_count() const override { return m_per_line.size(); }
  std::uint64_t first_wrap_row(std::uint64_t line) const override {
    EXPECT_LT(line, m_per_line.size()) << "asked for a line past the text";
    std::uint64_t row = 0;
    for (std::uint64_t i = 0; i < line && i < m_per_line.size(); ++i) row += m_per_line[i];
    return row;
  }

 private:
  std::vector<std::uint64_t> m_per_line;
};

// Ten lines; first wrap rows 0 1 3 4 7 8 9 11 12 13, 14 rows in all.
const std::vector<std::uint64_t> k_lines = {1, 2, 1, 3, 1, 1, 2, 1, 1, 1};

FoldMap folded_map(const std::vector<FoldRange>& folds, const FoldRowSource& rows) {
  FoldMap map;
  map.set_candidates(folds);
  for (const FoldRange& fold : folds) map.set_folded(fold.start_line, true);
  map.rebuild(rows);
  return map;
}

std::string describe(std::span<const HiddenRange> runs) {
  std::string out;
  for (const HiddenRange& r : runs)
    out += "[" + std::to_string(r.start_row) + "," + std::to_string(r.end_row) + ")+" +
           std::to_string(r.hidden_before) + " ";
  return out;
}

std::string describe(std::span<const FoldRange> ranges) {
  std::string out;
  for (const FoldRange& r : ranges) out += std::to_string(r.start_line) + "-" + std::to_string(r.end_line) + " ";
  return out;
}

TEST(FoldMapTest, FoldsHideTheWrapRowsOfTheLinesBetweenTheirEnds) {
  struct Case {
    const char* name;
    std::vector<FoldRange> folds;
    std::vector<HiddenRange> runs;
    std::uint64_t hidden_count;
  } cases[] = {
      {"adjacent ends hide nothing", {{0, 1}}, {}, 0},
      {"a start equal to its end hides nothing", {{4, 4}}, {}, 0},
      {"one line between: both its rows", {{0, 2}}, {{1, 3, 0}}, 2},
      {"one line of three rows between", {{2, 4}}, {{4, 7, 0}}, 3},
      {"two apart keep separate runs", {{0, 2}, {3, 5}}, {{1, 3, 0}, {7, 8, 2}}, 3},
      {"touching runs merge", {{0, 3}, {2, 5}}, {{1, 8, 0}}, 7},
      {"nested folds form the outer run", {{0, 6}, {1, 4}}, {{1, 9, 0}}, 8},
      {"ending on the last line keeps it visible", {{7, 9}}, {{12, 13, 0}}, 1},
      {"ending past the last line hides to the end", {{7, 20}}, {{12, 14, 0}}, 2},
      {"starting on the last line hides nothing", {{9, 20}}, {}, 0},
      {"starting past the text hides nothing", {{12, 30}}, {}, 0},
      {"a huge end line", {{8, std::numeric_limits<std::uint64_t>::max()}}, {{13, 14, 0}}, 1},
  };
  const Rows rows{k_lines};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FoldMap map = folded_map(c.folds, rows);
    EXPECT_EQ(describe(map.hidden()), describe(c.runs));
    EXPECT_EQ(map.hidden_count(), c.hidden_count);
    EXPECT_EQ(map.row_count(), 14u);
    EXPECT_FALSE(map.dirty());
  }
}

TEST(FoldMapTest, HiddenRowRangesAreSortedClippedAndMerged) {
  struct Case {
    const char* name;
    std::vector<WrapRowRange> ranges;
    std::vector<HiddenRange> runs;
  } cases[] = {
      {"unsorted input", {{6, 8}, {1, 3}}, {{1, 3, 0}, {6, 8, 2}}},
      {"touching", {{1, 3}, {3, 5}}, {{1, 5, 0}}},
      {"contained range adds nothing", {{1, 9}, {2, 4}}, {{1, 9, 0}}},
      {"overlap grows the run", {{1, 5}, {4, 7}, {9, 10}}, {{1, 7, 0}, {9, 10, 6}}},
      {"clipped to the row count", {{8, 30}}, {{8, 10, 0}}},
      {"starting at the row count", {{10, 12}}, {}},
      {"empty and reversed ranges", {{3, 3}, {5, 2}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FoldMap map;
    map.set_hidden_rows(10, c.ranges);
    EXPECT_EQ(describe(map.hidden()), describe(c.runs));
    std::uint64_t total = 0;
    for (const HiddenRange& r : c.runs) total += r.end_row - r.start_row;
    EXPECT_EQ(map.hidden_count(), total);
  }
}

TEST(FoldMapTest, NearestVisibleDisplayRow) {
  const Rows rows{k_lines};
  // Hidden: rows 1-2 (line 1) and row 7 (line 4); 11 display rows.
  const FoldMap map = folded_map({{0, 2}, {3, 5}}, rows);
  constexpr auto k_max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t wrap_row;
    std::uint64_t display_row;
  } cases[] = {
      {0, 0},
      {1, 0},  // hidden: the last row of the fold's first line
      {2, 0},
      {3, 1},
      {6, 4},
      {7, 4},  // hidden: line 3's last row
      {8, 5},
      {13, 10},  // below every fold: minus all hidden rows
      {14, 10},  // past the end: the last display row
      {k_max, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrap_row);
    EXPECT_EQ(map.nearest_visible_display_row(c.wrap_row), c.display_row);
  }

  // Nothing folded: clipped to the last wrap row, whatever `hidden` holds.
  FoldMap unfolded = map;
  unfolded.set_folded(0, false);
  unfolded.set_folded(3, false);
  unfolded.refresh(rows);
  EXPECT_EQ(unfolded.nearest_visible_display_row(7), 7u);
  EXPECT_EQ(unfolded.nearest_visible_display_row(100), 13u);
  EXPECT_EQ(FoldMap{}.nearest_visible_display_row(5), 0u);
}

TEST(FoldMapTest, EditsDropFoldsTheyTouchAndMoveThoseAfter) {
  struct Case {
    const char* name;
    std::uint64_t start;
    std::uint64_t end;
    std::int64_t delta;
    std::vector<FoldRange> after;
  } cases[] = {
      {"typing on a fold's first line", 2, 2, 0, {{7, 9}}},
      {"typing on its last line", 5, 5, 0, {{7, 9}}},
      {"typing inside it", 3, 4, 0, {{7, 9}}},
      {"an edit spanning both folds", 4, 8, -2, {}},
      {"a line break two lines above", 0, 0, 1, {{3, 6}, {8, 10}}},
      {"typing below every fold", 10, 10, 0, {{2, 5}, {7, 9}}},
      {"a paste between them", 6, 6, 2, {{2, 5}, {9, 11}}},
      {"joining lines above", 0, 1, -1, {{1, 4}, {6, 8}}},
      {"a shift past line 0 stops there", 0, 1, -100, {{0, 0}}},
      {"the most negative shift", 0, 0, std::numeric_limits<std::int64_t>::min(), {{0, 0}}},
      {"a reversed line range", 5, 2, 0, {{7, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FoldMap map = folded_map({{2, 5}, {7, 9}}, Rows{{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
    map.adjust_folds_for_edit(c.start, c.end, c.delta);
    EXPECT_EQ(describe(map.folded()), describe(c.after));
    EXPECT_EQ(describe(map.candidates()), describe(c.after));
    EXPECT_TRUE(map.dirty());
  }
}

TEST(FoldMapTest, FoldAndUnfoldSetDirtyOnlyWhenTheyMayChangeSomething) {
  const Rows rows{k_lines};
  FoldMap map = folded_map({{0, 2}}, rows);
  map.set_candidates({{0, 2}, {3, 5}});
  map.set_folded(0, true);
  map.rebuild(rows);
  ASSERT_FALSE(map.dirty());

  map.set_folded(1, true);  // no candidate there
  map.set_folded(0, true);  // already folded
  EXPECT_FALSE(map.dirty());
  EXPECT_EQ(describe(map.folded()), "0-2 ");

  map.set_folded(6, false);  // nothing to unfold, still marks the map
  EXPECT_TRUE(map.dirty());
  map.set_folded(3, true);
  EXPECT_EQ(describe(map.folded()), "0-2 3-5 ");
  map.rebuild(rows);
  EXPECT_EQ(describe(map.hidden()), "[1,3)+0 [7,8)+2 ");
}

TEST(FoldMapTest, NewCandidatesKeepOnlyFoldsThatStillHaveOne) {
  const Rows rows{k_lines};
  FoldMap map = folded_map({{0, 2}, {3, 5}}, rows);
  // Line 3 keeps a candidate with another end; line 0 loses its own.
  map.set_candidates({{6, 9}, {3, 8}, {3, 4}, {1, 4}});
  EXPECT_EQ(describe(map.candidates()), "1-4 3-8 6-9 ");
  EXPECT_EQ(describe(map.folded()), "3-5 ");
  EXPECT_TRUE(map.dirty());
  map.rebuild(rows);
  EXPECT_EQ(describe(map.hidden()), "[7,8)+0 ");

  // A reversed block from a careless caller is closed onto its start line.
  map.set_candidates({{5, 2}});
  EXPECT_EQ(describe(map.candidates()), "5-5 ");
  EXPECT_FATAL(FoldRange::make(5, 2), "fold start_line must be <= end_line");
}

TEST(FoldMapTest, MergeReplacesOnlyCandidatesStartingInTheEditedLines) {
  FoldMap map;
  map.set_candidates({{1, 3}, {4, 8}, {6, 9}, {10, 12}});
  map.set_folded(4, true);
  map.rebuild(Rows{k_lines});
  map.merge_candidates_for_edit(4, 6, {{5, 7}, {6, 20}, {10, 15}, {2, 2}, {5, 9}});
  // 4-8 and 6-9 went; the old 10-12 wins over the fresh 10-15, the first
  // fresh range wins on line 5.
  EXPECT_EQ(describe(map.candidates()), "1-3 2-2 5-7 6-20 10-12 ");
  EXPECT_EQ(describe(map.folded()), "4-8 ");
  EXPECT_FALSE(map.dirty());
}

TEST(FoldMapTest, RebuildIsSkippedOnlyWhileNothingChanged) {
  FoldMap map = folded_map({{0, 2}}, Rows{k_lines});
  ASSERT_EQ(describe(map.hidden()), "[1,3)+0 ");

  // Same row count, folds untouched: the old runs stand.
  map.rebuild(Rows{{2, 1, 1, 3, 1, 1, 2, 1, 1, 1}});
  EXPECT_EQ(describe(map.hidden()), "[1,3)+0 ");

  // Another row count: rebuilt.
  map.rebuild(Rows{{2, 3, 1, 3, 1, 1, 2, 1, 1, 1}});
  EXPECT_EQ(describe(map.hidden()), "[2,5)+0 ");
  EXPECT_EQ(map.rebuilt_row_count(), 16u);

  // Same row count but a fold changed: rebuilt.
  map.set_candidates({{0, 2}, {3, 5}});
  map.set_folded(3, true);
  map.rebuild(Rows{{2, 3, 1, 3, 1, 1, 2, 1, 1, 1}});
  EXPECT_EQ(describe(map.hidden()), "[2,5)+0 [9,10)+3 ");
}

TEST(FoldMapTest, RefreshWithoutFoldsOnlyNotesTheRowCount) {
  FoldMap map;
  map.set_candidates({{0, 2}});
  map.refresh(Rows{k_lines});
  EXPECT_TRUE(map.dirty());
  EXPECT_EQ(map.rebuilt_row_count(), 14u);
  EXPECT_TRUE(map.hidden().empty());

  map.set_folded(0, true);
  map.refresh(Rows{k_lines});
  EXPECT_FALSE(map.dirty());
  EXPECT_EQ(describe(map.hidden()), "[1,3)+0 ");
}

}  // namespace
}  // namespace fendrel_base::input

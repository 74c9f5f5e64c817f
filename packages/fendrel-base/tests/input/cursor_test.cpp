// Cursor selections: merging overlapping and touching selections with the
// primary's id handed on, the texts gathered for copying (carets give
// nothing), the mapping through block indents and outdents, and the
// primary of an empty list.
#include "fendrel_base/input/base/cursor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"

namespace fendrel_base::input {
namespace {

// `id` comes before `reversed` here, the other way round from the order CursorSelection takes them
// in, so a case can leave `reversed` out.
CursorSelection sel(std::size_t start, std::size_t end, std::size_t id, bool reversed = false) {
  return {start, end, reversed, id, std::nullopt};
}

struct Extent {
  std::size_t start;
  std::size_t end;
  std::size_t id;
  bool reversed;

  friend bool operator==(const Extent&, const Extent&) = default;
};

// Keeps the list's order, so a comparison also checks that the primary comes first.
std::vector<Extent> extents(const Selections& selections) {
  std::vector<Extent> out;
  for (const CursorSelection& s : selections)
    out.push_back({s.start, s.end, s.id, s.reversed});
  return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to live in Extent's namespace. A
// reversed selection prints as 2..8#5r.
void PrintTo(const Extent& e, std::ostream* out) {
  *out << e.start << ".." << e.end << "#" << e.id << (e.reversed ? "r" : "");
}

TEST(SelectionsTest, MergeOverlapping) {
  struct Case {
    const char* name;
    std::vector<CursorSelection> list;
    std::vector<Extent> expected;
  };
  // The first entry of each list is the primary. Where it merges into an earlier one, sorting
  // gives 0..3, 2..4 and 10..12; the first two join as 0..4 and take the primary's id 1 and its
  // direction. With no primary among them, 2..2 and 2..8 keep id 5 of the one that sorts first. In
  // the last case the primary changes places with 0..1, so the rest read 10..11, 0..1.
  const Case cases[] = {
      {"two carets at one offset", {sel(4, 4, 1), sel(4, 4, 2)}, {{4, 4, 1, false}}},
      {"carets at both edges", {sel(8, 8, 1), sel(2, 8, 2), sel(2, 2, 3)}, {{2, 8, 1, false}}},
      {"touching", {sel(0, 5, 1), sel(5, 9, 2)}, {{0, 9, 1, false}}},
      {"apart by one", {sel(0, 5, 1), sel(6, 9, 2)}, {{0, 5, 1, false}, {6, 9, 2, false}}},
      {"primary stays first", {sel(10, 12, 1), sel(0, 3, 2), sel(2, 4, 3)}, {{10, 12, 1, false}, {0, 4, 2, false}}},
      {"primary merged into an earlier one",
       {sel(2, 4, 1, true), sel(10, 12, 2), sel(0, 3, 3)},
       {{0, 4, 1, true}, {10, 12, 2, false}}},
      {"first in sorted order survives", {sel(20, 20, 9), sel(2, 2, 5), sel(2, 8, 6, true)},
       {{20, 20, 9, false}, {2, 8, 5, false}}},
      {"the primary swapped, not moved", {sel(30, 31, 1), sel(0, 1, 2), sel(10, 11, 3)},
       {{30, 31, 1, false}, {10, 11, 3, false}, {0, 1, 2, false}}},
  };
  for (const Case& c : cases) {
    Selections selections(c.list);
    selections.merge_overlapping();
    EXPECT_EQ(extents(selections), c.expected) << c.name;
  }
}

TEST(SelectionsTest, MergeKeepsPreferredColumnOnlyForUnchangedExtent) {
  CursorSelection a = sel(2, 6, 1);
  a.preferred_column = PreferredColumn{12.5f, 3};
  CursorSelection same = sel(2, 6, 2);
  CursorSelection other = sel(10, 14, 3);
  other.preferred_column = PreferredColumn{1, 1};
  CursorSelection grows = sel(12, 20, 4);

  // The first pair covers 2..6 before and after merging, so the column stays. The second grows
  // from 10..14 to 10..20 and loses its column.
  Selections selections({a, same, other, grows});
  selections.merge_overlapping();
  ASSERT_EQ(selections.size(), 2u);
  EXPECT_EQ(selections.list()[0].preferred_column, (PreferredColumn{12.5f, 3}));
  EXPECT_EQ(selections.list()[1].preferred_column, std::nullopt);

  // A single selection is left entirely alone.
  Selections single({a});
  single.merge_overlapping();
  EXPECT_EQ(single.primary().preferred_column, (PreferredColumn{12.5f, 3}));
}

TEST(SelectionsTest, SelectedTextsGiveCaretsEmptyStrings) {
  const Rope text("abc\ndefg");
  struct Case {
    const char* name;
    std::vector<CursorSelection> list;
    std::vector<std::string> expected;
  };
  // In this text the line feed is at 3 and "defg" fills 4 to 8. The texts come by position, not by
  // list order or id, and a caret's empty string keeps one text per selection: the carets at 2 and
  // 4 give the two between "ab" and "efg".
  const Case cases[] = {
      {"a selection and a caret before it", {sel(4, 7, 1), sel(1, 1, 2)}, {"", "def"}},
      {"carets only", {sel(0, 0, 1), sel(8, 8, 2)}, {"", ""}},
      {"document order, carets between",
       {sel(5, 8, 1), sel(2, 2, 2), sel(0, 2, 3), sel(4, 4, 4)},
       {"ab", "", "", "efg"}},
      {"a reversed selection over the line feed", {sel(2, 5, 1, true)}, {"c\nd"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(selected_texts(Selections(c.list), text), c.expected) << c.name;
}

TEST(SelectionsTest, BlockIndentMapping) {
  struct Case {
    const char* name;
    bool outdent;
    std::vector<BlockIndentEdit> edits;
    CursorSelection selection;
    std::size_t start;
    std::size_t end;
  };
  const std::vector<BlockIndentEdit> indent = {{0, 0, "    "}, {10, 10, "    "}};
  const std::vector<BlockIndentEdit> outdent = {{0, 4, ""}, {10, 14, ""}};
  // The edits give offsets in the text before the change. A caret at 10 gains 4 from each line's
  // edit and lands on 18. Outdenting, a caret at 12 lies inside the removed 10..14, so it falls
  // back to 10 and then loses the 4 bytes taken from the first line, giving 6.
  const Case cases[] = {
      {"indent: a caret at a line's start moves behind the indentation", false, indent, sel(10, 10, 1), 18, 18},
      {"indent: a caret before the second line", false, indent, sel(9, 9, 1), 13, 13},
      {"indent: a selection over both lines", false, indent, sel(0, 12, 1, true), 4, 20},
      {"outdent: a caret inside removed indentation", true, outdent, sel(12, 12, 1), 6, 6},
      {"outdent: a caret after both lines' indentation", true, outdent, sel(20, 20, 1), 12, 12},
      {"outdent: a selection from inside the first indentation", true, outdent, sel(2, 14, 1), 0, 6},
      {"no edits", true, {}, sel(3, 5, 1), 3, 5},
  };
  for (const Case& c : cases) {
    CursorSelection selection = c.selection;
    // Set so that the check for an empty column below has something to see cleared.
    selection.preferred_column = PreferredColumn{4, 4};
    const Selections mapped = compute_block_indent(Selections({selection}), c.outdent, c.edits, 4);
    ASSERT_EQ(mapped.size(), 1u) << c.name;
    const CursorSelection& result = mapped.primary();
    EXPECT_EQ(result.start, c.start) << c.name;
    EXPECT_EQ(result.end, c.end) << c.name;
    EXPECT_EQ(result.id, selection.id) << c.name;
    EXPECT_EQ(result.reversed, selection.reversed) << c.name;
    EXPECT_EQ(result.preferred_column, std::nullopt) << c.name;
  }
}

TEST(SelectionsTest, PrimaryOfAnEmptyListIsABrokenInvariant) {
  Selections selections(std::vector<CursorSelection>{});
  EXPECT_FATAL((void)selections.primary(), "Selections always has at least one selection");
  // The const reference picks the other overload of `primary`, which has to fail the same way.
  const Selections& shown = selections;
  EXPECT_FATAL((void)shown.primary(), "Selections always has at least one selection");
  selections.merge_overlapping();  // nothing to merge, and no fault
  // A default-made Selections is not empty: it holds one default selection, unlike the empty
  // vector above.
  EXPECT_EQ(Selections().primary(), CursorSelection{});
}

}  // namespace
}  // namespace fendrel_base::input

// The sum tree against a plain vector: random edits, seeks by count and height
// with both biases, slices, filtered walks, and the sharing between copies.
#include "fendrel/util/sum_tree.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// Defines small items, their summaries and the dimensions that measure them, then checks the tree
// against a vector or a table worked out by hand. An item yields a summary, summaries add up
// through add_summary, and a dimension such as Count or Height picks one figure out of the running
// sum for a seek to compare with its target. Position pairs two dimensions, so one cursor reports
// index and height together and can be sought by either. Trees are also compared by item address,
// which shows whether two of them share a leaf.
struct RowSummary {
  std::size_t count = 0;
  std::int64_t height = 0;
  bool marked = false;

  // The flag is or-ed, so a combined summary is marked as soon as one row under it is; the
  // filtered walk relies on this to rule out a whole subtree with one test.
  void add_summary(const RowSummary& other) {
    count += other.count;
    height += other.height;
    marked = marked || other.marked;
  }
  friend bool operator==(const RowSummary&, const RowSummary&) = default;
};

struct Row {
  int id = 0;
  std::int64_t height = 0;
  bool marked = false;

  // Each row counts as 1, which makes the summed count before a row equal to its index.
  RowSummary summary() const { return {1, height, marked}; }
  friend bool operator==(const Row&, const Row&) = default;
};

struct Count {
  std::size_t value = 0;

  void add_summary(const RowSummary& summary) { value += summary.count; }
  friend auto operator<=>(const Count&, const Count&) = default;
};

// Rows may have height 0, so several rows can begin at the same height; the bias of a seek decides
// among them.
struct Height {
  std::int64_t value = 0;

  void add_summary(const RowSummary& summary) { value += summary.height; }
  friend auto operator<=>(const Height&, const Height&) = default;
};

using Position = DimensionPair<Count, Height>;

template <std::size_t Base>
using Rows = SumTree<Row, RowSummary, Base>;

// The id of each row is its index, so a test can tell from the item alone where a cursor landed.
std::vector<Row> rows_of_heights(const std::vector<std::int64_t>& heights) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < heights.size(); ++i)
    rows.push_back({int(i), heights[i], false});
  return rows;
}

// Where a seek must land in `rows`: the index of the first row whose end the
// target does not pass, and the height before it.
struct Landing {
  std::size_t index;
  std::int64_t start;
};

// Walks the rows one by one, with no tree involved. For heights 10, 0, 20 and target 10, Left
// stops at row 0, whose end is already 10, and returns {0, 0}. Right passes row 0 and the empty
// row 1, which also ends at 10, and returns {2, 10}. A target that passes every row gives the row
// count and the total height.
Landing oracle_seek_height(const std::vector<Row>& rows, std::int64_t target, Bias bias) {
  std::int64_t start = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::int64_t end = start + rows[i].height;
    if (!(target > end || (target == end && bias == Bias::Right)))
      return {i, start};
    start = end;
  }
  return {rows.size(), start};
}

// Folds the rows afresh from a default summary, so an empty vector gives zero count, zero height
// and no mark.
RowSummary oracle_summary(const std::vector<Row>& rows) {
  RowSummary sum;
  for (const Row& row : rows)
    sum.add_summary(row.summary());
  return sum;
}

template <std::size_t Base>
void expect_matches(const Rows<Base>& tree, const std::vector<Row>& rows) {
  // A tree can list the right items and still be badly built inside, so its structure is checked
  // apart from its contents.
  EXPECT_EQ(tree.invariant_violation(), "");
  EXPECT_EQ(tree.items(), rows);
  EXPECT_EQ(tree.summary(), oracle_summary(rows));
  EXPECT_EQ(tree.is_empty(), rows.empty());
}

// A random sequence of edits on a tree and on a vector, with every kind of
// seek checked against the vector after each edit.
template <std::size_t Base>
void run_random_operations(std::uint32_t seed, int operations) {
  std::mt19937 random(seed);
  // The bound is included: below(0) is 0 rather than a division by zero, and below(size) can
  // return size, the position after the last row.
  auto below = [&](std::size_t bound) { return std::size_t(random() % (bound + 1)); };
  auto new_rows = [&](std::size_t count) {
    // The counter lives on across calls, so within one Base no two rows share an id, and a
    // misplaced row shows even if its height and mark fit.
    static int next_id = 1000;
    std::vector<Row> rows;
    // Heights are 0, 5, 10 or 15, so empty rows turn up often and whole-number targets fall both
    // on boundaries and inside rows. The braces evaluate from left to right, so the height is
    // drawn before the mark and a seed gives the same rows again.
    for (std::size_t i = 0; i < count; ++i)
      rows.push_back({next_id++, std::int64_t(random() % 4) * 5, random() % 7 == 0});
    return rows;
  };

  Rows<Base> tree;
  std::vector<Row> oracle;
  for (int step = 0; step < operations; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
    switch (random() % 5) {
      case 0: {
        std::vector<Row> added = new_rows(1);
        tree.push(added.front());
        oracle.push_back(added.front());
        break;
      }
      case 1: {
        std::vector<Row> added = new_rows(below(40));
        tree.extend(added);
        oracle.insert(oracle.end(), added.begin(), added.end());
        break;
      }
      // Two of the five cases share this branch, which makes splices twice as likely as any other
      // edit.
      case 2:
      case 3: {
        const std::size_t from = below(oracle.size());
        // Drawing the length from what is left after `from` keeps from <= to <= size. Equal ends
        // are possible and make the splice a pure insertion.
        const std::size_t to = from + below(oracle.size() - from);
        std::vector<Row> added = new_rows(below(30));
        tree.template splice<Count>(Count{from}, Count{to}, Rows<Base>::from_items(added));
        oracle.erase(oracle.begin() + std::ptrdiff_t(from), oracle.begin() + std::ptrdiff_t(to));
        // The position is computed again from the index, because the erase above invalidated
        // iterators from that point on.
        oracle.insert(oracle.begin() + std::ptrdiff_t(from), added.begin(), added.end());
        break;
      }
      case 4: {
        // Cut in three and join again, keeping a copy to prove it unchanged.
        const Rows<Base> before = tree;
        const std::vector<Row> kept = oracle;
        const std::size_t a = below(oracle.size());
        const std::size_t b = a + below(oracle.size() - a);
        auto cursor = tree.template cursor<Count>();
        // Each slice begins where the cursor stands and leaves it at the target, so these three
        // calls must run in this order. With 10 rows, a = 3 and b = 7, they give rows 0 to 2, 3 to
        // 6 and 7 to 9.
        Rows<Base> left = cursor.slice(Count{a}, Bias::Right);
        Rows<Base> middle = cursor.slice(Count{b}, Bias::Right);
        Rows<Base> right = cursor.suffix();
        EXPECT_TRUE(cursor.is_at_end());
        const auto begin = oracle.begin();
        expect_matches(middle, std::vector<Row>(begin + std::ptrdiff_t(a), begin + std::ptrdiff_t(b)));
        left.append(middle);
        left.append(right);
        tree = left;
        // This comes after the appends and the assignment, so a write into nodes shared with the
        // copy would show here.
        expect_matches(before, kept);
        break;
      }
    }
    expect_matches(tree, oracle);

    for (int probe = 0; probe < 4; ++probe) {
      const Bias bias = probe % 2 ? Bias::Right : Bias::Left;
      const std::int64_t total = oracle_summary(oracle).height;
      // Targets run from 0 to two past the total height, which takes in the start, the exact end
      // and positions beyond it.
      const std::int64_t target = std::int64_t(below(std::size_t(total) + 2));
      auto cursor = tree.template cursor<Position>();
      cursor.seek(Height{target}, bias);
      const Landing expected = oracle_seek_height(oracle, target, bias);
      EXPECT_EQ(cursor.start().first.value, expected.index) << "height " << target;
      EXPECT_EQ(cursor.start().second.value, expected.start) << "height " << target;
      EXPECT_EQ(cursor.is_at_end(), expected.index == oracle.size());
      const auto found = tree.template seek<Position>(Height{target}, bias);
      EXPECT_EQ(found.start.first.value, expected.index) << "height " << target;
      EXPECT_EQ(found.start.second.value, expected.start) << "height " << target;
      // These are pointers: both seeks must reach the same stored item, not just an equal one, or
      // both give null at the end.
      EXPECT_EQ(found.item, cursor.item()) << "height " << target;

      const std::size_t index = below(oracle.size());
      // The cursor still stands where the height seek left it, and the index may lie behind it, so
      // this also checks that seek can go backwards. By count with Right, the landing is exactly
      // the index asked for, the row count included.
      cursor.seek(Count{index}, Bias::Right);
      ASSERT_EQ(cursor.start().first.value, index);
      if (index < oracle.size()) {
        EXPECT_EQ(*cursor.item(), oracle[index]);
      }
      EXPECT_EQ(tree.template seek<Position>(Count{index}, Bias::Right).item, cursor.item()) << "index " << index;
    }
  }
}

TEST(SumTree, RandomEditsMatchAVector) {
  // The generator gives the same sequence for a seed on every platform, so the seed and step in a
  // failure trace are enough to repeat it.
  for (std::uint32_t seed : {1u, 2u, 3u})
    run_random_operations<2>(seed, 120);
  run_random_operations<8>(4, 80);
}

TEST(SumTree, SeeksAtBoundariesWithBothBiases) {
  // Ends of the items: 10, 10, 30, 30, 30, 35; items 1, 3 and 4 are empty.
  const Rows<2> tree = Rows<2>::from_items(rows_of_heights({10, 0, 20, 0, 0, 5}));
  struct Case {
    std::int64_t height;
    Bias bias;
    std::size_t index;  // 6: at the end
    const char* why;
  };
  // At height 30, item 2 ends and the empty items 3 and 4 both begin and end. Left takes the first
  // item whose end reaches 30, which is item 2, spanning 10 to 30. Right needs an end beyond 30,
  // so it passes items 3 and 4 and takes item 5, spanning 30 to 35.
  const Case cases[] = {
      {0, Bias::Left, 0, "the start"},
      {0, Bias::Right, 0, "the start"},
      {5, Bias::Left, 0, "inside an item"},
      {10, Bias::Left, 0, "a boundary: the item that ends there"},
      {10, Bias::Right, 2, "a boundary: the item that begins there, past an empty one"},
      {30, Bias::Left, 2, "before two empty items"},
      {30, Bias::Right, 5, "after two empty items"},
      {35, Bias::Left, 5, "the very end, left"},
      {35, Bias::Right, 6, "the very end, right"},
      {36, Bias::Left, 6, "beyond the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto cursor = tree.cursor<Position>();
    cursor.seek(Height{c.height}, c.bias);
    EXPECT_EQ(cursor.start().first.value, c.index) << "height " << c.height;
    EXPECT_EQ(cursor.item() == nullptr, c.index == 6);
  }

  struct CountCase {
    std::size_t count;
    Bias bias;
    std::size_t index;
  };
  // No item is empty when measured by count, so the biases differ by one item at most: for 3, Left
  // gives item 2, which ends at 3, and Right gives item 3. At 0 they agree, as no item ends there.
  const CountCase count_cases[] = {{0, Bias::Left, 0}, {0, Bias::Right, 0}, {3, Bias::Left, 2},
                                   {3, Bias::Right, 3}, {6, Bias::Left, 5}, {6, Bias::Right, 6}};
  for (const CountCase& c : count_cases) {
    auto cursor = tree.cursor<Count>();
    cursor.seek(Count{c.count}, c.bias);
    EXPECT_EQ(cursor.start().value, c.index) << "count " << c.count;
  }
}

TEST(SumTree, EmptyTreeSeeksToItsEnd) {
  const Rows<2> tree;
  EXPECT_TRUE(tree.is_empty());
  EXPECT_EQ(tree.summary(), RowSummary{});
  EXPECT_EQ(tree.first(), nullptr);
  EXPECT_EQ(tree.last(), nullptr);
  EXPECT_EQ(tree.height(), 0u);
  auto cursor = tree.cursor<Position>();
  EXPECT_TRUE(cursor.is_at_end());
  for (Bias bias : {Bias::Left, Bias::Right}) {
    cursor.seek(Height{0}, bias);
    EXPECT_TRUE(cursor.is_at_end());
    EXPECT_EQ(cursor.start().second.value, 0);
  }
  // Start and end coincide in an empty tree, so a step in either direction must leave the cursor
  // where it is.
  EXPECT_FALSE(cursor.prev());
  cursor.next();
  EXPECT_TRUE(cursor.is_at_end());
  EXPECT_TRUE(cursor.slice(Count{3}, Bias::Right).is_empty());
  EXPECT_TRUE(cursor.suffix().is_empty());
  // Even a filter that accepts everything has no item to stop on here.
  EXPECT_TRUE(tree.filter<Count>([](const RowSummary&) { return true; }).is_at_end());
}

// The seek that builds no cursor, on trees of one leaf and of several levels:
// the same landing as a cursor's, the item the cursor is on, and the item
// itself.
TEST(SumTree, SeekWithoutCursorLandsWhereACursorDoes) {
  // Ends of the items: 10, 10, 30, 30, 30, 35; items 1, 3 and 4 are empty.
  const std::vector<std::int64_t> heights = {10, 0, 20, 0, 0, 5};
  struct Case {
    std::int64_t height;
    Bias bias;
    std::size_t index;  // 6: past the last item
    std::int64_t start;
    const char* why;
    bool at_tree_start = false;  // only where the table's items begin the tree
  };
  const Case cases[] = {
      {0, Bias::Left, 0, 0, "the start, left", true},
      {0, Bias::Right, 0, 0, "the start, right"},
      {5, Bias::Right, 0, 0, "between two boundaries, inside the first item"},
      {29, Bias::Left, 2, 10, "inside an item after an empty one"},
      {10, Bias::Left, 0, 0, "a boundary: the item that ends there"},
      {10, Bias::Right, 2, 10, "a boundary: the item that begins there, past an empty one"},
      {30, Bias::Left, 2, 10, "a boundary before two empty items"},
      {30, Bias::Right, 5, 30, "a boundary after two empty items"},
      {35, Bias::Left, 5, 30, "the very end, left"},
      {35, Bias::Right, 6, 35, "the very end, right"},
      {36, Bias::Left, 6, 35, "past the end, left"},
      {1000, Bias::Right, 6, 35, "far past the end"},
      {-1, Bias::Right, 0, 0, "before the start", true},
  };
  // The same items as one leaf, and spread over three levels of small nodes
  // behind 60 items of their own.
  std::vector<std::int64_t> long_heights(60, 1);
  // The 60 leading rows are 1 high each, so the table's items begin at index 60 and height 60. The
  // case {10, Right} then seeks height 70 and must land on item 62, starting at 70.
  long_heights.insert(long_heights.end(), heights.begin(), heights.end());
  struct Shape {
    Rows<2> tree;
    std::size_t first;    // the index of the first item of the table
    std::int64_t offset;  // the height before it
  };
  const Shape shapes[] = {{Rows<2>::from_items(rows_of_heights(heights)), 0, 0},
                          {Rows<2>::from_items(rows_of_heights(long_heights)), 60, 60}};
  // The second shape is only of use if the seek has to descend through inner nodes, so a flatter
  // tree stops the test.
  ASSERT_GE(shapes[1].tree.height(), 3u);
  for (const Shape& shape : shapes) {
    const std::vector<Row> rows = shape.tree.items();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.why) + ", tree of height " + std::to_string(shape.tree.height()));
      // Behind other rows these two cases land elsewhere: height 60 with Left is the end of row 59
      // and stays on it, and height 59 falls on row 59 instead of being before the start.
      if (c.at_tree_start && shape.first > 0)
        continue;
      const auto found = shape.tree.seek<Position>(Height{shape.offset + c.height}, c.bias);
      EXPECT_EQ(found.start.first.value, shape.first + c.index);
      EXPECT_EQ(found.start.second.value, shape.offset + c.start);
      // Index 6 is one past the last row in both shapes, so it must not be used to look into
      // `rows`.
      if (c.index == 6) {
        EXPECT_EQ(found.item, nullptr);
      } else {
        ASSERT_NE(found.item, nullptr);
        EXPECT_EQ(*found.item, rows[shape.first + c.index]);
      }
      auto cursor = shape.tree.cursor<Position>();
      cursor.seek(Height{shape.offset + c.height}, c.bias);
      EXPECT_EQ(found.item, cursor.item());
    }
  }

  const Rows<2> empty;
  for (Bias bias : {Bias::Left, Bias::Right}) {
    for (std::int64_t height : {std::int64_t(0), std::int64_t(7)}) {
      const auto found = empty.seek<Position>(Height{height}, bias);
      EXPECT_EQ(found.item, nullptr);
      EXPECT_EQ(found.start.first.value, 0u);
      EXPECT_EQ(found.start.second.value, 0);
    }
  }

  // By index, through the dimension of the index alone.
  const Rows<2>& deep = shapes[1].tree;
  // The tree holds 66 items: 65 is the last one, while 66 and 90 both stop at the end, with start
  // 66 and no item.
  for (std::size_t index : {std::size_t(0), std::size_t(17), std::size_t(65), std::size_t(66), std::size_t(90)}) {
    const auto found = deep.seek<Count>(Count{index}, Bias::Right);
    EXPECT_EQ(found.start.value, std::min<std::size_t>(index, 66)) << "index " << index;
    EXPECT_EQ(found.item == nullptr, index >= 66) << "index " << index;
  }
}

TEST(SumTree, WalksForwardAndBackWithPositions) {
  std::vector<std::int64_t> heights;
  // Every third row has height 0 and so shares its start height with the row after it; the checks
  // on id and index catch a cursor that stops at the wrong one.
  for (int i = 0; i < 60; ++i)
    heights.push_back(i % 3 == 0 ? 0 : i);
  const std::vector<Row> rows = rows_of_heights(heights);
  const Rows<2> tree = Rows<2>::from_items(rows);
  EXPECT_EQ(*tree.first(), rows.front());
  EXPECT_EQ(*tree.last(), rows.back());

  auto cursor = tree.cursor<Position>();
  std::int64_t start = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(cursor.item()->id, int(i));
    EXPECT_EQ(cursor.start().first.value, i);
    EXPECT_EQ(cursor.start().second.value, start);
    // Adding the row's height between the two checks makes `start` the expected end of the current
    // item and, after next(), the expected start of the following one.
    start += rows[i].height;
    EXPECT_EQ(cursor.end().second.value, start);
    cursor.next();
  }
  EXPECT_TRUE(cursor.is_at_end());
  EXPECT_EQ(cursor.start().second.value, start);

  // The cursor begins past the last item, so the first prev() must bring it onto row 59. The
  // decrement in the condition lets an unsigned index reach 0 without wrapping inside the loop.
  for (std::size_t i = rows.size(); i-- > 0;) {
    ASSERT_TRUE(cursor.prev());
    start -= rows[i].height;
    ASSERT_EQ(cursor.item()->id, int(i));
    EXPECT_EQ(cursor.start().first.value, i);
    EXPECT_EQ(cursor.start().second.value, start);
  }
  EXPECT_FALSE(cursor.prev()) << "nothing before the first item";
  // The refused step must also leave the cursor on the first item.
  EXPECT_EQ(cursor.item()->id, 0);
}

TEST(SumTree, SlicesFromTheCursorAndSeeksForward) {
  const std::vector<Row> rows = rows_of_heights({10, 0, 20, 0, 0, 5, 7, 8});
  const Rows<2> tree = Rows<2>::from_items(rows);
  auto cursor = tree.cursor<Position>();
  cursor.seek(Count{1}, Bias::Right);
  // Takes items 1 to 3, of heights 0, 20 and 0, and leaves the cursor at item 4, at height 10 + 20
  // = 30.
  const Rows<2> middle = cursor.slice(Count{4}, Bias::Right);
  EXPECT_EQ(middle.items(), std::vector<Row>(rows.begin() + 1, rows.begin() + 4));
  EXPECT_EQ(cursor.start().first.value, 4u);
  EXPECT_EQ(cursor.start().second.value, 30);

  cursor.seek_forward(Count{2}, Bias::Right);
  EXPECT_EQ(cursor.start().first.value, 4u) << "a target behind the cursor leaves it in place";
  EXPECT_TRUE(cursor.slice(Height{5}, Bias::Right).is_empty()) << "so does a slice up to it";
  EXPECT_EQ(cursor.start().first.value, 4u);
  // Item 5 spans 30 to 35. Left stops on it because its end reaches the target, and the same
  // target with Right then moves one item on.
  cursor.seek_forward(Height{35}, Bias::Left);
  EXPECT_EQ(cursor.start().first.value, 5u);
  cursor.seek_forward(Height{35}, Bias::Right);
  EXPECT_EQ(cursor.start().first.value, 6u);

  EXPECT_EQ(cursor.suffix().items(), std::vector<Row>(rows.begin() + 6, rows.end()));
  EXPECT_TRUE(cursor.is_at_end());
  EXPECT_EQ(cursor.start().second.value, 50);
  cursor.seek_forward(Count{100}, Bias::Right);
  EXPECT_TRUE(cursor.slice(Count{100}, Bias::Right).is_empty());
  EXPECT_TRUE(cursor.is_at_end()) << "nothing moves past the end";
  // One step back from the end, at height 50, reaches the last item, of height 8, at 42.
  ASSERT_TRUE(cursor.prev());
  EXPECT_EQ(cursor.item()->id, 7);
  EXPECT_EQ(cursor.start().second.value, 42);
}

TEST(SumTree, SplicesKeepSummariesAndShareWithCopies) {
  Rows<2> tree = Rows<2>::from_items(rows_of_heights(std::vector<std::int64_t>(100, 10)));
  const Rows<2> copy = tree;
  auto old_cursor = copy.cursor<Height>();
  // Rows are 10 high, so height 505 lies inside row 50, which the splice below removes from `tree`
  // but not from `copy`.
  old_cursor.seek(Height{505}, Bias::Right);

  std::vector<Row> added = {{500, 3, true}, {501, 4, false}};
  tree.splice<Count>(Count{20}, Count{70}, Rows<2>::from_items(added));
  EXPECT_EQ(tree.invariant_violation(), "");
  // Rows 20 to 69 go and two come in: 100 - 50 + 2 = 52 rows, and 500 + 3 + 4 = 507 in height. The
  // mark comes from the first added row.
  EXPECT_EQ(tree.summary(), (RowSummary{52, 507, true}));
  EXPECT_EQ(tree.extent<Count>().value, 52u);
  EXPECT_EQ(tree.items()[20], added[0]);
  EXPECT_EQ(tree.items()[22].id, 70);

  EXPECT_EQ(copy.summary(), (RowSummary{100, 1000, false})) << "the copy keeps its items";
  EXPECT_EQ(old_cursor.item()->id, 50) << "a cursor keeps the nodes it walks";

  // Items away from the seams stay in the leaves both trees share.
  auto item_at = [](const Rows<2>& rows, std::size_t index) {
    auto cursor = rows.cursor<Count>();
    cursor.seek(Count{index}, Bias::Right);
    // The pointer outlives this local cursor because the tree passed in still holds the leaf.
    return cursor.item();
  };
  EXPECT_EQ(item_at(tree, 8), item_at(copy, 8));
  // Past the splice, indices in `tree` are 50 - 2 = 48 lower than in `copy`, so 40 and 88 name the
  // same row. Equal addresses show that the leaf is shared and not copied.
  EXPECT_EQ(item_at(tree, 40), item_at(copy, 88));

  // The end lies before the start, so nothing is removed and the two rows go in at 5, giving 52 +
  // 2 = 54.
  tree.splice<Count>(Count{5}, Count{2}, Rows<2>::from_items(added));
  EXPECT_EQ(tree.extent<Count>().value, 54u) << "a reversed range inserts";
  EXPECT_EQ(tree.items()[5], added[0]);
  EXPECT_EQ(tree.items()[4].id, 4);
}

TEST(SumTree, ReplacingOneItemCopiesOnlyItsPath) {
  Rows<2> tree = Rows<2>::from_items(rows_of_heights(std::vector<std::int64_t>(100, 10)));
  const Rows<2> copy = tree;

  struct Case {
    std::int64_t height;  // the seek target
    Bias bias;
    int replaced_id;  // the row that the seek lands on
  };
  // Height 10 is the boundary between rows 0 and 1, so the bias alone decides which is replaced;
  // 995 lies inside the last row.
  const Case cases[] = {{0, Bias::Right, 0}, {10, Bias::Left, 0}, {10, Bias::Right, 1}, {995, Bias::Right, 99}};
  for (const Case& c : cases) {
    // Each case edits a new copy of `tree`, so replacements do not add up and the height is 1000 -
    // 10 + 13 = 1003 each time.
    Rows<2> edited = tree;
    ASSERT_TRUE(edited.replace_item<Height>(Height{c.height}, c.bias, Row{1000 + c.replaced_id, 13, true}));
    EXPECT_EQ(edited.invariant_violation(), "");
    EXPECT_EQ(edited.summary(), (RowSummary{100, 1003, true}));
    const std::vector<Row> items = edited.items();
    EXPECT_EQ(items[static_cast<std::size_t>(c.replaced_id)], (Row{1000 + c.replaced_id, 13, true}));
    EXPECT_EQ(edited.seek<Count>(Count{50}, Bias::Right).item, copy.seek<Count>(Count{50}, Bias::Right).item)
        << "rows away from the path stay in shared leaves";
  }
  // Height 1000 with Right is past the last row, and an empty tree has no row at all. With nothing
  // to replace, the call returns false and leaves the tree as it was.
  EXPECT_FALSE(tree.replace_item<Height>(Height{1000}, Bias::Right, Row{}));
  EXPECT_FALSE(Rows<2>().replace_item<Count>(Count{0}, Bias::Right, Row{}));
  EXPECT_EQ(tree.items(), copy.items());
  EXPECT_EQ(copy.summary(), (RowSummary{100, 1000, false})) << "the copy keeps its items";
}

TEST(SumTree, StaysBalancedUnderManyPushesAndSplices) {
  Rows<2> tree;
  for (int i = 0; i < 500; ++i)
    tree.push({i, 1, false});
  EXPECT_EQ(tree.invariant_violation(), "");
  // 500 items in nodes of at least two entries (the root aside) need at most
  // 1 + log2(250) levels.
  EXPECT_LE(tree.height(), 9u);
  for (std::size_t i = 0; i < 200; ++i) {
    // The range ends at 402 at most, well inside the 500 rows, so each splice swaps three rows for
    // three. The count stays at 500 and the same limit on height applies afterwards.
    const std::size_t from = (i * 37) % 400;
    tree.splice<Count>(Count{from}, Count{from + 3}, Rows<2>::from_items(rows_of_heights({1, 1, 1})));
  }
  EXPECT_EQ(tree.invariant_violation(), "");
  EXPECT_LE(tree.height(), 9u);
}

TEST(SumTree, FilteredWalkSkipsUnmarkedSubtrees) {
  std::vector<Row> rows = rows_of_heights(std::vector<std::int64_t>(2000, 2));
  for (std::size_t marked : {3u, 1200u, 1999u})
    rows[marked].marked = true;
  const Rows<2> tree = Rows<2>::from_items(rows);

  int tests = 0;
  auto walk = tree.filter<Position>([&](const RowSummary& summary) {
    // Counts the calls of the predicate; a walk that tested each of the 2000 rows would go far
    // over the limit checked below.
    ++tests;
    return summary.marked;
  });
  std::vector<std::pair<int, std::int64_t>> seen;
  for (; !walk.is_at_end(); walk.next())
    seen.emplace_back(walk.item()->id, walk.start().second.value);
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::int64_t>>{{3, 6}, {1200, 2400}, {1999, 3998}}));
  // Skipped rows still count towards the position: at the end it is the full 2000 * 2, and row
  // 1200 starts at 2400.
  EXPECT_EQ(walk.start().second.value, 4000);
  EXPECT_LT(tests, 200) << "unmarked subtrees are skipped whole";

  auto none = tree.filter<Count>([](const RowSummary&) { return false; });
  EXPECT_TRUE(none.is_at_end());
  EXPECT_EQ(none.start().value, 2000u);
}

TEST(SumTree, IteratesInOrder) {
  const std::vector<Row> rows = rows_of_heights({1, 2, 3, 4, 5, 6, 7});
  int expected = 0;
  // The loop keeps the temporary tree alive until it finishes, so the row references stay valid.
  for (const Row& row : Rows<2>::from_items(rows))
    EXPECT_EQ(row.id, expected++);
  EXPECT_EQ(expected, 7);
}

// Float heights summed in different groupings differ in their last bits; a
// seek to the middle of each item must still land on that item.
struct FloatSummary {
  float height = 0;
  void add_summary(const FloatSummary& other) { height += other.height; }
};
struct FloatRow {
  float height;
  FloatSummary summary() const { return {height}; }
};
struct FloatHeight {
  float value = 0;
  void add_summary(const FloatSummary& summary) { value += summary.height; }
  friend auto operator<=>(const FloatHeight&, const FloatHeight&) = default;
};

TEST(SumTree, FloatSeeksLandInsideTheirItem) {
  std::vector<FloatRow> rows;
  // Heights run from 0.1 to about 4.54 and none is zero, so the middle of an item is at least 0.05
  // away from both of its boundaries.
  for (int i = 0; i < 700; ++i)
    rows.push_back({0.1f + float(i % 13) * 0.37f});
  const auto tree = SumTree<FloatRow, FloatSummary, 2>::from_items(rows);
  auto walk = tree.cursor<FloatHeight>();
  auto seek = tree.cursor<FloatHeight>();
  for (std::size_t i = 0; i < rows.size(); ++i, walk.next()) {
    seek.seek(FloatHeight{walk.start().value + rows[i].height / 2}, Bias::Right);
    ASSERT_EQ(seek.item(), walk.item()) << "item " << i;
    ASSERT_EQ(tree.seek<FloatHeight>(FloatHeight{walk.start().value + rows[i].height / 2}, Bias::Right).item,
              walk.item())
        << "item " << i;
    // On the boundaries the sums of the levels disagree in their last bits;
    // the seek without a cursor must settle them as the cursor does.
    for (Bias bias : {Bias::Left, Bias::Right}) {
      // No fixed item is expected on a boundary, as rounding may tip it either way; what matters
      // is that both ways of seeking give the same item and the same start.
      seek.seek(walk.start(), bias);
      const auto found = tree.seek<FloatHeight>(walk.start(), bias);
      ASSERT_EQ(found.item, seek.item()) << "item " << i;
      ASSERT_EQ(found.start.value, seek.start().value) << "item " << i;
    }
  }
}

// Text in chunks, measured in bytes and lines, as a rope keeps it.
struct TextSummary {
  std::size_t bytes = 0;
  std::size_t lines = 0;
  void add_summary(const TextSummary& other) {
    bytes += other.bytes;
    lines += other.lines;
  }
};
struct Chunk {
  std::string text;
  // Scans the whole text on each call. Each newline adds 1, so a chunk with no newline counts as 0
  // lines.
  TextSummary summary() const {
    TextSummary summary{text.size(), 0};
    for (char c : text)
      summary.lines += c == '\n';
    return summary;
  }
};
struct ByteOffset {
  std::size_t value = 0;
  void add_summary(const TextSummary& summary) { value += summary.bytes; }
  friend auto operator<=>(const ByteOffset&, const ByteOffset&) = default;
};
// Counts the newlines passed, so a line can begin in the middle of a chunk.
struct Lines {
  std::size_t value = 0;
  void add_summary(const TextSummary& summary) { value += summary.lines; }
  friend auto operator<=>(const Lines&, const Lines&) = default;
};

TEST(SumTree, ServesTextChunksByLineAndByte) {
  const std::vector<Chunk> chunks = {{"ab\n"}, {"cd"}, {"e\nf\n"}, {"gh"}, {"\ni"}};
  const auto tree = SumTree<Chunk, TextSummary, 2>::from_items(chunks);
  EXPECT_EQ(tree.summary().bytes, 13u);
  EXPECT_EQ(tree.summary().lines, 4u);

  // The chunk where line 2 (counting from 0) begins, after its second newline.
  auto cursor = tree.cursor<DimensionPair<Lines, ByteOffset>>();
  cursor.seek(Lines{2}, Bias::Right);
  EXPECT_EQ(cursor.item()->text, "e\nf\n");
  EXPECT_EQ(cursor.start().second.value, 5u);
  // The same cursor now seeks by its other dimension: byte 4 is past the first chunk, which ends
  // at 3, and inside the second, which ends at 5.
  cursor.seek(ByteOffset{4}, Bias::Right);
  EXPECT_EQ(cursor.item()->text, "cd");
  EXPECT_EQ(cursor.start().first.value, 1u);
}

// Items that own memory are built, copied into slices and destroyed exactly
// once each (the leak and address checkers watch this test).
TEST(SumTree, ItemsOwningMemorySurviveEdits) {
  // At 41 bytes the text is too long for the in-object buffer of the common standard libraries, so
  // each string holds heap memory.
  auto long_text = [](int i) { return std::string(40, char('a' + i % 26)) + "\n"; };
  std::vector<Chunk> chunks;
  for (int i = 0; i < 50; ++i)
    chunks.push_back({long_text(i)});
  auto tree = SumTree<Chunk, TextSummary, 2>::from_items(chunks);
  const auto copy = tree;
  tree.splice<Lines>(Lines{10}, Lines{40}, SumTree<Chunk, TextSummary, 2>::from_items(std::vector<Chunk>{{"x"}}));
  EXPECT_EQ(tree.summary().lines, 20u);
  EXPECT_EQ(tree.summary().bytes, 20u * 41 + 1);
  std::vector<Chunk> items = tree.items();
  EXPECT_EQ(items[9].text, long_text(9));
  EXPECT_EQ(items[10].text, "x");
  EXPECT_EQ(items[11].text, long_text(40));
  // The copy must still own the chunks that the splice dropped from `tree`.
  EXPECT_EQ(copy.summary().lines, 50u);
  EXPECT_EQ(copy.last()->text, long_text(49));
}

}  // namespace
}  // namespace fendrel

// Draw orders from the bounds tree: the stated cases, the growth of a full
// node, and agreement with a plain quadratic search over many rectangles.
#include "fendrel/scene/bounds_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/scene_builders.h"

namespace fendrel {
namespace {

using testing::rect;

TEST(BoundsTreeTest, OrdersOfSequences) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<Bounds<ScaledPixels>> rects;
    std::vector<std::uint32_t> orders;
    const char* why;
  };
  const Case cases[] = {
      {{rect(0, 0, 10, 10)}, {1}, "the first rectangle of a frame"},
      {{rect(0, 0, 10, 10), rect(20, 0, 10, 10), rect(5, 0, 20, 5)}, {1, 1, 2}, "disjoint pair, then one over both"},
      {{rect(0, 0, 10, 10), rect(10, 0, 10, 10), rect(0, 10, 10, 10)}, {1, 1, 1}, "touching along an edge"},
      {{rect(0, 0, 10, 10), rect(2, 2, 5, 5), rect(3, 3, 1, 1)}, {1, 2, 3}, "each over the last raised one"},
      {{rect(0, 0, 10, 10), rect(0, 0, 10, 10), rect(0, 0, 10, 10),  // orders 1..3 at the left
        rect(50, 0, 10, 10), rect(50, 0, 10, 10), rect(50, 0, 10, 10), rect(50, 0, 10, 10),
        rect(50, 0, 10, 10),  // orders 1..5 at the right
        rect(5, 0, 50, 5)},
       {1, 2, 3, 1, 2, 3, 4, 5, 6},
       "overlapping an order 3 and an order 5 gives 6"},
      {{rect(200, 0, 10, 10), rect(0, 0, 100, 100), rect(50, 50, 10, 10)}, {1, 1, 2}, "found by search, not max leaf"},
      {{rect(-20, -20, 10, 10), rect(-15, -15, 10, 10)}, {1, 2}, "negative coordinates"},
      {{rect(0, 0, 0, 0), rect(0, 0, 10, 10)}, {1, 1}, "an empty rectangle overlaps nothing"},
      {{rect(0, 0, 10, 10), rect(nan, 0, 10, 10), rect(50, 0, 10, 10), rect(50, 0, 10, 10)},
       {1, 1, 1, 2},
       "a NaN rectangle overlaps nothing and hides nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BoundsTree tree;
    std::vector<std::uint32_t> orders;
    for (const auto& r : c.rects)
      orders.push_back(tree.insert(r));
    EXPECT_EQ(orders, c.orders);
  }
}

TEST(BoundsTreeTest, ThirteenDisjointRectanglesAllGetOne) {
  BoundsTree tree;
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(tree.insert(rect(float(i) * 20, 0, 10, 10)), 1u);
  EXPECT_EQ(tree.insert(rect(12 * 20, 0, 10, 10)), 1u);
  EXPECT_EQ(tree.insert(rect(0, 5, 12 * 20 + 10, 1)), 2u);
}

TEST(BoundsTreeTest, LargestOrderFoundAwayFromTheNewest) {
  BoundsTree tree;
  tree.insert(rect(0, 0, 10, 10));
  EXPECT_EQ(tree.insert(rect(0, 0, 10, 10)), 2u);  // order 2 at the left
  EXPECT_EQ(tree.insert(rect(50, 0, 10, 10)), 1u);  // order 1 at the right
  EXPECT_EQ(tree.insert(rect(5, 0, 50, 5)), 3u);
}

TEST(BoundsTreeTest, ClearRestartsAtOne) {
  BoundsTree tree;
  tree.insert(rect(0, 0, 10, 10));
  EXPECT_EQ(tree.insert(rect(0, 0, 10, 10)), 2u);
  tree.clear();
  EXPECT_EQ(tree.entry_count(), 0u);
  EXPECT_EQ(tree.touched_cell_count(), 0u);
  EXPECT_EQ(tree.insert(rect(0, 0, 10, 10)), 1u);
}

// Whatever shape the tree takes, each order must equal one more than the
// largest order among the earlier rectangles it overlaps.
TEST(BoundsTreeTest, AgreesWithQuadraticSearch) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(0, 400);
    std::uniform_real_distribution<float> extent(1, seed == 3 ? 120 : 30);
    BoundsTree tree;
    std::vector<Bounds<ScaledPixels>> seen;
    std::vector<std::uint32_t> orders;
    for (int i = 0; i < 600; ++i) {
      auto r = rect(position(random), position(random), extent(random), extent(random));
      std::uint32_t expected = 1;
      for (std::size_t j = 0; j < seen.size(); ++j)
        if (r.intersects(seen[j]))
          expected = std::max(expected, orders[j] + 1);
      std::uint32_t order = tree.insert(r);
      ASSERT_EQ(order, expected) << "rectangle " << i;
      seen.push_back(r);
      orders.push_back(order);
    }
  }
}

// The numbering rule written out over every earlier pair, on the far edges
// the tree computes (origin + size in float): unlike `Bounds::intersects`, an
// empty or inverted rectangle overlaps whatever covers the span between its
// edges, and a rectangle with a NaN edge overlaps nothing and gets 1.
std::vector<std::uint32_t> orders_by_pairs(const std::vector<Bounds<ScaledPixels>>& rects) {
  struct Edges {
    float x0, y0, x1, y1;
  };
  std::vector<Edges> edges;
  std::vector<std::uint32_t> orders;
  for (const auto& r : rects) {
    float x = r.origin.x.value();
    float y = r.origin.y.value();
    Edges e{x, y, x + r.size.width.value(), y + r.size.height.value()};
    bool has_nan = std::isnan(e.x0) || std::isnan(e.y0) || std::isnan(e.x1) || std::isnan(e.y1);
    std::uint32_t order = 1;
    for (std::size_t j = 0; j < edges.size() && !has_nan; ++j) {
      const Edges& o = edges[j];
      if (std::isnan(o.x0) || std::isnan(o.y0) || std::isnan(o.x1) || std::isnan(o.y1))
        continue;
      if (e.x0 < o.x1 && o.x0 < e.x1 && e.y0 < o.y1 && o.y0 < e.y1)
        order = std::max(order, orders[j] + 1);
    }
    edges.push_back(e);
    orders.push_back(order);
  }
  return orders;
}

// Inserts `rects` into `tree` (cleared first) and compares every order with
// the pairwise rule, naming the first rectangle that disagrees.
void expect_orders_by_pairs(BoundsTree& tree, const std::vector<Bounds<ScaledPixels>>& rects) {
  std::vector<std::uint32_t> expected = orders_by_pairs(rects);
  tree.clear();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    std::uint32_t order = tree.insert(rects[i]);
    ASSERT_EQ(order, expected[i]) << "rectangle " << i << " at (" << rects[i].origin.x.value() << ", "
                                  << rects[i].origin.y.value() << ") size " << rects[i].size.width.value() << " × "
                                  << rects[i].size.height.value();
  }
}

// Shapes a UI frame and a hostile caller produce, drawn at random: small
// rectangles snapped to a coarse lattice (so edges often touch and repeat,
// also on cell boundaries), rows and grids, full-window and longer
// rectangles, long separators, tiny, empty and inverted ones, negative and
// far-off origins, infinite edges and the odd NaN.
class ShapeSource {
 public:
  explicit ShapeSource(unsigned seed) : m_random(seed) {}

  Bounds<ScaledPixels> next() {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    switch (pick(15)) {
      case 0:
      case 1:
      case 2:  // small, snapped: many touch, repeat or nest
        return rect(snap(0, 2000), snap(0, 1200), snap(0, 64), snap(0, 48));
      case 3:
      case 4: {  // the next cell of a row of text
        m_cursor_x += 9;
        if (m_cursor_x > 1500) {
          m_cursor_x = float(pick(40));
          m_cursor_y += 18;
        }
        return rect(m_cursor_x, m_cursor_y, 9 + float(pick(3)), 18);
      }
      case 5:  // full window, sometimes a little larger
        return rect(-float(pick(3)), -float(pick(3)), 2048 + float(pick(3)), 1280 + float(pick(3)));
      case 6:  // long separators
        return pick(2) ? rect(0, snap(0, 1200), 2048, 1) : rect(snap(0, 2000), 0, 1, 1280);
      case 7:  // medium overlays
        return rect(snap(-100, 1800), snap(-100, 1000), snap(100, 900), snap(100, 700));
      case 8:  // tiny
        return rect(real(0, 300), real(0, 300), real(0, 0.05f), real(0, 0.05f));
      case 9:  // empty, also on an edge or inside others
        return pick(2) ? rect(snap(0, 300), snap(0, 300), 0, snap(0, 40)) : rect(snap(0, 300), snap(0, 300), 0, 0);
      case 10:  // inverted
        return rect(snap(0, 800), snap(0, 800), -snap(0, 300), pick(2) ? -snap(0, 300) : snap(0, 300));
      case 11:  // negative origins
        return rect(snap(-3000, 50), snap(-3000, 50), snap(0, 2000), snap(0, 2000));
      case 12:  // far off the grid, small or wide
        return rect(real(-1e7f, 1e7f), real(-1e7f, 1e7f), pick(2) ? 30 : 5e6f, pick(2) ? 30 : 5e6f);
      case 13: {  // infinite and overflowing edges
        float far = std::numeric_limits<float>::max();
        switch (pick(4)) {
          case 0:
            return rect(-inf, snap(0, 500), inf, 10);
          case 1:
            return rect(snap(0, 500), snap(0, 500), inf, inf);
          case 2:
            return rect(far, far, far, far);
          default:
            return rect(-far, -far, far, far);
        }
      }
      default:  // NaN somewhere, or inf − inf
        switch (pick(3)) {
          case 0:
            return rect(nan, 0, 10, 10);
          case 1:
            return rect(0, 0, 10, nan);
          default:
            return rect(inf, 0, -inf, 10);
        }
    }
  }

  std::uint32_t pick(std::uint32_t count) { return std::uniform_int_distribution<std::uint32_t>(0, count - 1)(m_random); }
  float real(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_random); }
  // Multiples of 8 between `low` and `high`, so edges meet often, also at cell edges.
  float snap(float low, float high) { return 8 * std::floor(real(low, high) / 8); }

 private:
  std::mt19937 m_random;
  float m_cursor_x = 0;
  float m_cursor_y = 0;
};

TEST(BoundsTreeTest, AgreesWithPairsOnHostileShapes) {
  BoundsTree tree;  // one tree for every scene: each starts with `clear`
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    ShapeSource source(seed);
    std::vector<Bounds<ScaledPixels>> rects;
    for (int i = 0; i < 500; ++i)
      rects.push_back(source.next());
    expect_orders_by_pairs(tree, rects);
  }
}

// Content painted inside the box painted just before it, the shape that
// answers from the last boxes alone: each case paints boxes and, after each,
// a run of rectangles inside it or on its edge, against the pairwise rule.
TEST(BoundsTreeTest, AgreesWithPairsInsideTheLastBox) {
  struct InsideCase {
    const char* why;
    float box_width;
    float box_height;
    int inside_per_box;
    // The k-th rectangle painted after a box at (x, y) of the given size.
    Bounds<ScaledPixels> (*inside)(float x, float y, float w, float h, int k);
  };
  const InsideCase cases[] = {
      {"four border bands per cell", 20, 10, 4,
       [](float x, float y, float w, float h, int k) {
         const Bounds<ScaledPixels> bands[] = {rect(x, y, w, 2), rect(x, y + h - 2, w, 2), rect(x, y + 2, 2, h - 4),
                                               rect(x + w - 2, y + 2, 2, h - 4)};
         return bands[k];
       }},
      {"glyphs in a row, more than are kept after the box", 200, 18, 20,
       [](float x, float y, float, float, int k) { return rect(x + float(k) * 9, y + 2, 9, 14); }},
      {"each inside the one before, then one across the first", 64, 64, 6,
       [](float x, float y, float w, float h, int k) {
         if (k == 5)
           return rect(x, y + 30, w, 4);
         const float in = float(k) * 4;
         return rect(x + in, y + in, w - 2 * in, h - 2 * in);
       }},
      {"the box again, exactly", 30, 30, 3, [](float x, float y, float w, float h, int) { return rect(x, y, w, h); }},
      {"on the box's edges: touching, empty and inverted", 40, 20, 5,
       [](float x, float y, float w, float h, int k) {
         const Bounds<ScaledPixels> edge[] = {rect(x, y, 0, h), rect(x + w, y, 0, h), rect(x + 10, y + 5, 0, 0),
                                              rect(x + 30, y + 15, -20, -10), rect(x + 5, y, 10, 0)};
         return edge[k];
       }},
      {"boxes that overlap the box before, with bands", 24, 24, 4,
       [](float x, float y, float w, float, int k) { return rect(x + float(k) * 4, y + 20, w / 4, 4); }},
  };
  BoundsTree tree;
  for (const InsideCase& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<Bounds<ScaledPixels>> rects;
    for (int box = 0; box < 120; ++box) {
      // Rows of boxes; in the last case each box overlaps the one before.
      const bool overlapping = c.inside_per_box == 4 && c.box_width == 24;
      const float x = float(box % 12) * (overlapping ? c.box_width - 6 : c.box_width);
      const float y = float(box / 12) * (overlapping ? c.box_height - 6 : c.box_height);
      rects.push_back(rect(x, y, c.box_width, c.box_height));
      for (int k = 0; k < c.inside_per_box; ++k)
        rects.push_back(c.inside(x, y, c.box_width, c.box_height, k));
      if (box % 17 == 5)  // now and then a large one over everything so far
        rects.push_back(rect(0, 0, 300, float(box / 12 + 1) * c.box_height));
    }
    expect_orders_by_pairs(tree, rects);
  }
}

TEST(BoundsTreeTest, AgreesWithPairsOnWorstCases) {
  std::mt19937 random(7);
  auto small = [&] {
    std::uniform_int_distribution<int> cell(0, 60);
    return rect(float(cell(random)) * 32 + 3, float(cell(random)) * 20 + 2, 25, 14);
  };
  struct Case {
    const char* why;
    std::vector<Bounds<ScaledPixels>> rects;
  };
  std::vector<Case> cases;
  {
    Case c{"full-window rectangles, each a little off, between small ones", {}};
    for (int i = 0; i < 400; ++i)
      c.rects.push_back(i % 3 == 0 ? rect(float(i % 5), float(i % 7), 1920, 1080) : small());
    cases.push_back(c);
  }
  {
    Case c{"a stack at a corner, then large rectangles that miss it", {}};
    for (int i = 0; i < 100; ++i)
      c.rects.push_back(rect(1900, 1060, 10, 10));
    for (int i = 0; i < 100; ++i)
      c.rects.push_back(small());
    for (int i = 0; i < 200; ++i)
      c.rects.push_back(i % 2 ? rect(0, 0, 1850, 1000 + float(i)) : small());
    cases.push_back(c);
  }
  {
    Case c{"one giant rectangle, then many small ones", {}};
    c.rects.push_back(rect(-1e6f, -1e6f, 2e6f, 2e6f));
    for (int i = 0; i < 500; ++i)
      c.rects.push_back(small());
    cases.push_back(c);
  }
  {
    Case c{"identical rectangles", {}};
    for (int i = 0; i < 300; ++i)
      c.rects.push_back(rect(40, 40, 20, 20));
    cases.push_back(c);
  }
  {
    Case c{"identical empty rectangles, then one over them", {}};
    for (int i = 0; i < 300; ++i)
      c.rects.push_back(rect(40, 40, 0, 0));
    c.rects.push_back(rect(30, 30, 20, 20));
    cases.push_back(c);
  }
  {
    Case c{"rows of cells that touch, then a column across them", {}};
    for (int row = 0; row < 12; ++row)
      for (int column = 0; column < 40; ++column)
        c.rects.push_back(rect(float(column) * 16, float(row) * 32, 16, 32));
    c.rects.push_back(rect(100, 0, 40, 400));
    cases.push_back(c);
  }
  {
    Case c{"everything piled beyond the grid's far corner", {}};
    std::uniform_real_distribution<float> far(1e6f, 1e6f + 400);
    for (int i = 0; i < 400; ++i)
      c.rects.push_back(rect(far(random), far(random), 30, 30));
    cases.push_back(c);
  }
  BoundsTree tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    expect_orders_by_pairs(tree, c.rects);
  }
}

TEST(BoundsTreeTest, EdgeCasesOfTheRule) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<Bounds<ScaledPixels>> rects;
    std::vector<std::uint32_t> orders;
    const char* why;
  };
  const Case cases[] = {
      {{rect(0, 0, 10, 10), rect(5, 5, 0, 0)}, {1, 2}, "an empty rectangle inside another overlaps it"},
      {{rect(5, 5, 0, 0), rect(5, 5, 0, 0), rect(0, 0, 10, 10)}, {1, 1, 2}, "empty rectangles at one point"},
      {{rect(0, 0, 10, 10), rect(8, 8, -6, -6)}, {1, 2}, "an inverted rectangle inside another overlaps it"},
      {{rect(0, 0, 10, 10), rect(20, 20, -5, -5)}, {1, 1}, "an inverted rectangle elsewhere does not"},
      {{rect(0, 0, 10, 10), rect(5, 0, inf, 10)}, {1, 2}, "an infinite far edge"},
      {{rect(0, 0, 10, 10), rect(-inf, 0, 20, 10)}, {1, 1}, "an infinite origin puts the far edge at infinity too"},
      {{rect(1e6f, 1e6f, 10, 10), rect(1e6f + 5, 1e6f, 10, 10), rect(1e6f + 10, 1e6f, 10, 10)},
       {1, 2, 3},
       "far off the grid"},
      {{rect(1e6f, 1e6f, 10, 10), rect(1e6f + 10, 1e6f, 10, 10)}, {1, 1}, "far off the grid, touching"},
      {{rect(-1e6f, 0, 10, 10), rect(-5, 0, 10, 10), rect(-1e6f + 5, 0, 10, 10)}, {1, 1, 2}, "far left of the grid"},
      {{rect(inf, 0, -inf, 10), rect(0, 0, 10, 10)}, {1, 1}, "inf − inf is a NaN edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    BoundsTree tree;
    std::vector<std::uint32_t> orders;
    for (const auto& r : c.rects)
      orders.push_back(tree.insert(r));
    EXPECT_EQ(orders, c.orders);
  }
}

// Large rectangles are kept on coarse levels, not in every small cell they
// cover; small ones on the finest.
TEST(BoundsTreeTest, RectanglesAreKeptNearTheirSize) {
  EXPECT_EQ(BoundsTree::level_of(rect(3, 3, 20, 20)), 0u);
  EXPECT_GT(BoundsTree::level_of(rect(0, 0, 4000, 4)), 0u);
  EXPECT_LT(BoundsTree::level_of(rect(0, 0, 4000, 4)), BoundsTree::k_levels - 1);
  EXPECT_EQ(BoundsTree::level_of(rect(-1e9f, -1e9f, 2e9f, 2e9f)), BoundsTree::k_levels - 1);
  BoundsTree tree;
  tree.insert(rect(0, 0, 3840, 2160));
  EXPECT_LE(tree.entry_count(), 4u);
}

// A rectangle inside the newest one of its cell, with no higher order, is not
// kept: runs of identical empty rectangles stay one entry.
TEST(BoundsTreeTest, IdenticalEmptyRectanglesAreKeptOnce) {
  BoundsTree tree;
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(tree.insert(rect(40, 40, 0, 0)), 1u);
  EXPECT_EQ(tree.entry_count(), 1u);
  EXPECT_EQ(tree.insert(rect(30, 30, 20, 20)), 2u);
}

}  // namespace
}  // namespace fendrel

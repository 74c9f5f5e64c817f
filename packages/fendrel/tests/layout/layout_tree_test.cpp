// The node tree and the engine front: creating nodes, errors, clearing,
// caches that survive until a style change marks a node and its ancestors
// dirty, the box models kept with nodes, and flex shortcuts against the
// general path.
#include "fendrel/layout/layout_tree.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel::layout {
namespace {

// Helper for boxes whose outcome should not depend on content or on the space offered. Everything
// besides the two lengths keeps its default, so callers change display, position or borders on the
// returned copy.
NodeStyle fixed(float width, float height) {
  NodeStyle style;
  style.size = {Dimension::length(width), Dimension::length(height)};
  return style;
}

// A measurer that answers every leaf as one line of `width`, counting calls
// per leaf.
class CountingMeasurer final : public Measurer {
 public:
  // The answer is a content size: a known width wins over m_width, the height is 10 whatever is
  // asked, and the space offered is ignored, so text never wraps here. Padding is added by the
  // engine, which is why a padded leaf below ends up at 35 and not 30.
  Size<float> measure(NodeId node, NodeContext&, const NodeStyle&, const OptionalSize& known,
                      const AvailableSize&) override {
    // The slot index is used unchecked against an array of 64, so trees laid out with this
    // measurer must keep their measured leaves at indexes 0 to 63.
    ++m_calls[node.index()];
    return {known.width.value_or(m_width), 10};
  }
  int calls(NodeId node) { return m_calls[node.index()]; }
  void set_width(float width) { m_width = width; }

 private:
  int m_calls[64] = {};
  float m_width = 30;
};

// Holds no data. Its presence is what makes the engine hand a leaf to the measurer; a leaf created
// without a context has an empty content box instead.
class Leaf final : public NodeContext {};

TEST(NodeTree, ChildrenRecordTheirParentAndErrorsAreValues) {
  NodeTree tree;
  NodeId a = tree.new_leaf(NodeStyle{});
  NodeId b = tree.new_leaf(NodeStyle{});
  // Building a parent returns a Result, so a bad child list is reported as a value that the caller
  // can test, and the tree stays usable afterwards.
  base::Result<NodeId> parent = tree.new_node(NodeStyle{}, std::vector{a, b});
  ASSERT_TRUE(parent.has_value());
  EXPECT_EQ(tree.parent(a.index()), parent->index());
  ASSERT_EQ(tree.children(parent->index()).size(), 2u);
  EXPECT_EQ(tree.children(parent->index())[1], b.index());
  // A node nobody has adopted answers no_node rather than an index, which is how a root is told
  // apart from a child.
  EXPECT_EQ(tree.parent(parent->index()), no_node);

  // Each id breaks one rule. Generation 99 is paired with index 0, a slot that exists, and index
  // 1000 is paired with the tree's current generation, so neither can be turned down on account of
  // the other half.
  struct Case {
    std::vector<NodeId> children;
    const char* why;
  } cases[] = {
      {{a}, "a child that already has a parent"},
      {{NodeId::make(99, 0)}, "an id of another generation"},
      {{NodeId::make(parent->generation(), 1000)}, "an index beyond the tree"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(tree.new_node(NodeStyle{}, c.children).has_value());
  }
  // A fresh leaf is needed because a and b already have a parent and would be refused for that.
  // With c still free, the repeat is the one thing wrong, and a look at existing parents before
  // adoption would not reveal it.
  NodeId c = tree.new_leaf(NodeStyle{});
  EXPECT_FALSE(tree.new_node(NodeStyle{}, std::vector{c, c}).has_value()) << "a child listed twice";
}

// A rejected child list leaves every child as it was: the valid children
// before the bad one stay without a parent and can be adopted later.
TEST(NodeTree, RejectedChildListLeavesTheChildrenUnparented) {
  NodeTree tree;
  NodeId taken = tree.new_leaf(NodeStyle{});
  ASSERT_TRUE(tree.new_node(NodeStyle{}, std::vector{taken}).has_value());
  NodeId a = tree.new_leaf(NodeStyle{});
  NodeId b = tree.new_leaf(NodeStyle{});
  // Four nodes exist at this point: taken, its parent, a and b. A failed call must leave that
  // count alone as well as the parent links.
  const std::size_t size = tree.size();
  // The bad entry comes last in each list. Code that adopted children while still checking them
  // would already have linked a, and in the first two rows b, by the time it found the problem.
  struct Case {
    std::vector<NodeId> children;
    const char* why;
  } cases[] = {
      {{a, b, a}, "a child listed twice after another"},
      {{a, b, taken}, "a child that already has a parent after valid ones"},
      {{a, NodeId::make(99, 0)}, "an id of another generation after a valid one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(tree.new_node(NodeStyle{}, c.children).has_value());
    EXPECT_EQ(tree.size(), size) << "no node was added";
    EXPECT_EQ(tree.parent(a.index()), no_node);
    EXPECT_EQ(tree.parent(b.index()), no_node);
  }
  // The same two leaves are accepted after three refusals, which shows that no hidden mark was
  // left on them either.
  base::Result<NodeId> parent = tree.new_node(NodeStyle{}, std::vector{a, b});
  ASSERT_TRUE(parent.has_value());
  EXPECT_EQ(tree.parent(a.index()), parent->index());
  EXPECT_EQ(tree.parent(b.index()), parent->index());
}

TEST(NodeTree, ClearMakesEveryIdStaleAndKeepsWorking) {
  NodeTree tree;
  // The leaf carries a context so that the check at the end can tell whether a reused slot
  // inherits what its former owner stored there.
  NodeId old = tree.new_leaf_with_context(NodeStyle{}, std::make_unique<Leaf>());
  tree.clear();
  EXPECT_FALSE(tree.contains(old));
  EXPECT_EQ(tree.size(), 0u);
  NodeId fresh = tree.new_leaf(NodeStyle{});
  EXPECT_EQ(fresh.index(), old.index()) << "slots are reused";
  // Equality of ids covers the generation too. Without it, an id held from before the clear would
  // silently name the new leaf, since both use the same index.
  EXPECT_NE(fresh, old) << "but the generation differs";
  EXPECT_EQ(tree.context(fresh.index()), nullptr) << "the old context was destroyed";
}

TEST(LayoutTree, StyleChangeRemeasuresOnlyTheDirtyPath) {
  LayoutTree tree;
  NodeStyle row;
  row.display = Display::Flex;
  NodeId a = tree.new_leaf_with_context(NodeStyle{}, std::make_unique<Leaf>());
  NodeId b = tree.new_leaf_with_context(NodeStyle{}, std::make_unique<Leaf>());
  // The dereference relies on the build having succeeded; these children are new and unparented,
  // so it does.
  NodeId left = *tree.new_node(row, std::vector{a});
  NodeId right = *tree.new_node(row, std::vector{b});
  NodeStyle column;
  column.display = Display::Flex;
  column.flex_direction = FlexDirection::Column;
  NodeId root = *tree.new_node(column, std::vector{left, right});
  CountingMeasurer measurer;
  AvailableSize space{AvailableSpace::definite(200), AvailableSpace::definite(200)};

  tree.compute_layout(root, space, measurer);
  // How many times a leaf is measured in one pass is left open. The test keeps the counts after
  // the first pass and compares later ones with them, so the engine may change its number of
  // probes freely.
  int a_calls = measurer.calls(a);
  int b_calls = measurer.calls(b);
  EXPECT_GT(a_calls, 0);
  EXPECT_EQ(tree.layout(b).size.width, 30);

  tree.compute_layout(root, space, measurer);
  EXPECT_EQ(measurer.calls(a), a_calls) << "nothing is dirty: every answer comes from the caches";

  // The new style adds 5 of left padding to the measured 30, giving the 35 expected below. Marking
  // b dirty must also reach right and root, or the next computation would be answered from root's
  // cache and never get down to b.
  NodeStyle wider;
  wider.padding.left = LengthPercentage::length(5);
  tree.set_style(b, wider);
  tree.compute_layout(root, space, measurer);
  EXPECT_EQ(measurer.calls(a), a_calls) << "the clean branch is not measured again";
  EXPECT_GT(measurer.calls(b), b_calls);
  EXPECT_EQ(tree.layout(b).size.width, 35);
}

// Regression: laying out an inner node on its own must not leave its subtree
// misplaced when the whole tree is laid out again with the same space.
TEST(LayoutTree, LayingOutAnInnerNodeAloneDoesNotStaleItsAncestors) {
  LayoutTree tree;
  NodeId leaf = tree.new_leaf(NodeStyle{});
  // The padding makes the leaf's width reveal which space it was last laid out in: 100 - 7 = 93
  // under root, 40 - 7 = 33 when inner is laid out alone.
  NodeStyle padded;
  padded.padding.left = LengthPercentage::length(7);
  NodeId inner = *tree.new_node(padded, std::vector{leaf});
  NodeId root = *tree.new_node(NodeStyle{}, std::vector{inner});
  CountingMeasurer measurer;
  AvailableSize space{AvailableSpace::definite(100), AvailableSpace::definite(100)};
  tree.compute_layout(root, space, measurer);
  EXPECT_EQ(tree.layout(leaf).size.width, 93);

  // This overwrites the results stored for inner and leaf without any style change, so no dirty
  // mark tells root that its subtree has moved on.
  tree.compute_layout(inner, {AvailableSpace::definite(40), AvailableSpace::definite(40)}, measurer);
  EXPECT_EQ(tree.layout(leaf).size.width, 33);

  // Root sees the same space as the first time. If its cached answer were taken without visiting
  // the subtree, the leaf would keep the 33 from the call above.
  tree.compute_layout(root, space, measurer);
  EXPECT_EQ(tree.layout(leaf).size.width, 93);
  EXPECT_EQ(tree.layout(inner).size.width, 100);
}

TEST(LayoutTree, HiddenBoxesTakeNoSpace) {
  LayoutTree tree;
  // The explicit 50 by 50 matters: a zero size can then come from Display::None alone and not from
  // the box being empty.
  NodeStyle hidden = fixed(50, 50);
  hidden.display = Display::None;
  NodeId inner = tree.new_leaf(fixed(10, 10));
  NodeId gone = *tree.new_node(hidden, std::vector{inner});
  NodeId after = tree.new_leaf(fixed(20, 20));
  NodeId root = *tree.new_node(NodeStyle{}, std::vector{gone, after});
  CountingMeasurer measurer;
  tree.compute_layout(root, {AvailableSpace::definite(100), AvailableSpace::definite(100)}, measurer);
  EXPECT_EQ(tree.layout(gone).size, (Size<float>{0, 0}));
  // The child has a size of its own, 10 by 10, yet sits under a hidden box, so its stored layout
  // must be zeroed along with its parent's.
  EXPECT_EQ(tree.layout(inner).size, (Size<float>{0, 0}));
  // With the hidden box out of the flow the next one starts at the top instead of at 50, and
  // root's automatic height is the 20 of that box.
  EXPECT_EQ(tree.layout(after).location.y, 0);
  EXPECT_EQ(tree.layout(root).size.height, 20);
}

// An item's automatic minimum width is only worked out once its line
// shrinks it: whenever that happens, the items must end where an explicit
// minimum of the same width puts them.
TEST(LayoutTree, AutomaticMinimumWidthsActLikeExplicitOnes) {
  // Must stay equal to the measurer's default width, because the expected minimum further down is
  // computed from it and not read back from the engine.
  constexpr float content = 30;  // what CountingMeasurer answers
  struct Case {
    float container;
    std::optional<float> preferred;
    float shrink;
    std::optional<float> max_width;
    float padding;
    const char* why;
  } cases[] = {
      {60, 50, 1, {}, 0, "the line shrinks the items below their content"},
      {130, 50, 1, {}, 0, "the line shrinks the items, not down to their content"},
      {400, 50, 1, {}, 0, "the line grows"},
      {60, 20, 1, {}, 0, "a preferred width below the content caps the minimum"},
      {60, 50, 0, {}, 0, "items that do not shrink overflow"},
      {60, 50, 1, 25, 0, "a max width below the content caps the minimum"},
      {30, 50, 1, {}, 8, "padding is the floor"},
      {60, {}, 1, {}, 0, "content-based base sizes"},
      {90, {}, 1, 20, 3, "content-based base sizes and a max width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Builds a new tree on each call so that no cache is shared between the two answers. Passing
    // nullopt leaves the minimum automatic; a number makes it explicit. The result is the x and
    // width of each item in order.
    auto lay_out = [&](std::optional<float> min_width) {
      LayoutTree tree;
      std::vector<NodeId> items;
      for (int i = 0; i < 3; ++i) {
        NodeStyle item;
        if (c.preferred)
          item.size.width = Dimension::length(*c.preferred);
        if (c.max_width)
          item.max_size.width = Dimension::length(*c.max_width);
        if (min_width)
          item.min_size.width = Dimension::length(*min_width);
        // Factors of 1, 2 and 3 make the items shrink unevenly. In the 130 wide line, three items
        // of 50 overflow by 20, which is shared 1:2:3, leaving about 46.7, 43.3 and 40. In the 60
        // wide line the same sharing drives the later items below 30 first, so the engine must
        // hold them there and share out the rest again.
        item.flex_shrink = c.shrink * static_cast<float>(i + 1);
        item.padding.left = item.padding.right = LengthPercentage::length(c.padding);
        items.push_back(tree.new_leaf_with_context(item, std::make_unique<Leaf>()));
      }
      NodeStyle row;
      row.display = Display::Flex;
      row.size.width = Dimension::length(c.container);
      NodeId root = *tree.new_node(row, items);
      CountingMeasurer measurer;
      tree.compute_layout(root, {AvailableSpace::definite(500), AvailableSpace::definite(500)}, measurer);
      std::vector<float> edges;
      for (NodeId item : items) {
        edges.push_back(tree.layout(item).location.x);
        edges.push_back(tree.layout(item).size.width);
      }
      return edges;
    };
    // Works out the automatic minimum by hand: content plus both paddings, lowered to the maximum
    // width and to the preferred width where they exist. For the last row this is 30 + 6 = 36,
    // then lowered to the maximum of 20.
    float minimum = content + 2 * c.padding;
    if (c.max_width)
      minimum = std::min(minimum, *c.max_width);
    if (c.preferred)
      minimum = std::min(minimum, *c.preferred);
    // Applied last because a box cannot be narrower than its own padding, whatever the caps above
    // say. With padding 8 the floor is 16, under the 46 already reached.
    minimum = std::max(minimum, 2 * c.padding);
    // Vectors of floats are compared without tolerance, so the two routes have to arrive at
    // identical edges, not merely close ones.
    EXPECT_EQ(lay_out(std::nullopt), lay_out(minimum));
  }
}

// A style whose model differs from every case below in every field.
NodeStyle fixed_other() {
  // The numbers are all different, so a value that survives in the wrong field can be traced to
  // where it came from.
  NodeStyle style = fixed(111, 222);
  style.min_size = {Dimension::length(11), Dimension::length(12)};
  style.max_size = {Dimension::length(311), Dimension::length(312)};
  style.padding = Edges<LengthPercentage>::all(LengthPercentage::length(13));
  style.border = Edges<LengthPercentage>::all(LengthPercentage::length(14));
  style.margin = Edges<LengthPercentageAuto>::all(LengthPercentageAuto::length(15));
  style.aspect_ratio = 0.25f;
  style.overflow = {Overflow::Scroll, Overflow::Scroll};
  style.scrollbar_width = 16;
  return style;
}

// The model kept with a node whose style uses no percentages must be what
// the general resolution answers against any containing block.
TEST(BoxModel, FixedResolutionMatchesTheGeneralOne) {
  using L = LengthPercentage;
  using D = Dimension;
  // A plain function pointer: the lambdas in the table convert to it because they capture nothing,
  // and a new row has to keep to that.
  struct Case {
    void (*set)(NodeStyle&);
    const char* why;
  } cases[] = {
      {[](NodeStyle&) {}, "the defaults"},
      {[](NodeStyle& s) {
         s.size = {D::length(20), D::automatic()};
         s.min_size = {D::automatic(), D::length(4)};
         s.max_size = {D::length(50), D::length(-1)};
       },
       "sizes, minimums and maximums, some auto"},
      {[](NodeStyle& s) {
         // Negative lengths are included on purpose. The test does not state what they resolve to,
         // just that both resolutions treat them the same way.
         s.padding = {L::length(1), L::length(-2), L::length(3.5f), L::length(0)};
         s.border = {L::length(0), L::length(2), L::length(-1), L::length(4)};
         s.margin = {LengthPercentageAuto::automatic(), L::length(2), L::length(-3), LengthPercentageAuto::automatic()};
       },
       "padding, borders and margins, negative and auto ones included"},
      {[](NodeStyle& s) {
         // Here the given lengths describe the content. Padding of 3 on each side and borders of 2
         // left and right turn the width of 20 into 20 + 6 + 4 = 30, and the minimum height of 6
         // into 6 + 6 + 2 = 14.
         s.box_sizing = BoxSizing::ContentBox;
         s.size = {D::length(20), D::automatic()};
         s.min_size = {D::length(5), D::length(6)};
         s.max_size = {D::automatic(), D::length(40)};
         s.padding = Edges<L>::all(L::length(3));
         s.border = {L::length(1), L::length(2), L::length(1), L::length(2)};
       },
       "content-box sizing adds padding and border"},
      {[](NodeStyle& s) {
         s.overflow = {Overflow::Scroll, Overflow::Hidden};
         s.scrollbar_width = 7;
       },
       "a horizontal scroll bar"},
      {[](NodeStyle& s) {
         s.overflow = {Overflow::Visible, Overflow::Scroll};
         s.scrollbar_width = 9;
         s.box_sizing = BoxSizing::ContentBox;
         s.size.height = D::length(30);
       },
       "a vertical scroll bar in a content box"},
      {[](NodeStyle& s) {
         s.aspect_ratio = 1.5f;
         s.size.width = D::length(30);
         s.flex_basis = D::length(12);
         s.inset.left = LengthPercentageAuto::length(3);
       },
       "an aspect ratio, a flex basis and an inset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    NodeStyle style;
    c.set(style);
    // The fixed resolution has no containing block to work with, so it applies just to styles that
    // do not depend on one. A row with a percentage would stop here instead of producing a
    // meaningless comparison.
    ASSERT_FALSE(style.parent_use().width || style.parent_use().height);
    // Written over a model holding other values, as a reused record is.
    BoxModel fixed = BoxModel::resolve(fixed_other(), OptionalSize{});
    // Has to assign each field, defaults included. One it skipped would keep a number from
    // fixed_other, such as the width of 111, and fail the comparisons.
    BoxModel::resolve_fixed(style, fixed);
    // The general resolution is asked with no containing size, with both sizes and with the height
    // alone. All three must give one model, which is what allows it to be kept with the node while
    // containers change.
    EXPECT_EQ(fixed, BoxModel::resolve(style, OptionalSize{}));
    EXPECT_EQ(fixed, BoxModel::resolve(style, OptionalSize{100.0f, 80.0f}));
    EXPECT_EQ(fixed, BoxModel::resolve(style, OptionalSize{std::nullopt, 30.0f}));
  }
}

// Answers every measured leaf with an empty content box.
class EmptyMeasurer final : public Measurer {
 public:
  Size<float> measure(NodeId, NodeContext&, const NodeStyle&, const OptionalSize&, const AvailableSize&) override {
    return {0, 0};
  }
};

// A flex line asked for its size alone skips its items' main sizes when
// every item is a leaf with nothing to measure and a known cross size. The
// same tree with a measure function on every leaf (one that answers an empty
// content box, as a leaf without one has) takes the general path: both must
// lay out alike, whether the shortcut applies or not.
TEST(FlexLayout, SizeQuestionsWithKnownCrossSizesMatchTheGeneralPath) {
  using L = LengthPercentage;
  using D = Dimension;
  // Heights cycle through height, height + 1 and height + 2, so the line's cross size has to come
  // from the tallest item and not from the first. Twenty cells 20 wide need 400 in a column of
  // 300, which makes them overflow or shrink to 15 depending on the shrink factor.
  auto cells = [](int count, float width, float height, float shrink) {
    std::vector<NodeStyle> items;
    for (int i = 0; i < count; ++i) {
      NodeStyle item = fixed(width, height + static_cast<float>(i % 3));
      item.flex_shrink = shrink;
      item.border = Edges<L>::all(L::length(1));
      items.push_back(item);
    }
    return items;
  };
  // The line's setter runs once per tree and the item's setter once per item with its position, on
  // top of what cells produced. Both are plain function pointers, so the lambdas cannot capture.
  struct Case {
    void (*set_line)(NodeStyle&);
    std::vector<NodeStyle> items;
    void (*set_item)(std::size_t, NodeStyle&);
    const char* why;
  } cases[] = {
      {[](NodeStyle&) {}, cells(20, 20, 10, 0), [](std::size_t, NodeStyle&) {}, "cells that overflow the line"},
      {[](NodeStyle&) {}, cells(20, 20, 10, 1), [](std::size_t, NodeStyle&) {}, "cells that shrink"},
      {[](NodeStyle&) {}, cells(4, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) { s.flex_grow = static_cast<float>(i); },
       "cells that grow"},
      {[](NodeStyle& s) {
         s.padding = {L::length(3), L::length(4), L::length(5), L::length(6)};
         s.border = Edges<L>::all(L::length(2));
         s.gap.width = L::length(5);
       },
       cells(6, 30, 12, 1),
       [](std::size_t i, NodeStyle& s) {
         // The top margin grows with the position, so outer heights differ more than the boxes do.
         // The last item gives 14 + 5 + 1 = 20, and the line's padding of 3 + 5 and borders of 2 +
         // 2 bring it to 32.
         s.margin = {L::length(static_cast<float>(i)), L::length(2), L::length(1), L::length(0)};
       },
       "margins, gaps, padding and borders"},
      {[](NodeStyle& s) { s.min_size.height = D::length(40); }, cells(5, 20, 10, 1),
       [](std::size_t, NodeStyle&) {}, "a minimum height on the line"},
      {[](NodeStyle& s) { s.max_size.height = D::length(6); }, cells(5, 20, 10, 1),
       [](std::size_t, NodeStyle&) {}, "a maximum height on the line"},
      {[](NodeStyle& s) {
         s.align_items = AlignItems::Center;
         s.flex_direction = FlexDirection::RowReverse;
       },
       cells(5, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) {
         // Overrides the line's centring for one item, while the auto margin below takes up the
         // free height of another; positions then differ even though the line's height does not
         // depend on either.
         if (i == 1)
           s.align_self = AlignItems::FlexEnd;
         if (i == 2)
           s.margin.top = LengthPercentageAuto::automatic();
       },
       "centred, reversed, one item at the end and one with an auto margin"},
      {[](NodeStyle&) {}, cells(5, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) {
         if (i == 3)
           s.align_self = AlignItems::Baseline;
       },
       "a baseline-aligned item"},
      {[](NodeStyle&) {}, cells(5, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) {
         // One automatic height is enough to leave the line without a known cross size for every
         // item, so the general path has to be taken for the whole line.
         if (i == 2)
           s.size.height = D::automatic();
       },
       "an item whose height stretches"},
      {[](NodeStyle& s) { s.flex_wrap = FlexWrap::Wrap; }, cells(30, 25, 10, 1), [](std::size_t, NodeStyle&) {},
       "a line that wraps"},
      {[](NodeStyle&) {}, cells(6, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) {
         // Bases run from 10 to 35, so the first lies below the minimum width of 12 and must be
         // raised. The maximum height of 11 cuts the two items that are 12 high.
         s.flex_basis = D::length(static_cast<float>(10 + 5 * i));
         s.inset.left = LengthPercentageAuto::length(static_cast<float>(i));
         s.min_size.width = D::length(12);
         s.max_size.height = D::length(11);
       },
       "flex bases, relative insets, minimum widths and maximum heights"},
      {[](NodeStyle&) {}, cells(6, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) {
         // The height is automatic, yet the width of 20 and the ratio still determine it.
         // Alternating the box sizing checks that padding and border enter that calculation the
         // same way on both paths.
         s.size.height = D::automatic();
         s.aspect_ratio = 1.0f + static_cast<float>(i);
         s.box_sizing = i % 2 ? BoxSizing::ContentBox : BoxSizing::BorderBox;
         s.padding.top = L::length(2);
       },
       "heights from aspect ratios, some content-box"},
      {[](NodeStyle& s) {
         // The main axis is now vertical: heights of 15, 16, 17, 15 and 16 add up to 79 against
         // 60, so it is the heights that shrink.
         s.flex_direction = FlexDirection::Column;
         s.size.height = D::length(60);
       },
       cells(5, 20, 15, 1), [](std::size_t, NodeStyle&) {}, "a column of fixed height"},
      {[](NodeStyle& s) {
         // Less its padding of 2 and 3, the line has 20 inside. The items with automatic height
         // stretch to that, and the others keep their own height.
         s.size.height = D::length(25);
         s.padding = {L::length(2), L::length(0), L::length(3), L::length(0)};
       },
       cells(5, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) {
         if (i % 2)
           s.size.height = D::automatic();
       },
       "a line of fixed height, some items stretched into it"},
      {[](NodeStyle& s) { s.box_sizing = BoxSizing::ContentBox; }, cells(5, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) {
         // Percentages in vertical margins and padding refer to the container's width. In the
         // stretched column that is 300, so the top margin is 15 and the bottom padding 9, and
         // heights cannot be settled from the item's style alone.
         s.margin = {L::percent(0.05f), L::percent(0.02f), L::length(static_cast<float>(i)), L::percent(0.01f)};
         s.padding.bottom = L::percent(0.03f);
       },
       "percentage margins and padding in a content-box line"},
      {[](NodeStyle&) {}, cells(5, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) {
         // Minimums run 8, 11, 14, 17, 20 against a maximum of 14, so the last two rows of values
         // conflict. By the CSS rule the minimum wins, and both paths must apply the limits in
         // that order.
         s.min_size.height = D::length(static_cast<float>(8 + 3 * i));
         s.max_size.height = D::length(14);
         if (i == 4)
           s.margin.bottom = LengthPercentageAuto::automatic();
       },
       "minimum and maximum heights, one auto margin"},
      {[](NodeStyle&) {}, cells(4, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) {
         // The line's own height is automatic, so half of it is not a number yet. These items
         // count as having no known height when the line is first sized.
         if (i % 2)
           s.size.height = D::percent(0.5f);
       },
       "percentage heights against a line of unknown height"},
      {[](NodeStyle& s) { s.min_size.height = D::length(30); }, cells(4, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) {
         // Neither this child nor the hidden one takes part in the line, but both still have a
         // stored layout, and the comparison covers those boxes too.
         if (i == 1)
           s.position = Position::Absolute;
         if (i == 2)
           s.display = Display::None;
       },
       "an absolutely positioned and a hidden child among the items"},
      {[](NodeStyle& s) { s.padding = Edges<L>::all(L::length(4)); }, cells(3, 20, 10, 1),
       [](std::size_t, NodeStyle& s) { s.position = Position::Absolute; },
       "no item in flow"},
      {[](NodeStyle& s) { s.flex_direction = FlexDirection::Column; }, cells(4, 20, 10, 1),
       [](std::size_t i, NodeStyle& s) {
         // Stretched across 300, the automatic widths are cut to the maximum of 150. In the
         // centring column the line is as wide as item 1 with its margin, 20 + 1 = 21, so item 3
         // stretches to 21 - 3 = 18.
         if (i != 1)
           s.size.width = D::automatic();
         s.margin.left = L::length(static_cast<float>(i));
         s.max_size.width = D::length(150);
       },
       "a column of auto height whose items stretch across it"},
  };
  for (const Case& c : cases) {
    // A stretched line is given the column's width of 300, while a centred one has to find its own
    // width from its items. The two raise different size questions for the same items.
    for (bool centred : {false, true}) {
      SCOPED_TRACE(c.why);
      SCOPED_TRACE(centred ? "in a column that centres it" : "in a column that stretches it");
      auto lay_out = [&](bool measured) {
        LayoutTree tree;
        std::vector<NodeId> items;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
          // Works on a copy, because the table's items are laid out four times and the setter must
          // start from the same style each time.
          NodeStyle item = c.items[i];
          c.set_item(i, item);
          items.push_back(measured ? tree.new_leaf_with_context(item, std::make_unique<Leaf>()) : tree.new_leaf(item));
        }
        NodeStyle line;
        line.display = Display::Flex;
        c.set_line(line);
        NodeId under_test = *tree.new_node(line, items);
        // Stands right after the line in the column, so its y position shows the height the line
        // answered when asked for its size alone.
        NodeId sibling = tree.new_leaf(fixed(50, 7));
        NodeStyle column;
        column.display = Display::Flex;
        column.flex_direction = FlexDirection::Column;
        if (centred)
          column.align_items = AlignItems::Center;
        NodeId root = *tree.new_node(column, std::vector{under_test, sibling});
        EmptyMeasurer measurer;
        // The height is left open so that the line's height must come from its items; a definite
        // one could hide a wrong answer.
        tree.compute_layout(root, {AvailableSpace::definite(300), AvailableSpace::max_content()}, measurer);
        std::vector<float> boxes;
        for (NodeId node : items) {
          const NodeLayout& layout = tree.layout(node);
          boxes.insert(boxes.end(), {layout.location.x, layout.location.y, layout.size.width, layout.size.height});
        }
        for (NodeId node : {under_test, sibling, root}) {
          const NodeLayout& layout = tree.layout(node);
          boxes.insert(boxes.end(), {layout.location.x, layout.location.y, layout.size.width, layout.size.height});
        }
        return boxes;
      };
      EXPECT_EQ(lay_out(false), lay_out(true));
    }
  }
}

// Placing a relatively positioned box moves it by its insets, left before
// right and top before bottom, percentages against the containing block; a
// style set later moves it by its new insets.
TEST(FlexLayout, RelativeInsetsMoveItemsAsTheirStylesSay) {
  auto item = [](std::optional<float> left, std::optional<float> right, std::optional<float> top,
                 std::optional<float> bottom) {
    NodeStyle style = fixed(20, 10);
    auto inset = [](std::optional<float> value) {
      return value ? LengthPercentageAuto::length(*value) : LengthPercentageAuto::automatic();
    };
    // The braces list top, right, bottom, left, unlike the lambda's parameters, which run left,
    // right, top, bottom.
    style.inset = {inset(top), inset(right), inset(bottom), inset(left)};
    return style;
  };
  LayoutTree tree;
  NodeStyle percent_top = item({}, {}, {}, {});
  // A tenth of the row's height of 50, not of its width of 200, which yields the y of 5 expected
  // below.
  percent_top.inset.top = LengthPercentageAuto::percent(0.1f);
  NodeStyle absolute = item(7, {}, {}, {});
  absolute.position = Position::Absolute;
  const std::vector<NodeStyle> styles = {
      item(5, {}, 3, {}), item({}, 4, {}, 2), item(1, 9, {}, {}), percent_top, item({}, {}, {}, {}), absolute,
  };
  std::vector<NodeId> items;
  for (const NodeStyle& style : styles)
    items.push_back(tree.new_leaf(style));
  NodeStyle row = fixed(200, 50);
  row.display = Display::Flex;
  NodeId root = *tree.new_node(row, items);
  EmptyMeasurer measurer;
  const AvailableSize space{AvailableSpace::definite(300), AvailableSpace::definite(300)};
  tree.compute_layout(root, space, measurer);
  // In flow the items start at 0, 20, 40, 60 and 80. Right 4 and bottom 2 move the second to 16
  // and -2; left 1 beats right 9 in the third, giving 41. The absolute item takes no place in the
  // row, so its 7 counts from the row's edge.
  const std::vector<Point<float>> expected = {{5, 3}, {16, -2}, {41, 0}, {60, 5}, {80, 0}, {7, 0}};
  for (std::size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(tree.layout(items[i]).location, expected[i]) << "item " << i;

  // One item gains an inset and one loses its insets. Neither change alters a size, so the offsets
  // must be read from the current styles: 80 + 2 = 82 for the first, and back to 0, 0 for the
  // other.
  tree.set_style(items[4], item(2, {}, {}, {}));
  tree.set_style(items[0], item({}, {}, {}, {}));
  tree.compute_layout(root, space, measurer);
  EXPECT_EQ(tree.layout(items[4]).location, (Point<float>{82, 0}));
  EXPECT_EQ(tree.layout(items[0]).location, (Point<float>{0, 0}));
}

// Grid placement: lines before the explicit grid make implicit tracks there,
// and items locked to a row widen the grid instead of sharing a cell. Every
// explicit column is 50 wide; implicit ones are auto and take their item's
// 20 or 30.
TEST(GridPlacement, ImplicitTracksGrowTheGridBeforeAndBeside) {
  // The same length as minimum and maximum makes a track that neither grows nor shrinks.
  auto column = [](float width) {
    MinTrackSizing min{MinTrackSizing::Kind::Fixed, LengthPercentage::length(width)};
    MaxTrackSizing max{MaxTrackSizing::Kind::Fixed, LengthPercentage::length(width), 0};
    return TrackSizing{min, max};
  };
  using P = GridPlacement;
  // An empty line pair leaves that axis to automatic placement. The point is the expected location
  // inside the grid.
  struct Item {
    GridLine column;
    GridLine row;
    float width;
    Point<float> at;
  };
  struct Case {
    const char* why;
    std::vector<Item> items;
    Size<float> grid;
  } cases[] = {
      {"a negative line past the start adds a column before the explicit ones",
       {{{P::line(-4), P::line(-3)}, {}, 30, {0, 0}}, {{P::line(1), {}}, {}, 20, {30, 0}}},
       {130, 10}},
      {"an end line with a span reaching before the grid adds two columns",
       {{{P::span(2), P::line(1)}, {}, 30, {0, 0}}, {{P::line(2), {}}, {}, 20, {80, 0}}},
       {130, 10}},
      {"rows named before the first line come above it, an empty one between",
       {{{}, {P::line(1), {}}, 20, {0, 10}}, {{}, {P::line(-2), P::line(-3)}, 20, {0, 0}}},
       {100, 20}},
      {"items locked to one row go beside each other, past the explicit columns",
       {{{}, {P::line(1), {}}, 20, {0, 0}},
        {{}, {P::line(1), {}}, 20, {50, 0}},
        {{}, {P::line(1), {}}, 20, {100, 0}},
        {{}, {}, 20, {0, 10}}},
       {120, 20}},
      {"a spanning item locked to a row starts after the cell taken before it",
       {{{P::line(1), {}}, {P::line(1), {}}, 20, {0, 0}}, {{P::span(2), {}}, {P::line(1), {}}, 80, {50, 0}}},
       {130, 10}},
      {"a row-locked item skips a cell that an item placed on both axes holds",
       {{{P::line(2), {}}, {P::line(1), {}}, 20, {50, 0}}, {{}, {P::line(1), {}}, 20, {0, 0}},
        {{}, {P::line(1), {}}, 20, {100, 0}}},
       {120, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LayoutTree tree;
    std::vector<NodeId> nodes;
    for (const Item& item : c.items) {
      NodeStyle style = fixed(item.width, 10);
      style.grid_column = item.column;
      style.grid_row = item.row;
      nodes.push_back(tree.new_leaf(style));
    }
    NodeStyle grid;
    grid.display = Display::Grid;
    grid.grid_template_columns = {column(50), column(50)};
    // Start packs the tracks at the origin and keeps automatic ones at their content size;
    // stretching them would change the expected positions whenever the grid had space to spare.
    grid.justify_content = AlignContent::Start;
    grid.align_content = AlignContent::Start;
    NodeId node = *tree.new_node(grid, nodes);
    // The grid is placed in a flex row aligned to the start so that it takes the size of its
    // tracks. As the root it would be laid out directly against the 400 by 400 space.
    NodeStyle wrap;
    wrap.display = Display::Flex;
    wrap.align_items = AlignItems::Start;
    NodeId root = *tree.new_node(wrap, std::vector{node});
    CountingMeasurer measurer;
    tree.compute_layout(root, {AvailableSpace::definite(400), AvailableSpace::definite(400)}, measurer);
    EXPECT_EQ(tree.layout(node).size, c.grid);
    for (std::size_t i = 0; i < nodes.size(); ++i)
      EXPECT_EQ(tree.layout(nodes[i]).location, c.items[i].at) << "item " << i;
  }
}

TEST(AvailableSpace, DefiniteSpaceShrinksIntrinsicSpaceDoesNot) {
  EXPECT_EQ(AvailableSpace::definite(10).shrunk_by(4), AvailableSpace::definite(6));
  // The result stops at zero: 3 - 4 would be negative, and a negative amount must not be passed on
  // as available space.
  EXPECT_EQ(AvailableSpace::definite(3).shrunk_by(4), AvailableSpace::definite(0));
  EXPECT_EQ(AvailableSpace::min_content().shrunk_by(4), AvailableSpace::min_content());
  // A known size replaces the intrinsic request, so a box whose size is already settled lays out
  // its content against that number.
  EXPECT_EQ(AvailableSpace::max_content().or_known(7.0f), AvailableSpace::definite(7));
  EXPECT_NE(AvailableSpace::min_content(), AvailableSpace::max_content());
  EXPECT_FALSE(AvailableSpace::max_content().definite_amount().has_value());
}

}  // namespace
}  // namespace fendrel::layout

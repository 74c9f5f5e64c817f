// The node tree and the engine front: creating nodes, errors, clearing, and
// caches that survive until a style change marks a node and its ancestors
// dirty.
#include "fendrel/layout/layout_tree.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel::layout {
namespace {

NodeStyle fixed(float width, float height) {
  NodeStyle style;
  style.size = {Dimension::length(width), Dimension::length(height)};
  return style;
}

// A measurer that answers every leaf as one line of `width`, counting calls
// per leaf.
class CountingMeasurer final : public Measurer {
 public:
  Size<float> measure(NodeId node, NodeContext&, const NodeStyle&, const OptionalSize& known,
                      const AvailableSize&) override {
    ++m_calls[node.index()];
    return {known.width.value_or(m_width), 10};
  }
  int calls(NodeId node) { return m_calls[node.index()]; }
  void set_width(float width) { m_width = width; }

 private:
  int m_calls[64] = {};
  float m_width = 30;
};

class Leaf final : public NodeContext {};

TEST(NodeTree, ChildrenRecordTheirParentAndErrorsAreValues) {
  NodeTree tree;
  NodeId a = tree.new_leaf(NodeStyle{});
  NodeId b = tree.new_leaf(NodeStyle{});
  base::Result<NodeId> parent = tree.new_node(NodeStyle{}, std::vector{a, b});
  ASSERT_TRUE(parent.has_value());
  EXPECT_EQ(tree.parent(a.index()), parent->index());
  ASSERT_EQ(tree.children(parent->index()).size(), 2u);
  EXPECT_EQ(tree.children(parent->index())[1], b.index());
  EXPECT_EQ(tree.parent(parent->index()), no_node);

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
  const std::size_t size = tree.size();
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
  base::Result<NodeId> parent = tree.new_node(NodeStyle{}, std::vector{a, b});
  ASSERT_TRUE(parent.has_value());
  EXPECT_EQ(tree.parent(a.index()), parent->index());
  EXPECT_EQ(tree.parent(b.index()), parent->index());
}

TEST(NodeTree, ClearMakesEveryIdStaleAndKeepsWorking) {
  NodeTree tree;
  NodeId old = tree.new_leaf_with_context(NodeStyle{}, std::make_unique<Leaf>());
  tree.clear();
  EXPECT_FALSE(tree.contains(old));
  EXPECT_EQ(tree.size(), 0u);
  NodeId fresh = tree.new_leaf(NodeStyle{});
  EXPECT_EQ(fresh.index(), old.index()) << "slots are reused";
  EXPECT_NE(fresh, old) << "but the generation differs";
  EXPECT_EQ(tree.context(fresh.index()), nullptr) << "the old context was destroyed";
}

TEST(LayoutTree, StyleChangeRemeasuresOnlyTheDirtyPath) {
  LayoutTree tree;
  NodeStyle row;
  row.display = Display::Flex;
  NodeId a = tree.new_leaf_with_context(NodeStyle{}, std::make_unique<Leaf>());
  NodeId b = tree.new_leaf_with_context(NodeStyle{}, std::make_unique<Leaf>());
  NodeId left = *tree.new_node(row, std::vector{a});
  NodeId right = *tree.new_node(row, std::vector{b});
  NodeStyle column;
  column.display = Display::Flex;
  column.flex_direction = FlexDirection::Column;
  NodeId root = *tree.new_node(column, std::vector{left, right});
  CountingMeasurer measurer;
  AvailableSize space{AvailableSpace::definite(200), AvailableSpace::definite(200)};

  tree.compute_layout(root, space, measurer);
  int a_calls = measurer.calls(a);
  int b_calls = measurer.calls(b);
  EXPECT_GT(a_calls, 0);
  EXPECT_EQ(tree.layout(b).size.width, 30);

  tree.compute_layout(root, space, measurer);
  EXPECT_EQ(measurer.calls(a), a_calls) << "nothing is dirty: every answer comes from the caches";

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
  NodeStyle padded;
  padded.padding.left = LengthPercentage::length(7);
  NodeId inner = *tree.new_node(padded, std::vector{leaf});
  NodeId root = *tree.new_node(NodeStyle{}, std::vector{inner});
  CountingMeasurer measurer;
  AvailableSize space{AvailableSpace::definite(100), AvailableSpace::definite(100)};
  tree.compute_layout(root, space, measurer);
  EXPECT_EQ(tree.layout(leaf).size.width, 93);

  tree.compute_layout(inner, {AvailableSpace::definite(40), AvailableSpace::definite(40)}, measurer);
  EXPECT_EQ(tree.layout(leaf).size.width, 33);

  tree.compute_layout(root, space, measurer);
  EXPECT_EQ(tree.layout(leaf).size.width, 93);
  EXPECT_EQ(tree.layout(inner).size.width, 100);
}

TEST(LayoutTree, HiddenBoxesTakeNoSpace) {
  LayoutTree tree;
  NodeStyle hidden = fixed(50, 50);
  hidden.display = Display::None;
  NodeId inner = tree.new_leaf(fixed(10, 10));
  NodeId gone = *tree.new_node(hidden, std::vector{inner});
  NodeId after = tree.new_leaf(fixed(20, 20));
  NodeId root = *tree.new_node(NodeStyle{}, std::vector{gone, after});
  CountingMeasurer measurer;
  tree.compute_layout(root, {AvailableSpace::definite(100), AvailableSpace::definite(100)}, measurer);
  EXPECT_EQ(tree.layout(gone).size, (Size<float>{0, 0}));
  EXPECT_EQ(tree.layout(inner).size, (Size<float>{0, 0}));
  EXPECT_EQ(tree.layout(after).location.y, 0);
  EXPECT_EQ(tree.layout(root).size.height, 20);
}

// An item's automatic minimum width is only worked out once its line
// shrinks it: whenever that happens, the items must end where an explicit
// minimum of the same width puts them.
TEST(LayoutTree, AutomaticMinimumWidthsActLikeExplicitOnes) {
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
    float minimum = content + 2 * c.padding;
    if (c.max_width)
      minimum = std::min(minimum, *c.max_width);
    if (c.preferred)
      minimum = std::min(minimum, *c.preferred);
    minimum = std::max(minimum, 2 * c.padding);
    EXPECT_EQ(lay_out(std::nullopt), lay_out(minimum));
  }
}

TEST(AvailableSpace, DefiniteSpaceShrinksIntrinsicSpaceDoesNot) {
  EXPECT_EQ(AvailableSpace::definite(10).shrunk_by(4), AvailableSpace::definite(6));
  EXPECT_EQ(AvailableSpace::definite(3).shrunk_by(4), AvailableSpace::definite(0));
  EXPECT_EQ(AvailableSpace::min_content().shrunk_by(4), AvailableSpace::min_content());
  EXPECT_EQ(AvailableSpace::max_content().or_known(7.0f), AvailableSpace::definite(7));
  EXPECT_NE(AvailableSpace::min_content(), AvailableSpace::max_content());
  EXPECT_FALSE(AvailableSpace::max_content().definite_amount().has_value());
}

}  // namespace
}  // namespace fendrel::layout

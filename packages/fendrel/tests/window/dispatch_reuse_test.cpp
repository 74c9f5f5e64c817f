// Rebuilding a range of the last frame's dispatch nodes in the new tree, as a
// cached view does: nesting, contexts, focus and view ids carried over,
// listeners moved, and nodes whose parents lie outside the range hung off
// the node that was open.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/key_dispatch/dispatch_tree.h"

namespace fendrel {
namespace {

KeyListener reuse_key_listener(std::shared_ptr<std::vector<std::string>> log, std::string name) {
  return std::make_shared<const std::function<void(TypeId, const void*, DispatchPhase, Window&, App&)>>(
      [log, name](TypeId, const void*, DispatchPhase, Window&, App&) { log->push_back(name); });
}

// Source nodes: 0 root > 1 view (view 7) > 2 pane ("Pane", focus 1) > 3 leaf
// (focus 2, one key listener); 1 > 4 sibling ("Sibling"); 0 > 5 after.
DispatchTree reuse_source(std::shared_ptr<std::vector<std::string>> log) {
  DispatchTree tree;
  tree.push_node();
  tree.push_node();
  tree.set_view_id(EntityId{7, 1});
  tree.push_node();
  tree.set_key_context(KeyContext::parse("Pane"));
  tree.set_focus_id(FocusId{1, 1});
  tree.push_node();
  tree.set_focus_id(FocusId{2, 1});
  tree.on_key_event(reuse_key_listener(log, "leaf"));
  tree.pop_node();
  tree.pop_node();
  tree.push_node();
  tree.set_key_context(KeyContext::parse("Sibling"));
  tree.pop_node();
  tree.pop_node();
  tree.push_node();
  tree.pop_node();
  tree.pop_node();
  return tree;
}

TEST(DispatchTreeReuse, ARangeIsRebuiltUnderTheActiveNodeWithItsListenersMoved) {
  auto log = std::make_shared<std::vector<std::string>>();
  DispatchTree source = reuse_source(log);
  DispatchTree tree;
  tree.push_node();
  tree.push_node();  // node 1: where the range is grafted
  const SubtreeReuse reuse = tree.reuse_subtree(2, 5, source, FocusId{2, 1});
  tree.pop_node();
  tree.pop_node();
  EXPECT_EQ(reuse.previous_start, 2u);
  EXPECT_EQ(reuse.previous_end, 5u);
  EXPECT_EQ(reuse.new_start, 2u);
  EXPECT_EQ(reuse.new_end, 5u);
  EXPECT_TRUE(reuse.contains_focus);
  ASSERT_EQ(tree.len(), 5u);
  // Pane and Sibling had their parent (the view node) outside the range.
  EXPECT_EQ(tree.node(2).parent, std::optional<DispatchNodeId>(1));
  EXPECT_EQ(tree.node(3).parent, std::optional<DispatchNodeId>(2));
  EXPECT_EQ(tree.node(4).parent, std::optional<DispatchNodeId>(1));
  EXPECT_EQ(tree.node(2).context, std::optional(KeyContext::parse("Pane")));
  EXPECT_EQ(tree.node(4).context, std::optional(KeyContext::parse("Sibling")));
  EXPECT_EQ(tree.node_for_focus(FocusId{1, 1}), std::optional<DispatchNodeId>(2));
  EXPECT_EQ(tree.node_for_focus(FocusId{2, 1}), std::optional<DispatchNodeId>(3));
  EXPECT_EQ(tree.focus_path(FocusId{2, 1}), (std::vector<FocusId>{FocusId{1, 1}, FocusId{2, 1}}));
  ASSERT_EQ(tree.node(3).key_listeners.size(), 1u);
  EXPECT_TRUE(source.node(3).key_listeners.empty()) << "moved, not copied";
  EXPECT_TRUE(tree.node_stack().empty());
  EXPECT_TRUE(tree.context_stack().empty()) << "every rebuilt node was closed again";
}

TEST(DispatchTreeReuse, EdgesOfTheRange) {
  struct Case {
    const char* name;
    std::size_t start;
    std::size_t end;
    std::optional<FocusId> focus;
    std::size_t nodes;
    bool contains_focus;
  };
  const std::vector<Case> cases = {
      {"an empty range adds nothing", 3, 3, FocusId{2, 1}, 1, false},
      {"a range past the source's nodes stops at its end", 4, 9, std::nullopt, 3, false},
      {"the focus outside the range", 4, 6, FocusId{2, 1}, 3, false},
      {"a view node recorded again", 1, 2, std::nullopt, 2, false},
  };
  for (const Case& c : cases) {
    auto log = std::make_shared<std::vector<std::string>>();
    DispatchTree source = reuse_source(log);
    DispatchTree tree;
    tree.push_node();
    const SubtreeReuse reuse = tree.reuse_subtree(c.start, c.end, source, c.focus);
    tree.pop_node();
    EXPECT_EQ(tree.len(), c.nodes) << c.name;
    EXPECT_EQ(reuse.contains_focus, c.contains_focus) << c.name;
    EXPECT_EQ(reuse.new_end - reuse.new_start, c.end - c.start) << c.name;
  }
  // The view node keeps its view id, and the view is found by it.
  auto log = std::make_shared<std::vector<std::string>>();
  DispatchTree source = reuse_source(log);
  DispatchTree tree;
  tree.push_node();
  static_cast<void>(tree.reuse_subtree(1, 2, source, std::nullopt));
  EXPECT_EQ(tree.node_for_view(EntityId{7, 1}), std::optional<DispatchNodeId>(1));
}

// A tree cleared and rebuilt every frame keeps its map entries' storage;
// lookups see only the ids of the frame being built, at their new nodes.
TEST(DispatchTreeReuse, FocusAndViewLookupsAfterEachClearSeeOnlyTheNewFrame) {
  struct RebuiltFrame {
    // Per node, in order, each a child of the root: a view index and a
    // focus index (0: none).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> nodes;
  };
  const RebuiltFrame frames[] = {
      {{{1, 1}, {2, 0}, {0, 2}}},
      {{{2, 2}, {1, 1}}},
      {{{3, 0}, {0, 3}, {1, 0}, {2, 1}}},
      {{}},
      {{{1, 2}}},
  };
  DispatchTree tree;
  for (std::size_t f = 0; f < std::size(frames); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    tree.clear();
    tree.push_node();
    std::vector<std::optional<DispatchNodeId>> view_at(4), focus_at(4);
    for (auto [view, focus] : frames[f].nodes) {
      const DispatchNodeId node = tree.push_node();
      if (view) {
        tree.set_view_id(EntityId{view, 1});
        view_at[view] = node;
      }
      if (focus) {
        tree.set_focus_id(FocusId{focus, 1});
        focus_at[focus] = node;
      }
      tree.pop_node();
    }
    tree.pop_node();
    for (std::uint32_t i = 1; i < 4; ++i) {
      EXPECT_EQ(tree.node_for_view(EntityId{i, 1}), view_at[i]) << "view " << i;
      EXPECT_EQ(tree.node_for_focus(FocusId{i, 1}), focus_at[i]) << "focus " << i;
    }
  }
}

}  // namespace
}  // namespace fendrel

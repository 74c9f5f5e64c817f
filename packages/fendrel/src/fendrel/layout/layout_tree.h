// The engine's front: a node tree, the layout state kept apart from it and
// the scratch buffers, with the operations the layout bridge relies on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/result.h"
#include "fendrel/layout/available_space.h"
#include "fendrel/layout/formatting_context.h"
#include "fendrel/layout/layout_scratch.h"
#include "fendrel/layout/layout_state.h"
#include "fendrel/layout/node_tree.h"

namespace fendrel::layout {

// Nodes are created bottom-up, roots are laid out for an available space,
// and each node's unrounded layout is read back. A computation may start
// another computation of a different root from inside a measure call (a
// measured leaf that lays out children of its own); both share the state,
// which never moves.
//
// Threading: main-thread-only.
class LayoutTree {
 public:
  explicit LayoutTree(std::size_t capacity = 16) : m_tree(capacity) {}

  NodeId new_leaf(NodeStyle style) { return m_tree.new_leaf(std::move(style)); }
  NodeId new_leaf_with_context(NodeStyle style, std::unique_ptr<NodeContext> context) {
    return m_tree.new_leaf_with_context(std::move(style), std::move(context));
  }
  base::Result<NodeId> new_node(NodeStyle style, std::span<const NodeId> children) {
    return m_tree.new_node(std::move(style), children);
  }
  // Styles written in place; see NodeTree.
  NodeId new_leaf_written(FunctionRef<void(NodeStyle&)> write, std::unique_ptr<NodeContext> context = nullptr) {
    return m_tree.new_leaf_written(write, std::move(context));
  }
  base::Result<NodeId> new_node_written(FunctionRef<void(NodeStyle&)> write, std::span<const NodeId> children) {
    return m_tree.new_node_written(write, children);
  }

  const NodeStyle& style(NodeId node) const { return m_tree.style(m_tree.index_of(node)); }
  // Replaces the style and forgets the cached answers of the node and all its
  // ancestors.
  void set_style(NodeId node, NodeStyle style);

  // Lays out the subtree under `root` for `available` (device pixels),
  // asking `measurer` for the content size of measured leaves.
  void compute_layout(NodeId root, const AvailableSize& available, Measurer& measurer);

  // The node's unrounded layout: location relative to its parent, size.
  const NodeLayout& layout(NodeId node) const { return m_state.layout(m_tree.index_of(node)); }
  std::optional<NodeId> parent(NodeId node) const {
    NodeIndex parent = m_tree.parent(m_tree.index_of(node));
    if (parent == no_node)
      return std::nullopt;
    return m_tree.id_of(parent);
  }
  // By slot, for callers that checked the node's id already: the parent's
  // slot (no_node for none) and the unrounded layout.
  NodeIndex parent_index(NodeIndex index) const { return m_tree.parent(index); }
  const NodeLayout& layout_at(NodeIndex index) const { return m_state.layout(index); }
  std::span<const NodeIndex> child_indices(NodeId node) const { return m_tree.children(m_tree.index_of(node)); }
  // The measured leaf's context; null for other nodes.
  NodeContext* context(NodeId node) const { return m_tree.context(m_tree.index_of(node)); }
  NodeId id_of(NodeIndex index) const { return m_tree.id_of(index); }
  bool contains(NodeId node) const { return m_tree.contains(node); }
  std::size_t size() const { return m_tree.size(); }

  // The root above `node` (the node itself when it has no parent).
  NodeId root_of(NodeId node) const;

  // How many times measured leaves were measured since the tree was made.
  std::uint64_t measure_count() const { return m_state.measure_count(); }

  // Removes every node and context, keeping capacity; ids become stale.
  void clear();

 private:
  NodeTree m_tree;
  LayoutState m_state;
  LayoutScratch m_scratch;
};

}  // namespace fendrel::layout

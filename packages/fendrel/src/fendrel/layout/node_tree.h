// The layout node tree: nodes with their styles, ordered children, parents
// and optional measure contexts. Results live in the layout state, not here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "fendrel/layout/box_model.h"
#include "fendrel/layout/node_style.h"
#include "fendrel/layout/stable_vector.h"
#include "fendrel/util/function_ref.h"

namespace fendrel::layout {

// Identifies one node of the current tree: its slot and the generation of the
// tree (bumped by every clear), so an id kept past a clear is recognised as
// stale. Plain value; copyable, comparable, hashable through value().
class NodeId {
 public:
  constexpr NodeId() = default;
  static constexpr NodeId from_raw(std::uint64_t value) { return NodeId(value); }
  static constexpr NodeId make(std::uint32_t generation, std::uint32_t index) {
    return NodeId((std::uint64_t{generation} << 32) | index);
  }

  constexpr std::uint64_t value() const { return m_value; }
  constexpr std::uint32_t index() const { return static_cast<std::uint32_t>(m_value); }
  constexpr std::uint32_t generation() const { return static_cast<std::uint32_t>(m_value >> 32); }

  friend constexpr bool operator==(NodeId, NodeId) = default;

 private:
  constexpr explicit NodeId(std::uint64_t value) : m_value(value) {}
  std::uint64_t m_value = 0;
};

// What a measured leaf carries for its measure function; the tree owns it and
// destroys it on clear. The engine never looks inside.
//
// Threading: main-thread-only, like the tree that owns it.
class NodeContext {
 public:
  virtual ~NodeContext();
};

// Slot index of a node inside the current tree.
using NodeIndex = std::uint32_t;
inline constexpr NodeIndex no_node = UINT32_MAX;

// Nodes with ordered children. Every node records its parent. Node slots
// never move (nested computations may add nodes while a layout runs), and
// clear() keeps every buffer for the next frame.
//
// Threading: main-thread-only (single sequence, no synchronisation).
class NodeTree {
 public:
  explicit NodeTree(std::size_t capacity = 16);

  // Creating nodes. A child that is not a node of this tree, or that already
  // has a parent, is an error.
  NodeId new_leaf(NodeStyle style);
  NodeId new_leaf_with_context(NodeStyle style, std::unique_ptr<NodeContext> context);
  base::Result<NodeId> new_node(NodeStyle style, std::span<const NodeId> children);
  // As above, with the style written straight into the node's record by
  // `write`, which must set every field: a record left by an earlier frame
  // keeps its buffers, and no style is built only to be moved.
  NodeId new_leaf_written(FunctionRef<void(NodeStyle&)> write, std::unique_ptr<NodeContext> context = nullptr);
  base::Result<NodeId> new_node_written(FunctionRef<void(NodeStyle&)> write, std::span<const NodeId> children);

  // The slot of `id`; an id of an earlier generation or beyond the tree stops
  // the program.
  NodeIndex index_of(NodeId id) const;
  bool contains(NodeId id) const { return id.generation() == m_generation && id.index() < m_nodes.size(); }
  NodeId id_of(NodeIndex index) const { return NodeId::make(m_generation, index); }

  std::size_t size() const { return m_nodes.size(); }

  const NodeStyle& style(NodeIndex index) const { return m_nodes[index].style; }
  void set_style(NodeIndex index, NodeStyle style) {
    Node& node = m_nodes[index];
    node.style = std::move(style);
    derive_from_style(node);
  }
  ParentUse parent_use(NodeIndex index) const { return m_nodes[index].parent_use; }
  // Whether placing the node moves it by its insets: it is relatively
  // positioned and one of its insets is not auto.
  bool offset_by_insets(NodeIndex index) const { return m_nodes[index].offset_by_insets; }
  // The node's box model against a containing block of `parent_size`. A
  // style without percentages resolves the same against every containing
  // block, so its model was resolved once when the style was set.
  BoxModel box_model(NodeIndex index, const OptionalSize& parent_size) const {
    const Node& node = m_nodes[index];
    if (!node.parent_use.width && !node.parent_use.height)
      return node.fixed_model;
    return BoxModel::resolve(node.style, parent_size);
  }
  // The model box_model answers for every containing block, when the style
  // uses no percentages; null otherwise. Lives as long as the node.
  const BoxModel* fixed_box_model(NodeIndex index) const {
    const Node& node = m_nodes[index];
    if (node.parent_use.width || node.parent_use.height)
      return nullptr;
    return &node.fixed_model;
  }
  std::span<const NodeIndex> children(NodeIndex index) const { return m_nodes[index].children; }
  // Asks for what a parent's pass reads of the node (its first three lines)
  // ahead of use: records are too far apart for the hardware to guess.
  // Always inlined: as a call, the compiler finds it has no effect and drops
  // it.
  [[gnu::always_inline]] void prefetch(NodeIndex index) const {
    if (const Node* node = m_nodes.slot_if_made(index)) {
      const char* bytes = reinterpret_cast<const char*>(node);
      __builtin_prefetch(bytes);
      __builtin_prefetch(bytes + 64);
      __builtin_prefetch(bytes + 128);
    }
  }
  NodeIndex parent(NodeIndex index) const {
    if (index >= m_parents.size()) [[unlikely]]
      index_out_of_range();
    return m_parents[index];
  }
  NodeContext* context(NodeIndex index) const {
    if (index >= m_contexts.size()) [[unlikely]]
      index_out_of_range();
    return m_contexts[index];
  }

  // Removes every node, child list, parent link and context, keeping
  // capacity; ids handed out before become stale.
  void clear();

 private:
  // What every run reads of a node (links, percentage use, the resolved box
  // model, then the style's own leading fields) comes first and the node
  // starts a cache line, so a parent's pass over its children touches three
  // lines per child.
  struct alignas(64) Node {
    std::vector<NodeIndex> children;
    ParentUse parent_use;
    bool offset_by_insets = false;
    // The box model of a style that uses no percentages; unused otherwise.
    BoxModel fixed_model;
    NodeStyle style;
  };

  Node& add(FunctionRef<void(NodeStyle&)> write);
  static void derive_from_style(Node& node);
  [[noreturn, gnu::cold, gnu::noinline]] static void index_out_of_range();

  StableVector<Node> m_nodes;
  // Each node's parent (no_node for none), indexed like the nodes and kept
  // apart from them: walks up the tree read only these.
  std::vector<NodeIndex> m_parents;
  // Each node's measure context (null for most), indexed like the nodes and
  // kept apart from them: only leaves left to size read it.
  std::vector<NodeContext*> m_contexts;
  // The contexts themselves, so that clearing visits only those.
  std::vector<std::unique_ptr<NodeContext>> m_owned_contexts;
  std::uint32_t m_generation = 1;
};

}  // namespace fendrel::layout

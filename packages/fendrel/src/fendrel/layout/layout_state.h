// Used values kept apart from the node tree: each node's final location and
// size, and its cache of earlier answers, valid until the node is dirty.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "fendrel/layout/layout_input.h"
#include "fendrel/layout/node_tree.h"
#include "fendrel/layout/stable_vector.h"

namespace fendrel::layout {

// A node's final box, unrounded: its location relative to its parent's
// border-box origin and its border-box size, in device pixels. Plain value.
struct NodeLayout {
  Point<float> location{};
  Size<float> size{};
};

// A few remembered answers of one node, keyed by the whole input. Size runs
// and the last full layout are kept apart, so measuring never evicts the
// layout that placed the subtree.
//
// Threading: main-thread-only.
class LayoutCache {
 public:
  std::optional<LayoutOutput> find(const LayoutInput& input) const;
  void store(const LayoutInput& input, const LayoutOutput& output);
  // Forgets only the remembered full layout: the subtree's placement may
  // have changed under it.
  void forget_layout() { m_layout.reset(); }
  void clear();

 private:
  struct Entry {
    LayoutInput input;
    LayoutOutput output;
  };
  static constexpr std::size_t size_entries = 4;

  std::array<Entry, size_entries> m_sizes{};
  std::uint8_t m_size_count = 0;
  std::uint8_t m_next = 0;
  std::optional<Entry> m_layout;
};

// The results of laying out a tree: one record per node, indexed like the
// tree. A ComputeSize run writes only into caches; a PerformLayout run writes
// the locations and sizes.
//
// Threading: main-thread-only.
class LayoutState {
 public:
  // Makes sure every node of `tree` has a record.
  void sync(const NodeTree& tree);

  NodeLayout& layout(NodeIndex index) { return m_nodes[index].layout; }
  const NodeLayout& layout(NodeIndex index) const { return m_nodes[index].layout; }
  LayoutCache& cache(NodeIndex index) { return m_nodes[index].cache; }

  // Forgets every cached answer of the node and its ancestors.
  void mark_dirty(const NodeTree& tree, NodeIndex index);
  // Forgets the remembered full layouts of the node's ancestors, whose
  // subtrees a layout of the node alone changes.
  void forget_ancestor_layouts(const NodeTree& tree, NodeIndex index);

  // Counts how many times nodes were measured (for tests and benchmarks).
  std::uint64_t measure_count() const { return m_measure_count; }
  void count_measure() { ++m_measure_count; }

  void clear();

 private:
  struct NodeRecord {
    NodeLayout layout;
    LayoutCache cache;
  };
  StableVector<NodeRecord> m_nodes;
  std::uint64_t m_measure_count = 0;
};

}  // namespace fendrel::layout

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
// Entries are packed (flags and plain floats, absent values stored as zero
// with a presence bit): a full layout touches every node's cache several
// times, and packed entries take about two thirds of the room of the
// optionals they stand for. Keys still compare as the inputs do: the flags
// exactly, the amounts with float equality.
//
// Threading: main-thread-only.
class LayoutCache {
 public:
  // One input in packed form; callers pack a request once for both the
  // lookup and the store. Plain value.
  struct Key {
    // Run, sizing, collapse and baseline modes, presence of each optional
    // size and the kind of each available space.
    std::uint16_t flags = 0;
    // Known width and height, parent width and height, available width and
    // height (zero where absent or intrinsic).
    std::array<float, 6> amounts{};

    static Key pack(const LayoutInput& input);
    bool operator==(const Key& other) const;
  };

  // Answers remembered under `epoch` only: a cache of another epoch counts
  // as empty, so that a new tree starts with every cache empty without a
  // pass over them.
  std::optional<LayoutOutput> find(const Key& key, std::uint32_t epoch) const;
  void store(const Key& key, const LayoutOutput& output, std::uint32_t epoch);
  // Forgets only the remembered full layout: the subtree's placement may
  // have changed under it.
  void forget_layout() { m_has_layout = false; }
  void clear();

 private:
  // One answer in packed form. Plain value.
  struct Value {
    std::uint8_t flags = 0;
    // Width, height, first baseline, then the positive and negative parts of
    // the top and bottom collapsible margins.
    std::array<float, 7> amounts{};

    static Value pack(const LayoutOutput& output);
    LayoutOutput unpack() const;
  };
  struct Entry {
    Key key;
    Value value;
  };
  static constexpr std::size_t size_entries = 4;

  Entry m_layout{};
  std::uint32_t m_epoch = 0;
  bool m_has_layout = false;
  std::uint8_t m_size_count = 0;
  std::uint8_t m_next = 0;
  std::array<Entry, size_entries> m_sizes{};
};

// The results of laying out a tree: one record per node, indexed like the
// tree. A ComputeSize run writes only into caches; a PerformLayout run writes
// the locations and sizes.
//
// Threading: main-thread-only.
class LayoutState {
 public:
  // Makes sure every node of `tree` has a record: an empty layout and an
  // empty cache.
  void sync(const NodeTree& tree);

  NodeLayout& layout(NodeIndex index) { return m_layouts[index]; }
  const NodeLayout& layout(NodeIndex index) const { return m_layouts[index]; }
  // The node's remembered answer to `key`, if any, and remembering one.
  std::optional<LayoutOutput> find_cached(NodeIndex index, const LayoutCache::Key& key) const {
    return m_caches[index].find(key, m_epoch);
  }
  void store_cached(NodeIndex index, const LayoutCache::Key& key, const LayoutOutput& output) {
    m_caches[index].store(key, output, m_epoch);
  }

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
  // Layouts and caches apart: reading back the bounds of a whole tree
  // touches only the small layouts.
  StableVector<NodeLayout> m_layouts;
  StableVector<LayoutCache> m_caches;
  // Caches of another epoch are empty; clear() starts a new one. Zero is
  // never current, so a cache never used is empty too.
  std::uint32_t m_epoch = 1;
  std::uint64_t m_measure_count = 0;
};

}  // namespace fendrel::layout

// Cursors over a sum tree: walking item by item, seeking by any dimension,
// cutting slices, and filtered walks that skip whole subtrees.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fendrel/util/sum_tree_node.h"

namespace fendrel {

template <class Item, class Summary, std::size_t Base>
class SumTree;

template <class Item, class Summary, std::size_t Base, class D, class Predicate>
class SumTreeFilterCursor;

// Where a seek lands when no cursor is kept: the item that contains the
// target (null when the seek runs past the last item) and the position in
// dimension `D` where that item begins (past the last item, the extent of the
// whole tree).
template <class Item, class D>
struct SumTreeSeek {
  const Item* item = nullptr;
  D start{};
};

namespace sum_tree_detail {

// Calls `then` with the test of whether a seek for `target` goes on past an
// entry that ends at a given position of dimension `D`. Each bias gets a test
// of its own, so that the scans do not weigh the bias at every entry. Targets
// unordered with a position (a NaN height) stop the seek.
template <class D, class Target, class Then>
void with_passes(const Target& target, Bias bias, Then&& then) {
  if (bias == Bias::Right)
    then([&target](const D& end) { return std::is_gteq(SeekOrder<Target, D>::compare(target, end)); });
  else
    then([&target](const D& end) { return std::is_gt(SeekOrder<Target, D>::compare(target, end)); });
}

// The loop of a scan, with the way entries' summaries are read: from the
// items of a leaf, from the cache of an inner node.
template <class D, class Passes, class EntrySummary>
std::size_t scan_entries(std::size_t index, std::size_t limit, D& start, Passes& passes,
                         EntrySummary&& entry_summary) {
  while (index < limit) {
    D end = start;
    end.add_summary(entry_summary(index));
    if (!passes(end))
      break;
    start = std::move(end);
    ++index;
  }
  return index;
}

// Moves over the entries of `node` from `index` on while `passes` says so,
// starting at position `start`, and hands their run to `take`; the entry it
// stopped on (`node.count` when it passed them all). A clamped scan never
// passes the node's last entry: the level above already chose this node, and
// sums of floats taken in another grouping must not make the seek fall out
// of it.
template <class Item, class Summary, std::size_t Base, class D, class Passes, class Take>
std::size_t scan(const Node<Item, Summary, Base>& node, std::size_t index, D& start, Passes& passes, Take& take,
                 bool clamp) {
  const std::size_t first = index;
  const std::size_t limit = clamp ? node.count - 1u : node.count;
  if (node.is_leaf())
    index = scan_entries(index, limit, start, passes, [&](std::size_t i) { return Summary(node.item(i).summary()); });
  else
    index = scan_entries(index, limit, start, passes,
                         [&](std::size_t i) -> const Summary& { return node.child_summary(i); });
  if (index > first)
    take(node, first, index);
  return index;
}

// Asks for the first lines of a node ahead of its scan, so that they arrive
// together instead of one after another. Six lines hold, for a summary of
// two words, the header and about three quarters of a full node's entries:
// a scan stops halfway on average, and asking for the whole node measured
// no faster, the extra requests queueing with the useful ones. A small node
// is asked for no more lines than it has. The caller knows a leaf from its
// parent's level, so the requests need not wait for the node's first line.
// Always inlined: a call of a function that does nothing but prefetch has
// no effect the optimiser keeps, and it drops the call.
template <class Item, class Summary, std::size_t Base>
[[gnu::always_inline]] inline void prefetch(const Node<Item, Summary, Base>* node, bool is_leaf) {
  constexpr std::size_t k_line = 64;
  constexpr std::size_t k_prefetch_bytes = 6 * k_line;
  constexpr std::size_t k_leaf_bytes = std::min(sizeof(LeafNode<Item, Summary, Base>), k_prefetch_bytes);
  constexpr std::size_t k_inner_bytes = std::min(sizeof(InnerNode<Item, Summary, Base>), k_prefetch_bytes);
  const std::size_t bytes = is_leaf ? k_leaf_bytes : k_inner_bytes;
  const char* start = reinterpret_cast<const char*>(node);
  for (std::size_t offset = 0; offset < bytes; offset += k_line)
    __builtin_prefetch(start + offset);
}

// Where a seek from the root of the tree under `root` lands, found by one
// descent that keeps no path: the same item and position as a cursor's
// `seek`, the same clamping on the levels below the root.
template <class D, class Item, class Summary, std::size_t Base, class Target>
SumTreeSeek<Item, D> seek_from_root(const Node<Item, Summary, Base>* root, const Target& target, Bias bias) {
  if (!root)
    return {};
  const Item* item = nullptr;
  D start{};
  with_passes<D>(target, bias, [&](auto passes) {
    auto take_nothing = [](const Node<Item, Summary, Base>&, std::size_t, std::size_t) {};
    const Node<Item, Summary, Base>* node = root;
    std::size_t index = scan(*node, 0, start, passes, take_nothing, false);
    if (index == node->count)
      return;
    while (!node->is_leaf()) {
      const bool below_is_leaf = node->height == 1;
      node = node->child(index).get();
      prefetch(node, below_is_leaf);
      index = scan(*node, 0, start, passes, take_nothing, true);
    }
    item = &node->item(index);
  });
  return {item, std::move(start)};
}

}  // namespace sum_tree_detail

// A position in a tree: on one of its items, or at the end after the last
// one. `start()` is the position in dimension `D` where the current item
// begins (at the end, the extent of the whole tree).
//
// A cursor shares the tree's nodes, which never change, so it stays valid and
// keeps seeing the same items however the tree it came from is edited
// afterwards. Moving costs O(log n); `next` is O(1) on average.
//
// Threading: plain value (not synchronised).
template <class Item, class Summary, std::size_t Base, class D>
class SumTreeCursor {
 public:
  using Tree = SumTree<Item, Summary, Base>;
  using NodeType = sum_tree_detail::Node<Item, Summary, Base>;
  using NodePtr = typename NodeType::Ptr;

  // On the first item of the tree under `root` (at the end when it is empty).
  explicit SumTreeCursor(NodePtr root) : m_root(std::move(root)) { reset(); }

  // ---------------------------------------------------------------------------
  // Where the cursor is

  // The current item; null at the end.
  const Item* item() const { return m_stack.empty() ? nullptr : &leaf().node->item(leaf().index); }
  bool is_at_end() const { return m_stack.empty(); }

  // Where the current item begins, and where it ends (at the end both are the
  // tree's extent).
  const D& start() const { return m_position; }
  D end() const {
    D end = m_position;
    if (!m_stack.empty())
      leaf().node->add_entry(end, leaf().index);
    return end;
  }

  // ---------------------------------------------------------------------------
  // Moving

  // Back to the first item.
  void reset() {
    m_stack.clear();
    m_position = D{};
    if (!m_root)
      return;
    m_stack.push_back({m_root.get(), 0, D{}, D{}});
    descend([](const D&) { return false; }, take_nothing);
  }

  // To the next item, or to the end after the last one; nothing at the end.
  void next() {
    if (m_stack.empty())
      return;
    step_over_current();
    settle_where([](const Summary&) { return true; });
  }

  // To the item before; false, and no move, on the first item. From the end
  // it goes to the last item.
  bool prev() {
    if (!m_root)
      return false;
    if (m_stack.empty()) {
      m_stack.push_back(frame_at(m_root.get(), m_root->count - 1u, D{}));
      descend_along_last();
      return true;
    }
    std::size_t depth = m_stack.size();
    while (depth > 0 && m_stack[depth - 1].index == 0)
      --depth;
    if (depth == 0)
      return false;
    m_stack.resize(depth);
    Frame& frame = m_stack.back();
    frame = frame_at(frame.node, frame.index - 1u, frame.node_start);
    descend_along_last();
    return true;
  }

  // To the item that contains `target`, searching from the first item: the
  // first item whose end lies beyond the target, or, with `Bias::Left`, the
  // first whose end reaches it. To the end when no item does.
  template <class Target>
    requires SeekTarget<Target, D>
  void seek(const Target& target, Bias bias) {
    m_stack.clear();
    m_position = D{};
    if (!m_root)
      return;
    m_stack.push_back({m_root.get(), 0, D{}, D{}});
    sum_tree_detail::with_passes<D>(target, bias, [&](auto passes) { walk_forward(passes, take_nothing); });
  }

  // As `seek`, searching forward from the current item: a target that lies
  // before the current item leaves the cursor where it is.
  template <class Target>
    requires SeekTarget<Target, D>
  void seek_forward(const Target& target, Bias bias) {
    sum_tree_detail::with_passes<D>(target, bias, [&](auto passes) { walk_forward(passes, take_nothing); });
  }

  // ---------------------------------------------------------------------------
  // Cutting

  // The items from the current one up to, not including, the one that
  // `seek_forward(target, bias)` lands on, where the cursor then is. Whole
  // subtrees on the way are shared, not copied.
  template <class Target>
    requires SeekTarget<Target, D>
  Tree slice(const Target& target, Bias bias) {
    Collector collected;
    auto take = [&](const NodeType& node, std::size_t from, std::size_t to) { collected.take(node, from, to); };
    sum_tree_detail::with_passes<D>(target, bias, [&](auto passes) { walk_forward(passes, take); });
    return collected.finish();
  }

  // The items from the current one to the end, where the cursor then is.
  Tree suffix() {
    Collector collected;
    walk_forward([](const D&) { return true; },
                 [&](const NodeType& node, std::size_t from, std::size_t to) { collected.take(node, from, to); });
    return collected.finish();
  }

 private:
  template <class, class, std::size_t, class, class>
  friend class SumTreeFilterCursor;

  // One level of the path from the root to the current item: the node, the
  // entry the path goes through, and the positions where the node and that
  // entry begin.
  struct Frame {
    const NodeType* node;
    std::size_t index;
    D node_start;
    D entry_start;
  };

  // Gathers the entries that a walk passes into a tree. The entries passed
  // in one node form one run, joined on as one node (a root of its own, so
  // it may hold fewer than `Base` entries); subtrees in it are shared.
  class Collector {
   public:
    void take(const NodeType& node, std::size_t from, std::size_t to) {
      sum_tree_detail::Level<Item, Summary, Base> level(node.height);
      level.take(node, from, to);
      m_tree.append(Tree(std::move(level.build().front())));
    }

    Tree finish() { return std::move(m_tree); }

   private:
    Tree m_tree;
  };

  const Frame& leaf() const { return m_stack.back(); }

  static void take_nothing(const NodeType&, std::size_t, std::size_t) {}

  // The frame on entry `index` of `node`, which begins at `node_start`.
  static Frame frame_at(const NodeType* node, std::size_t index, const D& node_start) {
    Frame frame{node, index, node_start, node_start};
    for (std::size_t i = 0; i < index; ++i)
      node->add_entry(frame.entry_start, i);
    return frame;
  }

  // Scans the top frame's node from its entry on; true when it stopped on
  // an entry of that node.
  template <class Passes, class Take>
  bool scan_top(Passes& passes, Take& take) {
    Frame& frame = m_stack.back();
    frame.index = sum_tree_detail::scan(*frame.node, frame.index, frame.entry_start, passes, take, false);
    return frame.index < frame.node->count;
  }

  // From the entry the top frame is on, down to a leaf's item. The path is
  // kept in locals and only written to the stack, which keeps the frames out
  // of the chain of loads from one level to the next.
  template <class Passes, class Take>
  void descend(Passes&& passes, Take&& take) {
    const NodeType* node = m_stack.back().node;
    std::size_t index = m_stack.back().index;
    D start = m_stack.back().entry_start;
    while (!node->is_leaf()) {
      const bool below_is_leaf = node->height == 1;
      node = node->child(index).get();
      sum_tree_detail::prefetch(node, below_is_leaf);
      D node_start = start;
      index = sum_tree_detail::scan(*node, 0, start, passes, take, true);
      m_stack.push_back({node, index, std::move(node_start), start});
    }
    m_position = std::move(start);
  }

  void descend_along_last() {
    while (!m_stack.back().node->is_leaf()) {
      const Frame& top = m_stack.back();
      const NodeType* child = top.node->child(top.index).get();
      D start = top.entry_start;
      m_stack.push_back(frame_at(child, child->count - 1u, start));
    }
    m_position = m_stack.back().entry_start;
  }

  // Leaves the node on top after its last entry: pops it and moves its
  // parent over the entry the path went through. False when it was the root
  // (the cursor is then at the end).
  bool pop_finished() {
    D end = std::move(m_stack.back().entry_start);
    m_stack.pop_back();
    if (m_stack.empty()) {
      m_position = std::move(end);
      return false;
    }
    Frame& parent = m_stack.back();
    parent.entry_start.add_summary(parent.node->child_summary(parent.index));
    ++parent.index;
    return true;
  }

  // Moves forward over every item whose end `passes`, handing the passed
  // items, or the whole subtrees they make up, to `take`.
  template <class Passes, class Take>
  void walk_forward(Passes&& passes, Take&& take) {
    if (m_stack.empty())
      return;
    while (!scan_top(passes, take))
      if (!pop_finished())
        return;
    descend(passes, take);
  }

  // Moves the leaf frame past the current item, without settling.
  void step_over_current() {
    Frame& frame = m_stack.back();
    frame.node->add_entry(frame.entry_start, frame.index);
    ++frame.index;
  }

  // To the first item, at or after the top frame's entry, whose summary
  // satisfies `predicate`, skipping every entry (a whole subtree on the
  // upper levels) whose summary fails it.
  template <class Predicate>
  void settle_where(Predicate&& predicate) {
    while (!m_stack.empty()) {
      Frame& frame = m_stack.back();
      const NodeType& node = *frame.node;
      for (; frame.index < node.count; ++frame.index) {
        const Summary entry =
            node.is_leaf() ? Summary(node.item(frame.index).summary()) : node.child_summary(frame.index);
        if (predicate(entry))
          break;
        frame.entry_start.add_summary(entry);
      }
      if (frame.index == node.count) {
        pop_finished();
        continue;
      }
      if (node.is_leaf()) {
        m_position = frame.entry_start;
        return;
      }
      D start = frame.entry_start;
      m_stack.push_back({node.child(frame.index).get(), 0, start, std::move(start)});
    }
  }

  // Only the root pointer: the items under it.
  void start_filtered() {
    m_stack.clear();
    m_position = D{};
    if (m_root)
      m_stack.push_back({m_root.get(), 0, D{}, D{}});
  }

  NodePtr m_root;
  std::vector<Frame> m_stack;  // root first; empty at the end
  D m_position{};
};

// A walk over the items whose summaries satisfy a predicate, in order. A
// subtree whose summary fails the predicate is skipped without visiting its
// items, so the predicate should hold of a subtree's summary whenever it
// holds of any item in it (a flag combined by "or", a count above zero).
//
// Threading: plain value (not synchronised).
template <class Item, class Summary, std::size_t Base, class D, class Predicate>
class SumTreeFilterCursor {
 public:
  using Cursor = SumTreeCursor<Item, Summary, Base, D>;

  // On the first item that satisfies `predicate`.
  SumTreeFilterCursor(typename Cursor::NodePtr root, Predicate predicate)
      : m_cursor(std::move(root)), m_predicate(std::move(predicate)) {
    m_cursor.start_filtered();
    m_cursor.settle_where(m_predicate);
  }

  const Item* item() const { return m_cursor.item(); }
  bool is_at_end() const { return m_cursor.is_at_end(); }
  const D& start() const { return m_cursor.start(); }
  D end() const { return m_cursor.end(); }

  // To the next item that satisfies the predicate, or to the end.
  void next() {
    if (m_cursor.is_at_end())
      return;
    m_cursor.step_over_current();
    m_cursor.settle_where(m_predicate);
  }

 private:
  Cursor m_cursor;
  Predicate m_predicate;
};

}  // namespace fendrel

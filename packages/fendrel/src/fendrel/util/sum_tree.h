// The sum tree: a balanced, persistent sequence of items whose nodes cache the
// summary of everything below them, so that finding the item at a position of
// any summarised quantity (an index, a pixel offset, a byte or line of text)
// and replacing a run of items cost O(log n) however long the sequence is.
// The lists, the rope and the editor's display map are built on it.
#pragma once

#include <cstddef>
#include <iterator>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/util/sum_tree_cursor.h"
#include "fendrel/util/sum_tree_node.h"

namespace fendrel {

// A sequence of items with summaries. `Item::summary()` gives an item's
// summary; the tree keeps the sums of its subtrees, and cursors seek by any
// dimension that summaries measure (`TreeDimension`). Seeks ask the items of
// the one leaf they end in for their summaries, so an item whose summary is
// costly to work out should keep it precomputed.
//
// The tree is a value with structural sharing: copying it is O(1) (one
// shared pointer), and editing a copy rebuilds only the nodes along the
// paths it touches, leaving the other copy as it was. Slicing and appending
// reuse the untouched subtrees of both sides.
//
// `Base` sets the node size (between `Base` and 2 × `Base` entries per node).
//
// Threading: plain value (not synchronised). Nodes are immutable and counted
// atomically, so copies of one tree may be used on different threads.
template <class Item, class Summary, std::size_t Base = 8>
class SumTree {
  static_assert(TreeSummary<Summary>, "a summary needs Summary{} and add_summary(const Summary&)");
  static_assert(TreeItem<Item, Summary>, "an item must be copyable and give its summary by summary()");

 public:
  template <class D>
  using Cursor = SumTreeCursor<Item, Summary, Base, D>;
  template <class D, class Predicate>
  using FilterCursor = SumTreeFilterCursor<Item, Summary, Base, D, Predicate>;

  // Walks the items in order; compares equal to `std::default_sentinel` at
  // the end.
  class Iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;

    explicit Iterator(Cursor<NoDimension> cursor) : m_cursor(std::move(cursor)) {}

    const Item& operator*() const { return *m_cursor.item(); }
    const Item* operator->() const { return m_cursor.item(); }
    Iterator& operator++() {
      m_cursor.next();
      return *this;
    }
    void operator++(int) { m_cursor.next(); }
    friend bool operator==(const Iterator& iterator, std::default_sentinel_t) { return iterator.m_cursor.is_at_end(); }

   private:
    Cursor<NoDimension> m_cursor;
  };

  SumTree() = default;

  // ---------------------------------------------------------------------------
  // Building

  template <std::ranges::input_range Range>
  static SumTree from_items(Range&& items) {
    SumTree tree;
    tree.extend(std::forward<Range>(items));
    return tree;
  }

  // One more item at the end.
  void push(Item item) {
    std::vector<Item> items;
    items.push_back(std::move(item));
    append(SumTree(sum_tree_detail::build<Item, Summary, Base>(std::move(items))));
  }

  // The items of `items` at the end, in order; they are built into a tree of
  // their own first, which is then joined on.
  template <std::ranges::input_range Range>
  void extend(Range&& items) {
    std::vector<Item> taken;
    if constexpr (std::ranges::sized_range<Range>)
      taken.reserve(std::ranges::size(items));
    for (auto&& item : items)
      taken.push_back(std::forward<decltype(item)>(item));
    append(SumTree(sum_tree_detail::build<Item, Summary, Base>(std::move(taken))));
  }

  // The items of `other` at the end.
  void append(SumTree other) {
    m_root = sum_tree_detail::concat<Item, Summary, Base>(std::move(m_root), std::move(other.m_root));
  }

  // Replaces the items from the one that `from` lands on up to, not
  // including, the one that `to` lands on (both seeks biased right, by
  // dimension `D`) with the items of `replacement`. With an item count as the
  // dimension this replaces the half-open index range [from, to). A `to`
  // before `from` replaces nothing and inserts at `from`.
  template <class D, class Target>
    requires TreeDimension<D, Summary> && SeekTarget<Target, D>
  void splice(const Target& from, const Target& to, SumTree replacement) {
    Cursor<D> cursor(m_root);
    SumTree result = cursor.slice(from, Bias::Right);
    cursor.seek_forward(to, Bias::Right);
    result.append(std::move(replacement));
    result.append(cursor.suffix());
    *this = std::move(result);
  }

  // Replaces the item that `seek<D>(target, bias)` lands on with `item`,
  // copying only the nodes on the path from the root to it: O(log n), with
  // no node split or joined since the number of items stays, where a splice
  // cuts and rejoins the tree on both sides. Copies of the tree keep the old
  // item. False, and no change, when the seek lands past the last item.
  template <class D, class Target>
    requires TreeDimension<D, Summary> && SeekTarget<Target, D>
  bool replace_item(const Target& target, Bias bias, Item item) {
    using NodeType = sum_tree_detail::Node<Item, Summary, Base>;
    if (!m_root)
      return false;
    bool found = false;
    sum_tree_detail::with_passes<D>(target, bias, [&](auto passes) {
      auto take_nothing = [](const NodeType&, std::size_t, std::size_t) {};
      D start{};
      // The same descent as a seek: unclamped at the root, clamped below.
      std::vector<std::pair<const NodeType*, std::size_t>> path;
      const NodeType* node = m_root.get();
      std::size_t index = sum_tree_detail::scan(*node, 0, start, passes, take_nothing, false);
      if (index == node->count)
        return;
      path.emplace_back(node, index);
      while (!node->is_leaf()) {
        node = node->child(index).get();
        index = sum_tree_detail::scan(*node, 0, start, passes, take_nothing, true);
        path.emplace_back(node, index);
      }
      typename NodeType::Ptr rebuilt =
          sum_tree_detail::with_item_replaced(*path.back().first, path.back().second, std::move(item));
      for (std::size_t level = path.size() - 1; level-- > 0;)
        rebuilt = sum_tree_detail::with_child_replaced(*path[level].first, path[level].second, std::move(rebuilt));
      m_root = std::move(rebuilt);
      found = true;
    });
    return found;
  }

  // ---------------------------------------------------------------------------
  // Reading

  bool is_empty() const { return !m_root; }

  // The summary of all items; `Summary{}` for none.
  Summary summary() const { return m_root ? m_root->summary : Summary{}; }

  // The whole tree measured in dimension `D`.
  template <class D>
    requires TreeDimension<D, Summary>
  D extent() const {
    D extent{};
    if (m_root)
      extent.add_summary(m_root->summary);
    return extent;
  }

  // The first and the last item; null for none.
  const Item* first() const {
    if (!m_root)
      return nullptr;
    const auto* node = m_root.get();
    while (!node->is_leaf())
      node = node->child(0).get();
    return &node->item(0);
  }
  const Item* last() const {
    if (!m_root)
      return nullptr;
    const auto* node = m_root.get();
    while (!node->is_leaf())
      node = node->child(node->count - 1u).get();
    return &node->item(node->count - 1u);
  }

  // Where `cursor<D>().seek(target, bias)` lands: the item that contains
  // `target` and the position where it begins, found by one descent that
  // builds no cursor. For lookups that read one item and move no further
  // (the row at a pixel offset, the offset of a row). The item belongs to
  // this tree's nodes: it stays valid while this tree, or a copy of it,
  // keeps them.
  template <class D, class Target>
    requires TreeDimension<D, Summary> && SeekTarget<Target, D>
  SumTreeSeek<Item, D> seek(const Target& target, Bias bias) const {
    return sum_tree_detail::seek_from_root<D>(m_root.get(), target, bias);
  }

  // A cursor on the first item, measuring positions in dimension `D`.
  template <class D>
    requires TreeDimension<D, Summary>
  Cursor<D> cursor() const {
    return Cursor<D>(m_root);
  }

  // A walk over the items whose summaries satisfy `predicate`, skipping the
  // subtrees whose summaries fail it.
  template <class D, class Predicate>
    requires TreeDimension<D, Summary> && std::predicate<Predicate&, const Summary&>
  FilterCursor<D, Predicate> filter(Predicate predicate) const {
    return FilterCursor<D, Predicate>(m_root, std::move(predicate));
  }

  Iterator begin() const { return Iterator(Cursor<NoDimension>(m_root)); }
  std::default_sentinel_t end() const { return std::default_sentinel; }

  // Copies of all items, in order.
  std::vector<Item> items() const {
    std::vector<Item> items;
    for (const Item& item : *this)
      items.push_back(item);
    return items;
  }

  // Levels from the root to the leaves; 0 for an empty tree.
  std::size_t height() const { return m_root ? m_root->height + 1u : 0u; }

  // The first broken structural rule (node sizes, levels, cached summaries
  // where summaries compare), or empty; for tests.
  std::string invariant_violation() const {
    return m_root ? sum_tree_detail::invariant_violation(*m_root, true) : std::string();
  }

 private:
  template <class, class, std::size_t, class>
  friend class SumTreeCursor;

  explicit SumTree(typename sum_tree_detail::Node<Item, Summary, Base>::Ptr root) : m_root(std::move(root)) {}

  typename sum_tree_detail::Node<Item, Summary, Base>::Ptr m_root;
};

}  // namespace fendrel

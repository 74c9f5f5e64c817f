// The parts of the sum tree below its interface: what items, summaries and
// dimensions must offer, and the immutable nodes with the build and join
// operations that keep every tree balanced.
#pragma once

#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace fendrel {

// A summary of a run of items. `Summary{}` summarises no item, and
// `a.add_summary(b)` turns `a` into the summary of a's items followed by b's;
// it must be associative, so that any grouping of the same items gives the
// same summary.
template <class S>
concept TreeSummary = std::semiregular<S> && requires(S& summary, const S& other) { summary.add_summary(other); };

// An item of a tree with summaries of type `Summary`.
template <class Item, class Summary>
concept TreeItem = std::copy_constructible<Item> && requires(const Item& item) {
  { item.summary() } -> std::convertible_to<Summary>;
};

// A quantity measured along the tree (an item count, a height in pixels, a
// byte offset): `D{}` is the position before the first item, and
// `add_summary` moves it over the items of a summary. Every summary is a
// dimension of itself.
template <class D, class Summary>
concept TreeDimension = std::semiregular<D> && requires(D& position, const Summary& summary) {
  position.add_summary(summary);
};

// Which item a seek lands on when its target lies exactly where one item ends
// and the next begins: `Left` the item that ends there, `Right` the item that
// begins there.
enum class Bias : std::uint8_t { Left, Right };

// How a seek target compares with a position of a dimension. The default
// compares the two with <=>, so a dimension is a target of its own; a
// specialisation lets a target seek along a composite dimension.
template <class Target, class D>
struct SeekOrder {
  static std::partial_ordering compare(const Target& target, const D& position) { return target <=> position; }
};

template <class Target, class D>
concept SeekTarget = requires(const Target& target, const D& position) {
  { SeekOrder<Target, D>::compare(target, position) } -> std::convertible_to<std::partial_ordering>;
};

// Two dimensions measured together, so that a cursor that seeks by one (an
// item index) also knows the other (the pixels before that item). A target
// of either dimension seeks by that one.
template <class A, class B>
struct DimensionPair {
  A first{};
  B second{};

  template <class Summary>
  void add_summary(const Summary& summary) {
    first.add_summary(summary);
    second.add_summary(summary);
  }
};

template <class A, class B>
struct SeekOrder<A, DimensionPair<A, B>> {
  static std::partial_ordering compare(const A& target, const DimensionPair<A, B>& position) {
    return SeekOrder<A, A>::compare(target, position.first);
  }
};

template <class A, class B>
struct SeekOrder<B, DimensionPair<A, B>> {
  static std::partial_ordering compare(const B& target, const DimensionPair<A, B>& position) {
    return SeekOrder<B, B>::compare(target, position.second);
  }
};

// The dimension of cursors that only walk: it measures nothing.
struct NoDimension {
  template <class Summary>
  void add_summary(const Summary&) {}
};

namespace sum_tree_detail {

// One node of a tree. Nodes are immutable once built and shared between
// trees, which is what makes copying a tree O(1) and lets an edit rebuild
// only the nodes on the paths it touches. A leaf (height 0) holds items in
// place; an inner node holds children that are all one level lower, each
// with its summary cached beside it, so that a seek reads the summaries of
// one node without touching the children. Items are asked for their summary
// when a seek crosses their leaf: an item whose summary is costly to work
// out (a chunk of text) keeps it with itself, so leaves stay small and a
// seek touches little memory.
//
// Every node but a root holds between `Base` and 2 × `Base` entries; a root
// holds between 1 and 2 × `Base`. All leaves lie at the same depth.
//
// Threading: immutable once built, so any thread may read it.
template <class Item, class Summary, std::size_t Base>
struct Node {
  static_assert(Base >= 2 && Base <= 100, "a node holds between Base and 2 × Base entries");
  static constexpr std::size_t k_capacity = 2 * Base;
  using Ptr = std::shared_ptr<const Node>;

  std::uint8_t height = 0;
  std::uint8_t count = 0;
  Summary summary{};

  bool is_leaf() const { return height == 0; }
  // The child under entry `index` of an inner node, and its summary.
  const Ptr& child(std::size_t index) const;
  const Summary& child_summary(std::size_t index) const;
  // The item of entry `index` of a leaf.
  const Item& item(std::size_t index) const;

  // Moves `position` over entry `index`.
  template <class D>
  void add_entry(D& position, std::size_t index) const {
    if (is_leaf())
      position.add_summary(Summary(item(index).summary()));
    else
      position.add_summary(child_summary(index));
  }
};

template <class Item, class Summary, std::size_t Base>
struct InnerNode : Node<Item, Summary, Base> {
  // A child's summary and the pointer to it side by side: the entry a seek's
  // scan stops on already holds the child it descends to, where an array of
  // pointers apart from the summaries would cost a further cache line, read
  // only once the scan is over, on every level that is not in cache.
  struct Entry {
    Summary summary{};
    typename Node<Item, Summary, Base>::Ptr child;
  };
  std::array<Entry, Node<Item, Summary, Base>::k_capacity> entries{};
};

template <class Item, class Summary, std::size_t Base>
struct LeafNode : Node<Item, Summary, Base> {
  LeafNode() {}
  LeafNode(const LeafNode&) = delete;
  LeafNode& operator=(const LeafNode&) = delete;
  ~LeafNode() { std::destroy_n(items(), this->count); }

  Item* items() { return std::launder(reinterpret_cast<Item*>(storage)); }
  const Item* items() const { return std::launder(reinterpret_cast<const Item*>(storage)); }

  // Appends an item; `count` counts the items built, so a throwing copy
  // leaves a leaf that destroys exactly those.
  template <class... Args>
  void emplace(Args&&... args) {
    std::construct_at(items() + this->count, std::forward<Args>(args)...);
    ++this->count;
  }

  alignas(Item) std::byte storage[sizeof(Item) * Node<Item, Summary, Base>::k_capacity];
};

template <class Item, class Summary, std::size_t Base>
const typename Node<Item, Summary, Base>::Ptr& Node<Item, Summary, Base>::child(std::size_t index) const {
  return static_cast<const InnerNode<Item, Summary, Base>*>(this)->entries[index].child;
}

template <class Item, class Summary, std::size_t Base>
const Summary& Node<Item, Summary, Base>::child_summary(std::size_t index) const {
  return static_cast<const InnerNode<Item, Summary, Base>*>(this)->entries[index].summary;
}

template <class Item, class Summary, std::size_t Base>
const Item& Node<Item, Summary, Base>::item(std::size_t index) const {
  return static_cast<const LeafNode<Item, Summary, Base>*>(this)->items()[index];
}

// The entries of one level gathered from pieces of several nodes, then cut
// into as few nodes as the capacity allows.
//
// Threading: plain value (not synchronised).
template <class Item, class Summary, std::size_t Base>
class Level {
 public:
  using NodeType = Node<Item, Summary, Base>;
  using Ptr = typename NodeType::Ptr;
  static constexpr std::size_t k_capacity = NodeType::k_capacity;

  explicit Level(std::uint8_t height) : m_height(height) {}

  // Entries [from, to) of `node`, which lies on this level.
  void take(const NodeType& node, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (node.is_leaf()) {
        m_items.push_back(node.item(i));
        continue;
      }
      m_summaries.push_back(node.child_summary(i));
      m_children.push_back(node.child(i));
    }
  }
  void take_all(const NodeType& node) { take(node, 0, node.count); }

  // A node of the level below this one, as one more child.
  void add_child(Ptr child) {
    m_summaries.push_back(child->summary);
    m_children.push_back(std::move(child));
  }

  void add_item(Item item) { m_items.push_back(std::move(item)); }

  std::size_t size() const { return m_height == 0 ? m_items.size() : m_children.size(); }

  // The entries as nodes of at most `k_capacity` entries each, as evenly
  // filled as possible: with more than `k_capacity` entries every node gets
  // at least `Base`.
  std::vector<Ptr> build() {
    std::vector<Ptr> nodes;
    const std::size_t total = size();
    if (total == 0)
      return nodes;
    const std::size_t node_count = (total + k_capacity - 1) / k_capacity;
    nodes.reserve(node_count);
    std::size_t next = 0;
    for (std::size_t n = 0; n < node_count; ++n) {
      const std::size_t entries = total / node_count + (n < total % node_count ? 1 : 0);
      nodes.push_back(make_node(next, next + entries));
      next += entries;
    }
    return nodes;
  }

 private:
  Ptr make_node(std::size_t from, std::size_t to) {
    if (m_height == 0) {
      auto leaf = std::make_shared<LeafNode<Item, Summary, Base>>();
      for (std::size_t i = from; i < to; ++i) {
        leaf->emplace(std::move(m_items[i]));
        leaf->summary.add_summary(Summary(leaf->items()[i - from].summary()));
      }
      return leaf;
    }
    auto inner = std::make_shared<InnerNode<Item, Summary, Base>>();
    inner->height = m_height;
    inner->count = static_cast<std::uint8_t>(to - from);
    for (std::size_t i = from; i < to; ++i) {
      inner->summary.add_summary(m_summaries[i]);
      inner->entries[i - from].summary = std::move(m_summaries[i]);
      inner->entries[i - from].child = std::move(m_children[i]);
    }
    return inner;
  }

  std::uint8_t m_height;
  std::vector<Summary> m_summaries;
  std::vector<Ptr> m_children;
  std::vector<Item> m_items;
};

// A balanced tree over `items` in order; null for no item.
template <class Item, class Summary, std::size_t Base>
typename Node<Item, Summary, Base>::Ptr build(std::vector<Item> items) {
  Level<Item, Summary, Base> leaves(0);
  for (Item& item : items)
    leaves.add_item(std::move(item));
  std::vector<typename Node<Item, Summary, Base>::Ptr> nodes = leaves.build();
  for (std::uint8_t height = 1; nodes.size() > 1; ++height) {
    Level<Item, Summary, Base> level(height);
    for (auto& node : nodes)
      level.add_child(std::move(node));
    nodes = level.build();
  }
  return nodes.empty() ? nullptr : std::move(nodes.front());
}

// A copy of `leaf` with item `index` replaced by `item`; the other items are
// copied.
template <class Item, class Summary, std::size_t Base>
typename Node<Item, Summary, Base>::Ptr with_item_replaced(const Node<Item, Summary, Base>& leaf, std::size_t index,
                                                           Item item) {
  auto copy = std::make_shared<LeafNode<Item, Summary, Base>>();
  for (std::size_t i = 0; i < leaf.count; ++i) {
    if (i == index)
      copy->emplace(std::move(item));
    else
      copy->emplace(leaf.item(i));
    copy->summary.add_summary(Summary(copy->items()[i].summary()));
  }
  return copy;
}

// A copy of the inner node `node` with child `index` replaced by `child`;
// the other children are shared.
template <class Item, class Summary, std::size_t Base>
typename Node<Item, Summary, Base>::Ptr with_child_replaced(const Node<Item, Summary, Base>& node, std::size_t index,
                                                            typename Node<Item, Summary, Base>::Ptr child) {
  const auto& inner = static_cast<const InnerNode<Item, Summary, Base>&>(node);
  auto copy = std::make_shared<InnerNode<Item, Summary, Base>>();
  copy->height = node.height;
  copy->count = node.count;
  for (std::size_t i = 0; i < node.count; ++i) {
    copy->entries[i] = i == index ? typename InnerNode<Item, Summary, Base>::Entry{child->summary, std::move(child)}
                                  : inner.entries[i];
    copy->summary.add_summary(copy->entries[i].summary);
  }
  return copy;
}

// The nodes that joining two subtrees leaves on the level of the taller one:
// one, or two when the entries did not fit in one.
template <class Ptr>
struct Joined {
  Ptr first;
  Ptr second;
};

template <class Item, class Summary, std::size_t Base>
Joined<typename Node<Item, Summary, Base>::Ptr> joined_from(Level<Item, Summary, Base>& level) {
  auto nodes = level.build();
  // At most two capacities' worth of entries reach a level, so two nodes hold them.
  return {std::move(nodes[0]), nodes.size() > 1 ? std::move(nodes[1]) : nullptr};
}

// `right` appended after the last entry of `left`, where `left` is at least
// as tall: descends along the right edge of `left` to the level of `right`
// and merges there, splitting nodes that overflow on the way back up.
template <class Item, class Summary, std::size_t Base>
Joined<typename Node<Item, Summary, Base>::Ptr> join_right(const Node<Item, Summary, Base>& left,
                                                            const typename Node<Item, Summary, Base>::Ptr& right) {
  Level<Item, Summary, Base> level(left.height);
  if (left.height == right->height) {
    level.take_all(left);
    level.take_all(*right);
    return joined_from(level);
  }
  auto below = join_right<Item, Summary, Base>(*left.child(left.count - 1u), right);
  level.take(left, 0, left.count - 1u);
  level.add_child(std::move(below.first));
  if (below.second)
    level.add_child(std::move(below.second));
  return joined_from(level);
}

// `left` inserted before the first entry of `right`, where `right` is taller.
template <class Item, class Summary, std::size_t Base>
Joined<typename Node<Item, Summary, Base>::Ptr> join_left(const typename Node<Item, Summary, Base>::Ptr& left,
                                                           const Node<Item, Summary, Base>& right) {
  Level<Item, Summary, Base> level(right.height);
  if (left->height == right.height) {
    level.take_all(*left);
    level.take_all(right);
    return joined_from(level);
  }
  auto below = join_left<Item, Summary, Base>(left, *right.child(0));
  level.add_child(std::move(below.first));
  if (below.second)
    level.add_child(std::move(below.second));
  level.take(right, 1, right.count);
  return joined_from(level);
}

// The tree of `left`'s items followed by `right`'s. Only the nodes along
// the seam are rebuilt; the cost grows with the difference of the heights.
template <class Item, class Summary, std::size_t Base>
typename Node<Item, Summary, Base>::Ptr concat(typename Node<Item, Summary, Base>::Ptr left,
                                               typename Node<Item, Summary, Base>::Ptr right) {
  if (!left)
    return right;
  if (!right)
    return left;
  auto joined = left->height >= right->height ? join_right<Item, Summary, Base>(*left, right)
                                              : join_left<Item, Summary, Base>(left, *right);
  if (!joined.second)
    return std::move(joined.first);
  Level<Item, Summary, Base> root(static_cast<std::uint8_t>(joined.first->height + 1));
  root.add_child(std::move(joined.first));
  root.add_child(std::move(joined.second));
  return std::move(root.build().front());
}

// The first broken structural rule under `node`, or empty when there is none.
template <class Item, class Summary, std::size_t Base>
std::string invariant_violation(const Node<Item, Summary, Base>& node, bool is_root) {
  using NodeType = Node<Item, Summary, Base>;
  const std::string where = "node of height " + std::to_string(node.height) + " with " +
                            std::to_string(node.count) + " entries: ";
  if (node.count == 0 || node.count > NodeType::k_capacity || (!is_root && node.count < Base))
    return where + "entry count out of bounds";
  Summary sum{};
  for (std::size_t i = 0; i < node.count; ++i) {
    node.add_entry(sum, i);
    if (node.is_leaf())
      continue;
    const NodeType* child = node.child(i).get();
    if (!child || child->height + 1 != node.height)
      return where + "a child is missing or on the wrong level";
    if constexpr (std::equality_comparable<Summary>)
      if (!(child->summary == node.child_summary(i)))
        return where + "a child's cached summary is stale";
    std::string below = invariant_violation(*child, false);
    if (!below.empty())
      return below;
  }
  if constexpr (std::equality_comparable<Summary>)
    if (!(sum == node.summary))
      return where + "the node's summary is not the sum of its entries";
  return {};
}

}  // namespace sum_tree_detail
}  // namespace fendrel

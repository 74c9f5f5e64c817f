// The layout node tree.
#include "fendrel/layout/node_tree.h"

#include <fmt/format.h>

#include "fendrel/util/fatal.h"

namespace fendrel::layout {

NodeContext::~NodeContext() = default;

NodeTree::NodeTree(std::size_t capacity) {
  // Default-construct the first chunks up front so the first frame does not
  // allocate them one by one.
  m_nodes.ensure_size(capacity);
  m_nodes.clear();
  m_parents.reserve(capacity);
  m_contexts.reserve(capacity);
}

void NodeTree::index_out_of_range() { fatal("layout node index out of range"); }

NodeTree::Node& NodeTree::add(FunctionRef<void(NodeStyle&)> write) {
  if (m_nodes.size() >= no_node)
    fatal("layout node tree is full");
  Node& node = m_nodes.grow();
  write(node.style);
  derive_from_style(node);
  node.children.clear();
  m_parents.push_back(no_node);
  m_contexts.push_back(nullptr);
  return node;
}

void NodeTree::derive_from_style(Node& node) {
  const NodeStyle& style = node.style;
  node.parent_use = style.parent_use();
  const Edges<LengthPercentageAuto>& inset = style.inset;
  node.offset_by_insets = style.position == Position::Relative && !(inset.top.is_auto() && inset.right.is_auto() &&
                                                                     inset.bottom.is_auto() && inset.left.is_auto());
  if (!node.parent_use.width && !node.parent_use.height)
    BoxModel::resolve_fixed(style, node.fixed_model);
}

NodeId NodeTree::new_leaf(NodeStyle style) {
  return new_leaf_written([&](NodeStyle& slot) { slot = std::move(style); });
}

NodeId NodeTree::new_leaf_with_context(NodeStyle style, std::unique_ptr<NodeContext> context) {
  return new_leaf_written([&](NodeStyle& slot) { slot = std::move(style); }, std::move(context));
}

NodeId NodeTree::new_leaf_written(FunctionRef<void(NodeStyle&)> write, std::unique_ptr<NodeContext> context) {
  add(write);
  const auto index = static_cast<NodeIndex>(m_nodes.size() - 1);
  if (context) {
    m_contexts[index] = context.get();
    m_owned_contexts.push_back(std::move(context));
  }
  return id_of(index);
}

base::Result<NodeId> NodeTree::new_node(NodeStyle style, std::span<const NodeId> children) {
  return new_node_written([&](NodeStyle& slot) { slot = std::move(style); }, children);
}

base::Result<NodeId> NodeTree::new_node_written(FunctionRef<void(NodeStyle&)> write,
                                                std::span<const NodeId> children) {
  // Children are checked in one pass: each valid child is marked with the
  // slot the new node will take, so a child listed twice finds its own mark
  // (a container with thousands of children would otherwise compare every
  // pair). On an error the marks are taken back and the tree is unchanged.
  if (m_nodes.size() >= no_node)
    fatal("layout node tree is full");
  const auto index = static_cast<NodeIndex>(m_nodes.size());
  auto unmark = [&](std::size_t count) {
    for (std::size_t j = 0; j < count; ++j)
      if (m_parents[children[j].index()] == index)
        m_parents[children[j].index()] = no_node;
  };
  for (std::size_t i = 0; i < children.size(); ++i) {
    NodeId child = children[i];
    if (!contains(child)) {
      unmark(i);
      return base::failure(fmt::format("child {:#x} is not a node of the current tree", child.value()));
    }
    NodeIndex& parent = m_parents[child.index()];
    if (parent == index) {
      unmark(i);
      return base::failure(fmt::format("child {:#x} is listed twice", child.value()));
    }
    if (parent != no_node) {
      unmark(i);
      return base::failure(fmt::format("child {:#x} already has a parent", child.value()));
    }
    parent = index;
  }
  Node& node = add(write);
  node.children.reserve(children.size());
  for (NodeId child : children)
    node.children.push_back(child.index());
  return id_of(index);
}

NodeIndex NodeTree::index_of(NodeId id) const {
  if (!contains(id))
    fatal(fmt::format("layout id {:#x} is not a node of the current layout tree (stale since the last clear?)",
                      id.value()));
  return id.index();
}

void NodeTree::clear() {
  m_owned_contexts.clear();
  m_nodes.clear();
  m_parents.clear();
  m_contexts.clear();
  ++m_generation;
  if (m_generation == 0)
    m_generation = 1;
}

}  // namespace fendrel::layout

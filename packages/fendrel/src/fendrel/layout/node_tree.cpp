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
}

NodeTree::Node& NodeTree::add(NodeStyle style) {
  if (m_nodes.size() >= no_node)
    fatal("layout node tree is full");
  Node& node = m_nodes.grow();
  node.style = std::move(style);
  node.parent_use = node.style.parent_use();
  node.children.clear();
  node.parent = no_node;
  node.context.reset();
  return node;
}

NodeId NodeTree::new_leaf(NodeStyle style) {
  add(std::move(style));
  return id_of(static_cast<NodeIndex>(m_nodes.size() - 1));
}

NodeId NodeTree::new_leaf_with_context(NodeStyle style, std::unique_ptr<NodeContext> context) {
  Node& node = add(std::move(style));
  node.context = std::move(context);
  return id_of(static_cast<NodeIndex>(m_nodes.size() - 1));
}

base::Result<NodeId> NodeTree::new_node(NodeStyle style, std::span<const NodeId> children) {
  for (std::size_t i = 0; i < children.size(); ++i) {
    NodeId child = children[i];
    if (!contains(child))
      return base::failure(fmt::format("child {:#x} is not a node of the current tree", child.value()));
    if (m_nodes[child.index()].parent != no_node)
      return base::failure(fmt::format("child {:#x} already has a parent", child.value()));
    for (std::size_t j = 0; j < i; ++j)
      if (children[j] == child)
        return base::failure(fmt::format("child {:#x} is listed twice", child.value()));
  }
  Node& node = add(std::move(style));
  auto index = static_cast<NodeIndex>(m_nodes.size() - 1);
  node.children.reserve(children.size());
  for (NodeId child : children) {
    node.children.push_back(child.index());
    m_nodes[child.index()].parent = index;
  }
  return id_of(index);
}

bool NodeTree::contains(NodeId id) const { return id.generation() == m_generation && id.index() < m_nodes.size(); }

NodeIndex NodeTree::index_of(NodeId id) const {
  if (!contains(id))
    fatal(fmt::format("layout id {:#x} is not a node of the current layout tree (stale since the last clear?)",
                      id.value()));
  return id.index();
}

void NodeTree::clear() {
  for (std::size_t i = 0; i < m_nodes.size(); ++i)
    m_nodes[i].context.reset();
  m_nodes.clear();
  ++m_generation;
  if (m_generation == 0)
    m_generation = 1;
}

}  // namespace fendrel::layout

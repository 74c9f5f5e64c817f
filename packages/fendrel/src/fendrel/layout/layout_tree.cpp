// The engine's front.
#include "fendrel/layout/layout_tree.h"

namespace fendrel::layout {

void LayoutTree::set_style(NodeId node, NodeStyle style) {
  NodeIndex index = m_tree.index_of(node);
  m_tree.set_style(index, std::move(style));
  m_state.mark_dirty(m_tree, index);
}

void LayoutTree::compute_layout(NodeId root, const AvailableSize& available, Measurer& measurer) {
  NodeIndex index = m_tree.index_of(root);
  m_state.sync(m_tree);
  // Laying out a node that has a parent on its own moves its subtree under
  // the ancestors' remembered layouts.
  m_state.forget_ancestor_layouts(m_tree, index);
  LayoutContext cx{m_tree, m_state, m_scratch, measurer};
  compute_root_layout(cx, index, available);
}

NodeId LayoutTree::root_of(NodeId node) const {
  NodeIndex index = m_tree.index_of(node);
  while (m_tree.parent(index) != no_node)
    index = m_tree.parent(index);
  return m_tree.id_of(index);
}

void LayoutTree::clear() {
  m_tree.clear();
  m_state.clear();
}

}  // namespace fendrel::layout

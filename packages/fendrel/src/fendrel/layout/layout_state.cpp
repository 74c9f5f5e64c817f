// Used values and per-node caches.
#include "fendrel/layout/layout_state.h"

namespace fendrel::layout {

std::optional<LayoutOutput> LayoutCache::find(const LayoutInput& input) const {
  if (input.run_mode == RunMode::PerformLayout) {
    if (m_layout && m_layout->input == input)
      return m_layout->output;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < m_size_count; ++i)
    if (m_sizes[i].input == input)
      return m_sizes[i].output;
  // A full layout for the same request answers a size question too.
  if (m_layout) {
    LayoutInput as_layout = input;
    as_layout.run_mode = RunMode::PerformLayout;
    if (m_layout->input == as_layout)
      return m_layout->output;
  }
  return std::nullopt;
}

void LayoutCache::store(const LayoutInput& input, const LayoutOutput& output) {
  if (input.run_mode == RunMode::PerformLayout) {
    m_layout = Entry{input, output};
    return;
  }
  m_sizes[m_next] = Entry{input, output};
  m_next = static_cast<std::uint8_t>((m_next + 1) % size_entries);
  if (m_size_count < size_entries)
    ++m_size_count;
}

void LayoutCache::clear() {
  m_size_count = 0;
  m_next = 0;
  m_layout.reset();
}

void LayoutState::sync(const NodeTree& tree) {
  std::size_t old_size = m_nodes.size();
  m_nodes.ensure_size(tree.size());
  for (std::size_t i = old_size; i < tree.size(); ++i) {
    m_nodes[i].layout = NodeLayout{};
    m_nodes[i].cache.clear();
  }
}

void LayoutState::mark_dirty(const NodeTree& tree, NodeIndex index) {
  sync(tree);
  for (NodeIndex at = index; at != no_node; at = tree.parent(at))
    m_nodes[at].cache.clear();
}

void LayoutState::forget_ancestor_layouts(const NodeTree& tree, NodeIndex index) {
  for (NodeIndex at = tree.parent(index); at != no_node; at = tree.parent(at))
    m_nodes[at].cache.forget_layout();
}

void LayoutState::clear() { m_nodes.clear(); }

}  // namespace fendrel::layout

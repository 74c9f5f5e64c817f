// The tab order of a frame.
#include "fendrel/tab_stop/tab_stop_map.h"

#include <algorithm>
#include <string>

#include "fendrel/util/fatal.h"

namespace fendrel {

// Keeps the focus handles of a frame sorted in tab order and finds the next or previous tab stop
// from a focused one, wrapping at the ends. Every insert and group step is appended to one log,
// and a node carries the index of its own step, which is how a search result becomes a handle
// again. Nodes sort by path, the tab indices of the open groups followed by the handle's own: {1,
// 5} comes before {2}, and {1} before {1, 5}. Equal paths fall back to insertion order, so no two
// steps share a key.
bool TabStopOrder::operator()(const TabStopNode& a, const TabStopNode& b) const {
  const std::size_t common = std::min(a.path.size(), b.path.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a.path[i] != b.path[i])
      return a.path[i] < b.path[i];
  }
  if (a.path.size() != b.path.size())
    return a.path.size() < b.path.size();
  return a.insertion_index < b.insertion_index;
}

void TabStopMap::insert(const FocusHandle& handle) {
  m_operations.emplace_back(TabStopInsert{handle});
  TabStopNode node;
  node.path = m_group_path;
  node.path.push_back(handle.tab_index());
  // The step is already in the log, so its index is the size less one; the first step gets 0.
  node.insertion_index = m_operations.size() - 1;
  node.is_tab_stop = handle.tab_stop();
  // This copy must come before the move below, which empties the node's path.
  m_nodes_by_focus.insert_or_assign(handle.id(), node);
  m_ordered_nodes.insert_or_assign(std::move(node), std::monostate{});
}

void TabStopMap::begin_group(std::int64_t tab_index) {
  m_operations.emplace_back(TabStopBeginGroup{tab_index});
  m_group_path.push_back(tab_index);
}

void TabStopMap::end_group() {
  m_operations.emplace_back(TabStopEndGroup{});
  // An unmatched end is still logged, but popping an empty path would be undefined behaviour.
  if (!m_group_path.empty())
    m_group_path.pop_back();
}

// Steps are logged afresh, so nodes get indices in this map, and their paths start inside whatever
// groups are open here.
void TabStopMap::replay(std::span<const TabStopOperation> operations) {
  // The run may be this map's own steps: copy it before appending.
  const std::vector<TabStopOperation> run(operations.begin(), operations.end());
  for (const TabStopOperation& operation : run) {
    if (const auto* insertion = std::get_if<TabStopInsert>(&operation))
      insert(insertion->handle);
    else if (const auto* group = std::get_if<TabStopBeginGroup>(&operation))
      begin_group(group->tab_index);
    else
      end_group();
  }
}

// Nodes hold indices into the log, so they have to go together with it.
void TabStopMap::clear() {
  m_group_path.clear();
  m_operations.clear();
  m_nodes_by_focus.clear();
  m_ordered_nodes.clear();
}

std::optional<TabStopNode> TabStopMap::next_inner(const TabStopNode& node) const {
  auto it = m_ordered_nodes.lower_bound(node);
  if (it == m_ordered_nodes.end())
    return std::nullopt;
  // The search starts past the node itself, which `lower_bound` finds when it is present.
  for (++it; it != m_ordered_nodes.end(); ++it) {
    if (it->first.is_tab_stop)
      return it->first;
  }
  return std::nullopt;
}

std::optional<TabStopNode> TabStopMap::prev_inner(const TabStopNode& node) const {
  auto it = m_ordered_nodes.lower_bound(node);
  while (it != m_ordered_nodes.begin()) {
    --it;
    if (it->first.is_tab_stop)
      return it->first;
  }
  return std::nullopt;
}

std::size_t TabStopMap::tab_stop_count() const {
  std::size_t count = 0;
  for (const auto& [node, _] : m_ordered_nodes)
    count += node.is_tab_stop ? 1 : 0;
  return count;
}

// With no focus, an unknown one or no later stop, the search wraps to the first tab stop; a lone
// stop therefore yields itself.
std::optional<FocusHandle> TabStopMap::next(std::optional<FocusId> focused) const {
  if (focused) {
    if (auto found = m_nodes_by_focus.find(*focused); found != m_nodes_by_focus.end()) {
      if (std::optional<TabStopNode> after = next_inner(found->second))
        return focus_handle_for_order(after->insertion_index);
    }
  }
  if (m_ordered_nodes.empty())
    return std::nullopt;
  const TabStopNode& first = m_ordered_nodes.begin()->first;
  if (first.is_tab_stop)
    return focus_handle_for_order(first.insertion_index);
  std::optional<TabStopNode> after = next_inner(first);
  return after ? focus_handle_for_order(after->insertion_index) : std::nullopt;
}

std::optional<FocusHandle> TabStopMap::prev(std::optional<FocusId> focused) const {
  if (focused) {
    if (auto found = m_nodes_by_focus.find(*focused); found != m_nodes_by_focus.end()) {
      if (std::optional<TabStopNode> before = prev_inner(found->second))
        return focus_handle_for_order(before->insertion_index);
    }
  }
  if (m_ordered_nodes.empty())
    return std::nullopt;
  // The map is not empty here, so stepping back from the end is valid.
  const TabStopNode& last = std::prev(m_ordered_nodes.end())->first;
  if (last.is_tab_stop)
    return focus_handle_for_order(last.insertion_index);
  std::optional<TabStopNode> before = prev_inner(last);
  return before ? focus_handle_for_order(before->insertion_index) : std::nullopt;
}

std::optional<FocusHandle> TabStopMap::focus_handle_for_order(std::uint64_t insertion_index) const {
  if (insertion_index >= m_operations.size())
    fatal("tab stop order " + std::to_string(insertion_index) + " names no recorded step");
  if (const auto* insertion = std::get_if<TabStopInsert>(&m_operations[insertion_index]))
    return insertion->handle;
  // Group steps carry no handle.
  return std::nullopt;
}

}  // namespace fendrel

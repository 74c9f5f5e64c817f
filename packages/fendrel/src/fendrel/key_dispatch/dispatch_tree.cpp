// The dispatch tree.
#include "fendrel/key_dispatch/dispatch_tree.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "fendrel/action/action.h"
#include "fendrel/util/fatal.h"

namespace fendrel {

// Builds a tree of nodes in one flat vector while elements are opened and closed, and answers
// lookups by walking parent links upwards. push_node appends and opens a node, the setters and
// listener methods write to the innermost open one, and pop_node closes it without removing it
// from the vector. The context and view stacks follow the node stack, and two maps lead from a
// focus or view id to a node that recorded it. A parent is appended before its children, so its id
// is the smaller one; reuse_subtree relies on that order.
void DispatchTree::check_node(DispatchNodeId id, const char* operation) const {
  if (id >= m_nodes.size())
    fatal(fmt::format("{}: dispatch node {} is not in the tree ({} nodes)", operation, id, m_nodes.size()));
}

// The reference points into m_nodes, so a later push_node may leave it dangling; use it before
// opening another node.
DispatchNode& DispatchTree::active(const char* operation) {
  if (m_node_stack.empty())
    fatal(fmt::format("{}: no dispatch node is open", operation));
  return m_nodes[m_node_stack.back()];
}

const DispatchNode& DispatchTree::node(DispatchNodeId id) const {
  check_node(id, "DispatchTree::node");
  return m_nodes[id];
}

DispatchNodeId DispatchTree::push_node() {
  // Read before the new id goes on the stack, otherwise the node would become its own parent and
  // the upward walks would never end.
  std::optional<DispatchNodeId> parent = active_node();
  const DispatchNodeId id = m_nodes.size();
  // Made in place: a node is several empty lists, and every element opens one.
  m_nodes.emplace_back().parent = parent;
  m_node_stack.push_back(id);
  return id;
}

void DispatchTree::pop_node() {
  const DispatchNode& node = active("DispatchTree::pop_node");
  // The context and view were pushed when they were recorded on the node, so closing it takes them
  // off again. The node stays in m_nodes and its id remains usable.
  if (node.context && !m_context_stack.empty())
    m_context_stack.pop_back();
  if (node.view_id && !m_view_stack.empty())
    m_view_stack.pop_back();
  m_node_stack.pop_back();
}

void DispatchTree::set_active_node(DispatchNodeId id) {
  check_node(id, "DispatchTree::set_active_node");
  const std::optional<DispatchNodeId> parent = m_nodes[id].parent;
  // Closes nodes until the wanted parent is innermost. A root has no parent, which equals no id on
  // the stack, so for a root the whole stack is closed.
  while (!m_node_stack.empty() && m_node_stack.back() != parent)
    pop_node();
  const bool parent_open = m_node_stack.empty() ? !parent.has_value() : m_node_stack.back() == parent;
  if (parent_open) {
    const DispatchNode& node = m_nodes[id];
    m_node_stack.push_back(id);
    if (node.view_id)
      m_view_stack.push_back(*node.view_id);
    if (node.context)
      m_context_stack.push_back(*node.context);
    return;
  }
  // The parent is not open: rebuild the whole path from the root.
  for (std::optional<DispatchNodeId> current = id; current; current = m_nodes[*current].parent) {
    // Reached only with an empty node stack, so entries go in target first and are reversed below.
    // With 0, 1, 3 open and target 5 on the path 0, 2, 5, the loop above closes all three, this
    // one pushes 5, 2, 0, and the reversal gives 0, 2, 5.
    const DispatchNode& node = m_nodes[*current];
    if (node.context)
      m_context_stack.push_back(*node.context);
    if (node.view_id)
      m_view_stack.push_back(*node.view_id);
    m_node_stack.push_back(*current);
  }
  std::reverse(m_node_stack.begin(), m_node_stack.end());
  std::reverse(m_context_stack.begin(), m_context_stack.end());
  std::reverse(m_view_stack.begin(), m_view_stack.end());
}

void DispatchTree::set_key_context(KeyContext context) {
  // The node takes a copy and the stack takes the original, so the copy has to come first.
  active("DispatchTree::set_key_context").context = context;
  m_context_stack.push_back(std::move(context));
}

namespace {

// Sets `map[key]`, taking the node for a new entry from `spare` when it has
// one.
template <class Map>
void assign_reusing(Map& map, std::vector<typename Map::node_type>& spare, const typename Map::key_type& key,
                    typename Map::mapped_type value) {
  // An id already in the map is pointed at the newer node, so the latest claim wins.
  if (auto found = map.find(key); found != map.end()) {
    found->second = value;
    return;
  }
  if (spare.empty()) {
    map.emplace(key, value);
    return;
  }
  typename Map::node_type node = std::move(spare.back());
  spare.pop_back();
  // The key can be changed because the handle belongs to no map at this point. The lookup above
  // found the key absent, so the insert cannot be refused as a duplicate.
  node.key() = key;
  node.mapped() = value;
  map.insert(std::move(node));
}

// Empties `map`, moving its nodes to `spare`.
template <class Map>
void clear_keeping_nodes(Map& map, std::vector<typename Map::node_type>& spare) {
  // extract hands over the map's own allocation, which assign_reusing later fills with a new key
  // and value.
  while (!map.empty())
    spare.push_back(map.extract(map.begin()));
}

}  // namespace

void DispatchTree::set_focus_id(FocusId focus) {
  active("DispatchTree::set_focus_id").focus_id = focus;
  assign_reusing(m_focus_nodes, m_spare_focus_nodes, focus, m_node_stack.back());
}

void DispatchTree::hold_focus_id(FocusId focus) {
  active("DispatchTree::hold_focus_id").held_focus_id = focus;
  assign_reusing(m_focus_nodes, m_spare_focus_nodes, focus, m_node_stack.back());
}

void DispatchTree::set_view_id(EntityId view) {
  DispatchNode& node = active("DispatchTree::set_view_id");
  // Within the same view nothing is recorded, so node_for_view keeps naming the outer node. This
  // node's view_id stays unset, and pop_node then leaves the view stack alone.
  if (!m_view_stack.empty() && m_view_stack.back() == view)
    return;
  node.view_id = view;
  assign_reusing(m_view_nodes, m_spare_view_nodes, view, m_node_stack.back());
  m_view_stack.push_back(view);
}

void DispatchTree::on_key_event(KeyListener listener) {
  active("DispatchTree::on_key_event").key_listeners.push_back(std::move(listener));
}

void DispatchTree::on_modifiers_changed(ModifiersChangedListener listener) {
  active("DispatchTree::on_modifiers_changed").modifiers_changed_listeners.push_back(std::move(listener));
}

void DispatchTree::on_action(TypeId action_type, ActionListener listener) {
  active("DispatchTree::on_action").action_listeners.push_back({action_type, std::move(listener)});
}

std::vector<DispatchNodeId> DispatchTree::dispatch_path(DispatchNodeId target) const {
  std::vector<DispatchNodeId> path{target};
  // The bounds test lets an unknown target come back alone instead of being used as an index.
  for (DispatchNodeId current = target; current < m_nodes.size() && m_nodes[current].parent;) {
    current = *m_nodes[current].parent;
    path.push_back(current);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<FocusId> DispatchTree::focus_path(FocusId focus) const {
  std::vector<FocusId> path;
  auto found = m_focus_nodes.find(focus);
  if (found == m_focus_nodes.end())
    return path;
  // Looks at focus_id alone: a node that merely holds a focus id adds nothing to the path, even
  // when the map led to it.
  for (std::optional<DispatchNodeId> current = found->second; current; current = m_nodes[*current].parent) {
    if (m_nodes[*current].focus_id)
      path.push_back(*m_nodes[*current].focus_id);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

bool DispatchTree::focus_contains(FocusId parent, FocusId child) const {
  // Decided before the maps are consulted, so an id contains itself even when no node recorded it.
  if (parent == child)
    return true;
  auto parent_node = m_focus_nodes.find(parent);
  auto child_node = m_focus_nodes.find(child);
  if (parent_node == m_focus_nodes.end() || child_node == m_focus_nodes.end())
    return false;
  for (std::optional<DispatchNodeId> current = child_node->second; current; current = m_nodes[*current].parent) {
    // Compares nodes, not focus ids: if several nodes recorded the parent's id, the one in the map
    // decides.
    if (*current == parent_node->second)
      return true;
  }
  return false;
}

std::optional<DispatchNodeId> DispatchTree::node_for_focus(FocusId focus) const {
  auto found = m_focus_nodes.find(focus);
  return found == m_focus_nodes.end() ? std::nullopt : std::optional(found->second);
}

std::optional<DispatchNodeId> DispatchTree::node_for_view(EntityId view) const {
  auto found = m_view_nodes.find(view);
  return found == m_view_nodes.end() ? std::nullopt : std::optional(found->second);
}

bool DispatchTree::is_action_available(const Action& action, DispatchNodeId target) const {
  check_node(target, "DispatchTree::is_action_available");
  const TypeId type = action.type_id();
  for (DispatchNodeId id : dispatch_path(target)) {
    for (const DispatchActionListener& listener : m_nodes[id].action_listeners) {
      if (listener.action_type == type)
        return true;
    }
  }
  return false;
}

std::vector<KeyContext> DispatchTree::context_stack_of(const std::vector<DispatchNodeId>& path) const {
  std::vector<KeyContext> contexts;
  for (DispatchNodeId id : path) {
    check_node(id, "DispatchTree::context_stack_of");
    if (m_nodes[id].context)
      contexts.push_back(*m_nodes[id].context);
  }
  return contexts;
}

SubtreeReuse DispatchTree::reuse_subtree(std::size_t start, std::size_t end, DispatchTree& source,
                                         std::optional<FocusId> focus) {
  SubtreeReuse reuse;
  reuse.previous_start = start;
  reuse.previous_end = end;
  reuse.new_start = m_nodes.size();
  // The sizes are unsigned, so a start beyond the end would wrap to a huge count without this
  // test.
  const std::size_t count = end > start ? end - start : 0;
  reuse.new_end = reuse.new_start + count;
  std::vector<DispatchNodeId> open;
  const std::size_t stop = std::min(end, source.m_nodes.size());
  for (std::size_t id = start; id < stop; ++id) {
    // The reference survives push_node because that grows this tree's vector and not the source's;
    // source must therefore be a different tree.
    DispatchNode& previous = source.m_nodes[id];
    // The open list holds source ids in step with the nodes opened here. Take 3 (parent 1), 4 and
    // 5 (parent 3) and 6 (parent 1), copied into a tree of 10 nodes: 3 becomes 10, and 4 and 5
    // become 11 and 12 under it. At 6 nothing matches, the list runs empty, and 13 hangs off the
    // node that was active at the call.
    while (!open.empty() && previous.parent != open.back()) {
      open.pop_back();
      pop_node();
    }
    open.push_back(id);
    if (focus && (previous.focus_id == focus || previous.held_focus_id == focus))
      reuse.contains_focus = true;
    push_node();
    // Goes through the setters instead of copying the fields, so that this tree's stacks and maps
    // learn of the node too.
    if (previous.context)
      set_key_context(*previous.context);
    if (previous.held_focus_id)
      hold_focus_id(*previous.held_focus_id);
    if (previous.focus_id)
      set_focus_id(*previous.focus_id);
    if (previous.view_id)
      set_view_id(*previous.view_id);
    DispatchNode& node = m_nodes[m_node_stack.back()];
    node.key_listeners = std::move(previous.key_listeners);
    node.action_listeners = std::move(previous.action_listeners);
    node.modifiers_changed_listeners = std::move(previous.modifiers_changed_listeners);
    // A moved-from vector is valid but its contents are unspecified, so clearing is what
    // guarantees empty lists.
    previous.key_listeners.clear();
    previous.action_listeners.clear();
    previous.modifiers_changed_listeners.clear();
  }
  for (; !open.empty(); open.pop_back())
    pop_node();
  return reuse;
}

void DispatchTree::truncate(std::size_t index) {
  if (index > m_nodes.size())
    fatal(fmt::format("DispatchTree::truncate: index {} is beyond the {} nodes", index, m_nodes.size()));
  // An entry that names a dropped node goes back to the last kept node that
  // recorded the same id, if one did: a rolled-back attempt must not take
  // the focus (and so key dispatch) away from an element drawn before it.
  auto restore = [&](auto& map, auto member) {
    for (auto entry = map.begin(); entry != map.end();) {
      if (entry->second < index) {
        ++entry;
        continue;
      }
      std::optional<DispatchNodeId> kept;
      // Searches downwards to find the latest kept claim. If nodes 1 and 3 both recorded a focus
      // id and the tree is cut at 2, the entry moves from 3 back to 1.
      for (std::size_t id = index; id-- > 0;) {
        bool holds = m_nodes[id].*member == entry->first;
        // A focus entry may also stem from hold_focus_id. The compile-time test keeps this
        // comparison out of the version made for views.
        if constexpr (std::is_same_v<decltype(member), decltype(&DispatchNode::focus_id)>)
          holds = holds || m_nodes[id].held_focus_id == entry->first;
        if (holds) {
          kept = id;
          break;
        }
      }
      if (kept) {
        entry->second = *kept;
        ++entry;
      } else {
        entry = map.erase(entry);
      }
    }
  };
  if (index < m_nodes.size()) {
    restore(m_focus_nodes, &DispatchNode::focus_id);
    restore(m_view_nodes, &DispatchNode::view_id);
  }
  // Shrinks only, given the check at the top. The three stacks are not touched, so nodes to be
  // dropped need to be closed beforehand.
  m_nodes.resize(index);
}

void DispatchTree::clear() {
  m_node_stack.clear();
  m_context_stack.clear();
  m_view_stack.clear();
  // The vector keeps its capacity, but the lists inside each node are freed with it.
  m_nodes.clear();
  clear_keeping_nodes(m_focus_nodes, m_spare_focus_nodes);
  clear_keeping_nodes(m_view_nodes, m_spare_view_nodes);
}

}  // namespace fendrel

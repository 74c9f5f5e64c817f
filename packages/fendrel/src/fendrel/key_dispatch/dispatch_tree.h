// The per-frame tree of dispatch nodes: one node per element prepainted in a
// frame, nested as the elements are, each carrying the element's key and
// action listeners, key context, focus id and view id. Key and action
// dispatch walk it; the frame pipeline records view ownership in it so that
// a notified view finds the views around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "fendrel/entity/entity_id.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/util/type_id.h"
#include "fendrel/window/focus_id.h"

namespace fendrel {

class Window;
class App;
class Action;

// Which way an event travels: from the target outwards (or front to back),
// or from the root inwards (or back to front). Plain value.
enum class DispatchPhase : std::uint8_t { Bubble = 0, Capture = 1 };

// The index of a node in the tree that issued it. Plain value.
using DispatchNodeId = std::size_t;

// Gets the event's type (which the listener compares with its own), the
// event, the phase, the window and the application.
using KeyListener = std::shared_ptr<const std::function<void(TypeId, const void*, DispatchPhase, Window&, App&)>>;
using ModifiersChangedListener =
    std::shared_ptr<const std::function<void(const ModifiersChangedEvent&, Window&, App&)>>;
using ActionListener = std::shared_ptr<const std::function<void(const Action&, DispatchPhase, Window&, App&)>>;

// Plain value (its listeners are shared).
struct DispatchActionListener {
  TypeId action_type;
  ActionListener listener;
};

// Plain value.
struct DispatchNode {
  std::vector<KeyListener> key_listeners;
  std::vector<DispatchActionListener> action_listeners;
  std::vector<ModifiersChangedListener> modifiers_changed_listeners;
  std::optional<KeyContext> context;
  std::optional<FocusId> focus_id;
  // Focus dispatched here while no node inside sets it (`hold_focus_id`).
  std::optional<FocusId> held_focus_id;
  std::optional<EntityId> view_id;
  std::optional<DispatchNodeId> parent;
};

// What `DispatchTree::reuse_subtree` did: the source's node range, where the
// nodes went in this tree, and whether one of them holds the given focus.
// Plain value.
struct SubtreeReuse {
  std::size_t previous_start = 0;
  std::size_t previous_end = 0;
  std::size_t new_start = 0;
  std::size_t new_end = 0;
  bool contains_focus = false;
};

// Threading: main-thread-only, owned by one frame.
class DispatchTree {
 public:
  DispatchTree() = default;

  // Opens a node under the active node and makes it active.
  DispatchNodeId push_node();
  // Closes the active node. Fatal with no node open.
  void pop_node();
  // Makes an existing node active again with its whole path open. Fatal for
  // an id that the tree did not issue.
  void set_active_node(DispatchNodeId node);
  // Recorded on the active node; each is fatal with no node open.
  void set_key_context(KeyContext context);
  void set_focus_id(FocusId focus);
  // Dispatches `focus` to the active node without making it the node's own
  // focus: a node opened later that sets it takes it over.
  void hold_focus_id(FocusId focus);
  // Records the view unless the innermost recorded view is already it.
  void set_view_id(EntityId view);
  void on_key_event(KeyListener listener);
  void on_modifiers_changed(ModifiersChangedListener listener);
  void on_action(TypeId action_type, ActionListener listener);

  // Root first, target last; an id the tree did not issue is its own path.
  std::vector<DispatchNodeId> dispatch_path(DispatchNodeId target) const;
  // The focus ids on the way from the root to the focus id's node.
  std::vector<FocusId> focus_path(FocusId focus) const;
  bool focus_contains(FocusId parent, FocusId child) const;
  std::optional<DispatchNodeId> node_for_focus(FocusId focus) const;
  std::optional<DispatchNodeId> node_for_view(EntityId view) const;
  // Whether a node on the target's path listens for the action's type.
  // Fatal for an id the tree did not issue.
  bool is_action_available(const Action& action, DispatchNodeId target) const;
  // The contexts of the path's nodes that have one, root first.
  std::vector<KeyContext> context_stack_of(const std::vector<DispatchNodeId>& path) const;

  // Rebuilds the nodes [start, end) of `source` (the last frame's tree) under
  // the active node, keeping their nesting, contexts, focus and view ids,
  // and moves their listeners over (the source's lists are left empty).
  // Nodes whose parents lie outside the range hang off the active node.
  SubtreeReuse reuse_subtree(std::size_t start, std::size_t end, DispatchTree& source,
                             std::optional<FocusId> focus);

  // Drops the nodes from `index` on (fatal beyond the node count). A focus
  // or view id leaves its map only when the entry names a dropped node, so
  // a kept node that recorded the same id keeps it.
  void truncate(std::size_t index);
  // Empties the tree, keeping its storage.
  void clear();

  // Fatal for an id the tree did not issue.
  const DispatchNode& node(DispatchNodeId id) const;
  std::size_t len() const { return m_nodes.size(); }
  std::optional<DispatchNodeId> active_node() const {
    return m_node_stack.empty() ? std::nullopt : std::optional(m_node_stack.back());
  }
  const std::vector<DispatchNodeId>& node_stack() const { return m_node_stack; }
  const std::vector<KeyContext>& context_stack() const { return m_context_stack; }
  const std::vector<EntityId>& view_stack() const { return m_view_stack; }

 private:
  DispatchNode& active(const char* operation);
  void check_node(DispatchNodeId id, const char* operation) const;

  std::vector<DispatchNodeId> m_node_stack;
  std::vector<KeyContext> m_context_stack;
  std::vector<EntityId> m_view_stack;
  std::vector<DispatchNode> m_nodes;
  std::unordered_map<FocusId, DispatchNodeId> m_focus_nodes;
  std::unordered_map<EntityId, DispatchNodeId> m_view_nodes;
  // Map nodes kept by clear() for the next frame's entries, so a tree rebuilt
  // every frame stops allocating once warm.
  std::vector<decltype(m_focus_nodes)::node_type> m_spare_focus_nodes;
  std::vector<decltype(m_view_nodes)::node_type> m_spare_view_nodes;
};

}  // namespace fendrel

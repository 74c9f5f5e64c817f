// The accessibility state of a window: the per-frame builder, its repairs at
// the end of a frame, and the debug capture.
#include "fendrel/a11y/a11y.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <string_view>

#include <fmt/format.h>

#include "fendrel/util/log.h"

namespace fendrel {

// Gathers the accessibility nodes of one frame into a tree update, along with the focus, bounds
// and action handlers that go with them. `start_frame` decides whether the frame is built and
// opens the root; nodes are then pushed and popped and claim focus while open; `finish_frame`
// closes what is left, settles the focus, strips unknown children and returns the update. The
// builder's id and node stacks move in step, and a set of seen ids admits each id once. Author ids
// outlive the frame, so `current_node` can follow a node whose id has changed.
std::string a11y_node_text(A11yNodeId id) { return fmt::format("#{}", id); }

std::string_view a11y_action_name(A11yAction action) {
  // Indexed by the enum's value, so the names must keep the order of `A11yAction`. A name too many
  // fails to compile, but one too few leaves an empty name at the end.
  static constexpr std::array<std::string_view, k_a11y_action_count> k_names{
      "Click",         "Focus",          "Blur",
      "Collapse",      "Expand",         "CustomAction",
      "Decrement",     "Increment",      "HideTooltip",
      "ShowTooltip",   "ReplaceSelectedText", "ScrollDown",
      "ScrollLeft",    "ScrollRight",    "ScrollUp",
      "ScrollIntoView", "ScrollToPoint", "SetScrollOffset",
      "SetTextSelection", "SetSequentialFocusNavigationStartingPoint", "SetValue",
      "ShowContextMenu"};
  const auto index = static_cast<std::size_t>(action);
  return index < k_names.size() ? k_names[index] : std::string_view("Unknown");
}

// A linear search. The pointer leads into `nodes`, so it holds only until that vector changes or
// goes away.
const A11yNode* A11yTreeUpdate::find(A11yNodeId id) const {
  for (const auto& [node_id, node] : nodes)
    if (node_id == id)
      return &node;
  return nullptr;
}

std::string focus_id_debug_text(FocusId id) { return fmt::format("FocusId({}v{})", id.index, id.version); }

A11yTreeUpdate initial_a11y_tree(const std::optional<SharedString>& title) {
  A11yNode root(A11yRole::Window);
  if (title)
    root.label = title->str();
  A11yTreeUpdate update;
  update.nodes.emplace_back(k_a11y_root_id, std::move(root));
  update.tree = A11yTreeInfo{};
  // Focus has to name a node of the tree, and the root is the only one here.
  update.focus = k_a11y_root_id;
  return update;
}

// ---------------------------------------------------------------------------
// Builder

A11yNodeBuilder::A11yNodeBuilder() {
  m_id_stack.reserve(16);
  m_node_stack.reserve(16);
}

// Refuses an id already used this frame and then leaves both stacks alone. The caller must pop
// only after a true result: a pop after a refusal would close the parent instead. The parent
// learns of the child here, before the child is finished.
bool A11yNodeBuilder::push(A11yNodeId id, A11yNode node) {
  if (!m_seen.insert(id).second)
    return false;
  if (!m_node_stack.empty())
    m_node_stack.back().push_child(id);
  m_id_stack.push_back(id);
  m_node_stack.push_back(std::move(node));
  return true;
}

// Does nothing on empty stacks. Nodes are finished when closed, so children land in `m_finished`
// ahead of their parent and the root comes last.
void A11yNodeBuilder::pop() {
  std::optional<A11yNodeId> id;
  std::optional<A11yNode> node;
  if (!m_id_stack.empty()) {
    id = m_id_stack.back();
    m_id_stack.pop_back();
  }
  if (!m_node_stack.empty()) {
    node.emplace(std::move(m_node_stack.back()));
    m_node_stack.pop_back();
  }
  if (id && node)
    m_finished.emplace_back(*id, std::move(*node));
}

// Expects `ids` to hold the id of every node in the update. With nodes 1 and 4 present, a child
// list of 4 and 9 becomes just 4, and the order of the children kept does not change.
void A11yNodeBuilder::repair_tree_update(A11yTreeUpdate& update, const A11yNodeIdSet& ids) {
  for (auto& [id, node] : update.nodes) {
    if (!node.children || node.children->empty())
      continue;
    std::vector<A11yNodeId>& children = *node.children;
    std::size_t missing = 0;
    for (A11yNodeId child : children)
      missing += ids.contains(child) ? 0 : 1;
    if (missing == 0)
      continue;
    log_error(k_a11y_log_target,
              "a11y: Node {} references {} children not present in the tree. Stripping invalid child references.",
              a11y_node_text(id), missing);
    std::erase_if(children, [&](A11yNodeId child) { return !ids.contains(child); });
  }
}

// ---------------------------------------------------------------------------
// Debug capture

namespace {

// "2026-12-17T14:03:09.125+01:00": local time, milliseconds, numeric offset.
std::string local_rfc3339_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  const long offset_minutes = local.tm_gmtoff / 60;
  const char sign = offset_minutes < 0 ? '-' : '+';
  // Sign and size are split so that hours and minutes both print as positive numbers: an offset of
  // -210 minutes gives '-', 210 / 60 = 3 and 210 % 60 = 30, so "-03:30".
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{}{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis < 0 ? millis + 1000 : millis,
                     sign, magnitude / 60, magnitude % 60);
}

}  // namespace

// Copies the update, which the caller still returns. The focus and active descendant are the
// builder's own claims and may be empty even where the update's focus fell back to the root. The
// counter counts captures, so frames that were not built leave no gap.
void A11yDebug::capture(const A11yTreeUpdate& update, std::optional<A11yNodeId> builder_focus,
                        std::optional<A11yNodeId> builder_active_descendant,
                        const std::optional<SharedString>& title, const A11yFrameStats& stats) {
  last_update = update;
  focus = builder_focus;
  active_descendant = builder_active_descendant;
  ++frame_counter;
  last_frame = CapturedFrame{local_rfc3339_now(),  title,
                             frame_counter,        update.nodes.size(),
                             stats.tab_stop_count, stats.viewport_width,
                             stats.viewport_height, stats.scale_factor};
}

// ---------------------------------------------------------------------------
// The window's state

A11y::A11y(bool disabled, std::optional<SharedString> title) : m_title(std::move(title)), m_disabled(disabled) {}

bool A11y::start_frame() {
  // Read once and kept for the frame, so a change of `m_active` halfway cannot leave a tree begun
  // but not closed.
  m_active_this_frame = !m_disabled && m_active->load();
  if (m_active_this_frame)
    begin_frame();
  return m_active_this_frame;
}

std::optional<A11yTreeUpdate> A11y::finish_frame(const A11yFrameStats& stats) {
  const bool built = m_active_this_frame;
  // The flag is read anew, after saving whether this frame was built. If it was turned on midway
  // there is no tree to return; if turned off midway, `end_frame` still runs to empty the stacks
  // and take the debug capture, but its update is dropped.
  m_active_this_frame = !m_disabled && m_active->load();
  if (!built)
    return std::nullopt;
  A11yTreeUpdate update = end_frame(stats);
  if (!m_active_this_frame)
    return std::nullopt;
  return update;
}

// Clears the last built frame's data only now, so its bounds, focus ids and handlers can still be
// looked up between frames.
void A11y::begin_frame() {
  m_focusable.clear();
  m_bounds.clear();
  m_actions.clear();
  m_builder.m_finished.clear();
  m_builder.m_id_stack.clear();
  m_builder.m_node_stack.clear();
  m_builder.m_seen.clear();
  A11yNode root(A11yRole::Window);
  if (m_title)
    root.label = m_title->str();
  // The root goes onto the stacks directly and not through `push`, so `m_seen` does not hold it.
  // That is why the checks elsewhere compare with `k_a11y_root_id` separately.
  m_builder.m_id_stack.push_back(k_a11y_root_id);
  m_builder.m_node_stack.push_back(std::move(root));
  m_builder.m_focus.reset();
  m_builder.m_active_descendant.reset();
}

// The node has to be pushed before it claims focus, and its `FocusId` registered if a missing node
// is to be noted. An id with no node leaves an earlier claim in place.
void A11y::set_focus(A11yNodeId id) {
  const auto focusable = m_focusable.find(id);
  if (focusable == m_focusable.end())
    log_warn(k_a11y_log_target, "a11y: set_focus called for a node that was not registered with set_focusable ({})",
             a11y_node_text(id));
  if (id == k_a11y_root_id || m_builder.m_seen.contains(id)) {
    // A node claimed for the very focus just found without one (a panel
    // holding its content's focus) keeps that note from repeating each frame.
    if (focusable == m_focusable.end() || m_last_unexposed_focus != focusable->second)
      m_last_unexposed_focus.reset();
    if (m_builder.m_focus)
      log_warn(k_a11y_log_target, "a11y: set_focus called more than once in a single frame; using last-wins ({})",
               a11y_node_text(id));
    m_builder.m_focus = id;
    return;
  }
  if (focusable != m_focusable.end())
    note_unexposed_focus(focusable->second, "it has an id but no role");
}

// Logs once while the same focus stays unexposed, not on every frame. Another focus, or the reset
// in `set_focus`, allows a new note.
void A11y::note_unexposed_focus(FocusId focus, std::string_view reason) {
  if (m_last_unexposed_focus == focus)
    return;
  m_last_unexposed_focus = focus;
  log_info(k_a11y_log_target,
           "a11y: focused element ({}) has no accessibility node ({}); assistive technology will announce the whole "
           "window instead. Give it both an `.id(...)` and a `.role(...)` to expose it.",
           focus_id_debug_text(focus), reason);
}

// Counts only after the focus has been claimed this frame, and only while the focused node is
// still open above the claimant; other claims are dropped without a change.
void A11y::set_active_descendant(A11yNodeId id) {
  if (m_builder.m_focus == id) {
    log_warn(k_a11y_log_target, "a11y: set_active_descendant called on the focused node ({})", a11y_node_text(id));
    return;
  }
  if (id != k_a11y_root_id && !m_builder.m_seen.contains(id))
    return;
  if (!m_builder.m_focus)
    return;
  const std::vector<A11yNodeId>& stack = m_builder.m_id_stack;
  bool inside = false;
  // Leaves out the top of the stack, the node now open, so only its ancestors count. With root,
  // list and row open and the list focused, a claim made inside the row finds the list at index 1.
  // Writing `i + 1 < size` keeps an empty stack from wrapping below zero.
  for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
    if (stack[i] == *m_builder.m_focus) {
      inside = true;
      break;
    }
  }
  if (!inside)
    return;
  if (m_builder.m_active_descendant && *m_builder.m_active_descendant != id)
    log_warn(k_a11y_log_target, "a11y: multiple nodes claimed the active descendant this frame; using last-wins ({})",
             a11y_node_text(id));
  m_builder.m_active_descendant = id;
}

void A11y::add_action_handler(A11yNodeId id, A11yAction action, A11yActionHandler handler) {
  // Appends, so several handlers for one action are all kept, in the order they were added.
  m_actions[id].emplace_back(action, std::move(handler));
}

std::optional<Bounds<Pixels>> A11y::bounds(A11yNodeId id) const {
  const auto found = m_bounds.find(id);
  return found == m_bounds.end() ? std::nullopt : std::optional(found->second);
}

std::optional<FocusId> A11y::focusable(A11yNodeId id) const {
  const auto found = m_focusable.find(id);
  return found == m_focusable.end() ? std::nullopt : std::optional(found->second);
}

// Moves the handlers out and removes the entry, so a second take finds nothing until
// `put_action_handlers` returns them. Putting them back replaces whatever was registered for the
// node in between.
std::optional<A11yActionHandlers> A11y::take_action_handlers(A11yNodeId id) {
  const auto found = m_actions.find(id);
  if (found == m_actions.end())
    return std::nullopt;
  A11yActionHandlers handlers = std::move(found->second);
  m_actions.erase(found);
  return handlers;
}

void A11y::put_action_handlers(A11yNodeId id, A11yActionHandlers handlers) {
  m_actions.insert_or_assign(id, std::move(handlers));
}

void A11y::remember_authors(const A11yTreeUpdate& update) {
  ++m_frames_built;
  m_frame_nodes.clear();
  m_author_nodes.clear();
  for (const auto& [id, node] : update.nodes) {
    m_frame_nodes.insert(id);
    if (!node.author_id)
      continue;
    const auto [place, fresh] = m_author_nodes.try_emplace(*node.author_id, id);
    // An author id used by two nodes points to neither: the entry stays but is emptied, and a
    // third node with that id leaves it empty.
    if (!fresh)
      place->second.reset();
    m_node_authors.insert_or_assign(id, AuthorSeen{*node.author_id, m_frames_built});
  }
  // An entry lasts `k_authors_kept` frames past its last sighting. With a limit of 3, a node seen
  // in frame 5 is kept through frame 8 and dropped in frame 9.
  std::erase_if(m_node_authors,
                [&](const auto& entry) { return entry.second.frame + k_authors_kept < m_frames_built; });
}

// Translates an id from an earlier frame. If node 7 carried the author id "save" and node 12
// carries it now, 7 gives 12. An id that is still present, forgotten, or whose author id is now
// absent or ambiguous comes back unchanged, so the result need not be in the tree.
A11yNodeId A11y::current_node(A11yNodeId id) const {
  if (m_frame_nodes.contains(id))
    return id;
  const auto seen = m_node_authors.find(id);
  if (seen == m_node_authors.end())
    return id;
  const auto now = m_author_nodes.find(seen->second.author);
  if (now == m_author_nodes.end() || !now->second)
    return id;
  return *now->second;
}

A11yTreeUpdate A11y::end_frame(const A11yFrameStats& stats) {
  const std::size_t depth = m_builder.m_id_stack.size();
  if (depth != 1)
    log_error(k_a11y_log_target,
              "a11y: Stack imbalance at end of frame: expected 1 (root), got {}. Some elements may have pushed "
              "without popping.",
              depth);
  // Closes the root and any node left open, so these are finished too and not lost. Each pass
  // shortens a stack that is not empty, so the loop ends.
  while (!m_builder.m_id_stack.empty() || !m_builder.m_node_stack.empty())
    m_builder.pop();

  std::optional<A11yNodeId> focus;
  // The active descendant takes precedence over the focus claim, and the root stands in when there
  // is neither.
  if (const std::optional<A11yNodeId> active = m_builder.m_active_descendant) {
    if (*active == k_a11y_root_id || m_builder.m_seen.contains(*active))
      focus = *active;
    else
      log_warn(k_a11y_log_target, "active_descendant set to {}, which is not in the tree", a11y_node_text(*active));
  }
  if (!focus)
    focus = m_builder.m_focus.value_or(k_a11y_root_id);

  A11yTreeUpdate update;
  update.nodes = std::move(m_builder.m_finished);
  // A moved-from vector has no guaranteed contents, so it is set to empty outright.
  m_builder.m_finished = {};
  // Built from the finished nodes, not from `m_seen`, so it describes exactly what the update
  // holds, the root included.
  A11yNodeIdSet ids;
  ids.reserve(update.nodes.size());
  for (const auto& entry : update.nodes)
    ids.insert(entry.first);
  if (!ids.contains(*focus)) {
    log_error(k_a11y_log_target,
              "a11y: Focused node {} is not in the tree ({} nodes). Falling back to root. This is a bug in the a11y "
              "tree builder.",
              a11y_node_text(*focus), update.nodes.size());
    focus = k_a11y_root_id;
  }
  A11yNodeBuilder::repair_tree_update(update, ids);
  remember_authors(update);
  update.tree = A11yTreeInfo{};
  update.tree_id = A11yTreeId::Root;
  update.focus = *focus;
  // Last, so that the capture holds the repaired child lists and the final focus.
  m_debug.capture(update, m_builder.m_focus, m_builder.m_active_descendant, m_title, stats);
  return update;
}

}  // namespace fendrel

// A window's accessibility state. While an assistive technology is
// connected, every frame rebuilds the whole tree from the elements it
// prepaints (no retained tree, no diffing) under a root node for the window;
// at the end of the frame the builder repairs what the elements left
// inconsistent and hands out one complete update with the focused node.
// Action handlers and the targets of the window's default actions are
// registered by the same frame and replaced by the next one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/focus_id.h"

namespace fendrel {

class App;
class Window;

// Node ids are hashes already: one multiplication spreads them enough.
struct A11yNodeIdHash {
  std::size_t operator()(A11yNodeId id) const noexcept {
    return static_cast<std::size_t>(id * 0x9E3779B97F4A7C15ull);
  }
};
using A11yNodeIdSet = std::unordered_set<A11yNodeId, A11yNodeIdHash>;

// The log target of the accessibility state's messages.
inline constexpr std::string_view k_a11y_log_target = "fendrel::window::a11y";

// "FocusId(<index>v<version>)".
std::string focus_id_debug_text(FocusId id);

// What the window tells the end of a frame about itself.
struct A11yFrameStats {
  float viewport_width = 0;
  float viewport_height = 0;
  std::size_t tab_stop_count = 0;
  float scale_factor = 1;
};

// The stack-based builder of one frame's tree.
//
// Threading: main-thread-only.
class A11yNodeBuilder {
 public:
  A11yNodeBuilder();

  // Opens `node` under the innermost open node; false (and the node
  // dropped) when `id` was pushed already in this frame.
  bool push(A11yNodeId id, A11yNode node);
  // Closes the innermost open node; nothing when none is open.
  void pop();

  std::optional<A11yNodeId> focus() const { return m_focus; }
  std::optional<A11yNodeId> active_descendant() const { return m_active_descendant; }
  bool seen(A11yNodeId id) const { return m_seen.contains(id); }
  std::size_t depth() const { return m_id_stack.size(); }
  // The innermost open node other than the root, for what an element
  // inside it learns only as it prepaints (where a text's characters
  // stand); null when none is open.
  A11yNode* open_node() { return m_node_stack.size() > 1 ? &m_node_stack.back() : nullptr; }
  // The open node that a text laid out now reads into: the innermost open
  // node when it reads as its content; inside an open link, the node just
  // above the link when that node reads as its content (a link's words
  // stand in the text around it), with the link's id in `link`; otherwise
  // null.
  A11yNode* open_text_node(std::optional<A11yNodeId>& link) {
    link.reset();
    if (m_node_stack.size() < 2)
      return nullptr;
    A11yNode& innermost = m_node_stack.back();
    if (innermost.text_from_content)
      return &innermost;
    if (innermost.role == A11yRole::Link && m_node_stack.size() >= 3 &&
        m_node_stack[m_node_stack.size() - 2].text_from_content) {
      link = m_id_stack.back();
      return &m_node_stack[m_node_stack.size() - 2];
    }
    return nullptr;
  }
  const std::vector<std::pair<A11yNodeId, A11yNode>>& finished() const { return m_finished; }

  // Strips children that name no node of `update` (`ids`), logging each
  // node repaired with the count it lost.
  static void repair_tree_update(A11yTreeUpdate& update, const A11yNodeIdSet& ids);

 private:
  friend class A11y;

  std::optional<A11yNodeId> m_focus;
  std::optional<A11yNodeId> m_active_descendant;
  std::vector<std::pair<A11yNodeId, A11yNode>> m_finished;
  A11yNodeIdSet m_seen;
  std::vector<A11yNodeId> m_id_stack;
  std::vector<A11yNode> m_node_stack;
};

// One frame as the debug capture saw it. Plain value.
struct CapturedFrame {
  // Local time, RFC 3339 with milliseconds and a numeric UTC offset.
  std::string timestamp;
  std::optional<SharedString> title;
  std::uint64_t frame = 0;
  std::size_t node_count = 0;
  std::size_t tab_stop_count = 0;
  float viewport_width = 0;
  float viewport_height = 0;
  float scale_factor = 1;
};

// The last frame's tree kept for a developer's inspection; nothing in the
// system reads it. Threading: main-thread-only.
struct A11yDebug {
  std::optional<A11yNodeId> focus;
  std::optional<A11yNodeId> active_descendant;
  A11yTreeUpdate last_update;
  std::optional<CapturedFrame> last_frame;
  std::uint64_t frame_counter = 0;

  void capture(const A11yTreeUpdate& update, std::optional<A11yNodeId> builder_focus,
               std::optional<A11yNodeId> builder_active_descendant, const std::optional<SharedString>& title,
               const A11yFrameStats& stats);
};

// A handler of one action on one node: (optional action data, window, app).
using A11yActionHandler = std::function<void(const std::optional<A11yActionData>&, Window&, App&)>;
using A11yActionHandlers = std::vector<std::pair<A11yAction, A11yActionHandler>>;

// Threading: main-thread-only, except the active flag, which the bridge's
// callbacks set from any thread.
class A11y {
 public:
  A11y(bool disabled, std::optional<SharedString> title);

  bool disabled() const { return m_disabled; }
  bool active_this_frame() const { return m_active_this_frame; }
  const std::shared_ptr<std::atomic<bool>>& active_flag() const { return m_active; }
  const std::optional<SharedString>& title() const { return m_title; }
  void set_title(std::optional<SharedString> title) { m_title = std::move(title); }
  A11yNodeBuilder& builder() { return m_builder; }
  const A11yNodeBuilder& builder() const { return m_builder; }
  const A11yDebug& debug() const { return m_debug; }

  // The start of a frame: whether it builds a tree (the active flag read
  // once, unless disabled), and if so `begin_frame`.
  bool start_frame();
  // The end of a frame: the flag is read again. The update when the frame
  // built a tree and the client is still connected; a tree built while the
  // client left is dropped.
  std::optional<A11yTreeUpdate> finish_frame(const A11yFrameStats& stats);

  void begin_frame();
  A11yTreeUpdate end_frame(const A11yFrameStats& stats);

  void set_bounds(A11yNodeId id, Bounds<Pixels> bounds) { m_bounds[id] = bounds; }
  void set_focusable(A11yNodeId id, FocusId focus) { m_focusable[id] = focus; }
  void set_focus(A11yNodeId id);
  void set_active_descendant(A11yNodeId id);
  // The once-per-focus note for a focused element that has no node.
  void note_unexposed_focus(FocusId focus, std::string_view reason);
  void add_action_handler(A11yNodeId id, A11yAction action, A11yActionHandler handler);

  std::optional<Bounds<Pixels>> bounds(A11yNodeId id) const;

  std::optional<FocusId> focusable(A11yNodeId id) const;
  // Takes the node's handler list out (none when it has none) and puts a
  // list back, replacing anything registered meanwhile.
  std::optional<A11yActionHandlers> take_action_handlers(A11yNodeId id);
  void put_action_handlers(A11yNodeId id, A11yActionHandlers handlers);
  std::optional<FocusId> last_unexposed_focus() const { return m_last_unexposed_focus; }
  // The node a request for `id` is for in the last frame built: `id` itself
  // while that frame has it, else the node of the same control (the one
  // with the author id `id`'s node carried in a recent frame, when exactly
  // one node carries it now). A reader asks by the ids of the tree it last
  // read, and a control whose node moved since (a layout that changed the
  // elements around it) is still that control; the bridge keeps its object
  // the same way.
  A11yNodeId current_node(A11yNodeId id) const;

 private:
  // How many frames a node's author id is kept after the last that had it.
  static constexpr std::uint64_t k_authors_kept = 8;
  // Notes the frame's nodes and the author ids they carry (end_frame).
  void remember_authors(const A11yTreeUpdate& update);

  A11yNodeBuilder m_builder;
  A11yDebug m_debug;
  std::optional<SharedString> m_title;
  std::shared_ptr<std::atomic<bool>> m_active = std::make_shared<std::atomic<bool>>(false);
  std::unordered_map<A11yNodeId, FocusId, A11yNodeIdHash> m_focusable;
  std::unordered_map<A11yNodeId, Bounds<Pixels>, A11yNodeIdHash> m_bounds;
  std::unordered_map<A11yNodeId, A11yActionHandlers, A11yNodeIdHash> m_actions;
  std::optional<FocusId> m_last_unexposed_focus;
  // The nodes of the last frame built, and of each author id the one node
  // carrying it there (an id carried twice maps to none).
  A11yNodeIdSet m_frame_nodes;
  std::unordered_map<std::string, std::optional<A11yNodeId>> m_author_nodes;
  // The author id each node carried, with the count of the last frame that
  // had it: kept for a few frames, for requests still on their way.
  struct AuthorSeen {
    std::string author;
    std::uint64_t frame = 0;
  };
  std::unordered_map<A11yNodeId, AuthorSeen, A11yNodeIdHash> m_node_authors;
  std::uint64_t m_frames_built = 0;
  bool m_disabled = false;
  bool m_active_this_frame = false;
};

// The tree a window hands the bridge before its first frame: the root with
// the window role, labelled with `title` when there is one, focused.
A11yTreeUpdate initial_a11y_tree(const std::optional<SharedString>& title);

}  // namespace fendrel

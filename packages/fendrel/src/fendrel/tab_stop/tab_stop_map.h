// The keyboard tab order of one frame: every focus handle painted in the
// frame, ordered by tab index inside nested tab groups and, among equals, by
// paint order. Focus moves forward and backward through it, landing only on
// handles that are tab stops.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "fendrel/util/inline_vector.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/focus_id.h"

namespace fendrel {

// One recorded step of a frame's paint, kept so that a view reused from the
// cache can record its steps again. Plain value (the handle is counted).
struct TabStopInsert {
  FocusHandle handle;
};
struct TabStopBeginGroup {
  std::int64_t tab_index = 0;
};
struct TabStopEndGroup {};
using TabStopOperation = std::variant<TabStopInsert, TabStopBeginGroup, TabStopEndGroup>;

// Tab indexes of nested groups: usual nesting needs no heap memory.
using TabStopPath = InlineVector<std::int64_t, 6>;

// A handle's place in the order: the open groups' tab indexes followed by its
// own, and the position of the insertion that made it. Plain value.
struct TabStopNode {
  TabStopPath path;
  std::uint64_t insertion_index = 0;
  bool is_tab_stop = false;

  friend bool operator==(const TabStopNode&, const TabStopNode&) = default;
};

// The order key: paths element by element (a prefix first), then insertion.
struct TabStopOrder {
  bool operator()(const TabStopNode& a, const TabStopNode& b) const;
};

// Threading: main-thread-only; one per frame record.
class TabStopMap {
 public:
  TabStopMap() = default;
  TabStopMap(TabStopMap&&) noexcept = default;
  TabStopMap& operator=(TabStopMap&&) noexcept = default;

  // Records `handle` at the current group path with its own tab index.
  void insert(const FocusHandle& handle);
  void begin_group(std::int64_t tab_index);
  // Without an open group only the step is recorded.
  void end_group();
  // Applies each step again, with fresh insertion positions, below the
  // current group path.
  void replay(std::span<const TabStopOperation> operations);
  // Empties the map, releasing its handles.
  void clear();

  // The tab stop after (before) the focused one, wrapping around; a focus
  // the map does not know starts from the first (last) tab stop.
  std::optional<FocusHandle> next(std::optional<FocusId> focused) const;
  std::optional<FocusHandle> prev(std::optional<FocusId> focused) const;
  std::optional<TabStopNode> next_inner(const TabStopNode& node) const;
  std::optional<TabStopNode> prev_inner(const TabStopNode& node) const;
  // The handle the insertion at that position recorded; none for a group
  // step. Fatal beyond the recorded steps.
  std::optional<FocusHandle> focus_handle_for_order(std::uint64_t insertion_index) const;

  std::span<const TabStopOperation> operations() const { return m_operations; }
  const TabStopPath& group_path() const { return m_group_path; }
  std::size_t node_count() const { return m_ordered_nodes.size(); }
  // The entries whose tab-stop flag is set: the handles Tab moves between.
  std::size_t tab_stop_count() const;

 private:
  TabStopPath m_group_path;
  std::vector<TabStopOperation> m_operations;
  std::unordered_map<FocusId, TabStopNode> m_nodes_by_focus;
  // A balanced ordered tree: insertion by key, seeks and steps both ways.
  std::map<TabStopNode, std::monostate, TabStopOrder> m_ordered_nodes;
};

}  // namespace fendrel

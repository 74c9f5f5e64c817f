// The state behind the variable-height list: one record per item with its
// last measured size (or an estimate), kept in a sum tree, and a scroll
// position held logically, as an item index plus an offset into that item,
// so that it stays put when items elsewhere change height, arrive or leave.
// Laying the items out around that position, storing their measurements
// and answering autoscroll requests from inside them is `StateInner`'s
// frame work (list_layout.cpp); the element that shows it is list.h.
#pragma once

#include <compare>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/elements/smooth_scroll.h"
#include "fendrel/executor/instant.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/util/function_ref.h"
#include "fendrel/util/sum_tree.h"
#include "fendrel/window/focus.h"

namespace fendrel {

class Window;
class App;

// A logical scroll position: the viewport's top edge lies `offset_in_item`
// below the top of item `item_ix` (which may be the item count: the end).
// Plain value.
struct ListOffset {
  std::size_t item_ix = 0;
  Pixels offset_in_item{};

  friend bool operator==(const ListOffset&, const ListOffset&) = default;
};

// The edge a list clings to when it has no stored position.
enum class ListGravity : std::uint8_t { Top, Bottom };

// Whether the list keeps its end in view.
enum class EndFollowing : std::uint8_t { Off, Following, Paused };

// Whether every item is measured before the first layout. Plain value.
struct MeasureMode {
  enum class Kind : std::uint8_t { VisibleOnly, All };
  Kind kind = Kind::VisibleOnly;
  bool done = false;

  // Turns `All` back to not done; leaves `VisibleOnly` alone.
  void invalidate() {
    if (kind == Kind::All)
      done = false;
  }
  friend bool operator==(const MeasureMode&, const MeasureMode&) = default;
};

// An offset inside the top item to re-apply once that item is measured
// again. Plain value.
struct PendingAnchor {
  std::size_t item_ix = 0;
  Pixels offset_in_item{};
};

// What the tree keeps per subtree. Plain value.
struct ListItemSummary {
  std::size_t count = 0;
  std::size_t measured_count = 0;
  std::size_t unmeasured_count = 0;
  float height = 0;
  bool focusable = false;
  bool unsized = false;

  void add_summary(const ListItemSummary& other) {
    count += other.count;
    measured_count += other.measured_count;
    unmeasured_count += other.unmeasured_count;
    height += other.height;
    focusable = focusable || other.focusable;
    unsized = unsized || other.unsized;
  }
};

// One item's record: measured (a size from its last layout) or not (with an
// optional size to assume meanwhile). Either may carry the focus handle of
// an element inside the item, which keeps a focused item alive off screen.
// Plain value.
struct ListItem {
  bool measured = false;
  // The measured size, or the hint when not measured.
  std::optional<Size<Pixels>> size;
  std::optional<FocusHandle> focus_handle;

  static ListItem unmeasured(std::optional<Size<Pixels>> hint = std::nullopt,
                             std::optional<FocusHandle> focus = std::nullopt) {
    return {false, hint, std::move(focus)};
  }
  static ListItem measured_at(Size<Pixels> size, std::optional<FocusHandle> focus) {
    return {true, size, std::move(focus)};
  }
  // The size to count with: the measured size, the hint, or none.
  std::optional<Size<Pixels>> known_size() const { return size; }
  float height() const { return size ? size->height.value() : 0.0f; }

  ListItemSummary summary() const {
    ListItemSummary summary;
    summary.count = 1;
    summary.measured_count = measured ? 1 : 0;
    summary.unmeasured_count = measured ? 0 : 1;
    summary.height = height();
    summary.focusable = focus_handle.has_value();
    summary.unsized = !measured && !size;
    return summary;
  }
};

// Seek dimensions over the item summaries: an item count and a height in
// pixels (ordered in the total order of floats).
struct ListCount {
  std::size_t value = 0;
  void add_summary(const ListItemSummary& summary) { value += summary.count; }
  friend auto operator<=>(const ListCount&, const ListCount&) = default;
};
struct ListHeight {
  float value = 0;
  void add_summary(const ListItemSummary& summary) { value += summary.height; }
  friend std::strong_ordering operator<=>(const ListHeight& a, const ListHeight& b) {
    return total_cmp(a.value, b.value);
  }
  friend bool operator==(const ListHeight& a, const ListHeight& b) { return a.value == b.value; }
};
using ListPosition = DimensionPair<ListCount, ListHeight>;
using ListItems = SumTree<ListItem, ListItemSummary>;

// Renders item `index` for this frame.
using ListRenderItem = FunctionRef<AnyElement(std::size_t, Window&, App&)>;

// One rendered visible item of a frame.
struct ItemLayout {
  std::size_t index = 0;
  AnyElement element;
  Size<Pixels> size;
};

// What a layout pass answers: the widest item of the forward pass, the
// position the items are drawn from (its offset may be negative under the
// bottom gravity) and the rendered items from the viewport's top, maybe
// followed by one focused item from elsewhere.
struct LayoutItemsResponse {
  Pixels max_item_width{};
  ListOffset scroll_top;
  std::deque<ItemLayout> item_layouts;
};

// The state itself. Main-thread-only; reached through `ListState`.
struct StateInner {
  ListItems items;
  std::optional<ListOffset> scroll_top;
  SmoothScroll<std::optional<ListOffset>> smooth;
  std::optional<Pixels> drag_start_height;
  std::optional<PendingAnchor> pending_anchor;
  std::optional<Bounds<Pixels>> last_bounds;
  std::optional<Edges<Pixels>> last_padding;
  Pixels overdraw{};
  ListGravity gravity = ListGravity::Top;
  bool reset = false;
  MeasureMode measure_mode;
  EndFollowing follow = EndFollowing::Off;

  std::size_t len() const { return items.summary().count; }
  float total_height() const { return items.summary().height; }
  // The stored position, or the gravity's default.
  ListOffset position() const;
  // The height of the items before `ix` in the current records.
  float height_before(std::size_t ix) const;
  // The pixel offset of a position.
  float pixel_offset(const ListOffset& offset) const { return height_before(offset.item_ix) + offset.offset_in_item.value(); }
  // The item that contains pixel `y` (seek by height, biased right) and the
  // remainder inside it.
  ListOffset offset_at(float y) const;
  // Replaces the pending anchor (if one is pending) by the position given.
  void rebase_pending_scroll(std::size_t item_ix, Pixels offset);
  // Replaces [from, to) by `count` unmeasured items (estimated at
  // `estimate` when given) and corrects the stored position.
  void splice(std::size_t from, std::size_t to, std::size_t count,
              std::optional<Pixels> estimate = std::nullopt);
  // Every item as unmeasured without a hint; focus handles kept.
  void forget_sizes();

  // One frame's layout of the items around the position (list_layout.cpp).
  LayoutItemsResponse layout_items(Pixels width, Pixels height, const Edges<Pixels>& padding,
                                   ListRenderItem render, Window& window, App& app);
  // Measures every item once, when asked to by `measure_all_items`.
  void layout_all_items(Pixels width, ListRenderItem render, Window& window, App& app);
  // Lays out and prepaints the items in `bounds`; with `autoscroll`, an
  // item's request to be scrolled into view is answered with the position
  // to lay out from instead.
  std::expected<LayoutItemsResponse, ListOffset> prepaint_items(Bounds<Pixels> bounds, const Edges<Pixels>& padding,
                                                                bool autoscroll, ListRenderItem render,
                                                                Window& window, App& app);
  // Moves the position by a wheel or glide delta from the position the
  // frame was laid out at; positive y moves towards the start. Answers
  // whether the move was cut short at the start or the end (or the list
  // was just reset): a delta that only vanished in the rounding of a far
  // offset was not.
  bool scroll(const ListOffset& at_layout, Pixels viewport_height, Point<Pixels> delta);
};

// A cheap, cloneable handle to one shared `StateInner`; clones see the same
// state. Every operation takes the state for its own duration; using it
// while it is taken (from an item's rendering, say) stops the program.
//
// Threading: main-thread-only.
class ListState {
 public:
  ListState(std::size_t item_count, ListGravity gravity, Pixels overdraw);

  // Every item is measured once before the first layout.
  ListState measure_all_items() &&;

  std::size_t len() const { return m_inner->borrow()->len(); }
  void splice(std::size_t from, std::size_t to, std::size_t count);
  // The same, the new items estimated at `estimate` until they are
  // measured, so that a splice in a long list neither makes its height jump
  // nor has to touch the items around it.
  void splice_estimated(std::size_t from, std::size_t to, std::size_t count, Pixels estimate);
  void reset_items(std::size_t count);
  void apply_uniform_item_height(Pixels height);
  void remeasure_items_with_scroll_anchor(std::size_t from, std::size_t to);
  // Marks the items of [from, to) for measuring again, each keeping its
  // last size only as its estimate. Unlike the anchored form it leaves the
  // scroll position and any pending anchor alone: a row whose content grew
  // below the top of the view must not pull the view along.
  void remeasure_items(std::size_t from, std::size_t to);

  ListOffset scroll_position() const { return m_inner->borrow()->position(); }
  void scroll_by(Pixels distance);
  void jump_to_item(std::size_t ix);
  void follow_end();
  void jump_to_end();
  bool is_following_end() const { return m_inner->borrow()->follow == EndFollowing::Following; }
  EndFollowing end_following() const { return m_inner->borrow()->follow; }
  void scroll_to_reveal_item(std::size_t ix);
  std::optional<Bounds<Pixels>> bounds_for_item(std::size_t ix) const;
  std::optional<bool> is_scrolled_to_end() const;
  Pixels max_scroll_offset() const;
  Bounds<Pixels> viewport() const;

  void begin_scrollbar_drag();
  void end_scrollbar_drag();
  Point<Pixels> scroll_px_offset_for_scrollbar() const;
  void set_offset_from_scrollbar(Point<Pixels> point);

  // For the element, the owner's tests and inspection.
  const std::shared_ptr<CheckedCell<StateInner>>& inner() const { return m_inner; }
  // The item records, in index order (a copy; cheap, the tree is shared).
  ListItems items() const { return m_inner->borrow()->items; }

 private:
  std::shared_ptr<CheckedCell<StateInner>> m_inner;
};

}  // namespace fendrel

// The list state's operations outside a frame: content changes, the
// logical position and the scrollbar's view of it.
#include "fendrel/elements/list_state.h"

#include <algorithm>
#include <vector>

namespace fendrel {

namespace {

// Edits the state that the list's frames read: a tree of item records, a logical position (item
// index plus offset inside it), a pending anchor and the end-following mode. ListState methods
// borrow the shared StateInner and work on it, and the next layout measures items and corrects the
// position. Pixel positions are turned into logical ones by seeking in the tree. An unset
// scroll_top means resting at the end that gravity names. Moves must also rebase or drop a pending
// anchor and pause following where needed, or the next layout undoes them.
Edges<Pixels> padding_or_zero(const std::optional<Edges<Pixels>>& padding) { return padding.value_or(Edges<Pixels>{}); }

// Zero until the first prepaint stores the bounds, so scroll ranges computed before then span the
// whole content.
float viewport_height(const StateInner& state) {
  return state.last_bounds ? state.last_bounds->size.height.value() : 0.0f;
}

// `count` records made by `make(index)` as a tree of their own.
template <class Make>
ListItems build_items(std::size_t count, Make&& make) {
  std::vector<ListItem> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    records.push_back(make(i));
  return ListItems::from_items(std::move(records));
}

// Rebuilds the records of [from, to) by `rebuild(const ListItem&)`; the
// items around the range keep their subtrees.
template <class Rebuild>
void rebuild_range(ListItems& items, std::size_t from, std::size_t to, Rebuild&& rebuild) {
  auto cursor = items.cursor<ListCount>();
  // The cursor only moves forward, so the slices are taken in order: for [2, 5) of ten items, two
  // records, then three, then the last five. One record is made per old one, so indices such as
  // scroll_top's stay valid.
  ListItems result = cursor.slice(ListCount{from}, Bias::Right);
  ListItems middle = cursor.slice(ListCount{to}, Bias::Right);
  std::vector<ListItem> records;
  for (const ListItem& item : middle)
    records.push_back(rebuild(item));
  result.append(ListItems::from_items(std::move(records)));
  result.append(cursor.suffix());
  items = std::move(result);
}

}  // namespace

// ---------------------------------------------------------------------------
// StateInner

ListOffset StateInner::position() const {
  if (scroll_top)
    return *scroll_top;
  // With bottom gravity this is one past the last item; layout then pulls it back until the
  // viewport is filled.
  return gravity == ListGravity::Top ? ListOffset{} : ListOffset{len(), Pixels(0)};
}

float StateInner::height_before(std::size_t ix) const {
  return items.seek<ListPosition>(ListCount{ix}, Bias::Right).start.second.value;
}

ListOffset StateInner::offset_at(float y) const {
  // Right bias gives a boundary to the item that starts there: with heights 30 and 50, y = 30
  // yields item 1 at 0, and y = 45 yields item 1 at 15.
  const ListPosition start = items.seek<ListPosition>(ListHeight{y}, Bias::Right).start;
  return {start.first.value, Pixels(y - start.second.value)};
}

// Layout lets a pending anchor override the top item's offset. With an anchor at item 4, offset
// 12, a move to offset 40 would snap back to 12 unless the anchor moved along. An index past the
// last item has nothing to anchor to, so the anchor is dropped.
void StateInner::rebase_pending_scroll(std::size_t item_ix, Pixels offset) {
  if (!pending_anchor)
    return;
  pending_anchor.reset();
  if (item_ix < len())
    pending_anchor = PendingAnchor{item_ix, offset};
}

void StateInner::splice(std::size_t from, std::size_t to, std::size_t count, std::optional<Pixels> estimate) {
  const std::size_t length = len();
  // Out-of-range input is clamped and a reversed range becomes an insertion: in ten items, from 12
  // and to 3 both become 10, which appends.
  from = std::min(from, length);
  to = std::clamp(to, from, length);
  std::optional<Size<Pixels>> hint;
  if (estimate)
    hint = Size<Pixels>{Pixels(0), *estimate};
  items.splice<ListCount>(ListCount{from}, ListCount{to},
                          build_items(count, [&](std::size_t) { return ListItem::unmeasured(hint); }));
  // An unset position stays unset, so the list keeps resting at its gravity's end whatever the
  // change.
  if (!scroll_top)
    return;
  // A replaced top item takes its offset with it, so the view goes to the start of the range. A
  // top item at or after the range keeps its place on screen by shifting: with item 5 on top,
  // replacing [2, 4) by five items gives 8, and inserting three at 5 also gives 8.
  if (scroll_top->item_ix >= from && scroll_top->item_ix < to)
    scroll_top = ListOffset{from, Pixels(0)};
  else if (scroll_top->item_ix >= to)
    scroll_top->item_ix = scroll_top->item_ix + count - (to - from);
}

// Prepaint calls this when the width changes, as heights measured at another width no longer hold.
// Not even a size hint is kept, but focus handles are, so layout can still find the focused item.
void StateInner::forget_sizes() {
  rebuild_range(items, 0, len(), [](const ListItem& item) { return ListItem::unmeasured(std::nullopt, item.focus_handle); });
  measure_mode.invalidate();
}

bool StateInner::scroll(const ListOffset& at_layout, Pixels viewport, Point<Pixels> delta) {
  // After reset_items, at_layout refers to the replaced items until the next prepaint clears the
  // flag. Returning true lets a running glide end.
  if (reset)
    return true;
  const Edges<Pixels> padding = padding_or_zero(last_padding);
  const float max =
      std::max(0.0f, total_height() + padding.top.value() + padding.bottom.value() - viewport.value());
  // Positive deltas move towards the start. The base is the position at layout, not scroll_top,
  // because the wheel listener passes the frame's running total: from 100, totals of -20 and then
  // -40 give 120 and then 140.
  const float unclamped = pixel_offset(at_layout) - delta.y.value();
  const float wanted = std::clamp(unclamped, 0.0f, max);
  // The end is stored as an unset position, so items added later leave a bottom-gravity list at
  // its end.
  if (wanted == max && gravity == ListGravity::Bottom) {
    scroll_top.reset();
    pending_anchor.reset();
  } else {
    ListOffset next = offset_at(wanted);
    // A move that stays inside the item it starts in is reckoned from the
    // offset inside it, which keeps the fractions that the sum of the
    // heights before it (millions of pixels down a long thread) would
    // round away.
    if (wanted == unclamped && next.item_ix == at_layout.item_ix) {
      const ListItem* item = items.seek<ListCount>(ListCount{at_layout.item_ix}, Bias::Right).item;
      const float inside = at_layout.offset_in_item.value() - delta.y.value();
      if (item != nullptr && inside >= 0 && inside < item->height())
        next.offset_in_item = Pixels(inside);
    }
    rebase_pending_scroll(next.item_ix, next.offset_in_item);
    scroll_top = next;
  }
  // Layout puts a following list back at its end, which would cancel this upward move.
  if (delta.y.value() > 0 && follow == EndFollowing::Following)
    follow = EndFollowing::Paused;
  // True only when clamping changed the target: with a maximum of 500, 520 reports an end but
  // exactly 500 does not.
  return wanted != unclamped;
}

// ---------------------------------------------------------------------------
// ListState

ListState::ListState(std::size_t item_count, ListGravity gravity, Pixels overdraw)
    : m_inner(std::make_shared<CheckedCell<StateInner>>()) {
  auto inner = m_inner->borrow_mut();
  inner->gravity = gravity;
  inner->overdraw = overdraw;
  inner->splice(0, 0, item_count);
}

ListState ListState::measure_all_items() && {
  // Clearing the done mark makes the next prepaint measure the items that have no measurement yet.
  m_inner->borrow_mut()->measure_mode = MeasureMode{MeasureMode::Kind::All, false};
  return std::move(*this);
}

void ListState::splice(std::size_t from, std::size_t to, std::size_t count) {
  m_inner->borrow_mut()->splice(from, to, count);
}

void ListState::splice_estimated(std::size_t from, std::size_t to, std::size_t count, Pixels estimate) {
  m_inner->borrow_mut()->splice(from, to, count, estimate);
}

void ListState::reset_items(std::size_t count) {
  auto inner = m_inner->borrow_mut();
  inner->reset = true;
  inner->measure_mode.invalidate();
  // Cleared before the splice, which then has no position to shift. The follow mode is kept, so a
  // following list goes on following the new items.
  inner->scroll_top.reset();
  inner->pending_anchor.reset();
  inner->drag_start_height.reset();
  inner->splice(0, inner->len(), count);
}

void ListState::apply_uniform_item_height(Pixels height) {
  auto inner = m_inner->borrow_mut();
  rebuild_range(inner->items, 0, inner->len(), [height](const ListItem& item) {
    // Sizes already known, measured or hinted, win over the uniform height, but they become hints
    // and the items are measured again.
    return ListItem::unmeasured(item.size.value_or(Size<Pixels>{Pixels(0), height}), item.focus_handle);
  });
}

void ListState::remeasure_items_with_scroll_anchor(std::size_t from, std::size_t to) {
  auto inner = m_inner->borrow_mut();
  from = std::min(from, inner->len());
  to = std::clamp(to, from, inner->len());
  // Layout caps the anchored offset at the new height: 120 pixels into an item that shrinks to 80
  // becomes 80, so the view does not slip past it into later items.
  if (inner->scroll_top && inner->scroll_top->item_ix >= from && inner->scroll_top->item_ix < to)
    inner->pending_anchor = PendingAnchor{inner->scroll_top->item_ix, inner->scroll_top->offset_in_item};
  rebuild_range(inner->items, from, to,
                [](const ListItem& item) { return ListItem::unmeasured(item.size, item.focus_handle); });
  inner->measure_mode.invalidate();
}

void ListState::remeasure_items(std::size_t from, std::size_t to) {
  auto inner = m_inner->borrow_mut();
  from = std::min(from, inner->len());
  to = std::clamp(to, from, inner->len());
  // An empty range returns before the measure mode is invalidated, which would otherwise start
  // another pass over the items.
  if (from == to)
    return;
  rebuild_range(inner->items, from, to,
                [](const ListItem& item) { return ListItem::unmeasured(item.size, item.focus_handle); });
  inner->measure_mode.invalidate();
}

void ListState::scroll_by(Pixels distance) {
  if (distance.value() == 0)
    return;
  auto inner = m_inner->borrow_mut();
  if (distance.value() < 0 && inner->follow == EndFollowing::Following)
    inner->follow = EndFollowing::Paused;
  // Here positive distances move towards the end, opposite to StateInner::scroll. Only the start
  // is clamped; layout pulls back a position past the end.
  const float target = std::max(0.0f, inner->pixel_offset(inner->position()) + distance.value());
  const ListOffset next = inner->offset_at(target);
  inner->rebase_pending_scroll(next.item_ix, next.offset_in_item);
  inner->scroll_top = next;
}

void ListState::jump_to_item(std::size_t ix) {
  auto inner = m_inner->borrow_mut();
  ix = std::min(ix, inner->len());
  // An index at or past the length means the end and leaves following on; a real item pauses it,
  // or layout would return to the end.
  if (ix < inner->len() && inner->follow == EndFollowing::Following)
    inner->follow = EndFollowing::Paused;
  inner->rebase_pending_scroll(ix, Pixels(0));
  inner->scroll_top = ListOffset{ix, Pixels(0)};
}

void ListState::follow_end() {
  auto inner = m_inner->borrow_mut();
  inner->follow = EndFollowing::Following;
  inner->scroll_top = ListOffset{inner->len(), Pixels(0)};
}

// Moves once without switching following on, unlike follow_end.
void ListState::jump_to_end() {
  auto inner = m_inner->borrow_mut();
  inner->pending_anchor.reset();
  inner->scroll_top = ListOffset{inner->len(), Pixels(0)};
}

void ListState::scroll_to_reveal_item(std::size_t ix) {
  auto inner = m_inner->borrow_mut();
  ListOffset position = inner->position();
  if (ix <= position.item_ix) {
    position = ListOffset{ix, Pixels(0)};
  } else {
    const Edges<Pixels> padding = padding_or_zero(inner->last_padding);
    // The goal is the scroll offset that puts the item's bottom, plus padding, at the viewport's
    // bottom. With items 100 tall, no padding and a viewport of 250, item 4 gives 500 - 250 = 250,
    // which is item 2 at offset 50.
    const float goal = std::max(0.0f, padding.top.value() + inner->height_before(ix + 1) - viewport_height(*inner) +
                                          padding.bottom.value());
    const ListPosition start = inner->items.seek<ListPosition>(ListHeight{goal}, Bias::Left).start;
    const std::size_t k = start.first.value;
    // A goal in an item above the current top means the target's bottom is already within view, so
    // the position stays.
    if (k >= position.item_ix)
      position = ListOffset{k, Pixels(goal - start.second.value)};
  }
  inner->rebase_pending_scroll(position.item_ix, position.offset_in_item);
  inner->scroll_top = position;
}

std::optional<Bounds<Pixels>> ListState::bounds_for_item(std::size_t ix) const {
  auto inner = m_inner->borrow();
  const ListOffset position = inner->position();
  if (ix < position.item_ix || ix >= inner->len())
    return std::nullopt;
  const auto found = inner->items.seek<ListPosition>(ListCount{ix}, Bias::Right);
  const ListItem* item = found.item;
  if (item == nullptr || !item->measured)
    return std::nullopt;
  const Bounds<Pixels> bounds = inner->last_bounds.value_or(Bounds<Pixels>{});
  // Converts to window coordinates: a list at y = 10 scrolled to 250 shows an item starting at 300
  // at y = 60. The result is not clipped, so a measured item below the viewport gets bounds too.
  const float y = bounds.origin.y.value() + found.start.second.value - inner->pixel_offset(position);
  return Bounds<Pixels>{{bounds.origin.x, Pixels(y)}, {bounds.size.width, item->size->height}};
}

std::optional<bool> ListState::is_scrolled_to_end() const {
  auto inner = m_inner->borrow();
  if (!inner->last_bounds || inner->items.summary().unsized)
    return std::nullopt;
  const Edges<Pixels> padding = padding_or_zero(inner->last_padding);
  const float max =
      padding.top.value() + inner->total_height() + padding.bottom.value() - viewport_height(*inner);
  // Content that fits the viewport has no end to scroll to, so the answer is empty rather than
  // true.
  if (max <= 0)
    return std::nullopt;
  return inner->pixel_offset(inner->position()) >= max;
}

Pixels ListState::max_scroll_offset() const {
  auto inner = m_inner->borrow();
  const float content = inner->drag_start_height ? inner->drag_start_height->value() : inner->total_height();
  return Pixels(std::max(0.0f, content - viewport_height(*inner)));
}

Bounds<Pixels> ListState::viewport() const { return m_inner->borrow()->last_bounds.value_or(Bounds<Pixels>{}); }

void ListState::begin_scrollbar_drag() {
  auto inner = m_inner->borrow_mut();
  // Measuring items during a drag changes the total height; the frozen value keeps the scrollbar's
  // range steady until the drag ends.
  inner->drag_start_height = Pixels(inner->total_height());
}

void ListState::end_scrollbar_drag() { m_inner->borrow_mut()->drag_start_height.reset(); }

Point<Pixels> ListState::scroll_px_offset_for_scrollbar() const {
  auto inner = m_inner->borrow();
  if (inner->scroll_top)
    return {Pixels(0), Pixels(-inner->pixel_offset(*inner->scroll_top))};
  if (inner->gravity == ListGravity::Top)
    return {};
  // An unset bottom-gravity position is reported as the full range, negated: content of 1000 in a
  // viewport of 300 gives -700.
  const float content = inner->drag_start_height ? inner->drag_start_height->value() : inner->total_height();
  return {Pixels(0), Pixels(-std::max(0.0f, content - viewport_height(*inner)))};
}

void ListState::set_offset_from_scrollbar(Point<Pixels> point) {
  auto inner = m_inner->borrow_mut();
  if (!inner->last_bounds)
    return;
  const Edges<Pixels> padding = padding_or_zero(inner->last_padding);
  const float content = inner->drag_start_height ? inner->drag_start_height->value() : inner->total_height();
  const float max =
      std::max(0.0f, padding.top.value() + content + padding.bottom.value() - viewport_height(*inner));
  // Takes the negative form that scroll_px_offset_for_scrollbar returns: -120 means 120 pixels
  // down, and a positive y counts as the start.
  const float offset = std::min(std::max(0.0f, -point.y.value()), max);
  // Within a pixel of the end following resumes, unless it is off: with a maximum of 700, from 699
  // on. The test for a positive maximum keeps content that fits from counting as dragged to its
  // end.
  if (max > 0 && inner->follow != EndFollowing::Off && offset >= std::max(max - 1, 0.0f)) {
    inner->follow = EndFollowing::Following;
    inner->pending_anchor.reset();
    inner->scroll_top = ListOffset{inner->len(), Pixels(0)};
    return;
  }
  if (inner->follow == EndFollowing::Following)
    inner->follow = EndFollowing::Paused;
  // Reached at the end only when following is off or there is nothing to scroll, since the branch
  // above takes the other cases.
  if (offset == max && inner->gravity == ListGravity::Bottom) {
    inner->pending_anchor.reset();
    inner->scroll_top.reset();
    return;
  }
  const ListOffset next = inner->offset_at(offset);
  inner->rebase_pending_scroll(next.item_ix, next.offset_in_item);
  inner->scroll_top = next;
}

}  // namespace fendrel

// The input state's selection extension (state.h): the selection actions,
// which move every head to a target and keep every anchor, the pointer's
// extension of the primary selection, and a range selected by the program.
// Also the horizontal places and row targets they and the added cursors
// share (vertical_target.h).
#include <algorithm>
#include <utility>
#include <vector>

#include "base/saturate.h"

#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/base/vertical_target.h"

namespace fendrel_base::input {

using fendrel::Bias;
using fendrel::ByteRange;
using fendrel::Pixels;
using fendrel::Point;

namespace state_detail {

// The index of buffer row `row` among the laid-out lines; none when it was
// not laid out.
std::optional<std::size_t> laid_out_row_index(const LastLayout& last, std::size_t row) {
  // The search needs visible_rows in ascending order. With rows 3, 4 and 9 laid out, a query for
  // row 6 lands on 9, and the comparison below turns that into none instead of a neighbour's
  // index.
  const auto it = std::ranges::lower_bound(last.visible_rows, row);
  if (it == last.visible_rows.end() || *it != row)
    return std::nullopt;
  const auto i = static_cast<std::size_t>(it - last.visible_rows.begin());
  // visible_rows and lines run in parallel, so an index is good only when the painted lines exist
  // and reach that far.
  if (!last.lines || i >= last.lines->size())
    return std::nullopt;
  return i;
}

// Combines the x the last paint gave `offset` with its buffer column. None without a layout, for a
// row that was not laid out, or when the line has no position for the index; callers store the
// none as it is.
std::optional<PreferredColumn> laid_out_column(const Rope& text, bool masked, const std::optional<LastLayout>& last,
                                               std::size_t offset, bool affinity) {
  if (!last)
    return std::nullopt;
  const TextPoint place = offset_to_point(text, offset);
  const std::optional<std::size_t> line = laid_out_row_index(*last, place.row);
  if (!line)
    return std::nullopt;
  const std::size_t start = text.line_start(place.row);
  // Both ends are converted before the subtraction, because a masked line is indexed by its
  // bullets. Masked "é1" with the offset at its end is 3 bytes of text but two bullets, so the
  // index is 6.
  const std::size_t index = laid_out_index(text, masked, offset) - laid_out_index(text, masked, start);
  const std::optional<Point<Pixels>> p = (*last->lines)[*line].position_for_index(index, *last, affinity);
  if (!p)
    return std::nullopt;
  return PreferredColumn{p->x.value(), place.column};
}

}  // namespace state_detail

namespace {

// `selection` with its head moved to `head` and its anchor kept: a head on
// the anchor leaves a caret that keeps its direction.
CursorSelection extended_to_head(CursorSelection selection, std::size_t head) {
  // Taken before start and end are overwritten. A forward selection 4..9 whose head goes to 2
  // keeps anchor 4 and becomes 2..4, reversed.
  const std::size_t anchor = selection.anchor();
  selection.start = std::min(anchor, head);
  selection.end = std::max(anchor, head);
  if (head != anchor)
    selection.reversed = head < anchor;
  return selection;
}

// The target of a selection up or down one display row. From the first
// (last) row it goes on to the start (end) of the text, keeping the
// preferred column, so that the way back returns to the column it left.
template <class S>
typename S::SelectionTargetFn vertical_selection_target(std::size_t primary_id, int direction) {
  // Captures plain values, so the function does not depend on this call's frame. The state stores
  // one affinity flag, the primary's; the other heads count as standing at the start of the lower
  // row.
  return [primary_id, direction](const S& self, const CursorSelection& s) {
    using Target = typename S::SelectionTarget;
    const std::size_t head = s.head();
    const bool affinity = s.id == primary_id && self.cursor_affinity();
    const auto [to, to_affinity] = self.vertical_target(head, s.preferred_column, affinity, direction);
    Target target{to, to_affinity.value_or(false)};
    // A target on the head's own display row means there was no row left to go to. Each offset is
    // looked up with its own affinity, since at a wrap point one offset belongs to two rows.
    // Without a layout the target stays as vertical_target gave it.
    if (self.last_layout()) {
      const TextWrapper& wrapper = self.display_map().wrapper();
      if (wrapper.offset_to_display_point_with_affinity(head, affinity).row ==
          wrapper.offset_to_display_point_with_affinity(target.offset, target.affinity).row)
        target = Target{direction < 0 ? 0 : self.text().len(), false};
    }
    return target;
  };
}

}  // namespace

// The common path of the selection actions: asks `target` for each cursor's new head, extends the
// selection to it, widens it over tokens, then replaces the whole set, merges and scrolls to the
// primary.
template <class M>
void InputBaseState<M>::select_all_cursors_to_with_affinity(const SelectionTargetFn& target,
                                                            bool keep_preferred_column, Cx& cx) {
  pause_blink_cursor(cx.app());
  m_history.set_merge_blocked(true);
  // Ghost text belongs to the caret it was offered at; the menus stay open.
  if constexpr (is_editor_mode<M>)
    m_extras.inline_completion.clear();
  const std::size_t primary_id = m_selections.primary().id;
  bool affinity = false;
  // Gathered aside so that `target` sees the old selections and the old affinity for each cursor,
  // whatever the cursors before it did.
  std::vector<CursorSelection> next;
  next.reserve(m_selections.size());
  for (const CursorSelection& selection : m_selections) {
    const bool primary = selection.id == primary_id;
    const SelectionTarget to = target(*this, selection);
    if (primary)
      affinity = to.affinity;
    // The head is first put on a stop a cursor may take, going left. Widening then moves whichever
    // end still lies inside a token, so a token is selected whole or not at all.
    CursorSelection moved = extended_to_head(selection, cursor_boundary(to.offset, Bias::Left));
    const ByteRange whole = normalize_token_range(moved.start, moved.end);
    moved.start = whole.start;
    moved.end = whole.end;
    // A vertical move keeps the column it started from; if none is stored yet, it takes the old
    // head's, read with the affinity from before the action. Other moves take the column of the
    // new head.
    if (keep_preferred_column)
      moved.preferred_column = selection.preferred_column
                                   ? selection.preferred_column
                                   : state_detail::laid_out_column(m_text, m_masked, m_last_layout, selection.head(),
                                                                   primary && m_cursor_affinity);
    else
      moved.preferred_column =
          state_detail::laid_out_column(m_text, m_masked, m_last_layout, moved.head(), to.affinity);
    next.push_back(moved);
  }
  // Written only after the loop, because the targets and the column lookups above read the
  // previous value.
  m_cursor_affinity = affinity;
  m_selections = Selections(std::move(next));
  // Extending can make cursors cover the same text: carets at 3 and 8 sent to the start become
  // 0..3 and 0..8. The scroll below reads the primary cursor, so it comes after the merge.
  m_selections.merge_overlapping();
  scroll_to_with_padding(primary_cursor(), ScrollRule::Either, false, cx);
  cx.notify();
}

// For motions whose target is an offset alone: affinity is false, and the preferred column is
// taken anew from where each head lands.
template <class M>
void InputBaseState<M>::select_all_cursors_to(
    const std::function<std::size_t(const Self&, const CursorSelection&)>& target, Cx& cx) {
  select_all_cursors_to_with_affinity(
      [&](const Self& self, const CursorSelection& s) { return SelectionTarget{target(self, s), false}; }, false, cx);
}

template <class M>
void InputBaseState<M>::select_left(Cx& cx) {
  select_all_cursors_to(
      [](const Self& self, const CursorSelection& s) {
        const std::size_t p = self.previous_char_boundary(s.head());
        const std::size_t row = self.m_text.line_of_offset(p);
        if (self.m_display_map.buffer_line_to_display_row_range(row))
          return p;
        // Hidden by a fold: to the end of the fold's first line.
        for (const FoldRange& fold : self.m_display_map.fold_map().folded()) {
          if (fold.start_line < row && fold.end_line >= row)
            return line_end_offset(self.m_text, static_cast<std::size_t>(fold.start_line));
        }
        return p;
      },
      cx);
}

template <class M>
void InputBaseState<M>::select_right(Cx& cx) {
  select_all_cursors_to([](const Self& self, const CursorSelection& s) { return self.next_boundary(s.head()); }, cx);
}

template <class M>
void InputBaseState<M>::select_up(Cx& cx) {
  // Passing true keeps the preferred column, so a head that crosses a short line can return to its
  // old column on a longer one. select_down does the same with direction 1.
  select_all_cursors_to_with_affinity(vertical_selection_target<Self>(m_selections.primary().id, -1), true, cx);
}

template <class M>
void InputBaseState<M>::select_down(Cx& cx) {
  select_all_cursors_to_with_affinity(vertical_selection_target<Self>(m_selections.primary().id, 1), true, cx);
}

template <class M>
void InputBaseState<M>::select_to_next_word(Cx& cx) {
  select_all_cursors_to(
      [](const Self& self, const CursorSelection& s) { return self.next_end_of_word_at(s.head()); }, cx);
}

template <class M>
void InputBaseState<M>::select_to_previous_word(Cx& cx) {
  select_all_cursors_to(
      [](const Self& self, const CursorSelection& s) { return self.previous_start_of_word_at(s.head()); }, cx);
}

template <class M>
void InputBaseState<M>::select_to_start_of_line(Cx& cx) {
  // Affinity matters only for the primary, so its id is captured to tell it from the other cursors
  // inside the target. In InputMode the target is simply 0.
  const std::size_t primary_id = m_selections.primary().id;
  select_all_cursors_to(
      [primary_id](const Self& self, const CursorSelection& s) -> std::size_t {
        if constexpr (std::is_same_v<M, InputMode>)
          return 0;
        else
          return self.start_of_line_at(s.head(), s.id == primary_id && self.m_cursor_affinity);
      },
      cx);
}

template <class M>
void InputBaseState<M>::select_to_end_of_line(Cx& cx) {
  const std::size_t primary_id = m_selections.primary().id;
  // Affinity true holds a head that lands on a wrap point at the end of the upper row; with false
  // it would show at the start of the next one. That is why this action does not use
  // select_all_cursors_to.
  select_all_cursors_to_with_affinity(
      [primary_id](const Self& self, const CursorSelection& s) {
        if constexpr (std::is_same_v<M, InputMode>)
          return SelectionTarget{self.m_text.len(), true};
        else
          return SelectionTarget{self.end_of_line_at(s.head(), s.id == primary_id && self.m_cursor_affinity), true};
      },
      false, cx);
}

template <class M>
void InputBaseState<M>::select_to_start(Cx& cx) {
  select_all_cursors_to([](const Self&, const CursorSelection&) -> std::size_t { return 0; }, cx);
}

template <class M>
void InputBaseState<M>::select_to_end(Cx& cx) {
  const std::size_t len = m_text.len();
  select_all_cursors_to([len](const Self&, const CursorSelection&) { return len; }, cx);
}

// Moves the head of the primary selection only. The other cursors stay as they are, and nothing
// here scrolls or merges.
template <class M>
void InputBaseState<M>::select_to_with_affinity(std::size_t offset, bool affinity, Cx& cx) {
  if constexpr (is_editor_mode<M>)
    clear_inline_completion(cx);
  m_cursor_affinity = affinity;
  CursorSelection& primary = m_selections.primary();
  primary = extended_to_head(primary, cursor_boundary(offset, Bias::Left));
  // Needed on each move, because the anchor changes sides. With word 10..14, a drag to 4 gives
  // 4..10, widened to 4..14 and reversed, so the anchor is now 14. A drag on to 20 gives 14..20,
  // and only the minimum restores 10.
  if (m_selection_origin) {
    // A double-clicked word stays whole while the pointer drags.
    primary.start = std::min(primary.start, m_selection_origin->start);
    primary.end = std::max(primary.end, m_selection_origin->end);
  }
  const ByteRange whole = normalize_token_range(primary.start, primary.end);
  primary.start = whole.start;
  primary.end = whole.end;
  if (primary.is_empty())
    update_preferred_column();
  cx.notify();
}

// Places a caret at the start, which becomes the anchor, and then extends it to the end. A range
// whose end lies before its start collapses to a caret, because normalize_token_range returns no
// reversed range.
template <class M>
void InputBaseState<M>::set_selected_range(ByteRange range, Cx& cx) {
  const ByteRange whole = normalize_token_range(range.start, range.end);
  const std::size_t start = clip_offset(m_text, whole.start, Bias::Left);
  // A range that holds something grows to take in a character it cuts, while an empty one must
  // stay empty. If a two-byte character fills 0..2, the range 0..1 becomes 0..2 and 1..1 becomes
  // 0..0.
  const std::size_t end = clip_offset(m_text, whole.end, whole.start != whole.end ? Bias::Right : Bias::Left);

  // The caret placed at the start as a click places it: the only cursor,
  // out of any token, scrolled into view, the menus closed.
  move_to_with_affinity(start, false, cx);
  // For an empty range the head stays on the anchor, where extended_to_head keeps whatever
  // direction the caret already had, so the direction is cleared here.
  m_selections.primary().reversed = false;
  // Must come before the extension, which would otherwise join the word of an earlier double click
  // to the range.
  m_selection_origin.reset();
  select_to_with_affinity(end, false, cx);
}

// The templates are defined in this source file, so other translation units can link to them only
// through these explicit instantiations. A member added above needs an entry here as well.
#define FENDREL_BASE_SELECTION_EXTENSION_MEMBERS(M)                                                                  \
  template void InputBaseState<M>::select_all_cursors_to_with_affinity(const SelectionTargetFn&, bool,              \
                                                                       InputBaseState<M>::Cx&);                      \
  template void InputBaseState<M>::select_all_cursors_to(                                                            \
      const std::function<std::size_t(const InputBaseState<M>&, const CursorSelection&)>&, InputBaseState<M>::Cx&); \
  template void InputBaseState<M>::select_left(InputBaseState<M>::Cx&);                                              \
  template void InputBaseState<M>::select_right(InputBaseState<M>::Cx&);                                             \
  template void InputBaseState<M>::select_up(InputBaseState<M>::Cx&);                                                \
  template void InputBaseState<M>::select_down(InputBaseState<M>::Cx&);                                              \
  template void InputBaseState<M>::select_to_next_word(InputBaseState<M>::Cx&);                                      \
  template void InputBaseState<M>::select_to_previous_word(InputBaseState<M>::Cx&);                                  \
  template void InputBaseState<M>::select_to_start_of_line(InputBaseState<M>::Cx&);                                  \
  template void InputBaseState<M>::select_to_end_of_line(InputBaseState<M>::Cx&);                                    \
  template void InputBaseState<M>::select_to_start(InputBaseState<M>::Cx&);                                          \
  template void InputBaseState<M>::select_to_end(InputBaseState<M>::Cx&);                                            \
  template void InputBaseState<M>::select_to_with_affinity(std::size_t, bool, InputBaseState<M>::Cx&);               \
  template void InputBaseState<M>::set_selected_range(ByteRange, InputBaseState<M>::Cx&);

FENDREL_BASE_SELECTION_EXTENSION_MEMBERS(InputMode)
FENDREL_BASE_SELECTION_EXTENSION_MEMBERS(TextareaMode)
FENDREL_BASE_SELECTION_EXTENSION_MEMBERS(EditorMode)

#undef FENDREL_BASE_SELECTION_EXTENSION_MEMBERS

}  // namespace fendrel_base::input

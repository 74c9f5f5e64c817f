// The input state's added cursors (state.h): a caret above or below every
// cursor, and the column selection of a column drag, one selection per
// visible row.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/saturate.h"

#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/base/state_helpers.h"
#include "fendrel_base/input/base/vertical_target.h"

namespace fendrel_base::input {

using fendrel::Bias;

// Takes one step per call for every cursor that exists at the start, so new carets don't breed
// more in the same pass. With carets in one column on rows 2 and 3 and direction 1, the target of
// row 2 is already taken by row 3, so only a caret on row 4 is added.
template <class M>
void InputBaseState<M>::add_cursor_vertical(int direction, Cx& cx) {
  pause_blink_cursor(cx.app());
  m_history.set_merge_blocked(true);

  // Copied out first because the loop below appends to the same list, which could invalidate
  // references into it.
  struct Origin {
    std::size_t head = 0;
    std::optional<PreferredColumn> preferred_column;
    bool affinity = false;
  };
  const std::size_t primary_id = m_selections.primary().id;
  std::vector<Origin> origins;
  origins.reserve(m_selections.size());
  std::unordered_set<std::size_t> taken;
  for (const CursorSelection& selection : m_selections) {
    // The input holds a single affinity flag, which counts for the primary cursor only; the others
    // start from false.
    origins.push_back({selection.head(), selection.preferred_column, selection.id == primary_id && m_cursor_affinity});
    taken.insert(selection.head());
  }

  std::optional<std::size_t> last_added;
  for (const Origin& origin : origins) {
    // The new caret keeps the horizontal place of the cursor it came from.
    std::optional<PreferredColumn> column = origin.preferred_column;
    if (!column)
      column = state_detail::laid_out_column(m_text, m_masked, m_last_layout, origin.head, false);
    const std::size_t target = vertical_target(origin.head, column, origin.affinity, direction).first;
    // A step that leads nowhere, or onto a head already present or just added, is skipped before
    // an id is used up.
    if (target == origin.head || !taken.insert(target).second)
      continue;
    CursorSelection caret = state_detail::caret_at(target, static_cast<std::size_t>(m_next_selection_id++));
    // Kept on the new caret so that a further call starts from this column and not from wherever a
    // short row left the caret.
    caret.preferred_column = column;
    m_selections.list().push_back(caret);
    last_added = target;
  }
  if (last_added)
    scroll_to_with_padding(*last_added, ScrollRule::Either, false, cx);
  cx.notify();
}

// Replaces all selections with one per visible row between the two corners, whichever way the drag
// went. The extras are columns added to each corner's own: an anchor at column 3 with extra 0 and
// a head at column 5 with extra 4 span columns 3 to 9 on each row. The additions saturate, so a
// huge extra can't wrap round to a small column.
template <class M>
void InputBaseState<M>::build_columnar_selection(std::size_t anchor, std::size_t anchor_extra, std::size_t head,
                                                 std::size_t head_extra, Cx& cx) {
  m_history.set_merge_blocked(true);
  const TextWrapper& wrapper = m_display_map.wrapper();
  const FoldMap& folds = m_display_map.fold_map();
  const DisplayPoint from = wrapper.offset_to_display_point_with_affinity(anchor, false);
  const DisplayPoint to = wrapper.offset_to_display_point_with_affinity(head, false);
  const std::size_t from_column = base::saturating_add(from.column, anchor_extra);
  const std::size_t to_column = base::saturating_add(to.column, head_extra);
  const std::size_t left = std::min(from_column, to_column);
  const std::size_t right = std::max(from_column, to_column);
  // Visible rows: a row inside a fold counts as the row above the fold.
  const std::uint64_t from_row = folds.nearest_visible_display_row(from.row);
  const std::uint64_t to_row = folds.nearest_visible_display_row(to.row);
  const std::uint64_t top = std::min(from_row, to_row);
  const std::uint64_t bottom = std::max(from_row, to_row);

  std::vector<CursorSelection> rows;
  rows.reserve(static_cast<std::size_t>(bottom - top + 1));
  for (std::uint64_t row = top; row <= bottom; ++row) {
    const auto wrap_row = static_cast<std::size_t>(folds.wrap_row_of(row).value_or(row));
    CursorSelection selection;
    // When left equals right, both ends resolve to the same offset and the row gets a plain caret.
    selection.start = clip_offset(m_text, wrapper.display_point_to_offset({wrap_row, 0, left}), Bias::Left);
    selection.end = clip_offset(m_text, wrapper.display_point_to_offset({wrap_row, 0, right}), Bias::Left);
    selection.id = static_cast<std::size_t>(m_next_selection_id++);
    rows.push_back(selection);
  }
  m_selections = Selections(std::move(rows));
  cx.notify();
}

// The member templates are defined in this source file, so each mode must be instantiated here for
// other files to link against them.
#define FENDREL_BASE_ADD_CURSORS_MEMBERS(M)                                                       \
  template void InputBaseState<M>::add_cursor_vertical(int, InputBaseState<M>::Cx&);            \
  template void InputBaseState<M>::build_columnar_selection(std::size_t, std::size_t, std::size_t, \
                                                            std::size_t, InputBaseState<M>::Cx&);

FENDREL_BASE_ADD_CURSORS_MEMBERS(InputMode)
FENDREL_BASE_ADD_CURSORS_MEMBERS(TextareaMode)
FENDREL_BASE_ADD_CURSORS_MEMBERS(EditorMode)

#undef FENDREL_BASE_ADD_CURSORS_MEMBERS

}  // namespace fendrel_base::input

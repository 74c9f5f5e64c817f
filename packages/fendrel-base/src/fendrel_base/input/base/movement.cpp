// The input state's cursor movement (state.h): carets moved one step, by
// words, to line edges, up and down by display rows and pages, and placed at
// an offset, with the preferred column that keeps a run of vertical moves on
// one horizontal place and the caret side at a soft-wrap point.
// Every move ends the same way: cursors that meet merge, the next edit
// starts its own undo step, the view follows the cursor, the caret holds
// solid and the code editor's menus close.
#include <algorithm>
#include <cmath>
#include <limits>

#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/base/state_helpers.h"
#include "fendrel_base/input/base/vertical_target.h"

namespace fendrel_base::input {

using fendrel::Bias;
using fendrel::Pixels;
using fendrel::px;
using fendrel::Window;

namespace state_detail {

// A step left that lands on a folded-away line goes to the end of the
// fold's first line, so the caret never hides inside a fold.
std::size_t out_of_fold_leftwards(const Rope& text, const DisplayMap& map, std::size_t target) {
  const std::span<const FoldRange> folded = map.fold_map().folded();
  // With nothing folded no line can be hidden, so the line lookup is skipped.
  if (folded.empty())
    return target;
  const std::size_t line = text.line_of_offset(target);
  if (map.buffer_line_to_display_row_range(line))
    return target;
  for (const FoldRange& fold : folded) {
    if (fold.start_line < line && fold.end_line >= line)
      return line_end_offset(text, static_cast<std::size_t>(fold.start_line));
  }
  return target;
}

}  // namespace state_detail

using state_detail::out_of_fold_leftwards;

namespace {
// A caret strictly inside a token is placed after it.
std::size_t past_token(const InlineTokenStore* tokens, std::size_t offset) {
  if (!tokens)
    return offset;
  const std::size_t i = tokens->first_ending_after(offset);
  const std::span<const InlineTokenSpan> spans = tokens->spans();
  // Both edges of a token are valid caret places, so the start is compared strictly. For a token
  // at 4 to 9, offset 6 becomes 9 while offset 4 stays.
  if (i < spans.size() && spans[i].range.start < offset)
    return spans[i].range.end;
  return offset;
}

// The selection moved to a caret at `target`, clipped to a cursor place,
// with the preferred column measured there.
template <class M>
CursorSelection caret_moved(const InputBaseState<M>& input, const CursorSelection& from, std::size_t target) {
  // Copying the old selection carries its id over, by which the primary is told from the others.
  CursorSelection moved = from;
  moved.start = moved.end = input.cursor_boundary(target, Bias::Left);
  moved.reversed = false;
  // The column is measured at the clipped offset, not at the raw target, so the next vertical move
  // starts from where the caret really stands.
  moved.preferred_column =
      state_detail::laid_out_column(input.text(), input.masked(), input.last_layout(), moved.start, false);
  return moved;
}

// The primary selection's caret side, false for every other selection.
template <class M>
bool affinity_of(const InputBaseState<M>& input, const CursorSelection& selection) {
  // The state stores one caret side, which belongs to the primary; lending it to another cursor
  // could put that cursor on the wrong row at a wrap point.
  return selection.id == input.selections().primary().id && input.cursor_affinity();
}

// The last step of every move: the code editor's menus and inline
// completion go, and the input redraws.
template <class M>
void close_menus_and_redraw(InputBaseState<M>& input, fendrel::Context<InputBaseState<M>>& cx) {
  if constexpr (is_editor_mode<M>)
    input.extras().close_menus();
  cx.notify();
}

}  // namespace

// Runs `move` once for each selection and collects the results before replacing the list, so each
// call still sees the old selections and the old caret side. `move` must return the new selection
// and may write the caret side through its last argument.
template <class M>
void InputBaseState<M>::move_all_cursors(const CursorMove& move, ScrollRule rule, bool context_margin, Window&,
                                         Cx& cx) {
  m_history.set_merge_blocked(true);
  bool affinity = false;
  const std::size_t primary_id = m_selections.primary().id;
  std::vector<CursorSelection> moved;
  moved.reserve(m_selections.size());
  for (const CursorSelection& selection : m_selections) {
    // Secondary cursors write their caret side to this throwaway, so they cannot overwrite the
    // primary's.
    bool others = false;
    moved.push_back(move(*this, selection, selection.id == primary_id ? affinity : others));
  }
  if (!moved.empty())
    m_selections = Selections(std::move(moved));
  // Merging comes before the scroll, so the view follows the primary as it stands afterwards.
  // Carets at 0 and 1 moved left both land on 0 and meet here.
  m_selections.merge_overlapping();
  m_cursor_affinity = affinity;
  scroll_to_with_padding(primary_cursor(), rule, context_margin, cx);
  pause_blink_cursor(cx.app());
  close_menus_and_redraw(*this, cx);
}

// Returns false, and lets the event travel on, when a lone empty caret is already at the start of
// the text. With several cursors or a selection the key is handled here, even if one caret cannot
// move.
template <class M>
bool InputBaseState<M>::left(Window& window, Cx& cx) {
  if (m_selections.size() == 1 && m_selections.primary().is_empty() && primary_cursor() == 0) {
    cx.app().set_propagate_event(true);
    return false;
  }
  move_all_cursors(
      [](const Self& s, const CursorSelection& selection, bool& affinity) {
        affinity = false;
        // A selection collapses to its near edge without taking a further step.
        if (!selection.is_empty())
          return caret_moved(s, selection, selection.start);
        const std::size_t head = selection.head();
        // One byte back, then clipped left, gives the start of the previous character: for one
        // that fills bytes 4 to 7, head 7 goes to 6 and then to 4. The test for 0 keeps the
        // unsigned subtraction from wrapping around.
        const std::size_t step = head == 0 ? 0 : s.cursor_boundary(head - 1, Bias::Left);
        return caret_moved(s, selection, out_of_fold_leftwards(s.text(), s.display_map(), step));
      },
      ScrollRule::Either, false, window, cx);
  return true;
}

// Mirrors `left`: a lone empty caret at the end of the text passes the event on, and a selection
// collapses to its end.
template <class M>
bool InputBaseState<M>::right(Window& window, Cx& cx) {
  if (m_selections.size() == 1 && m_selections.primary().is_empty() && primary_cursor() == m_text.len()) {
    cx.app().set_propagate_event(true);
    return false;
  }
  move_all_cursors(
      [](const Self& s, const CursorSelection& selection, bool& affinity) {
        affinity = false;
        return caret_moved(s, selection, selection.is_empty() ? s.next_boundary(selection.head()) : selection.end);
      },
      ScrollRule::Either, false, window, cx);
  return true;
}

template <class M>
void InputBaseState<M>::home(Window& window, Cx& cx) {
  move_all_cursors(
      [](const Self& s, const CursorSelection& selection, bool& affinity) {
        affinity = false;
        // A single-line input has one line, so the start of the text is the start of the line.
        if constexpr (std::is_same_v<M, InputMode>)
          return caret_moved(s, selection, 0);
        else
          return caret_moved(s, selection, s.start_of_line_at(selection.head(), affinity_of(s, selection)));
      },
      ScrollRule::TowardsStart, true, window, cx);
}

template <class M>
void InputBaseState<M>::end(Window& window, Cx& cx) {
  move_all_cursors(
      [](const Self& s, const CursorSelection& selection, bool& affinity) {
        // Where a line wraps at offset 20, that offset is both the end of one row and the start of
        // the next. True keeps the caret at the end of the upper row; false would show it a row
        // lower.
        affinity = true;
        if constexpr (std::is_same_v<M, InputMode>)
          return caret_moved(s, selection, s.text().len());
        else
          return caret_moved(s, selection, s.end_of_line_at(selection.head(), affinity_of(s, selection)));
      },
      ScrollRule::TowardsEnd, true, window, cx);
}

// Word moves start from the head, so a selection is dropped and the caret goes on from its moving
// end, unlike in `left` and `right`, which stop at the selection's edge.
template <class M>
void InputBaseState<M>::move_to_next_word(Window& window, Cx& cx) {
  move_all_cursors(
      [](const Self& s, const CursorSelection& selection, bool& affinity) {
        affinity = false;
        return caret_moved(s, selection, s.next_end_of_word_at(selection.head()));
      },
      ScrollRule::Either, false, window, cx);
}

template <class M>
void InputBaseState<M>::move_to_previous_word(Window& window, Cx& cx) {
  move_all_cursors(
      [](const Self& s, const CursorSelection& selection, bool& affinity) {
        affinity = false;
        return caret_moved(s, selection, s.previous_start_of_word_at(selection.head()));
      },
      ScrollRule::Either, false, window, cx);
}

// Negative `rows` go up. With `collapse`, a non-empty selection is left from its start when going
// up and from its end otherwise; without it, from its head. It has its own loop because
// `caret_moved` would measure the column afresh at each stop and lose the one a run of moves must
// keep.
template <class M>
void InputBaseState<M>::move_vertical(std::int64_t rows, bool collapse, Window&, Cx& cx) {
  pause_blink_cursor(cx.app());
  m_history.set_merge_blocked(true);
  bool affinity = false;
  const std::size_t primary_id = m_selections.primary().id;
  const std::size_t cursor = primary_cursor();
  std::vector<CursorSelection> moved;
  moved.reserve(m_selections.size());
  for (const CursorSelection& selection : m_selections) {
    const bool primary = selection.id == primary_id;
    std::size_t start = 0;
    bool start_affinity = false;
    std::optional<PreferredColumn> column;
    if (selection.is_empty() || !collapse) {
      // A run of moves keeps the column it began at.
      start = selection.head();
      start_affinity = primary && m_cursor_affinity;
      column = selection.preferred_column
                   ? selection.preferred_column
                   : state_detail::laid_out_column(m_text, m_masked, m_last_layout, start, start_affinity);
    } else if (rows < 0) {
      // The edge is clipped and taken out of any fold first, since the row count begins at this
      // offset.
      start = out_of_fold_leftwards(m_text, m_display_map, cursor_boundary(selection.start, Bias::Left));
      column = state_detail::laid_out_column(m_text, m_masked, m_last_layout, start, false);
    } else {
      // This branch has a non-empty selection, so its end is at least 1 and the subtraction cannot
      // wrap.
      start = next_boundary(selection.end - 1);
      // The stored caret side describes the primary cursor's place, so it applies when this edge
      // is that very offset.
      start_affinity = start == cursor && m_cursor_affinity;
      column = state_detail::laid_out_column(m_text, m_masked, m_last_layout, start, start_affinity);
    }
    const auto [target, target_affinity] = vertical_target(start, column, start_affinity, rows);
    if (primary)
      affinity = target_affinity.value_or(false);
    CursorSelection next = selection;
    next.start = next.end = cursor_boundary(target, Bias::Left);
    next.reversed = false;
    // The column aimed for is stored, not the one reached. From column 30 through a line of 5
    // characters, the next long line is entered near column 30 again.
    next.preferred_column = column;
    moved.push_back(next);
  }
  if (!moved.empty())
    m_selections = Selections(std::move(moved));
  m_selections.merge_overlapping();
  m_cursor_affinity = affinity;
  scroll_to_with_padding(primary_cursor(), rows >= 0 ? ScrollRule::TowardsEnd : ScrollRule::TowardsStart, true, cx);
  pause_blink_cursor(cx.app());
  close_menus_and_redraw(*this, cx);
}

// Counts the whole rows that fit the input's height: 510 over a line height of 20 gives 25. Empty
// until the text has been laid out.
template <class M>
std::optional<std::int64_t> InputBaseState<M>::page_rows() const {
  if (!m_last_layout)
    return std::nullopt;
  const double rows = std::trunc(static_cast<double>(m_input_bounds.size.height.value()) /
                                 static_cast<double>(m_last_layout->line_height.value()));
  // As a double this limit rounds up to 2^63, so the test below must be "not less than" to keep
  // the cast in range. It also catches the infinity from a line height of zero; zero over zero is
  // NaN and gives 0.
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  if (std::isnan(rows) || rows <= 0)
    return 0;
  if (!(rows < static_cast<double>(most)))
    return most;
  return static_cast<std::int64_t>(rows);
}

// Does nothing before the first layout. Negating is harmless, as `page_rows` gives a value from 0
// to the largest integer.
template <class M>
void InputBaseState<M>::move_page(bool down, Window& window, Cx& cx) {
  if (const std::optional<std::int64_t> rows = page_rows())
    move_vertical(down ? *rows : -*rows, false, window, cx);
}

// Finds the offset `rows` visible rows away and its caret side. The offset becomes a wrap row,
// then a visible row with folded rows left out; the step is added and clamped there, and the
// result is turned back into a wrap row and searched for the preferred horizontal place. Without a
// layout the offset comes back unchanged.
template <class M>
std::pair<std::size_t, std::optional<bool>> InputBaseState<M>::vertical_target(
    std::size_t offset, std::optional<PreferredColumn> preferred, bool affinity, std::int64_t rows) const {
  if (!m_last_layout)
    return {offset, affinity};
  const LastLayout& last = *m_last_layout;
  const TextWrapper& wrapper = m_display_map.wrapper();
  const FoldMap& folds = m_display_map.fold_map();
  const bool folded = !folds.folded().empty();

  // The visible row of the offset and the count of visible rows.
  const std::uint64_t from = wrapper.offset_to_display_point_with_affinity(offset, affinity).row;
  const std::uint64_t wrap_rows = wrapper.line_tree().summary().wrap_rows;
  std::uint64_t count = wrap_rows;
  std::uint64_t visible = 0;
  if (folded) {
    count = wrap_rows >= folds.hidden_count() ? wrap_rows - folds.hidden_count() : 0;
    // An offset inside a fold or past the last row has no visible row of its own, so the nearest
    // one stands in.
    visible = from >= wrap_rows || !folds.is_wrap_row_visible(from) ? folds.nearest_visible_display_row(from)
                                                                    : folds.display_row_of(from);
  } else {
    visible = from < count ? from : (count > 0 ? count - 1 : 0);
  }

  // The first and last rows hold the cursor on them.
  std::uint64_t row = visible;
  if (rows < 0) {
    // Negating the smallest integer would overflow, so one is added before and after: -3 becomes
    // 2, then 3.
    const std::uint64_t up = static_cast<std::uint64_t>(-(rows + 1)) + 1;
    row = visible > up ? visible - up : 0;
  } else {
    const auto down = static_cast<std::uint64_t>(rows);
    // The sum saturates instead of wrapping, so a huge step down ends on the last row, not near
    // the top.
    row = visible > std::numeric_limits<std::uint64_t>::max() - down ? std::numeric_limits<std::uint64_t>::max()
                                                                    : visible + down;
  }
  row = count > 0 ? std::min(row, count - 1) : 0;

  // Back to a wrap row: past the hidden runs that collapse above it.
  std::uint64_t wrap_row = from;
  // This fails when no row is visible at all, and the offset's own wrap row is kept.
  if (row < count) {
    wrap_row = row;
    if (folded) {
      const std::span<const HiddenRange> hidden = folds.hidden();
      // The search needs the runs in row order. With rows 3 to 5 hidden and another run starting
      // at 10, visible row 2 stops at the first run and adds 0, while visible row 3 stops at the
      // second and adds its 3 hidden rows, giving wrap row 6.
      const auto run = std::ranges::upper_bound(hidden, row, {},
                                                [](const HiddenRange& r) { return r.start_row - r.hidden_before; });
      wrap_row += run == hidden.end() ? folds.hidden_count() : run->hidden_before;
    }
  }
  const std::size_t row_start = wrapper.display_point_to_offset({static_cast<std::size_t>(wrap_row), 0, 0});

  std::optional<PreferredColumn> goal =
      preferred ? preferred : state_detail::laid_out_column(m_text, m_masked, m_last_layout, offset, affinity);
  if (!goal)
    return {row_start, false};

  // False makes a row start on a wrap point count as the lower row, not as the end of the row
  // above.
  const std::size_t sub_row = wrapper.offset_to_display_point_with_affinity(row_start, false).local_row;
  const std::size_t line = m_text.line_of_offset(row_start);
  const std::size_t line_start = m_text.line_start(line);
  // A laid-out line is searched by x position, so the caret keeps its visual place even where
  // characters differ in width.
  if (const std::optional<std::size_t> index = state_detail::laid_out_row_index(last, line)) {
    const std::optional<std::pair<std::size_t, bool>> hit = (*last.lines)[*index].closest_index_for_position(
        last, {px(goal->x), last.line_height * static_cast<float>(sub_row)});
    if (!hit)
      return {row_start, std::nullopt};
    // The hit counts from the line's start in laid-out text, so the sum is made in those units and
    // then converted back to a text offset.
    return {laid_out_offset(laid_out_index(line_start) + hit->first), hit->second};
  }
  // A line outside the layout has no positions to search, so the stored column is used, cut to the
  // line's length: column 30 in a line of 12 gives 12.
  const std::size_t length = line_end_offset(m_text, line) - line_start;
  return {line_start + std::min(goal->column, length), false};
}

template <class M>
void InputBaseState<M>::move_to_with_affinity(std::size_t offset, bool affinity, Window&, Cx& cx) {
  move_to_with_affinity(offset, affinity, cx);
}

// Replaces all cursors with one caret. The offset is clipped first and then pushed out of a token,
// so the caret cannot rest inside one.
template <class M>
void InputBaseState<M>::move_to_with_affinity(std::size_t offset, bool affinity, Cx& cx) {
  m_history.set_merge_blocked(true);
  m_selections.list().resize(1);
  const std::size_t place = past_token(m_token_store.get(), cursor_boundary(offset, Bias::Left));
  m_cursor_affinity = affinity;
  CursorSelection& primary = m_selections.primary();
  primary.start = primary.end = place;
  primary.reversed = false;
  scroll_to_with_padding(place, ScrollRule::Either, false, cx);
  pause_blink_cursor(cx.app());
  // This reads the primary cursor and the caret side, so both must be set before it.
  update_preferred_column();
  close_menus_and_redraw(*this, cx);
}

template <class M>
void InputBaseState<M>::update_preferred_column() {
  m_selections.primary().preferred_column =
      state_detail::laid_out_column(m_text, m_masked, m_last_layout, primary_cursor(), m_cursor_affinity);
}

// Moves just the primary selection: other cursors, the caret side, the preferred column, the
// scroll position and the redraw are left to the caller.
template <class M>
void InputBaseState<M>::set_cursor_to(std::size_t offset) {
  const std::size_t place = past_token(m_token_store.get(), clip_offset(m_text, offset, Bias::Left));
  CursorSelection& primary = m_selections.primary();
  primary.start = primary.end = place;
  primary.reversed = false;
}

// The member bodies live in this source file, so each mode needs them instantiated here for other
// files to link. A new member called from elsewhere needs a line in this list.
#define FENDREL_BASE_MOVEMENT_MEMBERS(M)                                                                         \
  template void InputBaseState<M>::move_all_cursors(const InputBaseState<M>::CursorMove&, ScrollRule, bool,     \
                                                    Window&, InputBaseState<M>::Cx&);                           \
  template bool InputBaseState<M>::left(Window&, InputBaseState<M>::Cx&);                                      \
  template bool InputBaseState<M>::right(Window&, InputBaseState<M>::Cx&);                                     \
  template void InputBaseState<M>::home(Window&, InputBaseState<M>::Cx&);                                      \
  template void InputBaseState<M>::end(Window&, InputBaseState<M>::Cx&);                                       \
  template void InputBaseState<M>::move_to_next_word(Window&, InputBaseState<M>::Cx&);                         \
  template void InputBaseState<M>::move_to_previous_word(Window&, InputBaseState<M>::Cx&);                     \
  template void InputBaseState<M>::move_vertical(std::int64_t, bool, Window&, InputBaseState<M>::Cx&);         \
  template std::optional<std::int64_t> InputBaseState<M>::page_rows() const;                                   \
  template void InputBaseState<M>::move_page(bool, Window&, InputBaseState<M>::Cx&);                           \
  template std::pair<std::size_t, std::optional<bool>> InputBaseState<M>::vertical_target(                     \
      std::size_t, std::optional<PreferredColumn>, bool, std::int64_t) const;                                   \
  template void InputBaseState<M>::move_to_with_affinity(std::size_t, bool, Window&, InputBaseState<M>::Cx&);  \
  template void InputBaseState<M>::move_to_with_affinity(std::size_t, bool, InputBaseState<M>::Cx&);           \
  template void InputBaseState<M>::update_preferred_column();                                                  \
  template void InputBaseState<M>::set_cursor_to(std::size_t);

FENDREL_BASE_MOVEMENT_MEMBERS(InputMode)
FENDREL_BASE_MOVEMENT_MEMBERS(TextareaMode)
FENDREL_BASE_MOVEMENT_MEMBERS(EditorMode)

#undef FENDREL_BASE_MOVEMENT_MEMBERS

}  // namespace fendrel_base::input

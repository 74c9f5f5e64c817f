// Merging selections, gathering their texts and mapping them through block
// indents.
#include "fendrel_base/input/base/cursor.h"

#include <algorithm>

#include "fendrel/util/fatal.h"

namespace fendrel_base::input {

// Keeps a list of selections ordered and free of overlaps, and derives text and new positions from
// it. Merging works on a sorted copy and then swaps the primary back to the front, so list order
// is not document order and selected_texts has to sort again. Mapping through an indent treats
// each end as a plain offset and returns a new list without merging it.
static constexpr const char* k_empty_message = "Selections always has at least one selection";

const CursorSelection& Selections::primary() const {
  // front() on an empty vector is undefined, and both the explicit constructor and the mutable
  // list() can leave the list empty, so it is tested on each access.
  if (m_list.empty())
    fendrel::fatal(k_empty_message);
  return m_list.front();
}

CursorSelection& Selections::primary() {
  if (m_list.empty())
    fendrel::fatal(k_empty_message);
  return m_list.front();
}

static bool by_start(const CursorSelection& a, const CursorSelection& b) { return a.start < b.start; }

void Selections::merge_overlapping() {
  if (m_list.size() <= 1)
    return;
  // Taken before sorting, while the front is still the primary.
  const std::size_t primary_id = m_list.front().id;
  std::vector<CursorSelection> sorted = m_list;
  std::ranges::stable_sort(sorted, by_start);

  std::vector<CursorSelection> merged;
  merged.reserve(sorted.size());
  merged.push_back(sorted.front());
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const CursorSelection& next = sorted[i];
    CursorSelection& last = merged.back();
    // Strictly greater, so touching ranges merge: 1-5 and 5-9 become 1-9, while 1-5 and 6-9 stay
    // apart.
    if (next.start > last.end) {
      merged.push_back(next);
      continue;
    }
    // Must be compared before last.end grows. A smaller range swallowed whole also counts as
    // different and drops the column.
    const bool same_range = next.start == last.start && next.end == last.end;
    last.end = std::max(last.end, next.end);
    if (next.id == primary_id) {
      last.id = next.id;
      last.reversed = next.reversed;
    }
    if (!same_range)
      last.preferred_column.reset();
  }
  // The id is still present, since a merge either keeps it in last or copies it there. With the
  // primary third, A B P becomes P B A.
  const auto primary = std::ranges::find(merged, primary_id, &CursorSelection::id);
  std::iter_swap(merged.begin(), primary);
  m_list = std::move(merged);
}

std::vector<std::string> selected_texts(const Selections& selections, const Rope& text) {
  std::vector<CursorSelection> sorted = selections.list();
  std::ranges::stable_sort(sorted, by_start);
  std::vector<std::string> texts;
  texts.reserve(sorted.size());
  for (const CursorSelection& selection : sorted)
    texts.push_back(selection.is_empty() ? std::string() : text.text_in(selection.start, selection.end));
  return texts;
}

// Where `p` lands after the block edit. Each edit before it added or took
// away exactly one unit; the indentation code only makes such edits.
static std::size_t map_through_block(std::size_t p, bool outdent, const std::vector<BlockIndentEdit>& edits,
                                     std::size_t unit) {
  // With unit 4 and edits starting at 0 and 10, p = 9 moves to 13 and p = 10 to 18, because an
  // edit starting at p counts.
  if (!outdent) {
    const auto after = std::ranges::upper_bound(edits, p, {}, &BlockIndentEdit::start);
    return p + static_cast<std::size_t>(after - edits.begin()) * unit;
  }
  const auto first_after = std::ranges::upper_bound(edits, p, {}, &BlockIndentEdit::end);
  const std::size_t k = static_cast<std::size_t>(first_after - edits.begin());
  std::size_t inside = 0;
  // With unit 4 and removals 0-4 and 10-14, p = 12 has k = 1 and inside = 2, so it lands on 6, the
  // line's new start. For p = 7, before the second removal, inside stays 0 and the result is 3.
  if (first_after != edits.end() && p >= first_after->start)
    inside = p - first_after->start;
  const std::size_t back = k * unit + inside;
  return back > p ? 0 : p - back;
}

Selections compute_block_indent(const Selections& selections, bool outdent, const std::vector<BlockIndentEdit>& edits,
                                std::size_t unit) {
  std::vector<CursorSelection> mapped;
  mapped.reserve(selections.size());
  // List order is kept, so the primary stays first. Carets at different places inside one removed
  // indent come out equal.
  for (CursorSelection selection : selections) {
    selection.start = map_through_block(selection.start, outdent, edits, unit);
    selection.end = map_through_block(selection.end, outdent, edits, unit);
    selection.preferred_column.reset();
    mapped.push_back(std::move(selection));
  }
  return Selections(std::move(mapped));
}

}  // namespace fendrel_base::input

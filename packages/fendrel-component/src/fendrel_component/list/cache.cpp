/*
 * Flattens a sectioned list into one run of rows (header, items and footer of each section that
 * has items) with a parallel list of row sizes. `prepare_if_needed` rebuilds both only when the
 * item counts or the measured sizes change; the lookups and steps scan the rows it last built. The
 * lists are constant and shared: a rebuild replaces them, so whoever holds an earlier one keeps an
 * unchanged snapshot.
 */
#include "fendrel_component/list/cache.h"

#include <utility>

namespace fendrel_component::list::cache {

namespace {

// One shared empty list lets a new cache hold non-null pointers, so the lookups can dereference
// them before the first preparation.
const RowsCache::Entries& rows_empty_entries() {
  static const RowsCache::Entries empty = std::make_shared<const std::vector<RowEntry>>();
  return empty;
}
const RowsCache::Sizes& rows_empty_sizes() {
  static const RowsCache::Sizes empty = std::make_shared<const std::vector<fendrel::Size<fendrel::Pixels>>>();
  return empty;
}
const RowsCache::Sections& rows_empty_sections() {
  static const RowsCache::Sections empty = std::make_shared<const std::vector<std::size_t>>();
  return empty;
}

}  // namespace

RowsCache::RowsCache()
    : m_entries(rows_empty_entries()), m_sections(rows_empty_sections()), m_entry_sizes(rows_empty_sizes()) {}

// A linear scan giving the index among the flattened rows, headers and footers counted: the first
// item of a list is at 1, after its header.
std::optional<std::size_t> RowsCache::position_of(const IndexPath& ix) const {
  const std::vector<RowEntry>& rows = *m_entries;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (const IndexPath* item = rows[i].item(); item && *item == ix)
      return i;
  return std::nullopt;
}

void RowsCache::prepare_if_needed(std::size_t sections_count, MeasuredSizes sizes,
                                  const std::function<std::size_t(std::size_t)>& items_count) {
  // The counts are asked for on every call, since comparing them is how a change is noticed.
  // Changes that leave counts and sizes equal cause no rebuild.
  std::vector<std::size_t> counts;
  counts.reserve(sections_count);
  for (std::size_t section = 0; section < sections_count; ++section)
    counts.push_back(items_count(section));
  if (counts == *m_sections && sizes == m_measured)
    return;
  m_measured = sizes;
  std::size_t rows = 0;
  std::size_t items = 0;
  for (const std::size_t n : counts)
    if (n > 0) {
      // The 2 is for the header and footer. Counts of 2, 0 and 1 give 4 + 3 = 7 rows and 3 items.
      rows += n + 2;
      items += n;
    }
  std::vector<RowEntry> entries;
  std::vector<fendrel::Size<fendrel::Pixels>> entry_sizes;
  entries.reserve(rows);
  entry_sizes.reserve(rows);
  for (std::size_t section = 0; section < counts.size(); ++section) {
    const std::size_t n = counts[section];
    // An empty section gets no rows, but later sections keep their own numbers, so paths still
    // match the caller's numbering.
    if (n == 0)
      continue;
    entries.push_back({RowEntry::SectionHeader{section}});
    entry_sizes.push_back(sizes.section_header);
    for (std::size_t row = 0; row < n; ++row) {
      entries.push_back({RowEntry::Entry{IndexPath{section, row, 0}}});
      entry_sizes.push_back(sizes.item);
    }
    entries.push_back({RowEntry::SectionFooter{section}});
    entry_sizes.push_back(sizes.section_footer);
  }
  m_items_count = items;
  // Moved from only here, after the loops above have finished reading the counts. Empty sections
  // stay in the list, as the next comparison covers them too.
  m_sections = std::make_shared<const std::vector<std::size_t>>(std::move(counts));
  m_entries = std::make_shared<const std::vector<RowEntry>>(std::move(entries));
  m_entry_sizes = std::make_shared<const std::vector<fendrel::Size<fendrel::Pixels>>>(std::move(entry_sizes));
}

std::optional<IndexPath> RowsCache::first_item() const {
  for (const RowEntry& row : *m_entries)
    if (const IndexPath* item = row.item())
      return *item;
  return std::nullopt;
}

std::optional<IndexPath> RowsCache::last_item() const {
  const std::vector<RowEntry>& rows = *m_entries;
  // `i` stays one above the row it reads, so the unsigned counter stops at 0 instead of wrapping.
  for (std::size_t i = rows.size(); i > 0; --i)
    if (const IndexPath* item = rows[i - 1].item())
      return *item;
  return std::nullopt;
}

// Without a selection the default path is returned without a look at the rows. Otherwise headers
// and footers are passed over, and the last item, or a path no longer present, leads to the first.
// With counts of 2, 0 and 1, section 0 row 1 leads to section 2 row 0, and that one back to
// section 0 row 0.
IndexPath RowsCache::next(const std::optional<IndexPath>& selection) const {
  if (!selection)
    return IndexPath{};
  const std::vector<RowEntry>& rows = *m_entries;
  const std::optional<std::size_t> at = position_of(*selection);
  if (at) {
    for (std::size_t i = *at + 1; i < rows.size(); ++i)
      if (const IndexPath* item = rows[i].item())
        return *item;
  }
  return first_item().value_or(IndexPath{});
}

// No selection counts as the default path here. The scan starts just before the target; when no
// item precedes it, or it is not among the rows, the result is the last item.
IndexPath RowsCache::prev(const std::optional<IndexPath>& selection) const {
  const IndexPath target = selection.value_or(IndexPath{});
  const std::vector<RowEntry>& rows = *m_entries;
  if (rows.empty())
    return IndexPath{};
  if (const std::optional<std::size_t> at = position_of(target)) {
    for (std::size_t i = *at; i > 0; --i)
      if (const IndexPath* item = rows[i - 1].item())
        return *item;
  }
  return last_item().value_or(IndexPath{});
}

}  // namespace fendrel_component::list::cache

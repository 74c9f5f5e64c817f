// Folding for the display map: candidates, folds and the hidden wrap rows.
#include "fendrel_base/input/editor/display_map/fold_map.h"

#include "fendrel/util/fatal.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace fendrel_base::input {
namespace {

// Sorts by start line, keeping the earlier of equal starts, then drops all
// but the first of each start line. A reversed block that slipped past
// `make` is closed onto its start line rather than trusted.
void normalise(std::vector<FoldRange>& ranges) {
  for (FoldRange& range : ranges) range.end_line = std::max(range.end_line, range.start_line);
  std::ranges::stable_sort(ranges, {}, &FoldRange::start_line);
  // Erasing duplicates this way works only because the sort has made equal start lines adjacent,
  // and the stable sort decides which one survives: the entry that stood earlier in the vector.
  auto dup = std::ranges::unique(ranges, {}, &FoldRange::start_line);
  ranges.erase(dup.begin(), dup.end());
}

std::uint64_t shifted(std::uint64_t line, std::int64_t delta) {
  if (delta < 0) {
    const auto down = static_cast<std::uint64_t>(-(delta + 1)) + 1;  // no overflow at INT64_MIN
    return line > down ? line - down : 0;
  }
  const auto up = static_cast<std::uint64_t>(delta);
  return line > std::numeric_limits<std::uint64_t>::max() - up ? std::numeric_limits<std::uint64_t>::max()
                                                                : line + up;
}

// Drops the ranges meeting lines `start ..= end` and moves those wholly
// after them; those wholly before stay where they are.
void adjust(std::vector<FoldRange>& ranges, std::uint64_t start, std::uint64_t end, std::int64_t delta) {
  std::erase_if(ranges, [&](const FoldRange& r) { return r.start_line <= end && r.end_line >= start; });
  if (delta == 0) return;
  for (FoldRange& r : ranges) {
    if (r.start_line <= end) continue;
    r.start_line = shifted(r.start_line, delta);
    r.end_line = shifted(r.end_line, delta);
  }
  // A large negative shift can pile ranges onto line 0; keep one per line.
  normalise(ranges);
}

}  // namespace

FoldRowSource::~FoldRowSource() = default;

FoldRange FoldRange::make(std::uint64_t start_line, std::uint64_t end_line) {
  if (end_line < start_line) fendrel::fatal("fold start_line must be <= end_line");
  return FoldRange{start_line, end_line};
}

void FoldMap::set_candidates(std::vector<FoldRange> candidates) {
  // Must come before the search below, which needs the candidates sorted by start line.
  normalise(candidates);
  m_candidates = std::move(candidates);
  std::erase_if(m_folded, [&](const FoldRange& fold) {
    return !std::ranges::binary_search(m_candidates, fold.start_line, {}, &FoldRange::start_line);
  });
  m_dirty = true;
}

// Looks at start lines only: a line hidden inside a folded block does not count as folded itself.
bool FoldMap::is_folded(std::uint64_t line) const {
  return std::ranges::any_of(m_folded, [&](const FoldRange& r) { return r.start_line == line; });
}

void FoldMap::set_folded(std::uint64_t line, bool folded) {
  if (!folded) {
    std::erase_if(m_folded, [&](const FoldRange& r) { return r.start_line == line; });
    m_dirty = true;
    return;
  }
  auto candidate = std::ranges::find(m_candidates, line, &FoldRange::start_line);
  // Returns before the dirty flag is set, so a request that changes nothing does not force a
  // rebuild.
  if (candidate == m_candidates.end() || is_folded(line)) return;
  // Stores a copy of the candidate, so the fold keeps its own end line when the candidates are
  // replaced later.
  m_folded.push_back(*candidate);
  std::ranges::stable_sort(m_folded, {}, &FoldRange::start_line);
  m_dirty = true;
}

void FoldMap::adjust_folds_for_edit(std::uint64_t start_line, std::uint64_t end_line, std::int64_t line_delta) {
  if (end_line < start_line) std::swap(start_line, end_line);
  adjust(m_folded, start_line, end_line, line_delta);
  adjust(m_candidates, start_line, end_line, line_delta);
  m_dirty = true;
}

void FoldMap::merge_candidates_for_edit(std::uint64_t start_line, std::uint64_t end_line,
                                        std::vector<FoldRange> fresh) {
  if (end_line < start_line) std::swap(start_line, end_line);
  // Only the start line decides: a candidate that begins above the edited lines and reaches into
  // them stays.
  std::erase_if(m_candidates,
                [&](const FoldRange& r) { return r.start_line >= start_line && r.start_line <= end_line; });
  // Fresh ranges go behind the old ones, since `normalise` keeps the earlier of equal starts. The
  // dirty flag stays as it is because hidden rows are computed from the folds, not from the
  // candidates.
  m_candidates.insert(m_candidates.end(), fresh.begin(), fresh.end());
  normalise(m_candidates);
}

void FoldMap::rebuild(const FoldRowSource& rows) {
  const std::uint64_t total = rows.wrap_row_count();
  if (!m_dirty && total == m_rebuilt_row_count) return;
  m_rebuilt_row_count = total;
  const std::uint64_t lines = rows.buffer_line_count();
  std::vector<WrapRowRange> ranges;
  ranges.reserve(m_folded.size());
  for (const FoldRange& fold : m_folded) {
    // Blocks less than two lines apart, such as 4..5, have nothing between their ends to hide. The
    // reversed case is tested first because the unsigned subtraction would wrap.
    if (fold.end_line < fold.start_line || fold.end_line - fold.start_line < 2) continue;
    const std::uint64_t first_hidden_line = fold.start_line + 1;
    // A fold that starts beyond the text hides nothing.
    if (first_hidden_line >= lines) continue;
    const std::uint64_t a = rows.first_wrap_row(first_hidden_line);
    // An end line past the text has no first row to ask for, so the fold then hides everything
    // down to the last row.
    const std::uint64_t b = fold.end_line < lines ? rows.first_wrap_row(fold.end_line) : total;
    if (a < b) ranges.push_back({a, b});
  }
  set_hidden_rows(total, std::move(ranges));
  m_dirty = false;
}

void FoldMap::refresh(const FoldRowSource& rows) {
  if (!m_folded.empty()) {
    rebuild(rows);
    return;
  }
  // With no folds the old runs stay in `m_hidden`, so every query must test `m_folded.empty()`
  // before reading them. The flag makes the next fold rebuild even when the row count has not
  // changed.
  m_dirty = true;
  m_rebuilt_row_count = rows.wrap_row_count();
}

// Leaves the runs sorted, disjoint and with at least one visible row between neighbours; the
// binary searches below depend on this. With 20 rows, [3,6), [5,8) and [10,11) become [3,8) with 0
// hidden before and [10,11) with 5 hidden before, 6 hidden in all.
void FoldMap::set_hidden_rows(std::uint64_t row_count, std::vector<WrapRowRange> ranges) {
  std::ranges::stable_sort(ranges, {}, &WrapRowRange::start);
  m_hidden.clear();
  m_hidden_count = 0;
  m_row_count = row_count;
  for (const WrapRowRange& range : ranges) {
    const std::uint64_t end = std::min(range.end, row_count);
    if (range.start >= end) continue;
    if (!m_hidden.empty() && m_hidden.back().end_row >= range.start) {
      HiddenRange& last = m_hidden.back();
      // Only the part beyond the current run is added to the count, so overlapping rows are not
      // counted twice and a nested range adds nothing.
      if (end > last.end_row) {
        m_hidden_count += end - last.end_row;
        last.end_row = end;
      }
      continue;
    }
    m_hidden.push_back({range.start, end, m_hidden_count});
    m_hidden_count += end - range.start;
  }
}

std::uint64_t FoldMap::nearest_visible_display_row(std::uint64_t wrap_row) const {
  if (m_folded.empty()) return m_rebuilt_row_count == 0 ? 0 : std::min(wrap_row, m_rebuilt_row_count - 1);
  // Comparing before subtracting keeps the unsigned result from wrapping when every row is hidden;
  // the answer is then 0.
  if (wrap_row >= m_row_count) return m_row_count > m_hidden_count + 1 ? m_row_count - m_hidden_count - 1 : 0;
  // Ends are exclusive, so the first run with an end above `wrap_row` either holds the row or lies
  // wholly below it. With one run [3,8), row 2 gives 2, row 5 gives 2 and row 8 gives 3.
  auto run = std::ranges::upper_bound(m_hidden, wrap_row, {}, &HiddenRange::end_row);
  if (run == m_hidden.end()) return wrap_row - m_hidden_count;
  if (run->start_row > wrap_row) return wrap_row - run->hidden_before;
  return run->start_row > run->hidden_before + 1 ? run->start_row - run->hidden_before - 1 : 0;
}

bool FoldMap::is_wrap_row_visible(std::uint64_t wrap_row) const {
  if (m_folded.empty()) return wrap_row < m_rebuilt_row_count;
  if (wrap_row >= m_row_count) return false;
  auto run = std::ranges::upper_bound(m_hidden, wrap_row, {}, &HiddenRange::end_row);
  return run == m_hidden.end() || run->start_row > wrap_row;
}

std::uint64_t FoldMap::display_row_of(std::uint64_t wrap_row) const {
  if (m_folded.empty()) return wrap_row;
  auto run = std::ranges::upper_bound(m_hidden, wrap_row, {}, &HiddenRange::end_row);
  // `hidden_before` of the next run below equals the number of rows hidden above this one; past
  // the last run that is the total.
  const std::uint64_t before = run == m_hidden.end() ? m_hidden_count : run->hidden_before;
  return wrap_row >= before ? wrap_row - before : 0;
}

std::optional<std::uint64_t> FoldMap::wrap_row_of(std::uint64_t display_row) const {
  if (display_row >= display_row_count()) return std::nullopt;
  if (m_folded.empty()) return display_row;
  // The first run that collapses to a place after `display_row`: every run
  // before it lies wholly above the row.
  auto run = std::ranges::upper_bound(m_hidden, display_row, {},
                                      [](const HiddenRange& r) { return r.start_row - r.hidden_before; });
  return display_row + (run == m_hidden.end() ? m_hidden_count : run->hidden_before);
}

std::optional<WrapRowRange> FoldMap::visible_bounds(std::uint64_t start, std::uint64_t end) const {
  const std::uint64_t limit = m_folded.empty() ? m_rebuilt_row_count : m_row_count;
  end = std::min(end, limit);
  if (start >= end) return std::nullopt;
  std::uint64_t first = start;
  std::uint64_t last = end - 1;
  if (!m_folded.empty()) {
    // Touching runs are merged, so the row after a run shows.
    auto run = std::ranges::upper_bound(m_hidden, first, {}, &HiddenRange::end_row);
    if (run != m_hidden.end() && run->start_row <= first) first = run->end_row;
    run = std::ranges::upper_bound(m_hidden, last, {}, &HiddenRange::end_row);
    if (run != m_hidden.end() && run->start_row <= last) {
      // A run from row 0 leaves no visible row above it, and stepping back from 0 would wrap.
      if (run->start_row == 0) return std::nullopt;
      last = run->start_row - 1;
    }
  }
  // Catches a span that is wholly hidden: with the run [3,8), the span [4,7) moves `first` to 8,
  // past its end. Rows hidden in the middle of a returned span are still inside it.
  if (first >= end || last < first) return std::nullopt;
  return WrapRowRange{first, last + 1};
}

std::uint64_t FoldMap::visible_row_count(std::uint64_t start, std::uint64_t end) const {
  const std::uint64_t limit = m_folded.empty() ? m_rebuilt_row_count : m_row_count;
  end = std::min(end, limit);
  if (start >= end) return 0;
  std::uint64_t count = end - start;
  if (m_folded.empty()) return count;
  // Starts at the first run that can overlap the span and takes off just the overlap of each:
  // [2,10) with the run [3,8) has 8 - 5 = 3 visible rows.
  for (auto run = std::ranges::upper_bound(m_hidden, start, {}, &HiddenRange::end_row);
       run != m_hidden.end() && run->start_row < end; ++run)
    count -= std::min(run->end_row, end) - std::max(run->start_row, start);
  return count;
}

std::uint64_t FoldMap::display_row_count() const {
  if (m_folded.empty()) return m_rebuilt_row_count;
  return m_row_count >= m_hidden_count ? m_row_count - m_hidden_count : 0;
}

}  // namespace fendrel_base::input

// Folding for the display map: candidates, folds and the hidden wrap rows.
#include "fendrel_base/input/editor/display_map/fold_map.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "fendrel/util/fatal.h"

namespace fendrel_base::input {
namespace {

// Sorts by start line, keeping the earlier of equal starts, then drops all
// but the first of each start line. A reversed block that slipped past
// `make` is closed onto its start line rather than trusted.
void normalise(std::vector<FoldRange>& ranges) {
  for (FoldRange& range : ranges) range.end_line = std::max(range.end_line, range.start_line);
  std::ranges::stable_sort(ranges, {}, &FoldRange::start_line);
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

FoldRange FoldRange::make(std::uint64_t start_line, std::uint64_t end_line) {
  if (end_line < start_line) fendrel::fatal("fold start_line must be <= end_line");
  return FoldRange{start_line, end_line};
}

void FoldMap::set_candidates(std::vector<FoldRange> candidates) {
  normalise(candidates);
  candidates_ = std::move(candidates);
  std::erase_if(folded_, [&](const FoldRange& fold) {
    return !std::ranges::binary_search(candidates_, fold.start_line, {}, &FoldRange::start_line);
  });
  dirty_ = true;
}

bool FoldMap::is_folded(std::uint64_t line) const {
  return std::ranges::any_of(folded_, [&](const FoldRange& r) { return r.start_line == line; });
}

void FoldMap::set_folded(std::uint64_t line, bool folded) {
  if (!folded) {
    std::erase_if(folded_, [&](const FoldRange& r) { return r.start_line == line; });
    dirty_ = true;
    return;
  }
  auto candidate = std::ranges::find(candidates_, line, &FoldRange::start_line);
  if (candidate == candidates_.end() || is_folded(line)) return;
  folded_.push_back(*candidate);
  std::ranges::stable_sort(folded_, {}, &FoldRange::start_line);
  dirty_ = true;
}

void FoldMap::adjust_folds_for_edit(std::uint64_t start_line, std::uint64_t end_line, std::int64_t line_delta) {
  if (end_line < start_line) std::swap(start_line, end_line);
  adjust(folded_, start_line, end_line, line_delta);
  adjust(candidates_, start_line, end_line, line_delta);
  dirty_ = true;
}

void FoldMap::merge_candidates_for_edit(std::uint64_t start_line, std::uint64_t end_line,
                                        std::vector<FoldRange> fresh) {
  if (end_line < start_line) std::swap(start_line, end_line);
  std::erase_if(candidates_,
                [&](const FoldRange& r) { return r.start_line >= start_line && r.start_line <= end_line; });
  candidates_.insert(candidates_.end(), fresh.begin(), fresh.end());
  normalise(candidates_);
}

void FoldMap::rebuild(const FoldRowSource& rows) {
  const std::uint64_t total = rows.wrap_row_count();
  if (!dirty_ && total == rebuilt_row_count_) return;
  rebuilt_row_count_ = total;
  const std::uint64_t lines = rows.buffer_line_count();
  std::vector<WrapRowRange> ranges;
  ranges.reserve(folded_.size());
  for (const FoldRange& fold : folded_) {
    if (fold.end_line < fold.start_line || fold.end_line - fold.start_line < 2) continue;
    const std::uint64_t first_hidden_line = fold.start_line + 1;
    // A fold that starts beyond the text hides nothing.
    if (first_hidden_line >= lines) continue;
    const std::uint64_t a = rows.first_wrap_row(first_hidden_line);
    const std::uint64_t b = fold.end_line < lines ? rows.first_wrap_row(fold.end_line) : total;
    if (a < b) ranges.push_back({a, b});
  }
  set_hidden_rows(total, std::move(ranges));
  dirty_ = false;
}

void FoldMap::refresh(const FoldRowSource& rows) {
  if (!folded_.empty()) {
    rebuild(rows);
    return;
  }
  dirty_ = true;
  rebuilt_row_count_ = rows.wrap_row_count();
}

void FoldMap::set_hidden_rows(std::uint64_t row_count, std::vector<WrapRowRange> ranges) {
  std::ranges::stable_sort(ranges, {}, &WrapRowRange::start);
  hidden_.clear();
  hidden_count_ = 0;
  row_count_ = row_count;
  for (const WrapRowRange& range : ranges) {
    const std::uint64_t end = std::min(range.end, row_count);
    if (range.start >= end) continue;
    if (!hidden_.empty() && hidden_.back().end_row >= range.start) {
      HiddenRange& last = hidden_.back();
      if (end > last.end_row) {
        hidden_count_ += end - last.end_row;
        last.end_row = end;
      }
      continue;
    }
    hidden_.push_back({range.start, end, hidden_count_});
    hidden_count_ += end - range.start;
  }
}

std::uint64_t FoldMap::nearest_visible_display_row(std::uint64_t wrap_row) const {
  if (folded_.empty()) return rebuilt_row_count_ == 0 ? 0 : std::min(wrap_row, rebuilt_row_count_ - 1);
  if (wrap_row >= row_count_) return row_count_ > hidden_count_ + 1 ? row_count_ - hidden_count_ - 1 : 0;
  auto run = std::ranges::upper_bound(hidden_, wrap_row, {}, &HiddenRange::end_row);
  if (run == hidden_.end()) return wrap_row - hidden_count_;
  if (run->start_row > wrap_row) return wrap_row - run->hidden_before;
  return run->start_row > run->hidden_before + 1 ? run->start_row - run->hidden_before - 1 : 0;
}

}  // namespace fendrel_base::input

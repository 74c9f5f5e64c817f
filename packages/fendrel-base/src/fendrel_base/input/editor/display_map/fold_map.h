// Folding for the display map: which blocks of lines can be collapsed, which
// are collapsed, and the runs of wrap rows they hide. Everything here is in
// buffer lines and wrap rows; the display map turns wrap rows into display
// rows through `hidden`, `hidden_count` and `row_count`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fendrel_base::input {

// One foldable block of buffer lines (0-based). Folding it hides the lines
// strictly between `start_line` and `end_line`; both ends stay visible.
// Plain value; `start_line <= end_line` (see `make`).
struct FoldRange {
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;

  // Stops the program when `end_line < start_line`: a caller that builds a
  // reversed block has lost track of its lines.
  static FoldRange make(std::uint64_t start_line, std::uint64_t end_line);

  friend bool operator==(const FoldRange&, const FoldRange&) = default;
};

// A run of hidden wrap rows [start_row, end_row), with the number of rows
// hidden by all earlier runs. Plain value.
struct HiddenRange {
  std::uint64_t start_row = 0;
  std::uint64_t end_row = 0;
  std::uint64_t hidden_before = 0;

  friend bool operator==(const HiddenRange&, const HiddenRange&) = default;
};

// A half-open range of wrap rows handed to `FoldMap::set_hidden_rows`.
struct WrapRowRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// What a rebuild needs to know about the soft-wrapped text: the fold map
// never wraps anything itself, so the display map hands it its wrapper
// through this. A line at or past `buffer_line_count` is never asked for.
class FoldRowSource {
 public:
  virtual ~FoldRowSource();
  virtual std::uint64_t wrap_row_count() const = 0;
  virtual std::uint64_t buffer_line_count() const = 0;
  // The first wrap row of `line`, for `line < buffer_line_count()`.
  virtual std::uint64_t first_wrap_row(std::uint64_t line) const = 0;
};

// Threading: used only on the thread that owns its input. Nothing here
// fails: lines without a candidate are ignored, shifts stop at line 0 and
// rows past the end are clipped.
class FoldMap {
 public:
  // Replaces the candidates; folds whose start line lost its candidate are
  // dropped (a kept fold keeps its own end line).
  void set_candidates(std::vector<FoldRange> candidates);

  // Folds the candidate starting at `line`, or unfolds whatever starts
  // there. Folding a line without a candidate, or one already folded,
  // changes nothing at all.
  void set_folded(std::uint64_t line, bool folded);

  // An edit replaced buffer lines `start_line ..= end_line` (of the text
  // before it) and changed the line count by `line_delta`. Folds and
  // candidates that touch those lines go; those after them move.
  void adjust_folds_for_edit(std::uint64_t start_line, std::uint64_t end_line, std::int64_t line_delta);

  // Replaces the candidates starting in `start_line ..= end_line` by the
  // highlighter's fresh ranges for those lines; an old candidate wins over a
  // new one with the same start line. Leaves folds alone.
  void merge_candidates_for_edit(std::uint64_t start_line, std::uint64_t end_line,
                                 std::vector<FoldRange> fresh);

  // Recomputes `hidden` from the folds, unless nothing changed since the
  // last rebuild and the wrapper still has as many rows.
  void rebuild(const FoldRowSource& rows);

  // Builds `hidden` from wrap-row ranges clipped to `row_count`; overlapping
  // and touching ranges become one run.
  void set_hidden_rows(std::uint64_t row_count, std::vector<WrapRowRange> ranges);

  // The display row where `wrap_row` shows, or for a hidden row the last
  // display row above its run. Rows past the end give the last display row.
  std::uint64_t nearest_visible_display_row(std::uint64_t wrap_row) const;

  // The step after every re-wrap and fold change: a rebuild while anything
  // is folded; otherwise only a note that the next fold must rebuild, and
  // the row count for `nearest_visible_display_row`.
  void refresh(const FoldRowSource& rows);

  // The display map's reading of the runs. While nothing is folded every
  // wrap row below the last refreshed count shows as itself; otherwise a
  // row below `row_count` shows unless a run holds it.
  bool is_wrap_row_visible(std::uint64_t wrap_row) const;
  // The display row of a visible `wrap_row`.
  std::uint64_t display_row_of(std::uint64_t wrap_row) const;
  // The wrap row that display row `display_row` shows; none at or past
  // `display_row_count`.
  std::optional<std::uint64_t> wrap_row_of(std::uint64_t display_row) const;
  std::uint64_t display_row_count() const;
  // The rows of [start, end) from its first visible row to just past its
  // last, if any row of it shows; and how many of its rows show.
  std::optional<WrapRowRange> visible_bounds(std::uint64_t start, std::uint64_t end) const;
  std::uint64_t visible_row_count(std::uint64_t start, std::uint64_t end) const;

  std::span<const HiddenRange> hidden() const { return m_hidden; }
  std::span<const FoldRange> candidates() const { return m_candidates; }
  std::span<const FoldRange> folded() const { return m_folded; }
  std::uint64_t hidden_count() const { return m_hidden_count; }
  std::uint64_t row_count() const { return m_row_count; }
  std::uint64_t rebuilt_row_count() const { return m_rebuilt_row_count; }
  bool dirty() const { return m_dirty; }
  bool is_folded(std::uint64_t line) const;

 private:
  std::vector<HiddenRange> m_hidden;
  std::vector<FoldRange> m_candidates;
  std::vector<FoldRange> m_folded;
  std::uint64_t m_hidden_count = 0;
  std::uint64_t m_row_count = 0;
  std::uint64_t m_rebuilt_row_count = 0;
  bool m_dirty = true;
};

}  // namespace fendrel_base::input

// Soft wrapping for text inputs: every buffer line of the text is cut into
// wrap rows at the current width, font and size, with inline elements (token
// chips) kept whole as boxes of a given width. The lines' rows sit in a sum
// tree, so a buffer line's rows and a wrap row's line are found in O(log n),
// and an edit re-wraps only the lines it touched while the unchanged prefix
// and suffix of the tree are shared, not copied.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendrel/geometry/pixels.h"
#include "fendrel/platform/font.h"
#include "fendrel/style/highlight.h"
#include "fendrel/util/sum_tree.h"
#include "fendrel_base/input/base/rope.h"

namespace fendrel {
class App;
}

namespace fendrel_base::input {

class FoldMap;

// An inline element of the text: the bytes it stands for and its width.
// Plain value.
struct InlineMetric {
  fendrel::ByteRange range;
  fendrel::Pixels width;

  friend bool operator==(const InlineMetric&, const InlineMetric&) = default;
};

// Sorted by range start, not overlapping; replaced as a whole, never edited
// in place, so a reader holding the old list is not disturbed.
using InlineMetrics = std::shared_ptr<const std::vector<InlineMetric>>;

// The row ranges of one line. Most lines do not wrap, so the first range
// lives in place and only the rest take separate storage. Plain value.
class WrapRanges {
 public:
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // Checked in every build: an index past the last range is fatal.
  const fendrel::ByteRange& operator[](std::size_t index) const;
  const fendrel::ByteRange& back() const { return (*this)[m_size - 1]; }
  void push_back(fendrel::ByteRange range);
  std::vector<fendrel::ByteRange> to_vector() const;

  friend bool operator==(const WrapRanges&, const WrapRanges&) = default;

 private:
  std::size_t m_size = 0;
  fendrel::ByteRange m_first;
  std::vector<fendrel::ByteRange> m_rest;
};

// The counts of a run of lines. The longest line is the first one of the
// greatest length, so on a tie the earlier line wins. Plain value.
struct LineSummary {
  std::size_t buffer_rows = 0;
  std::size_t wrap_rows = 0;
  std::size_t len = 0;
  std::size_t longest_len = 0;
  // Counted from the run's first line.
  std::size_t longest_row = 0;

  void add_summary(const LineSummary& other);

  friend bool operator==(const LineSummary&, const LineSummary&) = default;
};

// One buffer line: its length without the line break, the byte ranges of
// its rows relative to the line start (at least one; the first starts at 0
// and each starts where the previous ended) and the indent, in characters
// from the line start, at which its continuation rows begin. Plain value.
struct LineItem {
  std::size_t len = 0;
  WrapRanges wrap_ranges;
  std::uint32_t indent = 0;

  LineSummary summary() const;

  friend bool operator==(const LineItem&, const LineItem&) = default;
};

// The rows of a line of `len` bytes that begins new rows at `boundaries`
// (increasing): [0, b1), [b1, b2), … and a last row up to `len`, which is
// left out when the last boundary already is `len` so that no empty row
// trails a line. A line with no boundary has the one row [0, len).
WrapRanges rows_at_boundaries(std::span<const std::size_t> boundaries, std::size_t len);

// The two dimensions the line tree is sought by: lines and wrap rows.
struct BufferRows {
  std::size_t value = 0;
  void add_summary(const LineSummary& summary) { value += summary.buffer_rows; }
  friend auto operator<=>(const BufferRows&, const BufferRows&) = default;
};
struct WrapRows {
  std::size_t value = 0;
  void add_summary(const LineSummary& summary) { value += summary.wrap_rows; }
  friend auto operator<=>(const WrapRows&, const WrapRows&) = default;
};

using LineTree = fendrel::SumTree<LineItem, LineSummary>;

// A place on screen: the wrap row, the index of that row within its buffer
// line, and the byte column from the row's start. Plain value.
struct DisplayPoint {
  std::size_t row = 0;
  std::size_t local_row = 0;
  std::size_t column = 0;

  friend bool operator==(const DisplayPoint&, const DisplayPoint&) = default;
};

// Threading: main-thread-only (inside updates of the owning input). The
// tree and the metrics list are shared immutably, so a clone taken by a
// reader is not changed by a later update.
class TextWrapper {
 public:
  TextWrapper();

  const Rope& text() const { return m_text; }
  const LineTree& line_tree() const { return m_line_tree; }

  // Settings. Each setter answers whether the value changed, so the owner
  // re-wraps (a full `update`) only then. A width that is not finite or not
  // positive means no soft wrap, and such a size is ignored: a NaN never
  // compares equal, so keeping one would re-wrap every line on every frame.
  const std::optional<fendrel::Pixels>& wrap_width() const { return m_wrap_width; }
  bool set_wrap_width(std::optional<fendrel::Pixels> width);
  const fendrel::Font& font() const { return m_font; }
  bool set_font(fendrel::Font font);
  fendrel::Pixels font_size() const { return m_font_size; }
  bool set_font_size(fendrel::Pixels size);
  bool wrapping_indent() const { return m_wrapping_indent; }
  bool set_wrapping_indent(bool on);
  const InlineMetrics& inline_metrics() const { return m_inline_metrics; }
  // Takes effect for the lines wrapped from now on; the owner re-wraps the
  // lines of the entries that changed. A null list counts as empty.
  void set_inline_metrics(InlineMetrics metrics);

  // Re-wraps the lines that replacing the old snapshot's bytes [start, end)
  // with `inserted_len` bytes touched, and makes `text` the snapshot. Bad
  // ranges are clamped to the texts.
  void update(const Rope& text, std::size_t start, std::size_t end, std::size_t inserted_len, fendrel::App& app);
  // Every line of `text` wrapped anew.
  void rewrap_all(const Rope& text, fendrel::App& app);

  // The metrics carried across replacing [range.start, range.end) by
  // `delta` more (or fewer) bytes: entries before the edit stay, entries
  // after it move, entries that overlap it are dropped.
  InlineMetrics adjust_inline_metrics(fendrel::ByteRange range, std::int64_t delta) const;

  // With `affinity` an offset on a soft-wrap boundary ends the earlier row;
  // without, it starts the later one. Offsets past a line or the text give
  // the end of the last row.
  DisplayPoint offset_to_display_point_with_affinity(std::size_t offset, bool affinity) const;
  // Reads `row` and `column`; a column past the row's end is held there, a
  // row past the last gives the text length.
  std::size_t display_point_to_offset(DisplayPoint point) const;

  // Lines wrapped since the wrapper was made, for tests and benchmarks.
  std::size_t rewrapped_line_count() const { return m_rewrapped_lines; }

 private:
  std::size_t line_start(std::size_t row) const;

  Rope m_text;
  std::optional<fendrel::Pixels> m_wrap_width;
  fendrel::Font m_font;
  fendrel::Pixels m_font_size;
  InlineMetrics m_inline_metrics;
  bool m_wrapping_indent = true;
  LineTree m_line_tree;
  std::size_t m_rewrapped_lines = 0;
};

// A half-open range of wrap rows. Plain value.
struct RowRange {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const RowRange&, const RowRange&) = default;
};

// The display map's handle on the wrapper, with its row queries.
// Threading: main-thread-only.
struct WrapMap {
  TextWrapper wrapper;

  // The wrap rows of `line`; an empty range at the wrap-row total for a
  // line at or past the line count.
  RowRange buffer_line_to_wrap_row_range(std::size_t line) const;
  // How many of `line`'s wrap rows `folds` lets show.
  std::size_t visible_wrap_row_count_for_line(std::size_t line, const FoldMap& folds) const;
};

}  // namespace fendrel_base::input

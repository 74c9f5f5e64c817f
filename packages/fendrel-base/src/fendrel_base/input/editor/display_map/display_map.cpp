// Keeping the wrap rows and the folds in step with the text and the
// settings, and translating between lines and display rows (display_map.h).
#include "fendrel_base/input/editor/display_map/display_map.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "fendrel/text_system/utf8_walk.h"
#include "fendrel_base/input/base/rope_ext.h"

namespace fendrel_base::input {

using fendrel::ByteRange;
using fendrel::Pixels;

namespace {

// The fold map reads the wrapped text through this, never wrapping itself.
class WrapperRows final : public FoldRowSource {
 public:
  explicit WrapperRows(const WrapMap& map) : m_map(map) {}
  std::uint64_t wrap_row_count() const override { return m_map.wrapper.line_tree().summary().wrap_rows; }
  std::uint64_t buffer_line_count() const override { return m_map.wrapper.line_tree().summary().buffer_rows; }
  std::uint64_t first_wrap_row(std::uint64_t line) const override {
    return m_map.buffer_line_to_wrap_row_range(line).start;
  }

 private:
  // Held by reference, so an adapter must not outlive its map; `refresh_folds` makes one as a
  // temporary for a single call.
  const WrapMap& m_map;
};

// Widths are compared exactly, with no tolerance, so the smallest change of width makes two
// entries differ and gets their line wrapped again.
bool same_metric(const InlineMetric& a, const InlineMetric& b) {
  return a.range.start == b.range.start && a.range.end == b.range.end && a.width.value() == b.width.value();
}

// A null list reads as empty. The empty one is static so that the returned reference stays valid;
// otherwise the reference lives only as long as the list behind `metrics`.
const std::vector<InlineMetric>& entries_of(const InlineMetrics& metrics) {
  static const std::vector<InlineMetric> none;
  return metrics ? *metrics : none;
}

}  // namespace

// Only settings are stored here: nothing is wrapped, and the folds are not refreshed. The inline
// metrics start as an empty list rather than null.
DisplayMap::DisplayMap(fendrel::Font font, std::optional<Pixels> wrap_width, Pixels font_size) {
  TextWrapper& wrapper = m_wrap_map.wrapper;
  wrapper.set_font(std::move(font));
  wrapper.set_font_size(font_size);
  wrapper.set_wrap_width(wrap_width);
  wrapper.set_inline_metrics(std::make_shared<const std::vector<InlineMetric>>());
}

// The fold map reads its row counts from the wrapper during this call, so it has to run after the
// wrapper is up to date. Methods that may rewrap end with it.
void DisplayMap::refresh_folds() { m_fold_map.refresh(WrapperRows(m_wrap_map)); }

void DisplayMap::rewrap_all(fendrel::App& app) {
  // A copy: the wrapper replaces its snapshot with the text it is given.
  const Rope text = m_wrap_map.wrapper.text();
  m_wrap_map.wrapper.rewrap_all(text, app);
}

void DisplayMap::on_text_changed(const Rope& text, ByteRange range, const Rope& inserted, fendrel::App& app) {
  TextWrapper& wrapper = m_wrap_map.wrapper;
  // The metrics have to move before `update` below, which wraps the edited lines and should find
  // them at their new offsets. Replacing [10, 14) with 6 bytes gives a delta of 6 - 4 = 2; a
  // backward range counts as removing nothing.
  if (!entries_of(wrapper.inline_metrics()).empty()) {
    const std::size_t removed = range.end > range.start ? range.end - range.start : 0;
    const auto delta = static_cast<std::int64_t>(inserted.len()) - static_cast<std::int64_t>(removed);
    wrapper.set_inline_metrics(wrapper.adjust_inline_metrics(range, delta));
  }
  wrapper.update(text, range.start, range.end, inserted.len(), app);
  refresh_folds();
}

// Takes the text as it was before the edit, because the rows of `range` are counted in it. Unlike
// the other mutators it does not call `refresh_folds`.
void DisplayMap::adjust_folds_for_edit(const Rope& before, ByteRange range, std::string_view inserted) {
  if (m_fold_map.candidates().empty() && m_fold_map.folded().empty())
    return;
  const std::size_t start_row = offset_to_point(before, range.start).row;
  const std::size_t end_row = offset_to_point(before, std::min(range.end, before.len())).row;
  const auto line_feeds = static_cast<std::int64_t>(std::ranges::count(inserted, '\n'));
  // Line feeds removed by the edit. If the range runs from row 3 to row 5 and the new text holds
  // one line feed, the lines below move by 1 - 2 = -1.
  const std::int64_t spanned = end_row >= start_row ? static_cast<std::int64_t>(end_row - start_row) : 0;
  m_fold_map.adjust_folds_for_edit(start_row, std::max(start_row, end_row), line_feeds - spanned);
}

void DisplayMap::on_layout_changed(std::optional<Pixels> wrap_width, fendrel::App& app) {
  // The setter's result decides whether the whole text is wrapped again; the folds are refreshed
  // either way.
  if (m_wrap_map.wrapper.set_wrap_width(wrap_width))
    rewrap_all(app);
  refresh_folds();
}

void DisplayMap::set_font(fendrel::Font font, Pixels font_size, fendrel::App& app) {
  TextWrapper& wrapper = m_wrap_map.wrapper;
  // Both setters run: a new font with the old size must still count.
  const bool font_changed = wrapper.set_font(std::move(font));
  const bool size_changed = wrapper.set_font_size(font_size);
  if (font_changed || size_changed)
    rewrap_all(app);
  refresh_folds();
}

void DisplayMap::set_wrapping_indent(bool on, fendrel::App& app) {
  if (m_wrap_map.wrapper.set_wrapping_indent(on))
    rewrap_all(app);
  refresh_folds();
}

void DisplayMap::set_inline_metrics(InlineMetrics metrics, fendrel::App& app) {
  TextWrapper& wrapper = m_wrap_map.wrapper;
  if (!metrics)
    metrics = std::make_shared<const std::vector<InlineMetric>>();
  const std::vector<InlineMetric>& old_entries = entries_of(wrapper.inline_metrics());
  const std::vector<InlineMetric>& new_entries = *metrics;
  // The address test spares the element comparison when both are the same list. With equal entries
  // the wrapper keeps the list it has and no line is wrapped again.
  if (&old_entries == &new_entries ||
      std::ranges::equal(old_entries, new_entries, same_metric)) {
    refresh_folds();
    return;
  }
  // One sorted merge gives the entries on one side only; an entry whose
  // width changed comes from both sides, and both name the same line.
  std::vector<ByteRange> changed;
  // Relies on both lists being sorted by start. With old starts 5, 20 and new starts 5, 12, 20,
  // the equal entries advance together and only 12 is recorded. On equal starts with differing
  // entries the old one is taken first.
  auto a = old_entries.begin();
  auto b = new_entries.begin();
  while (a != old_entries.end() && b != new_entries.end()) {
    if (same_metric(*a, *b)) {
      ++a;
      ++b;
    } else if (a->range.start > b->range.start) {
      changed.push_back((b++)->range);
    } else {
      changed.push_back((a++)->range);
    }
  }
  for (; a != old_entries.end(); ++a) changed.push_back(a->range);
  for (; b != new_entries.end(); ++b) changed.push_back(b->range);
  // Keeps the old list alive until the lines are mapped, since the merge
  // read it by reference.
  const InlineMetrics old_hold = wrapper.inline_metrics();
  // Installed before the loop below, so that the lines are wrapped with the new widths.
  wrapper.set_inline_metrics(std::move(metrics));

  const Rope text = wrapper.text();
  std::vector<std::size_t> lines;
  lines.reserve(changed.size());
  for (const ByteRange& range : changed)
    lines.push_back(offset_to_point(text, std::min(range.start, text.len())).row);
  // `unique` drops only neighbouring duplicates, hence the sort; a line with several changed
  // entries is then wrapped once.
  std::ranges::sort(lines);
  lines.erase(std::ranges::unique(lines).begin(), lines.end());
  const std::size_t line_count = text.line_count();
  for (const std::size_t line : lines) {
    const std::size_t start = line < line_count ? text.line_start(line) : text.len();
    const std::size_t end = std::max(start, line_end_offset(text, line));
    // Replaces the line with itself: the inserted length equals the removed one, so no offset
    // shifts and only this line's wrapping is redone.
    wrapper.update(text, start, end, end - start, app);
  }
  refresh_folds();
}

// A line past the end becomes the last line, and a column past the line's length becomes that
// length. A position on a folded-away row lands at column 0 of the nearest visible row.
DisplayPosition DisplayMap::buffer_pos_to_display_pos(std::size_t line, std::size_t column) const {
  const TextWrapper& wrapper = m_wrap_map.wrapper;
  const LineTree& tree = wrapper.line_tree();
  const std::size_t lines = tree.summary().buffer_rows;
  line = std::min(line, lines == 0 ? 0 : lines - 1);
  const auto found = tree.seek<BufferRows>(BufferRows{line}, fendrel::Bias::Right);
  column = found.item ? std::min(column, found.item->len) : 0;
  const Rope& text = wrapper.text();
  const std::size_t start = line < text.line_count() ? text.line_start(line) : text.len();
  const DisplayPoint point = wrapper.offset_to_display_point_with_affinity(start + column, false);
  if (m_fold_map.is_wrap_row_visible(point.row))
    return {m_fold_map.display_row_of(point.row), point.column};
  return {m_fold_map.nearest_visible_display_row(point.row), 0};
}

// For a partly hidden line this is its first visible row.
std::size_t DisplayMap::buffer_line_to_display_row(std::size_t line) const {
  const RowRange rows = m_wrap_map.buffer_line_to_wrap_row_range(line);
  if (const std::optional<WrapRowRange> visible = m_fold_map.visible_bounds(rows.start, rows.end))
    return m_fold_map.display_row_of(visible->start);
  // `rows.start` is where the line begins, or the wrap-row total for a
  // line past the end.
  return m_fold_map.nearest_visible_display_row(rows.start);
}

std::size_t DisplayMap::display_row_to_buffer_line(std::size_t display_row) const {
  const LineTree& tree = m_wrap_map.wrapper.line_tree();
  const std::size_t lines = tree.summary().buffer_rows;
  const std::size_t last_line = lines == 0 ? 0 : lines - 1;
  // A display row at or past the visible rows counts as wrap row 0, so it
  // maps to the first line, not the last: callers clamp their rows first.
  const std::uint64_t wrap_row = m_fold_map.wrap_row_of(display_row).value_or(0);
  using LinesAndRows = fendrel::DimensionPair<BufferRows, WrapRows>;
  const auto found = tree.seek<LinesAndRows>(WrapRows{wrap_row}, fendrel::Bias::Right);
  return found.item ? found.start.first.value : last_line;
}

std::optional<RowRange> DisplayMap::buffer_line_to_display_row_range(std::size_t line) const {
  const RowRange rows = m_wrap_map.buffer_line_to_wrap_row_range(line);
  const std::optional<WrapRowRange> visible = m_fold_map.visible_bounds(rows.start, rows.end);
  if (!visible)
    return std::nullopt;
  // The end is taken from the last visible wrap row plus one, since the row at `visible->end` may
  // itself be hidden or past the text. With visible wrap rows [4, 7) and two rows hidden above,
  // rows 4 and 6 show at 2 and 4, giving [2, 5).
  return RowRange{m_fold_map.display_row_of(visible->start), m_fold_map.display_row_of(visible->end - 1) + 1};
}

std::size_t DisplayMap::display_row_count() const { return m_fold_map.display_row_count(); }

}  // namespace fendrel_base::input

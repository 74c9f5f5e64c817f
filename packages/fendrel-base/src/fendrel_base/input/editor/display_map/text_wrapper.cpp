// Cutting lines into wrap rows and keeping the rows of every line in the
// line tree (text_wrapper.h).
#include "fendrel_base/input/editor/display_map/text_wrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/text_system/line_wrapper.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/utf8_walk.h"
#include "fendrel/util/fatal.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/editor/display_map/fold_map.h"

namespace fendrel_base::input {

using fendrel::ByteRange;
using fendrel::Pixels;

namespace {

using LinesAndRows = fendrel::DimensionPair<BufferRows, WrapRows>;

bool usable(Pixels value) { return std::isfinite(value.value()) && value.value() > 0; }

std::optional<Pixels> usable_width(std::optional<Pixels> width) {
  if (width && !usable(*width))
    return std::nullopt;
  return width;
}

const std::vector<InlineMetric>& no_metrics() {
  static const std::vector<InlineMetric> empty;
  return empty;
}

// Wraps one line (or the rest of one) of `metrics`' text: the entries that
// lie wholly inside [line_start, line_start + s.size()) on character
// boundaries become unbreakable objects; the others are left out.
std::vector<fendrel::Boundary> wrap_text(fendrel::LineWrapper& wrapper, std::string_view s, std::size_t line_start,
                                         Pixels width, const std::vector<InlineMetric>& metrics) {
  const std::size_t m = s.size();
  std::vector<fendrel::WrapFragment> fragments;
  auto first = std::partition_point(metrics.begin(), metrics.end(),
                                    [&](const InlineMetric& entry) { return entry.range.end <= line_start; });
  std::size_t p = 0;
  bool any = false;
  for (auto it = first; it != metrics.end(); ++it) {
    if (it->range.start >= line_start + m)
      break;
    if (it->range.start < line_start || it->range.end > line_start + m)
      continue;
    const std::size_t a = it->range.start - line_start;
    const std::size_t b = it->range.end - line_start;
    // An entry that overlaps the one before it would count its bytes twice.
    if (a < p || !fendrel::utf8::is_char_boundary(s, a) || !fendrel::utf8::is_char_boundary(s, b))
      continue;
    if (a > p)
      fragments.push_back(fendrel::WrapFragment::from_text(s.substr(p, a - p)));
    fragments.push_back(fendrel::WrapFragment::inline_object(it->width, b >= a ? b - a : 0));
    p = std::max(a, b);
    any = true;
  }
  if (!any)
    fragments.assign(1, fendrel::WrapFragment::from_text(s));
  else if (p < m)
    fragments.push_back(fendrel::WrapFragment::from_text(s.substr(p)));
  return wrapper.wrap_line(std::span<const fendrel::WrapFragment>(fragments), width).collect();
}

}  // namespace

// WrapRanges --------------------------------------------------------------------

const ByteRange& WrapRanges::operator[](std::size_t index) const {
  if (index >= m_size)
    fendrel::fatal("wrap row index " + std::to_string(index) + " past the line's " + std::to_string(m_size) + " rows");
  return index == 0 ? m_first : m_rest[index - 1];
}

void WrapRanges::push_back(ByteRange range) {
  if (m_size == 0)
    m_first = range;
  else
    m_rest.push_back(range);
  ++m_size;
}

std::vector<ByteRange> WrapRanges::to_vector() const {
  std::vector<ByteRange> ranges;
  for (std::size_t i = 0; i < m_size; ++i)
    ranges.push_back((*this)[i]);
  return ranges;
}

WrapRanges rows_at_boundaries(std::span<const std::size_t> boundaries, std::size_t len) {
  WrapRanges ranges;
  std::size_t e = 0;
  for (std::size_t boundary : boundaries) {
    // Boundaries out of order or past the line would give rows that do not
    // tile it; they are held at the row start and the line's end.
    const std::size_t next = std::clamp(boundary, e, len);
    ranges.push_back({e, next});
    e = next;
  }
  if (e == 0 || e < len)
    ranges.push_back({e, len});
  return ranges;
}

// Summaries ---------------------------------------------------------------------

void LineSummary::add_summary(const LineSummary& other) {
  if (other.longest_len > longest_len) {
    longest_row = buffer_rows + other.longest_row;
    longest_len = other.longest_len;
  }
  buffer_rows += other.buffer_rows;
  wrap_rows += other.wrap_rows;
  len += other.len;
}

LineSummary LineItem::summary() const { return {1, wrap_ranges.size(), len, len, 0}; }

// TextWrapper -------------------------------------------------------------------

TextWrapper::TextWrapper() : m_font_size(fendrel::px(16)) {}

bool TextWrapper::set_wrap_width(std::optional<Pixels> width) {
  width = usable_width(width);
  if (width == m_wrap_width)
    return false;
  m_wrap_width = width;
  return true;
}

bool TextWrapper::set_font(fendrel::Font font) {
  if (font == m_font)
    return false;
  m_font = std::move(font);
  return true;
}

bool TextWrapper::set_font_size(Pixels size) {
  if (!usable(size) || size == m_font_size)
    return false;
  m_font_size = size;
  return true;
}

bool TextWrapper::set_wrapping_indent(bool on) {
  if (on == m_wrapping_indent)
    return false;
  m_wrapping_indent = on;
  return true;
}

void TextWrapper::set_inline_metrics(InlineMetrics metrics) { m_inline_metrics = std::move(metrics); }

std::size_t TextWrapper::line_start(std::size_t row) const { return m_text.line_start(row); }

void TextWrapper::update(const Rope& text, std::size_t start, std::size_t end, std::size_t inserted_len,
                         fendrel::App& app) {
  const std::optional<Pixels> width = usable_width(m_wrap_width);
  std::optional<fendrel::LineWrapperHandle> wrapper;
  if (width)
    wrapper.emplace(app.text_system()->line_wrapper(m_font, m_font_size));
  const InlineMetrics metrics_hold = m_inline_metrics;
  const std::vector<InlineMetric>& metrics = metrics_hold ? *metrics_hold : no_metrics();

  // The rows of the line `s` that starts at byte `start_of_line`.
  auto wrap_item = [&](std::string_view s, std::size_t start_of_line) {
    LineItem item;
    item.len = s.size();
    std::vector<fendrel::Boundary> boundaries = wrap_text(**wrapper, s, start_of_line, *width, metrics);
    std::vector<std::size_t> starts;
    if (m_wrapping_indent) {
      for (const fendrel::Boundary& boundary : boundaries)
        starts.push_back(boundary.index);
      item.indent = boundaries.empty() ? 0 : boundaries.back().indent;
    } else if (!boundaries.empty()) {
      // The rest after the first break is wrapped as a line of its own, so
      // no indent carried from the line's start narrows it.
      const std::size_t b0 = std::min(boundaries.front().index, item.len);
      starts.push_back(b0);
      for (const fendrel::Boundary& boundary : wrap_text(**wrapper, s.substr(b0), start_of_line + b0, *width, metrics))
        starts.push_back(b0 + boundary.index);
    }
    item.wrap_ranges = rows_at_boundaries(starts, item.len);
    return item;
  };
  auto build_line = [&](std::size_t row) {
    if (!width) {
      // Unwrapped, a line is one row: its length is all it needs.
      LineItem item;
      item.len = row < text.line_count() ? line_end_offset(text, row) - text.line_start(row) : 0;
      item.wrap_ranges.push_back({0, item.len});
      return item;
    }
    const Rope line = slice_line(text, row);
    std::string copy;
    std::string_view s;
    {
      auto chunks = line.chunks_from(0);
      std::optional<std::string_view> piece = chunks.next();
      if (piece && piece->size() == line.len())
        s = *piece;
      else if (line.len() > 0)
        s = copy = line.to_string();
    }
    return wrap_item(s, row < text.line_count() ? text.line_start(row) : text.len());
  };
  // Lines `first` to `last` found in one walk over the text from the first
  // one's start: `visit(length, bytes, start)` for each (the bytes only when
  // `bytes` is asked for), rows past the text empty. Seeking every line's
  // start, end and slice in the rope would cost more than wrapping it.
  auto each_line = [&](std::size_t first, std::size_t last, bool bytes, auto&& visit) {
    std::size_t row = first;
    std::size_t len = 0;
    std::string held;
    std::size_t begins = first < text.line_count() ? text.line_start(first) : text.len();
    if (first < text.line_count()) {
      Rope::Chunks chunks = text.chunks_from(begins);
      while (row <= last) {
        const std::optional<std::string_view> piece = chunks.next();
        if (!piece)
          break;
        std::string_view rest = *piece;
        while (!rest.empty() && row <= last) {
          const void* feed = std::memchr(rest.data(), '\n', rest.size());
          if (!feed) {
            len += rest.size();
            if (bytes)
              held.append(rest);
            break;
          }
          const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(feed) - rest.data());
          // A line inside one chunk is read where it lies.
          std::string_view line = rest.substr(0, at);
          if (bytes && !held.empty()) {
            held.append(line);
            line = held;
          }
          visit(len + at, line, begins);
          begins += len + at + 1;
          len = 0;
          held.clear();
          ++row;
          rest.remove_prefix(at + 1);
        }
      }
      // The text's last line has no line feed.
      if (row <= last && row < text.line_count()) {
        visit(len, std::string_view(held), begins);
        ++row;
      }
    }
    for (; row <= last; ++row)
      visit(0, std::string_view(), text.len());
  };
  auto wrapped_lines = [&](std::size_t first, std::size_t last, std::vector<LineItem>& items) {
    each_line(first, last, true, [&](std::size_t, std::string_view line, std::size_t begins_at) {
      items.push_back(wrap_item(line, begins_at));
    });
  };
  // Unwrapped, a line is one row and its length is all it needs.
  auto unwrapped_lines = [&](std::size_t first, std::size_t last, std::vector<LineItem>& items) {
    each_line(first, last, false, [&](std::size_t len, std::string_view, std::size_t) {
      LineItem item;
      item.len = len;
      item.wrap_ranges.push_back({0, len});
      items.push_back(std::move(item));
    });
  };
  auto build_lines = [&](std::size_t first, std::size_t last) {
    std::vector<LineItem> items;
    items.reserve(last - first + 1);
    if (!width) {
      unwrapped_lines(first, last, items);
    } else {
      wrapped_lines(first, last, items);
    }
    m_rewrapped_lines += items.size();
    return LineTree::from_items(std::move(items));
  };

  const std::size_t new_last_line = text.line_count() - 1;
  if (m_line_tree.is_empty()) {
    m_line_tree = build_lines(0, new_last_line);
  } else {
    const std::size_t last = m_line_tree.summary().buffer_rows - 1;
    const std::size_t old_first = std::min(offset_to_point(m_text, start).row, last);
    const std::size_t old_last = std::min(offset_to_point(m_text, std::max(start, end)).row, last);
    const std::size_t inserted_end =
        inserted_len > std::numeric_limits<std::size_t>::max() - start ? text.len() : start + inserted_len;
    const std::size_t new_first = offset_to_point(text, start).row;
    const std::size_t new_last = offset_to_point(text, inserted_end).row;
    LineTree tree = m_line_tree;
    // An edit inside one line (a keystroke) swaps that line's item along the
    // path to it, where a splice would cut and rejoin the tree on both sides.
    const bool one_line = old_first == old_last && new_first == new_last;
    if (one_line && tree.replace_item<BufferRows>(BufferRows{old_first}, fendrel::Bias::Right, build_line(new_first)))
      ++m_rewrapped_lines;
    else
      tree.splice<BufferRows>(BufferRows{old_first}, BufferRows{old_last + 1}, build_lines(new_first, new_last));
    // An edit that does not match the snapshot (a range of another text)
    // would leave the tree out of step with the text: wrap it all instead.
    if (tree.summary().buffer_rows != text.line_count() || new_first != old_first)
      tree = build_lines(0, new_last_line);
    m_line_tree = std::move(tree);
  }
  m_text = text;
}

void TextWrapper::rewrap_all(const Rope& text, fendrel::App& app) {
  m_line_tree = LineTree();
  update(text, 0, text.len(), text.len(), app);
}

InlineMetrics TextWrapper::adjust_inline_metrics(ByteRange range, std::int64_t delta) const {
  auto adjusted = std::make_shared<std::vector<InlineMetric>>();
  if (!m_inline_metrics)
    return adjusted;
  const std::size_t es = std::min(range.start, range.end);
  const std::size_t ee = std::max(range.start, range.end);
  constexpr std::size_t k_max = std::numeric_limits<std::size_t>::max();
  // −(delta + 1) + 1 so that the least 64-bit value does not overflow.
  const std::size_t magnitude =
      delta < 0 ? static_cast<std::size_t>(-(delta + 1)) + 1 : static_cast<std::size_t>(delta);
  auto move = [&](std::size_t value) -> std::optional<std::size_t> {
    if (delta < 0)
      return value >= magnitude ? std::optional(value - magnitude) : std::nullopt;
    return value <= k_max - magnitude ? std::optional(value + magnitude) : std::nullopt;
  };
  for (const InlineMetric& entry : *m_inline_metrics) {
    if (entry.range.start < ee) {
      if (entry.range.end <= es)
        adjusted->push_back(entry);
      continue;
    }
    std::optional<std::size_t> start = move(entry.range.start);
    std::optional<std::size_t> end = move(entry.range.end);
    if (start && end)
      adjusted->push_back({{*start, *end}, entry.width});
  }
  return adjusted;
}

DisplayPoint TextWrapper::offset_to_display_point_with_affinity(std::size_t offset, bool affinity) const {
  const std::size_t o = clip_offset(m_text, offset, fendrel::Bias::Left);
  const std::size_t row = m_text.line_of_offset(o);
  const std::size_t start = line_start(row);
  const auto found = m_line_tree.seek<LinesAndRows>(BufferRows{row}, fendrel::Bias::Right);
  const std::size_t h = found.start.second.value;
  if (!found.item)
    return {h, 0, 0};
  const std::size_t c = o > start ? o - start : 0;
  const WrapRanges& ranges = found.item->wrap_ranges;
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    const ByteRange& range = ranges[k];
    if (range.start <= c && (c < range.end || (affinity && c == range.end)))
      return {h + k, k, c - range.start};
  }
  const std::size_t k = ranges.size() - 1;
  return {h + k, k, ranges[k].end - ranges[k].start};
}

std::size_t TextWrapper::display_point_to_offset(DisplayPoint point) const {
  const auto found = m_line_tree.seek<LinesAndRows>(WrapRows{point.row}, fendrel::Bias::Right);
  if (!found.item)
    return m_text.len();
  const std::size_t start = line_start(found.start.first.value);
  const std::size_t k = point.row - found.start.second.value;
  const WrapRanges& ranges = found.item->wrap_ranges;
  if (k >= ranges.size())
    return std::min(start + found.item->len, m_text.len());
  const ByteRange& range = ranges[k];
  const std::size_t within = point.column >= range.end - range.start ? range.end : range.start + point.column;
  return clip_offset(m_text, start + within, fendrel::Bias::Left);
}

// WrapMap -----------------------------------------------------------------------

RowRange WrapMap::buffer_line_to_wrap_row_range(std::size_t line) const {
  const auto found = wrapper.line_tree().seek<LinesAndRows>(BufferRows{line}, fendrel::Bias::Right);
  const std::size_t h = found.start.second.value;
  if (!found.item)
    return {h, h};
  return {h, h + found.item->wrap_ranges.size()};
}

std::size_t WrapMap::visible_wrap_row_count_for_line(std::size_t line, const FoldMap& folds) const {
  const RowRange rows = buffer_line_to_wrap_row_range(line);
  return folds.visible_row_count(rows.start, rows.end);
}

}  // namespace fendrel_base::input

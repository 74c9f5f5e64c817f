// Measuring a table's columns: weights by text bytes for the proportional
// layout, and for the scroll layout every cell shaped on one line per hard
// line (at its highlights' own sizes) to find natural and minimum widths.
#include "fendrel_base/text/table_layout.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/flow_layout.h"
#include "fendrel_base/text/inline_flow.h"
#include "fendrel_base/text/inline_runs.h"
#include "fendrel_base/text/paragraph_render.h"

namespace fendrel_base::text {

using fendrel::ByteRange;
using fendrel::Pixels;
using fendrel::px;

namespace {

// The ends of the text count as boundaries; elsewhere the byte must not be a UTF-8 continuation
// byte. In "é", bytes c3 a9, position 1 is refused because a9 & c0 is 80.
bool table_measure_on_boundary(std::string_view text, std::size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80;
}

// `highlights` that overlap [start, end), cut to it and moved so that
// `start` becomes 0.
std::vector<HighlightEntry> table_measure_cut(const std::vector<HighlightEntry>& highlights, std::size_t start,
                                              std::size_t end) {
  std::vector<HighlightEntry> out;
  for (const auto& [range, highlight] : highlights) {
    // Ranges are half-open, so a highlight that only touches the cut at an edge is dropped and no
    // empty range from such a touch reaches the result.
    if (range.end <= start || range.start >= end)
      continue;
    // With a cut of [6, 20), a highlight over [4, 10) becomes [0, 4).
    out.emplace_back(ByteRange{std::max(range.start, start) - start, std::min(range.end, end) - start}, highlight);
  }
  return out;
}

// The cell's text and the highlights of its marks over it. A mark that
// would split a character is left out: runs must cover the text on
// character boundaries.
std::pair<std::string, std::vector<HighlightEntry>> table_measure_text(const Paragraph& cell,
                                                                        const NodeContext& context, fendrel::App& app) {
  std::string text;
  std::vector<HighlightEntry> highlights;
  for (const InlineNode& node : cell.inlines) {
    // Taken before the node's text is appended: marks count bytes from their own node's start, and
    // this offset moves them into the joined text.
    const std::size_t offset = text.size();
    const std::string_view node_text = node.text.view();
    text += node_text;
    std::vector<HighlightEntry> node_highlights;
    for (const MarkedRange& marked : node.marks) {
      // The end is clamped to the text first and the start then to the end, so start never passes
      // end. A mark wholly past the text shrinks to an empty range and is skipped below.
      const std::size_t end = std::min(marked.range.end, node_text.size());
      const std::size_t start = std::min(marked.range.start, end);
      if (start == end || !table_measure_on_boundary(node_text, start) || !table_measure_on_boundary(node_text, end))
        continue;
      node_highlights.emplace_back(ByteRange{start + offset, end + offset}, mark_highlight(marked.mark, context, app));
    }
    if (!node_highlights.empty())
      highlights = combine_highlights(highlights, node_highlights);
  }
  return {std::move(text), std::move(highlights)};
}

// Image sizes and custom objects are prepared first because the layout takes both beside the
// items. It gets no width limit, so the result is the unwrapped width.
Pixels table_cell_flow_width(const Paragraph& cell, const NodeContext& context, fendrel::Window& window,
                             fendrel::App& app) {
  using namespace inline_flow;
  const std::vector<InlineFlowItem> flow = cell.inline_flow_items(std::nullopt, {}, {}, context, app);
  std::vector<MeasureItem> items;
  items.reserve(flow.size());
  for (const InlineFlowItem& item : flow)
    items.push_back(MeasureItem::from(item));
  const Pixels rem_size = window.rem_size();
  const std::vector<std::optional<fendrel::Size<Pixels>>> sizes =
      flow_image_sizes(items, window, app, window.line_height(), rem_size);
  const fendrel::TextStyle style = window.text_style();
  const std::vector<std::optional<MeasuredInlineObject>> objects = prepare_objects(items, style, rem_size, window, app);
  return layout_measured_flow(items, sizes, objects, std::nullopt, style, window, app).size.width;
}

// The extra width of a size segment holding scaled text (inline code): its
// box's inset on both sides.
constexpr float k_table_scaled_segment_extra = 4;

}  // namespace

// Rows may differ in length; a column's weight is its largest cell over the rows that reach it.
// Cells of 3 and 12 bytes give weights 5 and 12. The upper cap is not applied here but where the
// proportional layout turns weights into shares.
TableColumns table_column_weights(const Table& table) {
  TableColumns columns;
  for (const TableRow& row : table.rows) {
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      // Since c rises by one from 0, it is at most equal to the size here, so one push is enough
      // to make the index below valid.
      if (c == columns.weights.size())
        columns.weights.push_back(k_table_weight_floor);
      const Paragraph& cell = row.cells[c].content;
      if (cell.inlines.empty())
        continue;
      std::size_t bytes = 0;
      for (const InlineNode& node : cell.inlines)
        bytes += node.text.size();
      columns.weights[c] = std::max(columns.weights[c], bytes);
    }
  }
  columns.count = columns.weights.size();
  return columns;
}

Pixels table_cell_content_width(const Paragraph& cell, const NodeContext& context, fendrel::Window& window,
                                fendrel::App& app) {
  // A cell holding a plugin's object is measured as the flow that draws it,
  // on one line per hard break.
  if (std::any_of(cell.inlines.begin(), cell.inlines.end(),
                  [](const InlineNode& node) { return node.custom.has_value(); }))
    return table_cell_flow_width(cell, context, window, app);
  // The joined text must live until the end of the function: the line and trimmed views below
  // point into it.
  const auto [text, highlights] = table_measure_text(cell, context, app);
  if (text.empty())
    return px(0);
  const fendrel::TextStyle style = window.text_style();
  const float base = style.font_size.to_pixels(window.rem_size()).value();
  fendrel::WindowTextSystem& text_system = window.expect_text_system();
  const std::string_view all = text;

  float widest = 0;
  std::size_t line_start = 0;
  while (true) {
    // The text "ab\n cd " gives the lines [0, 2) and [3, 7); the second trims to "cd", so s is 4
    // and e is 6.
    const std::size_t found = all.find('\n', line_start);
    const std::size_t line_end = found == std::string_view::npos ? all.size() : found;
    const std::string_view line = all.substr(line_start, line_end - line_start);
    const std::string_view trimmed = base::unicode::trim(line);
    if (!trimmed.empty()) {
      // The trimmed view lies inside the line, so the distance between their data pointers is the
      // number of leading bytes removed.
      const std::size_t s = line_start + static_cast<std::size_t>(trimmed.data() - line.data());
      const std::size_t e = s + trimmed.size();
      const std::vector<HighlightEntry> line_highlights = table_measure_cut(highlights, s, e);
      float width = 0;
      // Text of different sizes can't be shaped in one call, which takes a single font size, so
      // each segment is shaped alone and the widths are summed. Segment ranges count from s: the
      // highlights are cut a second time to start at the segment, and the text is taken from s +
      // range.start.
      for (const auto& [range, factor] : text_size_ranges(e - s, line_highlights)) {
        const std::vector<HighlightEntry> segment = table_measure_cut(line_highlights, range.start, range.end);
        // Added once per segment, however many of its highlights carry a scale.
        if (std::any_of(segment.begin(), segment.end(),
                        [](const HighlightEntry& entry) { return entry.second.size_scale.has_value(); }))
          width += k_table_scaled_segment_extra;
        const std::vector<fendrel::TextRun> runs = text_runs(range.end - range.start, style, segment);
        width += text_system
                     .layout_line(all.substr(s + range.start, range.end - range.start), px(factor * base), runs,
                                  std::nullopt)
                     ->width.value();
      }
      widest = std::max(widest, width);
    }
    // Tested after measuring, so the last line counts without a newline behind it. A text ending
    // in a newline makes one more pass over an empty line, which adds nothing.
    if (found == std::string_view::npos)
      break;
    line_start = found + 1;
  }
  return px(widest);
}

// When cells wrap, 100 stays 100, 200 gives 160, 600 gives 300 and 1200 gives 480.
Pixels table_minimum_column_width(Pixels natural, bool nowrap) {
  if (nowrap)
    return natural;
  const float w = natural.value();
  // The outer min keeps the minimum from exceeding the natural width of a column narrower than 160
  // px.
  return px(std::min(w, std::max(160.0f, std::min(480.0f, 0.5f * w))));
}

TableColumns measure_table_columns(const Table& table, const NodeContext& context, fendrel::Window& window,
                                   fendrel::App& app) {
  // The count comes first: it is the length of the longest row, so every cell index below fits the
  // natural widths sized by it.
  TableColumns columns = table_column_weights(table);
  std::vector<float> natural(columns.count, k_table_natural_floor);
  for (const TableRow& row : table.rows) {
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      const float border = c + 1 < columns.count ? 1.0f : 0.0f;
      const float content = table_cell_content_width(row.cells[c].content, context, window, app).value();
      // Content of 50 px in a column that isn't the last needs 50 + 16 + 1 = 67 px; content of 20
      // px needs 37 and stays at the floor of 48.
      natural[c] = std::max(natural[c], content + k_table_cell_padding + border);
    }
  }
  const TextViewStyle& style = context.style ? *context.style : *default_text_view_style();
  // An unset white-space refinement counts as wrapping, so columns may then shrink.
  const auto& white_space = style.table_cell.text.white_space;
  const bool nowrap = white_space && *white_space == fendrel::WhiteSpace::Nowrap;
  // Starts with the frame's left and right borders of 1 px each. Wrapping columns of natural
  // widths 67 and 400 have minimums 67 and 200, which makes the table's minimum 269.
  float table_minimum = 2;
  columns.natural.reserve(columns.count);
  columns.minimum.reserve(columns.count);
  for (const float width : natural) {
    columns.natural.push_back(px(width));
    columns.minimum.push_back(table_minimum_column_width(px(width), nowrap));
    table_minimum += columns.minimum.back().value();
  }
  columns.table_minimum = px(table_minimum);
  return columns;
}

}  // namespace fendrel_base::text

// Drawing a table block per frame: a column of flex rows whose cells render
// their paragraphs, in one of two layouts. The proportional layout shares
// the text column between the columns by their text weights and never
// scrolls; the scroll layout starts every column at its measured natural
// width and lets the table grow past the column inside a sideways scroll
// area, where a wide table draws whole only the columns near what the area
// shows. Under the table stands the host's actions element, when it gave
// one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/view/view.h"
#include "fendrel/window/device_pixels.h"
#include "fendrel/window/window.h"
#include "fendrel_base/scrollable_mask/scrollable_mask.h"
#include "fendrel_base/text/block_window.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/node_text.h"
#include "fendrel_base/text/table_layout.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::text {

using namespace fendrel;

namespace {

// The proportional layout's narrowest cell, in rems.
constexpr float k_table_min_cell_rems = 4;

// How one cell takes its width. Plain value.
struct TableCellWidth {
  // Proportional: the capped weight, a share of the row.
  std::optional<float> share;
  // Scroll: the column's natural and minimum width.
  Pixels natural;
  Pixels minimum;
};

// The box of the cell at position `c` of a row of `row_cells` cells,
// without its content.
Div table_render_cell_box(std::size_t c, std::size_t row_cells, TableAlignment alignment,
                          const TableCellWidth& width, const TextViewStyle& style) {
  Div box = div();
  box.style().overflow.x = Overflow::Hidden;
  box.style().overflow.y = Overflow::Hidden;
  if (alignment == TableAlignment::Center)
    box.style().text.text_align = TextAlign::Center;
  else if (alignment == TableAlignment::Right)
    box.style().text.text_align = TextAlign::Right;
  box.style().padding.top = DefiniteLength(rems(0.25f));
  box.style().padding.bottom = DefiniteLength(rems(0.25f));
  box.style().padding.left = DefiniteLength(rems(0.5f));
  box.style().padding.right = DefiniteLength(rems(0.5f));
  if (c + 1 < row_cells) {
    box.style().border_widths.right = AbsoluteLength(px(1));
    box.style().border_color = style.rule_color;
  }
  if (width.share) {
    box.style().size.width = Length(relative(*width.share));
    box.style().min_size.width = Length(rems(k_table_min_cell_rems));
  } else {
    box.style().flex_basis = Length(width.natural);
    box.style().flex_grow = width.natural.value();
    box.style().flex_shrink = 1;
    box.style().min_size.width = Length(width.minimum);
  }
  box.style().refine(style.table_cell);
  return box;
}

// The height of a line of the cells' text, rounded to the device's pixels
// as laid-out text rounds it.
float table_render_line_height(const Window& window) {
  const float scale = window.scale_factor();
  const float line = window.text_style().line_height_in_pixels(window.rem_size()).value();
  return device_pixels::round_half_toward_zero(line * scale) / scale;
}

// How a frame draws a cell of a wide table.
enum class TableCellDrawing : std::uint8_t {
  // Laid out, placed and painted.
  Whole,
  // Far to the side of what the area shows: laid out as drawn whole, so
  // that it gives its row the height it would, but neither placed nor
  // painted.
  LaidOut,
  // Also far to the side, its text known to take one line: its box around
  // an empty line, which is as high.
  EmptyLine,
  // Also far to the side, without text: its box alone.
  Empty,
  // Also far to the side, laid out in an earlier frame at the same width
  // of the rows and with the same text style: its box at the height it
  // took.
  Seen,
};

// A cell laid out as its element would be but never placed or painted (a
// cell no one can see): its text is measured at its column's width as it
// would be drawn, and the height its box took is kept in `seen` for the
// next frames.
class TableLaidOutCell {
 public:
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  TableLaidOutCell(AnyElement cell, std::shared_ptr<TableSeen> seen, std::size_t row, std::size_t column)
      : m_cell(std::move(cell)), m_seen(std::move(seen)), m_row(row), m_column(column) {}

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    return {m_cell.request_layout(window, app), NoState{}};
  }
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&, Window&, App&) {
    m_seen->rows[m_row][m_column].height = bounds.size.height.value();
    return {};
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window&, App&) {}

 private:
  AnyElement m_cell;
  std::shared_ptr<TableSeen> m_seen;
  std::size_t m_row;
  std::size_t m_column;
};

// A wide table's columns far to the side of what its area shows. A cell
// there is laid out but neither placed nor painted, and one whose text is
// known to take one line is drawn as its box around an empty line: the
// row keeps its height and every column its width (which the flex rules
// give from the width rules alone), so the row's other cells and the
// sideways scroll range stay where drawing the cell would put them, at a
// fraction of its cost. The header row and the row a reveal looks into
// are drawn whole.
class TableColumnWindow {
 public:
  // Nothing is left out: a table the view does not draw by what is on
  // screen, one whose rows' width is not known yet, or one whose style
  // could move a column or change a cell's font.
  TableColumnWindow() = default;
  // The area shows `shown_width` px from `scrolled` px on of rows
  // `row_width` px wide; `basis(c)` and `minimum(c)` are column c's flex
  // basis and minimum width in px, and `fits(c)` the width from which on
  // every cell of column c is known to take one line (when the widths
  // were measured from the cells, their natural width).
  template <class Basis, class Minimum, class Fits>
  TableColumnWindow(const Table& table, std::size_t columns, float row_width, float scrolled, float shown_width,
                    const Basis& basis, const Minimum& minimum, const Fits& fits, Window& window)
      : m_table(&table), m_row_width(row_width), m_line_height(table_render_line_height(window)) {
    m_seen = table.seen.get();
    if (!m_seen) {
      m_seen = std::make_shared<TableSeen>();
      table.seen.set(m_seen);
    }
    // Another width of the rows or another font wraps the cells anew.
    const TextStyle& text_style = window.text_style();
    if (m_seen->row_width != row_width || m_seen->text_style != text_style) {
      m_seen->rows.clear();
      m_seen->row_width = row_width;
      m_seen->text_style = text_style;
    }
    m_bases.reserve(columns);
    m_minimums.reserve(columns);
    m_fits.reserve(columns);
    for (std::size_t c = 0; c < columns; ++c) {
      m_bases.push_back(basis(c));
      m_minimums.push_back(minimum(c));
      m_fits.push_back(fits(c));
    }
    // What is shown and a quarter of it on either side: a sideways scroll
    // draws the table again before it paints (a jump that no render saw
    // first draws it again in the next frame).
    const float margin = std::max(shown_width / 4, 100.0f);
    m_low = scrolled - margin;
    m_high = scrolled + shown_width + margin;
  }

  bool leaves_out_any() const { return m_table != nullptr; }

  // How cell `c` of row `r` is drawn; measures its text on one line the
  // first time it is left out.
  TableCellDrawing drawing(std::size_t r, std::size_t c, const NodeContext& context, Window& window, App& app) {
    if (!m_table || r == 0)
      return TableCellDrawing::Whole;
    const std::vector<TableCell>& cells = m_table->rows[r].cells;
    const std::vector<std::pair<float, float>>& spans = spans_of(cells.size());
    if (spans[c].second >= m_low && spans[c].first <= m_high)
      return TableCellDrawing::Whole;
    const float width = spans[c].second - spans[c].first;
    TableSeenCell& seen = seen_cell(r, c);
    if (seen.height >= 0)
      return TableCellDrawing::Seen;
    const Paragraph& paragraph = cells[c].content;
    bool any_text = false;
    for (const InlineNode& node : paragraph.inlines) {
      if (node.image || node.custom || node.text.view().find_first_of("\n\r") != std::string_view::npos)
        return TableCellDrawing::LaidOut;
      for (const MarkedRange& marked : node.marks)
        if (marked.mark.code)
          return TableCellDrawing::LaidOut;
      any_text = any_text || !node.text.empty();
    }
    if (!any_text)
      return TableCellDrawing::Empty;
    if (c < m_fits.size() && width >= m_fits[c] - k_table_wrap_slack)
      return TableCellDrawing::EmptyLine;
    if (seen.line_width < 0)
      seen.line_width = table_cell_content_width(paragraph, context, window, app).value();
    const float room = width - k_table_cell_padding - 1 - k_table_wrap_slack;
    return seen.line_width <= room ? TableCellDrawing::EmptyLine : TableCellDrawing::LaidOut;
  }

  const std::shared_ptr<TableSeen>& seen() const { return m_seen; }
  // The height cell `c` of row `r` was laid out at (`TableCellDrawing::Seen`).
  float seen_height(std::size_t r, std::size_t c) { return seen_cell(r, c).height; }

  float line_height() const { return m_line_height; }
  // The span of what is drawn whole, in the rows' coordinates.
  std::pair<float, float> drawn() const { return {m_low, m_high}; }

 private:
  // A cell narrower than its column by less than this might still wrap
  // where the layout rounds its width differently.
  static constexpr float k_table_wrap_slack = 1;

  // Where each cell of a row of `count` cells starts and ends: the flex
  // rules share the row by the bases, freezing the cells their share
  // would bring under their minimum at it until none does.
  const std::vector<std::pair<float, float>>& spans_of(std::size_t count) {
    auto found = m_spans.find(count);
    if (found != m_spans.end())
      return found->second;
    const std::size_t n = std::min(count, m_bases.size());
    std::vector<float> widths(count, k_table_natural_floor);
    std::vector<bool> frozen(n, false);
    for (bool changed = true; changed;) {
      changed = false;
      double left = m_row_width;
      double bases = 0;
      for (std::size_t c = 0; c < n; ++c) {
        if (frozen[c])
          left -= m_minimums[c];
        else
          bases += m_bases[c];
      }
      if (bases <= 0)
        break;
      for (std::size_t c = 0; c < n; ++c) {
        if (frozen[c])
          continue;
        const float share = static_cast<float>(m_bases[c] * std::max(left, 0.0) / bases);
        if (share < m_minimums[c]) {
          frozen[c] = true;
          widths[c] = m_minimums[c];
          changed = true;
        } else {
          widths[c] = share;
        }
      }
    }
    std::vector<std::pair<float, float>> spans;
    spans.reserve(count);
    float x = 0;
    for (const float width : widths) {
      spans.emplace_back(x, x + width);
      x += width;
    }
    return m_spans.emplace(count, std::move(spans)).first->second;
  }

  TableSeenCell& seen_cell(std::size_t r, std::size_t c) {
    std::vector<TableSeenCell>& row = m_seen->rows[r];
    if (row.size() != m_table->rows[r].cells.size())
      row.assign(m_table->rows[r].cells.size(), TableSeenCell{});
    return row[c];
  }

  const Table* m_table = nullptr;
  std::shared_ptr<TableSeen> m_seen;
  std::vector<float> m_bases;
  std::vector<float> m_minimums;
  std::vector<float> m_fits;
  float m_row_width = 0;
  float m_line_height = 0;
  float m_low = 0;
  float m_high = 0;
  std::unordered_map<std::size_t, std::vector<std::pair<float, float>>> m_spans;
};

// Cell `c` of row `r`, a row of `row_cells` cells, drawn as `columns`
// says.
AnyElement table_render_cell(const TableCell& cell, std::size_t r, std::size_t c, std::size_t row_cells,
                             TableAlignment alignment, const TableCellWidth& width,
                             const std::optional<TextLeafKey>& leaf_key, TableCellDrawing drawing,
                             TableColumnWindow& columns, const TextViewStyle& style, const NodeContext& context,
                             Window& window, App& app) {
  Div box = table_render_cell_box(c, row_cells, alignment, width, style);
  switch (drawing) {
    case TableCellDrawing::Whole:
      return into_any_element(std::move(box).child(cell.content.render(leaf_key, context, window, app)));
    case TableCellDrawing::LaidOut:
      return into_any_element(
          TableLaidOutCell(into_any_element(std::move(box).child(cell.content.render(leaf_key, context, window, app))),
                           columns.seen(), r, c));
    case TableCellDrawing::EmptyLine: {
      Div line = div();
      line.style().size.height = Length(px(columns.line_height()));
      return into_any_element(std::move(box).child(std::move(line)));
    }
    case TableCellDrawing::Seen:
      box.style().size.height = Length(px(columns.seen_height(r, c)));
      break;
    case TableCellDrawing::Empty:
      break;
  }
  return into_any_element(std::move(box));
}

// The row that holds the cell a pending reveal looks for, when it looks
// into this table.
std::optional<std::size_t> table_render_revealed_row(const Table& table, const NodeContext& context) {
  if (!context.reveal || !table.span || context.reveal->key.block_start != table.span->start)
    return std::nullopt;
  std::uint64_t cells = 0;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    cells += table.rows[r].cells.size();
    if (context.reveal->key.index <= cells)
      return r;
  }
  return std::nullopt;
}

// The table's rows, the header first, the first starting at `top` in the
// view's coordinates; a long table draws only those near the visible part
// (block_window.h). `width_of(c)` gives column c's width rule.
template <class WidthOf>
std::vector<AnyElement> table_render_rows(const Table& table, std::uint64_t key, float top, const WidthOf& width_of,
                                          TableColumnWindow& columns, const TextViewStyle& style,
                                          const NodeContext& context, Window& window, App& app) {
  // Cells are counted from 1 over all rows in row order; rows come in
  // order, and those left out are counted on the way.
  std::uint64_t cell_number = 0;
  std::size_t counted = 0;
  // A table the reader did not place has no key of its own among the
  // blocks' heights: it is drawn whole.
  NodeContext whole;
  const NodeContext& placed = table.span ? context : whole;
  const std::optional<std::size_t> revealed = table_render_revealed_row(table, context);
  return windowed_rows(key, table.rows.size(), top, placed, revealed, [&](std::size_t r) {
    for (; counted < r; ++counted)
      cell_number += table.rows[counted].cells.size();
    counted = r + 1;
    const TableRow& source = table.rows[r];
    Div row = div();
    row.style().size.width = Length(relative(1));
    row.style().display = Display::Flex;
    row.style().flex_direction = FlexDirection::Row;
    if (r + 1 < table.rows.size())
      row.style().border_widths.bottom = AbsoluteLength(px(1));
    row.style().border_color = style.rule_color;
    if (r == 0) {
      row.style().background = Fill(style.code_background);
      row.style().text.color = style.text_color;
      row.style().refine(style.table_header);
    }
    for (std::size_t c = 0; c < source.cells.size(); ++c) {
      ++cell_number;
      const TableAlignment alignment = c < table.alignments.size() ? table.alignments[c] : TableAlignment::Left;
      std::optional<TextLeafKey> leaf_key;
      if (table.span)
        leaf_key = TextLeafKey{table.span->start, cell_number};
      const TableCellDrawing drawing =
          revealed == r ? TableCellDrawing::Whole : columns.drawing(r, c, context, window, app);
      row.push_child(table_render_cell(source.cells[c], r, c, source.cells.size(), alignment, width_of(c), leaf_key,
                                       drawing, columns, style, context, window, app));
    }
    return into_any_element(std::move(row));
  });
}

// The table's sideways scroll state, kept by the window from one render to
// the next, so the position survives streamed updates.
ScrollHandle table_render_scroll_handle(std::uint64_t key, Window& window, App& app) {
  Entity<ScrollHandle> kept = window.use_keyed_state<ScrollHandle>(
      ElementId::named_integer(SharedString::from_static("table-scroll"), key), app,
      [](Window&, Context<ScrollHandle>&) { return ScrollHandle(); });
  return app.read_entity(kept);
}

// Whether a frame may leave out cells of this table: the view draws by
// what is on screen, and neither the frame nor the cells' style moves a
// column or changes a cell's font from what the widths are reckoned with.
bool table_render_may_leave_out(const Table& table, const TextViewStyle& style, const NodeContext& context) {
  return context.block_window && table.span && style.table_cell.text == TextStyleRefinement{} &&
         style.table.padding == EdgesRefinement<DefiniteLength>{} &&
         style.table.border_widths == EdgesRefinement<AbsoluteLength>{} &&
         style.table_cell.padding == EdgesRefinement<DefiniteLength>{} &&
         style.table_cell.border_widths == EdgesRefinement<AbsoluteLength>{};
}

// How wide a table's area is, as far as a render can know it: as laid out
// in the last frame, else at most the window's width. Plain value.
struct TableAreaWidth {
  float width = 0;
  // Whether the width was laid out, not guessed.
  bool laid_out = false;

  TableAreaWidth(const ScrollHandle& handle, const Window& window) {
    width = handle.bounds().size.width.value();
    laid_out = width > 0;
    if (!laid_out)
      width = window.viewport_size().width.value();
  }
  // Whether rows at least `minimum` px wide get a width known from it:
  // those of a table wider than its area have their minimum width.
  bool known(float minimum) const { return laid_out || minimum >= width; }
};

// Draws the table again in the next frame when its area was scrolled or
// resized past what this frame reckoned with (by a jump to a place, say,
// that no render saw first). `area` is what the rows' widths came from,
// when they did not come from the table's minimum width alone.
AnyElement table_render_recheck(const ScrollHandle& handle, const TableColumnWindow& columns,
                                std::optional<float> area) {
  auto hook = canvas(
      [handle, drawn = columns.drawn(), area](Bounds<Pixels>, Window& window, App&) {
        const float width = handle.bounds().size.width.value();
        const float scrolled = -handle.offset().x.value();
        if ((area && width != *area) || scrolled < drawn.first || scrolled + width > drawn.second)
          window.on_next_frame([](Window& later, App&) { later.refresh(); });
      },
      [](Bounds<Pixels>, NoState&, Window&, App&) {});
  hook.style().position = Position::Absolute;
  return into_any_element(std::move(hook));
}

ElementId table_render_area_id(std::uint64_t key) {
  return ElementId::named_integer(SharedString::from_static("table"), key);
}

// The proportional layout: a frame as wide as the text column whose cells
// share it by their weights, none narrower than 4 rem. It never scrolls:
// long content wraps inside its column, and columns that the minimums push
// past the frame's right edge are cut there.
AnyElement table_render_proportional(const Table& table, const TableColumns& columns, std::uint64_t key,
                                     float top, const TextViewStyle& style, const theme::Theme& theme,
                                     const NodeContext& context, Window& window, App& app) {
  auto width_of = [&](std::size_t c) {
    const std::size_t weight = c < columns.weights.size() ? columns.weights[c] : k_table_weight_floor;
    return TableCellWidth{static_cast<float>(std::min(weight, k_table_weight_cap)), px(0), px(0)};
  };
  Div frame = div();
  frame.style().size.width = Length(relative(1));
  frame.style().background = Fill(theme.tokens.colors.background);
  frame.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  frame.style().border_color = style.rule_color;
  frame.style().overflow.x = Overflow::Hidden;
  frame.style().overflow.y = Overflow::Hidden;
  frame.style().refine(style.table);
  // Every column is in the frame: none is left out by what a sideways
  // scroll shows.
  TableColumnWindow every_column;
  // The rows start below the frame's top border.
  for (AnyElement& row : table_render_rows(table, key, top + 1, width_of, every_column, style, context, window, app))
    frame.push_child(std::move(row));
  return into_any_element(std::move(frame));
}

// The scroll layout: cells start from their natural widths, share spare
// width in proportion to them and shrink down to their minimums; below
// that the body keeps the table's minimum width and the area scrolls.
AnyElement table_render_scroll(const Table& table, std::uint64_t key, float top, const TextViewStyle& style,
                               const theme::Theme& theme, const NodeContext& context, Window& window, App& app) {
  const TableColumns columns = measure_table_columns(table, context, window, app);
  const ScrollHandle handle = table_render_scroll_handle(key, window, app);
  auto width_of = [&](std::size_t c) {
    if (c >= columns.natural.size())
      return TableCellWidth{std::nullopt, px(k_table_natural_floor), px(k_table_natural_floor)};
    return TableCellWidth{std::nullopt, columns.natural[c], columns.minimum[c]};
  };
  StyleRefinement frame;
  frame.background = Fill(theme.tokens.colors.background);
  frame.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  frame.border_color = style.rule_color;
  frame.refine(style.table);
  Div body = div();
  body.style().min_size.width = Length(relative(1));
  body.style().size.width = Length(columns.table_minimum);
  // Cells start from their natural widths and grow or shrink in
  // proportion to them, none under its minimum; the body is at least as
  // wide as the area within the frame's borders.
  TableColumnWindow columns_in_view;
  const TableAreaWidth area_width(handle, window);
  const float body_minimum = columns.table_minimum.value();
  if (table_render_may_leave_out(table, style, context) && area_width.known(body_minimum + 2)) {
    const float row_width = std::max(body_minimum, area_width.width - 2);
    columns_in_view = TableColumnWindow(
        table, columns.count, row_width, -handle.offset().x.value() - 1, area_width.width,
        [&](std::size_t c) { return width_of(c).natural.value(); },
        [&](std::size_t c) { return width_of(c).minimum.value(); },
        [&](std::size_t c) { return width_of(c).natural.value(); }, window);
  }
  for (AnyElement& row : table_render_rows(table, key, top + 1, width_of, columns_in_view, style, context, window, app))
    body.push_child(std::move(row));
  Div area = scrollable_mask::horizontal_scroll_area(table_render_area_id(key), handle, frame,
                                                     into_any_element(std::move(body)));
  if (columns_in_view.leaves_out_any())
    area.push_child(table_render_recheck(
        handle, columns_in_view,
        body_minimum + 2 >= area_width.width ? std::nullopt : std::optional<float>(area_width.width)));
  return into_any_element(std::move(area));
}

// The proportional layout's weights, kept in the table once counted.
TableColumns table_render_weights(const Table& table) {
  std::shared_ptr<const std::vector<std::size_t>> kept = table.weights.get();
  if (!kept) {
    kept = std::make_shared<const std::vector<std::size_t>>(table_column_weights(table).weights);
    table.weights.set(kept);
  }
  TableColumns columns;
  columns.weights = *kept;
  columns.count = columns.weights.size();
  return columns;
}

bool table_render_scrolls(const TextViewStyle& style) {
  const auto& overflow = style.table.overflow.x;
  return overflow && *overflow == Overflow::Scroll;
}

}  // namespace

AnyElement BlockNode::render_table(std::size_t index, const NodeContext& context, Window& window, App& app,
                                   float top) const {
  const Table* table = get_if<Table>();
  if (!table)
    return into_any_element(div());
  const TextViewStyle& style = context.style ? *context.style : *default_text_view_style();
  const theme::Theme theme = theme::Theme::global(app);
  // The span's start keeps ids stable while text streams in after the
  // table; a table the reader did not place goes by its index.
  const std::uint64_t key = table->span ? table->span->start : static_cast<std::uint64_t>(index);

  Div wrapper = div();
  wrapper.style().size.width = Length(relative(1));
  wrapper.style().padding.bottom = DefiniteLength(rems(1));
  if (table_render_scrolls(style))
    wrapper.push_child(table_render_scroll(*table, key, top, style, theme, context, window, app));
  else
    wrapper.push_child(
        table_render_proportional(*table, table_render_weights(*table), key, top, style, theme, context, window,
                                  app));

  if (context.table_actions) {
    Stateful<Div> actions = div().id(ElementId::named_integer(SharedString::from_static("table-actions"), key));
    actions.style().margin.top = Length(rems(0.25f));
    // The data is released after the call; a callback that needs it later
    // keeps its own reference.
    AnyElement drawn = (*context.table_actions)(table->cached_table_data(), window, app);
    wrapper.push_child(into_any_element(std::move(actions).child(std::move(drawn))));
  }
  return into_any_element(std::move(wrapper));
}

}  // namespace fendrel_base::text

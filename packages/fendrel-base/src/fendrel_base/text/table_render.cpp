// Drawing a table block per frame: a column of flex rows whose cells render
// their paragraphs, in one of two layouts. The proportional layout shares
// the text column between the columns by their text weights; the scroll
// layout starts every column at its measured natural width and lets the
// table grow past the column inside a sideways scroll area. Either way a
// table whose columns cannot shrink to fit scrolls sideways instead of
// squeezing its cells or clipping them. Under the table stands the host's
// actions element, when it gave one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/view/view.h"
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

// The cell at position `c` of a row of `row_cells` cells.
Div table_render_cell(const TableCell& cell, std::size_t c, std::size_t row_cells, TableAlignment alignment,
                      const TableCellWidth& width, const std::optional<TextLeafKey>& leaf_key,
                      const TextViewStyle& style, const NodeContext& context, Window& window, App& app) {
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
  return std::move(box).child(cell.content.render(leaf_key, context, window, app));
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
                                          const TextViewStyle& style, const NodeContext& context, Window& window,
                                          App& app) {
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
      row.push_child(into_any_element(table_render_cell(source.cells[c], c, source.cells.size(), alignment,
                                                        width_of(c), leaf_key, style, context, window, app)));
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

ElementId table_render_area_id(std::uint64_t key) {
  return ElementId::named_integer(SharedString::from_static("table"), key);
}

// The proportional layout: a frame as wide as the text column whose cells
// share it by their weights, none narrower than 4 rem. When the column is
// narrower than all those minimums, the frame keeps their sum and scrolls
// sideways instead of clipping the columns at the right.
AnyElement table_render_proportional(const Table& table, const TableColumns& columns, std::uint64_t key,
                                     float top, const TextViewStyle& style, const theme::Theme& theme,
                                     const NodeContext& context, Window& window, App& app) {
  auto width_of = [&](std::size_t c) {
    const std::size_t weight = c < columns.weights.size() ? columns.weights[c] : k_table_weight_floor;
    return TableCellWidth{static_cast<float>(std::min(weight, k_table_weight_cap)), px(0), px(0)};
  };
  Div frame = div();
  frame.style().size.width = Length(relative(1));
  frame.style().min_size.width =
      Length(px(static_cast<float>(columns.count) * k_table_min_cell_rems * window.rem_size().value() + 2));
  frame.style().background = Fill(theme.tokens.colors.background);
  frame.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  frame.style().border_color = style.rule_color;
  frame.style().overflow.x = Overflow::Hidden;
  frame.style().overflow.y = Overflow::Hidden;
  frame.style().refine(style.table);
  // The rows start below the frame's top border.
  for (AnyElement& row : table_render_rows(table, key, top + 1, width_of, style, context, window, app))
    frame.push_child(std::move(row));
  const ScrollHandle handle = table_render_scroll_handle(key, window, app);
  return into_any_element(scrollable_mask::horizontal_scroll_area(table_render_area_id(key), handle,
                                                                  StyleRefinement{}, into_any_element(std::move(frame))));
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
  for (AnyElement& row : table_render_rows(table, key, top + 1, width_of, style, context, window, app))
    body.push_child(std::move(row));
  return into_any_element(
      scrollable_mask::horizontal_scroll_area(table_render_area_id(key), handle, frame, into_any_element(std::move(body))));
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

// What the two table layouts know about a table's columns: their count and
// weights (the proportional layout shares the text column by them), and for
// the scroll layout the natural and minimum width of every column, shaped
// with the window's text system, and the table's minimum width.
#pragma once

#include <cstddef>
#include <vector>

#include "fendrel/geometry/pixels.h"
#include "fendrel_base/text/document.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::text {

// The smallest weight of a column, also that of a column of empty cells.
inline constexpr std::size_t k_table_weight_floor = 5;
// The proportional layout never lets one column weigh more than this.
inline constexpr std::size_t k_table_weight_cap = 150;
// The narrowest natural width of a column, in px.
inline constexpr float k_table_natural_floor = 48;
// A cell's left and right padding together, in px (0.5 rem each at 16 px).
inline constexpr float k_table_cell_padding = 16;

// Per column, index 0 at the left. Plain value.
struct TableColumns {
  // The largest number of cells in any row.
  std::size_t count = 0;
  // At least `k_table_weight_floor`: the byte length of the column's
  // longest cell text.
  std::vector<std::size_t> weights;
  // Measured only for the scroll layout (empty otherwise): the width the
  // widest cell needs on one line, padding and right border included, at
  // least `k_table_natural_floor`; how far the column may shrink; and the
  // sum of the minimum widths and the frame's two borders.
  std::vector<fendrel::Pixels> natural;
  std::vector<fendrel::Pixels> minimum;
  fendrel::Pixels table_minimum = fendrel::px(2);
};

// The count and the weights, from text bytes alone.
TableColumns table_column_weights(const Table& table);

// Everything above, the widths measured with the window's text system at
// the font size of its current text style. Nothing is cached: a cell that
// grows while text streams in is measured again on the next render.
TableColumns measure_table_columns(const Table& table, const NodeContext& context, fendrel::Window& window,
                                   fendrel::App& app);

// The width a cell's content needs with no wrapping: its widest line,
// surrounding white space trimmed, inline code 4 px wider per size segment.
fendrel::Pixels table_cell_content_width(const Paragraph& cell, const NodeContext& context, fendrel::Window& window,
                                         fendrel::App& app);

// How narrow a column of natural width `natural` may become: never below
// its content when cells do not wrap (`nowrap`), else up to 160 px not at
// all, then down to 160 px, half its width, or 480 px for the widest.
fendrel::Pixels table_minimum_column_width(fendrel::Pixels natural, bool nowrap);

}  // namespace fendrel_base::text

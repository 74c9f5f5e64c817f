// Drawing the blocks of a rich-text document: where a block stands among its
// siblings (which decides its gap below and the markers of list items), the
// gap wrapper, the marker text of plain list items and the markdown of the
// selected part of a list. The renderers themselves are members of the
// document's types (`BlockNode::render_block`, `CodeBlock::render`,
// `BlockNode::render_list_item`, `BlockNode::render_list_item_row`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel_base/text/document.h"

namespace fendrel_base::text {

// Where a block stands, passed down by reference into every block render.
// Plain value.
struct BlockRenderOptions {
  // The start number of the enclosing list; absent outside lists and for
  // lists without one.
  std::optional<std::uint32_t> list_start;
  // The block's position among its parent's children; at the top, its
  // position in the document.
  std::size_t index = 0;
  // How many lists enclose the block; 0 at the top.
  std::size_t list_depth = 0;
  // The block is a direct child of a task item.
  bool in_task_item = false;
  // The enclosing list is ordered.
  bool ordered = false;
  // The last child of its parent (always so inside list items): no gap below.
  bool is_last = false;
  // How many quotes and lists enclose the block; past `k_max_drawn_nesting`
  // they are drawn flat.
  std::size_t nesting = 0;
  // Where the block starts, about, in the view's coordinates (for drawing a
  // long container by what is on screen, block_window.h).
  float top = 0;

  // The options of top-level block `index` of a document of `count` blocks.
  static BlockRenderOptions top_level(std::size_t index, std::size_t count) {
    BlockRenderOptions options;
    options.index = index;
    options.is_last = index + 1 >= count;
    return options;
  }

  friend bool operator==(const BlockRenderOptions&, const BlockRenderOptions&) = default;
};

// How many quotes and lists inside one another are drawn with their
// indentation and rule. Deeper ones are drawn flat: their text keeps the
// width of the deepest level drawn, so no reply can indent its text into a
// column one letter wide or lay out a box per level of ten thousand.
inline constexpr std::size_t k_max_drawn_nesting = 8;

// `element` as it is for a gap of exactly 0, else inside a new container
// with that many rems of bottom padding.
fendrel::AnyElement gapped(fendrel::AnyElement element, float gap_rems);

// The marker text of plain item `item_number` (counted from 0 among the
// list's items) of a list: a bullet by depth for an unordered list; for an
// ordered one, a decimal number at depth 0 or with a start of 0, upper-case
// letters at depth 1 and lower-case ones deeper, cycling after "Z". Each
// marker ends in one space.
std::string list_item_prefix(std::size_t item_number, std::optional<std::uint32_t> start, bool ordered,
                             std::size_t depth);

// The selected part of the items among `children` as markdown: "- " or
// "N. " markers, task boxes, nested lists indented under their item's
// marker, and `indent` before every line.
std::string list_selected_source(const std::vector<BlockNode>& children, bool ordered,
                                 std::optional<std::uint32_t> start, std::string_view indent);

// The check mark drawn inside a done task box: a 16 x 16 SVG document whose
// stroke is black for a dark style and white for a light one.
std::string task_check_mark_svg(bool dark);

}  // namespace fendrel_base::text

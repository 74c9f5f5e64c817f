// Fold candidates read from a syntax tree: the named nodes below the root
// that span three lines or more and overlap a byte range.
#include <algorithm>

#include "fendrel_component/highlighter/highlighter.h"

namespace fendrel_component::highlighter {

std::vector<FoldRange> extract_fold_ranges_in_range(const TSTree* tree, std::size_t start_byte,
                                                    std::size_t end_byte) {
  std::vector<FoldRange> list;
  if (!tree)
    return list;
  // One cursor walks the tree in document pre-order, its own stack standing
  // in for recursion, so a tree nested tens of thousands deep costs no
  // program stack. A node outside the range, spanning fewer than three
  // lines or unnamed is passed over with everything under it.
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
  std::size_t depth = 0;
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    depth = 1;
    while (depth > 0) {
      const TSNode node = ts_tree_cursor_current_node(&cursor);
      bool descend = false;
      if (ts_node_is_named(node) && start_byte < ts_node_end_byte(node) && ts_node_start_byte(node) < end_byte) {
        const std::uint64_t start_line = ts_node_start_point(node).row;
        const std::uint64_t end_line = ts_node_end_point(node).row;
        if (end_line >= start_line && end_line - start_line >= 2) {
          list.push_back(FoldRange{start_line, end_line});
          descend = true;
        }
      }
      if (descend && ts_tree_cursor_goto_first_child(&cursor)) {
        ++depth;
        continue;
      }
      while (depth > 0 && !ts_tree_cursor_goto_next_sibling(&cursor)) {
        ts_tree_cursor_goto_parent(&cursor);
        --depth;
      }
    }
  }
  ts_tree_cursor_delete(&cursor);
  if (list.size() >= 2) {
    std::ranges::stable_sort(list, {}, &FoldRange::start_line);
    const auto [first, last] = std::ranges::unique(list, {}, &FoldRange::start_line);
    list.erase(first, last);
  }
  return list;
}

}  // namespace fendrel_component::highlighter

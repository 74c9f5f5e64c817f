// The identity of one leaf of text (a paragraph, a heading, a code block or
// a table cell) across re-parses of a growing text: streamed text is only
// appended, so a block that ends before the append point keeps its start
// and its leaves keep their keys.
#pragma once

#include <compare>
#include <cstdint>

namespace fendrel_base::text {

// Plain value; ordered by `block_start`, then `index`.
struct TextLeafKey {
  // Where the block that holds the leaf begins in the source.
  std::uint64_t block_start = 0;
  // 0 for the text of a paragraph, a heading or a code block; for a table,
  // the cell counted from 1 over all rows in row order.
  std::uint64_t index = 0;

  friend constexpr auto operator<=>(const TextLeafKey&, const TextLeafKey&) = default;
};

}  // namespace fendrel_base::text

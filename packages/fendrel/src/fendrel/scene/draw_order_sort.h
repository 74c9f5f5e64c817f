// The drawing order of one primitive list: by draw order, sprites of one order
// by tile id, ties kept in paint order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace fendrel {

// Scratch storage for `sort_by_draw_order`, kept by its owner across frames so
// that sorting allocates nothing in steady state. Plain value.
struct DrawOrderSortBuffer {
  // A key and the record's position in paint order; the position makes every
  // entry distinct, so an unstable sort of entries is a stable sort of records.
  struct Entry {
    std::uint64_t key;
    std::uint32_t index;
  };
  std::vector<Entry> entries;
  // Per order, the first position of its records (counting sort).
  std::vector<std::uint32_t> starts;
};

// Sprites of one order go by tile id so that sprites of one tile, and so of
// one texture, come together and batch; every other kind goes by order alone.
// Both compare as unsigned numbers.
template <class P>
std::uint64_t draw_order_key(const P& primitive) {
  if constexpr (requires { primitive.tile.tile_id; })
    return (std::uint64_t{primitive.order} << 32) | primitive.tile.tile_id;
  else
    return primitive.order;
}

// Sorts `items` stably by `draw_order_key`, in place: small (key, position)
// entries are sorted, then each record moves once along the cycles of the
// permutation. A list already in order is only read.
//
// Orders are small numbers (at most one more than the primitives inserted
// before), so the entries are usually placed by counting records per order;
// sprites of one order are then sorted by tile among themselves. Orders far
// larger than the list fall back to a comparison sort.
template <class P>
void sort_by_draw_order(std::vector<P>& items, DrawOrderSortBuffer& buffer) {
  auto out_of_order = [](const P& a, const P& b) { return draw_order_key(b) < draw_order_key(a); };
  if (std::adjacent_find(items.begin(), items.end(), out_of_order) == items.end())
    return;

  auto& entries = buffer.entries;
  auto by_key = [](const auto& a, const auto& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; };
  std::uint32_t max_order = 0;
  for (const P& item : items)
    max_order = std::max<std::uint32_t>(max_order, item.order);
  if (max_order <= 4 * items.size() + 1024) {
    auto& starts = buffer.starts;
    starts.assign(std::size_t{max_order} + 2, 0);
    for (const P& item : items)
      ++starts[std::size_t{item.order} + 1];
    for (std::size_t order = 1; order < starts.size(); ++order)
      starts[order] += starts[order - 1];
    entries.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
      entries[starts[items[i].order]++] = {draw_order_key(items[i]), static_cast<std::uint32_t>(i)};
    if constexpr (requires(const P& primitive) { primitive.tile.tile_id; }) {
      // `starts[order]` is now the end of that order's run.
      std::size_t begin = 0;
      for (std::uint32_t end : starts) {
        if (end > begin + 1)
          std::sort(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                    entries.begin() + static_cast<std::ptrdiff_t>(end), by_key);
        begin = std::max<std::size_t>(begin, end);
      }
    }
  } else {
    entries.clear();
    for (std::size_t i = 0; i < items.size(); ++i)
      entries.push_back({draw_order_key(items[i]), static_cast<std::uint32_t>(i)});
    std::sort(entries.begin(), entries.end(), by_key);
  }

  // Entry i names the record that belongs at position i; a settled position
  // is marked by naming itself.
  for (std::uint32_t start = 0; start < entries.size(); ++start) {
    if (entries[start].index == start)
      continue;
    P held = std::move(items[start]);
    std::uint32_t hole = start;
    for (;;) {
      std::uint32_t source = entries[hole].index;
      entries[hole].index = hole;
      if (source == start) {
        items[hole] = std::move(held);
        break;
      }
      items[hole] = std::move(items[source]);
      hole = source;
    }
  }
}

}  // namespace fendrel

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
template <class P>
void sort_by_draw_order(std::vector<P>& items, DrawOrderSortBuffer& buffer) {
  auto out_of_order = [](const P& a, const P& b) { return draw_order_key(b) < draw_order_key(a); };
  if (std::adjacent_find(items.begin(), items.end(), out_of_order) == items.end())
    return;

  auto& entries = buffer.entries;
  entries.clear();
  for (std::size_t i = 0; i < items.size(); ++i)
    entries.push_back({draw_order_key(items[i]), static_cast<std::uint32_t>(i)});
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.key != b.key ? a.key < b.key : a.index < b.index;
  });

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

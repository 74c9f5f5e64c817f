// The drawing order of one primitive list: by draw order, sprites of one order
// by tile id, ties kept in paint order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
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

namespace draw_order_detail {

template <class P>
inline constexpr bool has_tile = requires(const P& primitive) { primitive.tile.tile_id; };

// Orders are counted when the largest is at most this far past the list's length.
inline std::size_t counting_bound(std::size_t count) { return 4 * count + 1024; }

// One read of the list: whether it is in order already and, unless some
// order lies past the counting bound, how many records each order has
// (`starts[order + 1]`). Returns false when the list needs no sort.
template <class P>
bool count_orders(const std::vector<P>& items, DrawOrderSortBuffer& buffer, bool& counted) {
  auto& starts = buffer.starts;
  starts.clear();
  counted = true;
  const std::size_t bound = counting_bound(items.size());
  bool in_order = true;
  std::uint64_t previous = 0;
  for (const P& item : items) {
    const std::uint64_t key = draw_order_key(item);
    in_order = in_order && previous <= key;
    previous = key;
    const std::size_t slot = std::size_t{item.order} + 1;
    if (slot >= starts.size()) {
      if (item.order > bound) {
        counted = false;
        continue;
      }
      starts.resize(slot + 1, 0);
    }
    ++starts[slot];
  }
  return !in_order;
}

// The entries in drawing order: placed by the counts, then sprites of one
// order sorted by tile among themselves; or by a comparison sort when the
// orders were not counted.
template <class P>
void sort_entries(const std::vector<P>& items, DrawOrderSortBuffer& buffer, bool counted) {
  auto& entries = buffer.entries;
  auto by_key = [](const auto& a, const auto& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; };
  if (!counted) {
    entries.clear();
    for (std::size_t i = 0; i < items.size(); ++i)
      entries.push_back({draw_order_key(items[i]), static_cast<std::uint32_t>(i)});
    std::sort(entries.begin(), entries.end(), by_key);
    return;
  }
  auto& starts = buffer.starts;
  for (std::size_t order = 1; order < starts.size(); ++order)
    starts[order] += starts[order - 1];
  entries.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    entries[starts[items[i].order]++] = {draw_order_key(items[i]), static_cast<std::uint32_t>(i)};
  if constexpr (has_tile<P>) {
    // `starts[order]` is now the end of that order's run.
    std::size_t begin = 0;
    for (std::uint32_t end : starts) {
      if (end > begin + 1)
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                  entries.begin() + static_cast<std::ptrdiff_t>(end), by_key);
      begin = std::max<std::size_t>(begin, end);
    }
  }
}

}  // namespace draw_order_detail

// Sorts `items` stably by `draw_order_key`, in place: small (key, position)
// entries are sorted, then each record moves once along the cycles of the
// permutation. A list already in order is only read. For records that own
// storage; plain records sort faster through a spare list (below).
//
// Orders are small numbers (at most one more than the primitives inserted
// before), so the entries are usually placed by counting records per order;
// sprites of one order are then sorted by tile among themselves. Orders far
// larger than the list fall back to a comparison sort.
//
// When `moved` is given and the list was not in order, it is filled with the
// new position of the record at each old position; the return says whether
// the sort moved anything (false: the list was in order, `moved` untouched).
template <class P>
bool sort_by_draw_order(std::vector<P>& items, DrawOrderSortBuffer& buffer,
                        std::vector<std::uint32_t>* moved = nullptr) {
  bool counted = true;
  if (!draw_order_detail::count_orders(items, buffer, counted))
    return false;
  draw_order_detail::sort_entries(items, buffer, counted);

  // Entry i names the record that belongs at position i; a settled position
  // is marked by naming itself.
  auto& entries = buffer.entries;
  if (moved) {
    moved->resize(entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i)
      (*moved)[entries[i].index] = i;
  }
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
  return true;
}

// The same order, built in `spare` and swapped in: each record is copied once
// into its place, reading the list front to back, instead of moving along
// cycles that jump across the whole list. `spare` keeps its storage (and,
// after the swap, the unsorted records, whose contents mean nothing) for the
// next sort; give every sort of one list the same spare so that neither
// allocates in steady state. For plain records only; `moved` and the return
// as above.
template <class P>
  requires std::is_trivially_copyable_v<P>
bool sort_by_draw_order(std::vector<P>& items, std::vector<P>& spare, DrawOrderSortBuffer& buffer,
                        std::vector<std::uint32_t>* moved = nullptr) {
  bool counted = true;
  if (!draw_order_detail::count_orders(items, buffer, counted))
    return false;
  // Only grows into fresh records; the ones it keeps are all overwritten.
  spare.resize(items.size());
  if (moved)
    moved->resize(items.size());
  if (counted && !draw_order_detail::has_tile<P>) {
    // Order alone decides: scatter straight by the counts, stably.
    auto& starts = buffer.starts;
    for (std::size_t order = 1; order < starts.size(); ++order)
      starts[order] += starts[order - 1];
    if (moved) {
      std::uint32_t* to = moved->data();
      for (const P& item : items) {
        const std::uint32_t position = starts[item.order]++;
        spare[position] = item;
        *to++ = position;
      }
    } else {
      for (const P& item : items)
        spare[starts[item.order]++] = item;
    }
  } else {
    draw_order_detail::sort_entries(items, buffer, counted);
    const auto& entries = buffer.entries;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
      spare[i] = items[entries[i].index];
      if (moved)
        (*moved)[entries[i].index] = i;
    }
  }
  items.swap(spare);
  return true;
}

}  // namespace fendrel

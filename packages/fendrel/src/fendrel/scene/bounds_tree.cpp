// Draw orders from the grid pyramid: placing a rectangle in its cells and the
// search for the largest order it overlaps.
#include "fendrel/scene/bounds_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "fendrel/util/fatal.h"

namespace fendrel {

// Strict on every side: rectangles that share only an edge do not overlap.
template <class A, class B>
[[gnu::always_inline]] static inline bool overlaps(const A& a, const B& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

static std::uint32_t cells_per_side(std::uint32_t level) {
  return BoundsTree::k_grid_side >> (BoundsTree::k_branch_bits * level);
}

// Where each level's cells start in the flat array (the number of cells
// below it); the entry past the top level is the size of the array. A table
// built at compile time: the level is rarely a constant where a cell index
// is computed, and summing the levels below each time would loop.
static constexpr std::array<std::uint32_t, BoundsTree::k_levels + 1> k_level_offsets = [] {
  std::array<std::uint32_t, BoundsTree::k_levels + 1> offsets{};
  for (std::uint32_t level = 0; level < BoundsTree::k_levels; ++level) {
    const std::uint32_t side = BoundsTree::k_grid_side >> (BoundsTree::k_branch_bits * level);
    offsets[level + 1] = offsets[level] + side * side;
  }
  return offsets;
}();

static constexpr std::uint32_t level_offset(std::uint32_t level) { return k_level_offsets[level]; }

// The level-0 columns (or rows) that a span from `near` to `far` (near ≤
// far) reaches, clamped to the grid. A far edge on a cell boundary does not
// reach into the cell beyond it: overlap is strict, so whatever overlaps the
// span there also reaches into the cell before the boundary. Monotone in
// both edges, which is all correctness needs: two rectangles that overlap
// get cell ranges that share a cell on every level. Neither edge is NaN.
[[gnu::always_inline]] static inline void axis_cells(float near, float far, std::uint32_t& first,
                                                     std::uint32_t& last) {
  constexpr float inverse = 1.0f / float(BoundsTree::k_cell_size);
  constexpr float top = float(BoundsTree::k_grid_side - 1);
  // Exact: the cell size is a power of two.
  const float far_cells = far * inverse;
  first = static_cast<std::uint32_t>(std::clamp(near * inverse, 0.0f, top));
  last = static_cast<std::uint32_t>(std::clamp(far_cells, 0.0f, top));
  if (last > first && static_cast<float>(last) == far_cells)
    --last;
}

// Inverted edges (a negative size) are ordered first: such a rectangle
// overlaps exactly those that cover the span between its edges.
[[gnu::always_inline]] inline BoundsTree::CellRange BoundsTree::cell_range(const Rect& rect) {
  CellRange range;
  axis_cells(std::min(rect.x0, rect.x1), std::max(rect.x0, rect.x1), range.x0, range.x1);
  axis_cells(std::min(rect.y0, rect.y1), std::max(rect.y0, rect.y1), range.y0, range.y1);
  return range;
}

// The finest level on which the range spans at most 2 × 2 cells; the top
// level has a single cell, so there always is one.
[[gnu::always_inline]] inline std::uint32_t BoundsTree::level_for(const CellRange& range) {
  // Most rectangles stop at the finest level, tested without the shifts.
  if (range.x1 - range.x0 <= 1 && range.y1 - range.y0 <= 1)
    return 0;
  for (std::uint32_t level = 1; level + 1 < k_levels; ++level) {
    std::uint32_t shift = k_branch_bits * level;
    if ((range.x1 >> shift) - (range.x0 >> shift) <= 1 && (range.y1 >> shift) - (range.y0 >> shift) <= 1)
      return level;
  }
  return k_levels - 1;
}

std::uint32_t BoundsTree::level_of(const Bounds<ScaledPixels>& bounds) {
  float x = bounds.origin.x.value();
  float y = bounds.origin.y.value();
  Rect rect{x, y, x + bounds.size.width.value(), y + bounds.size.height.value()};
  if (std::isnan(rect.x0) || std::isnan(rect.y0) || std::isnan(rect.x1) || std::isnan(rect.y1))
    fatal("A rectangle with a NaN edge has no level");
  return level_for(cell_range(rect));
}

// Inside means within the anchor's edges, so that whatever overlaps the
// rectangle overlaps the anchor (strictly, as the rule reads, whatever the
// sign of either's size); and the rectangle must overlap the anchor itself,
// so that the anchor's order is reached. Then every rectangle before the
// anchor that overlaps this one is below the anchor's order, and the answer
// comes from the anchor and those inserted since.
[[gnu::always_inline]] inline std::uint32_t BoundsTree::order_inside_anchor(const Rect& rect) const {
  if (m_anchor_order == 0 || m_since_count == k_since_anchor)
    return 0;
  if (!(m_anchor.x0 <= rect.x0 && rect.x1 <= m_anchor.x1 && m_anchor.y0 <= rect.y0 && rect.y1 <= m_anchor.y1) ||
      !overlaps(rect, m_anchor))
    return 0;
  std::uint32_t found = m_anchor_order;
  for (std::uint32_t i = 0; i < m_since_count; ++i)
    if (m_since_orders[i] > found && overlaps(rect, m_since[i]))
      found = m_since_orders[i];
  return found + 1;
}

std::uint32_t BoundsTree::insert(const Bounds<ScaledPixels>& bounds) {
  float x = bounds.origin.x.value();
  float y = bounds.origin.y.value();
  Rect rect{x, y, x + bounds.size.width.value(), y + bounds.size.height.value()};
  // A rectangle with a NaN edge overlaps nothing, in either direction, so it
  // can never raise an order: it gets 1 and is not kept.
  if (std::isnan(rect.x0) || std::isnan(rect.y0) || std::isnan(rect.x1) || std::isnan(rect.y1))
    return 1;

  if (m_cells.empty()) {
    for (std::uint32_t level = 0; level < k_levels; ++level)
      m_level_offsets[level] = level_offset(level);
    m_cells.assign(level_offset(k_levels), Cell{0, 0, k_none});
  }

  CellRange range = cell_range(rect);
  std::uint32_t level = level_for(range);
  // The common cases: new content over what was raised last, or inside what
  // was painted just before. A rectangle that took the first becomes the
  // anchor, as does one that needed the search.
  std::uint32_t inside_anchor = 0;
  std::uint32_t order;
  if (m_max_order != 0 && overlaps(rect, m_max_rect))
    order = m_max_order + 1;
  else if ((inside_anchor = order_inside_anchor(rect)) != 0)
    order = inside_anchor;
  else
    order = largest_overlapped_order(rect, range, level) + 1;
  if (inside_anchor != 0) {
    m_since[m_since_count] = rect;
    m_since_orders[m_since_count] = order;
    ++m_since_count;
  } else {
    m_anchor = rect;
    m_anchor_order = order;
    m_since_count = 0;
  }
  store(rect, range, level, order);
  if (order > m_max_order) {
    m_max_order = order;
    m_max_rect = rect;
  }
  return order;
}

void BoundsTree::clear() {
  for (std::uint32_t cell : m_touched)
    m_cells[cell] = Cell{0, 0, k_none};
  m_touched.clear();
  m_chunks_used = 0;
  m_search_stack.clear();
  m_level_max.fill(0);
  m_entry_count = 0;
  m_max_rect = {};
  m_max_order = 0;
  m_anchor_order = 0;
  m_since_count = 0;
}

// The largest order among the cell's entries that overlap `rect`, or `found`
// when none is larger. Newest chunks first; a chunk whose running maximum
// cannot beat `found` ends the walk, since every older one is below it too.
std::uint32_t BoundsTree::scan_cell(const Cell& cell, const Rect& rect, std::uint32_t found) const {
  // Four lanes at a time; a lane that misses contributes order 0.
  using Floats = float __attribute__((vector_size(16)));
  using Mask = std::int32_t __attribute__((vector_size(16)));
  using Orders = std::uint32_t __attribute__((vector_size(16)));
  const Floats left = {rect.x0, rect.x0, rect.x0, rect.x0};
  const Floats top = {rect.y0, rect.y0, rect.y0, rect.y0};
  const Floats right = {rect.x1, rect.x1, rect.x1, rect.x1};
  const Floats bottom = {rect.y1, rect.y1, rect.y1, rect.y1};
  for (std::uint32_t index = cell.last_chunk; index != k_none;) {
    const Chunk& chunk = m_chunks[index];
    if (chunk.max_so_far <= found)
      break;
    if (!overlaps(rect, chunk.extent)) {
      index = chunk.previous;
      continue;
    }
    Orders best = {0, 0, 0, 0};
    for (std::uint32_t lane = 0; lane < k_chunk_entries; lane += 4) {
      Floats x0, y0, x1, y1;
      Orders order;
      std::memcpy(&x0, &chunk.x0[lane], sizeof x0);
      std::memcpy(&y0, &chunk.y0[lane], sizeof y0);
      std::memcpy(&x1, &chunk.x1[lane], sizeof x1);
      std::memcpy(&y1, &chunk.y1[lane], sizeof y1);
      std::memcpy(&order, &chunk.order[lane], sizeof order);
      Mask hit = (x0 < right) & (left < x1) & (y0 < bottom) & (top < y1);
      Orders hits = std::bit_cast<Orders>(hit) & order;
      best = best > hits ? best : hits;
    }
    for (std::uint32_t lane = 0; lane < 4; ++lane)
      found = std::max(found, best[lane]);
    index = chunk.previous;
  }
  return found;
}

// The largest order among stored rectangles that overlap `rect`, 0 if none.
// Coarser levels first: they hold the large rectangles, whose orders tend to
// be high and prune the most below. Reaching the frame's largest order ends
// the search.
std::uint32_t BoundsTree::largest_overlapped_order(const Rect& rect, const CellRange& range, std::uint32_t level) {
  std::uint32_t found = 0;
  // Above its own level the rectangle spans at most 2 × 2 cells.
  for (std::uint32_t above = k_levels - 1; above > level; --above) {
    if (m_level_max[above] <= found)
      continue;
    std::uint32_t shift = k_branch_bits * above;
    for (std::uint32_t y = range.y0 >> shift; y <= range.y1 >> shift; ++y) {
      for (std::uint32_t x = range.x0 >> shift; x <= range.x1 >> shift; ++x) {
        const Cell& cell = cell_at(above, x, y);
        if (cell.own_max <= found)
          continue;
        found = scan_cell(cell, rect, found);
        if (found == m_max_order)
          return found;
      }
    }
  }

  // Small rectangles, the bulk of a frame, have nothing below their own level.
  if (level == 0) {
    for (std::uint32_t y = range.y0; y <= range.y1; ++y) {
      for (std::uint32_t x = range.x0; x <= range.x1; ++x) {
        const Cell& cell = cell_at(0, x, y);
        if (cell.own_max <= found)
          continue;
        found = scan_cell(cell, rect, found);
        if (found == m_max_order)
          return found;
      }
    }
    return found;
  }

  // On its own level and below, down from its own cells through every cell
  // it covers whose subtree could raise the answer.
  m_search_stack.clear();
  std::uint32_t shift = k_branch_bits * level;
  for (std::uint32_t y = range.y0 >> shift; y <= range.y1 >> shift; ++y)
    for (std::uint32_t x = range.x0 >> shift; x <= range.x1 >> shift; ++x)
      if (cell_at(level, x, y).subtree_max > found)
        m_search_stack.push_back({level, x, y});
  while (!m_search_stack.empty()) {
    Visit visit = m_search_stack.back();
    m_search_stack.pop_back();
    const Cell& cell = cell_at(visit.level, visit.x, visit.y);
    if (cell.subtree_max <= found)
      continue;
    if (cell.own_max > found) {
      found = scan_cell(cell, rect, found);
      if (found == m_max_order)
        return found;
    }
    if (visit.level == 0)
      continue;
    std::uint32_t below = visit.level - 1;
    std::uint32_t below_shift = k_branch_bits * below;
    std::uint32_t x0 = std::max(visit.x << k_branch_bits, range.x0 >> below_shift);
    std::uint32_t x1 = std::min((visit.x << k_branch_bits) + k_branch - 1, range.x1 >> below_shift);
    std::uint32_t y0 = std::max(visit.y << k_branch_bits, range.y0 >> below_shift);
    std::uint32_t y1 = std::min((visit.y << k_branch_bits) + k_branch - 1, range.y1 >> below_shift);
    // The child with the largest maximum goes on top: it raises `found`
    // soonest, which prunes its siblings.
    std::size_t first = m_search_stack.size();
    std::size_t best = first;
    std::uint32_t best_max = 0;
    for (std::uint32_t y = y0; y <= y1; ++y) {
      for (std::uint32_t x = x0; x <= x1; ++x) {
        std::uint32_t subtree_max = cell_at(below, x, y).subtree_max;
        if (subtree_max <= found)
          continue;
        if (subtree_max > best_max) {
          best_max = subtree_max;
          best = m_search_stack.size();
        }
        m_search_stack.push_back({below, x, y});
      }
    }
    if (m_search_stack.size() > first)
      std::swap(m_search_stack[best], m_search_stack.back());
  }
  return found;
}

// A chunk from the pool, empty. The pool keeps last frame's chunks: one is
// taken again by resetting only what the search and the appends read (the
// edges of unused slots are never counted, since their order is 0), which
// spares zeroing every edge of every chunk each frame.
std::uint32_t BoundsTree::new_chunk() {
  if (m_chunks_used == m_chunks.size()) [[unlikely]]
    m_chunks.emplace_back();
  Chunk& chunk = m_chunks[m_chunks_used];
  chunk.order.fill(0);
  chunk.count = 0;
  chunk.extent = {k_infinity, k_infinity, -k_infinity, -k_infinity};
  return m_chunks_used++;
}

[[gnu::always_inline]] inline void BoundsTree::raise(std::uint32_t cell, std::uint32_t order) {
  Cell& target = m_cells[cell];
  if (target.subtree_max == 0)
    m_touched.push_back(cell);
  target.subtree_max = std::max(target.subtree_max, order);
}

// Inlined into `store`, its only caller, which runs once for every cell a
// rectangle is kept in: the bulk of an insert.
[[gnu::always_inline]] inline bool BoundsTree::append_entry(std::uint32_t cell, const Rect& rect,
                                                            std::uint32_t order) {
  Cell& target = m_cells[cell];
  std::uint32_t last = target.last_chunk;
  if (last != k_none) {
    // A rectangle inside the cell's newest one, with no higher order, can
    // never raise a later answer: whatever overlaps it overlaps that one.
    // This keeps runs of identical rectangles that overlap nothing (empty
    // ones at one point) from piling up.
    // One combined test rather than a chain of branches: which way it goes
    // follows the content, not a pattern the branch predictor could learn.
    const Chunk& newest = m_chunks[last];
    std::uint32_t i = newest.count - 1;
    const bool covered = (newest.order[i] >= order) & (newest.x0[i] <= rect.x0) & (rect.x1 <= newest.x1[i]) &
                         (newest.y0[i] <= rect.y0) & (rect.y1 <= newest.y1[i]);
    if (covered)
      return false;
  }
  if (last == k_none || m_chunks[last].count == k_chunk_entries) {
    std::uint32_t below = last == k_none ? 0 : m_chunks[last].max_so_far;
    const std::uint32_t fresh = new_chunk();
    m_chunks[fresh].previous = last;
    m_chunks[fresh].max_so_far = below;
    last = fresh;
    target.last_chunk = last;
  }
  Chunk& chunk = m_chunks[last];
  if (chunk.count >= k_chunk_entries)
    fatal("A cell's newest chunk should have room");
  std::uint32_t slot = chunk.count++;
  chunk.x0[slot] = rect.x0;
  chunk.y0[slot] = rect.y0;
  chunk.x1[slot] = rect.x1;
  chunk.y1[slot] = rect.y1;
  chunk.order[slot] = order;
  chunk.extent = {std::min(chunk.extent.x0, rect.x0), std::min(chunk.extent.y0, rect.y0),
                  std::max(chunk.extent.x1, rect.x1), std::max(chunk.extent.y1, rect.y1)};
  chunk.max_so_far = std::max(chunk.max_so_far, order);
  ++m_entry_count;
  target.own_max = std::max(target.own_max, order);
  const bool rises = target.subtree_max < order;
  raise(cell, order);
  return rises;
}

// Inlined into `insert`, its only caller: the call kept the rectangle, its
// range and the bounds tree's members in memory across it.
[[gnu::always_inline]] inline void BoundsTree::store(const Rect& rect, const CellRange& range, std::uint32_t level,
                                                     std::uint32_t order) {
  // Copied out: the appends below write members, which the compiler would
  // otherwise have to assume might change the range.
  const std::uint32_t shift = k_branch_bits * level;
  const std::uint32_t x0 = range.x0 >> shift;
  const std::uint32_t x1 = range.x1 >> shift;
  const std::uint32_t y0 = range.y0 >> shift;
  const std::uint32_t y1 = range.y1 >> shift;
  const std::uint32_t side = cells_per_side(level);
  const std::uint32_t offset = level_offset(level);
  for (std::uint32_t y = y0; y <= y1; ++y) {
    for (std::uint32_t x = x0; x <= x1; ++x) {
      // The cells above learn the new maximum; a cell that was already at
      // or above it has every cell above it there too (as has one whose
      // newest entry covered the rectangle), and so does each cell above
      // that already is: the walk stops at the first.
      if (!append_entry(offset + y * side + x, rect, order))
        continue;
      for (std::uint32_t above = level + 1; above < k_levels; ++above) {
        const std::uint32_t up = k_branch_bits * (above - level);
        const std::uint32_t index = level_offset(above) + (y >> up) * cells_per_side(above) + (x >> up);
        if (m_cells[index].subtree_max >= order)
          break;
        raise(index, order);
      }
    }
  }
  m_level_max[level] = std::max(m_level_max[level], order);
}

}  // namespace fendrel

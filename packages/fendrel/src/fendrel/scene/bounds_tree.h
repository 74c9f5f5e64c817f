// Draw orders for one frame: each rectangle gets one more than the largest order
// of anything inserted before it that it overlaps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"

namespace fendrel {

// The numbering rule is the contract: a new rectangle's order is one more than
// the largest order of any earlier rectangle it strictly overlaps (far edge =
// origin + size in float; touching edges do not overlap), 1 when it overlaps
// nothing. How the earlier rectangles are found is ours, and is chosen for
// what a UI frame paints: tens of thousands of small rectangles in rows and
// grids (text, cells, list items), a few large ones (window backgrounds, long
// separators, overlays), painted roughly in reading order.
//
// The structure is a pyramid of uniform grids. Level 0 has square cells of
// `k_cell_size` device pixels over a fixed square of `k_world_size` pixels
// from the origin; each level above has cells `k_branch` times wider, up to
// one cell covering everything. A rectangle is stored at the finest level
// where it spans at most 2 × 2 cells, in each of those cells, as (edges,
// order). Cell indices are clamped to the grid and a negative size spans its
// edges in either direction, so rectangles off the grid, infinite or inverted
// still land in cells that every rectangle overlapping them also covers;
// content far off the grid piles into its border cells, which costs speed,
// never the answer. Each cell keeps the largest order stored in it and the largest
// stored in it or below it, and each level its own largest order.
//
// A search looks at the few cells its rectangle spans on its own level and
// the coarser ones, and walks down from its own cells into the finer levels,
// skipping every cell, level and older run of entries whose largest order
// cannot raise the answer, and stopping as soon as it reaches the frame's
// largest order. A balanced tree would do the same in theory; a grid cannot
// degenerate into the long chains that rows of content build in an
// unbalanced tree, needs no splitting, and its cells are found by arithmetic.
// A rectangle over the one holding the current largest order answers without
// any search (content painted over what was just raised is the common case).
// So does one that lies inside, and overlaps, the last rectangle that was
// not such a one (the anchor), while few have come since: whatever earlier
// overlaps it overlaps the anchor too and so has a lower order, which leaves
// only the anchor and the few since to look at. That covers content painted
// inside the box painted just before it: border bands, text on its
// background.
//
// Storage: the cells of every level are one flat array, allocated at the first
// insert and kept; entries live in fixed-size chunks in one pool, each cell
// a backwards-linked run of chunks. `clear` resets only the cells the frame
// touched and keeps every buffer, so a frame in steady state allocates
// nothing, and nothing is allocated per rectangle.
//
// Guarantees: the first rectangle gets order 1; a rectangle that overlaps
// nothing gets 1; a rectangle with a NaN edge overlaps nothing and is not
// kept. Not guaranteed: any particular layout of cells or chunks.
//
// Threading: single-sequence (owned by one scene on the main thread).
class BoundsTree {
 public:
  // Records `bounds` (device pixels) and returns its order, at least 1.
  std::uint32_t insert(const Bounds<ScaledPixels>& bounds);

  // Forgets every rectangle; the next insert returns 1.
  void clear();

  // Introspection for tests and statistics.
  // Entries held (a rectangle is held once per cell it is stored in; a NaN
  // rectangle, or one that adds nothing over an entry in the same cell, not at all).
  std::size_t entry_count() const { return m_entry_count; }
  // Cells holding or lying above an entry; 0 after `clear`.
  std::size_t touched_cell_count() const { return m_touched.size(); }
  // The level a rectangle would be stored at, 0 the finest.
  static std::uint32_t level_of(const Bounds<ScaledPixels>& bounds);

  static constexpr std::uint32_t k_cell_size = 32;
  static constexpr std::uint32_t k_branch_bits = 2;
  static constexpr std::uint32_t k_branch = 1u << k_branch_bits;
  static constexpr std::uint32_t k_levels = 5;
  // Cells per side on level 0.
  static constexpr std::uint32_t k_grid_side = 1u << (k_branch_bits * (k_levels - 1));
  static constexpr std::uint32_t k_world_size = k_cell_size * k_grid_side;

 private:
  static constexpr std::uint32_t k_none = UINT32_MAX;
  static constexpr float k_infinity = std::numeric_limits<float>::infinity();
  static constexpr std::uint32_t k_chunk_entries = 8;
  static_assert(k_chunk_entries % 4 == 0, "the search reads a chunk four entries at a time");

  struct Rect {
    float x0;
    float y0;
    float x1;
    float y1;
  };

  // Level-0 cell ranges, inclusive, of a rectangle's extent on each axis.
  struct CellRange {
    std::uint32_t x0;
    std::uint32_t y0;
    std::uint32_t x1;
    std::uint32_t y1;
  };

  struct Cell {
    // The largest order stored in this cell, 0 when none.
    std::uint32_t own_max;
    // The largest order stored in this cell or in any cell below it.
    std::uint32_t subtree_max;
    // Newest chunk of this cell's entries, k_none when none.
    std::uint32_t last_chunk;
  };

  // Up to eight entries of one cell, edge by edge, so the search tests four
  // at a time in vector registers. Unused slots hold order 0, which never
  // raises an answer.
  struct Chunk {
    std::array<float, k_chunk_entries> x0;
    std::array<float, k_chunk_entries> y0;
    std::array<float, k_chunk_entries> x1;
    std::array<float, k_chunk_entries> y1;
    std::array<std::uint32_t, k_chunk_entries> order;
    // The cell's previous (older) chunk, k_none for the first.
    std::uint32_t previous;
    std::uint32_t count;
    // The largest order in this chunk and every older chunk of the cell.
    std::uint32_t max_so_far;
    // The smallest near edges and largest far edges of its entries: a
    // rectangle that misses this misses every entry, so the chunk is
    // skipped with one test (content painted in reading order fills a
    // chunk from a small part of its cell).
    Rect extent{k_infinity, k_infinity, -k_infinity, -k_infinity};
  };

  struct Visit {
    std::uint32_t level;
    std::uint32_t x;
    std::uint32_t y;
  };

  // Rectangles kept after the anchor before it is given up.
  static constexpr std::uint32_t k_since_anchor = 8;

  static CellRange cell_range(const Rect& rect);
  // The order of a rectangle inside the anchor, or 0 when it is not.
  std::uint32_t order_inside_anchor(const Rect& rect) const;
  static std::uint32_t level_for(const CellRange& range);
  std::uint32_t largest_overlapped_order(const Rect& rect, const CellRange& range, std::uint32_t level);
  std::uint32_t scan_cell(const Cell& cell, const Rect& rect, std::uint32_t found) const;
  void store(const Rect& rect, const CellRange& range, std::uint32_t level, std::uint32_t order);
  // Whether the cell's largest order in or below it rose.
  bool append_entry(std::uint32_t cell, const Rect& rect, std::uint32_t order);
  void raise(std::uint32_t cell, std::uint32_t order);
  // Takes an empty chunk from the pool and returns its index.
  std::uint32_t new_chunk();
  Cell& cell_at(std::uint32_t level, std::uint32_t x, std::uint32_t y) {
    return m_cells[m_level_offsets[level] + y * (k_grid_side >> (k_branch_bits * level)) + x];
  }
  std::uint32_t cell_index(std::uint32_t level, std::uint32_t x, std::uint32_t y) const {
    return m_level_offsets[level] + y * (k_grid_side >> (k_branch_bits * level)) + x;
  }

  std::vector<Cell> m_cells;
  std::array<std::uint32_t, k_levels> m_level_offsets{};
  std::array<std::uint32_t, k_levels> m_level_max{};
  // The pool: the first `m_chunks_used` are this frame's, the rest are kept
  // for reuse.
  std::vector<Chunk> m_chunks;
  std::uint32_t m_chunks_used = 0;
  // Cells to reset on `clear`: each is listed once, when it first gets a nonzero maximum.
  std::vector<std::uint32_t> m_touched;
  std::vector<Visit> m_search_stack;
  std::size_t m_entry_count = 0;
  // The first rectangle given the largest order so far, and that order (0 when empty).
  Rect m_max_rect{};
  std::uint32_t m_max_order = 0;
  // The anchor and its order (0: none), and every rectangle inserted after
  // it, with their orders.
  Rect m_anchor{};
  std::uint32_t m_anchor_order = 0;
  std::uint32_t m_since_count = 0;
  std::array<Rect, k_since_anchor> m_since{};
  std::array<std::uint32_t, k_since_anchor> m_since_orders{};
};

}  // namespace fendrel

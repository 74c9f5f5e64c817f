// Comparing a frame's scene with the last one, cell by cell.
#include "fendrel/scene/scene_changes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "fendrel/scene/batch_iterator.h"
#include "fendrel/scene/scene.h"

namespace fendrel {

namespace {

// Reduces a scene to one hash per square cell of the target and turns the cells that differ from
// the previous scene's into a short list of rectangles. SceneChanges::compare swaps the old hashes
// into m_previous, has summarise refill m_cells through fold, then runs collect_changed_cells and
// join_areas, which both work on m_areas. The two hash arrays may be compared only while they
// share one grid, so a new size or a forgotten scene returns the whole target before any cell is
// looked at. The helpers ahead of the class methods supply what fold needs: a hash of the
// primitive's content and the box it can colour.
constexpr std::uint64_t k_prime = 0x100000001b3ull;
constexpr std::uint64_t k_seed = 0xcbf29ce484222325ull;

// A 64-bit hash of `size` bytes, four at a time (every record is a whole
// number of 32-bit fields); `seed` starts it.
std::uint64_t hash_words(const void* data, std::size_t size, std::uint64_t seed) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t hash = seed;
  std::size_t at = 0;
  for (; at + 4 <= size; at += 4) {
    std::uint32_t word = 0;
    // Copied rather than read through a cast pointer, so `data` needs no particular alignment.
    std::memcpy(&word, bytes + at, 4);
    // Xor before the multiplication makes the result depend on the order of the words, not just on
    // which words occur.
    hash = (hash ^ word) * k_prime;
  }
  for (; at < size; ++at)
    hash = (hash ^ bytes[at]) * k_prime;
  // Spreads the low bits, which the multiplications leave weakest.
  hash ^= hash >> 29;
  hash *= 0xbf58476d1ce4e5b9ull;
  hash ^= hash >> 32;
  return hash;
}

// The record without its leading draw order: the order is where the
// primitive falls among the others, which the cells' drawing order already
// holds, and it moves whenever anything before it comes or goes.
template <class P>
std::uint64_t hash_record(const P& record, PrimitiveKind kind) {
  // Skipping the first four bytes is right only while the draw order is the first field and four
  // bytes wide; a record laid out otherwise fails to compile here.
  static_assert(offsetof(P, order) == 0 && sizeof(record.order) == 4);
  // The raw bytes are hashed, so a record must have no padding with stray values. Two floats that
  // compare equal but differ in bits, such as 0 and -0, count as a change, which costs a redraw
  // but never a stale pixel. The kind in the seed keeps equal bytes of two kinds apart.
  return hash_words(reinterpret_cast<const unsigned char*>(&record) + 4, sizeof(P) - 4,
                    k_seed ^ static_cast<std::uint64_t>(kind));
}

// The vertices live outside the path object, so its bytes cannot be hashed in one go like a
// record's. Each part's hash seeds the next, and the draw order is left out here too.
std::uint64_t hash_path(const Path<ScaledPixels>& path) {
  std::uint64_t hash = k_seed ^ static_cast<std::uint64_t>(PrimitiveKind::Path);
  hash = hash_words(&path.bounds, sizeof(path.bounds), hash);
  hash = hash_words(&path.content_mask, sizeof(path.content_mask), hash);
  hash = hash_words(&path.color, sizeof(path.color), hash);
  return hash_words(path.vertices.data(), path.vertices.size() * sizeof(PathVertex<ScaledPixels>), hash);
}

// What a primitive can colour: `area` within its content mask.
struct Reach {
  float left, top, right, bottom;
};

Reach within(const Bounds<ScaledPixels>& area, const ContentMask<ScaledPixels>& mask) {
  const Bounds<ScaledPixels> visible = area.intersect(mask.bounds);
  return {visible.origin.x.value(), visible.origin.y.value(), visible.right().value(), visible.bottom().value()};
}

// The box around `bounds` after `transformation`.
Bounds<ScaledPixels> transformed(const Bounds<ScaledPixels>& bounds, const TransformationMatrix& transformation) {
  // Returns the bounds bit for bit, without the rounding of right - left below.
  if (transformation == TransformationMatrix::identity())
    return bounds;
  // Starts as an inside-out box, so the first corner replaces all four sides.
  float left = std::numeric_limits<float>::infinity();
  float top = left;
  float right = -left;
  float bottom = -left;
  // All four corners are needed because a rotation can make any of them the outermost. A quarter
  // turn taking (x, y) to (-y, x) moves a 10 by 4 box at the origin to left -4, top 0, width 4,
  // height 10.
  for (const Point<ScaledPixels>& corner :
       {bounds.origin, bounds.top_right(), bounds.bottom_right(), bounds.bottom_left()}) {
    const auto [x, y] = transformation.apply(corner.x.value(), corner.y.value());
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
  return {{ScaledPixels(left), ScaledPixels(top)}, {ScaledPixels(right - left), ScaledPixels(bottom - top)}};
}

Reach reach_of(const Shadow& shadow) {
  // An inset shadow is limited to its element's box, so the blur does not widen its reach.
  if (shadow.inset != 0)
    return within(shadow.element_bounds, shadow.content_mask);
  // As far as the shadow program draws: the Gaussian's visible tail.
  const float grow = std::max(shadow.blur_radius.value(), 0.0f) * 1.5f + 1.0f;
  const Bounds<ScaledPixels>& b = shadow.bounds;
  // The origin moves out by `grow` and the size gains twice that, so every side moves equally. A
  // blur of 10 gives 10 * 1.5 + 1 = 16, and the box becomes 32 wider and taller.
  return within({{b.origin.x - ScaledPixels(grow), b.origin.y - ScaledPixels(grow)},
                 {b.size.width + ScaledPixels(2 * grow), b.size.height + ScaledPixels(2 * grow)}},
                shadow.content_mask);
}
Reach reach_of(const Quad& quad) { return within(quad.bounds, quad.content_mask); }
Reach reach_of(const Underline& underline) { return within(underline.bounds, underline.content_mask); }
Reach reach_of(const MonochromeSprite& sprite) {
  return within(transformed(sprite.bounds, sprite.transformation), sprite.content_mask);
}
Reach reach_of(const SubpixelSprite& sprite) {
  return within(transformed(sprite.bounds, sprite.transformation), sprite.content_mask);
}
Reach reach_of(const PolychromeSprite& sprite) { return within(sprite.bounds, sprite.content_mask); }
Reach reach_of(const Path<ScaledPixels>& path) { return within(path.bounds, path.content_mask); }

}  // namespace

void SceneChanges::forget() { m_known = false; }

// Mixes `hash` into each cell the box touches. The test is written as a negated comparison so that
// NaN edges are turned away along with empty boxes, before anything is converted to an integer.
void SceneChanges::fold(float left, float top, float right, float bottom, std::uint64_t hash) {
  // Grown by a pixel: edges are smoothed across the pixel beside them.
  if (!(right > left) || !(bottom > top))
    return;
  const float cell = static_cast<float>(k_cell);
  // Clamping happens while the value is still a float, since converting one outside the integer's
  // range is undefined. The last column is exclusive: a box from 16 to 32 gives floor(15 / 16) = 0
  // and ceil(33 / 16) = 3, so columns 0, 1 and 2 are marked.
  const auto first_column = static_cast<std::int32_t>(std::clamp(std::floor((left - 1) / cell), 0.0f,
                                                                 static_cast<float>(m_columns)));
  const auto last_column = static_cast<std::int32_t>(std::clamp(std::ceil((right + 1) / cell), 0.0f,
                                                                static_cast<float>(m_columns)));
  const auto first_row = static_cast<std::int32_t>(std::clamp(std::floor((top - 1) / cell), 0.0f,
                                                              static_cast<float>(m_rows)));
  const auto last_row = static_cast<std::int32_t>(std::clamp(std::ceil((bottom + 1) / cell), 0.0f,
                                                             static_cast<float>(m_rows)));
  for (std::int32_t row = first_row; row < last_row; ++row) {
    std::uint64_t* cells = m_cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns);
    for (std::int32_t column = first_column; column < last_column; ++column)
      cells[column] = (cells[column] ^ hash) * k_prime;
  }
}

void SceneChanges::summarise(const Scene& scene) {
  // Every cell starts from the same seed, so one that no primitive reaches in either frame
  // compares equal.
  m_cells.assign(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows), k_seed);
  BatchIterator batches = scene.batches();
  // Batches must be folded in the order the iterator gives them, because a cell's hash depends on
  // the order of its primitives; two overlapping quads that trade places change it.
  while (std::optional<PrimitiveBatch> batch = batches.next()) {
    auto fold_all = [&](auto records, PrimitiveKind kind) {
      for (std::uint32_t i = batch->start; i < batch->end; ++i) {
        const auto& record = records[i];
        const Reach reach = reach_of(record);
        fold(reach.left, reach.top, reach.right, reach.bottom, hash_record(record, kind));
      }
    };
    switch (batch->kind) {
      case PrimitiveKind::Shadow: fold_all(scene.shadows(), batch->kind); break;
      case PrimitiveKind::Quad: fold_all(scene.quads(), batch->kind); break;
      case PrimitiveKind::Underline: fold_all(scene.underlines(), batch->kind); break;
      case PrimitiveKind::MonochromeSprite: fold_all(scene.monochrome_sprites(), batch->kind); break;
      case PrimitiveKind::SubpixelSprite: fold_all(scene.subpixel_sprites(), batch->kind); break;
      case PrimitiveKind::PolychromeSprite: fold_all(scene.polychrome_sprites(), batch->kind); break;
      case PrimitiveKind::Path: {
        // The paths of a batch are drawn together into one multisampled
        // target and laid over the frame at once, so where they overlap
        // their pixels depend on which others share the batch: the batch
        // counts as one primitive over the box of all its paths.
        std::uint64_t hash = k_seed ^ static_cast<std::uint64_t>(PrimitiveKind::Path);
        // Stays inside out when no path is visible, and fold then drops the whole batch.
        Reach box{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
        for (std::uint32_t i = batch->start; i < batch->end; ++i) {
          const Path<ScaledPixels>& path = scene.paths()[i];
          const Reach reach = reach_of(path);
          if (reach.right > reach.left && reach.bottom > reach.top)
            box = {std::min(box.left, reach.left), std::min(box.top, reach.top), std::max(box.right, reach.right),
                   std::max(box.bottom, reach.bottom)};
          // Taken even for a path with an empty reach, so its coming or going marks the box of the
          // batch's visible paths.
          hash = (hash ^ hash_path(path)) * k_prime;
        }
        fold(box.left, box.top, box.right, box.bottom, hash);
        break;
      }
      case PrimitiveKind::Surface:
      case PrimitiveKind::Backdrop:
        // The renderer draws neither.
        break;
    }
  }
}

void SceneChanges::collect_changed_cells() {
  // Runs of changed cells along each row, then runs of equal span down the
  // rows joined into one rectangle.
  m_areas.clear();
  // A rectangle still growing downwards: columns from `first` up to but not including `last`,
  // starting at row `top`. `extended` says that the row being scanned continues it.
  struct Open {
    std::int32_t first, last, top;
    bool extended;
  };
  std::vector<Open> open;
  std::vector<Open> next;
  auto close = [&](const Open& run, std::int32_t bottom_row) {
    const std::int32_t x = run.first * k_cell;
    const std::int32_t y = run.top * k_cell;
    // The last column and row may hang over the target's edge, so the far sides are cut back: with
    // a width of 40, three columns end at 48 and are cut to 40.
    const std::int32_t right = std::min(run.last * k_cell, m_size.width.value());
    const std::int32_t bottom = std::min(bottom_row * k_cell, m_size.height.value());
    m_areas.push_back({{DevicePixels(x), DevicePixels(y)}, {DevicePixels(right - x), DevicePixels(bottom - y)}});
  };
  // Goes one row past the end. That pass finds no runs, so every rectangle that reaches the bottom
  // is closed.
  for (std::int32_t row = 0; row <= m_rows; ++row) {
    next.clear();
    if (row < m_rows) {
      const std::size_t base = static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns);
      for (std::int32_t column = 0; column < m_columns;) {
        if (m_cells[base + column] == m_previous[base + column]) {
          ++column;
          continue;
        }
        std::int32_t end = column;
        while (end < m_columns && m_cells[base + end] != m_previous[base + end])
          ++end;
        next.push_back({column, end, row, false});
        column = end;
      }
    }
    for (Open& run : next) {
      auto same = std::find_if(open.begin(), open.end(), [&](const Open& o) {
        // Only an identical span continues a rectangle; a wider or narrower one closes it and
        // starts another.
        return !o.extended && o.first == run.first && o.last == run.last;
      });
      if (same != open.end()) {
        run.top = same->top;
        same->extended = true;
      }
    }
    // Columns 2 to 4 changed in rows 1 and 2 only: row 2 inherits top 1, and row 3 closes the run
    // as x 32, y 16, 48 wide and 32 high.
    for (const Open& run : open)
      if (!run.extended)
        close(run, row);
    open.swap(next);
  }
}

void SceneChanges::join_areas() {
  // Joins the pair whose union adds the least area until few enough are left.
  auto area = [](const Bounds<DevicePixels>& b) {
    return static_cast<std::int64_t>(b.size.width.value()) * b.size.height.value();
  };
  while (m_areas.size() > k_max_areas) {
    std::size_t best_a = 0;
    std::size_t best_b = 1;
    std::int64_t best_cost = std::numeric_limits<std::int64_t>::max();
    for (std::size_t a = 0; a < m_areas.size(); ++a)
      for (std::size_t b = a + 1; b < m_areas.size(); ++b) {
        // The cost is the unchanged area that would be redrawn. Two 16 by 16 squares side by side
        // with one cell between them cost 48 * 16 - 256 - 256 = 256. It can be negative, since a
        // joined rectangle may overlap others.
        const std::int64_t cost = area(m_areas[a].union_with(m_areas[b])) - area(m_areas[a]) - area(m_areas[b]);
        if (cost < best_cost) {
          best_cost = cost;
          best_a = a;
          best_b = b;
        }
      }
    m_areas[best_a] = m_areas[best_a].union_with(m_areas[best_b]);
    // best_b is always the larger index, so erasing it leaves the union at best_a in place.
    m_areas.erase(m_areas.begin() + static_cast<std::ptrdiff_t>(best_b));
  }
}

// The span returned views m_areas, so it holds only until the next call to compare.
std::span<const Bounds<DevicePixels>> SceneChanges::compare(const Scene& scene, Size<DevicePixels> size) {
  m_areas.clear();
  if (size.width.value() <= 0 || size.height.value() <= 0) {
    m_known = false;
    return {};
  }
  // Must be worked out before m_size is overwritten below.
  const bool same_target = m_known && size == m_size;
  m_size = size;
  // Rounds up so that a partly covered cell counts: a width of 100 gives 115 / 16 = 7 columns.
  m_columns = (size.width.value() + k_cell - 1) / k_cell;
  m_rows = (size.height.value() + k_cell - 1) / k_cell;
  // The last scene's hashes become the ones to compare with, and summarise overwrites the older
  // array, reusing its storage.
  m_previous.swap(m_cells);
  summarise(scene);
  m_known = true;
  if (!same_target) {
    m_areas.push_back({{}, size});
    return m_areas;
  }
  collect_changed_cells();
  join_areas();
  return m_areas;
}

}  // namespace fendrel

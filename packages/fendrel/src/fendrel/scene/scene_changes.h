// Where one frame's picture differs from the last frame's, found by comparing
// the two scenes, so that a window redraws only what changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"

namespace fendrel {

class Scene;

// Keeps a summary of the last scene compared: the target is cut into square
// cells, and each cell holds a hash of every primitive that can touch its
// pixels, in drawing order (the primitive's record without its draw order,
// and its kind). A cell whose hash is unchanged sees the same primitives
// drawn in the same order, so its pixels are the same; the changed cells,
// joined into a few rectangles, are what must be drawn again. A primitive's
// reach is what the renderer can colour: its bounds (a shadow's with its
// blur, a sprite's after its transformation) within its content mask,
// grown by a pixel for the edges' smoothing. The paths of one batch count
// as one primitive: they are drawn together.
//
// A sprite is compared by its atlas tile (texture, tile id and place), so a
// tile whose pixels change must get a new id; the atlas gives every tile a
// fresh one.
//
// Threading: confined to one thread (the window's).
class SceneChanges {
 public:
  // The side of a cell, in device pixels.
  static constexpr std::int32_t k_cell = 16;
  // At most this many rectangles come back; more are joined into fewer.
  static constexpr std::size_t k_max_areas = 6;

  // Compares the finished `scene`, drawn on a target of `size`, with the
  // scene given last time and remembers it. Gives the changed areas, within
  // the target, none when the picture is the same; the whole target the
  // first time, after `forget` and when the size changed.
  std::span<const Bounds<DevicePixels>> compare(const Scene& scene, Size<DevicePixels> size);

  // The next comparison gives the whole target.
  void forget();

 private:
  void summarise(const Scene& scene);
  void fold(float left, float top, float right, float bottom, std::uint64_t hash);
  void collect_changed_cells();
  void join_areas();

  Size<DevicePixels> m_size;
  std::int32_t m_columns = 0;
  std::int32_t m_rows = 0;
  bool m_known = false;
  std::vector<std::uint64_t> m_cells;
  std::vector<std::uint64_t> m_previous;
  std::vector<Bounds<DevicePixels>> m_areas;
};

}  // namespace fendrel

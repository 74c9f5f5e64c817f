// The draw calls of a finished scene: runs of one kind (and, for sprites, one
// texture) in drawing order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fendrel/scene/atlas_tile.h"
#include "fendrel/scene/primitives.h"

namespace fendrel {

class Scene;

// A run of one kind that one draw call can draw: indices [start, end) into
// that kind's sorted list of the scene. Never backdrops. Plain value.
struct PrimitiveBatch {
  PrimitiveKind kind = PrimitiveKind::Shadow;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  // The texture shared by every sprite of a sprite batch; none for other kinds.
  std::optional<AtlasTextureId> texture_id;

  friend bool operator==(const PrimitiveBatch&, const PrimitiveBatch&) = default;
};

// Walks the nine sorted lists side by side. Each batch holds everything that
// may be drawn before whatever another kind must draw in between: batches come
// out by ascending order, and on equal orders the lower kind first (shadows,
// quads, paths, underlines, monochrome, subpixel and polychrome sprites,
// surfaces). Backdrops end runs of other kinds but yield no batch.
//
// Threading: main-thread-only; borrows the scene, which must not change while
// the iterator lives. Creating one allocates nothing.
class BatchIterator {
 public:
  explicit BatchIterator(const Scene& scene);

  // The next batch, or none once every list is used up (and on every later call).
  std::optional<PrimitiveBatch> next();

 private:
  // Where the next element of each kind stands: its order, or the largest
  // order once the kind is used up.
  DrawOrder next_order(std::size_t kind) const;
  // Moves the kind's cursor past every element whose (order, kind) key is
  // below `limit`, stopping at a texture change for sprites.
  template <class P>
  void take_run(std::size_t kind, std::uint64_t limit, std::optional<AtlasTextureId>& texture_id);

  const Scene* m_scene;
  std::array<std::uint32_t, k_primitive_kind_count> m_cursors{};
  std::array<std::uint32_t, k_primitive_kind_count> m_sizes{};
};

}  // namespace fendrel

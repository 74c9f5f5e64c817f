// A window's GPU sprite atlas behind one lock.
#include "fendrel/gles/sprite_atlas.h"

namespace fendrel::gles {

// Serialises access to the tile bookkeeping: each operation takes the mutex, then hands the work
// to `m_state`. The constructor gives that state an `Atlas` as its backend. Both clearing calls
// pass a callback that resets this backend while the lock is still held.
SpriteAtlas::SpriteAtlas(std::int32_t max_texture_size) : m_state(std::make_unique<Atlas>(max_texture_size)) {}

AtlasTileResult SpriteAtlas::get_or_insert_with(const AtlasKey& key, AtlasBuildCallback build) {
  std::lock_guard lock(m_mutex);
  return m_state.get_or_insert_with(key, build);
}

void SpriteAtlas::remove(const AtlasKey& key) {
  std::lock_guard lock(m_mutex);
  m_state.remove(key);
}

void SpriteAtlas::clear() {
  std::lock_guard lock(m_mutex);
  // The downcast holds because the constructor installs an `Atlas`.
  m_state.clear([](AtlasBackend& backend) { static_cast<Atlas&>(backend).reset(); });
}

void SpriteAtlas::clear_for_device(std::int32_t max_texture_size) {
  std::lock_guard lock(m_mutex);
  m_state.clear(
      [max_texture_size](AtlasBackend& backend) { static_cast<Atlas&>(backend).reset_for_device(max_texture_size); });
}

std::size_t SpriteAtlas::tile_count() const {
  std::lock_guard lock(m_mutex);
  return m_state.tile_count();
}

}  // namespace fendrel::gles

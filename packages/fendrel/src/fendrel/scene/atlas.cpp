// Atlas bookkeeping and the headless atlas's tile identities.
#include "fendrel/scene/atlas.h"

namespace fendrel {

AtlasBackend::~AtlasBackend() = default;

AtlasTileResult AtlasState::get_or_insert_with(const AtlasKey& key, AtlasBuildCallback build) {
  if (auto found = m_tiles.find(key); found != m_tiles.end())
    return found->second;

  AtlasBuildResult built = build();
  if (!built)
    return std::unexpected(std::move(built).error());
  if (!built->has_value())
    return std::nullopt;

  // Owned pixels die with `built` at the end of this call, whatever the store answers.
  const AtlasPixels& pixels = **built;
  base::Result<AtlasTile> tile = m_backend->insert(key.texture_kind(), pixels.size(), pixels.bytes());
  if (!tile)
    return std::unexpected(std::move(tile).error());
  m_tiles.emplace(key, *tile);
  return *tile;
}

void AtlasState::remove(const AtlasKey& key) {
  auto found = m_tiles.find(key);
  if (found == m_tiles.end())
    return;
  AtlasTile tile = found->second;
  m_tiles.erase(found);
  m_backend->remove(tile);
}

namespace {

// Texture store of the headless atlas: no pixels, only fresh identities. Each
// tile takes two numbers from one counter, the texture index and the tile id,
// wrapping at 2^32. Threading: guarded by its atlas's mutex.
class HeadlessTextures final : public AtlasBackend {
 public:
  base::Result<AtlasTile> insert(AtlasTextureKind kind, Size<DevicePixels> size,
                                 std::span<const std::uint8_t>) override {
    AtlasTile tile;
    tile.texture_id = {m_next_id + 1, kind};
    tile.tile_id = m_next_id + 2;
    tile.padding = 0;
    tile.bounds = Bounds<DevicePixels>{{DevicePixels(0), DevicePixels(0)}, size};
    m_next_id += 2;
    return tile;
  }

  // Ids are not handed out again until the counter wraps.
  void remove(const AtlasTile&) override {}

 private:
  std::uint32_t m_next_id = 0;
};

}  // namespace

HeadlessAtlas::HeadlessAtlas() : m_state(std::make_unique<HeadlessTextures>()) {}

AtlasTileResult HeadlessAtlas::get_or_insert_with(const AtlasKey& key, AtlasBuildCallback build) {
  std::lock_guard lock(m_mutex);
  return m_state.get_or_insert_with(key, build);
}

void HeadlessAtlas::remove(const AtlasKey& key) {
  std::lock_guard lock(m_mutex);
  m_state.remove(key);
}

std::size_t HeadlessAtlas::tile_count() const {
  std::lock_guard lock(m_mutex);
  return m_state.tile_count();
}

}  // namespace fendrel

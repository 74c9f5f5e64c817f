// A window's GPU sprite atlas: the tile bookkeeping over the GLES texture
// store, behind one lock, as the window's `PlatformAtlas`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "fendrel/gles/atlas.h"
#include "fendrel/platform/platform.h"
#include "fendrel/scene/atlas.h"

namespace fendrel::gles {

// Painting asks it for tiles from the main thread (or any thread); the
// renderer reads the texture store under the same lock when it uploads.
//
// Threading: thread-safe. Every operation holds the lock for its whole run,
// build callback included, so a callback must not use the same atlas.
class SpriteAtlas final : public PlatformAtlas {
 public:
  explicit SpriteAtlas(std::int32_t max_texture_size);

  AtlasTileResult get_or_insert_with(const AtlasKey& key, AtlasBuildCallback build) override;
  void remove(const AtlasKey& key) override;
  // Forgets every tile and releases every page: the renderer's way back
  // from frames that kept failing.
  void clear();
  // Forgets every tile, adopts the limits of a new GPU context (the old one
  // was lost, and every texture with it) and releases every page.
  void clear_for_device(std::int32_t max_texture_size);
  std::size_t tile_count() const;

  // Runs `f` with the texture store under the lock.
  template <class F>
  decltype(auto) with_store(F&& f) {
    std::lock_guard lock(m_mutex);
    return std::forward<F>(f)(static_cast<Atlas&>(m_state.backend()));
  }

 private:
  mutable std::mutex m_mutex;
  AtlasState m_state;
};

}  // namespace fendrel::gles

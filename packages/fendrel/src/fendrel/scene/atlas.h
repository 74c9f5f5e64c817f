// Sprite atlases: the bookkeeping of which tile holds which key (`AtlasState`,
// over a renderer's texture store) and the atlas of windows without a GPU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/scene/atlas_key.h"
#include "fendrel/scene/atlas_tile.h"

namespace fendrel {

// What a build callback hands over: the raster's size and its bytes, either
// borrowed from the caller (an image frame) or owned (a fresh raster). Owned
// bytes are released once the store has taken them. Plain value, move-only in effect.
class AtlasPixels {
 public:
  static AtlasPixels borrowed(Size<DevicePixels> size, std::span<const std::uint8_t> bytes) {
    return AtlasPixels(size, bytes, {});
  }
  static AtlasPixels owned(Size<DevicePixels> size, std::vector<std::uint8_t> bytes) {
    auto view = std::span<const std::uint8_t>(bytes);
    return AtlasPixels(size, view, std::move(bytes));
  }

  AtlasPixels(AtlasPixels&& other) noexcept = default;
  AtlasPixels& operator=(AtlasPixels&& other) noexcept = default;
  AtlasPixels(const AtlasPixels&) = delete;
  AtlasPixels& operator=(const AtlasPixels&) = delete;

  Size<DevicePixels> size() const { return m_size; }
  std::span<const std::uint8_t> bytes() const { return m_bytes; }

 private:
  // Moving a vector keeps its buffer, so the view stays valid across moves.
  AtlasPixels(Size<DevicePixels> size, std::span<const std::uint8_t> bytes, std::vector<std::uint8_t> owned)
      : m_size(size), m_bytes(bytes), m_owned(std::move(owned)) {}

  Size<DevicePixels> m_size;
  std::span<const std::uint8_t> m_bytes;
  std::vector<std::uint8_t> m_owned;
};

// An error, nothing to draw (an empty glyph), or the pixels of a new tile.
using AtlasBuildResult = base::Result<std::optional<AtlasPixels>>;
// An error, no tile, or the key's tile.
using AtlasTileResult = base::Result<std::optional<AtlasTile>>;

// A non-owning reference to the build callback of one request: it lives on the
// caller's stack for the call, so asking for a tile allocates nothing. Plain value.
class AtlasBuildCallback {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, AtlasBuildCallback>)
  AtlasBuildCallback(F&& function)  // NOLINT: implicit on purpose, like a function reference
      : m_object(const_cast<void*>(static_cast<const void*>(std::addressof(function)))),
        m_call([](void* object) -> AtlasBuildResult {
          return (*static_cast<std::remove_reference_t<F>*>(object))();
        }) {}

  AtlasBuildResult operator()() const { return m_call(m_object); }

 private:
  void* m_object;
  AtlasBuildResult (*m_call)(void*);
};

// The texture store of a GPU renderer: textures by kind, their free space and
// pending uploads. Threading: whatever its owner's lock provides; `AtlasState`
// calls it only from inside its own operations.
class AtlasBackend {
 public:
  virtual ~AtlasBackend();
  // Reserves a tile of `size` in a texture of `kind` and queues `bytes` for upload.
  virtual base::Result<AtlasTile> insert(AtlasTextureKind kind, Size<DevicePixels> size,
                                         std::span<const std::uint8_t> bytes) = 0;
  // Frees the tile's space in its texture.
  virtual void remove(const AtlasTile& tile) = 0;
};

// Which tile was made for which key, over a texture store. Pixels are asked
// for only when a key is new; a failed or empty build stores nothing, so the
// next request for the key builds again.
//
// Threading: single-sequence; it holds no lock. A renderer's atlas keeps it
// behind one mutex held for each whole operation, build callback included,
// so a callback must not use the same atlas.
class AtlasState {
 public:
  explicit AtlasState(std::unique_ptr<AtlasBackend> backend) : m_backend(std::move(backend)) {}

  // The key's tile; `build` runs only on a miss, once.
  AtlasTileResult get_or_insert_with(const AtlasKey& key, AtlasBuildCallback build);
  // Forgets the key's tile and frees it in the store; an absent key leaves the store untouched.
  void remove(const AtlasKey& key);
  // Forgets every tile, then lets `reset` reset the store (release textures,
  // drop pending uploads, adopt a new device).
  template <class Reset>
  void clear(Reset&& reset) {
    m_tiles.clear();
    std::forward<Reset>(reset)(*m_backend);
  }

  AtlasBackend& backend() { return *m_backend; }
  std::size_t tile_count() const { return m_tiles.size(); }

 private:
  std::unique_ptr<AtlasBackend> m_backend;
  std::unordered_map<AtlasKey, AtlasTile, AtlasKeyHash> m_tiles;
};

// The atlas of a window that has no GPU: it keeps no pixels and hands out tile
// identities only, so painting, sprite batching and image bookkeeping run as
// they would with a GPU. Every tile gets a texture of its own and ids never
// repeat until the 32-bit counter wraps, so sprites of different tiles never
// share a batch.
//
// Threading: thread-safe. Each operation holds the atlas's mutex for its whole
// run, the build callback included, so a callback must not use the same atlas.
class HeadlessAtlas {
 public:
  HeadlessAtlas();

  AtlasTileResult get_or_insert_with(const AtlasKey& key, AtlasBuildCallback build);
  void remove(const AtlasKey& key);
  std::size_t tile_count() const;

 private:
  mutable std::mutex m_mutex;
  AtlasState m_state;
};

}  // namespace fendrel

// The GPU sprite atlas's texture store: pages per texture kind, each packed
// by a skyline and mirrored in memory until the renderer uploads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/gles/skyline_packer.h"
#include "fendrel/scene/atlas.h"
#include "fendrel/scene/atlas_tile.h"

namespace fendrel::gles {

// The texture store behind a window's `AtlasState`. Pages start at 256 ×
// 256 and double while a tile that would fit them empty does not fit, up to
// the largest texture the GPU takes; a new page of the kind opens once the
// last one is at that size. A tile larger than 256 pixels a side gets a
// page of its own size (not the next power of two), which never grows. Monochrome pages hold one byte per pixel
// (coverage); polychrome and subpixel pages four (polychrome as blue, green,
// red, alpha with straight alpha). Tiles are packed one pixel apart so that
// filtering never reads a neighbour.
//
// It touches no GL: `insert` writes the bytes into the page's memory copy and
// marks them dirty, and the renderer uploads dirty pages when it draws.
//
// Threading: single-sequence; its `SpriteAtlas` calls it under its lock.
class Atlas final : public AtlasBackend {
 public:
  static constexpr std::int32_t k_initial_page_size = 256;

  // One texture's worth of tiles.
  struct Page {
    // Unique among every page this atlas ever made, so the renderer knows
    // when a texture it holds belongs to a page that is gone.
    std::uint64_t serial = 0;
    SkylinePacker packer{k_initial_page_size, k_initial_page_size};
    // Row after row, `bytes_per_pixel` per pixel, `packer.width()` per row.
    std::vector<std::uint8_t> pixels;
    std::size_t live_tiles = 0;
    // The part written since the renderer last uploaded.
    std::optional<Bounds<DevicePixels>> dirty;
    // The whole page must be uploaded again (new or grown).
    bool resized = true;
    // A page of small tiles, which doubles when full; a page made for one
    // large tile keeps that tile's size.
    bool grows = true;

    Size<DevicePixels> size() const { return {DevicePixels(packer.width()), DevicePixels(packer.height())}; }
  };

  explicit Atlas(std::int32_t max_texture_size);

  static std::size_t bytes_per_pixel(AtlasTextureKind kind);

  base::Result<AtlasTile> insert(AtlasTextureKind kind, Size<DevicePixels> size,
                                 std::span<const std::uint8_t> bytes) override;
  void remove(const AtlasTile& tile) override;
  // Releases every page and drops what was waiting for upload.
  void reset();
  // The same, for the textures of a new GPU context whose largest texture
  // is `max_texture_size`: pages made from here on keep to it.
  void reset_for_device(std::int32_t max_texture_size);

  std::span<Page> pages(AtlasTextureKind kind) { return m_pages[static_cast<std::size_t>(kind)]; }
  std::int32_t max_texture_size() const { return m_max_texture_size; }

 private:
  std::optional<SkylinePacker::Position> place(Page& page, std::int32_t width, std::int32_t height);
  void grow(Page& page, std::size_t bytes_per_pixel, std::int32_t width, std::int32_t height);
  Page make_page(std::size_t bytes_per_pixel, std::int32_t width, std::int32_t height);

  std::int32_t m_max_texture_size;
  std::array<std::vector<Page>, 3> m_pages;
  std::uint64_t m_next_serial = 1;
  TileId m_next_tile_id = 0;
};

}  // namespace fendrel::gles

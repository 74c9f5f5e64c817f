// Where a sprite's pixels lie in a sprite atlas: the texture and the tile within it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"

namespace fendrel {

// The kind of texture a tile lies in; the numbers are read by the GPU renderer.
enum class AtlasTextureKind : std::uint32_t {
  Monochrome = 0,  // one coverage channel: glyph masks, SVG icons
  Polychrome = 1,  // full colour: emoji, image frames
  Subpixel = 2,    // three coverage channels: glyphs for subpixel rendering
};

// One texture of an atlas: its number within its kind, and the kind. Plain value.
struct AtlasTextureId {
  std::uint32_t index = 0;
  AtlasTextureKind kind = AtlasTextureKind::Monochrome;

  friend bool operator==(const AtlasTextureId&, const AtlasTextureId&) = default;
};

// A tile's number; sprites of one order are drawn in ascending tile id.
using TileId = std::uint32_t;

// The answer of an atlas for a key. It is also a GPU record inside the sprite
// primitives, uploaded byte for byte, so its layout is pinned below. Plain value.
struct AtlasTile {
  AtlasTextureId texture_id;
  TileId tile_id = 0;
  std::uint32_t padding = 0;
  // The tile's rectangle within its texture.
  Bounds<DevicePixels> bounds;

  friend bool operator==(const AtlasTile&, const AtlasTile&) = default;
};

static_assert(sizeof(AtlasTextureId) == 8);
static_assert(sizeof(AtlasTile) == 32);
static_assert(offsetof(AtlasTile, texture_id) == 0);
static_assert(offsetof(AtlasTile, texture_id) + offsetof(AtlasTextureId, index) == 0);
static_assert(offsetof(AtlasTile, texture_id) + offsetof(AtlasTextureId, kind) == 4);
static_assert(offsetof(AtlasTile, tile_id) == 8);
static_assert(offsetof(AtlasTile, padding) == 12);
static_assert(offsetof(AtlasTile, bounds) == 16);

}  // namespace fendrel

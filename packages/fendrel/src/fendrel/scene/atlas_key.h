// What a sprite-atlas tile holds: a glyph, an SVG at a size, or an image frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/scene/atlas_tile.h"
#include "fendrel/scene/render_glyph_params.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {

// An SVG asset rasterised at a size in device pixels. Plain value.
struct RenderSvgParams {
  SharedString path;
  Size<DevicePixels> size;

  friend bool operator==(const RenderSvgParams&, const RenderSvgParams&) = default;
};

// One frame of a decoded image. Plain value.
struct RenderImageParams {
  std::uint64_t image_id = 0;
  std::uint64_t frame_index = 0;

  friend bool operator==(const RenderImageParams&, const RenderImageParams&) = default;
};

// The key of a tile, shared by every atlas. Two keys are equal when they are
// of the same kind with equal fields (floats by value). Plain value.
struct AtlasKey {
  std::variant<RenderGlyphParams, RenderSvgParams, RenderImageParams> value;

  AtlasKey(RenderGlyphParams glyph) : value(glyph) {}
  AtlasKey(RenderSvgParams svg) : value(std::move(svg)) {}
  AtlasKey(RenderImageParams image) : value(image) {}

  // Emoji and images are colour; other glyphs are subpixel when rendered so,
  // else monochrome like SVG icons.
  AtlasTextureKind texture_kind() const;

  friend bool operator==(const AtlasKey&, const AtlasKey&) = default;
};

// A fast non-cryptographic hash over the kind and every field; floats by
// their bits, with −0 read as +0. Plain value.
struct AtlasKeyHash {
  std::size_t operator()(const AtlasKey& key) const;
};

}  // namespace fendrel

// One glyph as it will be rasterised: the key of glyph raster bounds and of the
// glyph tiles of a sprite atlas.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"

namespace fendrel {

// A face issued by the platform text system; ids stay valid for its life. Plain value.
struct FontId {
  std::size_t value = 0;

  friend bool operator==(const FontId&, const FontId&) = default;
};

// A glyph's index within one face. Plain value.
struct GlyphId {
  std::uint32_t value = 0;

  friend bool operator==(const GlyphId&, const GlyphId&) = default;
};

// Plain value. The two floats compare by value, so a NaN makes the params
// equal to nothing, themselves included.
struct RenderGlyphParams {
  FontId font_id;
  GlyphId glyph_id;
  Pixels font_size;
  // Quarter-pixel horizontal position (0 to 3); the vertical one is always 0.
  Point<std::uint8_t> subpixel_variant;
  float scale_factor = 1;
  bool is_emoji = false;
  bool subpixel_rendering = false;
  std::uint8_t dilation = 0;

  friend bool operator==(const RenderGlyphParams& a, const RenderGlyphParams& b) {
    return a.font_id == b.font_id && a.glyph_id == b.glyph_id && a.font_size.value() == b.font_size.value() &&
           a.subpixel_variant.x == b.subpixel_variant.x && a.subpixel_variant.y == b.subpixel_variant.y &&
           a.scale_factor == b.scale_factor && a.is_emoji == b.is_emoji &&
           a.subpixel_rendering == b.subpixel_rendering && a.dilation == b.dilation;
  }
};

// Hashes every field, floats by their bit patterns with −0 read as +0 (the two
// compare equal, so they must hash alike).
std::size_t hash_value(const RenderGlyphParams& params);

}  // namespace fendrel

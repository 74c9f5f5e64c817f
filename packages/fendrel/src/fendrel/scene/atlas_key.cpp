// Texture kinds and hashes of atlas keys.
#include "fendrel/scene/atlas_key.h"

#include <bit>
#include <functional>
#include <string_view>

namespace fendrel {

// One step of a 64-bit multiply-xorshift mix: fast, and good enough for a hash map.
static std::uint64_t mix(std::uint64_t seed, std::uint64_t value) {
  std::uint64_t x = (seed ^ value) * 0x9E3779B97F4A7C15ull;
  // Multiplication carries bits only upward, so the shifts bring high bits back down to where a
  // hash map may pick its bucket.
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ull;
  return x ^ (x >> 29);
}

// −0 and +0 compare equal, so they hash alike; NaN never matches anyway.
static std::uint64_t float_bits(float value) {
  // Differing hashes for equal keys would make a lookup miss the tile already stored.
  return value == 0 ? 0 : std::bit_cast<std::uint32_t>(value);
}

static std::uint64_t hash_glyph(std::uint64_t seed, const RenderGlyphParams& params) {
  seed = mix(seed, params.font_id.value);
  seed = mix(seed, params.glyph_id.value);
  seed = mix(seed, float_bits(params.font_size.value()));
  // Packed as x * 256 + y, so (1, 2) gives 258 and (2, 1) gives 513.
  seed = mix(seed, (std::uint64_t{params.subpixel_variant.x} << 8) | params.subpixel_variant.y);
  seed = mix(seed, float_bits(params.scale_factor));
  return mix(seed, (std::uint64_t{params.is_emoji} << 16) | (std::uint64_t{params.subpixel_rendering} << 8) |
                       params.dilation);
}

// Starts from seed 0 without the kind, so the result differs from `AtlasKeyHash` for the same
// glyph.
std::size_t hash_value(const RenderGlyphParams& params) {
  return static_cast<std::size_t>(hash_glyph(0, params));
}

AtlasTextureKind AtlasKey::texture_kind() const {
  if (const auto* glyph = std::get_if<RenderGlyphParams>(&value)) {
    // Tested first, so an emoji with `subpixel_rendering` set still goes to a colour texture.
    if (glyph->is_emoji)
      return AtlasTextureKind::Polychrome;
    return glyph->subpixel_rendering ? AtlasTextureKind::Subpixel : AtlasTextureKind::Monochrome;
  }
  if (std::holds_alternative<RenderSvgParams>(value))
    return AtlasTextureKind::Monochrome;
  // A kind added to the variant would also land here unless it gets its own test.
  return AtlasTextureKind::Polychrome;
}

std::size_t AtlasKeyHash::operator()(const AtlasKey& key) const {
  std::uint64_t seed = mix(0x51ED270B27A3C0F1ull, key.value.index());
  if (const auto* glyph = std::get_if<RenderGlyphParams>(&key.value))
    return static_cast<std::size_t>(hash_glyph(seed, *glyph));
  if (const auto* svg = std::get_if<RenderSvgParams>(&key.value)) {
    std::string_view path = svg->path;
    // Hashes the characters, not their address; `std::hash` may differ between runs, so the result
    // must not be stored.
    seed = mix(seed, std::hash<std::string_view>{}(path));
    seed = mix(seed, static_cast<std::uint32_t>(svg->size.width.value()));
    return static_cast<std::size_t>(mix(seed, static_cast<std::uint32_t>(svg->size.height.value())));
  }
  // Only an image is left; any other alternative would make `std::get` throw.
  const auto& image = std::get<RenderImageParams>(key.value);
  seed = mix(seed, image.image_id);
  return static_cast<std::size_t>(mix(seed, image.frame_index));
}

}  // namespace fendrel

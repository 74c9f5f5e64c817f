// Equality and hashing of font requests.
#include "fendrel/platform/font.h"

#include <bit>
#include <functional>
#include <string_view>

namespace fendrel {

MissingGlyphSink::~MissingGlyphSink() = default;

static std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::size_t hash_value(const Font& font) {
  std::size_t hash = std::hash<std::string_view>{}(font.family.view());
  auto features = font.features.features();
  hash = combine(hash, features.size());
  for (const auto& feature : features)
    hash = combine(combine(hash, std::hash<std::string_view>{}(feature.tag)), feature.value);
  auto fallbacks = font.fallbacks.families();
  hash = combine(hash, fallbacks.size());
  for (const auto& family : fallbacks)
    hash = combine(hash, std::hash<std::string_view>{}(family.view()));
  // -0 and +0 compare equal, so they must hash alike.
  float weight = font.weight.value == 0 ? 0.0f : font.weight.value;
  hash = combine(hash, std::bit_cast<std::uint32_t>(weight));
  return combine(hash, static_cast<std::size_t>(font.style));
}

}  // namespace fendrel

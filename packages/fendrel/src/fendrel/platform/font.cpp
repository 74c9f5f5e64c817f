// Equality and hashing of font requests.
#include "fendrel/platform/font.h"

#include <bit>
#include <functional>
#include <string_view>

#include "fendrel/util/hash_combine.h"

namespace fendrel {

// Hashes font requests field by field in a fixed order, so that requests that compare equal hash
// alike.
MissingGlyphSink::~MissingGlyphSink() = default;

std::size_t hash_value(const Font& font) {
  std::size_t hash = std::hash<std::string_view>{}(font.family.view());
  auto features = font.features.features();
  // Mixing in the length marks where this list ends and the next begins.
  hash = hash_combine(hash, features.size());
  for (const auto& feature : features)
    hash = hash_combine(hash_combine(hash, std::hash<std::string_view>{}(feature.tag)), feature.value);
  // Hashed by content, because equal lists need not be the same object.
  auto fallbacks = font.fallbacks.families();
  hash = hash_combine(hash, fallbacks.size());
  for (const auto& family : fallbacks)
    hash = hash_combine(hash, std::hash<std::string_view>{}(family.view()));
  // -0 and +0 compare equal, so they must hash alike.
  float weight = font.weight.value == 0 ? 0.0f : font.weight.value;
  // Takes the normalised weight, since the two zeros differ in their sign bit.
  hash = hash_combine(hash, std::bit_cast<std::uint32_t>(weight));
  return hash_combine(hash, static_cast<std::size_t>(font.style));
}

}  // namespace fendrel

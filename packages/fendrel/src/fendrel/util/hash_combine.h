// Folding one hash into another, for the hash functions of value types whose
// members already hash. Quick and well mixed, not for untrusted keys (those
// go through base/siphash.h).
#pragma once

#include <cstddef>

namespace fendrel {

constexpr std::size_t hash_combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace fendrel

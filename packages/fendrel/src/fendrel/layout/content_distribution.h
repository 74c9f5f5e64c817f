// Distributing free space over a row of things (flex items, flex lines, grid
// tracks) by a content-distribution value (CSS Align 3 §5.3).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fendrel/layout/node_style.h"

namespace fendrel::layout {

// Where the first thing starts and how much extra goes between two things.
// Plain value.
struct Distribution {
  float leading = 0;
  float between = 0;
};

// Whether things flow along the physical axis or against it (reverse flex
// directions, wrap-reverse).
enum class Flow : std::uint8_t { Forward, Reverse };

// Offsets are in flow order; with a reverse flow, start and end stay physical
// while flex-start and flex-end follow the flow. Space distributions fall back to
// start (space-between) or centre (space-around, space-evenly) when the free
// space is negative or there is too little to distribute over.
Distribution distribute_free_space(AlignContent mode, float free, std::size_t count, Flow flow);

}  // namespace fendrel::layout

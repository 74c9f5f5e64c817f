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
// while flex-start and flex-end follow the flow. With too little to distribute
// over, space-between falls back to flex-start and space-around and
// space-evenly to centre. Negative free space overflows the end for
// space-between (its flex-start), but space-around and space-evenly fall back
// to a safe centre, which an overflowing subject turns into start, so nothing
// sticks out before the container's start edge. Centre itself stays unsafe
// and overflows both edges alike.
Distribution distribute_free_space(AlignContent mode, float free, std::size_t count, Flow flow);

}  // namespace fendrel::layout

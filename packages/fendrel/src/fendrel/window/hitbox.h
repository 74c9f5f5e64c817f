// Mouse-sensitive rectangles that elements record while they prepaint, and
// the hit test that turns a pointer position into the hitboxes under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"

namespace fendrel {

// Never reused during a window's life. Plain value.
struct HitboxId {
  std::uint64_t value = 0;

  friend constexpr bool operator==(HitboxId, HitboxId) = default;
};

// What a hitbox does to the hitboxes behind it. Plain value.
enum class HitboxMode : std::uint8_t {
  PassThrough = 0,
  // Nothing behind it is hit.
  BlockAll = 1,
  // What lies behind it is not hovered but may still scroll.
  BlockHover = 2,
};

// Plain value.
struct Hitbox {
  HitboxId id;
  Bounds<Pixels> bounds;
  // The clip in force when it was recorded (logical pixels, not snapped).
  Bounds<Pixels> content_mask;
  HitboxMode mode = HitboxMode::PassThrough;

  friend bool operator==(const Hitbox&, const Hitbox&) = default;
};

// The hitboxes under a point, topmost first; the first `hover_count` count
// as hovered. Plain value.
struct HitTestResult {
  std::vector<HitboxId> ids;
  std::size_t hover_count = 0;

  // Inline: every hovered-style and listener check of every element asks.
  bool is_hovered(HitboxId id) const {
    const std::size_t count = hover_count < ids.size() ? hover_count : ids.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (ids[i] == id)
        return true;
    }
    return false;
  }
  bool contains(HitboxId id) const;
  friend bool operator==(const HitTestResult&, const HitTestResult&) = default;
};

// Walks `hitboxes` from the last (nearest) to the first. A hitbox is hit when
// the point lies in its bounds clipped by its mask (left and top edges in,
// right and bottom out); a `BlockHover` one fixes the hover count, a
// `BlockAll` one ends the walk.
HitTestResult hit_test(std::span<const Hitbox> hitboxes, Point<Pixels> position);

}  // namespace fendrel

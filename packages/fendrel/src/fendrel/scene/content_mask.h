// The clip of a primitive: nothing of it outside these bounds is drawn.
#pragma once

#include "fendrel/geometry/bounds.h"

namespace fendrel {

// A rectangle in the unit `T`; laid out exactly as a `Bounds` (16 bytes for
// scaled pixels), since it sits inside the GPU records. Plain value.
template <class T>
struct ContentMask {
  Bounds<T> bounds;

  friend bool operator==(const ContentMask&, const ContentMask&) = default;
};

}  // namespace fendrel

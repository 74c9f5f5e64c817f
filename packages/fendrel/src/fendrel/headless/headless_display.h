// The one display of the headless platform: a fixed rectangle.
#pragma once

#include "fendrel/platform/platform.h"

namespace fendrel::headless {

// Threading: thread-safe (immutable).
class HeadlessDisplay final : public PlatformDisplay {
 public:
  HeadlessDisplay(DisplayId id, Bounds<Pixels> bounds) : m_id(id), m_bounds(bounds) {}

  DisplayId id() const override { return m_id; }
  Bounds<Pixels> bounds() const override { return m_bounds; }

 private:
  DisplayId m_id;
  Bounds<Pixels> m_bounds;
};

}  // namespace fendrel::headless

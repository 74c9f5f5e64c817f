// A display of the test platform: an id and bounds that a test chooses.
#pragma once

#include "fendrel/platform/platform.h"

namespace fendrel::testing {

// 1920 × 1080 logical pixels at the origin unless a test says otherwise; the
// visible and default bounds are the platform interface's defaults.
//
// Threading: thread-safe (immutable after construction).
class TestDisplay final : public PlatformDisplay {
 public:
  explicit TestDisplay(DisplayId id = DisplayId{1},
                       Bounds<Pixels> bounds = {{}, {Pixels(1920), Pixels(1080)}})
      : m_id(id), m_bounds(bounds) {}

  DisplayId id() const override { return m_id; }
  Bounds<Pixels> bounds() const override { return m_bounds; }

 private:
  DisplayId m_id;
  Bounds<Pixels> m_bounds;
};

}  // namespace fendrel::testing

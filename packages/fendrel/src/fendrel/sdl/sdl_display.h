// One monitor as SDL reports it.
#pragma once

#include <memory>
#include <optional>

#include "fendrel/platform/platform.h"

namespace fendrel::sdl {

// A snapshot taken when asked for: SDL's display index is the id, its bounds
// and the bounds not covered by panels in logical pixels, and its refresh
// rate. Threading: thread-safe (immutable).
class SdlDisplay final : public PlatformDisplay {
 public:
  // None when SDL has no display at `index`. SDL's coordinates are divided
  // by `scale`, the logical pixels per SDL pixel (the desktop's scale on
  // X11, see `ShellState::x11_scale`), so displays and windows agree.
  // Main thread only.
  static std::shared_ptr<SdlDisplay> query(int index, float scale = 1);

  SdlDisplay(DisplayId id, Bounds<Pixels> bounds, Bounds<Pixels> usable_bounds, int refresh_rate)
      : m_id(id), m_bounds(bounds), m_usable_bounds(usable_bounds), m_refresh_rate(refresh_rate) {}

  DisplayId id() const override { return m_id; }
  Bounds<Pixels> bounds() const override { return m_bounds; }
  Bounds<Pixels> visible_bounds() const override { return m_usable_bounds; }
  // In hertz; 60 when SDL does not know it (as under Xvfb).
  int refresh_rate() const { return m_refresh_rate; }

 private:
  DisplayId m_id;
  Bounds<Pixels> m_bounds;
  Bounds<Pixels> m_usable_bounds;
  int m_refresh_rate;
};

}  // namespace fendrel::sdl

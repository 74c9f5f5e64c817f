#include "fendrel_base/auto_scroll/auto_scroll.h"

#include <algorithm>
#include <cmath>

namespace fendrel_base::auto_scroll {

using namespace fendrel;

namespace {

// The band inside each edge where a drag starts scrolling, the distance
// past the band's inner boundary over which the speed ramps up, and the
// speeds at either end of the ramp (pixels per tick).
constexpr float k_edge_zone = 16;
constexpr float k_ramp = 96;
constexpr float k_min_speed = 12;
constexpr float k_speed_range = 52;

// `depth` pixels into a zone; never more than the top speed.
float ramp(float depth) { return k_min_speed + k_speed_range * std::min(depth / k_ramp, 1.0f); }

}  // namespace

std::optional<float> AutoScroll::compute_delta(Bounds<Pixels> bounds, Pixels y) {
  const float top = bounds.origin.y.value();
  const float bottom = top + bounds.size.height.value();
  const float at = y.value();
  std::optional<float> speed;
  if (at > bottom - k_edge_zone)
    speed = ramp(at - (bottom - k_edge_zone));
  else if (at < top + k_edge_zone)
    speed = -ramp(top + k_edge_zone - at);
  // Bounds that are not numbers give none rather than a speed that is not one.
  if (speed && !std::isfinite(*speed))
    return std::nullopt;
  return speed;
}

bool AutoScroll::store(std::optional<float> speed) {
  if (speed && !std::isfinite(*speed))
    speed.reset();
  // A moved-from scroller gets a cell of its own again.
  if (!m_speed)
    m_speed = std::make_shared<SpeedCell>();
  m_speed->set(speed);
  if (!speed) {
    m_task = {};
    return false;
  }
  return !running();
}

void AutoScroll::stop() {
  if (m_speed)
    m_speed->set(std::nullopt);
  m_task = {};
  pointer.reset();
}

}  // namespace fendrel_base::auto_scroll

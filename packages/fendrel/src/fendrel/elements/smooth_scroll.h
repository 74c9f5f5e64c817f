// The glide of whole-line wheel steps: a distance still to travel that
// shrinks exponentially, frame by frame, as long as nobody else moves the
// position it is based on.
#pragma once

#include <chrono>
#include <cmath>
#include <optional>

#include "fendrel/executor/instant.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"

namespace fendrel {

// Generic over the position the glide is anchored to (a point for
// containers, an optional logical offset for lists); positions compare with
// ==. Plain value; main-thread-only where it is shared.
template <class Position>
class SmoothScroll {
 public:
  // Frames further apart than this take one fixed step, so that a stalled
  // frame does not swallow the whole glide.
  static constexpr Duration k_max_step = std::chrono::milliseconds(34);
  static constexpr float k_time_constant_seconds = 0.04f;
  static constexpr float k_long_step_factor = 0.4274149f;
  static constexpr float k_settle_pixels = 0.5f;

  // Adds `delta` to the distance still to travel. When the anchor moved
  // since the last push or step, the old distance is forgotten; otherwise
  // each axis that points against the new delta is.
  void push(const Position& anchor, Point<Pixels> delta, Instant now) {
    Point<Pixels> kept{};
    if (m_anchor == anchor) {
      kept.x = m_remaining.x.value() * delta.x.value() >= 0 ? m_remaining.x : Pixels(0);
      kept.y = m_remaining.y.value() * delta.y.value() >= 0 ? m_remaining.y : Pixels(0);
    }
    m_remaining = {kept.x + delta.x, kept.y + delta.y};
    m_anchor = anchor;
    if (!m_last_step)
      m_last_step = now;
  }

  // The distance to move in this frame, or none when idle or when the
  // position was moved by other means (the glide is then dropped).
  std::optional<Point<Pixels>> step(const Position& anchor, Instant now) {
    m_frame_requested = false;
    if (!m_last_step)
      return std::nullopt;
    if (!(m_anchor == anchor)) {
      reset();
      return std::nullopt;
    }
    const Duration dt = now > *m_last_step ? now - *m_last_step : Duration::zero();
    const float factor = dt > k_max_step
                             ? k_long_step_factor
                             : std::exp(-std::chrono::duration<float>(dt).count() / k_time_constant_seconds);
    const Point<Pixels> old = m_remaining;
    const Point<Pixels> next{old.x * factor, old.y * factor};
    if (std::fabs(next.x.value()) < k_settle_pixels && std::fabs(next.y.value()) < k_settle_pixels) {
      reset();
      return old;
    }
    m_remaining = next;
    m_last_step = now;
    const Point<Pixels> moved{old.x - next.x, old.y - next.y};
    m_moving = moved.x.value() != 0 || moved.y.value() != 0;
    return moved;
  }

  // Back to idle: no anchor, no distance, flags clear.
  void reset() { *this = SmoothScroll(); }
  // Stops a glide that another scroll overrides: idle as after `reset`, but
  // a step already asked of the next frame stays marked, so that a glide
  // started again before that frame asks for no second step.
  void stop() {
    const bool requested = m_frame_requested;
    reset();
    m_frame_requested = requested;
  }

  bool is_running() const { return m_last_step.has_value(); }
  bool frame_requested() const { return m_frame_requested; }
  void set_frame_requested(bool requested) { m_frame_requested = requested; }
  // Whether the last step moved the position at all.
  bool is_moving() const { return m_moving; }
  const Position& anchor() const { return m_anchor; }
  void set_anchor(Position anchor) { m_anchor = std::move(anchor); }
  Point<Pixels> remaining() const { return m_remaining; }

 private:
  Position m_anchor{};
  std::optional<Instant> m_last_step;
  Point<Pixels> m_remaining{};
  bool m_frame_requested = false;
  bool m_moving = false;
};

}  // namespace fendrel

// The numbers behind touch and animated motion: a finger's velocity from its
// recent positions, how long and how far a fling runs, locking a stream of
// scroll deltas to one axis, and the exact step of a damped spring.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <variant>

#include "fendrel/executor/instant.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/layout/axis.h"
#include "fendrel/platform/input_event.h"

namespace fendrel {

// ---------------------------------------------------------------------------
// Velocity

// The recent positions of one pointer or touch, oldest first, and the
// velocity they show.
//
// Threading: plain value (not synchronised).
class VelocityTracker {
 public:
  static constexpr std::size_t k_max_samples = 20;

  struct Sample {
    Instant at;
    Point<Pixels> position;
  };

  // Appends a sample, dropping the oldest ones beyond `k_max_samples`.
  void add_sample(Instant at, Point<Pixels> position);
  void clear() { m_samples.clear(); }

  const std::deque<Sample>& samples() const { return m_samples; }
  const Sample* newest() const { return m_samples.empty() ? nullptr : &m_samples.back(); }

  // Logical pixels per second: the slope at the newest sample of a quadratic
  // fitted by least squares to the samples of the last 100 ms that follow
  // one another within 40 ms; with fewer than three such samples, the slope
  // between the oldest and the newest of them. (0, 0) without samples.
  Point<float> velocity() const;

 private:
  std::deque<Sample> m_samples;
};

// ---------------------------------------------------------------------------
// Flings

// How a flung scroll slows down.
//
// Threading: plain value (not synchronised).
struct ScrollPhysics {
  // The speed is multiplied by `decay` every millisecond (0 < decay < 1).
  struct ExponentialDecay {
    float decay = 0.998f;

    friend bool operator==(const ExponentialDecay&, const ExponentialDecay&) = default;
  };

  // Friction along a fixed spline, as touch screens of phones scroll; only
  // the product of the two fields matters.
  struct Spline {
    float friction = 0;
    float pixels_per_inch = 0;

    friend bool operator==(const Spline&, const Spline&) = default;
  };

  std::variant<ExponentialDecay, Spline> model;

  // How long a fling at `speed` pixels per second runs; zero when there is
  // no fling (a speed too low, or not a finite number). A duration too long
  // to represent is the longest one. Settings out of their ranges that give
  // a negative or undefined length are a broken invariant.
  Duration fling_duration(float speed) const;

  // How far a fling at `speed` has gone after `elapsed`, in pixels; elapsed
  // times beyond the fling's duration count as its duration, and negative
  // ones as zero.
  float fling_distance(Duration elapsed, float speed) const;

  friend bool operator==(const ScrollPhysics&, const ScrollPhysics&) = default;
};

// The fraction of the spline fling's distance covered at each hundredth of
// its duration: 101 entries from about 0 to exactly 1, built once per
// process on first use. Thread-safe.
const std::array<float, 101>& spline_positions();

// ---------------------------------------------------------------------------
// Axis lock

// Locks a stream of scroll deltas to the axis its first movement favoured,
// so that a mostly vertical swipe does not drift sideways, and releases the
// lock when the movement turns clearly towards the other axis. A pause of 28
// ms or more starts a new decision.
//
// Threading: plain value (not synchronised); its owner keeps one per
// scrolling element.
class OngoingScroll {
 public:
  // Updates the lock from one event of the stream at `now` (the dispatcher's
  // monotonic clock) and zeroes the component of `delta` across the lock.
  void filter(Point<Pixels>& delta, TouchPhase phase, Instant now);

  // The axis the stream is locked to; none while it scrolls freely.
  std::optional<layout::Axis> axis() const { return m_axis; }

 private:
  void apply(Point<Pixels>& delta) const;

  std::optional<Instant> m_last_event_at;
  std::optional<layout::Axis> m_axis;
};

// ---------------------------------------------------------------------------
// Springs

// The exact motion of a damped spring over one step: a displacement x from
// the target and a velocity v become x' = a·x + b·v and v' = c·x + d·v.
// Plain value.
struct SpringPropagator {
  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
};

// The parameters of a damped spring. Plain value.
struct SpringConfig {
  float stiffness = 0;
  float damping = 0;
  float mass = 0;

  // The step of `dt` seconds, in closed form for the under-damped, critically
  // damped and over-damped spring alike. A configuration that describes no
  // spring (stiffness or mass not a positive finite number, damping not
  // finite) gives (0, 0, 0, 0): the value lands on its target at once
  // instead of becoming a NaN.
  SpringPropagator propagator(float dt) const;

  friend bool operator==(const SpringConfig&, const SpringConfig&) = default;
};

// A value moving towards a target on a spring.
//
// Threading: plain value.
struct SpringMotion {
  float value = 0;
  float velocity = 0;  // value units per second

  // Moves the value and velocity `dt` seconds along the spring towards `target`.
  void advance(const SpringConfig& config, float target, float dt);

  // Brings the motion to rest exactly on `target` with no velocity when it is
  // within `rest_threshold` of it and no faster than the threshold times the
  // spring's natural frequency; true when it is at rest. A threshold that is
  // negative or not a finite number never lets it rest.
  bool settle(const SpringConfig& config, float target, float rest_threshold);
};

}  // namespace fendrel

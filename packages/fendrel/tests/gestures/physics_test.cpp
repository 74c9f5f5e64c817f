// Velocity fitting, fling curves, the scroll axis lock and the spring step,
// against figures worked out by hand.
#include "fendrel/gestures/physics.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"

namespace fendrel {
namespace {

using std::chrono::milliseconds;

// Feeds timed input through the gesture maths and compares the results with hand-computed numbers.
// Position samples give a release velocity, a speed gives the duration and distance of a fling,
// scroll deltas pass through an axis lock, and spring motions advance toward a target until they
// settle. The tracker, the lock and the spring motion carry state from call to call, so the order
// of samples, events and frames matters. Times are offsets from one fixed origin, which keeps the
// runs repeatable.
const Instant k_origin = Instant() + std::chrono::hours(1);

Point<Pixels> at(float x, float y) { return {Pixels(x), Pixels(y)}; }

// ---------------------------------------------------------------------------
// Velocity

struct TimedPosition {
  int ms;  // relative to the newest sample, which is at 0
  float x;
  float y;
};

// Builds a fresh tracker for each call and adds the samples in the order given, oldest first.
// Offsets are in milliseconds, but the velocity comes back in pixels per second: 1 px every 10 ms
// is 100.
Point<float> velocity_of(const std::vector<TimedPosition>& samples) {
  VelocityTracker tracker;
  for (const TimedPosition& sample : samples)
    tracker.add_sample(k_origin + milliseconds(sample.ms), at(sample.x, sample.y));
  return tracker.velocity();
}

TEST(VelocityTracker, FitsTheRecentSamples) {
  struct Case {
    std::vector<TimedPosition> samples;
    float vx;
    float vy;
    const char* why;
  };
  // The quadratic row gives 100 at the newest sample, where the chord would give 2.1 / 0.03 = 70.
  // In the gap row, -61 to -20 is 41 ms, so the outlier at 500 is cut off. In the last row no gap
  // exceeds 40 ms, so age alone drops the sample at -101.
  const Case cases[] = {
      {{}, 0, 0, "no sample"},
      {{{0, 7, 7}}, 0, 0, "a single sample"},
      {{{-40, -4, 0}, {-30, -3, 0}, {-20, -2, 0}, {-10, -1, 0}, {0, 0, 0}}, 100, 0, "x = 100 t, five samples"},
      {{{-10, 0, 0}, {0, 5, 0}}, 500, 0, "two samples: the line through them"},
      {{{-30, -3, 1.5f}, {-20, -2, 1}, {-10, -1, 0.5f}, {0, 0, 0}}, 100, -50, "both axes"},
      // x = 1000 t² + 100 t: the slope at the newest sample, not the chord.
      {{{-30, -2.1f, 0}, {-20, -1.6f, 0}, {-10, -0.9f, 0}, {0, 0, 0}}, 100, 0, "a quadratic"},
      {{{-61, 500, 0}, {-20, -2, 0}, {-10, -1, 0}, {0, 0, 0}}, 100, 0, "a gap over 40 ms ends the window"},
      {{{-101, 50, 0}, {-70, -7, 0}, {-40, -4, 0}, {-10, -1, 0}, {0, 0, 0}}, 100, 0, "older than 100 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Point<float> velocity = velocity_of(c.samples);
    EXPECT_NEAR(velocity.x, c.vx, 1e-2);
    EXPECT_NEAR(velocity.y, c.vy, 1e-2);
  }

  // A sample exactly 100 ms old still counts: its deviation moves the fit.
  const Point<float> with_edge = velocity_of({{-100, 50, 0}, {-70, -7, 0}, {-40, -4, 0}, {-10, -1, 0}, {0, 0, 0}});
  // The same samples with the outlier 1 ms younger must now miss 100 clearly, which pins the age
  // limit as inclusive.
  EXPECT_GT(std::abs(with_edge.x - 100), 1.0f);
}

// Of 25 samples the first five are dropped, so the oldest one kept is at x = 5. One pixel per
// millisecond is 1000 px/s.
TEST(VelocityTracker, KeepsTheTwentyNewestSamples) {
  VelocityTracker tracker;
  for (int i = 0; i < 25; ++i)
    tracker.add_sample(k_origin + milliseconds(i), at(float(i), 0));
  ASSERT_EQ(tracker.samples().size(), VelocityTracker::k_max_samples);
  EXPECT_EQ(tracker.samples().front().position.x, Pixels(5));
  EXPECT_EQ(tracker.newest()->position.x, Pixels(24));
  EXPECT_NEAR(tracker.velocity().x, 1000, 1e-1);
}

// ---------------------------------------------------------------------------
// Flings

const ScrollPhysics k_decay{ScrollPhysics::ExponentialDecay{0.998f}};
const ScrollPhysics k_spline{ScrollPhysics::Spline{0.015f, 160.0f}};

// Converts to fractional seconds in double, so nothing is cut to whole units before the
// comparison.
double seconds(Duration duration) { return std::chrono::duration<double>(duration).count(); }

TEST(ScrollPhysics, ExponentialDecayFlings) {
  const Duration duration = k_decay.fling_duration(50);
  EXPECT_NEAR(seconds(duration), 0.804, 1e-3);
  EXPECT_NEAR(k_decay.fling_distance(duration, 50), 20.0, 0.05);
  EXPECT_EQ(k_decay.fling_distance(duration + std::chrono::seconds(5), 50), k_decay.fling_distance(duration, 50))
      << "beyond its duration a fling has stopped";
  EXPECT_NEAR(k_decay.fling_distance(milliseconds(100), 50), 0.05 * (std::pow(0.998, 100) - 1) / std::log(0.998),
              1e-3);

  // Speeds at or below the stopping speed of 10, negative ones included, produce no fling at all.
  for (float speed : {10.0f, 9.0f, 0.0f, -50.0f}) {
    EXPECT_EQ(k_decay.fling_duration(speed), Duration::zero()) << speed;
    EXPECT_EQ(k_decay.fling_distance(std::chrono::seconds(1), speed), 0.0f) << speed;
  }
}

// Each entry is the share of the distance covered at that hundredth of the duration: halfway
// through, about 86% is done. The first entry is slightly above zero and the last is exactly 1, so
// a finished fling lands on its full distance.
TEST(ScrollPhysics, SplineTableRisesFromZeroToOne) {
  const std::array<float, 101>& positions = spline_positions();
  EXPECT_NEAR(positions[0], 2.3e-5, 0.5e-5);
  EXPECT_NEAR(positions[50], 0.858, 1e-3);
  EXPECT_NEAR(positions[99], 0.99996, 1e-5);
  EXPECT_EQ(positions[100], 1.0f);
  for (std::size_t i = 1; i < positions.size(); ++i)
    EXPECT_LT(positions[i - 1], positions[i]) << i;
}

TEST(ScrollPhysics, SplineFlingsFollowTheTable) {
  const float speed = 2000;
  const Duration total = k_spline.fling_duration(speed);
  ASSERT_GT(total, Duration::zero());
  // The friction is widened from float, so the expected figure carries the same rounding as the
  // configured value. The coefficient is about 778.4, which gives a duration near 0.925 s and a
  // distance near 647 px at speed 2000.
  const double coefficient = 160.0 * 386.0878105 * 0.84 * double(0.015f);
  const double log_speed = std::log(double(0.35f) * speed / coefficient);
  EXPECT_NEAR(seconds(total), std::exp(log_speed / 1.3582018154259448), 1e-6);

  const float full = k_spline.fling_distance(total, speed);
  EXPECT_NEAR(full, std::exp(log_speed * 1.736267606656372) * coefficient, 1e-2);
  EXPECT_EQ(k_spline.fling_distance(total * 2, speed), full);
  // Half the duration falls on table entry 50, so the expected distance can be read from the
  // table. The tolerance grows with the distance.
  EXPECT_NEAR(k_spline.fling_distance(total / 2, speed), full * spline_positions()[50], full * 1e-5);
  EXPECT_NEAR(k_spline.fling_distance(Duration::zero(), speed), full * spline_positions()[0], 1e-3);

  // Starts below any expected distance so that the first step, at time zero, passes the strict
  // comparison too.
  float previous = -1;
  for (int tenth = 0; tenth <= 10; ++tenth) {
    const float distance = k_spline.fling_distance(total * tenth / 10, speed);
    EXPECT_GT(distance, previous) << tenth;
    previous = distance;
  }
  EXPECT_EQ(k_spline.fling_duration(0), Duration::zero());
}

// NaN and infinite speeds are treated as no fling in both models, while a finite speed too large
// for the duration type is capped at its maximum.
TEST(ScrollPhysics, BrokenSpeedsFlingNowhereAndHugeOnesSaturate) {
  for (const ScrollPhysics& physics : {k_decay, k_spline}) {
    for (float speed : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
      EXPECT_EQ(physics.fling_duration(speed), Duration::zero()) << speed;
      EXPECT_EQ(physics.fling_distance(std::chrono::seconds(1), speed), 0.0f) << speed;
    }
  }
  EXPECT_EQ(k_spline.fling_duration(3e38f), Duration::max()) << "too long to represent: the longest duration";

  // A factor above 1 speeds up instead of slowing down: ln(10 / 50) / ln(1.5) is about -4 ms, and
  // a negative duration is fatal.
  const ScrollPhysics growing{ScrollPhysics::ExponentialDecay{1.5f}};
  EXPECT_FATAL((void)growing.fling_duration(50), "a fling duration must be a non-negative number of seconds");
}

// ---------------------------------------------------------------------------
// Axis lock

TEST(OngoingScroll, LocksReleasesAndDecidesAgain) {
  struct Step {
    int after_ms;  // since the previous event
    TouchPhase phase;
    Point<Pixels> delta;
    Point<Pixels> passed;
    std::optional<layout::Axis> axis;
    const char* why;
  };
  const auto vertical = layout::Axis::Vertical;
  const auto horizontal = layout::Axis::Horizontal;
  // A lock drops the other component of the delta. It is released when that component is clearly
  // the larger one: 20 against 1.9 × 2 = 3.8 releases, 12 against 1.9 × 10 = 19 does not. A
  // released stream stays free until a pause, an end or a new start clears the state.
  const Step steps[] = {
      {0, TouchPhase::Started, at(3, 10), at(0, 10), vertical, "the first delta decides the lock"},
      {10, TouchPhase::Moved, at(12, 10), at(0, 10), vertical, "12 is less than 1.9 × 10: still locked"},
      {10, TouchPhase::Moved, at(4, 5), at(0, 5), vertical, "a small delta keeps the lock"},
      {10, TouchPhase::Moved, at(20, 2), at(20, 2), std::nullopt, "clearly sideways: released"},
      {10, TouchPhase::Moved, at(5, 30), at(5, 30), std::nullopt, "released streams scroll freely"},
      {10, TouchPhase::Moved, at(0, 0), at(0, 0), std::nullopt, "a zero delta changes nothing"},
      {30, TouchPhase::Moved, at(9, 2), at(9, 0), horizontal, "after a pause a new lock is decided"},
      {10, TouchPhase::Moved, at(3, 3), at(3, 0), horizontal, "equal components under 6 keep the lock"},
      {10, TouchPhase::Ended, at(4, 4), at(4, 4), std::nullopt, "the end forgets the lock"},
      {5, TouchPhase::Moved, at(2, 1), at(2, 0), horizontal, "no previous event: a new decision"},
      {5, TouchPhase::Started, at(0, 0), at(0, 0), std::nullopt, "a zero start forgets the lock"},
      {5, TouchPhase::Moved, at(5, 5), at(0, 5), vertical, "ties lock vertically"},
  };
  OngoingScroll scroll;
  Instant now = k_origin;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    now += milliseconds(step.after_ms);
    // Works on a copy, because filter edits the delta in place and the table is const.
    Point<Pixels> delta = step.delta;
    scroll.filter(delta, step.phase, now);
    EXPECT_EQ(delta, step.passed);
    EXPECT_EQ(scroll.axis(), step.axis);
  }
}

// The delta (10, 9) tells the outcomes apart: the old lock passes (0, 9), while a new decision
// would pick the larger x and pass (10, 0).
TEST(OngoingScroll, ABackwardClockCountsAsWithinThePause) {
  OngoingScroll scroll;
  Point<Pixels> delta = at(1, 10);
  scroll.filter(delta, TouchPhase::Started, k_origin);
  delta = at(10, 9);
  scroll.filter(delta, TouchPhase::Moved, k_origin - milliseconds(50));
  EXPECT_EQ(delta, at(0, 9)) << "the vertical lock holds";
}

// ---------------------------------------------------------------------------
// Springs

// Stiffness 100 and mass 1 give ω0 = 10; damping 20 is critical.
const SpringConfig k_under{100, 4, 1};
// Critical damping is 2 × √(stiffness × mass) = 2 × √100 = 20, so the configuration above it has a
// damping ratio of 0.2 and the one below it a ratio of 3.
const SpringConfig k_critical{100, 20, 1};
const SpringConfig k_over{100, 60, 1};

TEST(SpringConfig, PropagatorIsExactInEveryRegime) {
  for (const SpringConfig& config : {k_under, k_critical, k_over}) {
    SCOPED_TRACE("damping " + std::to_string(config.damping));
    // With no time elapsed the propagator is the identity, so position and velocity stay as they
    // are.
    const SpringPropagator still = config.propagator(0);
    EXPECT_EQ(still.a, 1.0f);
    EXPECT_EQ(still.b, 0.0f);
    EXPECT_EQ(still.c, 0.0f);
    EXPECT_EQ(still.d, 1.0f);

    // Two steps of 50 ms are one step of 100 ms: the closed form does not
    // depend on how time is cut.
    const SpringPropagator half = config.propagator(0.05f);
    const SpringPropagator whole = config.propagator(0.1f);
    // The four members form a 2 × 2 matrix acting on displacement and velocity. Multiplying the
    // half step by itself must therefore give the whole step, entry by entry.
    EXPECT_NEAR(half.a * half.a + half.b * half.c, whole.a, 1e-5);
    EXPECT_NEAR(half.a * half.b + half.b * half.d, whole.b, 1e-5);
    EXPECT_NEAR(half.c * half.a + half.d * half.c, whole.c, 1e-4);
    EXPECT_NEAR(half.c * half.b + half.d * half.d, whole.d, 1e-5);
  }

  // Critical damping from x = 1 at rest: x(t) = (1 + ω0 t) e^(−ω0 t).
  EXPECT_NEAR(k_critical.propagator(0.1f).a, 2 * std::exp(-1.0), 1e-6);
  // An under-damped spring swings past its target; an over-damped one does not.
  EXPECT_LT(k_under.propagator(0.3f).a, 0.0f);
  EXPECT_GT(k_over.propagator(0.3f).a, 0.0f);
}

// Starts at 1 with target 0, so an overshoot would show as a negative value. After 300 frames, or
// 5 s, about 51 e^(−50) remains, which is tiny but still positive in float.
TEST(SpringConfig, CriticalDampingNeverOvershoots) {
  SpringMotion motion{1, 0};
  for (int frame = 0; frame < 300; ++frame) {
    motion.advance(k_critical, 0, 1.0f / 60);
    ASSERT_GT(motion.value, 0.0f) << "frame " << frame;
    ASSERT_LE(motion.value, 1.0f) << "frame " << frame;
  }
  // Large single steps must stay in range too. An approximate integrator could jump past the
  // target at 3 s, while the closed form cannot.
  for (float dt : {0.001f, 0.5f, 3.0f}) {
    SpringMotion jump{1, 0};
    jump.advance(k_critical, 0, dt);
    EXPECT_GT(jump.value, 0.0f) << dt;
    EXPECT_LE(jump.value, 1.0f) << dt;
  }
}

TEST(SpringMotion, ComesToRestExactlyOnItsTarget) {
  for (const SpringConfig& config : {k_under, k_critical, k_over}) {
    SCOPED_TRACE("damping " + std::to_string(config.damping));
    SpringMotion motion{0, 0};
    int frames = 0;
    // Settling is tried before each advance, and on success it moves the value onto the target and
    // clears the velocity. The frame limit keeps a spring that never rests from hanging the test.
    // The over-damped one is slow, at about 240 frames.
    while (!motion.settle(config, 1, 0.001f) && frames < 1000) {
      motion.advance(config, 1, 1.0f / 60);
      ++frames;
    }
    EXPECT_LT(frames, 1000);
    EXPECT_EQ(motion.value, 1.0f);
    EXPECT_EQ(motion.velocity, 0.0f);
  }
}

// To rest, the distance must be within the threshold and the speed within the threshold times ω0,
// which is 10 here. A distance of 0.0005 passes at 0.001, but 0.01 does not.
TEST(SpringMotion, RestThresholds) {
  struct Case {
    SpringMotion motion;
    float threshold;
    bool rests;
    const char* why;
  };
  const Case cases[] = {
      {{0.9995f, 0}, 0.001f, true, "within the threshold and still"},
      {{0.9995f, 0.5f}, 0.001f, false, "too fast: 0.5 > 0.001 × 10"},
      {{0.9995f, 0.005f}, 0.001f, true, "slow enough: 0.005 ≤ 0.001 × 10"},
      {{0.99f, 0}, 0.001f, false, "too far"},
      {{1, 0}, 0, true, "a zero threshold: exactly on target and still"},
      {{0.9999f, 0}, 0, false, "a zero threshold: anywhere else"},
      {{1, 0}, -1, false, "a negative threshold never rests"},
      {{1, 0}, std::numeric_limits<float>::infinity(), false, "an infinite threshold never rests"},
      {{1, 0}, std::numeric_limits<float>::quiet_NaN(), false, "a NaN threshold never rests"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SpringMotion motion = c.motion;
    EXPECT_EQ(motion.settle(k_critical, 1, c.threshold), c.rests);
    // The tiny remaining error must be gone after a successful settle, so the equality here is
    // exact.
    if (c.rests) {
      EXPECT_EQ(motion.value, 1.0f);
      EXPECT_EQ(motion.velocity, 0.0f);
    }
  }
}

// Zero or negative stiffness, zero mass and NaN damping describe no usable spring. One advance
// then jumps to the target and drops the initial velocity of 3, so the motion still ends and
// settles.
TEST(SpringConfig, AConfigurationWithoutASpringLandsOnTheTarget) {
  for (const SpringConfig& config : {SpringConfig{0, 10, 1}, SpringConfig{100, 10, 0}, SpringConfig{-5, 1, 1},
                                     SpringConfig{100, std::numeric_limits<float>::quiet_NaN(), 1}}) {
    SpringMotion motion{0, 3};
    motion.advance(config, 1, 0.016f);
    EXPECT_EQ(motion.value, 1.0f);
    EXPECT_EQ(motion.velocity, 0.0f);
    EXPECT_TRUE(motion.settle(config, 1, 0.001f));
  }
}

}  // namespace
}  // namespace fendrel

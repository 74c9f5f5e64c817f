// Easing curves and timings: the CSS curves and steps, point lists and
// custom curves, the refused easings, the cubic helpers, and where a timed
// motion stands at a given time.
#include "fendrel_base/motion/easing.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/motion/timing.h"

namespace fendrel_base::motion {
namespace {

using namespace std::chrono_literals;

// Samples easings at chosen points, then passes times to Timing::sample, which turns delay,
// duration, count and direction into an iteration, a value, a phase and two flags. Easing
// factories that can refuse their input return a Result, and this helper unwraps it so that the
// tables can hold plain easings. A refusal throws with its message while a table is being built,
// before any of its rows is checked. The last test joins the two halves by giving a Timing an
// easing of its own.
Easing must(base::Result<Easing> easing) {
  if (!easing)
    throw std::runtime_error(easing.error().message);
  return std::move(*easing);
}

// Holds one easing from each way of making one, so a rule tested over this list covers curves,
// steps, points and custom functions alike.
std::vector<std::pair<std::string, Easing>> every_kind() {
  return {
      {"linear", Easing::linear()},
      {"ease", Easing::ease()},
      {"ease-in", Easing::ease_in()},
      {"ease-out", Easing::ease_out()},
      {"ease-in-out", Easing::ease_in_out()},
      {"cubic-bezier", Easing::cubic_bezier(0.34f, 1.56f, 0.64f, 1)},
      {"steps", must(Easing::steps(4, StepPosition::JumpEnd))},
      {"points", must(Easing::points({{0, 0}, {0.5f, 1}, {1, 0.5f}}))},
      {"custom", Easing::custom([](float t) { return t * t; })},
  };
}

TEST(EasingTest, ProgressOutsideTheUnitIsClampedFirst) {
  for (const auto& [name, easing] : every_kind()) {
    // The custom easing shows why the input is clamped and not the result: t * t would give 0.25
    // at -0.5 and 2.25 at 1.5, where the clamped input gives 0 and 1.
    EXPECT_EQ(easing.sample(-0.5f), easing.sample(0)) << name;
    EXPECT_EQ(easing.sample(1.5f), easing.sample(1)) << name;
    // NaN fails every ordered comparison and can slip through a clamp, so it is pinned to the
    // start of the curve.
    EXPECT_EQ(easing.sample(std::numeric_limits<float>::quiet_NaN()), easing.sample(0)) << name;
  }
}

TEST(EasingTest, CurvesAndSteps) {
  struct Case {
    const char* what;
    Easing easing;
    float at;
    float expected;
  };
  // Four steps with jump-end at 0.3 have passed one whole step, 1/4 = 0.25. Jump-start counts one
  // step more, so it gives 0.25 already at 0; jump-both spreads its jumps over five, 1/5 = 0.2;
  // jump-none divides by one less, so three steps at 0.5 give 1/2. Between points the value is
  // linear: 0.25 lies halfway from 0 to 0.5 and gives 0.5.
  const Case cases[] = {
      {"ease at 0", Easing::ease(), 0, 0},
      {"ease at 1", Easing::ease(), 1, 1},
      {"ease-in-out at the middle", Easing::ease_in_out(), 0.5f, 0.5f},
      {"ease at 0.25", Easing::ease(), 0.25f, 0.40851f},
      {"ease-in at 0.5", Easing::ease_in(), 0.5f, 0.31535f},
      {"ease-out at 0.5", Easing::ease_out(), 0.5f, 0.68465f},
      {"steps 4 jump-end at 0.3", must(Easing::steps(4, StepPosition::JumpEnd)), 0.3f, 0.25f},
      {"steps 4 jump-start at 0", must(Easing::steps(4, StepPosition::JumpStart)), 0, 0.25f},
      {"steps 4 jump-start at 1", must(Easing::steps(4, StepPosition::JumpStart)), 1, 1},
      {"steps 4 jump-both at 0", must(Easing::steps(4, StepPosition::JumpBoth)), 0, 0.2f},
      {"steps 4 jump-end at 1", must(Easing::steps(4, StepPosition::JumpEnd)), 1, 1},
      {"steps 3 jump-none at 0.5", must(Easing::steps(3, StepPosition::JumpNone)), 0.5f, 0.5f},
      {"steps 3 jump-none at 1", must(Easing::steps(3, StepPosition::JumpNone)), 1, 1},
      // 0.7 × 10 in floats is 7; in doubles the float 0.7 makes 6.99….
      {"steps 10 jump-end at 0.7", must(Easing::steps(10, StepPosition::JumpEnd)), 0.7f, 0.7f},
      // The later of two points with one x wins at that x.
      {"points at a shared x", must(Easing::points({{0, 0}, {0.5f, 1}, {0.5f, 0.2f}, {1, 1}})), 0.5f, 0.2f},
      {"points between two", must(Easing::points({{0, 0}, {0.5f, 1}, {1, 0}})), 0.25f, 0.5f},
      {"points before the first", must(Easing::points({{0.2f, 0.3f}, {1, 1}})), 0.1f, 0.3f},
      {"one point everywhere", must(Easing::points({{0.4f, 0.7f}})), 0.9f, 0.7f},
      {"points are not clamped", must(Easing::points({{0, 0}, {1, 2}})), 0.5f, 1},
      {"custom is not clamped", Easing::custom([](float t) { return t * 3; }), 0.5f, 1.5f},
  };
  // The tolerance allows for the curve values, which are written to five decimals.
  for (const Case& c : cases)
    EXPECT_NEAR(c.easing.sample(c.at), c.expected, 1e-4) << c.what;
}

TEST(EasingTest, AnOvershootingBezierNeverPassesOne) {
  // The control value 1.56 lifts the raw curve above 1 before it settles, so this curve needs a
  // cap at the top.
  const Easing back = Easing::cubic_bezier(0.34f, 1.56f, 0.64f, 1);
  float highest = 0;
  for (int i = 0; i <= 1000; ++i)
    highest = std::max(highest, back.sample(static_cast<float>(i) / 1000));
  EXPECT_LE(highest, 1.0f);
  // At 0.6 the curve is in its overshoot, so exactly 1 shows the cap at work and not just a value
  // close to it.
  EXPECT_EQ(back.sample(0.6f), 1.0f);
  // The framework's element animations take the same curve.
  EXPECT_EQ(back.function()(0.3f), back.sample(0.3f));
  // These are the control points of ease, so the free function and the class must agree exactly.
  EXPECT_EQ(cubic_bezier(0.25f, 0.1f, 0.25f, 1)(0.25f), Easing::ease().sample(0.25f));
}

TEST(EasingTest, EasingsThatWouldDivideByZeroAreRefused) {
  struct Case {
    const char* what;
    base::Result<Easing> easing;
    const char* message;
  };
  // Jump-none divides by the number of steps less one, so a single step is refused there although
  // the other positions accept it.
  const Case cases[] = {
      {"no steps", Easing::steps(0, StepPosition::JumpEnd), "a stepped easing needs at least one step"},
      {"no steps at the start", Easing::steps(0, StepPosition::JumpStart), "a stepped easing needs at least one step"},
      {"one step jumping at neither end", Easing::steps(1, StepPosition::JumpNone),
       "a stepped easing that jumps at neither end needs at least two steps"},
      {"no points", Easing::points({}), "an easing by points needs at least one point"},
  };
  for (const Case& c : cases) {
    // Stops the test here if an easing was accepted, so that error() is not read from a result
    // that holds none.
    ASSERT_FALSE(c.easing) << c.what;
    EXPECT_EQ(c.easing.error().message, c.message) << c.what;
  }
  // These are the smallest accepted counts, one above the refused ones.
  EXPECT_TRUE(Easing::steps(1, StepPosition::JumpEnd));
  EXPECT_TRUE(Easing::steps(2, StepPosition::JumpNone));
}

TEST(EasingTest, TheCubicHelpers) {
  struct Case {
    float at;
    float out;
    float in_out;
  };
  // At 0.25 ease-out is 1 - 0.75³ = 0.578125 and ease-in-out is 4 × 0.25³ = 0.0625. The inputs -1
  // and 2 give the values at the ends.
  const Case cases[] = {
      {0, 0, 0}, {0.25f, 0.578125f, 0.0625f}, {0.5f, 0.875f, 0.5f}, {1, 1, 1}, {-1, 0, 0}, {2, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ease_out_cubic(c.at), c.out) << c.at;
    EXPECT_FLOAT_EQ(ease_in_out_cubic(c.at), c.in_out) << c.at;
  }
  // Unlike Easing::sample, which treats NaN as the start, this helper passes it on.
  EXPECT_TRUE(std::isnan(ease_out_cubic(std::numeric_limits<float>::quiet_NaN())));
  for (int i = 1; i <= 100; ++i)
    EXPECT_GE(ease_out_cubic(i / 100.0f), ease_out_cubic((i - 1) / 100.0f));
}

TEST(TimingTest, WhereAMotionStands) {
  struct Case {
    const char* what;
    Timing timing;
    fendrel::Duration at;
    TimingSample expected;
  };
  // The easing is left at its default, and the rows expect the value to follow time evenly: 250ms
  // of 1s gives 0.25.
  auto timing = [](MotionDelay delay, std::uint64_t count, fendrel::Duration duration, PlaybackDirection direction,
                   bool infinite = false) {
    Timing t;
    t.delay = delay;
    t.count = count;
    t.duration = duration;
    t.direction = direction;
    t.infinite = infinite;
    return t;
  };
  using P = PlaybackDirection;
  using Ph = TimingPhase;
  const MotionDelay none{};
  // At 1250ms with a duration of 1s, iteration 1 is a quarter done, and an alternating motion runs
  // it backwards, giving 0.75. Once over, the last iteration decides the value: of three
  // alternating ones, index 2 runs forwards and ends at 1; of two, index 1 runs backwards and ends
  // at 0. In the longest motion, delay and time together would exceed the largest duration, so the
  // elapsed time stops at that maximum.
  const Case cases[] = {
      {"inside a positive delay", timing(MotionDelay::positive(100ms), 1, 1s, P::Normal), 50ms,
       {0, 0, Ph::Before, false, false}},
      {"inside a positive delay, reversed", timing(MotionDelay::positive(100ms), 1, 1s, P::Reverse), 50ms,
       {0, 1, Ph::Before, false, false}},
      {"after the delay", timing(MotionDelay::positive(100ms), 1, 1s, P::Normal), 350ms,
       {0, 0.25f, Ph::Active, true, false}},
      {"a negative delay starts part way", timing(MotionDelay::negative(250ms), 1, 1s, P::Normal), 0ms,
       {0, 0.25f, Ph::Active, true, false}},
      {"a negative delay longer than the motion", timing(MotionDelay::negative(5s), 2, 1s, P::Normal), 0ms,
       {1, 1, Ph::After, false, true}},
      {"second iteration", timing(none, 3, 1s, P::Normal), 1250ms, {1, 0.25f, Ph::Active, true, false}},
      {"reversed", timing(none, 1, 1s, P::Reverse), 250ms, {0, 0.75f, Ph::Active, true, false}},
      {"alternate, odd iteration", timing(none, 3, 1s, P::Alternate), 1250ms, {1, 0.75f, Ph::Active, true, false}},
      {"alternate-reverse, even iteration", timing(none, 3, 1s, P::AlternateReverse), 250ms,
       {0, 0.75f, Ph::Active, true, false}},
      {"alternate, 3 iterations, over", timing(none, 3, 1s, P::Alternate), 10s, {2, 1, Ph::After, false, true}},
      {"alternate, 2 iterations, over", timing(none, 2, 1s, P::Alternate), 10s, {1, 0, Ph::After, false, true}},
      {"alternate-reverse, 2 iterations, over", timing(none, 2, 1s, P::AlternateReverse), 10s,
       {1, 1, Ph::After, false, true}},
      {"exactly at the end", timing(none, 1, 1s, P::Normal), 1s, {0, 1, Ph::After, false, true}},
      {"zero duration", timing(none, 3, 0s, P::Normal), 0ms, {2, 1, Ph::After, false, true}},
      {"zero duration, infinite", timing(none, 3, 0s, P::Normal, true), 0ms, {0, 1, Ph::After, false, true}},
      {"no iterations", timing(none, 0, 1s, P::Reverse), 0ms, {0, 0, Ph::After, false, true}},
      {"infinite keeps going", timing(none, 1, 1s, P::Normal, true), 1000s + 500ms,
       {1000, 0.5f, Ph::Active, true, false}},
      {"a clock that went back", timing(none, 1, 1s, P::Normal), -5s, {0, 0, Ph::Active, true, false}},
      {"the longest motion", timing(MotionDelay::negative(fendrel::Duration::max()), 1, 1ns, P::Normal, true),
       fendrel::Duration::max(), {static_cast<std::uint64_t>(fendrel::Duration::max().count()), 0, Ph::Active, true,
                                  false}},
  };
  for (const Case& c : cases) {
    const TimingSample got = c.timing.sample(c.at);
    EXPECT_EQ(got.iteration, c.expected.iteration) << c.what;
    // The value is compared with a tolerance because it is a float worked out from durations;
    // iteration, phase and flags must match exactly.
    EXPECT_NEAR(got.value, c.expected.value, 1e-6) << c.what;
    EXPECT_EQ(got.phase, c.expected.phase) << c.what;
    EXPECT_EQ(got.running, c.expected.running) << c.what;
    EXPECT_EQ(got.finished, c.expected.finished) << c.what;
  }
}

TEST(TimingTest, TheEasingShapesTheProgress) {
  Timing t;
  t.duration = 1s;
  t.easing = must(Easing::steps(4, StepPosition::JumpEnd));
  // 300ms of 1s is a progress of 0.3, which has passed one of four steps. Without the easing the
  // value would be 0.3.
  EXPECT_EQ(t.sample(300ms).value, 0.25f);
  t.easing = Easing::ease_out();
  EXPECT_NEAR(t.sample(500ms).value, 0.68465f, 1e-4);
}

}  // namespace
}  // namespace fendrel_base::motion

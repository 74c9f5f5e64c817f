// Springs and timed transitions in a window on the test platform's virtual
// clock: a view asks for the value to draw each frame, and the tests follow
// the values it drew and whether it asked for another frame.
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_base/motion/effects.h"
#include "fendrel_base/motion/spring.h"
#include "fendrel_base/motion/transition.h"

namespace fendrel_base::motion {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;

// Default step of the clock in the loops. Tests that check an exact value pass their own duration
// to step() instead.
constexpr Duration k_frame = 16ms;

// What the view asks for and what it drew.
struct Motion {
  // Tests write these settings between frames, and the view reads them through the shared pointer
  // when it next draws, so a change shows only after a frame.
  float target = 0;
  bool use_transition = false;
  SpringMotion spring = {};
  Transition transition = {};
  std::vector<float> drawn = {};
  // Filled in transition mode only, so back() may be read only when use_transition is set.
  std::vector<TransitionStatus> statuses = {};
};

// Draws once while being constructed, so last() has a value straight away and that first draw is
// the first call for the key. Later changes of the target start from there.
struct MotionWindow {
  explicit MotionWindow(std::shared_ptr<Motion> motion)
      : motion(motion),
        window(
            [motion](Window& window, App& app) {
              // The key stays the same in every draw. It is how a call finds what the previous
              // frame kept, so a changing key would turn each draw into a first call.
              const MotionKey key(ElementId("box"), SharedString::from_static("x"));
              if (motion->use_transition) {
                auto [value, status] = transition_with_status(key, motion->transition, window, app, motion->target);
                motion->drawn.push_back(value);
                motion->statuses.push_back(status);
              } else {
                motion->drawn.push_back(spring(key, motion->spring, window, app, motion->target));
              }
              return into_any_element(div());
            },
            {px(100), px(100)}, false) {}

  // Moves the clock one frame and draws; whether the frame before asked for it.
  bool step(Duration by = k_frame) {
    // The count is read before the draw and compared after it, so only a request made in between
    // makes the result true.
    const std::size_t before = window.window().scheduled_frames();
    window.cx.advance_clock(by);
    window.frame();
    return window.window().scheduled_frames() > before;
  }
  // Draws without moving the clock, so the motion stays where it is in time, but one more value is
  // still added to drawn.
  bool asks_for_frames() {
    const std::size_t before = window.window().scheduled_frames();
    window.frame();
    return window.window().scheduled_frames() > before;
  }
  float last() const { return motion->drawn.back(); }

  // The view holds its own copy of this pointer, so the test and the view work on the same Motion.
  std::shared_ptr<Motion> motion;
  PointerWindow window;
};

TEST(SpringTest, TheFirstCallRestsAtItsTarget) {
  auto motion = std::make_shared<Motion>(Motion{.target = 42});
  MotionWindow w(motion);
  EXPECT_EQ(w.last(), 42);
  EXPECT_FALSE(w.asks_for_frames());
}

TEST(SpringTest, ACriticallyDampedSpringArrivesWithoutPassingAndStopsAskingForFrames) {
  auto motion = std::make_shared<Motion>();
  MotionWindow w(motion);
  motion->target = 100;
  // Lets the spring see the new target before the clock moves, so that the run starts at this
  // time.
  w.window.frame();
  int frames = 0;
  // A pass draws twice, once to ask and once 16 ms later. Under 200 passes means at rest within
  // 200 × 16 ms = 3.2 s of virtual time, and the cap of 1000 ends the loop if the spring never
  // rests.
  while (w.asks_for_frames() && frames < 1000) {
    w.step();
    ++frames;
  }
  EXPECT_LT(frames, 200);
  for (float value : motion->drawn)
    EXPECT_LE(value, 100.0f);
  // A damped spring only creeps towards its target, so an exact 100 shows that it is set onto the
  // target once it rests.
  EXPECT_EQ(w.last(), 100);
  // Values rose on the way.
  EXPECT_GT(motion->drawn[motion->drawn.size() / 2], 50.0f);
  EXPECT_FALSE(w.step());
}

TEST(SpringTest, ANewTargetKeepsTheVelocity) {
  auto motion = std::make_shared<Motion>();
  MotionWindow w(motion);
  motion->target = 100;
  w.window.frame();
  for (int i = 0; i < 5; ++i)
    w.step();
  // 5 × 16 ms = 80 ms into the climb, the spring is still rising. Had the turn dropped its
  // velocity, the next value would be lower than this one.
  const float before = w.last();
  // Turned back mid-way, the spring still moves on up for a while.
  motion->target = 0;
  w.step();
  EXPECT_GT(w.last(), before);
}

TEST(SpringTest, ReducedMotionDisabledSettingsAndAZeroPeriodSnap) {
  struct Case {
    const char* what;
    bool reduced;
    SpringMotion settings;
  };
  SpringMotion disabled;
  disabled.enabled = false;
  SpringMotion still;
  still.period = Duration::zero();
  // Each case turns on one cause alone, so the snap can come from nothing else.
  const Case cases[] = {{"reduced motion", true, {}}, {"disabled", false, disabled}, {"zero period", false, still}};
  for (const Case& c : cases) {
    auto motion = std::make_shared<Motion>(Motion{.spring = c.settings});
    MotionWindow w(motion);
    // Set after the first draw at 0, so the move to 100 is a real change of target and would
    // animate otherwise.
    w.window.set_reduced_motion(c.reduced);
    motion->target = 100;
    w.window.frame();
    EXPECT_EQ(w.last(), 100) << c.what;
    EXPECT_FALSE(w.asks_for_frames()) << c.what;
  }
}

TEST(SpringTest, AToleranceThatCouldNeverRestStillRests) {
  // No distance is below −1 and every comparison with NaN is false, so a plain distance check
  // against either would never report rest, while infinity would accept any distance. The spring
  // must still end on exactly 10.
  for (float epsilon : {-1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    SpringMotion settings;
    settings.rest_epsilon = epsilon;
    auto motion = std::make_shared<Motion>(Motion{.spring = settings});
    MotionWindow w(motion);
    motion->target = 10;
    w.window.frame();
    int frames = 0;
    while (w.asks_for_frames() && frames < 1000) {
      w.step();
      ++frames;
    }
    EXPECT_LT(frames, 1000) << epsilon;
    EXPECT_EQ(w.last(), 10) << epsilon;
  }
}

TEST(SpringTest, ATargetThatIsNotANumberAnimatesNothing) {
  auto motion = std::make_shared<Motion>(Motion{.target = 5});
  MotionWindow w(motion);
  motion->target = std::numeric_limits<float>::quiet_NaN();
  w.window.frame();
  EXPECT_TRUE(std::isnan(w.last()));
  EXPECT_FALSE(w.asks_for_frames());
  // The frame without a number kept no state: the next target is a first
  // call again, at rest where it asks to be.
  motion->target = 7;
  w.window.frame();
  // A spring that had kept its 5 would start moving from there and would not draw 7 in this frame.
  EXPECT_EQ(w.last(), 7);
  EXPECT_FALSE(w.asks_for_frames());
}

// Leaves the easing at the default of Transition. The expected values below count on even
// progress, such as 120 of 300 ms giving 0.4.
Transition linear(Duration duration, MotionDelay delay = {}) {
  Transition t;
  t.duration = duration;
  t.delay = delay;
  return t;
}

TEST(TransitionTest, TheFirstCallIsIdleAtItsTarget) {
  auto motion = std::make_shared<Motion>(Motion{.target = 3, .use_transition = true, .transition = linear(300ms)});
  MotionWindow w(motion);
  EXPECT_EQ(w.last(), 3);
  EXPECT_EQ(motion->statuses.back(), TransitionStatus::Idle);
  EXPECT_FALSE(w.asks_for_frames());
}

TEST(TransitionTest, SentBackWhereItStartedItRunsBackInTheShareCovered) {
  auto motion = std::make_shared<Motion>(Motion{.use_transition = true, .transition = linear(300ms)});
  MotionWindow w(motion);
  motion->target = 1;
  // Starts the run at the present time. Without this frame the draw after the 120 ms would be the
  // first to see the target, and the run would only begin there.
  w.window.frame();
  EXPECT_EQ(motion->statuses.back(), TransitionStatus::Running);
  w.step(120ms);
  EXPECT_NEAR(w.last(), 0.4f, 1e-4);
  // Back to 0, where the run started: 0.4 of the way back in 120 ms.
  motion->target = 0;
  w.window.frame();
  w.step(60ms);
  // The way back takes 0.4 × 300 = 120 ms, so 60 ms leave half of 0.4. A run back over the full
  // 300 ms would still be at 0.32.
  EXPECT_NEAR(w.last(), 0.2f, 1e-4);
  EXPECT_EQ(motion->statuses.back(), TransitionStatus::Running);
  w.step(60ms);
  EXPECT_NEAR(w.last(), 0.0f, 1e-4);
  EXPECT_EQ(motion->statuses.back(), TransitionStatus::Finished);
  // Finished persists until the target changes.
  w.step(1s);
  EXPECT_EQ(motion->statuses.back(), TransitionStatus::Finished);
  EXPECT_FALSE(w.asks_for_frames());
}

TEST(TransitionTest, ReversingAgainRunsTheFullDuration) {
  auto motion = std::make_shared<Motion>(Motion{.use_transition = true, .transition = linear(300ms)});
  MotionWindow w(motion);
  motion->target = 1;
  w.window.frame();
  w.step(120ms);
  motion->target = 0;
  w.window.frame();
  w.step(60ms);
  // Towards 1 again, which is not where the run back started: 300 ms.
  motion->target = 1;
  w.window.frame();
  w.step(150ms);
  // The new run starts at 0.2 and has 0.8 to go. Half of its 300 ms gives 0.2 + 0.4 = 0.6.
  EXPECT_NEAR(w.last(), 0.2f + 0.8f * 0.5f, 1e-4);
  w.step(150ms);
  EXPECT_NEAR(w.last(), 1.0f, 1e-4);
}

TEST(TransitionTest, DelaysHoldOrSkipAhead) {
  auto motion = std::make_shared<Motion>(
      Motion{.use_transition = true, .transition = linear(200ms, MotionDelay::positive(100ms))});
  MotionWindow w(motion);
  motion->target = 1;
  w.window.frame();
  EXPECT_EQ(motion->statuses.back(), TransitionStatus::Delayed);
  EXPECT_EQ(w.last(), 0);
  w.step(90ms);
  EXPECT_EQ(motion->statuses.back(), TransitionStatus::Delayed);
  // A held transition must go on asking for frames, or nothing would draw the moment its delay
  // ends.
  EXPECT_TRUE(w.asks_for_frames());
  w.step(110ms);
  EXPECT_EQ(motion->statuses.back(), TransitionStatus::Running);
  // 90 + 110 = 200 ms have passed. Less the delay of 100 ms, that is half of the 200 ms run.
  EXPECT_NEAR(w.last(), 0.5f, 1e-4);

  auto ahead = std::make_shared<Motion>(
      Motion{.use_transition = true, .transition = linear(200ms, MotionDelay::negative(50ms))});
  MotionWindow v(ahead);
  ahead->target = 1;
  v.window.frame();
  // The clock has not moved since the target changed: a negative delay of 50 ms starts the run 50
  // / 200 = 0.25 of the way in.
  EXPECT_NEAR(v.last(), 0.25f, 1e-4);
  EXPECT_EQ(ahead->statuses.back(), TransitionStatus::Running);
}

TEST(TransitionTest, ReducedMotionAndAZeroDurationSnap) {
  for (bool reduced : {true, false}) {
    auto motion = std::make_shared<Motion>(
        Motion{.use_transition = true, .transition = linear(reduced ? 300ms : Duration::zero())});
    MotionWindow w(motion);
    w.window.set_reduced_motion(reduced);
    motion->target = 1;
    w.window.frame();
    EXPECT_EQ(w.last(), 1) << reduced;
    // A snap still counts as a completed change, so the status is Finished and not the Idle of a
    // first call.
    EXPECT_EQ(motion->statuses.back(), TransitionStatus::Finished) << reduced;
    EXPECT_FALSE(w.asks_for_frames()) << reduced;
  }
}

}  // namespace
}  // namespace fendrel_base::motion

namespace fendrel_base::motion {
namespace {

// A 20 × 20 box at (10, 10) entering: slid in from 12 px to the left and
// faded in over 200 ms.
struct EnterWindow {
  explicit EnterWindow(bool reduced, std::size_t extra_effects = 0)
      : window(
            [extra_effects](Window&, App&) {
              // The easing returns its input, so the progress equals the share of the 200 ms that
              // has passed.
              EffectTransition enter = EffectTransition(200ms, [](float t) { return t; })
                                           .effect({TransitionEffect::Kind::OffsetLeft, -12, 0})
                                           .effect({TransitionEffect::Kind::Opacity, 0, 1});
              // More effects spill to the heap and still apply in order; the
              // last one on a property wins.
              for (std::size_t i = 0; i < extra_effects; ++i) {
                // The end widths are 30, 31, 32 and so on, so the drawn width tells which effect
                // was applied last.
                EffectTransition more = std::move(enter).effect(
                    {TransitionEffect::Kind::Width, 5.0f * static_cast<float>(i), 30.0f + static_cast<float>(i)});
                enter = std::move(more);
              }
              Div box = div()
                            .position(Position::Relative)
                            .size(Size<Length>{Length(px(20)), Length(px(20))})
                            .background(Fill(Hsla{0.6f, 1, 0.5f, 1}));
              return into_any_element(
                  div().padding(DefiniteLength(px(10))).child(std::move(enter).apply(std::move(box), "enter")));
            },
            {px(100), px(100)}, false) {
    if (reduced) {
      // The window has already drawn once by now. The clock stays still for the frame that
      // follows, so only the setting can bring the box to its end.
      window.cx.update([](App& app) { app.set_reduced_motion(true); });
      window.frame();
    }
  }
  // The box's quad: its left edge, width and alpha.
  std::tuple<float, float, float> box() {
    // The box is found by its hue of 0.6. Without such a quad the edge and width are NaN, which
    // equal no expected number, and the alpha is 0.
    for (const Quad& quad : window.scene().quads())
      if (quad.background.solid.h > 0.5f)
        return {quad.bounds.origin.x.value(), quad.bounds.size.width.value(), quad.background.solid.a};
    return {NAN, NAN, 0};
  }
  PointerWindow window;
};

TEST(EffectTransitionTest, AnEnterEffectSlidesAndFadesInOverItsDuration) {
  EnterWindow w(false);
  auto [x0, width0, alpha0] = w.box();
  // A fully clear box may leave no quad at all. box() gives alpha 0 for that too, so both outcomes
  // pass.
  EXPECT_FLOAT_EQ(alpha0, 0);
  if (alpha0 > 0) {
    EXPECT_FLOAT_EQ(x0, -2);
  }
  w.window.cx.advance_clock(100ms);
  w.window.frame();
  auto [x1, width1, alpha1] = w.box();
  // The padding puts the box at 10, and half of the −12 offset remains: 10 − 6 = 4.
  EXPECT_NEAR(x1, 4, 0.5f);
  EXPECT_NEAR(alpha1, 0.5f, 0.02f);
  w.window.cx.advance_clock(100ms);
  w.window.frame();
  // Well past the 200 ms, the values must hold at their ends and not run on.
  w.window.cx.advance_clock(1s);
  w.window.frame();
  auto [x2, width2, alpha2] = w.box();
  EXPECT_FLOAT_EQ(x2, 10);
  EXPECT_FLOAT_EQ(alpha2, 1);
  EXPECT_FLOAT_EQ(width2, 20);
}

TEST(EffectTransitionTest, UnderReducedMotionTheFirstFrameShowsTheEnd) {
  EnterWindow w(true);
  auto [x, width, alpha] = w.box();
  EXPECT_FLOAT_EQ(x, 10);
  EXPECT_FLOAT_EQ(alpha, 1);
}

TEST(EffectTransitionTest, EffectsPastTheSecondSpillAndStillApplyInOrder) {
  EffectList list;
  // Each effect carries its index as its from value, so the order of the visit can be read back.
  for (int i = 0; i < 5; ++i)
    list.push_back({TransitionEffect::Kind::Height, static_cast<float>(i), 0});
  std::vector<float> seen;
  list.for_each([&](const TransitionEffect& effect) { seen.push_back(effect.from); });
  EXPECT_EQ(seen, (std::vector<float>{0, 1, 2, 3, 4}));

  EnterWindow w(true, 3);
  auto [x, width, alpha] = w.box();
  // Three extra effects end at 30, 31 and 32, and the last wins. The left edge of 10 shows that
  // the offset from the start of the list still applies.
  EXPECT_FLOAT_EQ(width, 32);
  EXPECT_FLOAT_EQ(x, 10);
}

}  // namespace
}  // namespace fendrel_base::motion

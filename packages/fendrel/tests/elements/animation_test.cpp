// Animations and springs on the virtual clock: progress and frames of
// one-shot, repeating, listed and synced animations, the frame-rate cap and
// its one timer, reduced motion, zero durations; the spring's step, its
// modes and its rest.
#include "fendrel/elements/animation.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using testing::open_view;
using testing::size_of;
using testing::test_window;

// One call of the animator: which animation of the list was running and the progress it was
// handed. The progress is taken after easing, so with a curved easing it differs from the plain
// share of time elapsed.
struct ShownFrame {
  std::size_t index;
  float progress;
};

// Shared between a test and the view its window owns: the test puts the animations in before the
// first render, the animator appends to `shown`, and the test reads it back without reaching into
// the window.
struct Record {
  std::vector<Animation> animations;
  std::vector<ShownFrame> shown;
};

struct AnimatedView {
  std::shared_ptr<Record> record;

  AnimationElement<Div> render(Window&, Context<AnimatedView>&) {
    // The element carries a fixed id, so each render finds the animation state left by the
    // previous one. Without a stable id the start time could not carry over from frame to frame.
    return with_animations(div().size(size_of(30, 20)).background(Fill(Hsla{0, 1, 0.5f, 1})),
                           ElementId::name(SharedString("pulse")), record->animations,
                           [record = record](Div element, std::size_t index, float progress) {
                             // One entry per drawn frame, so the size of `shown` doubles as the
                             // count of renders. Tests use that to tell whether an animation asked
                             // to be drawn again.
                             record->shown.push_back({index, progress});
                             return element;
                           });
  }
};

class Animated : public ::testing::Test {
 protected:
  // Opens the window; its first frame is the animation's start.
  void open(std::vector<Animation> animations) {
    // The record must be filled before the window opens, because the first render already reads
    // `animations` from it.
    record->animations = std::move(animations);
    handle = open_view<AnimatedView>(cx, [&](Context<AnimatedView>&) { return AnimatedView{record}; });
    frame();
  }
  // A frame request, and then whatever it spawned runs until it waits.
  void frame() {
    test_window(cx, handle).simulate_request_frame();
    cx.run_until_parked();
  }
  // The order matters: the clock moves first, then tasks whose timers came due run and can mark
  // the view as changed, and the frame request comes last so it can draw that change. A frame
  // requested before the tasks ran would miss it.
  void later(Duration duration) {
    cx.advance_clock(duration);
    cx.run_until_parked();
    frame();
  }
  std::size_t renders() const { return record->shown.size(); }
  // Needs at least one render, which `open` provides by drawing the first frame.
  const ShownFrame& last() const { return record->shown.back(); }
  // Whether the last frame asked for another: one more frame request with no
  // time passing renders again only then.
  bool asked_for_a_frame() {
    // The probe is itself a frame request, so a true answer adds an entry to `shown`. Tests that
    // count renders take their baseline with that in mind.
    const std::size_t before = renders();
    frame();
    return renders() > before;
  }

  testing::TestAppContext cx;
  std::shared_ptr<Record> record = std::make_shared<Record>();
  AnyWindowHandle handle;
};

TEST_F(Animated, AOneShotRunsThroughAndStops) {
  open({Animation(300ms)});
  EXPECT_FLOAT_EQ(last().progress, 0.0f);
  // 150 ms of 300 ms gives 0.5. The next frame comes at 400 ms, past the end, and the progress is
  // held at 1 instead of running to 1.33.
  later(150ms);
  EXPECT_FLOAT_EQ(last().progress, 0.5f);
  later(250ms);
  EXPECT_FLOAT_EQ(last().progress, 1.0f);
  EXPECT_FALSE(asked_for_a_frame());
  later(1s);
  // The three renders are those at 0, 150 and 400 ms. The frame that reported 1 asked for no
  // successor, so neither the probe nor the frame a second later reached the animator.
  EXPECT_EQ(renders(), 3u) << "nothing renders the view any more";
}

TEST_F(Animated, ARepeatingAnimationWrapsAndKeepsAsking) {
  open({Animation(1s).repeat()});
  // 2250 ms is two and a quarter rounds of one second; the whole rounds are dropped and 0.25 is
  // left.
  later(2250ms);
  EXPECT_FLOAT_EQ(last().progress, 0.25f);
  EXPECT_TRUE(asked_for_a_frame());
}

TEST_F(Animated, ListedAnimationsRunOneAfterAnother) {
  open({Animation(100ms), Animation(200ms)});
  // The first animation lasts 100 ms, so this frame is 50 ms late. It still reports the first
  // animation, at its end, before the list moves on; the second is not entered in the same frame.
  later(150ms);
  EXPECT_EQ(last().index, 0u);
  EXPECT_FLOAT_EQ(last().progress, 1.0f);
  // The second animation starts at the 150 ms frame, so 50 ms of its 200 ms give 0.25. Had the 50
  // ms overshoot been carried over, the result would be 100 / 200 = 0.5.
  later(50ms);
  EXPECT_EQ(last().index, 1u);
  EXPECT_FLOAT_EQ(last().progress, 0.25f) << "timed from the frame that ended the first";
  later(300ms);
  EXPECT_EQ(last().index, 1u);
  EXPECT_FLOAT_EQ(last().progress, 1.0f);
  EXPECT_FALSE(asked_for_a_frame());
}

TEST_F(Animated, TheEasingShapesTheProgress) {
  open({Animation(400ms).with_easing(&easing::ease_in_out)});
  // A quarter of the time gives 0.125, which is 2 · 0.25², and three quarters give 0.875, its
  // mirror image. Both points differ from linear progress, so an easing that was ignored would
  // show.
  later(100ms);
  EXPECT_FLOAT_EQ(last().progress, 0.125f);
  later(200ms);
  EXPECT_FLOAT_EQ(last().progress, 0.875f);
}

TEST_F(Animated, ReducedMotionShowsAStillPictureAndAsksForNoFrames) {
  // An easing that does not map 0 to 0 and 1 to 1 tells the eased ends apart from raw ones: the
  // start becomes 0.25 and the end 0.75. The cases below thus show that the still picture is eased
  // too, with a one-shot held at its end and a repeating animation at its start.
  const EasingFunction shifted = [](float t) { return t * 0.5f + 0.25f; };
  struct Case {
    const char* name;
    Animation animation;
    float progress;
  };
  const Case cases[] = {
      {"one-shot", Animation(300ms).with_easing(shifted), 0.75f},
      {"repeating", Animation(300ms).repeat().with_easing(shifted), 0.25f},
      {"capped", Animation(300ms).repeat().with_frame_rate(60).with_easing(shifted), 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a context of its own, so render counts and pending timers start from nothing.
    // Reduced motion is switched on before the window opens, since the first render must already
    // see it.
    testing::TestAppContext context;
    auto shown = std::make_shared<Record>();
    shown->animations = {c.animation};
    context.update([](App& app) { app.set_reduced_motion(true); });
    const AnyWindowHandle window =
        open_view<AnimatedView>(context, [&](Context<AnimatedView>&) { return AnimatedView{shown}; });
    test_window(context, window).simulate_request_frame();
    ASSERT_EQ(shown->shown.size(), 1u);
    EXPECT_FLOAT_EQ(shown->shown.back().progress, c.progress);
    // This matters most for the capped case, which would otherwise have armed its frame timer
    // during the first render.
    EXPECT_EQ(context.dispatcher()->pending_timer_count(), 0u);
    context.advance_clock(100ms);
    test_window(context, window).simulate_request_frame();
    EXPECT_EQ(shown->shown.size(), 1u);
  }
}

TEST_F(Animated, ACapKeepsOneTimerPendingAndNotifiesOncePerTick) {
  open({Animation(1s).repeat().with_frame_rate(60)});
  // Under a cap the next render is driven by a timer and not by a display frame: one timer is
  // pending, and an extra frame request draws nothing.
  EXPECT_EQ(cx.dispatcher()->pending_timer_count(), 1u);
  EXPECT_FALSE(asked_for_a_frame()) << "no display frame is asked for";
  // The view renders for other reasons meanwhile: still one timer.
  for (int i = 0; i < 3; ++i) {
    // `must_render` forces a render although nothing changed. Each such render passes through the
    // code that arms the timer, so a second timer would appear here if an already pending one were
    // not noticed.
    test_window(cx, handle).simulate_request_frame({.must_present = false, .must_render = true});
    cx.run_until_parked();
    EXPECT_EQ(cx.dispatcher()->pending_timer_count(), 1u);
  }
  // Taken after the forced renders above, so that the comparison counts just what the timer
  // causes.
  const std::size_t before = renders();
  cx.advance_clock(16ms);
  cx.run_until_parked();
  frame();
  EXPECT_EQ(renders(), before) << "a 60 fps timer waits about 16.7 ms";
  // 17 ms in total now exceeds the 16.67 ms interval. The timer's task marks the view as changed,
  // the frame request draws it once, and that render arms the following timer.
  cx.advance_clock(1ms);
  cx.run_until_parked();
  frame();
  EXPECT_EQ(renders(), before + 1);
  EXPECT_EQ(cx.dispatcher()->pending_timer_count(), 1u) << "the render armed the next timer";
  EXPECT_FALSE(asked_for_a_frame());
  // The last timer runs out with no frame drawn after it: nothing is left.
  cx.advance_clock(20ms);
  cx.run_until_parked();
  EXPECT_EQ(cx.dispatcher()->pending_timer_count(), 0u);
}

// A view that shows a capped animation until told not to, counting its
// renders.
struct TimerShown {
  bool animated = true;
  int renders = 0;
};
// Drops the animated wrapper from its tree when `animated` is cleared, which is how an element and
// its state go away while the window stays.
struct SometimesAnimatedView {
  std::shared_ptr<TimerShown> shown;
  AnyElement render(Window&, Context<SometimesAnimatedView>&) {
    ++shown->renders;
    Div box = div().size(size_of(30, 20));
    if (!shown->animated)
      return into_any_element(std::move(box));
    // The same id in every animated render lets the pending timer be found again in the element's
    // state.
    return into_any_element(with_animations(std::move(box), ElementId::name(SharedString("pulse")),
                                            {Animation(1s).repeat().with_frame_rate(60)},
                                            [](Div element, std::size_t, float) { return element; }));
  }
};

// The frame timer lives with the element's state: once the element is no
// longer drawn, or its window closes, the timer goes with it, renders
// nothing more and logs nothing. (A timer left running by itself would keep
// the executor that runs it, and the application, alive for ever.)
TEST(AnimationFrameTimer, GoesWithItsElement) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "the window closed" : "the element no longer drawn");
    testing::TestAppContext cx;
    auto shown = std::make_shared<TimerShown>();
    const AnyWindowHandle handle =
        open_view<SometimesAnimatedView>(cx, [&](Context<SometimesAnimatedView>&) { return SometimesAnimatedView{shown}; });
    test_window(cx, handle).simulate_request_frame();
    cx.run_until_parked();
    ASSERT_EQ(cx.dispatcher()->pending_timer_count(), 1u);
    shown->animated = false;
    // Clearing the flag changes nothing by itself, so a render is forced. That frame is drawn
    // without the animated element, and the state holding the timer is not carried into it.
    test_window(cx, handle).simulate_request_frame({.must_present = false, .must_render = true});
    if (close)
      test_window(cx, handle).simulate_close();
    cx.run_until_parked();
    // Read after the forced render, which has raised the count itself, so only later renders could
    // make a difference.
    const int renders = shown->renders;
    // 17 ms is just past the 60 fps interval, enough for a timer that had survived to fire and be
    // noticed.
    cx.advance_clock(17ms);
    cx.run_until_parked();
    if (!close) {
      test_window(cx, handle).simulate_request_frame();
      EXPECT_EQ(shown->renders, renders) << "nothing asked the view to render again";
    }
    EXPECT_TRUE(cx.logs().messages(LogLevel::Error, "fendrel::window").empty());
    EXPECT_TRUE(cx.logs().messages(LogLevel::Error, "fendrel::app").empty());
  }
}

TEST_F(Animated, AnInvalidCapMeansNoCap) {
  // None of these has a usable interval: one over zero is infinite, a negative rate gives a
  // negative wait, NaN stays NaN, and an infinite rate gives a wait of zero. They are treated as
  // uncapped, so the animation below uses display frames and arms no timer.
  for (float cap : {0.0f, -30.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    Animation animation = Animation(1s).with_frame_rate(cap);
    EXPECT_FALSE(animation.has_frame_rate_cap()) << cap;
  }
  open({Animation(1s).repeat().with_frame_rate(0)});
  EXPECT_EQ(cx.dispatcher()->pending_timer_count(), 0u);
  EXPECT_TRUE(asked_for_a_frame());
}

TEST_F(Animated, AZeroDurationOneShotIsFinishedAtOnce) {
  // With no length there is no share of time to compute: zero over zero would be NaN. The first
  // frame reports the end and asks for nothing more.
  open({Animation(Duration::zero())});
  EXPECT_FLOAT_EQ(last().progress, 1.0f);
  EXPECT_FALSE(asked_for_a_frame());
}

TEST_F(Animated, TheWrappedElementKeepsItsOwnLayout) {
  open({Animation(300ms)});
  const Scene* scene = test_window(cx, handle).last_drawn_scene();
  // One quad means the wrapper paints nothing of its own; the quad is the inner div's background
  // at the size that div was given.
  ASSERT_EQ(scene->quads().size(), 1u);
  EXPECT_FLOAT_EQ(scene->quads()[0].bounds.size.width.value(), 30.0f);
  EXPECT_FLOAT_EQ(scene->quads()[0].bounds.size.height.value(), 20.0f);
}

TEST(AnimationTiming, FrameIntervalsAndZeroDurations) {
  // 1 ÷ 60 in single precision, to the nearest nanosecond.
  EXPECT_NEAR(static_cast<double>(Animation(1s).with_frame_rate(60).frame_interval().count()), 16666667.0, 2.0);
  // The unlimited interval would be 10³⁰ seconds, far beyond what a nanosecond count can hold, so
  // it has to be limited before the conversion.
  EXPECT_EQ(Animation(1s).with_frame_rate(1e-30f).frame_interval(), std::chrono::hours(24)) << "limited to a day";
  const Instant t0{};
  AnimationState state{t0};
  const Animation repeating[] = {Animation(Duration::zero()).repeat()};
  const AnimationFrame frame = advance_animation(state, repeating, {t0 + 1s, t0, false});
  EXPECT_FLOAT_EQ(frame.progress, 0.0f);
  EXPECT_TRUE(frame.done) << "a repeating animation of no length holds its start";
}

TEST(AnimationTiming, SyncedAnimationsRunInStep) {
  const Instant app_start{};
  const Animation synced[] = {Animation(1600ms).repeat().sync()};
  // The two states began 1600 ms apart, a whole round, so timing from their own starts would also
  // make them agree: 1900 ms and 300 ms both leave 0.1875 of a round. The value 0.25 is what shows
  // the sync, being 2000 ms since the application's start, or 1.25 rounds.
  AnimationState first{app_start + 100ms};
  AnimationState second{app_start + 1700ms};
  const AnimationFrame a = advance_animation(first, synced, {app_start + 2s, app_start, false});
  const AnimationFrame b = advance_animation(second, synced, {app_start + 2s, app_start, false});
  EXPECT_FLOAT_EQ(a.progress, 0.25f);
  EXPECT_FLOAT_EQ(b.progress, a.progress);
  EXPECT_FALSE(a.done);
}

TEST(AnimationTiming, Easings) {
  struct Case {
    float t;
    float in_out;
    float quint;
  };
  // The quint column is 1 − (1 − t)⁵: at 0.25 that is 1 − 0.75⁵ = 0.7627, and at 0.5 it is 1 −
  // 1/32 = 0.96875.
  const Case cases[] = {{0, 0, 0}, {0.25f, 0.125f, 0.7626953f}, {0.5f, 0.5f, 0.96875f}, {1, 1, 1}};
  const EasingFunction quint = easing::ease_out_quint();
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(easing::ease_in_out(c.t), c.in_out) << c.t;
    EXPECT_FLOAT_EQ(quint(c.t), c.quint) << c.t;
    EXPECT_FLOAT_EQ(easing::linear(c.t), c.t);
  }
}

// ---------------------------------------------------------------------------
// Springs

constexpr SpringConfig k_spring{170, 26, 1};

// With no `from` the spring has nowhere to start but its target. The remaining defaults give an
// animating spring that can rest.
SpringAnimation spring_to(float to, std::optional<float> from = std::nullopt, SpringMode mode = SpringMode::Animate,
                          float threshold = 0.001f) {
  return SpringAnimation{from, k_spring, to, threshold, mode};
}

// Frames of 16 ms from `t`; the number of frames until the spring rests, or
// `limit`.
int run_until_rest(std::optional<SpringElementState>& state, const SpringAnimation& spring, Instant& t,
                   int limit = 1000) {
  // `t` is a reference, so the caller's clock moves on with the frames and later steps continue
  // from there. It advances before the call, which makes even the first one a 16 ms step from the
  // caller's last frame.
  for (int frames = 1; frames <= limit; ++frames) {
    t += 16ms;
    if (!advance_spring(state, spring, t, false))
      return frames;
  }
  return limit;
}

TEST(Spring, WithoutAStartItRestsOnItsTargetAtOnce) {
  std::optional<SpringElementState> state;
  // With no start the state is created on the target, so a false return comes from the very first
  // call and nothing is animated.
  EXPECT_FALSE(advance_spring(state, spring_to(1), Instant{}, false));
  EXPECT_EQ(state->value, 1.0f);
}

TEST(Spring, ComesToRestExactlyOnItsTarget) {
  std::optional<SpringElementState> state;
  Instant t{};
  EXPECT_TRUE(advance_spring(state, spring_to(1, 0.0f), t, false));
  EXPECT_EQ(state->value, 0.0f) << "the first frame takes no step";
  const int frames = run_until_rest(state, spring_to(1, 0.0f), t);
  // Fewer than 100 frames of 16 ms is under 1.6 s. The checks after it are exact and not
  // approximate: coming to rest places the value on the target and zeroes the velocity, leaving no
  // residue of the approach.
  EXPECT_LT(frames, 100);
  EXPECT_EQ(state->value, 1.0f);
  EXPECT_EQ(state->velocity, 0.0f);
}

TEST(Spring, ANewTargetContinuesFromTheCurrentMotion) {
  std::optional<SpringElementState> state;
  Instant t{};
  advance_spring(state, spring_to(1, 0.0f), t, false);
  // Stops in mid-flight, with the value past half way and the velocity still positive, so the
  // change of target has a motion to inherit.
  while (state->value < 0.5f) {
    t += 16ms;
    advance_spring(state, spring_to(1, 0.0f), t, false);
  }
  const float value = state->value;
  const float velocity = state->velocity;
  ASSERT_GT(velocity, 0);
  t += 16ms;
  // The start given here has no effect, since a state already exists. The target used for a step
  // is the one stored by the previous frame, so the new target is taken in now and first pulls in
  // the following frame.
  advance_spring(state, spring_to(0, 0.0f), t, false);
  EXPECT_GT(state->value, value) << "the step of the frame that sees the new target still uses the old one";
  t += 16ms;
  advance_spring(state, spring_to(0, 0.0f), t, false);
  EXPECT_LT(state->velocity, velocity) << "then it turns towards the new target";
  run_until_rest(state, spring_to(0, 0.0f), t);
  EXPECT_EQ(state->value, 0.0f);
}

TEST(Spring, ThresholdsThatNeverLetItRest) {
  // No distance is below −1 and each comparison with NaN is false, so those two cannot be met. An
  // infinite threshold would be met at once if merely compared, so that case shows it is refused
  // as a threshold.
  for (float threshold : {-1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    std::optional<SpringElementState> state;
    Instant t{};
    advance_spring(state, spring_to(1, 0.0f, SpringMode::Animate, threshold), t, false);
    EXPECT_EQ(run_until_rest(state, spring_to(1, 0.0f, SpringMode::Animate, threshold), t, 600), 600) << threshold;
  }
}

TEST(Spring, ModesOtherThanAnimateStopAsking) {
  struct Case {
    SpringMode mode;
    float value;
    bool velocity_kept;
  };
  // Moving from 0 towards 1, at some value v with velocity w, then one frame
  // in the mode: the step of that frame is still taken (the previous frame
  // animated), then the mode applies.
  const Case cases[] = {
      {SpringMode::Finish, 1.0f, false},
      {SpringMode::Reset, 0.0f, false},
  };
  for (const Case& c : cases) {
    std::optional<SpringElementState> state;
    Instant t{};
    // The first frame only creates the state; the 50 ms one takes a real step. Without it the
    // spring would still be at 0, and Reset could not be told from standing still.
    advance_spring(state, spring_to(1, 0.0f), t, false);
    t += 50ms;
    advance_spring(state, spring_to(1, 0.0f), t, false);
    t += 16ms;
    // A false return means no further frame is wanted, though the spring has not reached its
    // target by itself. Finish then shows the target, 1, and Reset the start, 0.
    EXPECT_FALSE(advance_spring(state, spring_to(1, 0.0f, c.mode), t, false));
    EXPECT_EQ(state->value, c.value);
    EXPECT_EQ(state->velocity, 0.0f);
  }

  // Stop keeps the stepped value and drops the velocity; Hold keeps both and
  // further Hold frames move nothing.
  std::optional<SpringElementState> stopped;
  std::optional<SpringElementState> held;
  Instant t{};
  // Both states receive the same two frames and are therefore equal, so one reference can serve
  // the Stop and the Hold comparison alike.
  for (auto* state : {&stopped, &held}) {
    advance_spring(*state, spring_to(1, 0.0f), t, false);
    advance_spring(*state, spring_to(1, 0.0f), t + 50ms, false);
  }
  // A copy taken while still animating shows what the 16 ms step from 50 to 66 ms yields. Stop and
  // Hold must arrive at that same value, as the mode is applied after the step.
  std::optional<SpringElementState> reference = held;
  advance_spring(reference, spring_to(1, 0.0f), t + 66ms, false);
  EXPECT_FALSE(advance_spring(stopped, spring_to(1, 0.0f, SpringMode::Stop), t + 66ms, false));
  EXPECT_EQ(stopped->value, reference->value);
  EXPECT_EQ(stopped->velocity, 0.0f);
  EXPECT_FALSE(advance_spring(held, spring_to(1, 0.0f, SpringMode::Hold), t + 66ms, false));
  EXPECT_EQ(held->value, reference->value);
  EXPECT_EQ(held->velocity, reference->velocity);
  const SpringElementState at_hold = *held;
  advance_spring(held, spring_to(1, 0.0f, SpringMode::Hold), t + 500ms, false);
  EXPECT_EQ(held->value, at_hold.value);
  // Back to Animate: the first frame takes no step, the next continues.
  EXPECT_TRUE(advance_spring(held, spring_to(1, 0.0f), t + 600ms, false));
  // The 100 ms since the last Hold frame are not made up for. If they were, the spring would jump
  // on being released; motion resumes with the 16 ms step that follows.
  EXPECT_EQ(held->value, at_hold.value);
  EXPECT_EQ(held->velocity, at_hold.velocity);
  advance_spring(held, spring_to(1, 0.0f), t + 616ms, false);
  EXPECT_NE(held->value, at_hold.value);
}

TEST(Spring, ReducedMotionShowsTheTarget) {
  std::optional<SpringElementState> state;
  EXPECT_FALSE(advance_spring(state, spring_to(1, 0.0f), Instant{}, true));
  EXPECT_EQ(state->value, 1.0f);
}

struct SpringView {
  std::shared_ptr<std::vector<float>> values;

  // The animator receives the spring's current value once per drawn frame, so the size of `values`
  // counts frames as `Record::shown` does above.
  SpringAnimationElement<Div> render(Window&, Context<SpringView>&) {
    return with_spring(div().size(size_of(10, 10)), ElementId::name(SharedString("thumb")),
                       SpringAnimation{0.0f, k_spring, 1.0f, 0.001f, SpringMode::Animate},
                       [values = values](Div element, float value) {
                         values->push_back(value);
                         return element;
                       });
  }
};

TEST(SpringElement, AsksForFramesUntilItRests) {
  testing::TestAppContext cx;
  auto values = std::make_shared<std::vector<float>>();
  const AnyWindowHandle handle =
      open_view<SpringView>(cx, [&](Context<SpringView>&) { return SpringView{values}; });
  test_window(cx, handle).simulate_request_frame();
  ASSERT_EQ(values->size(), 1u);
  EXPECT_EQ(values->front(), 0.0f);
  // 200 frames are 3.2 s. A spring that kept asking would leave about 201 values, so a count below
  // 100 shows that requests stopped, and the last value shows the resting frame was drawn.
  for (int i = 0; i < 200; ++i) {
    cx.advance_clock(16ms);
    test_window(cx, handle).simulate_request_frame();
  }
  EXPECT_LT(values->size(), 100u) << "it came to rest and stopped asking";
  EXPECT_EQ(values->back(), 1.0f);
}

// A spring in logical pixels: the animator is handed pixels, from the start
// to the target, as a thumb sliding along its track would be.
struct PixelSpringView {
  std::shared_ptr<std::vector<Pixels>> places;

  SpringAnimationElement<Div> render(Window&, Context<PixelSpringView>&) {
    // The threshold and the mode are left to their defaults here. The same id as in the other
    // spring view does no harm, as the two live in different windows.
    return with_spring(div().size(size_of(10, 10)), ElementId::name(SharedString("thumb")),
                       PixelSpringAnimation{px(2), k_spring, px(14)},
                       [places = places](Div element, Pixels left) {
                         places->push_back(left);
                         return element;
                       });
  }
};

TEST(SpringElement, APixelSpringHandsItsAnimatorPixelsFromTheStartToTheTarget) {
  testing::TestAppContext cx;
  auto places = std::make_shared<std::vector<Pixels>>();
  const AnyWindowHandle handle =
      open_view<PixelSpringView>(cx, [&](Context<PixelSpringView>&) { return PixelSpringView{places}; });
  test_window(cx, handle).simulate_request_frame();
  ASSERT_EQ(places->size(), 1u);
  EXPECT_EQ(places->front(), px(2));
  for (int i = 0; i < 200; ++i) {
    cx.advance_clock(16ms);
    test_window(cx, handle).simulate_request_frame();
  }
  EXPECT_LT(places->size(), 100u) << "it came to rest and stopped asking";
  EXPECT_EQ(places->back(), px(14));
  // The whole path is checked and not just its ends: no value may fall short of the start, and
  // half a pixel past the target is the overshoot allowed.
  for (const Pixels& place : *places) {
    EXPECT_GE(place.value(), 2.0f);
    EXPECT_LE(place.value(), 14.5f) << "a spring may overshoot a little, never wildly";
  }
}

}  // namespace
}  // namespace fendrel

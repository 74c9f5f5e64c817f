// The slider: how a pointer position becomes a value and a thumb fraction,
// snapping, spans, vertical and logarithmic scales, the events and
// notifications each change gives, the guards against a scale without
// extent and against numbers that are not numbers, and the components in a
// window driven through its input callback and by assistive technology.
#include "fendrel_base/slider/slider.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel_base::slider {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;

// NaN compares unequal even to itself, so the tests ask std::isnan or expect the value that
// replaces it.
constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

// A state entity with its indicator laid out at (0, 0), 100 × 10 (or 10 ×
// 100 when vertical), and the events and notifications it gives.
struct StateHarness {
  // The track bounds are set while the entity is being made, before anything subscribes or
  // observes, so both counts start from zero.
  explicit StateHarness(SliderState initial, Bounds<Pixels> track = {{px(0), px(0)}, {px(100), px(10)}})
      : state(cx.update([&](App& app) {
          return app.new_entity<SliderState>([&](Context<SliderState>&) {
            SliderState made = std::move(initial);
            made.set_track_bounds(track);
            return made;
          });
        })) {
    // Both callbacks keep this, so a harness must stay where it was built and not be copied or
    // moved.
    cx.update([&](App& app) {
      app.subscribe<SliderEvent>(state, [this](Entity<SliderState>, const SliderEvent& event, App&) {
           events.push_back(event);
         }).detach();
      app.observe(state, [this](Entity<SliderState>, App&) { ++notified; }).detach();
    });
    // Events and notifications may arrive after the update that caused them. The helpers therefore
    // run the queue until it is idle before a test looks at events or notified.
    cx.run_until_parked();
  }
  // Calls the state directly, with no hit testing or drag threshold in between. start chooses the
  // thumb of a span; single sliders pass false.
  void press(Axis axis, bool start, float x, float y) {
    cx.update([&](App& app) {
      app.update_entity(state, [&](SliderState& s, Context<SliderState>& c) {
        s.update_value_by_position(axis, start, {px(x), px(y)}, c);
      });
    });
    cx.run_until_parked();
  }
  // On the default 100 px track x doubles as a percentage: at(25) is the fraction 0.25.
  void at(float x) { press(Axis::Horizontal, false, x, 5); }
  template <class F>
  void with(F&& f) {
    cx.update([&](App& app) { app.update_entity(state, [&](SliderState& s, Context<SliderState>& c) { f(s, c); }); });
    cx.run_until_parked();
  }
  // The written return type matters: without it the lambda would return a copy of the state.
  const SliderState& read() {
    return cx.update([&](App& app) -> const SliderState& { return app.read_entity(state); });
  }

  // Declared first because state is created through it. It is also destroyed last, after the
  // entity handle.
  fendrel::testing::TestAppContext cx;
  Entity<SliderState> state;
  std::vector<SliderEvent> events;
  int notified = 0;
};

// min is set before max, so it first meets the default maximum of 100. The callers here keep their
// minimum at or below that.
SliderState single(float min, float max, float step, float value = 0) {
  return SliderState().min(min).max(max).step(step).default_amount(value);
}

TEST(SliderStateTest, APointerPositionBecomesASnappedValueAndTheThumbFollowsThePointer) {
  struct Case {
    const char* what;
    float min, max, step, x;
    float value, thumb;
  };
  // The raw value is min + fraction × (max - min), then rounded to whole steps. For 0..100 in tens
  // at x = 37 that is 3.7 steps, so 4 steps and 40. For 1..10 in fours at x = 0 the raw value 1 is
  // 0.25 steps, which rounds to 0, below the minimum. For -10..0 at x = 75 the raw value is -2.5
  // and becomes -3.
  const Case cases[] = {
      {"left of the track", 0, 100, 1, -30, 0, 0},
      {"right of the track", 0, 100, 1, 250, 100, 1},
      {"a negative zero offset", 0, 100, 1, -0.0f, 0, 0},
      {"a quarter", 0, 100, 1, 25, 25, 0.25f},
      {"snapped to tens, thumb unsnapped", 0, 100, 10, 37, 40, 0.37f},
      // Whole steps count from zero and the result is not clamped again.
      {"the very start of 1..10 in fours", 1, 10, 4, 0, 0, 0},
      // -2.5 steps snaps away from zero.
      {"half a step below zero", -10, 0, 1, 75, -3, 0.75f},
      {"half a step above zero", 0, 10, 1, 25, 3, 0.25f},
      // A step that cannot snap leaves the value as the pointer gives it.
      {"a zero step", 0, 100, 0, 37, 37, 0.37f},
      {"a negative step", 0, 100, -5, 37, 37, 0.37f},
      {"a NaN step", 0, 100, k_nan, 37, 37, 0.37f},
      {"an infinite step", 0, 100, k_inf, 37, 37, 0.37f},
  };
  for (const Case& c : cases) {
    StateHarness h(single(c.min, c.max, c.step));
    h.at(c.x);
    EXPECT_FLOAT_EQ(h.read().amount().end(), c.value) << c.what;
    EXPECT_FLOAT_EQ(h.read().thumb_end(), c.thumb) << c.what;
    // A single amount has no start of its own; its start fraction stays at the beginning of the
    // track.
    EXPECT_EQ(h.read().thumb_start(), 0) << c.what;
    // The cases at the left end leave the amount at its initial 0 and still expect one event and
    // one notification: a pointer update reports itself whether or not the amount changed.
    ASSERT_EQ(h.events.size(), 1u) << c.what;
    EXPECT_EQ(h.events[0].kind, SliderEvent::Kind::Changed) << c.what;
    // The event carries the snapped amount, 40 rather than 37 in the case in tens.
    EXPECT_EQ(h.events[0].amount, h.read().amount()) << c.what;
    EXPECT_EQ(h.notified, 1) << c.what;
  }
}

TEST(SliderStateTest, AVerticalSliderGrowsUpward) {
  // Here the fraction is measured from the bottom edge: y = 70 on a 100 px track is (100 - 70) /
  // 100 = 0.3, hence 30.
  StateHarness h(single(0, 100, 1), {{px(0), px(0)}, {px(10), px(100)}});
  h.press(Axis::Vertical, false, 5, 100);
  EXPECT_EQ(h.read().amount().end(), 0);
  h.press(Axis::Vertical, false, 5, 0);
  EXPECT_EQ(h.read().amount().end(), 100);
  h.press(Axis::Vertical, false, 5, 70);
  EXPECT_EQ(h.read().amount().end(), 30);
  EXPECT_FLOAT_EQ(h.read().thumb_end(), 0.3f);
}

TEST(SliderStateTest, ALaterSetAmountPutsTheThumbOnTheValue) {
  StateHarness h(single(0, 100, 10));
  h.at(37);
  EXPECT_FLOAT_EQ(h.read().thumb_end(), 0.37f);
  // Setting the same amount again is enough: the fraction is worked out anew from the stored 40
  // and moves from the pointer's 0.37 to 0.4.
  h.with([](SliderState& s, Context<SliderState>& cx) { s.set_amount(s.amount(), cx); });
  EXPECT_FLOAT_EQ(h.read().thumb_end(), 0.4f);
  // set_amount notifies but emits nothing.
  EXPECT_EQ(h.events.size(), 1u);
  // One notification from the pointer update and one from set_amount.
  EXPECT_EQ(h.notified, 2);
  // A value beyond the maximum is kept, its thumb held at the end.
  h.with([](SliderState& s, Context<SliderState>& cx) { s.set_amount(250, cx); });
  // The amount and its fraction are limited separately: 250 stays as given, while the fraction 2.5
  // is held at 1.
  EXPECT_EQ(h.read().amount().end(), 250);
  EXPECT_EQ(h.read().thumb_end(), 1);
}

TEST(SliderStateTest, TheThumbsOfASpanNeverPassEachOther) {
  // Without a range of its own the state runs from 0 to 100, so 20 and 60 sit at 0.2 and 0.6.
  StateHarness h(SliderState().default_amount(SliderAmount::span(20, 60)));
  EXPECT_FLOAT_EQ(h.read().thumb_start(), 0.2f);
  EXPECT_FLOAT_EQ(h.read().thumb_end(), 0.6f);
  // Pushing the start thumb past the end leaves both at the same fraction.
  h.press(Axis::Horizontal, true, 90, 5);
  // The pointer asked for 0.9, but the end thumb's 0.6 is the start thumb's upper limit, and the
  // amount follows the limited fraction to 60.
  EXPECT_FLOAT_EQ(h.read().thumb_start(), 0.6f);
  EXPECT_EQ(h.read().amount().start(), 60);
  EXPECT_EQ(h.read().amount().end(), 60);
  // The same limit from the other side: the end thumb is asked for 0.1 and stays at the start
  // thumb's 0.6.
  h.press(Axis::Horizontal, false, 10, 5);
  EXPECT_FLOAT_EQ(h.read().thumb_end(), 0.6f);
  EXPECT_LE(h.read().amount().start(), h.read().amount().end());
  // Two equal ends remain a span and do not collapse into a single amount, so both thumbs can
  // still be moved.
  EXPECT_TRUE(h.read().amount().is_span());
}

TEST(SliderStateTest, AReleaseEndsAnInteractionOnlyAfterAPointerUpdate) {
  StateHarness h(single(0, 100, 1, 50));
  // No pointer update has happened yet, so there is no interaction to end.
  h.with([](SliderState& s, Context<SliderState>& cx) { s.release(cx); });
  EXPECT_TRUE(h.events.empty());
  // A press that changes nothing visible still counts.
  h.at(50);
  h.with([](SliderState& s, Context<SliderState>& cx) { s.release(cx); });
  // The first event is the Changed of the press at 50, the second the Released.
  ASSERT_EQ(h.events.size(), 2u);
  EXPECT_EQ(h.events[1].kind, SliderEvent::Kind::Released);
  EXPECT_EQ(h.events[1].amount, SliderAmount(50));
  EXPECT_EQ(h.notified, 1) << "a release notifies no one";
  // The first release ended the interaction, so a second one in a row gives no event.
  h.with([](SliderState& s, Context<SliderState>& cx) { s.release(cx); });
  EXPECT_EQ(h.events.size(), 2u);
}

TEST(SliderStateTest, APressBeforeTheIndicatorHasExtentChangesNothing) {
  // One track has no size at all, the other has a height but no width. Only the extent along the
  // axis counts here, and dividing by a width of zero would give an infinite or NaN fraction.
  for (Bounds<Pixels> track : {Bounds<Pixels>{}, Bounds<Pixels>{{px(5), px(5)}, {px(0), px(10)}}}) {
    StateHarness h(single(0, 100, 1, 30), track);
    h.at(50);
    EXPECT_EQ(h.read().amount(), SliderAmount(30));
    EXPECT_FLOAT_EQ(h.read().thumb_end(), 0.3f);
    // Such a press must not count as a pointer update either, so that it does not begin an
    // interaction.
    EXPECT_FALSE(h.read().pointer_changed());
    EXPECT_TRUE(h.events.empty());
    EXPECT_EQ(h.notified, 0);
  }
}

TEST(SliderStateTest, NumbersThatAreNotNumbersNeverReachTheThumbs) {
  // The infinities matter as much as NaN, since arithmetic on them can itself end in NaN, as in
  // infinity minus infinity or infinity times zero.
  for (float value : {k_nan, k_inf, -k_inf}) {
    SliderState state = single(0, 100, 1).default_amount(value);
    EXPECT_FALSE(std::isnan(state.thumb_end())) << value;
    EXPECT_FALSE(std::isnan(state.thumb_start())) << value;
  }
  // NaN falls back to the start of the track, while positive infinity is treated as a very large
  // value and held at the end.
  EXPECT_EQ(single(0, 100, 1).default_amount(k_nan).thumb_end(), 0);
  EXPECT_EQ(single(0, 100, 1).default_amount(k_inf).thumb_end(), 1);
  EXPECT_EQ(SliderState().default_amount(SliderAmount::span(k_nan, k_nan)).thumb_start(), 0);
  // A range of no width puts the thumb at the start.
  EXPECT_EQ(single(5, 5, 1, 5).thumb_end(), 0);
}

TEST(SliderStateTest, BrokenRangesAndLogarithmicBoundsAreFatal) {
  // The logarithmic scale needs max strictly above min, whereas the linear one accepts equal
  // bounds, as single(5, 5, 1, 5) in the previous test shows. The scale is chosen first, so the
  // bounds are judged by its rules when they are set.
  EXPECT_FATAL(SliderState().scale(ValueScale::Logarithmic).min(10).max(10),
               "`max` must be greater than `min` for Logarithmic scale");
  // Zero and negative numbers have no logarithm, so a minimum of 0 is refused just like -1.
  EXPECT_FATAL(SliderState().scale(ValueScale::Logarithmic).min(0).max(10),
               "`min` must be greater than 0 for Logarithmic scale");
  EXPECT_FATAL(SliderState().scale(ValueScale::Logarithmic).min(-1).max(10),
               "`min` must be greater than 0 for Logarithmic scale");
  EXPECT_FATAL(SliderState().min(50).max(10), "slider range is broken: `max` 10 is below `min` 50");
  // Ordered comparisons with NaN are false, so a check written as max < min would let this
  // through. The range has to be refused unless max >= min holds.
  EXPECT_FATAL(SliderState().min(k_nan), "slider range is broken: `max` 100 is below `min` nan");
}

TEST(SliderStateTest, ALogarithmicScaleMapsFractionsToPowers) {
  StateHarness h(SliderState().scale(ValueScale::Logarithmic).min(1).max(1000).step(1).default_amount(10));
  // The fraction is log(value / min) / log(max / min). For 10 in 1..1000 that is log 10 / log 1000
  // = 1/3.
  EXPECT_NEAR(h.read().thumb_end(), 1.0f / 3, 1e-5);
  // Two thirds of the way gives 1000^(2/3) = 100. Snapping to whole steps removes the float error,
  // which is why the exact comparison below holds.
  h.at(200.0f / 3);
  EXPECT_EQ(h.read().amount().end(), 100);
  h.at(100);
  EXPECT_EQ(h.read().amount().end(), 1000);
  // A fraction below zero is held at 0, and 1000^0 = 1 is the minimum.
  h.at(-5);
  EXPECT_EQ(h.read().amount().end(), 1);
}

TEST(SliderStateTest, AccessibilitySteps) {
  struct Case {
    const char* what;
    SliderAmount amount;
    float step;
    bool up;
    SliderAmount expected;
  };
  // An amount moves by one step and is then held inside the range: 95 + 10 becomes 100. In a span
  // the end moves with the start as its lower limit: 50 - 10 = 40 is held at 45. A zero or NaN
  // step leaves the amount alone.
  const Case cases[] = {
      {"up", 50, 10, true, 60},
      {"down", 50, 10, false, 40},
      {"up at the maximum", 100, 10, true, 100},
      {"down at the minimum", 0, 10, false, 0},
      {"up near the maximum", 95, 10, true, 100},
      {"a step that cannot step", 50, 0, true, 50},
      {"a NaN step", 50, k_nan, false, 50},
      // A span steps its end, never below its start.
      {"span up", SliderAmount::span(20, 50), 10, true, SliderAmount::span(20, 60)},
      {"span down", SliderAmount::span(20, 50), 10, false, SliderAmount::span(20, 40)},
      {"span down onto its start", SliderAmount::span(45, 50), 10, false, SliderAmount::span(45, 45)},
  };
  for (const Case& c : cases) {
    StateHarness h(SliderState().step(c.step).default_amount(c.amount));
    h.with([&](SliderState& s, Context<SliderState>& cx) { c.up ? s.increment(cx) : s.decrement(cx); });
    EXPECT_EQ(h.read().amount(), c.expected) << c.what;
    // Stepping emits no event, unlike a pointer update, yet it notifies once even where the amount
    // stays put, as at the maximum.
    EXPECT_TRUE(h.events.empty()) << c.what;
    EXPECT_EQ(h.notified, 1) << c.what;
    // The expected fraction comes from a new state given the expected amount, so this checks that
    // the thumb moved with the amount.
    EXPECT_EQ(h.read().thumb_end(), SliderState().default_amount(c.expected).thumb_end()) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The components in a window

// Owns the slider states of a view and lays the slider out at (10, 10):
// root 200 × 20, the track and the indicator over all of it, 10-px thumbs
// placed from the state's fractions.
struct SliderWindow {
  struct Slot {
    Entity<SliderState> state;
    bool disabled = false;
  };

  // The build lambda and the subscriptions keep this, so the object must not be copied or moved.
  explicit SliderWindow(std::vector<SliderState> initial, std::vector<bool> disabled = {})
      : window(PointerWindow::Build([this](Window&, App& app) { return view(app); }), {px(400), px(300)}, false) {
    for (std::size_t i = 0; i < initial.size(); ++i) {
      Entity<SliderState> state = window.cx.update([&](App& app) {
        return app.new_entity<SliderState>([&](Context<SliderState>&) { return std::move(initial[i]); });
      });
      window.cx.update([&](App& app) {
        // The index travels with the event, so a test can tell which of several sliders sent it.
        app.subscribe<SliderEvent>(state, [this, i](Entity<SliderState>, const SliderEvent& event, App&) {
             events.push_back({i, event});
           }).detach();
      });
      // disabled may be shorter than initial; sliders without an entry are enabled.
      slots.push_back({state, i < disabled.size() && disabled[i]});
    }
    // The slots are filled after the window was created, so any frame before these had an empty
    // column. The sliders must be laid out before a test sends input, because their states take
    // the track bounds from layout.
    window.frame();
    window.frame();
  }

  AnyElement view(App& app) {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    column.style().padding.left = DefiniteLength(px(10));
    column.style().padding.top = DefiniteLength(px(10));
    column = auto(std::move(column)).gap(Size<DefiniteLength>{DefiniteLength(px(20)), DefiniteLength(px(20))});
    for (const Slot& slot : slots) {
      const SliderState& s = app.read_entity(slot.state);
      const Size<Length> full{Length(relative(1)), Length(relative(1))};
      // The left inset of 200 × fraction - 5 centres the 10 px thumb on its fraction. At 0.5 it
      // covers 95 to 105 of the track, which is 105 to 115 in the window, with x_at(0.5) = 110 in
      // its middle.
      auto thumb = [&](bool start, float fraction) {
        return SliderThumb(slot.state, start)
            .disabled(slot.disabled)
            .position(Position::Absolute)
            .inset(Edges<Length>{Length(px(0)), Length(px(0)), Length(px(0)), Length(px(200 * fraction - 5))})
            .size(Size<Length>{Length(px(10)), Length(px(20))});
      };
      SliderTrack track = SliderTrack(slot.state).disabled(slot.disabled).position(Position::Relative).size(full);
      // The indicator fills the track, so the bounds the state records from it are also those of
      // the track.
      track = auto(std::move(track)).child(SliderIndicator(slot.state).position(Position::Relative).size(full));
      if (s.amount().is_span())
        track = auto(std::move(track)).child(thumb(true, s.thumb_start()));
      track = auto(std::move(track)).child(thumb(false, s.thumb_end()));
      column = auto(std::move(column)).child(Slider(slot.state)
                                           .disabled(slot.disabled)
                                           .size(Size<Length>{Length(px(200)), Length(px(20))})
                                           .child(std::move(track)));
    }
    return into_any_element(std::move(column));
  }

  const SliderState& read(std::size_t i = 0) {
    return window.cx.update([&](App& app) -> const SliderState& { return app.read_entity(slots[i].state); });
  }
  // Window x of a fraction of slider i's track; y of its middle.
  static float x_at(float fraction) { return 10 + 200 * fraction; }
  // Padding of 10, then 20 px of slider and 20 px of gap per row, then half a slider: slider 1 is
  // centred at 10 + 40 + 10 = 60. This has to change together with the layout in view().
  static float y_of(std::size_t i) { return 20 + 40 * static_cast<float>(i); }
  void press(float x, float y) { window.input(MouseDownEvent{{px(x), px(y)}, MouseButton::Left, 1, {}, false}); }
  // The move says that the left button is held, as a drag needs.
  void move(float x, float y) {
    window.input(MouseMoveEvent{{px(x), px(y)}, MouseButton::Left, {}});
  }
  void release(float x, float y) { window.input(MouseUpEvent{{px(x), px(y)}, MouseButton::Left, 1, {}}); }

  // slots and events come before window because a build reads slots: they must exist before the
  // window does and outlast it.
  std::vector<Slot> slots;
  std::vector<std::pair<std::size_t, SliderEvent>> events;
  PointerWindow window;
};

TEST(SliderComponentsTest, APressOnTheTrackMovesTheThumbAndADragFollowsPastTheThreshold) {
  SliderWindow w({SliderState().default_amount(10)});
  EXPECT_EQ(w.read().track_bounds(), (Bounds<Pixels>{{px(10), px(10)}, {px(200), px(20)}}));
  // x_at(0.5) is 110, well away from the thumb at 10 percent, so the track itself takes this
  // press.
  w.press(SliderWindow::x_at(0.5f), 20);
  EXPECT_EQ(w.read().amount(), SliderAmount(50));
  // Within the drag threshold nothing moves.
  w.move(SliderWindow::x_at(0.5f) + 1, 20);
  EXPECT_EQ(w.read().amount(), SliderAmount(50));
  // Two moves: the first goes past the threshold and begins the drag, the second is one the drag
  // follows. The amount is checked after the second.
  w.move(SliderWindow::x_at(0.7f), 20);
  w.move(SliderWindow::x_at(0.8f), 20);
  EXPECT_EQ(w.read().amount(), SliderAmount(80));
  // The pointer is released at y = 200, far below the slider's 10 to 30, and the interaction must
  // still end with a Released event.
  w.release(SliderWindow::x_at(0.8f), 200);
  ASSERT_FALSE(w.events.empty());
  EXPECT_EQ(w.events.back().second.kind, SliderEvent::Kind::Released);
  EXPECT_EQ(w.events.back().second.amount, SliderAmount(80));
}

TEST(SliderComponentsTest, AThumbPressAloneChangesNothingAndAThumbDragMovesIt) {
  SliderWindow w({SliderState().default_amount(50)});
  // The thumb sits exactly here and takes the press, so the track does not update the amount. The
  // release that follows has no pointer update to end and emits nothing.
  w.press(SliderWindow::x_at(0.5f), 20);
  w.release(SliderWindow::x_at(0.5f), 20);
  EXPECT_TRUE(w.events.empty());
  EXPECT_EQ(w.read().amount(), SliderAmount(50));
  w.press(SliderWindow::x_at(0.5f), 20);
  w.move(SliderWindow::x_at(0.6f), 20);
  // The small change in y plays no part in a horizontal slider; x alone leads to 30.
  w.move(SliderWindow::x_at(0.3f), 25);
  w.release(SliderWindow::x_at(0.3f), 25);
  EXPECT_EQ(w.read().amount(), SliderAmount(30));
  ASSERT_FALSE(w.events.empty());
  EXPECT_EQ(w.events.back().second.kind, SliderEvent::Kind::Released);
}

TEST(SliderComponentsTest, ASpanTrackPressMovesTheNearerThumbButTheTrackCannotBeDragged) {
  SliderWindow w({SliderState().default_amount(SliderAmount::span(25, 75))});
  // The midpoint between the thumbs is 50: exactly there the end thumb moves.
  w.press(SliderWindow::x_at(0.5f), 20);
  // The press was 25 away from both thumbs, and the end thumb went from 75 to 50.
  EXPECT_EQ(w.read().amount(), SliderAmount::span(25, 50));
  w.release(SliderWindow::x_at(0.5f), 20);
  // Nearer the start thumb, the start thumb moves.
  w.press(SliderWindow::x_at(0.125f), 20);
  // The midpoint is now (25 + 50) / 2 = 37.5, so 12.5 belongs to the start thumb. It snaps by
  // whole steps of 1, half away from zero, to 13.
  EXPECT_EQ(w.read().amount(), SliderAmount::span(13, 50));
  // The same two moves would drag a slider with a single amount; here the span must stay as the
  // press left it.
  w.move(SliderWindow::x_at(0.2f), 20);
  w.move(SliderWindow::x_at(0.3f), 20);
  EXPECT_EQ(w.read().amount(), SliderAmount::span(13, 50));
  w.release(SliderWindow::x_at(0.3f), 20);
}

TEST(SliderComponentsTest, SlidersOnOneScreenDoNotDisturbEachOther) {
  SliderWindow w({SliderState().default_amount(50), SliderState().default_amount(50)});
  // The press is on the thumb of the second slider, so it begins a thumb drag there. Both sliders
  // see the same pointer moves, and the first must not take them for its own.
  w.press(SliderWindow::x_at(0.5f), SliderWindow::y_of(1));
  w.move(SliderWindow::x_at(0.6f), SliderWindow::y_of(1));
  w.move(SliderWindow::x_at(0.9f), SliderWindow::y_of(1));
  w.release(SliderWindow::x_at(0.9f), SliderWindow::y_of(1));
  EXPECT_EQ(w.read(0).amount(), SliderAmount(50));
  EXPECT_EQ(w.read(1).amount(), SliderAmount(90));
  for (const auto& [slider, event] : w.events)
    EXPECT_EQ(slider, 1u);
}

TEST(SliderComponentsTest, ADisabledSliderIgnoresThePointerButStillStepsForAssistiveTechnology) {
  SliderWindow w({SliderState().step(5).default_amount(50)}, {true});
  // A press away from the thumb and moves past the threshold: on an enabled slider this would
  // change the amount.
  w.press(SliderWindow::x_at(0.2f), 20);
  w.move(SliderWindow::x_at(0.4f), 20);
  w.move(SliderWindow::x_at(0.8f), 20);
  w.release(SliderWindow::x_at(0.8f), 20);
  EXPECT_EQ(w.read().amount(), SliderAmount(50));
  EXPECT_TRUE(w.events.empty());

  // The accessibility tree is read after activation and a further frame, because the nodes are
  // gathered while a frame is drawn.
  ASSERT_TRUE(w.window.window().simulate_a11y_activation());
  w.window.cx.run_until_parked();
  w.window.frame();
  const auto& updates = w.window.window().a11y_updates();
  ASSERT_FALSE(updates.empty());
  std::optional<A11yNodeId> slider;
  // The last update is the current one. The node is found by its role, and its id is kept as the
  // target of the action below.
  for (const auto& [id, node] : updates.back()->nodes) {
    if (node.role != A11yRole::Slider)
      continue;
    slider = id;
    EXPECT_EQ(node.numeric_value, 50.0);
    EXPECT_EQ(node.min_numeric_value, 0.0);
    EXPECT_EQ(node.max_numeric_value, 100.0);
    EXPECT_EQ(node.numeric_value_step, 5.0);
    EXPECT_EQ(node.orientation, A11yOrientation::Horizontal);
    EXPECT_TRUE(node.supports(A11yAction::Increment));
    EXPECT_TRUE(node.supports(A11yAction::Decrement));
  }
  ASSERT_TRUE(slider);
  // The request carries 3.0, but the step comes from the state: 50 + 5 = 55, not 53.
  w.window.window().simulate_a11y_action(
      std::make_shared<const A11yActionRequest>(A11yActionRequest{A11yAction::Increment, *slider, 3.0}));
  w.window.cx.run_until_parked();
  w.window.frame();
  EXPECT_EQ(w.read().amount(), SliderAmount(55));
  EXPECT_TRUE(w.events.empty());
}

// The window's weak listeners: a state released while an element still
// holds its listener is left alone, and nothing breaks.
TEST(SliderComponentsTest, AListenerOfAReleasedStateDoesNothing) {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle = fendrel::testing::open_view<fendrel::testing::Blank>(cx, [](auto&) {
    return fendrel::testing::Blank{};
  });
  int calls = 0;
  // Held in an optional so that the test can give up its handle while the listener still exists.
  std::optional<Entity<SliderState>> state =
      cx.update([](App& app) { return app.new_entity<SliderState>([](Context<SliderState>&) { return SliderState(); }); });
  auto listener = Window::listener_for<MouseDownEvent>(
      *state, [&](SliderState& s, const MouseDownEvent&, Window&, Context<SliderState>& c) {
        ++calls;
        s.set_amount(7, c);
      });
  const MouseDownEvent press{{px(1), px(1)}, MouseButton::Left, 1, {}, false};
  // First with the state alive, which proves that the listener works; otherwise the unchanged
  // count at the end would show nothing.
  fendrel::testing::in_window(cx, handle, [&](Window& window, App& app) { listener(press, window, app); });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cx.update([&](App& app) { return app.read_entity(*state).amount(); }), SliderAmount(7));
  // Drops the test's handle, then lets the queue run so that the release has taken place before
  // the listener is called again.
  state.reset();
  cx.run_until_parked();
  fendrel::testing::in_window(cx, handle, [&](Window& window, App& app) { listener(press, window, app); });
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace fendrel_base::slider

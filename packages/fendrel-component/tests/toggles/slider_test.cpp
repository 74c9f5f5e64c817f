// The themed slider in a window: bar, fill and thumbs read back from the
// drawn quads for single values, ranges, the inverted fill and the
// vertical axis; the thumb ring growing under the pointer and a press kept
// until its release; the bare thumbs of a disabled slider; the caller's
// colours and radii; and values that are not numbers.
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_component/slider.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;
using fendrel_base::slider::SliderAmount;
using slider::Axis;
using slider::Slider;
using slider::SliderState;

// NaN compares unequal even to itself, so the tests below look for it with isnan and isfinite and
// never with an equality check.
constexpr float k_slider_nan = std::numeric_limits<float>::quiet_NaN();

// An empty optional leaves the slider's or the theme's own look in place, because the window's
// builder assigns only the fields that are set.
struct SliderSetup {
  SliderSetup(SliderState state, Axis axis = Axis::Horizontal, bool disabled = false, bool inverted = false)
      : state(std::move(state)), axis(axis), disabled(disabled), inverted(inverted) {}

  SliderState state;
  Axis axis;
  bool disabled;
  bool inverted;
  std::optional<Hsla> bar;
  std::optional<Hsla> thumb;
  std::optional<float> bar_radius;
  std::optional<float> theme_radius;
};

// A slider 200 pixels wide at the window's top left, over a state made
// once from `setup.state`.
struct SliderWindow {
  // The builder lambda copies this pointer while `w` is being initialised, and members are
  // initialised in declaration order, so `state` has to stay declared above `w`. The shared
  // pointer makes the builder and the test look at the same slot, which is empty until the builder
  // first fills it.
  std::shared_ptr<std::optional<Entity<SliderState>>> state = std::make_shared<std::optional<Entity<SliderState>>>();
  PointerWindow w;

  explicit SliderWindow(SliderSetup setup)
      : w(
            [setup, state = state](Window&, App& app) {
              if (!app.has_global<theme::Theme>())
                theme::init(app);
              // Written to the global theme before the slider is built, so the same run of the
              // builder already sees it. The test is for presence, so a radius of 0 counts as set.
              if (setup.theme_radius)
                theme::Theme::global_mut(app).radius = px(*setup.theme_radius);
              // Only the first run makes the entity. A new one on each run would put the value
              // back to `setup.state` and lose what a press, drag or key had changed.
              if (!*state)
                *state = app.new_entity<SliderState>([&](Context<SliderState>&) { return setup.state; });
              Slider s = Slider(**state).axis(setup.axis).disabled(setup.disabled).inverted_fill(setup.inverted);
              if (setup.bar)
                s.style().background = Fill(*setup.bar);
              if (setup.thumb)
                s.style().text.color = *setup.thumb;
              // Sets one corner and leaves the other three unset, so a test can tell the caller's
              // radius from the default one.
              if (setup.bar_radius)
                s.style().corner_radii.top_left = AbsoluteLength(px(*setup.bar_radius));
              // With the 0 to 100 range of the helpers below, a horizontal bar 200 pixels wide has
              // 2 pixels to each unit: the value 30 stands at x 60, and a press at x 150 means 75.
              return into_any_element(div().size(Size<Length>{Length(px(200)), Length(px(160))}).child(std::move(s)));
            },
            {px(300), px(200)}, false) {}

  // Hands back a copy, so a test can hold the expected colours while it goes on driving the
  // window.
  theme::Theme theme() {
    return w.cx.update([](App& app) { return theme::Theme::global(app); });
  }
  // Reads the live entity, not the setup's copy. For a single value the amount's end is the value
  // itself.
  float value() {
    return w.cx.update([&](App& app) { return (*state)->read(app).amount().end(); });
  }
  // Matches the colour exactly, alpha included. That is what separates the parts sharing one base
  // colour: the fill has it as it is, the bar at 0.2 and the thumb's outline at 0.5 of its alpha.
  // The result keeps the scene's order.
  std::vector<Quad> quads_in(Hsla color) {
    std::vector<Quad> found;
    for (const Quad& quad : w.scene().quads())
      if (quad.background.solid == color)
        found.push_back(quad);
    return found;
  }
  // The rings: the bordered quads.
  std::vector<Quad> rings() {
    std::vector<Quad> found;
    // A ring is drawn as a border, so one shrunk to zero width is not found, and an empty result
    // means that no ring shows.
    for (const Quad& quad : w.scene().quads())
      if (quad.border_widths.top.value() > 0)
        found.push_back(quad);
    return found;
  }
};

// Multiplies the alpha instead of replacing it, so a colour that is already translucent still
// matches: alpha 0.8 with factor 0.5 gives 0.4.
Hsla slider_alpha(Hsla color, float factor) { return color.with_alpha(color.a * factor); }

SliderState slider_single(float value) { return SliderState().min(0).max(100).default_amount(SliderAmount(value)); }
SliderState slider_range(float start, float end) {
  return SliderState().min(0).max(100).default_amount(SliderAmount::span(start, end));
}

TEST(SliderTest, FillsAndThumbsStandAtTheirPercentages) {
  struct Case {
    const char* name;
    SliderSetup setup;
    // Window x positions, two pixels to a unit. The range 20 to 70 fills 40 to 140; the single 30
    // fills 0 to 60, or 60 to 200 when inverted.
    float fill_from, fill_to;
    std::vector<float> thumb_centres;
  };
  const Case cases[] = {
      {"single", SliderSetup(slider_single(30)), 0, 60, {60}},
      {"range", SliderSetup(slider_range(20, 70)), 40, 140, {40, 140}},
      {"inverted single", SliderSetup(slider_single(30), Axis::Horizontal, false, true), 60, 200, {60}},
      {"inverted range: no effect", SliderSetup(slider_range(20, 70), Axis::Horizontal, false, true), 40, 140, {40, 140}},
  };
  for (const Case& c : cases) {
    SliderWindow s(c.setup);
    const theme::Theme t = s.theme();
    const std::vector<Quad> fill = s.quads_in(t.colors.slider_background);
    // An assertion that stops the test, since the lines below index the first element.
    ASSERT_EQ(fill.size(), 1u) << c.name;
    EXPECT_EQ(fill[0].bounds.origin.x.value(), c.fill_from) << c.name;
    EXPECT_EQ(fill[0].bounds.origin.x.value() + fill[0].bounds.size.width.value(), c.fill_to) << c.name;
    const std::vector<Quad> bar = s.quads_in(slider_alpha(t.colors.slider_background, 0.2f));
    ASSERT_EQ(bar.size(), 1u) << c.name;
    EXPECT_EQ(bar[0].bounds.size.width.value(), 200.0f) << c.name;
    EXPECT_EQ(bar[0].bounds.size.height.value(), 6.0f) << c.name;
    const std::vector<Quad> knobs = s.quads_in(t.colors.slider_thumb_background);
    ASSERT_EQ(knobs.size(), c.thumb_centres.size()) << c.name;
    // Pairs knobs with expected centres by drawing order, so a range has to draw its start thumb
    // before its end thumb.
    for (std::size_t i = 0; i < knobs.size(); ++i) {
      EXPECT_EQ(knobs[i].bounds.origin.x.value() + knobs[i].bounds.size.width.value() / 2, c.thumb_centres[i])
          << c.name;
      EXPECT_EQ(knobs[i].bounds.size.width.value(), 14.0f) << c.name << ": 1 rem less the 1-pixel outline";
    }
    // The half-alpha quads are the thumbs' outlines, one behind each knob.
    EXPECT_EQ(s.quads_in(slider_alpha(t.colors.slider_background, 0.5f)).size(), c.thumb_centres.size()) << c.name;
  }
}

TEST(SliderTest, TheRingGrowsOnHoverAndAPressKeepsItUntilTheRelease) {
  SliderWindow s(SliderSetup(slider_single(50)));
  const theme::Theme t = s.theme();
  EXPECT_TRUE(s.rings().empty()) << "at rest the ring has no width";
  // The thumb's centre: half way along the bar, on its middle line.
  s.w.move(100, 12);
  // Long enough for the ring to finish growing, so the width read next is the final one.
  s.w.advance(500ms);
  std::vector<Quad> rings = s.rings();
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_NEAR(rings[0].border_widths.top.value(), 3.0f, 0.01f);
  EXPECT_NEAR(rings[0].border_color.a, 0.5f * t.colors.ring.a, 0.01f);
  // Clearing the alpha on both sides compares hue, saturation and lightness alone; the line above
  // has checked the alpha with a tolerance.
  EXPECT_EQ(rings[0].border_color.with_alpha(0), t.colors.ring.with_alpha(0));
  // Pressed, then away from the thumb: the press keeps the ring.
  s.w.press(100, 12);
  // Far below the thumb but at the same x, so the drag leaves the value at 50 and only the hover
  // is lost.
  s.w.move(100, 120);
  s.w.advance(500ms);
  ASSERT_EQ(s.rings().size(), 1u) << "a press kept";
  s.w.release(100, 120);
  s.w.advance(500ms);
  EXPECT_TRUE(s.rings().empty()) << "released outside: back to nothing";
  // A false result means that nothing is left to animate. An animation that never settled would
  // keep asking for frames.
  EXPECT_FALSE(s.w.window().simulate_scheduled_frame()) << "and no more frames";
}

TEST(SliderTest, DisabledDrawsTheBarAndFillWithBareThumbsAndTakesNoDrags) {
  SliderWindow s(SliderSetup(slider_single(30), Axis::Horizontal, true));
  const theme::Theme t = s.theme();
  EXPECT_EQ(s.quads_in(t.colors.slider_background).size(), 1u) << "the fill";
  EXPECT_EQ(s.quads_in(slider_alpha(t.colors.slider_background, 0.2f)).size(), 1u) << "the bar";
  EXPECT_TRUE(s.quads_in(t.colors.slider_thumb_background).empty()) << "no knob";
  EXPECT_TRUE(s.quads_in(slider_alpha(t.colors.slider_background, 0.5f)).empty()) << "no thumb";
  // The value 30 stands at x 60, where a thumb would be. On an enabled slider this drag would end
  // at 80 and the later track press would give 75, so an unchanged 30 rules out both.
  s.w.move(60, 12);
  s.w.press(60, 12);
  s.w.move(160, 12);
  s.w.release(160, 12);
  s.w.press(150, 12);
  s.w.release(150, 12);
  EXPECT_EQ(s.value(), 30.0f);
  EXPECT_TRUE(s.rings().empty());
}

TEST(SliderTest, APressOnTheTrackAndADragOfTheThumbMoveTheValue) {
  SliderWindow s(SliderSetup(slider_single(30)));
  s.w.press(150, 12);
  s.w.release(150, 12);
  EXPECT_EQ(s.value(), 75.0f);
  s.w.press(150, 12);
  // The drag passes 160 before it ends at 40. The value has to follow the last position, 40 / 200
  // = 20 percent, and not stop at the 80 of the first move.
  s.w.move(160, 12);
  s.w.move(40, 12);
  s.w.release(40, 12);
  EXPECT_EQ(s.value(), 20.0f);
}

TEST(SliderTest, AThumbInteractionNotifiesOnlyWhenAFlagChanges) {
  fendrel::testing::TestAppContext cx;
  auto notified = std::make_shared<int>(0);
  const Entity<slider::ThumbInteraction> interaction = cx.update([&](App& app) {
    Entity<slider::ThumbInteraction> made =
        app.new_entity<slider::ThumbInteraction>([](Context<slider::ThumbInteraction>&) { return slider::ThumbInteraction{}; });
    app.observe(made, [notified](Entity<slider::ThumbInteraction>, App&) { ++*notified; }).detach();
    return made;
  });
  struct Step {
    bool hovered;
    bool pressed;
    // A running total, not the count for one step. A repeated step adds nothing, and the last step
    // clears both flags but adds only one.
    int notified;
  };
  // Two changes in one update reach an observer once.
  const Step steps[] = {{true, false, 1}, {true, false, 1}, {true, true, 2}, {true, true, 2}, {false, false, 3}};
  for (const Step& step : steps) {
    cx.update([&](App& app) {
      interaction.update(app, [&](slider::ThumbInteraction& i, Context<slider::ThumbInteraction>& icx) {
        // Both setters run in each step, even for a flag that keeps its value, so the setters
        // themselves have to compare before they notify.
        i.set_hovered(step.hovered, icx);
        i.set_pressed(step.pressed, icx);
      });
    });
    // Lets pending notifications reach the observer before the count is read.
    cx.run_until_parked();
    EXPECT_EQ(*notified, step.notified) << step.hovered << step.pressed;
  }
}

TEST(SliderTest, TheArrowKeysStepTheFocusedSlider) {
  SliderWindow s(SliderSetup(slider_single(30)));
  // A press on the track gives it focus (and sets 50).
  s.w.press(100, 12);
  s.w.release(100, 12);
  ASSERT_EQ(s.value(), 50.0f);
  // Right and up each add one, so three keys take 50 to 53; left and down below take two off
  // again, giving 51.
  fendrel::testing::simulate_keystrokes(s.w.window(), "right right up");
  s.w.frame();
  EXPECT_EQ(s.value(), 53.0f);
  fendrel::testing::simulate_keystrokes(s.w.window(), "left down");
  s.w.frame();
  EXPECT_EQ(s.value(), 51.0f);
  fendrel::testing::simulate_keystrokes(s.w.window(), "shift-right");
  EXPECT_EQ(s.value(), 51.0f) << "a modified arrow is not the slider's";
}

TEST(SliderTest, TheIdleCasesVerticalInvertedAndTheCallersColours) {
  const Hsla bar{0.1f, 0.8f, 0.5f, 1};
  const Hsla thumb{0.7f, 0.8f, 0.5f, 1};
  {
    SCOPED_TRACE("vertical: 120 pixels tall, filled from the bottom");
    SliderWindow s(SliderSetup(slider_single(25), Axis::Vertical));
    const theme::Theme t = s.theme();
    const std::vector<Quad> track = s.quads_in(slider_alpha(t.colors.slider_background, 0.2f));
    const std::vector<Quad> fill = s.quads_in(t.colors.slider_background);
    ASSERT_EQ(track.size(), 1u);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(track[0].bounds.size.height.value(), 120.0f);
    EXPECT_EQ(track[0].bounds.size.width.value(), 6.0f);
    // Window y grows downwards, so the bottom edge is the origin plus the height, and larger
    // values stand at smaller y. At 25 percent of 120 pixels the fill is 30 tall and the knob's
    // centre, 7 pixels into its 14, is 30 above the bottom.
    const float bottom = track[0].bounds.origin.y.value() + 120;
    EXPECT_EQ(fill[0].bounds.origin.y.value() + fill[0].bounds.size.height.value(), bottom);
    EXPECT_EQ(fill[0].bounds.size.height.value(), 30.0f);
    const std::vector<Quad> knobs = s.quads_in(t.colors.slider_thumb_background);
    ASSERT_EQ(knobs.size(), 1u);
    EXPECT_EQ(knobs[0].bounds.origin.y.value() + 7, bottom - 30);
  }
  {
    SCOPED_TRACE("vertical and inverted: from the thumb to the top");
    SliderWindow s(SliderSetup(slider_single(25), Axis::Vertical, false, true));
    const std::vector<Quad> fill = s.quads_in(s.theme().colors.slider_background);
    ASSERT_EQ(fill.size(), 1u);
    // The rest of the track: 120 less the 30 below the thumb.
    EXPECT_EQ(fill[0].bounds.size.height.value(), 90.0f);
  }
  {
    SCOPED_TRACE("the caller's bar and thumb colours, and a radius that rounds only the bar");
    SliderSetup setup(slider_single(50));
    setup.bar = bar;
    setup.thumb = thumb;
    setup.bar_radius = 2;
    SliderWindow s(setup);
    // The caller's colour goes through the same factor as the theme's, so the bar is drawn at
    // alpha 0.2 and the fill at the full 1.
    const std::vector<Quad> track = s.quads_in(slider_alpha(bar, 0.2f));
    ASSERT_EQ(track.size(), 1u);
    EXPECT_EQ(track[0].corner_radii.top_left.value(), 2.0f);
    EXPECT_EQ(track[0].corner_radii.top_right.value(), 3.0f) << "unset corners: round, half the 6-pixel bar";
    ASSERT_EQ(s.quads_in(bar).size(), 1u) << "the fill in the bar colour";
    const std::vector<Quad> knobs = s.quads_in(thumb);
    ASSERT_EQ(knobs.size(), 1u);
    EXPECT_EQ(knobs[0].corner_radii.top_left.value(), 7.0f) << "the knob stays round";
  }
  {
    SCOPED_TRACE("a theme radius of 0: everything square");
    SliderSetup setup(slider_single(50));
    setup.theme_radius = 0;
    SliderWindow s(setup);
    for (const Quad& quad : s.w.scene().quads())
      EXPECT_EQ(quad.corner_radii.top_left.value(), 0.0f);
  }
}

TEST(SliderTest, ValuesAndStepsThatAreNotNumbersDrawASaneSlider) {
  // In order: a value that is NaN; a step and a range start that are NaN; a range of no width,
  // where a percentage would divide by zero; and an infinite step with a value far above the
  // maximum.
  const SliderState states[] = {
      SliderState().min(0).max(100).default_amount(SliderAmount(k_slider_nan)),
      SliderState().min(0).max(100).step(k_slider_nan).default_amount(SliderAmount::span(k_slider_nan, 40)),
      SliderState().min(10).max(10).default_amount(SliderAmount(10)),
      SliderState().min(0).max(100).step(std::numeric_limits<float>::infinity()).default_amount(SliderAmount(1e30f)),
  };
  for (const SliderState& state : states) {
    // The extra parentheses matter: without them the line would declare a function taking a
    // SliderSetup named `state`, not a window.
    SliderWindow s((SliderSetup(state)));
    for (const Quad& quad : s.w.scene().quads()) {
      // Rejects infinities as well as NaN.
      EXPECT_TRUE(std::isfinite(quad.bounds.origin.x.value()));
      EXPECT_TRUE(std::isfinite(quad.bounds.size.width.value()));
    }
    s.w.press(120, 12);
    s.w.move(180, 12);
    s.w.release(180, 12);
    // `state` is the untouched starting copy, so this asks about the step the slider began with.
    // The check fails only for a NaN value together with a positive step; a NaN step compares
    // false and an infinite one true.
    EXPECT_FALSE(std::isnan(s.value()) && state.step() > 0);
  }
}

}  // namespace
}  // namespace fendrel_component

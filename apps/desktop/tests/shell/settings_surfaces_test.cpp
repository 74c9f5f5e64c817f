// The Surfaces and Glass blocks over the test platform: the Reset buttons
// shown by what differs from the defaults, the surface picker, the colour
// swatches and the colour strength they enable, the glass border's rows,
// the eight slider entities (each accepted step written and applied, a
// re-frosting for every blur step only, nothing written when the page
// moves them), and stored values outside the sliders' ranges.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings_fixture.h"

namespace desktop::shell {
namespace {

using fendrel::A11yRole;
using fendrel::Window;
using fendrel_base::slider::SliderState;

constexpr fendrel::Size<fendrel::Pixels> k_surfaces_tall{fendrel::Pixels(1360), fendrel::Pixels(2600)};


// The readers go through the live Desktop, while saved() and settings_file() give what was
// written. A test that compares the two sides tells a value merely shown from one that is stored.
struct SurfacesFixture : SettingsFixture {
  // A running count, so a test takes one reading before its action and compares the difference. An
  // absolute number would also hold whatever opening the page or an earlier case added.
  std::size_t reblurs() {
    return in_desktop([](Desktop& d, Window&, auto&) { return static_cast<std::size_t>(d.reblur_calls); });
  }
  // The trailing return type matters: without it the lambda would return a copy, and the reference
  // handed on would refer to a dead temporary. Read the state again after a change instead of
  // holding the reference for long.
  const SliderState& slider(fendrel::Entity<SliderState> state) {
    return cx->update([&](fendrel::App& app) -> const SliderState& { return state.read(app); });
  }
  // The index follows settings_page::GLASS_LAYERS, which the drag test uses to pick the matching
  // stored field: 0 is the tint, 4 the blur. An index past the end throws through at().
  fendrel::Entity<SliderState> glass_slider(std::size_t i) {
    return in_desktop([&](Desktop& d, Window&, auto&) { return d.glass_sliders.at(i); });
  }
  // These two follow the picked surface instead of belonging to one: 0 is its brightness, 1 its
  // colour strength. Picking another surface changes what the same entities show.
  fendrel::Entity<SliderState> surface_slider(std::size_t i) {
    return in_desktop([&](Desktop& d, Window&, auto&) { return d.surface_sliders.at(i); });
  }
  // Presses the slider's track at `from` and drags it through `through`
  // (fractions of the track), releasing at the last.
  void drag(fendrel::Entity<SliderState> state, float from, std::initializer_list<float> through) {
    // The bounds come from layout, so a frame must be drawn before they are read. They are read
    // once, and the whole drag is measured against that track.
    frame();
    const fendrel::Bounds<fendrel::Pixels> track = slider(state).track_bounds();
    // Turns a fraction into a window position at half the track's height. With the track starting
    // at x 100 and 200 wide, 0.3 gives 100 + 200 * 0.3 = 160.
    auto point = [&](float f) {
      return fendrel::Point<fendrel::Pixels>{fendrel::px(track.origin.x.value() + track.size.width.value() * f),
                                             fendrel::px(track.origin.y.value() + track.size.height.value() / 2)};
    };
    test_window().simulate_input(fendrel::MouseDownEvent{point(from), fendrel::MouseButton::Left, 1, {}, false});
    frame();
    float last = from;
    // A frame follows each move, so each position is handled by itself before the next arrives.
    // With an empty list the release falls on the pressed point, since `last` starts at `from`.
    for (const float f : through) {
      test_window().simulate_input(fendrel::MouseMoveEvent{point(f), fendrel::MouseButton::Left, {}});
      frame();
      last = f;
    }
    test_window().simulate_input(fendrel::MouseUpEvent{point(last), fendrel::MouseButton::Left, 1, {}});
    frame();
  }
};

TEST_F(SurfacesFixture, ResetShowsWhenASurfaceValueDiffersAndKeepsThePickedSurface) {
  open_page("", k_surfaces_tall);
  EXPECT_FALSE(shown("Reset surfaces"));
  EXPECT_TRUE(node("Center panel", A11yRole::RadioButton)->selected.value_or(false)) << "a new window edits the center";
  ASSERT_TRUE(click("Cards", A11yRole::RadioButton));
  // Picking Cards is not what brings the button up. This border style is the stored difference
  // that the reset then has to undo.
  ASSERT_TRUE(click("Glow border", fendrel::A11yRole::RadioButton));
  ASSERT_TRUE(click("Reset surfaces"));
  EXPECT_EQ(saved().surfaces, settings::Surfaces{});
  EXPECT_FALSE(shown("Reset surfaces"));
  EXPECT_TRUE(node("Cards", A11yRole::RadioButton)->selected.value_or(false)) << "the picker keeps its surface";
}

TEST_F(SurfacesFixture, ASwatchTonesThePickedSurfaceAloneAndEnablesItsStrength) {
  open_page(R"("surfaces": {"cards": {"strength": 60, "brightness": 140}})", k_surfaces_tall);
  // No hue: the strength takes no input.
  const std::uint64_t untouched = applied();
  // The stored members tone the cards only, and a new window edits the center, so this drag acts
  // on a surface without a hue. If it were accepted, the end would leave 100 and the apply count
  // would rise.
  drag(surface_slider(1), 0.2f, {0.3f, 0.4f});
  EXPECT_EQ(slider(surface_slider(1)).amount().end(), 100.0f);
  EXPECT_EQ(applied(), untouched);
  ASSERT_TRUE(click("Cards", A11yRole::RadioButton));
  EXPECT_EQ(slider(surface_slider(0)).amount().end(), 140.0f) << "the sliders show the card tone";
  EXPECT_EQ(slider(surface_slider(1)).amount().end(), 60.0f);
  const std::uint64_t before = applied();
  ASSERT_TRUE(click("Blue surface", fendrel::A11yRole::RadioButton));
  EXPECT_EQ(applied(), before + 1);
  const settings::Surfaces written = saved().surfaces;
  EXPECT_EQ(written.cards.hue, std::optional<std::uint16_t>(215));
  EXPECT_EQ(written.cards.strength, 60) << "the strength is kept";
  // Whole tones are compared, so a hue, strength or brightness leaking into another surface fails
  // here.
  EXPECT_EQ(written.outer, settings::Tone{});
  EXPECT_EQ(written.center, settings::Tone{});
  drag(surface_slider(1), 0.2f, {0.3f, 0.4f, 0.5f});
  // The drag ends at the middle of the track, which is 100, away from the stored 60. The same
  // gesture on the center left no trace above.
  EXPECT_EQ(saved().surfaces.cards.strength, 100) << "with a hue the strength moves";
  // The chosen swatch again changes nothing but the sliders' places.
  const std::uint64_t again = applied();
  ASSERT_TRUE(click("Blue surface", fendrel::A11yRole::RadioButton));
  EXPECT_EQ(applied(), again);
}

TEST_F(SurfacesFixture, TheBorderRowsHideWithTheBorderAndKeepTheirValues) {
  open_page(R"("surfaces": {"border_style": "etched", "border_brightness": 160})", k_surfaces_tall);
  EXPECT_TRUE(shown("Etched border"));
  EXPECT_TRUE(shown("Border brightness", A11yRole::Slider));
  ASSERT_TRUE(click("Glass border", A11yRole::Switch));
  EXPECT_FALSE(shown("Etched border"));
  EXPECT_FALSE(shown("Border brightness", A11yRole::Slider));
  // Read from the file after the switch: turning the border off stores that one flag, and the
  // hidden rows' etched style and 160 stay for when it is turned on again.
  const settings::Surfaces written = saved().surfaces;
  EXPECT_FALSE(written.glass_border);
  EXPECT_EQ(written.border_style, settings::RimStyle::Etched);
  EXPECT_EQ(written.border_brightness, 160);
}

TEST_F(SurfacesFixture, EachSliderStepIsWrittenAndOnlyTheBlurFrostsAgain) {
  open_page(R"("theme": "tavrolith_glass")", k_surfaces_tall);
  struct Case {
    std::size_t layer;
    bool blur;
  };
  // One layer that must not frost again and the one that must, run through the same drag. The
  // second pass starts from what the first left, so both counters are read anew in each.
  for (const Case& c : {Case{0, false}, Case{4, true}}) {
    SCOPED_TRACE(c.layer);
    const std::size_t reblurs_before = reblurs();
    const std::uint64_t before = applied();
    std::uint8_t settings::Glass::* field = settings_page::GLASS_LAYERS[c.layer].field;
    // Every event of the drag, and how often the stored value changed.
    std::size_t changes = 0;
    std::uint8_t last = in_desktop([&](Desktop& d, Window&, auto&) { return d.settings.glass.*field; });
    // Called after each frame, it counts an event only when the stored value moved. Two positions
    // that land on the same step count once, which keeps the total comparable with the number of
    // applies.
    auto count = [&] {
      const std::uint8_t now = in_desktop([&](Desktop& d, Window&, auto&) { return d.settings.glass.*field; });
      changes += now != last ? 1 : 0;
      last = now;
    };
    frame();
    const fendrel::Bounds<fendrel::Pixels> track = slider(glass_slider(c.layer)).track_bounds();
    auto point = [&](float f) {
      return fendrel::Point<fendrel::Pixels>{fendrel::px(track.origin.x.value() + track.size.width.value() * f),
                                             fendrel::px(track.origin.y.value() + track.size.height.value() / 2)};
    };
    test_window().simulate_input(fendrel::MouseDownEvent{point(0.2f), fendrel::MouseButton::Left, 1, {}, false});
    frame();
    count();
    for (const float f : {0.3f, 0.45f, 0.6f, 0.7f, 0.8f}) {
      test_window().simulate_input(fendrel::MouseMoveEvent{point(f), fendrel::MouseButton::Left, {}});
      frame();
      count();
    }
    // The release is at the last move's position and is not counted, so an apply made by the
    // release itself would break the equality below.
    test_window().simulate_input(fendrel::MouseUpEvent{point(0.8f), fendrel::MouseButton::Left, 1, {}});
    frame();
    EXPECT_EQ(saved().glass.*field, 160) << "the last step is written";
    // The press and five moves allow at most six changes. The lower bound rules out a drag that
    // jumps to 160 in one step, for which the equalities below would still hold.
    EXPECT_GE(changes, 4u);
    EXPECT_EQ(applied() - before, changes) << "one apply per accepted step";
    EXPECT_EQ(reblurs() - reblurs_before, c.blur ? changes : 0u);
  }
  // The glass reset frosts again only when the blur was not 25.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    // The loop left the blur at 160, from which a reset would have to frost. Setting the field
    // directly takes the blur out of the comparison, while the tint, still at 160, gives the reset
    // something to do.
    d.settings.glass.blur = 25;
    d.move_sliders(dcx);
    dcx.notify();
    static_cast<void>(w);
  });
  const std::size_t before_reset = reblurs();
  ASSERT_TRUE(click("Reset glass"));
  EXPECT_EQ(reblurs(), before_reset);
  EXPECT_EQ(saved().glass, settings::Glass{});
  EXPECT_EQ(slider(glass_slider(0)).amount().end(), 100.0f) << "the sliders follow the reset";
}

TEST_F(SurfacesFixture, MovingTheSlidersFromTheSettingsWritesNothing) {
  open_page("", k_surfaces_tall);
  const std::uint64_t before = applied();
  const std::string file = settings_file();
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    settings::Settings next = d.settings;
    next.glass.tint = 35;
    // The center is the surface a new window edits, so its brightness is what surface slider 0
    // must show below.
    next.surfaces.center.brightness = 70;
    next.surfaces.border_brightness = 45;
    d.take_settings(next, w, dcx);
  });
  frame();
  EXPECT_EQ(slider(glass_slider(0)).amount().end(), 35.0f);
  EXPECT_EQ(slider(surface_slider(0)).amount().end(), 70.0f);
  // Moving a slider notifies its observer just as a drag does. An observer that did not compare
  // with the settings first would apply the value again and raise this count.
  EXPECT_EQ(applied(), before) << "the observers see their own values and write nothing";
  EXPECT_EQ(settings_file(), file);
}

// Stored values beyond the sliders' ranges are drawn as stored, their
// thumbs at the track's ends, and nothing is written until moved.
TEST(SettingsSurfaces, ValuesOutsideTheRangesAreShownAsStored) {
  struct Case {
    const char* members;
    double border;
    std::size_t border_thumb_at_end;  // 0 the start, 1 the end
  };
  const Case cases[] = {
      {R"("surfaces": {"border_brightness": 10})", 10, 0},
      {R"("surfaces": {"border_brightness": 0, "outer": {"hue": 65535, "strength": 255, "brightness": 0}})", 0, 0},
      {R"("surfaces": {"border_brightness": 255, "center": {"hue": 65535, "strength": 0, "brightness": 255}})", 255, 1},
      {R"("theme": "tavrolith_glass", "glass": {"tint": 0, "outer": 255, "panel": 0, "cards": 255, "blur": 255},)"
       R"( "surfaces": {"border_brightness": 200})",
       200, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    // Each case needs its own window and settings, so a fixture is built by hand in every pass.
    // TestBody is pure virtual in gtest and must be defined for that. gtest does not call SetUp or
    // TearDown on such an object.
    struct Run : SurfacesFixture {
      void TestBody() override {}
    } run;
    run.open_page(c.members, k_surfaces_tall);
    const std::string file = run.settings_file();
    const std::uint64_t before = run.applied();
    const std::optional<fendrel::A11yNode> border = run.node("Border brightness", A11yRole::Slider);
    ASSERT_TRUE(border);
    const fendrel::Entity<SliderState> state = run.in_desktop([](Desktop& d, Window&, auto&) { return *d.border_slider; });
    // The thumb is a fraction of the track and is held at its ends: 200 and 255 both give 1. It
    // therefore cannot show which value is stored, and the accessibility node is checked for that.
    EXPECT_EQ(run.slider(state).thumb_end(), static_cast<float>(c.border_thumb_at_end));
    EXPECT_EQ(border->numeric_value, std::optional(c.border)) << "the stored value, not the thumb's";
    // One more frame gives a write caused by drawing or by the sliders' observers the chance to
    // show up before the counts and the file are compared.
    run.frame();
    EXPECT_EQ(run.applied(), before);
    EXPECT_EQ(run.settings_file(), file) << "nothing the user did not choose is written";
  }
}

}  // namespace
}  // namespace desktop::shell

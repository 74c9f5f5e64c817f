// The display pieces drawn with icons and the theme: the spinner (built in and
// with an installed style), the progress ring (geometry, the loading arc,
// the value's glide and its mends), popup skins and shadows, the popover look
// and the focus ring.
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_component/icon/builtin_assets.h"
#include "fendrel_component/progress/progress_circle.h"
#include "fendrel_component/spinner/spinner.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;
using styled::ComponentSize;

// NaN is unequal even to itself, so the tables below use it as input and expect an ordinary number
// back.
constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
// The two tints differ in hue alone, which is enough to tell whether a colour came from `color` or
// from `style_color`. This one must stay opaque, since RingWindow tells arcs from tracks by alpha.
const Hsla k_tint{0.6f, 0.8f, 0.5f, 1.0f};
const Hsla k_style_tint{0.1f, 0.8f, 0.5f, 1.0f};

// The view builders call this on every build, so the theme is initialised just the first time and
// changes made to it later survive.
void display_setup(App& app) {
  if (!app.has_global<theme::Theme>())
    theme::init(app);
  app.set_asset_source(icon::builtin_asset_source());
}

// Returns copies, so a test can hold on to the sprites while later frames are drawn.
std::vector<MonochromeSprite> display_sprites(PointerWindow& w) {
  const auto all = w.scene().monochrome_sprites();
  return {all.begin(), all.end()};
}

std::vector<Path<ScaledPixels>> display_paths(PointerWindow& w) {
  const auto all = w.scene().paths();
  return {all.begin(), all.end()};
}

// ---------------------------------------------------------------------------
// Spinner

// What an installed style was handed.
struct StyleCalls {
  // One entry per call, in call order: the edge in pixels, and the colour, or nullopt where none
  // was passed on.
  std::vector<std::pair<float, std::optional<Hsla>>> calls;
};

// The closure shares ownership of the record, so the style can outlive the test's own pointer. It
// returns a bare div of the asked size, which draws no sprite; a sprite in the scene would
// therefore come from the built-in look.
void install_recording_style(App& app, const std::shared_ptr<StyleCalls>& calls) {
  spinner::SpinnerStyle style;
  style.render = std::make_shared<const std::function<AnyElement(Pixels, std::optional<Hsla>)>>(
      [calls](Pixels edge, std::optional<Hsla> color) {
        calls->calls.emplace_back(edge.value(), color);
        return into_any_element(div().size(Size<Length>{Length(edge), Length(edge)}));
      });
  app.set_global(std::move(style));
}

TEST(SpinnerTest, TheBuiltInLookTurnsTheLoaderAtItsSizeInItsColour) {
  struct Case {
    const char* name;
    ComponentSize size;
    float edge;
  };
  const Case cases[] = {
      {"Medium", ComponentSize::Medium, 16},
      {"Custom 14", ComponentSize::custom(px(14)), 14},
      {"Large", ComponentSize::Large, 24},
  };
  for (const Case& c : cases) {
    PointerWindow w(
        [c](Window&, App& app) {
          display_setup(app);
          // Another icon with a size of its own turns at the spinner's size.
          return into_any_element(
              spinner::spinner().icon(icon::Icon(icon::IconName::Star).with_size(ComponentSize::XSmall))
                  .with_size(c.size)
                  .style_color(k_style_tint)
                  .color(k_tint));
        },
        {px(100), px(100)}, false);
    // A single sprite of the case's edge shows that the star's own XSmall, 12 px, was overridden.
    const auto sprites = display_sprites(w);
    ASSERT_EQ(sprites.size(), 1u) << c.name;
    EXPECT_EQ(sprites[0].bounds.size.width.value(), c.edge) << c.name;
    // Both colours are set on the spinner, and for the built-in look `color` wins over
    // `style_color`.
    EXPECT_EQ(sprites[0].color, k_tint) << c.name;
  }
}

TEST(SpinnerTest, ItTurnsOnTheVirtualClockAndStandsUnderReducedMotion) {
  PointerWindow w(
      [](Window&, App& app) {
        display_setup(app);
        return into_any_element(spinner::spinner());
      },
      {px(100), px(100)}, false);
  ASSERT_EQ(display_sprites(w).size(), 1u);
  const TransformationMatrix at_rest = display_sprites(w)[0].transformation;
  EXPECT_EQ(at_rest, TransformationMatrix::identity());
  // The step must not be a whole number of turns, or the matrix would equal the one at rest.
  w.advance(200ms);
  const TransformationMatrix turned = display_sprites(w)[0].transformation;
  EXPECT_NE(turned, at_rest);
  EXPECT_TRUE(w.window().simulate_scheduled_frame());

  w.set_reduced_motion(true);
  w.advance(100ms);
  EXPECT_EQ(display_sprites(w)[0].transformation, TransformationMatrix::identity());
  // The first call uses up a frame that may still be pending from before the switch; the second
  // shows that the resting spinner asks for no more.
  w.window().simulate_scheduled_frame();
  EXPECT_FALSE(w.window().simulate_scheduled_frame());
}

TEST(SpinnerTest, AnInstalledStyleGetsPixelEdgesAndTheStyleColourOnly) {
  auto calls = std::make_shared<StyleCalls>();
  PointerWindow w(
      [calls](Window& window, App& app) {
        display_setup(app);
        if (!app.has_global<spinner::SpinnerStyle>())
          install_recording_style(app, calls);
        // A rem of 20 px instead of 16 would show up in any edge worked out from rems; the edges
        // expected below stay 16, 14, 12 and 24.
        window.set_rem_size(px(20));
        return into_any_element(div()
                                    .child(spinner::spinner())
                                    .child(spinner::spinner().with_size(ComponentSize::custom(px(14))))
                                    .child(spinner::spinner().with_size(ComponentSize::XSmall).style_color(k_style_tint))
                                    .child(spinner::spinner().with_size(ComponentSize::Large).color(k_tint)));
      },
      {px(100), px(100)}, false);
  // More builds of the view would add further calls, so the count is a lower bound and the first
  // four entries, one per child in order, are checked.
  ASSERT_GE(calls->calls.size(), 4u);
  EXPECT_EQ(calls->calls[0], std::make_pair(16.0f, std::optional<Hsla>()));
  EXPECT_EQ(calls->calls[1], std::make_pair(14.0f, std::optional<Hsla>()));
  EXPECT_EQ(calls->calls[2], std::make_pair(12.0f, std::optional<Hsla>(k_style_tint)));
  // `color` reaches only the built-in look.
  EXPECT_EQ(calls->calls[3], std::make_pair(24.0f, std::optional<Hsla>()));
  EXPECT_TRUE(display_sprites(w).empty());
  // A custom size of NaN gives an edge of 0, so a style is not handed NaN to lay out with.
  EXPECT_EQ(spinner::spinner_style_edge(ComponentSize::custom(px(k_nan))).value(), 0.0f);
}

// ---------------------------------------------------------------------------
// Progress ring

TEST(ProgressRingTest, TheStrokeIsFifteenPercentOfTheWidthUpToFivePixels) {
  struct Case {
    float width;
    float height;
    float stroke;
    float outer;
  };
  // At width 20 the stroke is 0.15 × 20 = 3, at 33.3 it just reaches 5, and at 40 the computed 6
  // is cut to 5. The 20 × 60 box shows that the width counts: 60 would have given 5. A zero or
  // negative side gives an empty ring.
  const Case cases[] = {
      {20, 20, 3, 10},
      {100.0f / 3.0f, 100.0f / 3.0f, 5, 50.0f / 3.0f},
      {40, 40, 5, 20},
      {80, 40, 5, 20},     // the smaller side, the stroke from the width
      {20, 60, 3, 10},
      {0, 0, 0, 0},
      {-5, 10, 0, 0},
  };
  for (const Case& c : cases) {
    const progress::RingGeometry ring = progress::ring_geometry({{px(0), px(0)}, {px(c.width), px(c.height)}});
    EXPECT_FLOAT_EQ(ring.stroke, c.stroke) << c.width;
    EXPECT_FLOAT_EQ(ring.outer_radius, c.outer) << c.width;
    // The inner radius is what the stroke leaves of the outer one, 20 - 5 = 15 for the 40 px ring,
    // and is kept from going below 0.
    EXPECT_FLOAT_EQ(ring.inner_radius, std::max(c.outer - c.stroke, 0.0f)) << c.width;
  }
}

TEST(ProgressRingTest, TheLoadingArcChasesItself) {
  struct Case {
    float t;
    float start;
    float end;
  };
  // The end follows a quadratic ease in and out over the whole pass, and the start follows the
  // same curve over the second half. At t = 0.6 the end is 100 × (1 - 2 × 0.4²) = 68; the start is
  // a fifth into its half, so 100 × 2 × 0.2² = 8. At 1 both meet at 100, and NaN counts as the
  // beginning.
  const Case cases[] = {
      {0, 0, 0}, {0.25f, 0, 12.5f}, {0.5f, 0, 50}, {0.6f, 8, 68}, {0.75f, 50, 87.5f}, {1, 100, 100}, {k_nan, 0, 0},
  };
  for (const Case& c : cases) {
    const progress::ArcValues arc = progress::loading_arc(c.t);
    EXPECT_NEAR(arc.start, c.start, 1e-4) << c.t;
    EXPECT_NEAR(arc.end, c.end, 1e-4) << c.t;
  }
}

TEST(ProgressRingTest, ValuesAreClampedAndNaNCountsAsZero) {
  struct Case {
    float value;
    float shown;
  };
  // Infinity is cut to 100 like any large value. NaN needs handling of its own, as it fails both
  // comparisons of an ordinary clamp and would come through unchanged.
  const Case cases[] = {{-20, 0}, {0, 0}, {42.5f, 42.5f}, {100, 100}, {150, 100}, {k_nan, 0},
                        {std::numeric_limits<float>::infinity(), 100}};
  for (const Case& c : cases)
    EXPECT_EQ(progress::ring_value(c.value), c.shown) << c.value;
}

// The ring of one circle at (0, 0), 40 × 40: its painted paths and what
// assistive technology reads.
struct RingWindow {
  // The builder reads `*value` anew on each build, so a test changes the ring by writing through
  // the pointer and drawing a frame. `loading` is fixed for the window's life.
  explicit RingWindow(std::shared_ptr<float> value, bool loading = false)
      : window(
            [value, loading](Window&, App& app) {
              display_setup(app);
              return into_any_element(
                  div().child(progress::progress_circle("ring")
                                  .value(*value)
                                  .loading(loading)
                                  .color(k_tint)
                                  .label(SharedString("ring"))
                                  .size(Size<Length>{Length(px(40)), Length(px(40))})));
            },
            {px(100), px(100)}, false) {
    // Accessibility is switched on first, the work this queues is run, and then a frame is drawn,
    // so that announced() has an update to read.
    window.window().simulate_a11y_activation();
    window.cx.run_until_parked();
    window.frame();
  }
  // The arcs painted in the full colour (the track is at a fifth of it).
  std::vector<Path<ScaledPixels>> arcs() {
    std::vector<Path<ScaledPixels>> found;
    for (const Path<ScaledPixels>& path : display_paths(window))
      if (path.color.solid == k_tint)
        found.push_back(path);
    return found;
  }
  // Counts translucent paths. The arc is painted in the opaque k_tint and so is left out.
  std::size_t tracks() {
    std::size_t count = 0;
    for (const Path<ScaledPixels>& path : display_paths(window))
      count += path.color.solid.a < 1.0f ? 1 : 0;
    return count;
  }
  // Reads the latest accessibility update, which must exist. The result is nullopt both when no
  // node carries the label and when the node has no numeric value, as for a loading ring.
  std::optional<double> announced() {
    for (const auto& [id, node] : window.window().a11y_updates().back()->nodes)
      if (node.label == "ring")
        return node.numeric_value;
    return std::nullopt;
  }
  PointerWindow window;
};

TEST(ProgressRingTest, TheArcStartsAtTwelveAndRunsClockwiseAndTheValueIsAnnounced) {
  auto value = std::make_shared<float>(25);
  RingWindow ring(value);
  ASSERT_EQ(ring.tracks(), 1u);
  auto arcs = ring.arcs();
  ASSERT_EQ(arcs.size(), 1u);
  // A quarter: the top right quadrant of the 40 × 40 ring.
  const Bounds<ScaledPixels> quarter = arcs[0].bounds;
  // With the ring's centre at (20, 20), a quarter run clockwise from twelve covers x 20 to 40 and
  // y 0 to 20; run the other way it would lie left of the centre. Half a pixel is allowed on each
  // limit.
  EXPECT_GE(quarter.origin.x.value(), 19.5f);
  EXPECT_LE(quarter.origin.y.value() + quarter.size.height.value(), 20.5f);
  EXPECT_NEAR(quarter.size.width.value(), 20, 0.5);
  EXPECT_EQ(ring.announced(), 25.0);

  struct Case {
    float value;
    std::size_t arcs;
    double announced;
  };
  // Without a positive value there is no arc, but the track stays and 0 is announced. 150 is drawn
  // and announced as 100.
  const Case cases[] = {{-10, 0, 0}, {k_nan, 0, 0}, {150, 1, 100}, {0, 0, 0}};
  for (const Case& c : cases) {
    *value = c.value;
    // Without this the arc would still be gliding from the previous case's value when it is
    // counted. It stays on for the check after the loop as well.
    ring.window.set_reduced_motion(true);  // the value jumps
    ring.window.frame();
    EXPECT_EQ(ring.arcs().size(), c.arcs) << c.value;
    EXPECT_EQ(ring.tracks(), 1u) << c.value;
    EXPECT_EQ(ring.announced(), c.announced) << c.value;
  }
  // Above 100 the arc is one full ring, not more.
  *value = 150;
  ring.window.frame();
  ASSERT_EQ(ring.arcs().size(), 1u);
  EXPECT_NEAR(ring.arcs()[0].bounds.size.width.value(), 40, 0.5);
}

TEST(ProgressRingTest, TheValueGlidesOverTheNormalDurationAndJumpsUnderReducedMotion) {
  auto value = std::make_shared<float>(0);
  RingWindow ring(value);
  EXPECT_TRUE(ring.arcs().empty());
  *value = 100;
  ring.window.frame();
  ring.window.advance(90ms);
  // Halfway through, the emphasised curve is well past the middle but not there.
  ASSERT_EQ(ring.arcs().size(), 1u);
  // The height of the arc's bounds is 20 px at a quarter and reaches the full 40 px at half the
  // ring, so a height above 20.5 means the glide has passed 25.
  const float halfway = ring.arcs()[0].bounds.size.height.value();
  EXPECT_GT(halfway, 20.5f);
  // Now 210 ms have gone by since the change, past the end of the glide.
  ring.window.advance(120ms);
  ASSERT_EQ(ring.arcs().size(), 1u);
  EXPECT_NEAR(ring.arcs()[0].bounds.size.height.value(), 40, 0.5);
  // The first call takes a frame that may still be waiting; the second must find none, so a
  // finished glide stops asking for frames.
  ring.window.window().simulate_scheduled_frame();
  EXPECT_FALSE(ring.window.window().simulate_scheduled_frame());

  ring.window.set_reduced_motion(true);
  *value = 25;
  ring.window.frame();
  ASSERT_EQ(ring.arcs().size(), 1u);
  // No time has passed since the change. A glide would still show the full ring, 40 px wide,
  // whereas the quarter is 20 px wide.
  EXPECT_NEAR(ring.arcs()[0].bounds.size.width.value(), 20, 0.5);
}

TEST(ProgressRingTest, ALoadingRingAnimatesAnnouncesNoValueAndRestsUnderReducedMotion) {
  auto value = std::make_shared<float>(30);
  RingWindow ring(value, true);
  // The value of 30 is set but not announced, since a loading ring has no known progress to
  // report.
  EXPECT_EQ(ring.announced(), std::nullopt);
  ring.window.advance(500ms);
  ASSERT_EQ(ring.arcs().size(), 1u);
  EXPECT_TRUE(ring.window.window().simulate_scheduled_frame());
  ring.window.set_reduced_motion(true);
  ring.window.frame();
  // At rest a loading ring is its track alone; the value of 30 is not drawn in place of the moving
  // arc.
  EXPECT_TRUE(ring.arcs().empty());
  EXPECT_EQ(ring.tracks(), 1u);
  ring.window.window().simulate_scheduled_frame();
  EXPECT_FALSE(ring.window.window().simulate_scheduled_frame());
}

// ---------------------------------------------------------------------------
// Popup skins and shadows

const BoxShadow k_skin_shadow{Hsla{0.5f, 0.5f, 0.5f, 0.8f}, {px(1), px(2)}, px(3), px(4), false};

TEST(PopupShadowTest, TheSkinListFadesWithTheOpacityAndTheDefaultStandsInWithoutIt) {
  // The optional has three states: a filled list is used, an empty one means no shadow, and
  // nullopt lets the default stand in.
  const std::optional<std::vector<BoxShadow>> skin = std::vector<BoxShadow>{k_skin_shadow, k_skin_shadow};
  struct Case {
    float opacity;
    float factor;
  };
  // The opacity is clamped to 0 to 1, with NaN as 0, and multiplies the alpha alone. At 0.5 the
  // skin's 0.8 becomes 0.4 and the default's 0.1 becomes 0.05, while offset, blur and spread stay
  // as they are.
  const Case cases[] = {{0, 0}, {0.5f, 0.5f}, {1, 1}, {2, 1}, {-1, 0}, {k_nan, 0}};
  for (const Case& c : cases) {
    const std::vector<BoxShadow> faded = styled::popup_shadow(skin, c.opacity, styled::toast_shadow);
    ASSERT_EQ(faded.size(), 2u) << c.opacity;
    BoxShadow expected = k_skin_shadow;
    expected.color.a = 0.8f * c.factor;
    EXPECT_EQ(faded[0], expected) << c.opacity;

    const std::vector<BoxShadow> toast = styled::popup_shadow(std::nullopt, c.opacity, styled::toast_shadow);
    ASSERT_EQ(toast.size(), 2u) << c.opacity;
    EXPECT_EQ(toast[0], (BoxShadow{Hsla{0, 0, 0, 0.1f * c.factor}, {px(0), px(10)}, px(7.5f), px(-3), false}))
        << c.opacity;
    EXPECT_EQ(toast[1], (BoxShadow{Hsla{0, 0, 0, 0.1f * c.factor}, {px(0), px(4)}, px(3), px(-4), false}))
        << c.opacity;
  }
  // An empty skin list means no shadow at all, not the defaults.
  EXPECT_TRUE(styled::popup_shadow(std::vector<BoxShadow>{}, 1, styled::toast_shadow).empty());
}

TEST(PopupSkinTest, ASkinRestylesTheSurfaceAndLeavesTheRest) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    // The caller sets every property checked below, so that each one shows whether the skin
    // replaced it or left it.
    StyleRefinement caller;
    caller.background = Fill(k_tint);
    caller.border_color = k_tint;
    caller.border_widths = Edges<AbsoluteLength>::Refinement::all(px(1));
    caller.corner_radii = Corners<AbsoluteLength>::Refinement::all(px(5));
    caller.box_shadow = std::vector<BoxShadow>{k_skin_shadow};
    caller.backdrop = BackdropStyle{};

    Div plain = div();
    plain.style() = caller;
    Div unchanged = styled::popup_skin(std::move(plain), app);
    EXPECT_EQ(unchanged.style(), caller);
    // nullopt says that no skin is installed. The empty list expected at the end says that a skin
    // is installed and wants no shadow; popup_shadow treats the two differently.
    EXPECT_EQ(styled::popup_skin_shadow(app), std::nullopt);

    const Hsla skin_background{0.3f, 0.2f, 0.9f, 0.7f};
    // This skin has neither shadows nor a backdrop, and the two gaps act differently: the empty
    // shadow list clears the caller's shadow, while the missing backdrop leaves the caller's in
    // place.
    app.set_global(styled::PopupSkin{{}, std::nullopt, skin_background});
    Div skinned = div();
    skinned.style() = caller;
    skinned = styled::popup_skin(std::move(skinned), app);
    EXPECT_EQ(skinned.style().background, Fill(skin_background));
    // The border is made transparent, but its width is kept, so the skin does not change the size
    // of the box.
    EXPECT_EQ(skinned.style().border_color, (Hsla{0, 0, 0, 0}));
    ASSERT_TRUE(skinned.style().box_shadow);
    EXPECT_TRUE(skinned.style().box_shadow->empty());
    EXPECT_EQ(skinned.style().backdrop, caller.backdrop);  // a skin without one keeps the caller's
    EXPECT_EQ(skinned.style().corner_radii, caller.corner_radii);
    EXPECT_EQ(skinned.style().border_widths, caller.border_widths);
    EXPECT_EQ(styled::popup_skin_shadow(app), std::vector<BoxShadow>{});
  });
}

// ---------------------------------------------------------------------------
// The popover look and the focus ring

TEST(ThemeStyledTest, ThePopoverLookReplacesShadowsAndASkinKeepsTextColourAndRadius) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    theme::init(app);
    const theme::Theme& theme = theme::Theme::global(app);
    Stateful<Div> surface = div().id("surface");
    // A shadow set beforehand shows that the look replaces the list: appending would give four
    // entries, not three.
    surface.style().box_shadow = std::vector<BoxShadow>{k_skin_shadow};
    surface = styled::popover_style(std::move(surface), app);
    const StyleRefinement& look = surface.style();
    EXPECT_EQ(look.background, Fill(theme.colors.popover_background));
    EXPECT_EQ(look.text.color, theme.colors.popover_foreground);
    ASSERT_TRUE(look.box_shadow);
    ASSERT_EQ(look.box_shadow->size(), 3u);
    // No offset, no blur and a spread of 1 px make this first shadow a thin outline; the next two
    // are the soft ones below the surface.
    EXPECT_EQ((*look.box_shadow)[0],
              (BoxShadow{theme.colors.foreground.with_alpha(0.1f), {px(0), px(0)}, px(0), px(1), false}));
    EXPECT_EQ((*look.box_shadow)[1], (BoxShadow{Hsla{0, 0, 0, 0.1f}, {px(0), px(4)}, px(3), px(-1), false}));
    EXPECT_EQ((*look.box_shadow)[2], (BoxShadow{Hsla{0, 0, 0, 0.1f}, {px(0), px(2)}, px(2), px(-2), false}));
    EXPECT_EQ(look.corner_radii.top_left, AbsoluteLength(theme.radius_lg));
    EXPECT_EQ(look.corner_radii.bottom_right, AbsoluteLength(theme.radius_lg));

    const Hsla skin_background{0.3f, 0.2f, 0.9f, 0.7f};
    app.set_global(styled::PopupSkin{{k_skin_shadow}, std::nullopt, skin_background});
    Div skinned = styled::popover_style(div(), app);
    EXPECT_EQ(skinned.style().background, Fill(skin_background));
    // The skin's single shadow takes the place of all three of the look's own.
    EXPECT_EQ(skinned.style().box_shadow, std::vector<BoxShadow>{k_skin_shadow});
    EXPECT_EQ(skinned.style().text.color, theme.colors.popover_foreground);
    EXPECT_EQ(skinned.style().corner_radii.top_left, AbsoluteLength(theme.radius_lg));
  });
}

TEST(ThemeStyledTest, TheRingLiesAroundTheBorderBoxWithRemAwareWidthsAndRadii) {
  struct Case {
    const char* name;
    std::optional<AbsoluteLength> border;
    std::optional<AbsoluteLength> radius;
    float inset;
    float ring_radius;
  };
  // The ring is 3 px wide and lies outside the border, so the inset is -(3 + border) and the
  // radius is the control's plus 3, with the border left out. A 1 px border and a 6 px radius give
  // -4 and 9. At 16 px per rem, a 0.5 rem radius is 8 px and gives 11, and a 0.125 rem border is 2
  // px and gives -5.
  const Case cases[] = {
      {"no border, no radius", std::nullopt, std::nullopt, -3, 3},
      {"1 px border, 6 px radius", px(1), px(6), -4, 9},
      {"0.5 rem radius at 16 px", std::nullopt, rems(0.5f), -3, 11},
      {"0.125 rem border", rems(0.125f), std::nullopt, -5, 3},
  };
  for (const Case& c : cases) {
    StyleRefinement control;
    // An unset border or radius stays unset in the refinement and has to count as 0.
    if (c.border)
      control.border_widths = Edges<AbsoluteLength>::Refinement::all(*c.border);
    if (c.radius)
      control.corner_radii = Corners<AbsoluteLength>::Refinement::all(*c.radius);
    Div ring = styled::focus_ring_element(control, px(16), k_tint);
    const StyleRefinement& s = ring.style();
    // Being absolute and neither growing nor shrinking, the ring takes no room from the control's
    // content.
    EXPECT_EQ(s.position, Position::Absolute) << c.name;
    EXPECT_EQ(s.flex_shrink, 0.0f) << c.name;
    EXPECT_EQ(s.flex_grow, 0.0f) << c.name;
    EXPECT_EQ(s.inset.top, Length(px(c.inset))) << c.name;
    EXPECT_EQ(s.inset.left, Length(px(c.inset))) << c.name;
    EXPECT_EQ(s.border_widths.right, AbsoluteLength(px(3))) << c.name;
    EXPECT_EQ(s.border_color, k_tint) << c.name;
    EXPECT_EQ(s.corner_radii.top_left, AbsoluteLength(px(c.ring_radius))) << c.name;
    EXPECT_EQ(s.corner_radii.bottom_left, AbsoluteLength(px(c.ring_radius))) << c.name;
  }
}

TEST(ThemeStyledTest, AFocusedControlTakesTheRingColourAndTheRingOnlyWhenSwitchedOn) {
  for (bool ring_on : {true, false}) {
    PointerWindow w(
        [ring_on](Window& window, App& app) {
          display_setup(app);
          // The switch is set before the button is styled in the same build, so the very first
          // frame already follows it.
          theme::Theme::global_mut(app).focus_ring = ring_on;
          fendrel_base::button::Button button = fendrel_base::button::button("b");
          button.style().size = Size<Length>::Refinement::from({Length(px(40)), Length(px(20))});
          button.style().border_widths = Edges<AbsoluteLength>::Refinement::all(px(1));
          button = styled::focus_ring_style(std::move(button), window, app);
          return into_any_element(div().padding(DefiniteLength(px(10))).child(std::move(button)));
        },
        {px(100), px(100)}, false);
    // The colour is read from the theme the window uses, so the test holds for any palette as long
    // as "ring" is opaque enough to differ from its half alpha.
    const Hsla ring = w.cx.with_app([](App& app) { return theme::Theme::global(app).colors.ring; });
    bool border_in_ring = false;
    bool halo = false;
    for (const Quad& quad : w.scene().quads()) {
      // A border may be drawn as several quads, so one match among them is enough. The border has
      // the full colour, the ring around it the same colour at half alpha.
      border_in_ring |= quad.border_color == ring;
      halo |= quad.border_color == ring.with_alpha(0.5f);
    }
    EXPECT_TRUE(border_in_ring) << ring_on;
    EXPECT_EQ(halo, ring_on) << ring_on;
  }
}

// The check box, the switch track and the text input's frame take the same
// look: the "ring" border and one ring each.
TEST(ThemeStyledTest, EveryFocusableBaseControlTakesTheRing) {
  PointerWindow w(
      [](Window& window, App& app) {
        display_setup(app);
        // The three controls are of different types, so the lambda is generic and hands back the
        // type it was given. The 1 px border gives the "ring" colour something to show on.
        auto dress = [](auto control) {
          control.style().size = Size<Length>::Refinement::from({Length(px(30)), Length(px(20))});
          control.style().border_widths = Edges<AbsoluteLength>::Refinement::all(px(1));
          return control;
        };
        // With a 1 px border a ring reaches 4 px beyond its control, so neighbours with a 12 px
        // gap and 10 px of padding keep their rings apart and inside the box.
        return into_any_element(
            div()
                .display(Display::Flex)
                .gap(DefiniteLength(px(12)))
                .padding(DefiniteLength(px(10)))
                .child(styled::focus_ring_style(dress(fendrel_base::checkbox::checkbox("c")), window, app))
                .child(styled::focus_ring_style(dress(fendrel_base::switch_::switch_track("t")), window, app))
                .child(styled::focus_ring_style(dress(fendrel_base::input::InputBase(div().id("i"))), window, app)));
      },
      {px(200), px(60)}, false);
  const Hsla ring = w.cx.with_app([](App& app) { return theme::Theme::global(app).colors.ring; });
  std::size_t borders = 0;
  std::size_t halos = 0;
  for (const Quad& quad : w.scene().quads()) {
    borders += quad.border_color == ring ? 1 : 0;
    halos += quad.border_color == ring.with_alpha(0.5f) ? 1 : 0;
  }
  // However a bordered box is split into quads, each of the three controls
  // draws its border once in "ring" and its ring once at half alpha.
  EXPECT_GE(borders, 3u);
  // Equal counts rule out a control that takes the border colour but lacks its ring, or has two.
  EXPECT_EQ(halos, borders);
}

}  // namespace
}  // namespace fendrel_component

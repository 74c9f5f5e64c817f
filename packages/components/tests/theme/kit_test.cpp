// The two kits in both modes against their tables, the liquid-glass
// overrides, the springs from their response and damping ratio, and
// activation: Active replaced, families before typefaces, every window
// redrawn.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "tavrolith_components/theme/theme.h"

namespace tavrolith_components::theme {
namespace {

using fendrel::App;
using fendrel::BoxShadow;
using fendrel::Hsla;
using fendrel::Pixels;
using fendrel::testing::TestAppContext;
using typeface::Typeface;

// Most tests write an expected value by hand and compare it with what `build` returns for a kit
// kind and a light flag, which needs no app. `hex` and `shadow` turn packed numbers into the
// colour and shadow types the kit holds, and `stack` grows one base shadow into the five-layer
// glass list. Shadow lists are compared as whole vectors, so the order of layers matters as much
// as their values. The activation test is the one that needs an app and a window: it reads the
// `Active` global back after each call and counts the window's draws.
Hsla hex(std::uint32_t packed) { return fendrel::rgba(packed).to_hsla(); }

// The colour is packed as red, green, blue, alpha, and the defaults describe an outer shadow
// without spread. So shadow(0x0000007a, 0, 12, 36) is black at alpha 122/255, about 0.48, moved 12
// down and blurred by 36. An inset layer has to pass the spread too, even when it is 0.
BoxShadow shadow(std::uint32_t color, float x, float y, float blur, float spread = 0, bool inset = false) {
  return {hex(color), {Pixels(x), Pixels(y)}, Pixels(blur), Pixels(spread), inset};
}

// The glass stack over a base shadow, written out: base, glow, edge, lower
// edge, highlight.
std::vector<BoxShadow> stack(BoxShadow base, bool dark) {
  // Both modes share the same offsets, blurs and spreads; only the alphas of the four white layers
  // differ. The glow, for example, is 0x0d (about 0.05) in dark mode and 0x33 (0.2) in light mode.
  if (dark)
    return {base, shadow(0xffffff0d, 0, 0, 8, 0, true), shadow(0xffffff1f, 0, 0, 0, 0.5f, true),
            shadow(0xffffff14, 0, -0.5f, 0, 0, true), shadow(0xffffff40, 0.5f, 1, 0, 0, true)};
  return {base, shadow(0xffffff33, 0, 0, 8, 0, true), shadow(0xffffffb3, 0, 0, 0, 0.5f, true),
          shadow(0xffffff80, 0, -0.5f, 0, 0, true), shadow(0xffffffe6, 0.5f, 1, 0, 0, true)};
}

TEST(KitBuild, FloatingLevelPerKitAndMode) {
  struct Case {
    KitKind kind;
    bool light;
    std::vector<BoxShadow> level1;
  } cases[] = {
      {KitKind::Tavrolith, false, {shadow(0x00000066, 0, 8, 24), shadow(0xffffff0f, 0, 0, 0, 1, true)}},
      {KitKind::Tavrolith, true, {shadow(0x0000001a, 0, 8, 24)}},
      {KitKind::LiquidGlass, false, stack(shadow(0x0000007a, 0, 12, 36), true)},
      {KitKind::LiquidGlass, true, stack(shadow(0x0000002b, 0, 12, 36), false)},
  };
  for (const Case& c : cases) {
    const Kit kit = build(c.kind, c.light);
    // The rows carry no name, so the kind's number and the light flag in the message are what
    // identify a failing one.
    EXPECT_EQ(kit.elevation.floating(), c.level1) << static_cast<int>(c.kind) << " light " << c.light;
  }
}

TEST(KitBuild, EveryLevelOfTheLiquidGlassKit) {
  const Kit dark = build(KitKind::LiquidGlass, false);
  const Kit light = build(KitKind::LiquidGlass, true);
  EXPECT_EQ(dark.elevation.levels[0], stack(shadow(0x00000051, 0, 4, 14), true));
  EXPECT_EQ(dark.elevation.levels[2], stack(shadow(0x0000008e, 0, 24, 60), true));
  // This level gets the full glass stack as well, over a tighter base than the floating level: 8
  // down and 24 of blur against 12 and 36.
  EXPECT_EQ(dark.elevation.levels[8], stack(shadow(0x00000066, 0, 8, 24), true));
  EXPECT_EQ(light.elevation.levels[8], stack(shadow(0x00000024, 0, 8, 24), false));
  // A raised surface has no drop shadow in this kit, just the half-pixel inset edge, with the same
  // alpha as the edge layer in `stack` for that mode. The extra parentheses keep the commas inside
  // the braces from splitting the macro's arguments.
  EXPECT_EQ(dark.elevation.raised(), (std::vector{shadow(0xffffff1f, 0, 0, 0, 0.5f, true)}));
  EXPECT_EQ(light.elevation.raised(), (std::vector{shadow(0xffffffb3, 0, 0, 0, 0.5f, true)}));
  EXPECT_EQ(dark.elevation.levels[4], (std::vector{shadow(0xffffff26, 0, 0, 0, 0.5f, true)}));
  EXPECT_EQ(dark.elevation.thumb(), (std::vector{shadow(0x00000066, 0, 0.5f, 1)}));
  EXPECT_EQ(light.elevation.track_off(), (std::vector{shadow(0x0000001a, 0, 0, 0, 0.5f, true)}));
  EXPECT_EQ(light.elevation.track_on(), (std::vector{shadow(0x00000014, 0, 0, 0, 0.5f, true)}));
  // The second layer is not inset: with no blur and a spread of 0.5 it draws a thin ring outside
  // the thumb, where the tracks draw theirs inside.
  EXPECT_EQ(light.elevation.standard_thumb(),
            (std::vector{shadow(0x00000033, 0, 1, 2), shadow(0x0000000f, 0, 0, 0, 0.5f)}));
  EXPECT_EQ(dark.elevation.pressed(),
            (std::vector{shadow(0xffffff26, 0, 0, 12, 0, true), shadow(0xffffff40, 0, 0, 0, 1, true)}));
  EXPECT_EQ(light.elevation.pressed(),
            (std::vector{shadow(0xffffff8c, 0, 0, 12, 0, true), shadow(0xffffffe6, 0, 0, 0, 1, true)}));
}

TEST(KitBuild, TheApplicationKitsLevelsThatDifferByMode) {
  const Kit dark = build(KitKind::Tavrolith, false);
  const Kit light = build(KitKind::Tavrolith, true);
  // An empty list is a real value here. `kit::elevate` leaves an element's existing shadows in
  // place when it is given one, so the level adds nothing in dark mode.
  EXPECT_TRUE(dark.elevation.raised().empty());
  EXPECT_EQ(light.elevation.raised(), (std::vector{shadow(0x0000001a, 0, 1, 2)}));
  // The spread of -2 shrinks the shadow before it is blurred, so it shows less at the sides than a
  // shadow of the element's full size.
  EXPECT_EQ(dark.elevation.levels[8],
            (std::vector{shadow(0x00000066, 0, 6, 16, -2), shadow(0xffffff0f, 0, 0, 0, 1, true)}));
  EXPECT_EQ(light.elevation.track_off(),
            (std::vector{shadow(0x00000014, 0, 1, 1, 0, true), shadow(0x0000001a, 0, 0, 0, 0.5f, true)}));
  EXPECT_TRUE(dark.elevation.pressed().empty());
  EXPECT_TRUE(light.elevation.pressed().empty());
}

TEST(KitBuild, SwitchOverrideAndPressedThumb) {
  const Kit glass_dark = build(KitKind::LiquidGlass, false);
  const Kit glass_light = build(KitKind::LiquidGlass, true);
  // The field is optional, and an empty one is unequal to any colour, so this checks that the
  // override is present as well as its value.
  EXPECT_EQ(glass_dark.switch_on_override, hex(0x30d158ff));
  EXPECT_EQ(glass_light.switch_on_override, hex(0x34c759ff));
  EXPECT_TRUE(glass_dark.pressed_thumb_glass);
  EXPECT_EQ(glass_dark.pressed_thumb_fill, hex(0xffffff4d));
  EXPECT_EQ(glass_light.pressed_thumb_fill, hex(0xffffff80));
  for (bool light : {false, true}) {
    const Kit own = build(KitKind::Tavrolith, light);
    EXPECT_FALSE(own.switch_on_override.has_value());
    EXPECT_FALSE(own.pressed_thumb_glass);
    // `build` leaves the backdrops unset for both kits in both modes, so code that reads them from
    // a freshly built kit must expect no value.
    EXPECT_FALSE(own.backdrops.has_value());
    EXPECT_FALSE(build(KitKind::LiquidGlass, light).backdrops.has_value());
  }
}

TEST(KitBuild, ColoursFromTheTable) {
  struct Case {
    KitKind kind;
    bool light;
    // Either a named constant from `color` or a bare position in the table. Entry 16 has to be
    // reached by number because it has no name, as the last check of this test shows.
    std::size_t index;
    std::uint32_t expected;
  } cases[] = {
      {KitKind::Tavrolith, false, color::success_tint, 0x1db9541f},
      {KitKind::Tavrolith, true, color::danger, 0xae2828ff},
      {KitKind::LiquidGlass, false, color::floating_surface, 0x2a2a2ee6},
      {KitKind::LiquidGlass, true, color::floating_surface, 0xfafafcf0},
      {KitKind::Tavrolith, false, color::track_on, 0xf5f5f5ff},
      {KitKind::LiquidGlass, true, color::track_on, 0x007affff},
      {KitKind::Tavrolith, true, color::focus_ring, 0x5c5c5cff},
      {KitKind::LiquidGlass, false, color::text_primary, 0xffffffd9},
      {KitKind::LiquidGlass, true, 16, 0xf5f5f766},
      {KitKind::Tavrolith, false, 79, 0x9a9a9aff},
      {KitKind::LiquidGlass, true, color::standard_track_on, 0x000000d9},
      {KitKind::Tavrolith, true, color::standard_thumb_disabled, 0x8f8f8fff},
  };
  for (const Case& c : cases)
    EXPECT_EQ(build(c.kind, c.light).colors[c.index], hex(c.expected))
        << static_cast<int>(c.kind) << " light " << c.light << " colour " << c.index;
  // Only the alpha is compared, so the hue and lightness of this entry may differ between kits
  // without failing here.
  for (KitKind kind : {KitKind::Tavrolith, KitKind::LiquidGlass})
    for (bool light : {false, true})
      EXPECT_EQ(build(kind, light).colors[color::standard_track_disabled].a, 0.0f) << "colour 66 is transparent";
  EXPECT_EQ(color_name(color::track_on), "track_on");
  EXPECT_EQ(color_name(color::standard_track_disabled), "standard_track_disabled");
  EXPECT_EQ(color_name(16), std::nullopt);
}

TEST(KitBuild, TypeScaleEntriesAndFamilies) {
  const Kit own = build(KitKind::Tavrolith, false);
  const Kit glass = build(KitKind::LiquidGlass, true);
  // The fields are size, weight, line height, mono and display. This entry is therefore 16 at
  // weight 600 on a line of 22, drawn in the display family.
  EXPECT_EQ(own.large_text(), (kit::TextSpec{16, 600, 22, false, true}));
  EXPECT_EQ(own.body_text(), (kit::TextSpec{13, 400, 20, false, false}));
  EXPECT_EQ(own.small_text(), (kit::TextSpec{12, 400, 16, false, false}));
  EXPECT_EQ(own.type_scale[0], (kit::TextSpec{28, 600, 36, false, true}));
  EXPECT_EQ(own.type_scale[15], (kit::TextSpec{13, 400, 20, true, false}));
  EXPECT_EQ(glass.large_text(), (kit::TextSpec{15, 600, 20, false, true}));
  EXPECT_EQ(glass.small_text(), (kit::TextSpec{11, 400, 14, false, false}));
  EXPECT_EQ(glass.type_scale[15], (kit::TextSpec{12, 400, 18, true, false}));
}

TEST(KitBuild, SpringsFromTheirResponseAndRatio) {
  // With a mass of 1, stiffness is (2π / response)² and damping is 2 × ratio × √stiffness. The
  // first row fits a response of 0.2 and a ratio of 1: 2π / 0.2 is 31.416, its square is 986.96,
  // and twice it is 62.83. The fourth fits 0.35 and 0.7: 17.952 squared is 322.27, and 2 × 0.7 ×
  // 17.952 is 25.13.
  struct Case {
    KitKind kind;
    std::size_t index;
    float stiffness, damping;
  } cases[] = {
      {KitKind::Tavrolith, 0, 986.96f, 62.83f},   {KitKind::Tavrolith, 1, 685.39f, 52.36f},
      {KitKind::Tavrolith, 2, 438.65f, 41.89f},   {KitKind::LiquidGlass, 0, 322.27f, 25.13f},
      {KitKind::LiquidGlass, 1, 246.74f, 23.56f}, {KitKind::LiquidGlass, 2, 246.74f, 26.70f},
  };
  for (const Case& c : cases) {
    for (bool light : {false, true}) {
      const fendrel::SpringConfig spring = build(c.kind, light).springs[c.index];
      // The table is rounded to two decimals, hence the tolerance of 0.01.
      EXPECT_NEAR(spring.stiffness, c.stiffness, 0.01f) << c.index;
      EXPECT_NEAR(spring.damping, c.damping, 0.01f) << c.index;
      EXPECT_EQ(spring.mass, 1.0f);
    }
  }
  // Critically damped: damping = 2√(stiffness × mass).
  const fendrel::SpringConfig own = build(KitKind::Tavrolith, true).spring();
  // The mass is left out of the root because it is 1. A ratio below 1 would let the spring
  // overshoot.
  EXPECT_NEAR(own.damping / (2 * std::sqrt(own.stiffness)), 1.0f, 1e-5f);
}

TEST(KitBuild, FamiliesBeforeTypefaces) {
  for (KitKind kind : {KitKind::Tavrolith, KitKind::LiquidGlass})
    for (bool light : {false, true}) {
      const Kit kit = build(kind, light);
      EXPECT_EQ(kit.fonts.display.view(), "Inter");
      EXPECT_EQ(kit.fonts.text.view(), "Inter");
      EXPECT_EQ(kit.fonts.mono.view(), "JetBrains Mono");
      // A freshly built kit draws titles unscaled in Inter. Other families and scales come from
      // applying typefaces afterwards.
      EXPECT_EQ(kit.display_scale, 1.0f);
    }
}

TEST(KitBuild, GlassStackOfAnyBase) {
  // Every field is given an unusual value, including a spread that the other base shadows lack, so
  // a field dropped or reset while stacking would show up.
  const BoxShadow base = shadow(0x11223344, 1, 2, 3, 4, false);
  EXPECT_EQ(liquid_glass::Light::dark_mode().glass(base), stack(base, true));
  EXPECT_EQ(liquid_glass::Light::light_mode().glass(base), stack(base, false));
}

TEST(KitActivate, TwiceReplacesActiveWithAnEqualKitAndRedrawsAgain) {
  TestAppContext cx;
  auto window = fendrel::testing::open_view<fendrel::testing::Blank>(
      cx, [](auto&) { return fendrel::testing::Blank{}; });
  auto& test_window = fendrel::testing::test_window(cx, window);
  // The first frame is drawn and the schedule is shown to be empty before anything is activated.
  // Without this, a frame left over from opening the window could pass for the redraw that
  // activation causes.
  test_window.simulate_request_frame();
  EXPECT_FALSE(test_window.simulate_scheduled_frame());
  EXPECT_FALSE(cx.with_app([](App& app) { return app.has_global<Active>(); })) << "no kit before the first activation";

  std::shared_ptr<const Kit> kits[2];
  for (std::shared_ptr<const Kit>& kit : kits) {
    const std::size_t draws = test_window.draw_count();
    cx.update([](App& app) { activate(KitKind::LiquidGlass, true, Typeface::Theme, Typeface::Theme, app); });
    // Lets the work queued by the update finish before the window is asked for its scheduled
    // frame.
    cx.run_until_parked();
    EXPECT_TRUE(test_window.simulate_scheduled_frame()) << "activation redraws";
    EXPECT_EQ(test_window.draw_count(), draws + 1);
    // `Active` is copied out, so its shared pointer keeps this kit alive after the next activation
    // replaces the global.
    const Active active = cx.with_app([](App& app) { return app.global<Active>(); });
    EXPECT_EQ(active.kind, KitKind::LiquidGlass);
    EXPECT_TRUE(active.light);
    EXPECT_EQ(active.title_font, Typeface::Theme);
    EXPECT_EQ(active.text_font, Typeface::Theme);
    kit = active.kit;
  }
  // This compares pointers. The first kit is still held by the array, so its address cannot have
  // been reused and different pointers do mean different objects.
  EXPECT_NE(kits[0], kits[1]) << "a second kit, not the first one again";
  EXPECT_EQ(*kits[0], *kits[1]);
  // With `Typeface::Theme` for both titles and text, activation leaves the built kit exactly as it
  // was.
  EXPECT_EQ(*kits[1], build(KitKind::LiquidGlass, true));
}

}  // namespace
}  // namespace tavrolith_components::theme

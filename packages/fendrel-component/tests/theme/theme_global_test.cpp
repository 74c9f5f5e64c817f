// The theme global on the test platform: a new theme's defaults, start-up
// with the platform's scrollbar answer, the change tail of switches, edits
// and scrollbar modes, configurations with absurd values, the base library's
// theme and text-view defaults rebuilt from it, and the registry with its
// observer.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/motion/easing.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_base/theme/theme.h"
#include "fendrel_component/theme/mono_font.h"
#include "fendrel_component/theme/registry.h"
#include "fendrel_component/text/code_block.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::theme {
namespace {

using namespace std::chrono_literals;
using fendrel::App;
using fendrel::Hsla;
using fendrel::testing::TestAppContext;
using BaseTheme = fendrel_base::theme::Theme;
using fendrel_base::theme::ScrollbarShowMode;
using fendrel_base::text::text_view::TextViewDefaults;

// Creates the theme and the registry. Without this call, reading either of them stops the program,
// so nearly every test that uses an app begins here.
void theme_test_init(TestAppContext& cx) {
  cx.update([](App& app) { init(app); });
}

// Returns a reference to the theme held by the app, not a copy. Tests ask for it again after a
// change, and copy out beforehand whatever they want to compare with later.
const Theme& theme_of(TestAppContext& cx) {
  return cx.with_app([](App& app) -> const Theme& { return Theme::global(app); });
}

// Returns a copy, since the lambda names no reference type. It shows the base theme at the time of
// the call and does not follow later changes.
BaseTheme base_of(TestAppContext& cx) {
  return cx.with_app([](App& app) { return BaseTheme::global(app); });
}

// A configuration of one mode with the given fields, shared as the theme
// keeps it.
SharedThemeConfig theme_test_config(ThemeMode mode, void (*fill)(schema::ThemeConfig&)) {
  schema::ThemeConfig config;
  config.name = fendrel::SharedString(mode == ThemeMode::Dark ? "Test Dark" : "Test Light");
  config.mode = mode;
  // Runs after the name and the mode are set, so a test can add fields or replace those two.
  fill(config);
  // From here on the configuration is constant and shared, which lets tests check by pointer that
  // the theme holds this very object.
  return std::make_shared<const schema::ThemeConfig>(std::move(config));
}

// Compares a curve by its behaviour: first its kind, then five samples against a curve built from
// the expected control points. The samples lie strictly between 0 and 1 because such curves all
// meet at both ends.
void theme_expect_curve(const fendrel_base::motion::Easing& easing, float x1, float y1, float x2, float y2,
                        const char* name) {
  const auto expected = fendrel_base::motion::cubic_bezier(x1, y1, x2, y2);
  EXPECT_EQ(easing.kind(), fendrel_base::motion::Easing::Kind::CubicBezier) << name;
  for (float t : {0.1f, 0.25f, 0.5f, 0.75f, 0.9f})
    EXPECT_FLOAT_EQ(easing.sample(t), expected(t)) << name << " at " << t;
}

TEST(ThemeGlobalTest, ANewThemeHoldsTheDefaults) {
  ThemeColor colors{};
  // One colour is moved away from zero, so the comparisons below fail if the given colours are
  // ignored.
  colors.background = Hsla{0.5f, 0.25f, 0.75f, 1};
  const Theme theme = Theme::from(colors);
  EXPECT_EQ(theme.colors, colors);
  EXPECT_EQ(theme.tokens, ThemeTokens::from(colors));
  EXPECT_EQ(theme.mode, ThemeMode::Light);
  // Compares pointers, so an equal copy of the default would not pass.
  EXPECT_EQ(theme.highlight_theme, highlighter::HighlightTheme::default_light()) << "the one shared object";
  ASSERT_NE(theme.light_theme, nullptr);
  ASSERT_NE(theme.dark_theme, nullptr);
  EXPECT_NE(theme.light_theme, theme.dark_theme) << "two separate empty configurations";
  // Together with the pointer check above: the two configurations have equal contents but are
  // separate objects.
  EXPECT_EQ(*theme.light_theme, schema::ThemeConfig{});
  EXPECT_EQ(*theme.dark_theme, schema::ThemeConfig{});
  EXPECT_EQ(theme.font_family, ".SystemUIFont");
  EXPECT_EQ(theme.font_size.value(), 16);
  EXPECT_EQ(theme.mono_font_family, "DejaVu Sans Mono");
  EXPECT_EQ(theme.mono_font_size.value(), 13);
  EXPECT_EQ(theme.radius.value(), 6);
  EXPECT_EQ(theme.radius_lg.value(), 8);
  EXPECT_TRUE(theme.shadow);
  EXPECT_EQ(theme.transparent, (Hsla{0, 0, 0, 0}));
  EXPECT_TRUE(theme.focus_ring) << "one focus-ring switch";
  EXPECT_EQ(theme.scrollbar_mode, ScrollbarMode::WhileScrolling);
  // The number behind the enumerator is checked along with its name, so reordering the enum fails
  // here.
  EXPECT_EQ(static_cast<int>(theme.scrollbar_mode), 0);
  EXPECT_EQ(theme.sheet_margin_top.value(), 34);
  // Index 1 of the anchor corners, by name.
  EXPECT_EQ(theme.notification.placement, fendrel::AnchorCorner::TopRight);
  EXPECT_EQ(static_cast<int>(theme.notification.placement), 1);
  EXPECT_EQ(theme.notification.margins.top.value(), 50);
  EXPECT_EQ(theme.notification.margins.right.value(), 16);
  EXPECT_EQ(theme.notification.margins.bottom.value(), 16);
  EXPECT_EQ(theme.notification.margins.left.value(), 16);
  EXPECT_EQ(theme.notification.max_items, 10u);
  EXPECT_EQ(theme.notification.width.value(), 382);
  EXPECT_EQ(theme.notification.delivery, NotificationDelivery::InApp);
  EXPECT_EQ(static_cast<int>(NotificationDelivery::System), 1);
  EXPECT_EQ(static_cast<int>(NotificationDelivery::Both), 2);
}

TEST(ThemeGlobalTest, MotionTokensAreTheFastAndNormalDurationsTwoSpringsAndThreeCurves) {
  const MotionTokens motion = Theme::from(ThemeColor{}).motion;
  EXPECT_EQ(motion.fast, 120ms);
  EXPECT_EQ(motion.normal, 180ms);
  struct Case {
    const char* name;
    SpringSpec spring;
    fendrel::Duration period;
    // A ratio of 1 reaches its target without overshoot. The toggle's 0.85 passes the target
    // slightly before it settles.
    float damping;
    float rest;
  } cases[] = {
      {"check_spring", motion.check_spring, 180ms, 1.0f, 0.001f},
      {"toggle_spring", motion.toggle_spring, 280ms, 0.85f, 0.1f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.spring.period, c.period) << c.name;
    EXPECT_EQ(c.spring.damping_ratio, c.damping) << c.name;
    EXPECT_EQ(c.spring.rest_epsilon, c.rest) << c.name;
    EXPECT_TRUE(c.spring.enabled) << c.name;
  }
  theme_expect_curve(motion.ease_out, 0.16f, 1, 0.3f, 1, "ease_out");
  theme_expect_curve(motion.ease_in, 0.4f, 0, 1, 1, "ease_in");
  theme_expect_curve(motion.ease_emphasis, 0.2f, 0, 0, 1, "ease_emphasis");
}

TEST(ThemeGlobalTest, ReadingTheThemeBeforeStartUpStops) {
  // theme_test_init is not called, so neither global exists and both reads have to stop with the
  // name of the type they wanted.
  TestAppContext cx;
  cx.with_app([](App& app) {
    EXPECT_FATAL((void)Theme::global(app), "no state of type fendrel_component::theme::Theme exists");
    EXPECT_FATAL((void)app.global<registry::ThemeRegistry>(),
                 "no state of type fendrel_component::theme::registry::ThemeRegistry exists");
  });
}

TEST(ThemeGlobalTest, StartUpAppliesDefaultLightAndTheScrollbarModeOfThePlatform) {
  struct Case {
    bool hides;
    ScrollbarMode mode;
    ScrollbarShowMode show;
  } cases[] = {
      {false, ScrollbarMode::OnHover, ScrollbarShowMode::OnHover},
      {true, ScrollbarMode::WhileScrolling, ScrollbarShowMode::WhileScrolling},
  };
  for (const Case& c : cases) {
    TestAppContext cx;
    // Has to come before start-up, which picks the scrollbar mode from this setting.
    cx.platform()->set_auto_hide_scrollbars(c.hides);
    theme_test_init(cx);
    const Theme& theme = theme_of(cx);
    EXPECT_EQ(theme.scrollbar_mode, c.mode) << "hides: " << c.hides;
    const BaseTheme base = base_of(cx);
    EXPECT_EQ(base.scrollbar_show, c.show) << "hides: " << c.hides;
    EXPECT_FALSE(base.scrollbar_slide_in);
    // Follows from the mode: a platform that does not hide its scrollbars gets OnHover, the one
    // mode that slides in when the thumb is hovered.
    EXPECT_EQ(base.scrollbar_slide_in_on_thumb_hover, !c.hides) << "hides: " << c.hides;
    EXPECT_EQ(theme.mode, ThemeMode::Light);
    EXPECT_EQ(theme.colors, *ThemeColor::light()) << "\"Default Light\" sets every colour";
    EXPECT_EQ(theme.light_theme->name, "Default Light");
    EXPECT_EQ(theme.dark_theme->name, "Default Dark");
    const auto& registry = cx.with_app([](App& app) -> const registry::ThemeRegistry& {
      return app.global<registry::ThemeRegistry>();
    });
    // Compares pointers: the theme and the registry share one configuration object.
    EXPECT_EQ(theme.light_theme, registry.default_themes.at(ThemeMode::Light)) << "the registry's object";
    EXPECT_EQ(theme.dark_theme, registry.default_themes.at(ThemeMode::Dark));
    EXPECT_EQ(theme.highlight_theme->name, "Default Light");
  }
}

TEST(ThemeGlobalTest, EachScrollbarModeGivesTheMatchingBaseModeAndSlideFlags) {
  TestAppContext cx;
  theme_test_init(cx);
  // A copy made before the first switch, because theme_of returns a reference that would show any
  // later change.
  const ThemeColor colors_before = theme_of(cx).colors;
  struct Case {
    ScrollbarMode mode;
    ScrollbarShowMode show;
    bool slide_on_thumb_hover;
  } cases[] = {
      {ScrollbarMode::WhileScrolling, ScrollbarShowMode::WhileScrolling, false},
      {ScrollbarMode::OnHover, ScrollbarShowMode::OnHover, true},
      {ScrollbarMode::Always, ScrollbarShowMode::Always, false},
  };
  // The mode's own bytes are passed on: only 1 sets the flag.
  EXPECT_EQ(static_cast<int>(ScrollbarMode::WhileScrolling), 0);
  EXPECT_EQ(static_cast<int>(ScrollbarMode::OnHover), 1);
  EXPECT_EQ(static_cast<int>(ScrollbarMode::Always), 2);
  // The modes run one after another in the same app, so Always must also clear the flag that
  // OnHover has just set.
  for (const Case& c : cases) {
    cx.update([&](App& app) { Theme::set_scrollbar_mode(c.mode, app); });
    const BaseTheme base = base_of(cx);
    EXPECT_EQ(base.scrollbar_show, c.show) << static_cast<int>(c.mode);
    EXPECT_FALSE(base.scrollbar_slide_in);
    EXPECT_EQ(base.scrollbar_slide_in_on_thumb_hover, c.slide_on_thumb_hover) << static_cast<int>(c.mode);
    EXPECT_EQ(theme_of(cx).colors, colors_before) << "colours stay";
    EXPECT_EQ(theme_of(cx).mode, ThemeMode::Light) << "the mode stays";
  }
}

TEST(ThemeGlobalTest, ADarkSwitchRebuildsTheBaseLibraryAndRedrawsEveryWindowOnce) {
  TestAppContext cx;
  theme_test_init(cx);
  auto first = fendrel::testing::open_view<fendrel::testing::Blank>(
      cx, [](auto&) { return fendrel::testing::Blank{}; });
  auto second = fendrel::testing::open_view<fendrel::testing::Blank>(
      cx, [](auto&) { return fendrel::testing::Blank{}; });
  // Draws the first frame of each window and makes sure that nothing is left to draw. Any frame
  // asked for later then comes from the theme switch.
  for (auto window : {first, second}) {
    fendrel::testing::test_window(cx, window).simulate_request_frame();
    EXPECT_FALSE(fendrel::testing::test_window(cx, window).simulate_scheduled_frame()) << "nothing pending";
  }
  std::vector<std::size_t> draws;
  for (auto window : {first, second})
    draws.push_back(fendrel::testing::test_window(cx, window).draw_count());

  cx.update([](App& app) { Theme::change(ThemeMode::Dark, app); });

  const Theme& theme = theme_of(cx);
  EXPECT_EQ(theme.mode, ThemeMode::Dark);
  EXPECT_EQ(theme.colors, *ThemeColor::dark());
  const BaseTheme base = base_of(cx);
  // The base library keeps the mode as a number, and dark is 1.
  EXPECT_EQ(base.mode, 1);
  const auto& b = base.tokens.colors;
  const ThemeColor& c = theme.colors;
  // Pairs each base colour with its source. The names differ in places: what the base library
  // calls primary is primary_background in the component theme, and likewise for popover,
  // secondary, muted, accent and danger.
  const std::pair<Hsla, Hsla> pairs[] = {
      {b.background, c.background},
      {b.foreground, c.foreground},
      {b.popover, c.popover_background},
      {b.popover_foreground, c.popover_foreground},
      {b.primary, c.primary_background},
      {b.primary_foreground, c.primary_foreground},
      {b.secondary, c.secondary_background},
      {b.secondary_foreground, c.secondary_foreground},
      {b.muted, c.muted_background},
      {b.muted_foreground, c.muted_foreground},
      {b.accent, c.accent_background},
      {b.accent_foreground, c.accent_foreground},
      {b.danger, c.danger_background},
      {b.danger_foreground, c.danger_foreground},
      {b.border, c.border},
      {b.input_border, c.input_border},
      {b.ring, c.ring},
      {b.selection, c.selection_background},
  };
  for (std::size_t i = 0; i < std::size(pairs); ++i)
    EXPECT_EQ(pairs[i].first, pairs[i].second) << "colour slot " << i + 1 << ", bit for bit";
  EXPECT_EQ(base.scrollbar_track_idle.background, c.scrollbar_background);
  EXPECT_EQ(base.scrollbar_track_active.border, c.border);
  // The thumb takes the token's paint and not its flat colour, so a gradient set on the token
  // reaches the scrollbar. The track above takes a plain colour.
  EXPECT_EQ(base.scrollbar_thumb_idle.fill, theme.tokens.scrollbar_thumb_background.paint);
  EXPECT_EQ(base.scrollbar_thumb_hover.fill, theme.tokens.scrollbar_thumb_hover_background.paint);

  const TextViewDefaults defaults =
      cx.with_app([](App& app) { return app.global<TextViewDefaults>(); });
  ASSERT_TRUE(defaults.style.has_value());
  EXPECT_TRUE(defaults.style->dark);
  EXPECT_EQ(defaults.style->text_color, c.foreground);
  ASSERT_NE(defaults.code_highlighter, nullptr) << "code blocks are highlighted in the theme's colours";
  {
    const fendrel_base::text::CodeBlock block(fendrel::SharedString("fn f() {}"), fendrel::SharedString("rust"),
                                              std::nullopt);
    const auto theme_now = cx.with_app([](App& app) { return Theme::global(app).highlight_theme; });
    // Calls the stored highlighter and compares its result with a direct call that uses the
    // current highlight theme.
    EXPECT_EQ((*defaults.code_highlighter)(block),
              text::highlight_code_block(theme_now, fendrel::SharedString("rust"), fendrel::SharedString("fn f() {}")));
  }

  for (std::size_t i = 0; i < 2; ++i) {
    auto& window = fendrel::testing::test_window(cx, i == 0 ? first : second);
    EXPECT_TRUE(window.simulate_scheduled_frame()) << "window " << i << " asked for a frame";
    // Exactly one more draw than before, although the switch updates the theme, the base theme and
    // the text-view defaults.
    EXPECT_EQ(window.draw_count(), draws[i] + 1) << "window " << i;
    EXPECT_FALSE(window.simulate_scheduled_frame()) << "window " << i << ": one redraw";
  }
}

TEST(ThemeGlobalTest, ChangeTailCases) {
  // Switching to the mode in force applies its configuration again: a
  // colour changed at run time goes back.
  {
    TestAppContext cx;
    theme_test_init(cx);
    const Hsla red{0, 1, 0.5f, 1};
    // An edit of the colour alone; the edit brings the token into line before it returns.
    cx.update([&](App& app) { Theme::edit(app, [&](Theme& t) { t.colors.background = red; }); });
    EXPECT_EQ(theme_of(cx).colors.background, red);
    EXPECT_EQ(theme_of(cx).tokens.background, ThemeToken::solid(red)) << "the token follows its colour";
    cx.update([](App& app) { Theme::change(ThemeMode::Light, app); });
    EXPECT_EQ(theme_of(cx).colors.background, ThemeColor::light()->background);
  }
  // A dark configuration with highlight styles replaces the highlight
  // theme; one without keeps the light one.
  for (bool with_highlight : {true, false}) {
    TestAppContext cx;
    theme_test_init(cx);
    SharedThemeConfig dark =
        with_highlight ? theme_test_config(ThemeMode::Dark,
                                           [](schema::ThemeConfig& c) { c.highlight = highlighter::HighlightThemeStyle{}; })
                       : theme_test_config(ThemeMode::Dark, [](schema::ThemeConfig&) {});
    // Keeps the pointer from before the switch, since the theme's own field may point elsewhere
    // afterwards.
    const auto light_highlight = theme_of(cx).highlight_theme;
    cx.update([&](App& app) {
      // Writing through global_mut only puts the configuration into its slot. The change on the
      // next line is what applies it.
      Theme::global_mut(app).dark_theme = dark;
      Theme::change(ThemeMode::Dark, app);
    });
    const Theme& theme = theme_of(cx);
    EXPECT_EQ(theme.dark_theme, dark);
    // Resolves the same configuration separately over the dark base. It sets no colours, so the
    // light base by mistake would show in the comparisons below.
    ThemeColor expected{};
    (void)expected.apply_config(*dark, *ThemeColor::dark());
    EXPECT_EQ(theme.colors, expected) << "the colours resolve over the dark base";
    EXPECT_NE(theme.colors, *ThemeColor::light());
    if (with_highlight) {
      // The new highlight theme takes its name and its appearance from the configuration around
      // it, here the name given by theme_test_config.
      EXPECT_EQ(theme.highlight_theme->name, "Test Dark");
      EXPECT_EQ(theme.highlight_theme->appearance, ThemeMode::Dark);
    } else {
      EXPECT_EQ(theme.highlight_theme, light_highlight);
    }
  }
  // A configuration that sets only the radius changes only the radius, and
  // its colours still come from its mode's base.
  {
    // A theme outside any app is enough here, because apply_config is called directly on the
    // object.
    Theme theme = Theme::from(ThemeColor{});
    // These values are moved off their defaults of 8, the system font and true. A kept value can
    // then be told from one reset to its default.
    theme.radius_lg = fendrel::Pixels(11);
    theme.font_family = fendrel::SharedString("Cantarell");
    theme.shadow = false;
    theme.apply_config(theme_test_config(ThemeMode::Light, [](schema::ThemeConfig& c) { c.radius = 4; }));
    EXPECT_EQ(theme.radius.value(), 4);
    EXPECT_EQ(theme.radius_lg.value(), 11);
    EXPECT_EQ(theme.font_family, "Cantarell");
    EXPECT_EQ(theme.font_size.value(), 16);
    EXPECT_FALSE(theme.shadow);
    ThemeColor expected{};
    (void)expected.apply_config(*theme.light_theme, *ThemeColor::light());
    EXPECT_EQ(theme.colors, expected) << "over the light base";
  }
  // An edit that switches the mode and puts its own configuration in the new
  // mode's slot owns it: the tail does not apply it.
  {
    TestAppContext cx;
    theme_test_init(cx);
    // A radius of 2 leaves a trace if the configuration is applied: the check below expects the
    // old 6.
    SharedThemeConfig dark = theme_test_config(ThemeMode::Dark, [](schema::ThemeConfig& c) { c.radius = 2; });
    cx.update([&](App& app) {
      Theme::edit(app, [&](Theme& t) {
        t.mode = ThemeMode::Dark;
        t.dark_theme = dark;
      });
    });
    EXPECT_EQ(theme_of(cx).mode, ThemeMode::Dark);
    EXPECT_EQ(theme_of(cx).radius.value(), 6) << "not applied";
    EXPECT_EQ(theme_of(cx).colors, *ThemeColor::light()) << "the light colours stay";
  }
  // The scrollbar mode resolves no font: a placeholder put back without an
  // edit stays.
  {
    TestAppContext cx;
    theme_test_init(cx);
    // Puts the placeholder family back without going through an edit, so nothing resolves it to an
    // installed font.
    cx.update([](App& app) { Theme::global_mut(app).mono_font_family = fendrel::SharedString("DejaVu Sans Mono"); });
    cx.update([](App& app) { Theme::set_scrollbar_mode(ScrollbarMode::Always, app); });
    EXPECT_EQ(theme_of(cx).mono_font_family, "DejaVu Sans Mono");
    // The placeholder has reached the base theme too: the scrollbar switch passes the typography
    // on as it stands.
    EXPECT_EQ(base_of(cx).tokens.typography.mono_font_family, "DejaVu Sans Mono");
    // An edit that changes a family resolves both: the placeholder comes
    // back through the edit this time.
    cx.update([](App& app) { Theme::global_mut(app).mono_font_family = fendrel::SharedString("Fira Code"); });
    // The family is "Fira Code" at this point, so writing the placeholder counts as a change and
    // makes the edit resolve it. Writing it over itself would change nothing.
    cx.update([](App& app) {
      Theme::edit(app, [](Theme& t) { t.mono_font_family = fendrel::SharedString("DejaVu Sans Mono"); });
    });
    // The expected name comes from the same lookup, so the test does not depend on which fonts the
    // test platform offers.
    const fendrel::SharedString mono = cx.with_app([](App& app) { return installed_default_mono_font_family(app); });
    EXPECT_EQ(theme_of(cx).mono_font_family, mono);
  }
}

TEST(ThemeGlobalTest, AFieldAConfigurationLeavesOutKeepsItsValueAcrossSwitches) {
  TestAppContext cx;
  theme_test_init(cx);
  // What a preset does: sizes, a family, radii and the shadow switch.
  cx.update([](App& app) {
    Theme::edit(app, [](Theme& t) {
      // This size and the three values below differ from a new theme's defaults of 16, "DejaVu
      // Sans Mono", 6 and true, so a switch that resets any of them is noticed.
      t.font_size = fendrel::Pixels(20);
      t.mono_font_family = fendrel::SharedString("Fira Code");
      t.radius = fendrel::Pixels(0);
      t.shadow = false;
    });
  });
  // Start-up is light, so each step is a real switch, and dark is applied a second time after
  // light has been in force.
  for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Dark}) {
    cx.update([&](App& app) { Theme::change(mode, app); });
    const Theme& theme = theme_of(cx);
    EXPECT_EQ(theme.mode, mode);
    EXPECT_EQ(theme.font_size.value(), 20) << to_string(mode);
    EXPECT_EQ(theme.mono_font_family, "Fira Code") << "a configured family is never resolved";
    EXPECT_EQ(theme.radius.value(), 0);
    EXPECT_FALSE(theme.shadow);
    // The kept size has to reach the base library as well, where it is the size of body text.
    EXPECT_EQ(base_of(cx).tokens.typography.body.size, 20);
  }
}

TEST(ThemeGlobalTest, AnEditOfAColourResetsOnlyItsToken) {
  TestAppContext cx;
  theme_test_init(cx);
  const Hsla blue{0.6f, 0.8f, 0.5f, 1};
  const fendrel::Background gradient =
      fendrel::linear_gradient(90, fendrel::linear_color_stop(blue, 0), fendrel::linear_color_stop(Hsla{0, 0, 1, 1}, 1));
  // A token edit while its colour stays: the colour takes the token's.
  cx.update([&](App& app) {
    Theme::edit(app, [&](Theme& t) {
      // The border colour itself is not edited, so the token's flat blue is copied into the colour
      // set and the gradient stays.
      t.tokens.border = ThemeToken{gradient, blue};
      t.tokens.ring = ThemeToken{gradient, blue};
    });
  });
  EXPECT_EQ(theme_of(cx).colors.border, blue);
  // A copy, made after the gradients are in place and before the edit that must leave all tokens
  // but one alone.
  const ThemeTokens tokens_before = theme_of(cx).tokens;
  const Hsla green{0.33f, 0.7f, 0.4f, 1};
  cx.update([&](App& app) { Theme::edit(app, [&](Theme& t) { t.colors.border = green; }); });
  const Theme& theme = theme_of(cx);
  for (std::size_t i = 0; i < k_theme_color_fields; ++i) {
    // Border's colour was edited and its token still held the old blue, so the gradient gives way
    // to solid green. The ring has the same gradient and no edit, and keeps it.
    if (i == static_cast<std::size_t>(ThemeColorField::border)) {
      EXPECT_EQ(theme.tokens.at(i), ThemeToken::solid(green));
    } else {
      EXPECT_EQ(theme.tokens.at(i), tokens_before.at(i)) << k_theme_color_keys[i].key;
    }
  }
  EXPECT_EQ(theme.tokens.ring.paint, gradient) << "the other gradient stays";
}

TEST(ThemeGlobalTest, SemanticTokens) {
  struct Case {
    float radius;
    float radius_lg;
    // In the order none, small, medium, large, xlarge, full. Small is half the radius, medium the
    // radius and xlarge twice it, while large is radius_lg alone: 10 and 4 give 5, 10, 4 and 20.
    // Full is 9999, but drops to 0 when the radius is 0.
    std::array<float, 6> radii;
  } cases[] = {
      {6, 8, {0, 3, 6, 8, 12, 9999}},
      {0, 8, {0, 0, 0, 8, 0, 0}},
      {10, 4, {0, 5, 10, 4, 20, 9999}},
  };
  for (const Case& c : cases) {
    Theme theme = Theme::from(ThemeColor{});
    theme.radius = fendrel::Pixels(c.radius);
    theme.radius_lg = fendrel::Pixels(c.radius_lg);
    const auto r = theme.semantic_tokens().radius;
    EXPECT_EQ((std::array<float, 6>{r.none, r.small, r.medium, r.large, r.xlarge, r.full}), c.radii)
        << "radius " << c.radius;
  }

  Theme theme = Theme::from(ThemeColor{});
  auto on = theme.semantic_tokens();
  ASSERT_EQ(on.shadows.small.size(), 1u);
  EXPECT_EQ(on.shadows.small[0].color, (Hsla{0, 0, 0, 0.18f})) << "black at 18 per cent";
  EXPECT_EQ(on.shadows.large[0].offset.y.value(), 12);
  // Turning shadows off has to empty all three lists, while the spacing checked below does not
  // depend on the switch.
  theme.shadow = false;
  const auto off = theme.semantic_tokens();
  EXPECT_TRUE(off.shadows.small.empty());
  EXPECT_TRUE(off.shadows.medium.empty());
  EXPECT_TRUE(off.shadows.large.empty());
  const auto s = off.spacing;
  EXPECT_EQ((std::array<float, 7>{s.xxs, s.xs, s.sm, s.md, s.lg, s.xl, s.xxl}),
            (std::array<float, 7>{2, 4, 8, 12, 16, 24, 32}));

  // Both sizes are moved off their defaults of 16 and 13. Body must then read 15 and code 11,
  // while the other styles have the sizes given in the table.
  theme.font_size = fendrel::Pixels(15);
  theme.mono_font_size = fendrel::Pixels(11);
  theme.font_family = fendrel::SharedString("Cantarell");
  const auto t = theme.typography_tokens();
  EXPECT_EQ(t.font_family, "Cantarell");
  EXPECT_EQ(t.mono_font_family, "DejaVu Sans Mono");
  struct Style {
    const char* name;
    fendrel_base::theme::TextStyleToken token;
    float size, line_height;
  } styles[] = {
      {"caption", t.caption, 12, 16}, {"label", t.label, 14, 20},     {"body", t.body, 15, 24},
      {"title", t.title, 18, 28},     {"heading", t.heading, 20, 28}, {"code", t.code, 11, 20},
  };
  for (const Style& style : styles) {
    EXPECT_EQ(style.token.size, style.size) << style.name;
    EXPECT_EQ(style.token.line_height, style.line_height) << style.name;
    EXPECT_EQ(style.token.weight, 400) << style.name;
  }
}

TEST(ThemeGlobalTest, TheBaseMotionComesFromTheFastDuration) {
  // Builds the base theme straight from the component theme, with no app and no start-up.
  const BaseTheme base = Theme::from(ThemeColor{}).base_theme();
  const auto& plot = base.plot.motion;
  // Both transitions use the fast duration of 120 ms, not the normal one of 180 ms.
  EXPECT_EQ(plot.enter.duration, 120ms);
  EXPECT_EQ(plot.update.duration, 120ms);
  theme_expect_curve(plot.enter.easing, 0.16f, 1, 0.3f, 1, "enter");
  // Update runs on the control points of ease_in, while enter above uses those of ease_out.
  // Swapping the two would fail here.
  theme_expect_curve(plot.update.easing, 0.4f, 0, 1, 1, "update");
  EXPECT_EQ(plot.spring.period, 120ms);
  EXPECT_EQ(plot.spring.damping_ratio, 1.0f);
  // The plot spring matches neither of the theme's own springs: it has the damping ratio of
  // check_spring with the rest threshold of toggle_spring, and the fast duration as its period.
  EXPECT_EQ(plot.spring.rest_epsilon, 0.1f);
  EXPECT_TRUE(plot.spring.enabled);
  EXPECT_EQ(base.scrollbar_hide_delay, 2s);
  EXPECT_EQ(base.scrollbar_fade_in, 300ms);
  EXPECT_EQ(base.scrollbar_fade_out, 500ms);
  EXPECT_EQ(base.scrollbar_expand, 300ms);
  EXPECT_EQ(base.scrollbar_thumb_active.radius, fendrel::Pixels(6));
  // Neither the idle nor the hovered track has a border; the active track is the one that gets the
  // border colour.
  EXPECT_FALSE(base.scrollbar_track_idle.border.has_value());
  EXPECT_FALSE(base.scrollbar_track_hover.border.has_value());
}

// The base library draws borders and drag outlines in the component
// theme's colours, in either mode, once a change has synced them.
TEST(ThemeGlobalTest, TheBaseThemeCarriesTheBorderAndDragBorderColours) {
  EXPECT_FALSE(BaseTheme{}.border_color) << "the built-in base theme names none";
  EXPECT_FALSE(BaseTheme{}.drag_border_color);
  TestAppContext cx;
  theme_test_init(cx);
  // Dark comes first because start-up leaves the theme light, so both steps really switch the
  // mode.
  for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
    cx.update([mode](App& app) { Theme::change(mode, app); });
    const Theme& theme = theme_of(cx);
    // If the two colours were equal, the checks below would pass even with border and drag border
    // swapped.
    ASSERT_NE(theme.colors.border, theme.colors.drag_border) << "two colours to tell apart";
    const BaseTheme base = base_of(cx);
    EXPECT_EQ(base.border_color, std::optional(theme.colors.border)) << static_cast<int>(mode);
    EXPECT_EQ(base.drag_border_color, std::optional(theme.colors.drag_border)) << static_cast<int>(mode);
  }
}

TEST(ThemeGlobalTest, AConfigurationWithAbsurdValuesAppliesWithoutACrash) {
  TestAppContext cx;
  theme_test_init(cx);
  // Makes the family unknown to the text system, so that the last block can look up a font that is
  // not there.
  cx.platform()->test_text_system()->mark_unavailable("No Such Family");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::optional<float> font_size;
    std::optional<float> mono_font_size;
  } sizes[] = {{-3, 0}, {nan, -nan}, {inf, -inf}, {-0.0f, std::numeric_limits<float>::denorm_min()}};
  // All the cases run on one theme, so a size accepted in one case would still be there in the
  // next. The one positive size, the smallest denormal, is therefore in the last case.
  for (const Case& c : sizes) {
    schema::ThemeConfig config;
    config.mode = ThemeMode::Light;
    config.font_size = c.font_size;
    config.mono_font_size = c.mono_font_size;
    // As a float this rounds to 2 to the power 64, about 1.8e19. That is large but finite.
    config.radius = std::numeric_limits<std::uint64_t>::max();
    config.radius_lg = std::numeric_limits<std::uint64_t>::max() - 1;
    config.font_family = fendrel::SharedString("No Such Family");
    config.mono_font_family = fendrel::SharedString("");
    auto shared = std::make_shared<const schema::ThemeConfig>(std::move(config));
    cx.update([&](App& app) {
      // The configuration has to be in the light slot before the change, because the change
      // applies whatever that slot holds.
      Theme::global_mut(app).light_theme = shared;
      Theme::change(ThemeMode::Light, app);
    });
    const Theme& theme = theme_of(cx);
    EXPECT_EQ(theme.font_size.value(), 16) << "kept";
    // The other sizes are zero, negative, infinite or NaN and must be turned down. The denormal is
    // above zero, so nothing is expected of the size it leaves.
    const bool tiny_is_positive = c.mono_font_size && *c.mono_font_size > 0;
    if (!tiny_is_positive) {
      EXPECT_EQ(theme.mono_font_size.value(), 13) << "kept";
    }
    EXPECT_TRUE(std::isfinite(theme.radius.value()));
    EXPECT_EQ(theme.radius.value(), static_cast<float>(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(theme.font_family, "No Such Family");
    EXPECT_EQ(theme.mono_font_family, "") << "a configured family, even empty, is not replaced";
    const BaseTheme base = base_of(cx);
    // The extra large radius is twice the plain one. Doubling 2 to the power 64 still stays far
    // below the largest float.
    EXPECT_TRUE(std::isfinite(base.tokens.radius.xlarge));
  }
  // An unknown family falls back through the text system's stack.
  cx.with_app([](App& app) {
    fendrel::Font font;
    font.family = Theme::global(app).font_family;
    // The family has no font of its own, so the lookup comes back empty. Resolving the same font
    // on the next line still has to return.
    EXPECT_TRUE(app.text_system()->font_id(font).has_value() == false);
    (void)app.text_system()->resolve_font(font);
  });
}

TEST(ThemeRegistryTest, StartUpHoldsTheTwoBuiltInConfigurationsOnce) {
  TestAppContext cx;
  theme_test_init(cx);
  // Lets any waiting observer run first. Without it, the empty log checked at the end would prove
  // nothing.
  cx.run_until_parked();
  const auto& registry =
      cx.with_app([](App& app) -> const registry::ThemeRegistry& { return app.global<registry::ThemeRegistry>(); });
  EXPECT_EQ(registry.themes_dir, std::filesystem::path("./themes"));
  ASSERT_EQ(registry.themes.size(), 2u);
  ASSERT_TRUE(registry.themes.contains(fendrel::SharedString("Default Light")));
  ASSERT_TRUE(registry.themes.contains(fendrel::SharedString("Default Dark")));
  // Compares pointers, so a second object with the same contents would not pass.
  EXPECT_EQ(registry.default_themes.at(ThemeMode::Light), registry.themes.at(fendrel::SharedString("Default Light")))
      << "one object in both maps";
  EXPECT_EQ(registry.default_themes.at(ThemeMode::Dark), registry.themes.at(fendrel::SharedString("Default Dark")));
  EXPECT_TRUE(cx.logs().messages(fendrel::LogLevel::Info, "fendrel_component::theme::registry").empty())
      << "start-up's own changes do not run the observer";
}

TEST(ThemeRegistryTest, EveryThemeOfTheSetBecomesTheDefaultOfItsModeTheLaterWinning) {
  registry::ThemeRegistry registry;
  // Two light themes compete here. "First" carries is_default and still loses to "Second", because
  // the flag is not consulted and the later theme of a mode replaces the earlier one.
  registry.init_default_themes(R"({"name": "Set", "themes": [
      {"name": "First", "mode": "light", "is_default": true},
      {"name": "Second", "mode": "light", "is_default": false},
      {"name": "Night", "mode": "dark"}]})");
  ASSERT_EQ(registry.default_themes.size(), 2u);
  EXPECT_EQ(registry.default_themes.at(ThemeMode::Light)->name, "Second");
  EXPECT_EQ(registry.default_themes.at(ThemeMode::Dark)->name, "Night");
  EXPECT_EQ(registry.themes.size(), 2u);
  EXPECT_FALSE(registry.themes.contains(fendrel::SharedString("First"))) << "in neither map";
  const std::string broken = "{\"themes\": [}";
  // The expected text is put together from the parser's own message, so only the prefix is fixed
  // here. It joins on straight after the full stop, without a space.
  EXPECT_FATAL(registry.init_default_themes(broken),
               "failed to parse default theme." + schema::ThemeSet::from_json(broken).error().message);
}

TEST(ThemeRegistryTest, CreatingTheThemeNeedsADefaultOfEachMode) {
  TestAppContext cx;
  cx.with_app([](App& app) {
    // Built by hand in place of start-up, so that the dark entry is absent.
    registry::ThemeRegistry light_only;
    light_only.init_default_themes(R"({"themes": [{"name": "Only", "mode": "light"}]})");
    app.set_global(std::move(light_only));
    // Light is asked for and its default exists, yet the call stops: creating the theme looks up
    // the defaults of both modes.
    EXPECT_FATAL(Theme::change(ThemeMode::Light, app), "no entry found for key");
    EXPECT_FALSE(app.has_global<Theme>()) << "nothing half made is installed";
  });
}

TEST(ThemeRegistryTest, AChangeOfTheRegistryRunsTheObserverOnceWithItsLogLine) {
  TestAppContext cx;
  theme_test_init(cx);
  auto window =
      fendrel::testing::open_view<fendrel::testing::Blank>(cx, [](auto&) { return fendrel::testing::Blank{}; });
  fendrel::testing::test_window(cx, window).simulate_request_frame();
  // Makes dark the mode in force, so the light configuration replaced below belongs to the
  // inactive mode and the log line must name the dark theme.
  cx.update([](App& app) { Theme::change(ThemeMode::Dark, app); });
  // Uses up the frame requested by the switch. Otherwise it would be counted as the observer's
  // redraw at the end.
  fendrel::testing::test_window(cx, window).simulate_scheduled_frame();
  // A stale light configuration of the same name: the observer takes the
  // registry's object again.
  auto stale = std::make_shared<const schema::ThemeConfig>(*theme_of(cx).light_theme);
  cx.update([&](App& app) {
    Theme::global_mut(app).light_theme = stale;
    // Spoils the colours in force as well. The observer has two things to put right: the light
    // slot and the dark colours.
    Theme::global_mut(app).colors.background = Hsla{0, 1, 0.5f, 1};
  });
  const std::size_t draws = fendrel::testing::test_window(cx, window).draw_count();

  // Asking for mutable access is enough to count as a change of the registry, even though nothing
  // is written.
  cx.update([](App& app) { (void)app.global_mut<registry::ThemeRegistry>(); });
  cx.run_until_parked();

  const auto lines = cx.logs().messages(fendrel::LogLevel::Info, "fendrel_component::theme::registry");
  ASSERT_EQ(lines.size(), 1u) << "once, though nothing in the registry changed";
  EXPECT_EQ(lines[0], "Reload active theme: \"Default Dark\"...");
  const Theme& theme = theme_of(cx);
  const auto& registry =
      cx.with_app([](App& app) -> const registry::ThemeRegistry& { return app.global<registry::ThemeRegistry>(); });
  // The stale copy has gone from the light slot, although light is not the current mode.
  EXPECT_EQ(theme.light_theme, registry.themes.at(fendrel::SharedString("Default Light")));
  EXPECT_EQ(theme.mode, ThemeMode::Dark);
  EXPECT_EQ(theme.colors, *ThemeColor::dark()) << "the current mode re-applied";
  auto& test_window = fendrel::testing::test_window(cx, window);
  EXPECT_TRUE(test_window.simulate_scheduled_frame());
  // One draw more than before, so the reload asks for a single redraw.
  EXPECT_EQ(test_window.draw_count(), draws + 1);
}

}  // namespace
}  // namespace fendrel_component::theme

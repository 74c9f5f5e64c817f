// apply_theme: the look overrides it installs and removes per preset, the
// title bar ink with and without a wallpaper, the interface and title
// fonts, the rim, one kit activation however the typefaces change, the
// spinner look installed once, every window redrawn; and load_fonts.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/init.h"
#include "fendrel_component/spinner/spinner.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/title_bar/controls.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_components/typeface/typeface.h"
#include "tavrolith_ui/theme/apply.h"

namespace tavrolith_ui::theme {
namespace {

using fendrel::App;
using fendrel::Hsla;
using fendrel::testing::TestAppContext;
using fendrel_component::button::BareButtons;
using fendrel_component::button::ButtonSkin;
using fendrel_component::spinner::SpinnerStyle;
using fendrel_component::styled::PopupSkin;
using fendrel_component::title_bar::TitleBarInk;
using tavrolith_components::theme::Active;
using tavrolith_components::typeface::Typeface;

// Runs apply_theme on a fresh test app and reads back the globals it leaves, which is how the
// ApplyTheme tests observe it. The component library's init runs in the constructor, before the
// first theme is applied, and each apply is one app update. State stays in the app between calls,
// so a test that applies several presets in turn also checks that what the earlier one installed
// is replaced or removed. The LoadFonts tests need none of this and use a bare TestAppContext.
struct ApplyFixture {
  TestAppContext cx;
  ApplyFixture() {
    cx.update([](App& app) { fendrel_component::init(app); });
  }
  // The defaults stand for dark mode, unchanged surfaces, no wallpaper and the preset's own
  // typefaces, so a test names only what it varies.
  void apply(ThemeChoice choice, bool dark = true, Surfaces surfaces = {},
             std::optional<BackdropGlass> backdrop = std::nullopt, Typeface title = Typeface::Theme,
             Typeface text = Typeface::Theme) {
    cx.update([&](App& app) { apply_theme(choice, dark, surfaces, backdrop, title, text, app); });
  }
  template <class G>
  bool has() {
    return cx.with_app([](App& app) { return app.has_global<G>(); });
  }
  // Returns a copy, so a value read before a later apply keeps what it held then.
  template <class G>
  G get() {
    return cx.with_app([](App& app) { return app.global<G>(); });
  }
};

TEST(ApplyTheme, GlassSkinsComeAndGoWithTheGlassPreset) {
  ApplyFixture f;
  f.apply(ThemeChoice::TavrolithGlass, true);
  ASSERT_TRUE(f.has<ButtonSkin>());
  ASSERT_TRUE(f.has<PopupSkin>());
  // The expected values come from a kit built here, not from literals, so a change to the kit's
  // numbers does not break the test, but taking a different level or colour does.
  const auto kit = tavrolith_components::theme::build(tavrolith_components::theme::KitKind::LiquidGlass, false);
  // The indices pin which elevation level each button state takes: 0 at rest, 8 for primary, 10
  // when pressed. Reordering the kit's levels means changing these too.
  EXPECT_EQ(f.get<ButtonSkin>().shadows, kit.elevation.levels[0]);
  EXPECT_EQ(f.get<ButtonSkin>().primary_shadows, kit.elevation.levels[8]);
  EXPECT_EQ(f.get<ButtonSkin>().pressed_shadows, kit.elevation.levels[10]);
  // The kit's surface colour, filled whole: a menu or tooltip hides what it covers.
  EXPECT_EQ(f.get<PopupSkin>().background, kit.named(tavrolith_components::theme::color::floating_surface).with_alpha(1));
  // Gives the check above its meaning: if the kit's colour were already opaque, with_alpha(1)
  // would change nothing and a skin that forgot to fill would pass.
  EXPECT_LT(kit.named(tavrolith_components::theme::color::floating_surface).a, 1.0f);
  EXPECT_EQ(f.get<PopupSkin>().shadows, kit.elevation.floating());
  EXPECT_EQ(f.get<Palette>(), Palette::liquid_glass(true));
  // Leaving the glass preset must remove both skins. The Cursor step after it then starts with
  // neither installed, so removal also has to cope with nothing being there.
  f.apply(ThemeChoice::Gruvbox, true);
  EXPECT_FALSE(f.has<ButtonSkin>());
  EXPECT_FALSE(f.has<PopupSkin>());
  f.apply(ThemeChoice::Cursor, false);
  EXPECT_FALSE(f.has<ButtonSkin>());
  EXPECT_FALSE(f.has<PopupSkin>());
  EXPECT_EQ(f.get<Palette>(), Palette::for_theme(ThemeChoice::Cursor, false));
}

// Over a wallpaper any preset's surfaces are glass; popup surfaces that paint
// no frosted picture under them are filled whole, so that what they cover
// (the transcript behind a question) does not read through their text.
TEST(ApplyTheme, AWallpaperFillsThePopupSurfacesOfAnyPresetWhole) {
  ApplyFixture f;
  // Both modes run on one fixture, so the light pass meets the skin left by the dark one.
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    f.apply(ThemeChoice::TokyoNight, dark, {}, BackdropGlass{});
    ASSERT_TRUE(f.get<Palette>().glass);
    ASSERT_TRUE(f.has<PopupSkin>());
    // The button skin belongs to the glass preset and not to glass surfaces as such: here the
    // palette is glass and popups are skinned, yet buttons are not.
    EXPECT_FALSE(f.has<ButtonSkin>());
    const PopupSkin skin = f.get<PopupSkin>();
    EXPECT_EQ(skin.background.a, 1.0f);
    EXPECT_LT(f.get<Palette>().card.a, 1.0f) << "the palette's own card colour is translucent";
    EXPECT_EQ(skin.shadows.size(), 2u);
  }
  // Without the wallpaper the preset's own opaque surfaces are back.
  f.apply(ThemeChoice::TokyoNight, true);
  EXPECT_FALSE(f.has<PopupSkin>());
}

// Claude Code is applied while Codex's global is still set and must keep it; VS Code must then
// remove it, and Midnight must not bring it back.
TEST(ApplyTheme, BareButtonsForCodexAndClaudeCodeOnly) {
  ApplyFixture f;
  f.apply(ThemeChoice::Codex);
  EXPECT_TRUE(f.has<BareButtons>());
  f.apply(ThemeChoice::ClaudeCode);
  EXPECT_TRUE(f.has<BareButtons>());
  f.apply(ThemeChoice::VsCode);
  EXPECT_FALSE(f.has<BareButtons>());
  f.apply(ThemeChoice::Midnight);
  EXPECT_FALSE(f.has<BareButtons>());
}

TEST(ApplyTheme, TitleBarInkWithOuterInkAndNotOverAWallpaper) {
  ApplyFixture f;
  f.apply(ThemeChoice::Graphite);
  ASSERT_TRUE(f.has<TitleBarInk>());
  const Palette graphite = Palette::for_theme(ThemeChoice::Graphite, true);
  // Graphite's outer panel is light although its centre is dark, so the title bar's hover and
  // active overlays are black, at 0.05 and 0.09. They follow the outer ink, not the palette's own
  // mode.
  EXPECT_EQ(f.get<TitleBarInk>(), (TitleBarInk{graphite.outer_ink->text, Hsla::black().with_alpha(0.05f),
                                               Hsla::black().with_alpha(0.09f)}));
  // Cobalt's outer ink is a dark-mode one, so the overlays turn white and stronger. The Graphite
  // ink still installed has to be replaced, not kept.
  f.apply(ThemeChoice::Cobalt);
  EXPECT_EQ(f.get<TitleBarInk>().hover_background, Hsla::white().with_alpha(0.08f));
  EXPECT_EQ(f.get<TitleBarInk>().active_background, Hsla::white().with_alpha(0.14f));
  // The same preset that had an ink loses it over a wallpaper, from the palette and from the title
  // bar together.
  f.apply(ThemeChoice::Graphite, true, {}, BackdropGlass{});
  EXPECT_FALSE(f.has<TitleBarInk>());
  EXPECT_FALSE(f.get<Palette>().outer_ink);
  EXPECT_TRUE(f.get<Palette>().glass);
  // The ink returns with the next two-tone preset once the wallpaper is gone, and goes again with
  // a preset that has a single mode-wide ink.
  f.apply(ThemeChoice::Sage);
  EXPECT_TRUE(f.has<TitleBarInk>());
  f.apply(ThemeChoice::Tavrolith);
  EXPECT_FALSE(f.has<TitleBarInk>());
}

TEST(ApplyTheme, InterfaceAndTitleFontsPerPresetAndTypeface) {
  // With both typefaces at Theme the preset decides. Choosing only the text typeface Inter carries
  // over to the title, as Inter Display; an explicit title typeface wins over that, as in the
  // Codex row with Geist.
  struct Case {
    ThemeChoice choice;
    Typeface title, text;
    const char* interface_family;
    const char* title_family;
  } cases[] = {
      {ThemeChoice::Tavrolith, Typeface::Theme, Typeface::Theme, ".SystemUIFont", ".SystemUIFont"},
      {ThemeChoice::Gruvbox, Typeface::Theme, Typeface::Theme, ".SystemUIFont", ".SystemUIFont"},
      {ThemeChoice::Viduzevava, Typeface::Theme, Typeface::Theme, "Inter", "Inter"},
      {ThemeChoice::TavrolithGlass, Typeface::Theme, Typeface::Theme, "Inter", "Inter"},
      {ThemeChoice::Tavrolith, Typeface::Theme, Typeface::Inter, "Inter", "Inter Display"},
      {ThemeChoice::Codex, Typeface::Geist, Typeface::Inter, "Inter", "Geist"},
  };
  for (const Case& c : cases) {
    // A new app for each row, so no font can be left over from the row before.
    ApplyFixture f;
    f.apply(c.choice, true, {}, std::nullopt, c.title, c.text);
    // The family handed to the component theme, before it resolves the
    // placeholder families to installed ones.
    const std::string written = f.cx.with_app([](App& app) {
      return std::string(fendrel_component::theme::Theme::global(app).font_family.view());
    });
    // A placeholder family may already have been resolved to an installed one when it is read
    // back, so those rows are checked only through TitleFont below, which keeps the placeholder
    // name.
    if (std::string(c.interface_family) != ".SystemUIFont") {
      EXPECT_EQ(written, c.interface_family) << static_cast<int>(c.choice);
    }
    EXPECT_EQ(f.get<TitleFont>().family.view(), c.title_family) << static_cast<int>(c.choice);
    // Ties the scale to whichever kit became active; the Instrument Serif case below pins an
    // actual number.
    EXPECT_EQ(f.get<TitleFont>().scale, f.get<Active>().kit->display_scale);
  }
  // The title scale is the kit's: Instrument Serif's display scale.
  ApplyFixture serif;
  serif.apply(ThemeChoice::Tavrolith, true, {}, std::nullopt, Typeface::InstrumentSerif, Typeface::Theme);
  EXPECT_EQ(serif.get<TitleFont>().scale, 1.2f);
  EXPECT_EQ(serif.get<TitleFont>().family.view(), "Instrument Serif");
}

TEST(ApplyTheme, RimFollowsTheGlassBorderAndBrightness) {
  ApplyFixture f;
  Surfaces surfaces;
  surfaces.glass_border = false;
  // Brightness is a percentage of the full rim: 150 gives 1.5. With the border off the rim is 0
  // whatever the brightness, while the style is still recorded.
  surfaces.border_brightness = 150;
  surfaces.border_style = RimStyle::Etched;
  f.apply(ThemeChoice::VsCode, true, surfaces);
  EXPECT_EQ(f.get<Palette>().rim, 0.0f);
  EXPECT_EQ(f.get<Palette>().rim_style, RimStyle::Etched);
  // Only the switch changes between the two calls, so the rim's step from 0 to 1.5 is due to it
  // alone.
  surfaces.glass_border = true;
  f.apply(ThemeChoice::VsCode, true, surfaces);
  EXPECT_EQ(f.get<Palette>().rim, 1.5f);
}

// New typefaces end in the kit of the preset's kind and mode built with
// them (activated a second time over the one with the typefaces it held);
// the kit global's observers hear of it once per application, as they
// hear of every change made within one update.
TEST(ApplyTheme, NewTypefacesEndInTheKitBuiltWithThem) {
  ApplyFixture f;
  // Applied before the observer exists, so this activation is not counted.
  f.apply(ThemeChoice::Tavrolith, true);
  // Shared with the observer's closure, so the counter outlives whichever of the two goes first.
  auto changes = std::make_shared<int>(0);
  fendrel::Subscription watching = f.cx.update([&](App& app) {
    return app.observe_global<Active>([changes](App&) {
      ++*changes;
      return true;
    });
  });
  // Preset, mode and both typefaces change in one update. Running until parked delivers the
  // pending notifications before the count is read.
  f.apply(ThemeChoice::Ember, false, {}, std::nullopt, Typeface::Geist, Typeface::Inter);
  f.cx.run_until_parked();
  EXPECT_EQ(*changes, 1);
  const Active active = f.get<Active>();
  EXPECT_EQ(active.title_font, Typeface::Geist);
  EXPECT_EQ(active.text_font, Typeface::Inter);
  EXPECT_TRUE(active.light);
  EXPECT_EQ(active.kit->fonts.display.view(), "Geist");
  EXPECT_EQ(active.kit->fonts.text.view(), "Inter");
  // The same settings again still notify once: apply_theme does not skip an unchanged theme.
  f.apply(ThemeChoice::Ember, false, {}, std::nullopt, Typeface::Geist, Typeface::Inter);
  f.cx.run_until_parked();
  EXPECT_EQ(*changes, 2);
}

TEST(ApplyTheme, TheSpinnerLookIsInstalledOnce) {
  ApplyFixture f;
  f.apply(ThemeChoice::Tavrolith);
  ASSERT_TRUE(f.has<SpinnerStyle>());
  // The render function identifies the look; it must stay the same across presets, the glass one
  // included.
  const auto first = f.get<SpinnerStyle>().render;
  f.apply(ThemeChoice::Github);
  f.apply(ThemeChoice::TavrolithGlass);
  EXPECT_EQ(f.get<SpinnerStyle>().render, first);
  // A look installed by someone else stays.
  f.cx.update([](App& app) { app.set_global(SpinnerStyle{}); });
  // What decides is that a SpinnerStyle is present, not what it holds: even one with a null render
  // function is left alone.
  f.apply(ThemeChoice::Tavrolith);
  EXPECT_EQ(f.get<SpinnerStyle>().render, nullptr);
}

TEST(ApplyTheme, EveryWindowRedrawsWithTheNewPalette) {
  ApplyFixture f;
  f.apply(ThemeChoice::Tavrolith, true);
  const auto first = fendrel::testing::open_view<fendrel::testing::Blank>(
      f.cx, [](fendrel::Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
  const auto second = fendrel::testing::open_view<fendrel::testing::Blank>(
      f.cx, [](fendrel::Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
  // Each window draws a frame first. A window still dirty from being opened would pass the check
  // below whatever apply did.
  for (auto handle : {first, second}) {
    fendrel::testing::test_window(f.cx, handle).simulate_request_frame();
    f.cx.run_until_parked();
  }
  f.apply(ThemeChoice::Gruvbox, true);
  for (auto handle : {first, second}) {
    // Read straight after apply, with no frame requested in between, since drawing could clear the
    // flag.
    const bool dirty =
        fendrel::testing::in_window(f.cx, handle, [](fendrel::Window& window, App&) { return window.invalidator().is_dirty(); });
    EXPECT_TRUE(dirty);
  }
}

TEST(LoadFonts, AddsTheFiveEmbeddedFacesInOneCall) {
  TestAppContext cx;
  const auto& text_system = cx.platform()->test_text_system();
  cx.update([](App& app) { load_fonts(app); });
  EXPECT_EQ(text_system->calls().add_fonts, 1u);
  // Compared as a sequence, so the faces must be handed over in the order start_font_files lists
  // them, each with its full byte count.
  std::vector<std::size_t> expected;
  for (const auto& file : tavrolith_components::typeface::start_font_files())
    expected.push_back(file.bytes.size());
  EXPECT_EQ(expected.size(), 5u);
  EXPECT_EQ(text_system->added_font_sizes(), expected);
  // Both entry points share the once-per-run rule: neither repeating this load_fonts nor calling
  // the typeface module's own adds fonts again.
  cx.update([](App& app) {
    load_fonts(app);
    tavrolith_components::typeface::load_fonts(app);
  });
  EXPECT_EQ(text_system->calls().add_fonts, 1u) << "registered once per run";
}

TEST(LoadFonts, ARefusalStopsTheProgram) {
  TestAppContext cx;
  // Has to be set before load_fonts runs. The text system's reason must reach the fatal message
  // after the fixed prefix.
  cx.platform()->test_text_system()->fail_add_fonts("bad font data");
  EXPECT_FATAL(cx.update([](App& app) { load_fonts(app); }), "Could not load embedded theme fonts: bad font data");
}

}  // namespace
}  // namespace tavrolith_ui::theme

// Typefaces over a fake installed-font list and the test text system: the
// system typefaces, the embedded ones registered once, applying title and
// text typefaces to a kit, the two family mends, the JSON ids; and the
// kit's styling operations and compositing.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/style/style.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_platform.h"
#include "fendrel/text_system/text_system.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_components/typeface/typeface.h"

namespace tavrolith_components::typeface {
namespace {

using fendrel::App;
using fendrel::Hsla;
using fendrel::testing::TestAppContext;
using theme::Kit;
using theme::KitKind;

// Resolving a typeface depends on two app globals: `Installed`, the list of system families, and
// `Loaded`, the embedded typefaces registered so far. Calling `install` before any lookup fixes
// the first, so the test's own list decides which system typefaces exist; a test that skips it
// relies on the text system's list instead. `apply` then turns a title choice and a text choice
// into the kit's families and display scale, and `theme::activate` gives the same result through
// the `Active` global. The styling and compositing tests at the end need no app.
void install(TestAppContext& cx, std::vector<std::string> names) {
  cx.update([&](App& app) { app.set_global(Installed{std::move(names)}); });
}

// The display family comes first. The result is already optional, so it can stand beside
// std::nullopt in a table and be compared directly with what the lookups return.
std::optional<Families> pair(const char* display, const char* text) {
  return Families{fendrel::SharedString(display), fendrel::SharedString(text)};
}

TEST(TypefaceSystem, FamiliesFromTheInstalledList) {
  // The text family decides. "SF Pro Display" alone gives nothing, because body text would have no
  // family, while plain "SF Pro" fills both places. When the separate cuts are present they win
  // over "SF Pro", wherever they stand in the list. Names must match exactly, including case.
  struct Case {
    const char* name;
    Typeface typeface;
    std::vector<std::string> installed;
    std::optional<Families> expected;
  } cases[] = {
      {"SF Pro alone serves both", Typeface::SfPro, {"SF Pro", "DejaVu Sans"}, pair("SF Pro", "SF Pro")},
      {"the display cut without a text family", Typeface::SfPro, {"SF Pro Display"}, std::nullopt},
      {"both cuts", Typeface::SfPro, {"SF Pro Text", "SF Pro Display", "SF Pro"}, pair("SF Pro Display", "SF Pro Text")},
      {"case matters", Typeface::SfPro, {"sf pro"}, std::nullopt},
      {"Segoe with both", Typeface::SegoeUiVariable, {"Segoe UI Variable Text", "Segoe UI Variable Display"},
       pair("Segoe UI Variable Display", "Segoe UI Variable Text")},
      {"Segoe without its text cut", Typeface::SegoeUiVariable, {"Segoe UI Variable Display", "Segoe UI"},
       std::nullopt},
      {"not a system typeface", Typeface::Geist, {"Geist"}, std::nullopt},
      {"the kit's own", Typeface::Theme, {"Inter"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh context for each row, so that no installed list or loaded typeface carries over from
    // the row before.
    TestAppContext cx;
    install(cx, c.installed);
    // The further checks hold for system typefaces alone. `Geist` and `Theme` have no system
    // families and yet count as available, so their empty expectation says nothing about
    // `available`.
    const bool is_system = c.typeface == Typeface::SfPro || c.typeface == Typeface::SegoeUiVariable;
    cx.update([&](App& app) {
      EXPECT_EQ(system_families(c.typeface, app), c.expected) << c.name;
      if (is_system) {
        EXPECT_EQ(families(c.typeface, app), c.expected) << c.name;
        EXPECT_EQ(available(c.typeface, app), c.expected.has_value()) << c.name;
      }
    });
  }
}

TEST(TypefaceSystem, TheInstalledListIsTakenOnceAndNeverRefreshed) {
  TestAppContext cx;
  const auto& text_system = cx.platform()->test_text_system();
  cx.update([](App& app) {
    const std::string_view candidates[] = {"SF Pro"};
    // No list was set beforehand, so this first lookup makes the app fetch one from the text
    // system, which the call count below confirms.
    EXPECT_EQ(installed(candidates, app), std::nullopt);
  });
  EXPECT_EQ(text_system->calls().all_font_names, 1u);
  // The test back end lists the families it was asked for: "SF Pro" is
  // known from now on, but the list was taken already.
  cx.update([](App& app) {
    fendrel::Font font;
    font.family = fendrel::SharedString("SF Pro");
    static_cast<void>(app.text_system()->font_id(font));
  });
  cx.update([](App& app) {
    const std::string_view candidates[] = {"SF Pro", "Nothing"};
    // A refreshed list would contain "SF Pro" by now and this would return a value. Fonts
    // installed while the program runs therefore stay unseen until it restarts.
    EXPECT_EQ(installed(candidates, app), std::nullopt);
    EXPECT_FALSE(available(Typeface::SfPro, app));
  });
  EXPECT_EQ(text_system->calls().all_font_names, 1u);
}

TEST(TypefaceEmbedded, EveryEmbeddedTypefaceIsAvailableAndOmbrelIsNot) {
  TestAppContext cx;
  // An empty system list, so whatever is available below must come from the embedded files or the
  // kit.
  install(cx, {});
  cx.update([](App& app) {
    for (Typeface typeface : {Typeface::Theme, Typeface::Inter, Typeface::Geist, Typeface::MonaSans,
                              Typeface::PlusJakartaSans, Typeface::InstrumentSerif})
      EXPECT_TRUE(available(typeface, app)) << id(typeface);
    // `Ombrel` is a valid choice without any files behind it, so it has no families and cannot be
    // offered.
    EXPECT_FALSE(available(Typeface::Ombrel, app));
    EXPECT_EQ(families(Typeface::Ombrel, app), std::nullopt);
    EXPECT_TRUE(font_files(Typeface::Ombrel).empty());
    // `Theme` is available and still has no families, since it means keeping the kit's own. An
    // empty result from `families` must not be read as unavailable.
    EXPECT_EQ(families(Typeface::Theme, app), std::nullopt);
  });
}

TEST(TypefaceEmbedded, ResolvingRegistersEachTypefaceOnce) {
  TestAppContext cx;
  const auto& text_system = cx.platform()->test_text_system();
  cx.update([](App& app) {
    Kit kit = theme::build(KitKind::Tavrolith, false);
    apply(kit, Typeface::Geist, Typeface::Inter, app);
    EXPECT_EQ(kit.fonts.display.view(), "Geist");
    EXPECT_EQ(kit.fonts.text.view(), "Inter");
    EXPECT_EQ(kit.fonts.mono.view(), "JetBrains Mono");
  });
  std::vector<std::size_t> expected;
  // Inter comes first although it is the second typeface passed: `apply` resolves the text
  // typeface before the title one. Both the sizes and the `Loaded` list below depend on that
  // order.
  for (Typeface typeface : {Typeface::Inter, Typeface::Geist})
    for (const FontFile& file : font_files(typeface))
      expected.push_back(file.bytes.size());
  EXPECT_EQ(text_system->calls().add_fonts, 2u) << "one call per typeface";
  EXPECT_EQ(text_system->added_font_sizes(), expected) << "Inter Display's two files, then Geist's three";
  cx.update([](App& app) {
    // The families are returned again from what is already loaded; the unchanged call count
    // afterwards shows that nothing was registered a second time.
    EXPECT_EQ(families(Typeface::Geist, app), pair("Geist", "Geist"));
    EXPECT_EQ(app.global<Loaded>().typefaces, (std::vector{Typeface::Inter, Typeface::Geist}));
  });
  EXPECT_EQ(text_system->calls().add_fonts, 2u) << "Geist a second time registers nothing";
}

TEST(TypefaceApply, TitleAndTextTypefaces) {
  // A title of `Theme` follows the text typeface's display family: over `Inter` it gives "Inter
  // Display", over `MonaSans` it gives "Mona Sans". A typeface that cannot be resolved behaves
  // like `Theme`, so `SfPro` over `Geist` ends as Geist for both, and `Ombrel` for both leaves the
  // kit's Inter. The scale of 1.2 belongs to `InstrumentSerif` as a title; as a text typeface it
  // leaves the scale at 1.
  struct Case {
    Typeface title, text;
    const char* display;
    const char* body;
    float scale;
  } cases[] = {
      {Typeface::InstrumentSerif, Typeface::Theme, "Instrument Serif", "Inter", 1.2f},
      // No separate display cut: titles draw in the text family's heavier cuts.
      {Typeface::Theme, Typeface::MonaSans, "Mona Sans", "Mona Sans", 1.0f},
      {Typeface::Geist, Typeface::Inter, "Geist", "Inter", 1.0f},
      {Typeface::Theme, Typeface::Inter, "Inter Display", "Inter", 1.0f},
      {Typeface::PlusJakartaSans, Typeface::InstrumentSerif, "Plus Jakarta Sans", "Instrument Serif", 1.0f},
      {Typeface::Ombrel, Typeface::Ombrel, "Inter", "Inter", 1.0f},
      {Typeface::SfPro, Typeface::Geist, "Geist", "Geist", 1.0f},
      {Typeface::Theme, Typeface::Theme, "Inter", "Inter", 1.0f},
  };
  for (const Case& c : cases)
    for (KitKind kind : {KitKind::Tavrolith, KitKind::LiquidGlass}) {
      TestAppContext cx;
      // Keeps `SfPro` unresolvable, which its row in the table relies on.
      install(cx, {});
      cx.update([&](App& app) {
        Kit kit = theme::build(kind, true);
        apply(kit, c.title, c.text, app);
        EXPECT_EQ(kit.fonts.display.view(), c.display) << id(c.title) << " over " << id(c.text);
        EXPECT_EQ(kit.fonts.text.view(), c.body) << id(c.title) << " over " << id(c.text);
        EXPECT_EQ(kit.fonts.mono.view(), "JetBrains Mono");
        EXPECT_EQ(kit.display_scale, c.scale) << id(c.title) << " over " << id(c.text);
      });
    }
}

TEST(TypefaceApply, ActivationAppliesTheTypefaces) {
  TestAppContext cx;
  install(cx, {});
  cx.update([](App& app) {
    theme::activate(KitKind::Tavrolith, false, Typeface::InstrumentSerif, Typeface::Geist, app);
    const theme::Active& active = app.global<theme::Active>();
    // The kit inside `Active` already carries the chosen typefaces, so readers of the global never
    // have to apply them again.
    EXPECT_EQ(active.kit->fonts.display.view(), "Instrument Serif");
    EXPECT_EQ(active.kit->fonts.text.view(), "Geist");
    EXPECT_EQ(active.kit->display_scale, 1.2f);
    EXPECT_EQ(active.title_font, Typeface::InstrumentSerif);
    EXPECT_EQ(active.text_font, Typeface::Geist);
  });
}

TEST(TypefaceApply, ARefusedEmbeddedFontEndsTheProgram) {
  TestAppContext cx;
  // Has to be set before the first lookup, since that is when the files are registered.
  cx.platform()->test_text_system()->fail_add_fonts("bad font data");
  EXPECT_FATAL(cx.update([](App& app) { static_cast<void>(families(Typeface::Geist, app)); }),
               "bundled fonts load: bad font data");
  // Passes both when the `Loaded` global was never created and when it exists with an empty list.
  EXPECT_FALSE(cx.with_app([](App& app) { return app.has_global<Loaded>() && !app.global<Loaded>().typefaces.empty(); }))
      << "a refused typeface is not remembered as loaded";
}

TEST(TypefaceJson, IdsReadAndWrite) {
  for (Typeface typeface : k_all_typefaces) {
    const std::string written = *base::json::encode(typeface);
    EXPECT_EQ(written, "\"" + std::string(id(typeface)) + "\"");
    EXPECT_EQ(base::json::decode<Typeface>(written), typeface);
    // An object with the id as its key and null as its value, such as {"geist": null}, reads as
    // the same typeface as the plain string.
    EXPECT_EQ(base::json::decode<Typeface>("{" + written + ": null}"), typeface);
  }
  // Reading an id does not check availability, so stored settings that name `ombrel` still load
  // and fall back when applied.
  EXPECT_EQ(base::json::decode<Typeface>("\"ombrel\""), Typeface::Ombrel);
  // Ids match exactly: no change of case, no trimming, and no hyphen in place of an underscore.
  for (const char* bad : {"\"Inter\"", "\" inter\"", "\"mona-sans\"", "3", "null"}) {
    const base::Result<Typeface> read = base::json::decode<Typeface>(bad);
    EXPECT_FALSE(read) << bad;
  }
  // The message lists every accepted id in order, so adding or renaming a typeface changes this
  // text. Column 7 is the closing quote of the seven-character input.
  EXPECT_EQ(base::json::decode<Typeface>("\"Inter\"").error().message,
            "unknown variant `Inter`, expected one of `theme`, `sf_pro`, `segoe_ui_variable`, `inter`, `geist`, "
            "`mona_sans`, `plus_jakarta_sans`, `ombrel`, `instrument_serif` at line 1 column 7");
}

TEST(KitStyling, TextStyleFamilyAndSize) {
  Kit kit = theme::build(KitKind::Tavrolith, false);
  // Three distinct names and a scale other than 1 make a wrong family or a missed scale visible.
  kit.fonts = {fendrel::SharedString("Display"), fendrel::SharedString("Text"), fendrel::SharedString("Mono")};
  kit.display_scale = 1.5f;
  // Mono wins over display when both flags are set, and the display scale then does not apply: the
  // last row stays at 20, while the first becomes 20 × 1.5 = 30.
  struct Case {
    kit::TextSpec spec;
    const char* family;
    float size;
  } cases[] = {
      {{20, 600, 28, false, true}, "Display", 30},
      {{13, 400, 20, false, false}, "Text", 13},
      {{13, 400, 20, true, false}, "Mono", 13},
      {{20, 500, 24, true, true}, "Mono", 20},
  };
  for (const Case& c : cases) {
    fendrel::Div element = kit::text_style(fendrel::div(), kit, c.spec);
    const fendrel::TextStyleRefinement& text = element.style().text;
    ASSERT_TRUE(text.font_family.has_value());
    EXPECT_EQ(text.font_family->view(), c.family);
    EXPECT_EQ(text.font_size, fendrel::AbsoluteLength(fendrel::Pixels(c.size))) << c.family;
    EXPECT_EQ(text.font_weight, fendrel::FontWeight{c.spec.weight});
    // The line height is taken from the spec unscaled. In the first row, text of size 30 sits on a
    // line of 28.
    EXPECT_EQ(text.line_height,
              fendrel::DefiniteLength(fendrel::AbsoluteLength(fendrel::Pixels(c.spec.line_height))));
    EXPECT_FALSE(text.color.has_value()) << "the colour is left alone";
  }
  // Styling an element that has an id must return the same stateful type, so that calls can go on
  // being chained.
  fendrel::Stateful<fendrel::Div> stateful =
      kit::text_style(fendrel::div().id(fendrel::ElementId("x")), kit, kit.body_text());
  EXPECT_EQ(stateful.style().text.font_family->view(), "Text");
}

TEST(KitStyling, ElevateReplacesShadowsUnlessTheListIsEmpty) {
  const fendrel::BoxShadow earlier{Hsla::black(), {}, fendrel::Pixels(2), fendrel::Pixels(0), false};
  const fendrel::BoxShadow later{Hsla::white(), {}, fendrel::Pixels(4), fendrel::Pixels(1), true};
  fendrel::StyleRefinement style;
  style.box_shadow = std::vector{earlier};
  // An empty list means no change, not the removal of shadows.
  EXPECT_EQ(kit::elevate(style, {}).box_shadow, std::vector{earlier});
  // A list with entries replaces the earlier shadows instead of adding to them.
  EXPECT_EQ(kit::elevate(style, {later}).box_shadow, std::vector{later});
}

TEST(KitOver, Compositing) {
  const Hsla red = fendrel::rgba(0xff0000ff).to_hsla();
  const Hsla blue = fendrel::rgba(0x0000ffff).to_hsla();
  // An opaque top hides the bottom and a fully transparent top leaves it as it was, both compared
  // exactly.
  EXPECT_EQ(kit::over(red, blue), red);
  EXPECT_EQ(kit::over(red.with_alpha(0), blue), blue);
  const Hsla half = kit::over(red.with_alpha(0.5f), blue.with_alpha(0.5f));
  // The alpha is 0.5 + 0.5 × (1 - 0.5) = 0.75. Red contributes 0.5 of that and blue 0.25, so after
  // dividing by 0.75 the colour is two thirds red and one third blue.
  EXPECT_FLOAT_EQ(half.a, 0.75f);
  const fendrel::Rgba mixed = fendrel::rgba_from_hsla(half);
  EXPECT_NEAR(mixed.r, 2.0f / 3.0f, 1e-5f);
  EXPECT_NEAR(mixed.b, 1.0f / 3.0f, 1e-5f);
  // With no alpha on either side, that division would be by zero. The result is transparent black
  // instead, and the hues are dropped.
  EXPECT_EQ(kit::over(red.with_alpha(0), blue.with_alpha(0)), Hsla::transparent_black());

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Parts that are not numbers, infinite or outside 0 to 1, tried in each pairing as top and
  // bottom.
  const Hsla odd[] = {{nan, nan, nan, nan}, {2, -1, 5, 0.5f}, {-inf, inf, 0.5f, 3}, {0.5f, 0.5f, nan, 0.7f}};
  for (const Hsla& top : odd)
    for (const Hsla& bottom : odd) {
      const Hsla result = kit::over(top, bottom);
      // A NaN fails both comparisons, so this range check rejects it as well.
      for (float part : {result.h, result.s, result.l, result.a})
        EXPECT_TRUE(part >= 0 && part <= 1) << part;
    }
}

}  // namespace
}  // namespace tavrolith_components::typeface

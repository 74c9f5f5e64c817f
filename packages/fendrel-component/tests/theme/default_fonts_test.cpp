// The default fonts: the monospace choice over given installed lists, its
// one warning, the once-read installed names, and naming the interface
// placeholder on the theme, with each way that leaves it alone.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel_component/theme/mono_font.h"
#include "fendrel_component/theme/registry.h"
#include "fendrel_component/theme/system_font.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::theme {
namespace {

using fendrel::App;
using fendrel::LogLevel;
using fendrel::testing::TestAppContext;

// Runs the font functions on hand-given installed lists and checks the family they pick together
// with the log lines they leave. An InstalledFonts object carries its list from call to call, so
// the tests that count warnings or reads keep one object and ask it repeatedly. The theme tests
// set a Theme global first, let a resolve function work on it, then read the global back. Log
// lines are picked by level and by this target.
constexpr std::string_view k_fonts_target = "fendrel_component::theme";

// Warn level only: the Info line that resolve_default_font writes is not in this result, so its
// test reads the log itself.
std::vector<std::string> fonts_warnings(const TestAppContext& cx) {
  return cx.logs().messages(LogLevel::Warn, k_fonts_target);
}

// The preferred family is tried first, then the fallbacks in array order, then the placeholder.
// With "Ubuntu Mono" and "Liberation Mono" installed, "DejaVu Sans Mono" and "Noto Sans Mono"
// miss, "Liberation Mono" hits, and the search ends before "Ubuntu Mono".
TEST(DefaultFontsTest, FirstInstalled) {
  const std::string_view fallbacks[] = {"Noto Sans Mono", "Liberation Mono", "Ubuntu Mono"};
  struct Case {
    const char* name;
    // nullopt skips the preference, while "" is looked up like any other name and can be the
    // answer.
    std::optional<std::string_view> preferred;
    std::vector<std::string> installed;
    std::string_view expected;
  } cases[] = {
      {"nothing installed", "DejaVu Sans Mono", {}, ".SystemUIFont"},
      {"nothing installed, no preference", std::nullopt, {}, ".SystemUIFont"},
      {"the preferred", "DejaVu Sans Mono", {"Liberation Mono", "DejaVu Sans Mono"}, "DejaVu Sans Mono"},
      {"first fallback in order, not in list order", "DejaVu Sans Mono", {"Ubuntu Mono", "Liberation Mono"},
       "Liberation Mono"},
      {"no preference", std::nullopt, {"Ubuntu Mono", "DejaVu Sans Mono"}, "Ubuntu Mono"},
      {"case matters", "DejaVu Sans Mono", {"dejavu sans mono", "LIBERATION MONO"}, ".SystemUIFont"},
      {"whole names only", "DejaVu Sans Mono", {"DejaVu Sans Mono Bold", "Noto Sans"}, ".SystemUIFont"},
      {"an empty preference is a name", "", {""}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(first_installed(c.preferred, fallbacks, c.installed).view(), c.expected) << c.name;
}

TEST(DefaultFontsTest, TheMonospaceChoiceWarnsOnlyWhenItIsNotTheDefault) {
  struct Case {
    std::vector<std::string> installed;
    std::string_view chosen;
    // nullopt means that the row must log no warning at all.
    std::optional<std::string> warning;
  } cases[] = {
      {{"DejaVu Sans", "DejaVu Sans Mono"}, "DejaVu Sans Mono", std::nullopt},
      {{"Ubuntu Mono", "Liberation Mono"},
       "Liberation Mono",
       "Monospace font \"DejaVu Sans Mono\" is not installed, using \"Liberation Mono\" instead."},
      {{"dejavu sans mono"},
       ".SystemUIFont",
       "Monospace font \"DejaVu Sans Mono\" is not installed, using \".SystemUIFont\" instead."},
      {{}, ".SystemUIFont", "Monospace font \"DejaVu Sans Mono\" is not installed, using \".SystemUIFont\" instead."},
  };
  for (const Case& c : cases) {
    // A new context and a new InstalledFonts for each row, so the log starts empty and the count
    // below belongs to this row alone.
    TestAppContext cx;
    InstalledFonts fonts(c.installed);
    cx.with_app([&](App& app) {
      EXPECT_EQ(fonts.default_mono_font_family(app).view(), c.chosen);
      EXPECT_EQ(fonts.default_mono_font_family(app).view(), c.chosen) << "the same answer again";
    });
    const auto warnings = fonts_warnings(cx);
    if (c.warning) {
      // Must be an ASSERT, because the next line indexes warnings[0].
      ASSERT_EQ(warnings.size(), 1u) << c.chosen << ": one warning, however often it is asked";
      EXPECT_EQ(warnings[0], *c.warning);
    } else {
      EXPECT_TRUE(warnings.empty()) << c.chosen;
    }
  }
}

TEST(DefaultFontsTest, TheInstalledNamesAreReadOnceSortedAndWithoutDuplicates) {
  TestAppContext cx;
  auto text_system = cx.platform()->test_text_system();
  // Built without a list, so the names come from the platform's text system at the first call of
  // names().
  InstalledFonts fonts;
  cx.with_app([&](App& app) {
    // These families are requested before names() is first called, out of order and with one
    // repeated, to give the sorting and duplicate checks something to catch.
    for (const char* family : {"Noto Sans", "Cantarell", "Noto Sans"}) {
      fendrel::Font font;
      font.family = fendrel::SharedString(family);
      (void)app.text_system()->font_id(font);
    }
    // Kept as a copy, so the comparison further down has a fixed snapshot to hold the second
    // answer against.
    const std::vector<std::string> first = fonts.names(app);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    // Finds duplicates only because the list is sorted, which puts equal names next to each other.
    EXPECT_EQ(std::adjacent_find(first.begin(), first.end()), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), "Cantarell"), first.end());
    // Taken after the first read and compared as a difference, so calls made earlier do not
    // matter.
    const std::size_t calls = text_system->calls().all_font_names;
    fendrel::Font later;
    later.family = fendrel::SharedString("Ubuntu");
    (void)app.text_system()->font_id(later);
    EXPECT_EQ(fonts.names(app), first) << "a font that comes later is not noticed";
    EXPECT_EQ(text_system->calls().all_font_names, calls) << "the platform is asked once";
  });
  // A list passed to the constructor is sorted and freed of duplicates too.
  InstalledFonts given({"b", "a", "b"});
  cx.with_app([&](App& app) { EXPECT_EQ(given.names(app), (std::vector<std::string>{"a", "b"})); });
}

// A theme global with the interface family `family` and the monospace family
// `mono`, without start-up (no fonts resolved yet).
void fonts_install_theme(App& app, std::string_view family, std::string_view mono) {
  // The colours are all zero because only the two families matter here.
  Theme theme = Theme::from(ThemeColor{});
  theme.font_family = fendrel::SharedString(family);
  theme.mono_font_family = fendrel::SharedString(mono);
  app.set_global(std::move(theme));
}

TEST(DefaultFontsTest, TheMonospacePlaceholderIsReplacedAndAnyOtherFamilyKept) {
  TestAppContext cx;
  // "DejaVu Sans Mono" is left out on purpose: computing the default from this list must warn, so
  // an empty log after the "Fira Code" step proves that it was not computed.
  InstalledFonts fonts({"Liberation Mono", "Ubuntu Mono"});
  cx.update([&](App& app) {
    fonts_install_theme(app, ".SystemUIFont", "Fira Code");
    resolve_default_mono_font(app, fonts);
    EXPECT_EQ(Theme::global(app).mono_font_family, "Fira Code");
    EXPECT_TRUE(fonts_warnings(cx).empty()) << "the default is not even computed";

    Theme::global_mut(app).mono_font_family = fendrel::SharedString("DejaVu Sans Mono");
    resolve_default_mono_font(app, fonts);
    EXPECT_EQ(Theme::global(app).mono_font_family, "Liberation Mono");
    // The placeholder is put back to make the same InstalledFonts answer a second time, which must
    // not add a warning.
    Theme::global_mut(app).mono_font_family = fendrel::SharedString("DejaVu Sans Mono");
    resolve_default_mono_font(app, fonts);
    EXPECT_EQ(Theme::global(app).mono_font_family, "Liberation Mono");
  });
  EXPECT_EQ(fonts_warnings(cx).size(), 1u) << "one warning per list, however often the placeholder comes back";
}

// A name is written only if the family is the placeholder, it resolves to something other than
// itself, and that result is in the installed list. Each row after the first breaks one of these.
TEST(DefaultFontsTest, TheInterfacePlaceholderIsNamedOnlyWhenItResolvesToAnInstalledFamily) {
  // The test text system resolves every family that is not marked
  // unavailable; with the first five of the fallback stack gone,
  // ".SystemUIFont" falls back to "Ubuntu".
  const char* unavailable[] = {".SystemUIFont", ".VelmarMono", ".VelmarSans", "Helvetica", "Segoe UI"};
  struct Case {
    const char* name;
    std::string_view family;
    bool falls_back;
    std::vector<std::string> installed;
    std::string_view expected;
  } cases[] = {
      {"resolves to an installed family", ".SystemUIFont", true, {"DejaVu Sans", "Ubuntu"}, "Ubuntu"},
      {"another family", "Cantarell", true, {"Cantarell", "Ubuntu"}, "Cantarell"},
      {"nothing installed", ".SystemUIFont", true, {}, ".SystemUIFont"},
      {"resolves to itself", ".SystemUIFont", false, {"DejaVu Sans", ".SystemUIFont"}, ".SystemUIFont"},
      {"resolves to a family not in the list", ".SystemUIFont", true, {"DejaVu Sans"}, ".SystemUIFont"},
  };
  for (const Case& c : cases) {
    TestAppContext cx;
    // The families are marked before the resolve call, which asks the text system what the
    // placeholder turns into.
    if (c.falls_back)
      for (const char* family : unavailable)
        cx.platform()->test_text_system()->mark_unavailable(family);
    InstalledFonts fonts(c.installed);
    cx.update([&](App& app) {
      fonts_install_theme(app, c.family, "DejaVu Sans Mono");
      resolve_default_font(app, fonts);
      EXPECT_EQ(Theme::global(app).font_family.view(), c.expected) << c.name;
    });
    const auto lines = cx.logs().messages(LogLevel::Info, k_fonts_target);
    // Only the first row changes the family, which is why the expected line can spell out
    // "Ubuntu".
    if (c.expected != c.family) {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(lines[0], "UI font \".SystemUIFont\" resolves to \"Ubuntu\", naming it on the theme.");
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace fendrel_component::theme

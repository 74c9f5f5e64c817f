// The token writer through apply_theme: a dump of every token per preset
// and mode against the kept fixture (FENDREL_UPDATE_REFERENCES=1 rewrites
// it), the presets' code colours, what "tavrolith" leaves alone, the
// wallpaper's transparent editor, "viduzevava"'s editor background, and the
// syntax styles equal to the colour text's round trip for every preset.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "fendrel/app/app.h"
#include "fendrel/color/hsla_json.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_component/init.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/theme/apply.h"
#include "tavrolith_ui/theme/tokens.h"

namespace tavrolith_ui::theme {
namespace {

using fendrel::App;
using fendrel::Hsla;
using fendrel::testing::TestAppContext;
using fendrel_component::highlighter::HighlightThemeStyle;
using fendrel_component::highlighter::SyntaxColors;
using fendrel_component::highlighter::ThemeStyle;
using fendrel_component::theme::k_theme_color_keys;
using fendrel_component::theme::Theme;
using tavrolith_components::typeface::Typeface;

// The encoded colour is a JSON string, so the first two characters, the quote and the one before
// the digits, are cut off and 8 hex digits remain. In "569cd6ff" the last two are the alpha, here
// opaque.
std::string hex8(Hsla c) {
  std::string text = *base::json::encode(c);
  return text.substr(2, 8);
}

std::string hex8(const std::optional<Hsla>& c) { return c ? hex8(*c) : std::string("-"); }

// A style that is set but has no colour gives "-" just like a missing style. Font styles and
// weights do not appear, so the dump cannot show a change in them.
std::string hex8(const std::optional<ThemeStyle>& style) {
  return style && style->color ? hex8(*style->color) : std::string("-");
}

// Every token the writer may touch, one "key value" line each.
std::string dump(const Theme& theme) {
  // The order of the lines is part of the fixture's format, since the test compares the two texts
  // by line position. Moving or adding a block here means the fixture has to be written again.
  std::string out;
  out += fmt::format("font.family {}\nmono_font.family {}\nfont.size {}\nmono_font.size {}\n",
                     theme.font_family.view(), theme.mono_font_family.view(), theme.font_size.value(),
                     theme.mono_font_size.value());
  out += fmt::format("radius {}\nradius.lg {}\nshadow {}\n", theme.radius.value(), theme.radius_lg.value(),
                     theme.shadow);
  // The key table and the colours share one index: colour i belongs to key i.
  for (std::size_t i = 0; i < k_theme_color_keys.size(); ++i)
    out += fmt::format("{} {}\n", k_theme_color_keys[i].key, hex8(theme.colors.at(i)));
  const HighlightThemeStyle& style = theme.highlight_theme->style;
  // The table pairs each key with a pointer to a member, and style.*member reads that field. The
  // hex8 overload follows from the field's type.
  for (const auto& [key, member] : HighlightThemeStyle::editor_keys)
    out += fmt::format("{} {}\n", key, hex8(style.*member));
  for (const auto& [key, member] : SyntaxColors::keys)
    out += fmt::format("syntax.{} {}\n", key, hex8(style.syntax.*member));
  return out;
}

// One test app with the component library initialised in the constructor, so that init has run
// before apply, plain or theme is called. The app keeps its theme between calls, so successive
// apply calls in a test build on the same state.
struct TokensFixture {
  TestAppContext cx;
  TokensFixture() {
    cx.update([](App& app) { fendrel_component::init(app); });
  }
  void apply(ThemeChoice choice, bool dark, const Surfaces& surfaces = {},
             const std::optional<BackdropGlass>& backdrop = std::nullopt) {
    cx.update([&](App& app) {
      // Both typeface arguments are Typeface::Theme in all these tests, so the font families in
      // the dump and in the checks come from this one setting.
      apply_theme(choice, dark, surfaces, backdrop, Typeface::Theme, Typeface::Theme, app);
    });
  }
  // The theme exactly as the component library's own mode gives it.
  Theme plain(bool dark) {
    // Not a mere read: it switches the app to the library's mode, which discards the app's current
    // theme as the active one. Tests therefore call it before the apply whose result they look at.
    // The lambda returns by value, so the caller gets a Theme object of its own.
    return cx.update([&](App& app) {
      Theme::change(dark ? fendrel_component::theme::ThemeMode::Dark : fendrel_component::theme::ThemeMode::Light,
                    app);
      return Theme::global(app);
    });
  }
  Theme theme() {
    return cx.with_app([](App& app) { return Theme::global(app); });
  }
};

TEST(ThemeTokens, EveryPresetAndModeMatchesTheKeptDump) {
  TokensFixture f;
  // The whole dump is built before the fixture is opened, so the update path and the comparison
  // work on the same text.
  std::string all;
  for (std::size_t value = 0; value < k_theme_choices; ++value)
    for (const bool dark : {false, true}) {
      const auto choice = static_cast<ThemeChoice>(value);
      f.apply(choice, dark);
      // The heading starts with "# ", which the comparison below uses to recognise a new section.
      // Each preset gives its light section first, then its dark one.
      all += fmt::format("# {} {}\n", id(choice), dark ? "dark" : "light");
      all += dump(f.theme());
    }
  const std::filesystem::path fixture = std::filesystem::path(TAVROLITH_UI_FIXTURES) / "theme-tokens.txt";
  const char* update = std::getenv("FENDREL_UPDATE_REFERENCES");
  // Just the exact value "1" rewrites the fixture; "true" or an empty value compares as usual. An
  // updating run returns without comparing anything, so it says nothing about whether the tokens
  // were right.
  if (update != nullptr && std::string(update) == "1") {
    // Binary mode keeps line ends as they are on every platform. The stream is a temporary, so the
    // file is closed at the end of this statement.
    std::ofstream(fixture, std::ios::binary) << all;
    return;
  }
  std::ifstream in(fixture, std::ios::binary);
  ASSERT_TRUE(in) << fixture << " (FENDREL_UPDATE_REFERENCES=1 writes it)";
  std::stringstream kept;
  kept << in.rdbuf();
  // Line by line, so a failure names the preset and the token.
  std::istringstream expected(kept.str()), actual(all);
  std::string want, got, section;
  int differences = 0;
  while (std::getline(expected, want)) {
    // Lines are paired by position, not by key. One token added in the middle shifts the lines
    // after it, and they are then reported as differences too.
    if (!std::getline(actual, got)) {
      ADD_FAILURE() << "the dump ends before " << want;
      return;
    }
    if (want.starts_with("# "))
      section = want;
    // The counter rises just for lines that differ, because && skips it otherwise. The first 20
    // are reported one by one and the rest only counted: 25 differences give 20 messages here and
    // the total of 25 in the last check.
    if (want != got && ++differences <= 20)
      ADD_FAILURE() << section << ": " << got << " (kept: " << want << ")";
  }
  EXPECT_FALSE(std::getline(actual, got)) << "the dump has more lines than the fixture: " << got;
  EXPECT_EQ(differences, 0);
}

TEST(ThemeTokens, VsCodeDarkCodeColours) {
  TokensFixture f;
  f.apply(ThemeChoice::VsCode, true);
  const SyntaxColors& s = f.theme().highlight_theme->style.syntax;
  EXPECT_EQ(hex8(s.keyword), "569cd6ff");
  EXPECT_EQ(hex8(s.link_text), "9cdcfeff");
  EXPECT_EQ(hex8(s.comment_doc), "6a9955ff");
  // These five share one colour, while punctuation_special below has its own; the two are easy to
  // merge by mistake because both are light greys.
  for (const auto* style : {&s.variable, &s.punctuation, &s.punctuation_bracket, &s.punctuation_delimiter,
                            &s.punctuation_list_marker})
    EXPECT_EQ(hex8(*style), "ccccccff");
  EXPECT_EQ(hex8(s.punctuation_special), "d4d4d4ff");
}

TEST(ThemeTokens, SageWritesCodeColoursAndGraphiteKeepsTheLibrarys) {
  TokensFixture f;
  f.apply(ThemeChoice::Sage, false);
  EXPECT_EQ(hex8(f.theme().highlight_theme->style.syntax.keyword), "5b2a86ff");
  // Taken in dark mode although Graphite is then applied with dark set to false. The syntax styles
  // have to match the library's dark ones, so the light request does not bring in the light
  // styles.
  const Theme plain = f.plain(true);
  f.apply(ThemeChoice::Graphite, false);
  const Theme graphite = f.theme();
  // Built with the same arguments as the apply above, so the editor checks follow the palette and
  // need no change when its colours do.
  const Palette p = Palette::for_theme(ThemeChoice::Graphite, false);
  EXPECT_EQ(graphite.highlight_theme->style.syntax, plain.highlight_theme->style.syntax);
  EXPECT_EQ(graphite.highlight_theme->style.editor_foreground, p.text);
  EXPECT_EQ(graphite.highlight_theme->style.editor_line_number, p.muted);
  EXPECT_EQ(graphite.highlight_theme->style.editor_active_line_number, p.text);
  EXPECT_EQ(graphite.colors.table_head_background, p.card);
  EXPECT_EQ(graphite.colors.scrollbar_thumb_background, (Hsla{0, 0, 0.5f, 0.3f}));
}

TEST(ThemeTokens, TavrolithChangesOnlyItsOwnTokens) {
  // The keys "tavrolith" may write. The loop skips them, so being listed does not prove that a
  // token changes; a token that is newly written and not listed here fails the test.
  const std::set<std::string> written = {
      "accent.background", "accent.foreground", "background", "border", "button.background",
      "button.active.background", "button.foreground", "button.hover.background", "button.primary.background",
      "button.primary.active.background", "button.primary.foreground", "button.primary.hover.background",
      "danger.background", "foreground", "muted.background", "muted.foreground", "popover.background",
      "popover.foreground", "primary.background", "primary.active.background", "primary.foreground",
      "primary.hover.background", "ring", "secondary.background", "secondary.active.background",
      "secondary.foreground", "secondary.hover.background", "selection.background", "title_bar.background",
      "title_bar.border", "scrollbar.thumb.background", "scrollbar.thumb.hover.background"};
  for (const bool dark : {false, true}) {
    // A new fixture for each mode, so nothing written in the light pass can remain in the theme
    // that the dark pass compares.
    TokensFixture f;
    const Theme plain = f.plain(dark);
    f.apply(ThemeChoice::Tavrolith, dark);
    const Theme theme = f.theme();
    for (std::size_t i = 0; i < k_theme_color_keys.size(); ++i) {
      const std::string key(k_theme_color_keys[i].key);
      if (!written.contains(key)) {
        EXPECT_EQ(theme.colors.at(i), plain.colors.at(i)) << key;
      }
    }
    // Among the editor tokens the foreground stays the library's, while the background and the
    // active line's background below come from the palette.
    EXPECT_EQ(theme.highlight_theme->style.editor_foreground, plain.highlight_theme->style.editor_foreground);
    EXPECT_EQ(theme.highlight_theme->style.syntax, plain.highlight_theme->style.syntax);
    const Palette p = Palette::for_theme(ThemeChoice::Tavrolith, dark);
    EXPECT_EQ(theme.highlight_theme->style.editor_background, p.center);
    EXPECT_EQ(theme.highlight_theme->style.editor_active_line_background, p.card);
    EXPECT_EQ(theme.colors.selection_background, p.accent.with_alpha(0.2f));
    EXPECT_EQ(theme.font_size.value(), 13);
    EXPECT_EQ(theme.radius_lg.value(), 12);
    EXPECT_FALSE(theme.shadow);
  }
}

TEST(ThemeTokens, AWallpaperMakesEveryEditorTransparent) {
  TokensFixture f;
  for (std::size_t value = 0; value < k_theme_choices; ++value) {
    // A default BackdropGlass is enough: what counts is that the optional holds a value, as
    // opposed to the nullopt that the other tests pass.
    f.apply(static_cast<ThemeChoice>(value), true, {}, BackdropGlass{});
    const HighlightThemeStyle& style = f.theme().highlight_theme->style;
    EXPECT_EQ(style.editor_background, Hsla::transparent_black()) << value;
    EXPECT_EQ(style.editor_gutter_background, Hsla::transparent_black()) << value;
  }
}

TEST(ThemeTokens, ViduzevavaEditorBackgroundFollowsTheCentreTone) {
  TokensFixture f;
  f.apply(ThemeChoice::Viduzevava, false);
  // The background without any tone, as a fixed value. The second half of the test repeats the
  // apply with a hue and expects the toned palette's centre instead.
  EXPECT_EQ(hex8(f.theme().highlight_theme->style.editor_background), "fafaf7ff");
  EXPECT_EQ(f.theme().font_size.value(), 14);
  EXPECT_EQ(f.theme().mono_font_family.view(), "JetBrains Mono");
  Surfaces hued;
  // Sets the hue alone; strength and brightness keep their default of 100.
  hued.center.hue = 120;
  f.apply(ThemeChoice::Viduzevava, false, hued);
  const Palette p = Palette::for_theme(ThemeChoice::Viduzevava, false).toned(hued);
  EXPECT_EQ(f.theme().highlight_theme->style.editor_background, p.center);
  // The link and string colours are fixed values even with a toned centre, whereas the comment
  // colour follows the muted colour of the toned palette.
  EXPECT_EQ(f.theme().colors.link, fendrel::rgb(0x5a5852).to_hsla());
  EXPECT_EQ(hex8(f.theme().highlight_theme->style.syntax.string), "1f8a65ff");
  EXPECT_EQ(hex8(f.theme().highlight_theme->style.syntax.comment), hex8(p.muted));
}

// The style is built from the colour's bytes directly; the colour text
// round trip it replaces gives the same style for every colour any preset
// writes, and for odd colours too.
TEST(ThemeTokens, SyntaxStylesEqualTheColourTextRoundTrip) {
  // The slow way to the same style: encode the colour, wrap it as {"color":"..."} and decode that
  // as a ThemeStyle. The encoded colour brings its own quotes, so the format adds none. After a
  // failed read it returns an empty style, and the caller's comparison runs without touching a
  // missing value.
  const auto round_trip = [](Hsla c) {
    const std::string text = fmt::format("{{\"color\":{}}}", *base::json::encode(c));
    base::Result<ThemeStyle> read = base::json::decode<ThemeStyle>(text);
    EXPECT_TRUE(read) << text;
    return read ? *read : ThemeStyle{};
  };
  TokensFixture f;
  for (std::size_t value = 0; value < k_theme_choices; ++value)
    for (const bool dark : {false, true}) {
      const Palette p = Palette::for_theme(static_cast<ThemeChoice>(value), dark);
      std::vector<Hsla> colours = {p.text, p.muted};
      // Presets without code colours contribute just text and muted; the others add these eight.
      if (const std::optional<PresetSyntax> code = p.syntax())
        colours.insert(colours.end(), {code->keyword, code->string, code->function, code->type, code->number,
                                       code->comment, code->property, code->operator_});
      for (Hsla c : colours)
        EXPECT_EQ(syntax_style(c), round_trip(c)) << value << " " << hex8(c);
      // Only the presets that write code colours; the others keep the
      // library's own styles, with their font styles and weights.
      if (!p.syntax() && p.choice != ThemeChoice::Viduzevava)
        continue;
      // Reached when the palette has code colours, and for Viduzevava in either case, since it
      // writes syntax colours without depending on p.syntax().
      f.apply(static_cast<ThemeChoice>(value), dark);
      const SyntaxColors& written = f.theme().highlight_theme->style.syntax;
      for (const auto& [key, member] : SyntaxColors::keys)
        if (const auto& style = written.*member; style && style->color) {
          // Compares the whole style with one rebuilt from its own colour, so a written style that
          // also carried a font style or weight would fail.
          EXPECT_EQ(*style, round_trip(*style->color)) << value << " " << key;
        }
    }
  // Colours that do not fall on whole byte steps, and the upper end of each range. An alpha of
  // 0.004 is 1.02 of 255, so it sits next to the smallest step above zero.
  for (Hsla odd : {Hsla{0.3f, 0.7f, 0.4f, 0.5f}, Hsla{1, 1, 1, 1}, Hsla{0.999f, 0.01f, 0.002f, 0.004f}})
    EXPECT_EQ(syntax_style(odd), round_trip(odd));
  // NaN is unequal to itself, so comparing with round_trip would prove nothing here. The test asks
  // instead that a colour is present and that its hue and lightness are numbers.
  const ThemeStyle broken = syntax_style(Hsla{std::nanf(""), 0.5f, std::nanf(""), 1});
  ASSERT_TRUE(broken.color);
  EXPECT_FALSE(std::isnan(broken.color->h) || std::isnan(broken.color->l));
  EXPECT_FALSE(broken.font_style || broken.font_weight);
}

}  // namespace
}  // namespace tavrolith_ui::theme

// The built-in "Default Light" and "Default Dark": the embedded document, its
// two themes resolved on the all-zero base against golden tables, the table
// that hands them out, and what a broken built-in document does.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel_component/highlighter/theme.h"
#include "fendrel_component/theme/color.h"
#include "fendrel_component/theme/registry.h"
#include "fendrel_component/theme/theme_color.h"
#include "fendrel_component/theme/theme_set.h"
#include "resolve_theme.h"
#include "support/files.h"

namespace fendrel_component::theme {
namespace {

using fendrel::Hsla;

// Follows the built-in theme document from parsed configs, through colours resolved on a zero
// base, to the shared table that hands the results out. The configs live in a static set parsed on
// the first call, so the references returned stay valid. Light is taken from index 0 and dark from
// index 1, an order that the first test asserts. Resolved colours are turned into text and
// compared with fixture files, or written over them when the update variable is set. The last test
// builds small tables of its own and leaves the shared one alone.
const schema::ThemeConfig& builtin_config(ThemeMode mode) {
  static const schema::ThemeSet set = *schema::ThemeSet::from_json(default_theme_document());
  return set.themes.at(mode == ThemeMode::Dark ? 1 : 0);
}

// The fixture directory is a macro that the build has to define; the name is appended without any
// check that the file exists.
std::string builtin_fixture(std::string_view name) {
  return std::string(FENDREL_COMPONENT_FIXTURES) + "/themes/" + std::string(name);
}

// Binary mode keeps line ends as stored, so the comparison is byte for byte. A file that cannot be
// opened reads as an empty string, which shows up as a golden mismatch and not as an exception.
std::string builtin_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DefaultThemes, TheDocumentReadsIntoTwoThemesWithTheirKeyCounts) {
  const base::Result<schema::ThemeSet> set = schema::ThemeSet::from_json(default_theme_document());
  // An ASSERT because everything after it dereferences the result; the error is read only when the
  // parse failed.
  ASSERT_TRUE(set.has_value()) << set.error().message;
  EXPECT_EQ(set->name, "Default");
  ASSERT_EQ(set->themes.size(), 2u);
  const struct {
    std::string_view name;
    ThemeMode mode;
    // How many colour keys the theme spells out itself. Light gives six more than dark, and the
    // keys a theme leaves out are filled in when it is resolved.
    std::size_t keys;
  } expected[] = {{"Default Light", ThemeMode::Light, 92}, {"Default Dark", ThemeMode::Dark, 86}};
  for (std::size_t i = 0; i < 2; ++i) {
    const schema::ThemeConfig& config = set->themes[i];
    EXPECT_EQ(config.name, expected[i].name);
    EXPECT_EQ(config.mode, expected[i].mode);
    EXPECT_TRUE(config.is_default);
    std::size_t given = 0;
    // Walks every key the schema knows and adds 1 for each that has a text, so adding or removing
    // a colour in the document means changing the counts above.
    for (std::size_t key = 0; key < schema::k_theme_color_count; ++key)
      given += config.colors.text(key).has_value();
    EXPECT_EQ(given, expected[i].keys) << config.name.view();
    EXPECT_FALSE(config.font_size || config.font_family || config.mono_font_family || config.mono_font_size ||
                 config.radius || config.radius_lg || config.shadow);
    ASSERT_TRUE(config.highlight.has_value());
  }
  // The readers skip keys that they do not know; the document keeps some.
  for (const std::string_view skipped : {"\"conflict\"", "\"created\"", "\"comment.documentation\"", "\"$schema\""})
    EXPECT_NE(default_theme_document().find(skipped), std::string_view::npos) << skipped;
}

// Both colour sets, generated once, checked row by row and kept: a change to
// a rule or to the document shows here as the rows it moves.
// FENDREL_UPDATE_REFERENCES=1 rewrites them.
TEST(DefaultThemes, BothColourSetsMatchTheirGoldenTables) {
  for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
    ThemeColor colors{};
    // The base is all zero, so nothing from another theme can leak into the result. The next check
    // ties this direct route to the table's colours: both must come out equal.
    const ThemeTokens tokens = colors.apply_config(builtin_config(mode), ThemeColor{});
    EXPECT_EQ(colors, mode == ThemeMode::Dark ? *ThemeColor::dark() : *ThemeColor::light());
    const std::string table = tools::resolved_theme_json(colors, tokens);
    const std::string path = builtin_fixture(mode == ThemeMode::Dark ? "default-dark.resolved.json"
                                                                     : "default-light.resolved.json");
    // Only the exact value "1" rewrites the files; any other value compares as usual. In a
    // rewriting run the continue also skips the token check, so a normal run has to follow.
    if (const char* update = std::getenv("FENDREL_UPDATE_REFERENCES"); update && std::string_view(update) == "1") {
      base::test::write_file(path, table);
      continue;
    }
    EXPECT_EQ(table, builtin_read(path)) << path;
    // Tokens and colours share one field index, and each token must carry the same colour as the
    // plain field.
    for (std::size_t i = 0; i < k_theme_color_fields; ++i)
      EXPECT_EQ(tokens.at(i).color, colors.at(i));
  }
}

TEST(DefaultThemes, TheBuiltInColoursAsTheThemesGiveThem) {
  const ThemeColor& light = *ThemeColor::light();
  const ThemeColor& dark = *ThemeColor::dark();
  // Zero saturation at full lightness is opaque white.
  EXPECT_EQ(light.background, (Hsla{0, 0, 1, 1}));
  EXPECT_EQ(tools::theme_color_hex(light.tab_background), "#00000000");
  EXPECT_EQ(tools::theme_color_hex(dark.tab_background), "#00000000");
  EXPECT_FLOAT_EQ(light.chart_grid.a, 0.6f);
  // The light theme gives these; the dark one leaves them to be derived.
  EXPECT_EQ(tools::theme_color_hex(light.list_hover_background), "#f5f5f5ff");
  // The hex form has eight digits with alpha last, so "ff" at the end means opaque and "00" fully
  // transparent.
  EXPECT_EQ(tools::theme_color_hex(light.table_even_background), "#fafafaff");
  // The rule for a list hover that the theme does not give: the accent background with its alpha
  // scaled by 0.6, so an alpha of 1 would become 0.6. Repeating the multiplication here allows an
  // exact comparison.
  Hsla hover = dark.accent_background;
  hover.a *= 0.6f;
  EXPECT_EQ(dark.list_hover_background, hover);
  // The table colours that dark leaves out are taken from the matching list colours, so a change
  // to a list colour moves the table with it.
  EXPECT_EQ(dark.table_hover_background, dark.list_hover_background);
  EXPECT_EQ(dark.table_even_background, dark.list_even_background);
  EXPECT_EQ(dark.table_head_background, dark.list_head_background);
  EXPECT_EQ(dark.table_active_background, dark.list_active_background);
  // Neither gives links, drag, progress, slider or description labels.
  for (const ThemeColor* set : {&light, &dark}) {
    EXPECT_EQ(set->link, set->primary_background);
    // Falls back in a chain: the hover takes the link colour, which itself came from the primary
    // background.
    EXPECT_EQ(set->link_hover, set->link);
    EXPECT_EQ(set->progress_bar_background, set->primary_background);
    EXPECT_EQ(set->slider_background, set->primary_background);
    EXPECT_EQ(set->description_list_label_foreground, set->muted_foreground);
  }
}

// The config holds nothing but a mode, and the target starts at zero, so a match can only have
// come from the base.
TEST(DefaultThemes, AnEmptyThemeOverTheBuiltInBaseTakesItsBaseColours) {
  for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
    schema::ThemeConfig empty;
    empty.mode = mode;
    const std::shared_ptr<const ThemeColor> base = mode == ThemeMode::Dark ? ThemeColor::dark() : ThemeColor::light();
    ThemeColor colors{};
    colors.apply_config(empty, *base);
    for (const ThemeColorField field :
         {ThemeColorField::background, ThemeColorField::border, ThemeColorField::foreground,
          ThemeColorField::muted_background, ThemeColorField::primary_background,
          ThemeColorField::secondary_background, ThemeColorField::overlay, ThemeColorField::base_red,
          ThemeColorField::base_green, ThemeColorField::base_blue, ThemeColorField::base_magenta,
          ThemeColorField::base_yellow, ThemeColorField::base_cyan})
      EXPECT_EQ(colors[field], (*base)[field]) << static_cast<int>(field);
    // A misspelled background takes the built-in one.
    schema::ThemeConfig misspelled = empty;
    // The spelling is wrong on purpose and must stay so, since a valid name would defeat the
    // check. The whole set is compared, which shows that an unreadable colour acts just like a key
    // that was never given.
    misspelled.colors.set(*schema::ThemeConfigColors::index_of("background"), "nuetral-950");
    ThemeColor again{};
    again.apply_config(misspelled, *base);
    EXPECT_EQ(again, colors);
  }
}

TEST(DefaultThemes, TheTableHoldsTwoEntriesSharedNotCopied) {
  EXPECT_EQ(DEFAULT_THEME_COLORS->size(), 2u);
  const DefaultThemeEntry& light = DEFAULT_THEME_COLORS[ThemeMode::Light];
  const DefaultThemeEntry& dark = DEFAULT_THEME_COLORS[ThemeMode::Dark];
  EXPECT_EQ(light.highlight->name, "Default Light");
  EXPECT_EQ(light.highlight->appearance, ThemeMode::Light);
  EXPECT_EQ(dark.highlight->name, "Default Dark");
  EXPECT_EQ(dark.highlight->appearance, ThemeMode::Dark);
  // These compare addresses, not values: an equal copy would fail, because callers are meant to
  // share the table's own objects.
  EXPECT_EQ(ThemeColor::light().get(), light.colors.get());
  EXPECT_EQ(ThemeColor::dark().get(), dark.colors.get());
  EXPECT_EQ(highlighter::HighlightTheme::default_light().get(), light.highlight.get());
  EXPECT_EQ(highlighter::HighlightTheme::default_light().get(), highlighter::HighlightTheme::default_light().get());

  // The light highlight has a warning colour and no status backgrounds; the
  // dark one the reverse; neither has a doc-comment style.
  const highlighter::StatusColors& light_status = light.highlight->style.status;
  const highlighter::StatusColors& dark_status = dark.highlight->style.status;
  EXPECT_TRUE(light_status.warning.has_value());
  EXPECT_TRUE(light_status.hint.has_value());
  // The keys pair each name with a pointer to its member, so the loop picks the fields by suffix
  // and a status key added later with either ending is covered as well.
  for (const auto& [key, member] : highlighter::StatusColors::keys) {
    if (key.ends_with(".background") || key.ends_with(".border")) {
      EXPECT_FALSE((light_status.*member).has_value()) << key;
    }
  }
  EXPECT_FALSE(dark_status.warning.has_value());
  EXPECT_TRUE(dark_status.error_background && dark_status.error_border && dark_status.hint_background &&
              dark_status.info_background && dark_status.success_background && dark_status.warning_border);
  EXPECT_FALSE(light.highlight->style.syntax.comment_doc.has_value());
  EXPECT_FALSE(dark.highlight->style.syntax.comment_doc.has_value());
  EXPECT_FALSE(dark.highlight->style.syntax.variable.has_value());
  // An ASSERT, since the next line reads through the optional.
  ASSERT_TRUE(dark.highlight->style.syntax.title.has_value());
  EXPECT_EQ(dark.highlight->style.syntax.title->font_weight, highlighter::FontWeightContent::Semibold);
}

// Eight threads asking at once see one table. Run under the thread
// sanitizer this also shows the first build racing nothing.
TEST(DefaultThemes, EightThreadsAskingAtOnceGetOneTable) {
  constexpr int k_threads = 8;
  // Sized before any thread starts, and each thread writes only its own slot, so the vectors need
  // no lock and never reallocate.
  std::vector<const ThemeColor*> light(k_threads);
  std::vector<const ThemeColor*> dark(k_threads);
  std::vector<const highlighter::HighlightTheme*> highlight(k_threads);
  {
    // The jthreads join when this vector is destroyed at the end of the inner block. Without that
    // block the loop below could read slots that are still being written.
    std::vector<std::jthread> threads;
    // The index is captured by value; by reference, a thread could see a later i and write to the
    // wrong slot.
    for (int i = 0; i < k_threads; ++i)
      threads.emplace_back([&, i] {
        light[i] = ThemeColor::light().get();
        dark[i] = ThemeColor::dark().get();
        highlight[i] = highlighter::HighlightTheme::default_light().get();
      });
  }
  for (int i = 0; i < k_threads; ++i) {
    EXPECT_EQ(light[i], ThemeColor::light().get());
    EXPECT_EQ(dark[i], ThemeColor::dark().get());
    EXPECT_EQ(highlight[i], highlighter::HighlightTheme::default_light().get());
  }
}

TEST(DefaultThemes, ABrokenBuiltInDocumentOrAMissingModeStopsTheProgram) {
  // A document that does not parse stops the program with the parser's message and position, and
  // no table is returned.
  EXPECT_FATAL(default_theme_table_or_stop("{\"themes\": [}"),
               "Failed to parse themes/default.json: expected value at line 1 column 12");
  // A document with only one mode still builds a table. The gap is fatal only when the absent mode
  // is looked up.
  const DefaultThemeTable light_only =
      default_theme_table_or_stop(R"({"themes": [{"name": "Only", "mode": "light"}]})");
  EXPECT_EQ(light_only.size(), 1u);
  EXPECT_FATAL(default_theme_entry(light_only, ThemeMode::Dark), "no entry found for key");
  // A later theme of a mode replaces the earlier one.
  const DefaultThemeTable twice = default_theme_table_or_stop(
      R"({"themes": [{"name": "First", "mode": "dark"}, {"name": "Second", "mode": "dark",
                     "colors": {"background": "red-500"}}]})");
  // Checked before the lookups below, because asking for a missing mode would stop the program.
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(default_theme_entry(twice, ThemeMode::Dark).highlight->name, "Second");
  // Shows that the colours as well as the name come from the later theme.
  EXPECT_EQ(default_theme_entry(twice, ThemeMode::Dark).colors->background, *try_parse_color("red-500"));
  // The second theme has no highlight section, so its style is the default one, while the
  // highlight still carries the theme's name.
  EXPECT_EQ(default_theme_entry(twice, ThemeMode::Dark).highlight->style, highlighter::HighlightThemeStyle{});
}

}  // namespace
}  // namespace fendrel_component::theme

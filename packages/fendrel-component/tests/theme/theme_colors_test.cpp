// The colour keys of a theme: the key table, both forms of the record, and
// the exact message of each refused document.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "fendrel_component/theme/theme_set.h"

namespace fendrel_component::theme::schema {
namespace {

// `count` array elements, each `element`.
std::string colors_array_of(std::size_t count, std::string_view element) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    // Elements are joined by bare commas, and the columns in the expected messages depend on it:
    // 139 nulls give 1 + 139 * 4 + 138 + 1 = 696 characters, the column reported for that case.
    if (i > 0)
      text += ',';
    text += element;
  }
  return text + "]";
}

// Fields present with their texts, by key; absent fields missing.
using ColorTexts = std::map<std::string, std::string>;

// Reads each field through text(index), so both field types end up in one map that can be compared
// with the expected texts in a single step.
ColorTexts colors_present(const ThemeConfigColors& colors) {
  ColorTexts present;
  for (std::size_t index = 0; index < k_theme_color_count; ++index) {
    // Only an absent field is left out. An empty text is present and stays in the map, as the
    // "caret" case needs.
    if (std::optional<std::string_view> text = colors.text(index))
      present.emplace(ThemeConfigColors::keys[index], *text);
  }
  return present;
}

TEST(ThemeColors, KeyTableIsInDeclarationOrderAndEachFieldIsItsKeyWithUnderscores) {
  // The spot checks pin the order at both ends and at 127 and 128, where the window keys stop and
  // the base keys begin. An inserted or moved key shifts at least one of them.
  EXPECT_EQ(ThemeConfigColors::keys.front(), "accent.background");
  EXPECT_EQ(ThemeConfigColors::keys[51], "drag.border");
  EXPECT_EQ(ThemeConfigColors::keys[105], "tab_bar.background");
  EXPECT_EQ(ThemeConfigColors::keys[127], "window.border");
  EXPECT_EQ(ThemeConfigColors::keys[128], "base.blue");
  EXPECT_EQ(ThemeConfigColors::keys.back(), "base.yellow.light");
  // The set drops duplicates, so a full size proves that the keys are distinct. Otherwise index_of
  // could not return each key's own index below.
  std::set<std::string_view> unique(ThemeConfigColors::keys.begin(), ThemeConfigColors::keys.end());
  EXPECT_EQ(unique.size(), k_theme_color_count);
  for (std::size_t index = 0; index < k_theme_color_count; ++index)
    EXPECT_EQ(ThemeConfigColors::index_of(ThemeConfigColors::keys[index]), index) << ThemeConfigColors::keys[index];
  // Near misses: another case, an underscore for the full stop, a trailing space, a bare prefix, a
  // longer word. A lookup that folds case or matches by prefix would accept one of them.
  for (std::string_view miss : {"", "Accent.background", "drag_border", "link.foreground", "accent.background ",
                                "accent", "base.yellow.lighter", "zzz"})
    EXPECT_EQ(ThemeConfigColors::index_of(miss), std::nullopt) << miss;

  // Field i is the field the generated record declares i-th, of the right kind.
  ThemeConfigColors colors;
  colors.set(0, "a");
  colors.set(51, "d");
  colors.set(127, "w");
  colors.set(139, "y");
  EXPECT_EQ(colors.accent_background, fendrel::SharedString("a"));
  EXPECT_EQ(colors.drag_border, fendrel::SharedString("d"));
  EXPECT_EQ(colors.window_border, fendrel::SharedString("w"));
  // The two assertions show why set has to handle two types: the fields before the base keys hold
  // a SharedString, the base keys a std::string.
  static_assert(std::is_same_v<decltype(colors.window_border), std::optional<fendrel::SharedString>>);
  static_assert(std::is_same_v<decltype(colors.base_blue), std::optional<std::string>>);
  EXPECT_EQ(colors.base_yellow_light, std::optional<std::string>("y"));
  // Setting nullopt clears a field that already had a text.
  colors.set(51, std::nullopt);
  EXPECT_FALSE(colors.drag_border.has_value());
  ThemeConfigColors before = colors;
  // Index 140 is one past the last field. Writing there changes nothing and reading gives no text.
  colors.set(140, "no such field");
  EXPECT_EQ(colors, before);
  EXPECT_EQ(colors.text(140), std::nullopt);
}

TEST(ThemeColors, ReadsBothFormsAndRefusesEachFaultWithItsMessage) {
  struct Case {
    std::string label;
    std::string json;
    // A map means that the document is accepted with just these texts; a string is the exact error
    // message.
    std::variant<ColorTexts, std::string> expected;
  };
  // With 140 nulls the text is 701 characters long. A 141st element puts a comma at column 701
  // where the bracket would close, and that is the column its message gives.
  const std::string every_null = colors_array_of(140, "null");
  const std::string length = ", expected struct ThemeConfigColors with 140 elements";
  // Cuts the leading "[null" (5 characters) and the trailing ",null]" (6, so 11 in all) and puts
  // real texts there. The result still has 140 elements, with 138 nulls in the middle.
  std::string first_and_last = "[\"#fff\"" + std::string(every_null.substr(5, every_null.size() - 11)) + ",\"red\"]";
  const Case cases[] = {
      {"empty object", "{}", ColorTexts{}},
      {"140 nulls", every_null, ColorTexts{}},
      {"array by position", first_and_last, ColorTexts{{"accent.background", "#fff"}, {"base.yellow.light", "red"}}},
      {"null reads as left out", R"({"border": null, "ring": "blue-500"})", ColorTexts{{"ring", "blue-500"}}},
      {"texts kept exactly", R"({"ring": " Blue-500/50 ", "caret": ""})",
       ColorTexts{{"ring", " Blue-500/50 "}, {"caret", ""}}},
      {"escaped full stop is the plain key", R"({"drag\u002eborder": "#000", "b\u00e4se.red": "x"})",
       ColorTexts{{"drag.border", "#000"}}},
      {"unknown, case-changed and near keys skipped",
       R"({"Border": "a", "drag_border": "b", "link.foreground": "c", "x": 1, "x": {"y": [1]}, "link": "d"})",
       ColorTexts{{"link", "d"}}},
      {"base keys read alike", R"({"base.red": "#f00", "base.red.light": null})", ColorTexts{{"base.red", "#f00"}}},
      {"null then text", R"({"accent.background": null, "accent.background": "neutral-100"})",
       "duplicate field `accent.background` at line 1 column 48"},
      {"same text twice", R"({"ring": "a", "ring": "a"})", "duplicate field `ring` at line 1 column 21"},
      {"number", R"({"ring": 5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {"boolean", R"({"ring": false})", "invalid type: boolean `false`, expected a string at line 1 column 14"},
      {"object", R"({"ring": {}})", "invalid type: map, expected a string at line 1 column 9"},
      {"array", R"({"ring": ["#fff"]})", "invalid type: sequence, expected a string at line 1 column 9"},
      {"wrong element", R"([null, 1.5])", "invalid type: floating point `1.5`, expected a string at line 1 column 10"},
      {"139 elements", colors_array_of(139, "null"), "invalid length 139" + length + " at line 1 column 696"},
      {"no elements", "[]", "invalid length 0" + length + " at line 1 column 2"},
      {"141 elements", colors_array_of(141, "null"), "trailing characters at line 1 column 701"},
      {"comma before the end", every_null.substr(0, every_null.size() - 1) + ",]",
       "trailing comma at line 1 column 701"},
      {"null", "null", "invalid type: null, expected struct ThemeConfigColors at line 1 column 4"},
      {"string", R"("#fff")", "invalid type: string \"#fff\", expected struct ThemeConfigColors at line 1 column 6"},
      {"number", "7", "invalid type: integer `7`, expected struct ThemeConfigColors at line 1 column 1"},
      {"unterminated", R"({"ring": "#fff)", "EOF while parsing a string at line 1 column 14"},
  };
  for (const Case& c : cases) {
    base::Result<ThemeConfigColors> read = base::json::decode<ThemeConfigColors>(c.json);
    // The alternative held by the variant decides whether the document has to fail or to be read.
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(read.has_value()) << c.label;
      EXPECT_EQ(read.error().message, *message) << c.label;
    } else {
      ASSERT_TRUE(read.has_value()) << c.label << ": " << read.error().message;
      EXPECT_EQ(colors_present(*read), std::get<ColorTexts>(c.expected)) << c.label;
    }
  }
}

TEST(ThemeColors, CloneIsIndependentAndSharesTexts) {
  // The background text is long so that it is kept on the heap. A short text stored inside the
  // object would have another address in each copy, and the pointer comparison below would fail.
  base::Result<ThemeConfigColors> read =
      base::json::decode<ThemeConfigColors>(
          R"({"background": "a text longer than twenty-three bytes", "base.red": "r"})");
  ASSERT_TRUE(read.has_value()) << read.error().message;
  ThemeConfigColors copy = read->clone();
  EXPECT_EQ(copy, *read);
  EXPECT_EQ(copy.background->data(), read->background->data());  // one shared heap text
  // Index 3 is the background and 136 is base.red, one field of each type. Replacing one and
  // clearing the other in the copy must leave the texts of the first record as they were.
  copy.set(3, "other");
  copy.set(136, std::nullopt);
  EXPECT_EQ(read->text(3), "a text longer than twenty-three bytes");
  EXPECT_EQ(read->text(136), "r");
  EXPECT_NE(copy, *read);
}

}  // namespace
}  // namespace fendrel_component::theme::schema

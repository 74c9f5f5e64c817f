// Theme-set documents: the set and theme records in both forms, every field's
// accepted JSON and exact messages, the nesting limit, hostile bytes and
// seeded random mutations of a full two-theme set.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "fendrel_component/theme/theme_set.h"

namespace fendrel_component::theme::schema {
namespace {

// Builds small theme-set documents, reads them with ThemeSet::from_json and compares either the
// whole resulting set or the exact error text. Most tests fill a table of SetCase rows, with
// set_with_theme and member_fault writing the JSON and set_of and theme_where building the
// expected value, and hand it to set_expect_cases. Two tests load fixture files instead: one
// checks selected parts of a full set, the other mutates a readable document thousands of times
// and checks the form of the errors through set_error_place. Tests share no mutable state, so
// their order does not matter.
std::string set_fixture(std::string_view name) {
  // Binary mode keeps line endings as stored, so the bytes reach the reader unchanged. A file that
  // cannot be opened yields an empty string rather than a failure here; from_json refuses that
  // text, so the assertion after the read is what stops the test.
  std::ifstream file(std::string(FENDREL_COMPONENT_FIXTURES) + "/themes/" + std::string(name), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A set holding one theme.
std::string set_with_theme(std::string_view theme) { return "{\"themes\":[" + std::string(theme) + "]}"; }
// The prefix {"themes":[ is 11 bytes long, so the theme's own first byte is column 12. Expected
// columns are computed from this number, so it must change together with the text in
// set_with_theme.
constexpr std::size_t k_set_theme_offset = 11;  // where the theme starts in set_with_theme

ThemeSet set_of(ThemeConfig theme) {
  ThemeSet set;
  set.themes.push_back(std::move(theme));
  return set;
}

// Starts from a default ThemeConfig, so an expected value states just the fields its JSON sets and
// the comparison also proves that the others kept their defaults.
ThemeConfig theme_where(const std::function<void(ThemeConfig&)>& edit) {
  ThemeConfig theme;
  edit(theme);
  return theme;
}

// The alternative held by expected chooses the check: a ThemeSet means the read must succeed and
// equal it, a string means the read must fail with exactly that message, place included.
struct SetCase {
  std::string label;
  std::string json;
  std::variant<ThemeSet, std::string> expected;
};

// The ASSERT macros return from this function, so a row that succeeds or fails against expectation
// ends its table there. A wrong message or unequal set is an EXPECT, and the following rows still
// run. The label in the output identifies the row.
void set_expect_cases(std::span<const SetCase> cases) {
  for (const SetCase& c : cases) {
    base::Result<ThemeSet> read = ThemeSet::from_json(c.json);
    if (const auto* message = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(read.has_value()) << c.label;
      EXPECT_EQ(read.error().message, *message) << c.label;
    } else {
      ASSERT_TRUE(read.has_value()) << c.label << ": " << read.error().message;
      EXPECT_TRUE(*read == std::get<ThemeSet>(c.expected)) << c.label;
    }
  }
}

// A theme {"<key>": <value>} whose value fails with `message`, placed where
// the reader stops: after a scalar it has read, or before a container.
enum class SetStop { AfterValue, BeforeValue };
SetCase member_fault(std::string_view key, std::string_view value, std::string_view message,
                     SetStop stop = SetStop::AfterValue) {
  std::string theme = "{\"" + std::string(key) + "\": " + std::string(value) + "}";
  // The 5 covers the opening brace, two quotes, colon and space around the key. For radius with -1
  // this gives 11 + 6 + 5 + 2 = 24, the column of the digit 1. For radius with [] nothing is added
  // for the value, giving 22, the space before the bracket.
  std::size_t column = k_set_theme_offset + key.size() + 5 + (stop == SetStop::AfterValue ? value.size() : 0);
  return {std::string(key) + ": " + std::string(value), set_with_theme(theme),
          std::string(message) + " at line 1 column " + std::to_string(column)};
}

TEST(ThemeSet, SetRecordReadsBothFormsAndItsFieldTypes) {
  ThemeSet named;
  named.name = fendrel::SharedString("S");
  ThemeSet with_url;
  with_url.url = fendrel::SharedString("u");
  const SetCase cases[] = {
      {"empty object", "{}", ThemeSet{}},
      {"empty array", "[]", ThemeSet{}},
      {"white space around", " \t{}\n\n  \r\n", ThemeSet{}},
      {"array form", R"(["S", null, null, []])", named},
      {"array form cut short", R"(["S"])", named},
      {"array of five", R"(["S", null, null, [], 5])", "trailing characters at line 1 column 22"},
      {"array with a trailing comma", R"(["S",])", "trailing comma at line 1 column 5"},
      {"null author, url kept", R"({"author": null, "url": "u"})", with_url},
      {"name null", R"({"name": null})", "invalid type: null, expected a string at line 1 column 13"},
      {"name in capitals is unknown", R"({"Name": "S"})", ThemeSet{}},
      {"skipped keys may repeat", R"({"$schema": "a", "$schema": {"b": [1]}, "_ref": "c"})", ThemeSet{}},
      {"name twice", R"({"name": "a", "name": "a"})", "duplicate field `name` at line 1 column 21"},
      {"themes an object", R"({"themes": {}})", "invalid type: map, expected a sequence at line 1 column 11"},
      {"themes null", R"({"themes": null})", "invalid type: null, expected a sequence at line 1 column 15"},
      {"author a number", R"({"author": 7})", "invalid type: integer `7`, expected a string at line 1 column 12"},
      {"comma closing the set", R"({"name":"a",})", "trailing comma at line 1 column 12"},
      {"comma closing the themes", R"({"themes":[{},]})", "trailing comma at line 1 column 14"},
      {"comma closing a theme array", set_with_theme("[true,]"), "trailing comma at line 1 column 17"},
      {"text after the set", "{} x", "trailing characters at line 1 column 3"},
      {"second set", "{}{}", "trailing characters at line 1 column 2"},
      {"set null", "null", "invalid type: null, expected struct ThemeSet at line 1 column 4"},
      {"set a string", R"("x")", "invalid type: string \"x\", expected struct ThemeSet at line 1 column 3"},
      {"nothing", "", "EOF while parsing a value at line 1 column 0"},
      {"theme a string", set_with_theme(R"("x")"),
       "invalid type: string \"x\", expected struct ThemeConfig at line 1 column 14"},
      {"lines counted", "{\n  \"themes\": [\n    {\"radius\": -1}\n  ]\n}",
       "invalid value: integer `-1`, expected usize at line 3 column 17"},
  };
  set_expect_cases(cases);
}

TEST(ThemeSet, ThemeRecordReadsEachFieldWithItsDefaultNullAndMessage) {
  // is_default is not set here although the JSON rows give it as false, so those rows also require
  // the default to be false. The zero radius, false shadow and empty font family check that such
  // values are read as given.
  ThemeConfig full;
  full.name = fendrel::SharedString("n");
  full.mode = ThemeMode::Dark;
  full.font_size = 14.0f;
  full.font_family = fendrel::SharedString(" Inter ");
  full.mono_font_family = fendrel::SharedString("");
  full.mono_font_size = 13.5f;
  full.radius = 6;
  full.radius_lg = 0;
  full.shadow = false;
  full.colors.ring = fendrel::SharedString("red");
  // A default style put into the optional is different from no style at all; it matches a
  // highlight object that holds just an empty syntax.
  full.highlight = highlighter::HighlightThemeStyle{};
  const std::string full_fields =
      R"("n","dark",14,"\u0020Inter ","",13.5,6,0,false,{"ring":"red"},{"syntax":{}})";

  // Integers and floats are told apart by spelling as well as value: 6.0 and 1e1 are refused for a
  // radius although they are whole numbers. 18446744073709551615 is the largest 64-bit value and
  // fits, while one more is read as a floating point number and fails by type. A -1 is still an
  // integer, so its message says invalid value instead of invalid type.
  const SetCase cases[] = {
      {"empty theme", set_with_theme("{}"), set_of(ThemeConfig{})},
      {"empty theme array", set_with_theme("[]"), set_of(ThemeConfig{})},
      {"array form, defaults after", set_with_theme(R"([true, "T", "dark"])"),
       set_of(theme_where([](ThemeConfig& t) {
         // Array elements fill is_default, name and mode in that order, and the fields after the
         // third element keep their defaults.
         t.is_default = true;
         t.name = fendrel::SharedString("T");
         t.mode = ThemeMode::Dark;
       }))},
      {"array form, all twelve", set_with_theme("[false," + full_fields + "]"), set_of(full)},
      {"object form, all twelve",
       set_with_theme(R"({"highlight":{"syntax":{}},"colors":{"ring":"red"},"shadow":false,"radius.lg":0,"radius":6,)"
                      R"("mono_font.size":13.5,"mono_font.family":"","font.family":" Inter ","font.size":14.0,)"
                      R"("mode":{"dark":null},"name":"n","is_default":false})"),
       set_of(full)},
      {"array of thirteen", set_with_theme("[false," + full_fields + ",null]"),
       "trailing characters at line 1 column " + std::to_string(k_set_theme_offset + 7 + full_fields.size() + 1)},
      {"themes in order, names shared",
       R"({"themes":[{"name":"A"},{"name":"A","mode":"dark"},{}]})",
       [] {
         // Two themes may carry the same name; both are kept, in document order, and the empty
         // object adds a default theme as the third.
         ThemeSet set;
         set.themes.push_back(theme_where([](ThemeConfig& t) { t.name = fendrel::SharedString("A"); }));
         set.themes.push_back(theme_where([](ThemeConfig& t) {
           t.name = fendrel::SharedString("A");
           t.mode = ThemeMode::Dark;
         }));
         set.themes.emplace_back();
         return set;
       }()},
      {"radius 6", set_with_theme(R"({"radius": 6})"), set_of(theme_where([](ThemeConfig& t) { t.radius = 6; }))},
      {"largest radius", set_with_theme(R"({"radius.lg": 18446744073709551615})"),
       set_of(theme_where([](ThemeConfig& t) { t.radius_lg = std::numeric_limits<std::uint64_t>::max(); }))},
      {"nulls are absent",
       set_with_theme(R"({"font.size": null, "font.family": null, "mono_font.family": null, "mono_font.size": null,)"
                      R"( "radius": null, "radius.lg": null, "shadow": null, "highlight": null})"),
       set_of(ThemeConfig{})},
      {"negative size", set_with_theme(R"({"mono_font.size": -3})"),
       set_of(theme_where([](ThemeConfig& t) { t.mono_font_size = -3.0f; }))},
      {"size beyond a float", set_with_theme(R"({"font.size": 1e39})"),
       set_of(theme_where([](ThemeConfig& t) { t.font_size = std::numeric_limits<float>::infinity(); }))},
      {"size beyond a double", set_with_theme(R"({"font.size": 1e999, "mono_font.size": -1e-999})"),
       set_of(theme_where([](ThemeConfig& t) {
         // 1e999 is beyond the range of a double and 1e39 in the row above beyond that of a float;
         // both are expected to become infinity rather than an error.
         t.font_size = std::numeric_limits<float>::infinity();
         // -1e-999 is too small for a double, so it underflows to negative zero and is accepted.
         t.mono_font_size = -0.0f;
       }))},
      {"size rounded to a float", set_with_theme(R"({"font.size": 0.1})"),
       set_of(theme_where([](ThemeConfig& t) { t.font_size = 0.1f; }))},
      {"mode string", set_with_theme(R"({"mode": "dark"})"),
       set_of(theme_where([](ThemeConfig& t) { t.mode = ThemeMode::Dark; }))},
      {"Name is unknown", set_with_theme(R"({"Name": "x", "colours": {}})"), set_of(ThemeConfig{})},
      {"size twice", set_with_theme(R"({"font.size": null, "font.size": 12})"),
       "duplicate field `font.size` at line 1 column 43"},
      {"unknown twice", set_with_theme(R"({"$schema": 1, "$schema": 2})"), set_of(ThemeConfig{})},
      member_fault("radius", "6.0", "invalid type: floating point `6.0`, expected usize"),
      member_fault("radius", "6.5", "invalid type: floating point `6.5`, expected usize"),
      member_fault("radius", "1e1", "invalid type: floating point `10.0`, expected usize"),
      member_fault("radius", "-1", "invalid value: integer `-1`, expected usize"),
      member_fault("radius.lg", "18446744073709551616",
                   "invalid type: floating point `18446744073709551616.0`, expected usize"),
      member_fault("radius", "\"6\"", "invalid type: string \"6\", expected usize"),
      member_fault("radius", "true", "invalid type: boolean `true`, expected usize"),
      member_fault("radius", "[]", "invalid type: sequence, expected usize", SetStop::BeforeValue),
      member_fault("font.size", "\"14\"", "invalid type: string \"14\", expected f32"),
      member_fault("mono_font.size", "{}", "invalid type: map, expected f32", SetStop::BeforeValue),
      member_fault("font.family", "5", "invalid type: integer `5`, expected a string"),
      member_fault("name", "null", "invalid type: null, expected a string"),
      member_fault("is_default", "null", "invalid type: null, expected a boolean"),
      member_fault("is_default", "0", "invalid type: integer `0`, expected a boolean"),
      member_fault("shadow", "\"yes\"", "invalid type: string \"yes\", expected a boolean"),
      member_fault("mode", "\"Dark\"", "unknown variant `Dark`, expected `light` or `dark`"),
      member_fault("mode", "null", "expected value", SetStop::BeforeValue),
      member_fault("colors", "null", "invalid type: null, expected struct ThemeConfigColors"),
      member_fault("highlight", "{}", "missing field `syntax`"),
      member_fault("highlight", "[]", "invalid type: sequence, expected struct HighlightThemeStyle",
                   SetStop::BeforeValue),
      member_fault("highlight", "false", "invalid type: boolean `false`, expected struct HighlightThemeStyle"),
  };
  set_expect_cases(cases);
}

TEST(ThemeSet, HighlightInsideAThemeKeepsItsStatusRules) {
  // Sets hint and leaves conflict alone, so the first row demands that a repeated conflict ends up
  // unset, with neither the first nor the second colour kept, while the hint after it is still
  // read. A repeated hint, in contrast, fails the whole read.
  highlighter::HighlightThemeStyle hinted;
  // The expected colour comes from the six-digit form and the JSON uses #fff, so the row also
  // requires the short form to give the same white.
  hinted.status.hint = fendrel::hsla_from_rgba(*fendrel::Rgba::try_from("#ffffff"));
  const SetCase cases[] = {
      {"conflict twice is dropped",
       set_with_theme(R"({"highlight": {"conflict": "#fff", "syntax": {}, "conflict": "#000", "hint": "#fff"}})"),
       set_of(theme_where([&](ThemeConfig& t) { t.highlight = hinted; }))},
      {"hint twice fails", set_with_theme(R"({"highlight": {"hint": "#fff", "syntax": {}, "hint": "#000"}})"),
       "duplicate field `hint` at line 1 column 63"},
  };
  set_expect_cases(cases);
}

// What the set's records read counts against the nesting limit; unknown
// members are passed over whatever their nesting, by a skipper that keeps
// its own bounded stack. Inside "highlight" every value counts.
TEST(ThemeSet, NestingLimitCountsReadValuesAndPassesUnknownMembersOver) {
  // Inside highlight these arrays do meet the limit. The set, the themes array, the theme and
  // highlight are four levels, and the arrays under x begin at column 45. Column 167 is the 123rd
  // bracket, which makes 127 open levels, and the next one is refused.
  const std::string deep_arrays(1000, '[');
  const std::string closed_deep = deep_arrays + std::string(1000, ']');
  // With the set object, the themes array and the theme object around them, 124 arrays reach 127
  // levels and the 125 of the next string reach 128, so the two rows lie on either side of the
  // limit. Both must pass because x is an unknown member.
  std::string closed_126 = std::string(124, '[') + std::string(124, ']');
  std::string closed_127 = std::string(125, '[') + std::string(125, ']');
  // The bracket run under themes fails on type long before depth matters: the first bracket opens
  // the list, the second a theme in array form, and the third stands where is_default needs a
  // boolean, hence column 12.
  const SetCase cases[] = {
      {"an unknown member at the old limit", set_with_theme("{\"x\":" + closed_126 + "}"), set_of(ThemeConfig{})},
      {"one deeper", set_with_theme("{\"x\":" + closed_127 + "}"), set_of(ThemeConfig{})},
      {"unknown theme member of 1000 arrays", set_with_theme("{\"x\":" + closed_deep + "}"), set_of(ThemeConfig{})},
      {"unknown set member of 1000 arrays", "{\"x\":" + closed_deep + "}", ThemeSet{}},
      {"same inside highlight", set_with_theme("{\"highlight\": {\"syntax\": {}, \"x\":" + deep_arrays + "}}"),
       "recursion limit exceeded at line 1 column 167"},
      {"100,000 open brackets in a skipped member", "{\"x\":" + std::string(100000, '['),
       "EOF while parsing a list at line 1 column 100005"},
      {"100,000 open brackets as themes", "{\"themes\":" + std::string(100000, '['),
       "invalid type: sequence, expected a boolean at line 1 column 12"},
      {"100,000 open braces", std::string(100000, '{'), "key must be a string at line 1 column 1"},
  };
  set_expect_cases(cases);
}

TEST(ThemeSet, HostileBytesGiveOneErrorWithItsPlace) {
  using namespace std::string_literals;
  // The s suffix keeps the length of a literal with a NUL in it; without it the std::string would
  // end at the first NUL, and the last byte under test would be lost. Column 0 means the reader
  // stopped before taking a byte.
  const SetCase cases[] = {
      {"invalid UTF-8 in a string", "{\"name\": \"\xff\"}", "invalid unicode code point at line 1 column 11"},
      {"cut UTF-8 sequence", "{\"name\": \"\xc3\"}", "invalid unicode code point at line 1 column 11"},
      {"invalid UTF-8 outside strings", "\xff", "expected value at line 1 column 0"},
      {"NUL in a string", "{\"name\": \"a\0\"}"s,
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
      {"NUL after the set", "{}\0"s, "trailing characters at line 1 column 2"},
      {"NUL before the set", "\0{}"s, "expected value at line 1 column 0"},
      {"unterminated string", "{\"name\": \"abc", "EOF while parsing a string at line 1 column 13"},
      {"unterminated object", "{\"themes\": [{}", "EOF while parsing a list at line 1 column 14"},
      {"bad escape in a key", "{\"na\\qme\": 1}", "invalid escape at line 1 column 6"},
  };
  set_expect_cases(cases);
}

TEST(ThemeSet, FullTwoThemeSetReadsEveryPart) {
  base::Result<ThemeSet> read = ThemeSet::from_json(set_fixture("two-themes.json"));
  // Must come before the uses of read below, which need a value; on failure it prints the reader's
  // message and ends the test. The size check further down guards the two indexed themes in the
  // same way.
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->name, "Default");
  EXPECT_EQ(read->author, std::optional(fendrel::SharedString("Tavrolith")));
  ASSERT_EQ(read->themes.size(), 2u);
  const ThemeConfig& light = read->themes[0];
  const ThemeConfig& dark = read->themes[1];
  EXPECT_EQ(light.name, "Default Light");
  EXPECT_EQ(light.mode, ThemeMode::Light);
  EXPECT_EQ(dark.name, "Default Dark");
  EXPECT_EQ(dark.mode, ThemeMode::Dark);
  EXPECT_EQ(dark.font_size, 16.0f);
  EXPECT_EQ(light.radius, 6u);
  EXPECT_EQ(light.radius_lg, 8u);
  // Theme colours stay as the text of the document, here an eight-digit value and below a colour
  // name, and are not resolved on reading. A key left out stays empty even when a related one is
  // present.
  EXPECT_EQ(light.colors.overlay, fendrel::SharedString("#0000000a"));
  EXPECT_EQ(light.colors.base_red_light, std::optional<std::string>("blue-400"));
  EXPECT_FALSE(light.colors.base_red.has_value());
  EXPECT_FALSE(light.colors.background.has_value());  // the fixture leaves out every seventh key from index 3
  // Stops the test before the lines below reach through the optional.
  ASSERT_TRUE(light.highlight.has_value());
  EXPECT_TRUE(light.highlight->status.hint_border.has_value());
  EXPECT_TRUE(light.highlight->editor_gutter_background.has_value());
  ASSERT_TRUE(light.highlight->syntax.comment_doc.has_value());
  EXPECT_EQ(light.highlight->syntax.attribute->font_style, std::nullopt);
  EXPECT_EQ(light.highlight->syntax.boolean->font_style, highlighter::FontStyle::Italic);
  EXPECT_EQ(light.highlight->syntax.comment->font_weight, highlighter::FontWeightContent::Bold);
}

// The place at the end of an error text: a message, then exactly one
// " at line L column C".
struct SetPlace {
  std::size_t line = 0;
  std::size_t column = 0;
};

std::optional<SetPlace> set_error_place(std::string_view message) {
  std::size_t at = message.find(" at line ");
  // A position of 0 would mean a place with no message before it, and differing first and last
  // positions mean two places, as when one error text is wrapped in another.
  if (at == 0 || at == std::string_view::npos || at != message.rfind(" at line "))
    return std::nullopt;
  // 9 is the length of " at line ", and the 8 removed below is that of " column ".
  std::string_view rest = message.substr(at + 9);
  SetPlace place;
  // from_chars accepts no leading space or plus sign and reports overflow as an error, so a
  // malformed number is rejected. It returns the first character it did not use, where the tail
  // begins.
  auto [after_line, line_error] = std::from_chars(rest.data(), rest.data() + rest.size(), place.line);
  std::string_view tail(after_line, static_cast<std::size_t>(rest.data() + rest.size() - after_line));
  if (line_error != std::errc() || !tail.starts_with(" column "))
    return std::nullopt;
  tail.remove_prefix(8);
  auto [end, column_error] = std::from_chars(tail.data(), tail.data() + tail.size(), place.column);
  // The second number must run to the end of the message, so text after the place is rejected too.
  if (column_error != std::errc() || end != tail.data() + tail.size())
    return std::nullopt;
  return place;
}

// Every read of a mutated document gives a set or exactly one error that
// ends in its place; none crashes, hangs or overflows the stack.
TEST(ThemeSet, RandomMutationsGiveASetOrOneErrorWithAPlace) {
  const std::string original = set_fixture("mutation-seed.json");
  // The unmutated seed must be readable, otherwise errors in the loop would say little about the
  // mutations.
  ASSERT_TRUE(ThemeSet::from_json(original).has_value());
  ASSERT_FALSE(original.empty());
  // The fixed seed makes a failing round come back on the next run of the same build. Another
  // standard library may draw different positions, because the distribution's algorithm is left to
  // the implementation.
  std::mt19937_64 random(0x7e3e5e7);
  std::size_t sets = 0;
  for (int round = 0; round < 10000; ++round) {
    std::string text = original;
    // The upper bound is inclusive, so at(text.size()) can return the end of the text, which is
    // valid for the insert, resize, substr and erase calls below. Changing a byte needs an
    // existing one and passes size minus 1.
    auto at = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size)(random); };
    int edits = 1 + static_cast<int>(random() % 3);
    for (int edit = 0; edit < edits; ++edit) {
      switch (random() % 5) {
        case 0:  // a byte changed to any value
          // An earlier edit in the same round may have cut the text to nothing, and size minus 1
          // would then wrap to a huge number.
          if (!text.empty())
            text[at(text.size() - 1)] = static_cast<char>(random() & 0xff);
          break;
        case 1:  // cut short
          text.resize(at(text.size()));
          break;
        case 2: {  // a stretch repeated in place (members given twice)
          std::size_t start = at(text.size());
          // The length is at most 399 and is clipped to what follows start. At the end of the text
          // it is 0 and the edit changes nothing.
          std::size_t length = std::min<std::size_t>(random() % 400, text.size() - start);
          text.insert(start, text.substr(start, length));
          break;
        }
        case 3: {  // deep nesting
          // Gives 100 to 2099 brackets or braces, so runs fall on both sides of the nesting limit
          // of 127 open levels.
          std::size_t depth = 100 + random() % 2000;
          text.insert(at(text.size()), std::string(depth, random() % 2 ? '[' : '{'));
          break;
        }
        default:  // a stretch removed
          std::size_t start = at(text.size());
          // Removes up to 63 bytes; erase itself clips the count at the end of the text.
          text.erase(start, random() % 64);
          break;
      }
    }
    base::Result<ThemeSet> read = ThemeSet::from_json(text);
    // A mutated text that still reads is a valid outcome and is just counted; the checks below
    // apply to errors.
    if (read) {
      ++sets;
      continue;
    }
    std::optional<SetPlace> place = set_error_place(read.error().message);
    ASSERT_TRUE(place.has_value()) << read.error().message;
    // One more than the number of line breaks, which also gives 1 for an empty text, matching the
    // line reported there.
    std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    ASSERT_LE(place->line, lines) << read.error().message;
    // A loose bound: the column counts bytes within one line, so it cannot be larger than the
    // whole text.
    ASSERT_LE(place->column, text.size()) << read.error().message;
  }
  // Harmless edits (inside a colour text, a repeated stretch of white space)
  // leave a readable set now and then.
  EXPECT_GT(sets, 0u);
}

}  // namespace
}  // namespace fendrel_component::theme::schema

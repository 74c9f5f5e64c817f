// The highlight records of a theme: the "highlight" object with its editor
// colours, collected status colours and syntax styles, the syntax and style
// records in both forms, font styles and weights, each with its value or its
// exact message.
#include <memory>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "fendrel/color/hsla.h"
#include "fendrel_component/highlighter/theme.h"

namespace fendrel_component::highlighter {
namespace {

// The parse result is dereferenced without a check, so pass well-formed hex only. Malformed
// colours belong in the JSON text of a case.
fendrel::Hsla highlight_hex(std::string_view text) { return fendrel::hsla_from_rgba(*fendrel::Rgba::try_from(text)); }

// `count` nulls as a JSON array.
std::string highlight_nulls(std::size_t count) {
  // The text is 5 * count + 1 characters long for a count of at least one: 201 for 40 and 211 for
  // 42, the columns expected below. A count of zero gives "[]".
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i)
    text += i == 0 ? "null" : ",null";
  return text + "]";
}

// The alternative held by `expected` picks the check: a string means that decoding must fail with
// exactly that message, a T that it must succeed with an equal value.
template <class T>
void highlight_expect(const std::string& label, const std::string& json, const std::variant<T, std::string>& expected) {
  base::Result<T> read = base::json::decode<T>(json);
  if (const auto* message = std::get_if<std::string>(&expected)) {
    // Stops before error() is called on a result that holds a value.
    ASSERT_FALSE(read.has_value()) << label;
    // The whole message is compared, line and column included, so a change in where an error is
    // raised fails here too.
    EXPECT_EQ(read.error().message, *message) << label;
    return;
  }
  ASSERT_TRUE(read.has_value()) << label << ": " << read.error().message;
  // Compared with == inside EXPECT_TRUE, so a mismatch names the case by its label but does not
  // show the two values.
  EXPECT_TRUE(*read == std::get<T>(expected)) << label;
}

TEST(HighlightTheme, StyleReadsItsThreeKeysInBothFormsWithTheWeightAndStyleMessages) {
  struct Case {
    std::string label;
    std::string json;
    std::variant<ThemeStyle, std::string> expected;
  };
  // The common endings of the messages are kept here; each case adds the beginning and the
  // position.
  const std::string weights = ", expected one of: 100, 200, 300, 400, 500, 600, 700, 800, 900";
  const std::string color = ", expected a string in the format #rrggbb or #rrggbbaa";
  const std::string styles = ", expected one of `normal`, `italic`, `underline`";
  // Columns count from 1 and point at the last character read: in {"font_weight": 150} the number
  // fills columns 17 to 19. 150 fits 16 bits and fails as a step, while 70000 fails earlier, as a
  // number, with another message. 700.0 is refused although it is whole. A repeated key is
  // reported at the colon after its second use, column 24, and a first value of null still counts
  // as given. Keys are case-sensitive, so "Color" is skipped as unknown.
  const Case cases[] = {
      {"empty", "{}", ThemeStyle{}},
      {"all three", R"({"color": "#ff0000", "font_style": "italic", "font_weight": 700})",
       ThemeStyle{highlight_hex("#ff0000"), FontStyle::Italic, FontWeightContent::Bold}},
      {"nulls", R"({"color": null, "font_style": null, "font_weight": null})", ThemeStyle{}},
      {"unknown keys skipped", R"({"background": 1, "Color": "#000", "font_weight": 100})",
       ThemeStyle{std::nullopt, std::nullopt, FontWeightContent::Thin}},
      {"style as one-member object", R"({"font_style": {"underline": null}})",
       ThemeStyle{std::nullopt, FontStyle::Underline, std::nullopt}},
      {"array form", R"(["#0000ff80", "normal", 900])",
       ThemeStyle{highlight_hex("#0000ff80"), FontStyle::Normal, FontWeightContent::Black}},
      {"array of nulls", "[null, null, null]", ThemeStyle{}},
      {"short array", "[null]", "invalid length 1, expected struct ThemeStyle with 3 elements at line 1 column 6"},
      {"long array", "[null, null, null, 5]",
       "invalid length 4, expected struct ThemeStyle with 3 elements at line 1 column 21"},
      {"repeated key", R"({"color": null, "color": "#fff"})", "duplicate field `color` at line 1 column 24"},
      {"weight between steps", R"({"font_weight": 150})", "invalid value: 150" + weights + " at line 1 column 19"},
      {"weight zero", R"({"font_weight": 0})", "invalid value: 0" + weights + " at line 1 column 17"},
      {"weight beyond the steps", R"({"font_weight": 1000})", "invalid value: 1000" + weights + " at line 1 column 20"},
      {"weight beyond 16 bits", R"({"font_weight": 70000})",
       "invalid value: integer `70000`, expected u16 at line 1 column 21"},
      {"negative weight", R"({"font_weight": -100})",
       "invalid value: integer `-100`, expected u16 at line 1 column 20"},
      {"fractional weight", R"({"font_weight": 700.0})",
       "invalid type: floating point `700.0`, expected u16 at line 1 column 21"},
      {"weight by name", R"({"font_weight": "bold"})",
       "invalid type: string \"bold\", expected u16 at line 1 column 22"},
      {"unknown style", R"({"font_style": "bold"})", "unknown variant `bold`" + styles + " at line 1 column 21"},
      {"style in capitals", R"({"font_style": "Italic"})",
       "unknown variant `Italic`" + styles + " at line 1 column 23"},
      {"colour not a string", R"({"color": 5})", "invalid type: integer `5`" + color + " at line 1 column 11"},
      {"colour not hex", R"({"color": "red"})",
       "invalid RGBA hex color: 'red'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa at line 1 column 15"},
      {"not a record", R"("x")", "invalid type: string \"x\", expected struct ThemeStyle at line 1 column 3"},
  };
  for (const Case& c : cases)
    highlight_expect<ThemeStyle>(c.label, c.json, c.expected);
}

TEST(HighlightTheme, SyntaxObjectKnowsTheCaptureNamesAndItsArrayFormHasFortyOneEntries) {
  SyntaxColors keyword_only;
  keyword_only.keyword = ThemeStyle{highlight_hex("#123456"), std::nullopt, std::nullopt};
  SyntaxColors doc_comment;
  // An empty record is not the same as an unset one, so this comparison fails if the key is
  // skipped.
  doc_comment.comment_doc = ThemeStyle{};
  SyntaxColors first_and_last;
  first_and_last.attribute = ThemeStyle{};
  first_and_last.variant = ThemeStyle{std::nullopt, FontStyle::Italic, std::nullopt};
  // 41 nulls make 206 characters. Cutting "[null" from the front and ",null]" from the back
  // removes 11 and leaves 195, which is 39 nulls with their commas. With the two new ends that is
  // 41 entries again.
  std::string first_last_array = highlight_nulls(41);
  first_last_array = "[{}" + first_last_array.substr(5, first_last_array.size() - 11) + R"(,{"font_style":"italic"}])";

  struct Case {
    std::string label;
    std::string json;
    std::variant<SyntaxColors, std::string> expected;
  };
  const std::string length = ", expected struct SyntaxColors with 41 elements";
  // Unknown keys are skipped with their values: "comment_doc" with an underscore is not a capture
  // name, so its bad colour raises no error, and "keyword.control" does not touch keyword. Null is
  // accepted for one capture but not for the whole record. An array must have exactly 41 entries,
  // and a longer one is reported with its full count, 42.
  const Case cases[] = {
      {"empty", "{}", SyntaxColors{}},
      {"one capture", R"({"keyword": {"color": "#123456"}, "keyword.control": {"color": "#000"}})", keyword_only},
      {"the doc comment is written with a full stop", R"({"comment.doc": {}, "comment_doc": {"color": 1}})",
       doc_comment},
      {"null leaves a capture unset", R"({"keyword": null})", SyntaxColors{}},
      {"41 nulls", highlight_nulls(41), SyntaxColors{}},
      {"array by position", first_last_array, first_and_last},
      {"40 entries", highlight_nulls(40), "invalid length 40" + length + " at line 1 column 201"},
      {"42 entries", highlight_nulls(42), "invalid length 42" + length + " at line 1 column 211"},
      {"no entries", "[]", "invalid length 0" + length + " at line 1 column 2"},
      {"repeated capture", R"({"tag": {}, "tag": null})", "duplicate field `tag` at line 1 column 18"},
      {"null", "null", "invalid type: null, expected struct SyntaxColors at line 1 column 4"},
      {"style not a record", R"({"tag": true})",
       "invalid type: boolean `true`, expected struct ThemeStyle at line 1 column 12"},
  };
  for (const Case& c : cases)
    highlight_expect<SyntaxColors>(c.label, c.json, c.expected);
  // The order of this table matters to the array form, which is read by position: "variant" is
  // last here just as it is the last entry of the array case above.
  EXPECT_EQ(SyntaxColors::keys[3].first, "comment.doc");
  EXPECT_EQ(SyntaxColors::keys.back().first, "variant");
}

TEST(HighlightTheme, HighlightObjectCollectsStatusColoursAndReadsThemAfterItCloses) {
  // Written with six digits here and three in the JSON, so the short form has to expand to the
  // same colour: "#eee" to "#eeeeee".
  HighlightThemeStyle editor;
  editor.editor_background = highlight_hex("#ffffff");
  editor.editor_gutter_background = highlight_hex("#eeeeee");
  HighlightThemeStyle status;
  status.status.error = highlight_hex("#ff0000");
  status.status.hint_border = highlight_hex("#00ff00");
  // Set but empty, to show that the syntax record is still read when status colours stand on both
  // sides of it.
  status.syntax.string = ThemeStyle{};

  struct Case {
    std::string label;
    std::string json;
    std::variant<HighlightThemeStyle, std::string> expected;
  };
  const std::string color = ", expected a string in the format #rrggbb or #rrggbbaa";
  // Nested deeper than the reader allows. The brackets open at columns 21 to 150 and the error
  // comes at 146, so even a member that would be dropped is held to the limit.
  std::string deep = std::string(130, '[') + std::string(130, ']');
  // Status colours are judged only after the object has closed. So {"error": 5} reports the
  // missing syntax at column 12, and a fault later in the text wins over the bad colour. With
  // syntax present, the bad colour is reported at its own value, column 11. An editor colour fails
  // as soon as it is read. Unknown members may repeat and hold anything, as "conflict" does, but a
  // repeated status, editor or syntax key is an error.
  const Case cases[] = {
      {"syntax only", R"({"syntax": {}})", HighlightThemeStyle{}},
      {"editor colours", R"({"editor.background": "#fff", "syntax": {}, "editor.gutter.background": "#eee"})", editor},
      {"editor colour null", R"({"editor.invisible": null, "syntax": {}})", HighlightThemeStyle{}},
      {"status colours among other members",
       R"({"conflict": "#1", "error": "#f00", "syntax": {"string": {}}, "hint.border": "#0f0",)"
       R"( "hint.background": null})",
       status},
      {"unknown members dropped twice", R"({"conflict": "#fff", "conflict": [1, {"a": null}], "syntax": {}})",
       HighlightThemeStyle{}},
      {"no syntax", "{}", "missing field `syntax` at line 1 column 2"},
      {"no syntax before a bad status", R"({"error": 5})", "missing field `syntax` at line 1 column 12"},
      {"syntax null", R"({"syntax": null})", "invalid type: null, expected struct SyntaxColors at line 1 column 15"},
      {"array", "[]", "invalid type: sequence, expected struct HighlightThemeStyle at line 1 column 0"},
      {"string", R"("x")", "invalid type: string \"x\", expected struct HighlightThemeStyle at line 1 column 3"},
      {"status given twice", R"({"syntax": {}, "hint": "#fff", "hint": "#000"})",
       "duplicate field `hint` at line 1 column 38"},
      {"own key given twice", R"({"syntax": {}, "syntax": {}})", "duplicate field `syntax` at line 1 column 24"},
      {"editor key given twice", R"({"editor.foreground": null, "syntax": {}, "editor.foreground": "#000"})",
       "duplicate field `editor.foreground` at line 1 column 62"},
      {"bad status fails at its value", R"({"error": 5, "syntax": {}})",
       "invalid type: integer `5`" + color + " at line 1 column 11"},
      {"bad status after a fault of the text", R"({"error": 5, "syntax": {}, "x": [})",
       "expected value at line 1 column 33"},
      {"bad editor colour fails at once", R"({"editor.background": "#ggg", "syntax": {}})",
       "invalid digit found in string at line 1 column 28"},
      {"deep collected member", R"({"syntax": {}, "x": )" + deep + "}",
       "recursion limit exceeded at line 1 column 146"},
  };
  for (const Case& c : cases)
    highlight_expect<HighlightThemeStyle>(c.label, c.json, c.expected);
}

TEST(HighlightTheme, ThemeIsSharedReadOnlyWithItsNameAndAppearance) {
  // The theme is made const from the start, so those who share it can read it but not change it.
  auto made = std::make_shared<const HighlightTheme>(
      HighlightTheme{"Default Dark", theme::ThemeMode::Dark, HighlightThemeStyle{}});
  std::shared_ptr<const HighlightTheme> share = made;
  EXPECT_EQ(share->name, "Default Dark");
  EXPECT_EQ(share->appearance, theme::ThemeMode::Dark);
  // Two owners of one object: sharing copies the pointer and not the theme.
  EXPECT_EQ(made.use_count(), 2);
  // Light is the default, which is why the theme above is made Dark: a lost appearance would show.
  EXPECT_EQ(HighlightTheme{}.appearance, theme::ThemeMode::Light);
}

}  // namespace
}  // namespace fendrel_component::highlighter

// Styled segments: unique_styles' merging and boundaries, styles over real
// trees (plain text, past the end, reversed and split characters, a node
// captured twice), the capture-name lookup of the highlight theme and its
// conversion, and the three diagnostic colours.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/highlighter/diagnostic_styles.h"
#include "fendrel_component/highlighter/highlighter.h"
#include "fendrel_component/highlighter/theme.h"
#include "highlighter/highlight_print.h"

namespace fendrel_component::highlighter {
namespace {

using fendrel::ByteRange;
using fendrel::HighlightedRange;
using fendrel::HighlightStyle;
using fendrel::Hsla;

// Saturation and lightness stay at 0.5 and alpha at 1, so two of these styles differ by hue alone.
// The other fields are left unset, which lets a merge show what each entry brought.
HighlightStyle hs_color(float hue) {
  HighlightStyle style;
  style.color = Hsla{hue, 0.5f, 0.5f, 1};
  return style;
}

// The colour stays unset on purpose: laid over a coloured entry, this style may add its weight but
// must leave the colour alone.
HighlightStyle hs_weight(float weight) {
  HighlightStyle style;
  style.font_weight = fendrel::FontWeight{weight};
  return style;
}

// Names to colours by a table; others unknown.
class HsTable final : public HighlightStyleResolver {
 public:
  // The table is searched from the front, so if a name were listed twice its first row would
  // answer.
  explicit HsTable(std::vector<std::pair<std::string, HighlightStyle>> table) : m_table(std::move(table)) {}
  // Matches the whole name only. There is no step back from "a.b" to "a" as in the theme's own
  // lookup, so a test sees exactly which names the highlighter asks for.
  std::optional<HighlightStyle> style(std::string_view name) const override {
    // Counted before the search, so a question about an unknown name counts too.
    ++asked;
    for (const auto& [key, style] : m_table) {
      if (key == name)
        return style;
    }
    return std::nullopt;
  }
  // Mutable because style() is const in the resolver interface. It adds up over calls, so a test
  // that wants the count of one call sets it to zero first.
  mutable std::size_t asked = 0;

 private:
  std::vector<std::pair<std::string, HighlightStyle>> m_table;
};

// Segments in order, contiguous, non-empty, exactly covering `range`.
void hs_expect_cover(const std::vector<HighlightedRange>& segments, ByteRange range, const std::string& label) {
  // A failed ASSERT leaves this helper only, not the test that called it. It is needed here
  // because front() and back() below must not run on an empty vector.
  ASSERT_FALSE(segments.empty()) << label;
  EXPECT_EQ(segments.front().range.start, range.start) << label;
  EXPECT_EQ(segments.back().range.end, range.end) << label;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // An empty range is covered by one empty segment, such as [7, 7), so segments must have a
    // length only when the range has one.
    if (range.start != range.end) {
      EXPECT_LT(segments[i].range.start, segments[i].range.end) << label << " segment " << i;
    }
    // Each segment has to start where the one before it ended. Together with the two end checks
    // above, this rules out gaps and overlaps.
    if (i > 0) {
      EXPECT_EQ(segments[i - 1].range.end, segments[i].range.start) << label << " segment " << i;
    }
  }
}

// Entries are laid over one another in list order, and the result is compared whole, so a wrong
// boundary fails a case just as a wrong style does.
TEST(HighlightStyles, UniqueStylesMergesFieldByFieldAndKeepsCaptureEnds) {
  HighlightStyle string_style = hs_color(0.1f);
  HighlightStyle escape = hs_color(0.2f);
  escape.font_weight = fendrel::FontWeight{700};
  // The escape sets a colour itself, so merging it over the string gives the escape unchanged: hue
  // 0.2 replaces 0.1 and weight 700 is added.
  HighlightStyle merged = escape;
  struct Case {
    const char* name;
    ByteRange range;
    std::vector<HighlightedRange> entries;
    std::vector<HighlightedRange> expected;
  };
  // What is expected when the second entry sets only a weight: hue 0.1 survives from the first
  // entry and weight 700 comes from the second.
  HighlightStyle weight_over_color = hs_color(0.1f);
  weight_over_color.font_weight = fendrel::FontWeight{700};
  // The end of an entry splits segments even between equal styles, while a start splits only where
  // the style changes. With an unstyled entry {3, 6} in {0, 6}, nothing ends at 3, so the gap and
  // the entry form one segment. With unstyled entries {0, 3} and {3, 6} in {0, 9}, ends at 3 and 6
  // give three segments. In the last case {0, 6} and {7, 30} are cut to {4, 6} and {7, 8}, leaving
  // {6, 7} unstyled.
  const Case cases[] = {
      {"an escape inside a string", {0, 10}, {{{0, 10}, string_style}, {{3, 5}, escape}},
       {{{0, 3}, string_style}, {{3, 5}, merged}, {{5, 10}, string_style}}},
      {"adjacent equal captures stay two", {0, 6}, {{{0, 3}, hs_color(0.3f)}, {{3, 6}, hs_color(0.3f)}},
       {{{0, 3}, hs_color(0.3f)}, {{3, 6}, hs_color(0.3f)}}},
      {"a gap and an unknown capture merge", {0, 6}, {{{3, 6}, {}}}, {{{0, 6}, {}}}},
      {"an unknown capture still ends a segment", {0, 9}, {{{0, 3}, {}}, {{3, 6}, {}}}, {{{0, 3}, {}}, {{3, 6}, {}}, {{6, 9}, {}}}},
      {"the later entry wins field by field", {0, 4}, {{{0, 4}, hs_color(0.1f)}, {{0, 4}, hs_weight(700)}},
       {{{0, 4}, weight_over_color}}},
      {"a later colour replaces, never blends", {0, 4}, {{{0, 4}, hs_color(0.1f)}, {{0, 4}, hs_color(0.9f)}},
       {{{0, 4}, hs_color(0.9f)}}},
      {"empty and reversed entries are dropped", {0, 4}, {{{2, 2}, hs_color(0.1f)}, {{3, 1}, hs_color(0.2f)}},
       {{{0, 4}, {}}}},
      {"the unstyled tail reaches the end", {0, 20}, {{{0, 5}, hs_color(0.1f)}},
       {{{0, 5}, hs_color(0.1f)}, {{5, 20}, {}}}},
      {"an empty range", {7, 7}, {}, {{{7, 7}, {}}}},
      {"entries outside the range are cut to it", {4, 8}, {{{0, 6}, hs_color(0.1f)}, {{7, 30}, hs_color(0.2f)}},
       {{{4, 6}, hs_color(0.1f)}, {{6, 7}, {}}, {{7, 8}, hs_color(0.2f)}}},
  };
  // The loop uses EXPECT, so one wrong case does not hide the ones after it; the name in the
  // message tells them apart.
  for (const Case& c : cases)
    EXPECT_EQ(unique_styles(c.range, c.entries), c.expected) << c.name;
}

TEST(HighlightStyles, StylesCoverTheRangeOnCharacterBoundaries) {
  // Only these four capture names get a colour. Text captured under another name has to come out
  // unstyled.
  const HsTable table({{"string", hs_color(0.1f)}, {"number", hs_color(0.2f)}, {"property", hs_color(0.3f)},
                       {"constant", hs_color(0.4f)}});
  // Plain text and an unparsed highlighter: one unstyled segment.
  SyntaxHighlighter plain = SyntaxHighlighter::create("text");
  // Without a tree the range comes back as it was asked for, though this highlighter has been
  // given no text that reaches byte 9.
  EXPECT_EQ(plain.styles({2, 9}, table), (std::vector<HighlightedRange>{{{2, 9}, {}}}));
  // Creating the highlighter parses nothing; a tree exists only after update_edits below. Until
  // then a known language answers like plain text.
  SyntaxHighlighter unparsed = SyntaxHighlighter::create("json");
  EXPECT_EQ(unparsed.styles({0, 4}, table), (std::vector<HighlightedRange>{{{0, 4}, {}}}));

  // Byte offsets used below: the first key is 1..5 with é at 2..4, the number 1 is at 7, the
  // second key is 10..18 with 日 at 11..14, and the text is 32 bytes long.
  SyntaxHighlighter json = SyntaxHighlighter::create("json");
  // "é" and "日本" make the keys multi-byte.
  const Rope text(R"({"é": 1, "日本": [true, 2.5]})");
  // An empty edit list with the full text is the first parse. The checks below mean nothing
  // without a tree, so a failure ends the test here.
  ASSERT_TRUE(json.update_edits({}, text));
  const std::size_t n = text.len();
  const std::vector<HighlightedRange> whole = json.styles({0, n}, table);
  hs_expect_cover(whole, {0, n}, "whole");
  // "é" is the key: bytes 1..5 with the quotes.
  EXPECT_EQ(whole[1], (HighlightedRange{{1, 5}, hs_color(0.3f)}));
  struct Case {
    const char* name;
    ByteRange range;
  };
  // With a length of 32 the first two ranges are {0, 42} and {35, 41}. Offset 3 is the second byte
  // of é, and offset 12 is the second byte of 日.
  const Case cases[] = {
      {"past the end", {0, n + 10}},
      {"wholly past the end", {n + 3, n + 9}},
      {"starting inside é", {3, n}},
      {"ending inside 日", {0, 12}},
      {"a one-byte range inside a character", {3, 4}},
      {"an empty range", {6, 6}},
      {"a reversed range", {9, 2}},
      {"far past the end", {0, std::size_t{1} << 40}},
  };
  for (const Case& c : cases) {
    const std::vector<HighlightedRange> segments = json.styles(c.range, table);
    // The checks below call back() on the list, so even an empty, a reversed or a wholly outside
    // range must give at least one segment.
    ASSERT_FALSE(segments.empty()) << c.name;
    for (const HighlightedRange& segment : segments) {
      // An offset at or beyond the length passes without a look at the text, since there are no
      // characters there to split. Below it, both ends must fall between characters.
      EXPECT_TRUE(segment.range.start >= n || text.is_char_boundary(segment.range.start)) << c.name;
      EXPECT_TRUE(segment.range.end >= n || text.is_char_boundary(segment.range.end)) << c.name;
    }
    // Contiguity is checked here without hs_expect_cover, because the first start may lie before
    // the range asked for: {3, 4} starts at 2.
    for (std::size_t i = 1; i < segments.size(); ++i) {
      EXPECT_EQ(segments[i - 1].range.end, segments[i].range.start) << c.name;
    }
    // A range that runs past the text is still answered up to the end asked for. For {0, 42} the
    // last segment must stop at 42, not at 32, and carry no style.
    if (c.range.end > n && c.range.start <= c.range.end) {
      EXPECT_EQ(segments.back().range.end, c.range.end) << c.name;
      EXPECT_EQ(segments.back().style, HighlightStyle{}) << c.name;
    }
  }
  // The start moves back from 3 to 2, the first byte of é, while 4 is a boundary already and
  // stays. The colour is that of the key around it.
  EXPECT_EQ(json.styles({3, 4}, table), (std::vector<HighlightedRange>{{{2, 4}, hs_color(0.3f)}}));
  // A reversed range collapses to an empty segment at its start; its ends are not swapped.
  EXPECT_EQ(json.styles({9, 2}, table), (std::vector<HighlightedRange>{{{9, 9}, {}}}));
  // One resolver question per entry.
  table.asked = 0;
  (void)json.styles({0, n}, table);
  // The first bound shows that the resolver was asked at all. The second limits the questions for
  // the whole text: one for each of its 32 bytes would go well past 12.
  EXPECT_GT(table.asked, 0u);
  EXPECT_LE(table.asked, 12u);
}

// Both patterns capture the same number node, and the two names are given styles in different
// fields, so a merge of the two would show.
TEST(HighlightStyles, ANodeCapturedTwiceTakesTheFirstName) {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  // A copy of the registered configuration, so the changes below leave the json entry itself as it
  // was while the new language keeps the rest of its settings.
  registry::LanguageConfig twice = *registry.language("json");
  twice.name = fendrel::SharedString("hs_twice");
  twice.highlights = fendrel::SharedString("(number) @first\n(number) @second\n");
  // The copied injection and locals queries are cleared, which leaves the two highlight patterns
  // above as the only queries carried into this language.
  twice.injections = fendrel::SharedString();
  twice.locals = fendrel::SharedString();
  // The registry is a singleton shared by the whole test program, so the entry is registered under
  // a name of its own instead of replacing "json".
  registry.register_language("hs_twice", twice);
  SyntaxHighlighter highlighter = SyntaxHighlighter::create("hs_twice");
  // Makes sure that create picked the new entry; with another language the expected segments would
  // say nothing about the two patterns.
  ASSERT_EQ(highlighter.language().view(), "hs_twice");
  ASSERT_TRUE(highlighter.update_edits({}, Rope("[12]")));
  // Had both names been applied, bytes 1..3 would carry weight 700 as well as hue 0.1. Only the
  // colour is expected.
  const HsTable table({{"first", hs_color(0.1f)}, {"second", hs_weight(700)}});
  EXPECT_EQ(highlighter.styles({0, 4}, table),
            (std::vector<HighlightedRange>{{{0, 1}, {}}, {{1, 3}, hs_color(0.1f)}, {{3, 4}, {}}}));
}

// The lookup has two steps at most: the name as given, then the part before the first full stop.
// Parts in between are not tried.
TEST(HighlightStyles, CaptureNamesLookUpTheWholeNameThenTheFirstSegment) {
  const ThemeStyle red{Hsla{0, 1, 0.5f, 1}, std::nullopt, std::nullopt};
  const ThemeStyle blue{Hsla{0.6f, 1, 0.5f, 1}, std::nullopt, std::nullopt};
  // Sets the listed captures through member pointers and leaves the rest unset, so each case shows
  // exactly what its lookup can find.
  const auto with = [](std::initializer_list<std::pair<SyntaxColors::Member, ThemeStyle>> set) {
    SyntaxColors colors;
    for (const auto& [member, style] : set)
      colors.*member = style;
    return colors;
  };
  // The expected styles go through the same conversion as the theme's, so these cases test the
  // lookup and not the conversion.
  const std::optional<HighlightStyle> r = red.to_highlight_style();
  const std::optional<HighlightStyle> b = blue.to_highlight_style();
  struct Case {
    const char* name;
    SyntaxColors colors;
    std::optional<HighlightStyle> expected;
  };
  // "string.special.regex" goes straight to "string": with only string_special set it finds
  // nothing, and with both set it takes the blue of string. "keyword." has the first part
  // "keyword" and matches, while ".keyword" has an empty first part and does not. A record that is
  // present but empty, as for "punctuation.bracket", ends the lookup with an empty style and hides
  // the red of "punctuation".
  const Case cases[] = {
      {"keyword.function", with({{&SyntaxColors::keyword, red}}), r},
      {"keyword.function", SyntaxColors{}, std::nullopt},
      {"string.special.regex", with({{&SyntaxColors::string_special, red}}), std::nullopt},
      {"string.special.regex", with({{&SyntaxColors::string, blue}, {&SyntaxColors::string_special, red}}), b},
      {"comment.doc", with({{&SyntaxColors::comment, red}}), r},
      {"comment.doc.__attribute__", with({{&SyntaxColors::comment, red}, {&SyntaxColors::comment_doc, blue}}), r},
      {"comment.doc", with({{&SyntaxColors::comment, red}, {&SyntaxColors::comment_doc, blue}}), b},
      {"", with({{&SyntaxColors::keyword, red}}), std::nullopt},
      {".", with({{&SyntaxColors::keyword, red}}), std::nullopt},
      {".keyword", with({{&SyntaxColors::keyword, red}}), std::nullopt},
      {"Keyword", with({{&SyntaxColors::keyword, red}}), std::nullopt},
      {"keyword.", with({{&SyntaxColors::keyword, red}}), r},
      {"text.literal", SyntaxColors{}, std::nullopt},
      {"punctuation.bracket", with({{&SyntaxColors::punctuation_bracket, ThemeStyle{}}, {&SyntaxColors::punctuation, red}}),
       HighlightStyle{}},
      {"punctuation.bracket", with({{&SyntaxColors::punctuation, red}}), r},
      {"string.special.symbol", with({{&SyntaxColors::string, red}, {&SyntaxColors::string_special, blue}}), r},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.colors.style(c.name), c.expected) << '"' << c.name << '"';

  // The theme answers through the resolver interface.
  auto theme = std::make_shared<HighlightTheme>();
  theme->style.syntax.keyword = red;
  // The theme is filled in before the resolver is made from it; here "keyword.control" is answered
  // through the first part of its name.
  const std::shared_ptr<const HighlightStyleResolver> resolver = HighlightTheme::resolver(theme);
  EXPECT_EQ(resolver->style("keyword.control"), r);
  EXPECT_EQ(resolver->style("type"), std::nullopt);
  // A theme whose styles are all unset styles nothing.
  const HighlightThemeResolver empty(std::make_shared<const HighlightTheme>());
  // Walks the table of known names, so a capture added to it is covered too. An unset capture must
  // give no value, which differs from an empty style.
  for (const auto& [key, member] : SyntaxColors::keys)
    EXPECT_EQ(empty.style(key), std::nullopt) << key;
}

TEST(HighlightStyles, ThemeStylesConvertAndReadFromParsedValues) {
  struct Case {
    const char* name;
    ThemeStyle style;
    HighlightStyle expected;
  };
  // Expected styles are built field by field from empty ones, so a conversion that sets an extra
  // field, such as an underline, fails the comparison.
  HighlightStyle italic;
  italic.font_style = fendrel::FontStyle::Italic;
  HighlightStyle upright;
  upright.font_style = fendrel::FontStyle::Normal;
  HighlightStyle colored_bold = hs_color(0.5f);
  colored_bold.font_weight = fendrel::FontWeight{700};
  // Thin becomes weight 100 and Bold 700. A field that is unset in the theme stays unset, so a
  // style with only a weight cannot overwrite a colour beneath it.
  const Case cases[] = {
      {"nothing set", ThemeStyle{}, HighlightStyle{}},
      {"underline draws upright, no underline", ThemeStyle{std::nullopt, FontStyle::Underline, std::nullopt}, upright},
      {"normal", ThemeStyle{std::nullopt, FontStyle::Normal, std::nullopt}, upright},
      {"italic", ThemeStyle{std::nullopt, FontStyle::Italic, std::nullopt}, italic},
      {"only a weight has no colour", ThemeStyle{std::nullopt, std::nullopt, FontWeightContent::Thin}, hs_weight(100)},
      {"colour and weight", ThemeStyle{Hsla{0.5f, 0.5f, 0.5f, 1}, std::nullopt, FontWeightContent::Bold}, colored_bold},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.style.to_highlight_style(), c.expected) << c.name;

  // A case with a style must read to exactly that; one without must fail, and its message is then
  // only a part of the error text.
  struct Read {
    const char* json;
    std::optional<ThemeStyle> style;
    const char* message;
  };
  // The array form needs three entries, so two nulls fail by length although nulls are allowed.
  // 450 is a number but not one of the nine steps.
  const Read reads[] = {
      {R"({"color": "#ff0000"})", ThemeStyle{fendrel::hsla_from_rgba(*fendrel::Rgba::try_from("#ff0000")),
                                              std::nullopt, std::nullopt},
       ""},
      {R"({"font_weight": 700, "font_style": {"italic": null}})",
       ThemeStyle{std::nullopt, FontStyle::Italic, FontWeightContent::Bold}, ""},
      {R"({"font_weight": 450})", std::nullopt,
       "invalid value: 450, expected one of: 100, 200, 300, 400, 500, 600, 700, 800, 900"},
      {R"({"font_weight": "bold"})", std::nullopt, "invalid type"},
      {R"({"color": 5})", std::nullopt, "expected a string in the format #rrggbb or #rrggbbaa"},
      {R"([null, null])", std::nullopt, "invalid length 2"},
      {R"("red")", std::nullopt, "struct ThemeStyle"},
  };
  for (const Read& read : reads) {
    // Reading takes two steps: the text becomes a JSON value, then the style is read from that
    // value. The refusals tested here belong to the second step, so the first must succeed.
    base::Result<base::json::Value> value = base::json::parse(read.json);
    ASSERT_TRUE(value) << read.json;
    base::Result<ThemeStyle> style = ThemeStyle::from_value(*value);
    if (read.style) {
      ASSERT_TRUE(style) << read.json << ": " << style.error().message;
      EXPECT_EQ(*style, *read.style) << read.json;
    } else {
      ASSERT_FALSE(style) << read.json;
      EXPECT_NE(style.error().message.find(read.message), std::string::npos)
          << read.json << ": " << style.error().message;
    }
  }
}

TEST(HighlightStyles, DiagnosticColoursFallBackToTheBaseColours) {
  using diagnostic_styles::DiagnosticSeverity;
  // Colours that are not set below are zero-initialised, so falling back to a wrong one shows up
  // in the comparison.
  theme::ThemeColor colors{};
  colors.background = Hsla{0, 0, 1, 1};
  colors.base_red = Hsla{0, 1, 0.5f, 1};
  colors.base_yellow = Hsla{0.16f, 1, 0.5f, 1};
  colors.base_blue = Hsla{0.66f, 1, 0.5f, 1};
  // The only base colour that is not opaque. Its alpha of 0.5 has to be replaced by 0.2 for a
  // background; multiplying would give 0.1.
  colors.base_cyan = Hsla{0.5f, 1, 0.5f, 0.5f};
  const HighlightTheme unset;
  struct Case {
    DiagnosticSeverity severity;
    Hsla base;
  };
  const Case cases[] = {{DiagnosticSeverity::Error, colors.base_red},
                        {DiagnosticSeverity::Warning, colors.base_yellow},
                        {DiagnosticSeverity::Information, colors.base_blue},
                        {DiagnosticSeverity::Hint, colors.base_cyan}};
  // With no status colour set, text and border take the base colour as it is, alpha included,
  // while the background is that colour at alpha 0.2 over the editor's background.
  for (const Case& c : cases) {
    EXPECT_EQ(diagnostic_styles::diagnostic_foreground(c.severity, unset, colors), c.base);
    EXPECT_EQ(diagnostic_styles::diagnostic_border(c.severity, unset, colors), c.base);
    Hsla over = c.base;
    over.a = 0.2f;
    const Hsla blended = colors.background.blend(over);
    EXPECT_EQ(diagnostic_styles::diagnostic_background(c.severity, unset, colors), blended);
    // The background beneath is opaque, so the blend must be opaque as well.
    EXPECT_EQ(blended.a, 1.0f);
  }
  // Status colours win; a background is taken as it is, alpha included; a
  // colour at alpha 0.5 still blends at 0.2.
  HighlightTheme set;
  // Error gets no border colour and warning no background colour, so each shows which value stands
  // in for a missing one.
  set.style.status.error = Hsla{0.9f, 0.5f, 0.5f, 1};
  set.style.status.error_background = Hsla{0.1f, 0.2f, 0.3f, 0.5f};
  set.style.status.warning = Hsla{0.2f, 0.5f, 0.5f, 1};
  set.style.status.warning_border = Hsla{0.3f, 0.5f, 0.5f, 1};
  set.style.status.hint = Hsla{0.4f, 0.6f, 0.5f, 0.5f};
  EXPECT_EQ(diagnostic_styles::diagnostic_foreground(DiagnosticSeverity::Error, set, colors), *set.style.status.error);
  // No error_border is set, so the border takes the status colour and not base_red.
  EXPECT_EQ(diagnostic_styles::diagnostic_border(DiagnosticSeverity::Error, set, colors), *set.style.status.error);
  EXPECT_EQ(diagnostic_styles::diagnostic_background(DiagnosticSeverity::Error, set, colors),
            *set.style.status.error_background);
  EXPECT_EQ(diagnostic_styles::diagnostic_border(DiagnosticSeverity::Warning, set, colors),
            *set.style.status.warning_border);
  // Setting a border colour must not change the foreground, which still comes from the plain
  // warning colour.
  EXPECT_EQ(diagnostic_styles::diagnostic_foreground(DiagnosticSeverity::Warning, set, colors),
            *set.style.status.warning);
  // No hint_background is set, so the background is blended from the status colour, not from
  // base_cyan.
  EXPECT_EQ(diagnostic_styles::diagnostic_background(DiagnosticSeverity::Hint, set, colors),
            colors.background.blend(Hsla{0.4f, 0.6f, 0.5f, 0.2f}));
}

// Through the application: the theme global's highlight theme and colours
// at the moment of the call.
TEST(HighlightStyles, DiagnosticColoursReadTheThemeGlobal) {
  using diagnostic_styles::DiagnosticSeverity;
  fendrel::testing::TestAppContext cx;
  // Has to run before the first read, since the calls below take their colours from the theme
  // global.
  cx.update([](fendrel::App& app) { theme::init(app); });
  // Asks the application again on each call, so a later call sees a theme changed in between. The
  // tuple holds foreground, border and background in that order.
  const auto colours = [&cx](DiagnosticSeverity severity) {
    return cx.with_app([severity](fendrel::App& app) {
      return std::tuple(diagnostic_styles::diagnostic_foreground(severity, app),
                        diagnostic_styles::diagnostic_border(severity, app),
                        diagnostic_styles::diagnostic_background(severity, app));
    });
  };
  // The pair holds copies, so both can be used after with_app has returned and when the global is
  // edited further down.
  const auto [theme_colors, highlight] = cx.with_app([](fendrel::App& app) {
    const theme::Theme& global = theme::Theme::global(app);
    return std::pair(global.colors, global.highlight_theme);
  });
  // The overload that takes the application must agree with the one given the global's highlight
  // theme and colours directly.
  EXPECT_EQ(colours(DiagnosticSeverity::Warning),
            std::tuple(diagnostic_styles::diagnostic_foreground(DiagnosticSeverity::Warning, *highlight, theme_colors),
                       diagnostic_styles::diagnostic_border(DiagnosticSeverity::Warning, *highlight, theme_colors),
                       diagnostic_styles::diagnostic_background(DiagnosticSeverity::Warning, *highlight, theme_colors)));
  // A highlight theme without status colours falls back to the base red.
  cx.update([](fendrel::App& app) {
    // Puts a new empty theme in place of the shared one instead of changing it, so the copy taken
    // above keeps its colours.
    theme::Theme::edit(app, [](theme::Theme& t) { t.highlight_theme = std::make_shared<const HighlightTheme>(); });
  });
  // Read after the edit, so the expected red belongs to the theme in force when the colours are
  // asked for.
  const fendrel::Hsla red = cx.with_app([](fendrel::App& app) { return theme::Theme::global(app).colors.base_red; });
  // The background is left out of these two checks because it would be a blend and not the plain
  // red.
  EXPECT_EQ(std::get<0>(colours(DiagnosticSeverity::Error)), red);
  EXPECT_EQ(std::get<1>(colours(DiagnosticSeverity::Error)), red);
}

}  // namespace
}  // namespace fendrel_component::highlighter

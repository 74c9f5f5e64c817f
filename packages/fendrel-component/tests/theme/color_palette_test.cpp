// The built-in palette: the embedded document read whole, its rows against
// the colours the theme has always shown, the names that reach its scales,
// shade fall-backs, and the reader's rules on small hand-made documents.
#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel_component/theme/color.h"

namespace fendrel_component::theme {
namespace {

using fendrel::Hsla;

// Compares channel by channel with a tolerance of a few units in the last place, so values written
// as rounded decimals match and a failure names the channel that is off.
void palette_expect_color(const Hsla& actual, const Hsla& expected) {
  EXPECT_FLOAT_EQ(actual.h, expected.h);
  EXPECT_FLOAT_EQ(actual.s, expected.s);
  EXPECT_FLOAT_EQ(actual.l, expected.l);
  EXPECT_FLOAT_EQ(actual.a, expected.a);
}

// A bad regeneration of the built-in document fails here, in CI, rather than
// at a user's start-up.
TEST(Palette, TheEmbeddedDocumentReadsWhole) {
  const base::Result<VelmoraColors> read = read_velmora_colors(default_colors_document());
  ASSERT_TRUE(read.has_value()) << read.error().message;
  std::size_t shades = 0;
  // Each table entry pairs a scale's name in the document with a pointer to the palette member it
  // fills, so one loop reaches all the scales without naming them.
  for (const ColorScaleMember& scale : k_color_scales) {
    SCOPED_TRACE(scale.name);
    const ColorScale& entries = (*read).*scale.member;
    EXPECT_EQ(entries.size(), 11u);
    // Together with the size of 11 checked above, finding these eleven shades means the scale
    // holds exactly them.
    for (std::size_t shade : {50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950}) {
      ASSERT_TRUE(entries.contains(shade)) << shade;
      // The shade is stored twice, as the key and inside the entry, and the two have to agree.
      EXPECT_EQ(entries.at(shade).scale, shade);
      EXPECT_EQ(entries.at(shade).hsla.a, 1.0f);
    }
    shades += entries.size();
  }
  // 22 scales of 11 shades each. A scale added to the table or the document changes this total and
  // the 244 in the next test.
  EXPECT_EQ(shades, 242u);
  // Black and white are single colours outside any scale, so their shade number is 0.
  EXPECT_EQ(read->black.scale, 0u);
  EXPECT_EQ(read->white.scale, 0u);
  // The process-wide palette is the same reading.
  EXPECT_EQ(DEFAULT_COLORS->red, read->red);
  EXPECT_EQ(DEFAULT_COLORS->black, read->black);
  // Dereferencing twice gives the same address: the palette is one lasting object, not a new
  // reading for each use, so references into it may be kept.
  EXPECT_EQ(&*DEFAULT_COLORS, &*DEFAULT_COLORS);
}

// Every colour text of the document: "H S% L%" with at most one decimal and
// no trailing ".0"; the members the reader skips are there, so its skipping
// runs on the real document.
TEST(Palette, TheEmbeddedTextsKeepTheirWrittenForm) {
  // Parsed with the JSON library and not with the palette reader, so the written texts are seen
  // before any conversion.
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(default_colors_document());
  // Stricter than the reader, which also accepts "210 40 98"; in the document the percent signs
  // are required. "222.2 84% 4.9%" matches.
  const std::regex form(R"(^\d{1,3}(\.\d)? \d{1,3}(\.\d)?% \d{1,3}(\.\d)?%$)");
  std::vector<std::string> texts = {document["black"]["hslChannel"], document["white"]["hslChannel"]};
  for (const ColorScaleMember& scale : k_color_scales)
    for (const auto& entry : document[std::string(scale.name)])
      texts.push_back(entry["hslChannel"]);
  // 22 × 11 = 242 scale entries plus black and white.
  EXPECT_EQ(texts.size(), 244u);
  for (const std::string& text : texts) {
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    // The pattern alone would let "84.0%" through, as one decimal is allowed.
    EXPECT_EQ(text.find(".0"), std::string::npos) << text;
  }
  for (const char* skipped : {"inherit", "_doc", "current", "transparent"})
    EXPECT_TRUE(document.contains(skipped) && document[skipped].is_string()) << skipped;
}

TEST(Palette, TellingRowsHoldTheirColours) {
  struct Row {
    const char* what;
    Hsla read;
    const char* text;
    Hsla expected;
  };
  const VelmoraColors& palette = *DEFAULT_COLORS;
  // Hue is stored as a fraction of the circle and the other two as fractions of 100: "217.2 91.2%
  // 59.8%" becomes 217.2 / 360 = 0.60333, 0.912 and 0.598. Alpha is 1, since the texts have no
  // place for it.
  const Row rows[] = {
      {"slate 50", palette.slate.at(50).hsla, "210 40% 98%", {0.5833333f, 0.40f, 0.98f, 1}},
      {"red 500", palette.red.at(500).hsla, "0 84.2% 60.2%", {0, 0.842f, 0.602f, 1}},
      {"blue 500", palette.blue.at(500).hsla, "217.2 91.2% 59.8%", {0.6033334f, 0.912f, 0.598f, 1}},
      {"neutral 950", palette.neutral.at(950).hsla, "0 0% 3.9%", {0, 0, 0.039f, 1}},
      {"slate 950", palette.slate.at(950).hsla, "222.2 84% 4.9%", {0.6172222f, 0.84f, 0.049f, 1}},
      {"black", palette.black.hsla, "0 0% 0%", {0, 0, 0, 1}},
      {"white", palette.white.hsla, "0 0% 100%", {0, 0, 1, 1}},
  };
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(default_colors_document());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    palette_expect_color(row.read, row.expected);
    const base::Result<Hsla> parsed = from_hsl_channel(row.text);
    ASSERT_TRUE(parsed.has_value());
    // Exact equality, unlike the tolerant check above: the palette and a direct parse of the same
    // text must take the same arithmetic path.
    EXPECT_EQ(*parsed, row.read);
  }
  // Index 10 is the last of the eleven entries, shade 950, so the array in the document is in
  // ascending order at its end.
  EXPECT_EQ(document["slate"][10]["hslChannel"], "222.2 84% 4.9%");
}

TEST(Palette, HslChannelTexts) {
  struct Case {
    const char* text;
    Hsla expected;
  };
  // Percent signs are dropped wherever they stand, and values out of range are clamped, not
  // wrapped: a hue of 400 gives 400 / 360 = 1.11 and then 1, not the 0.11 of a turn by 40 degrees.
  // 1e40 overflows to infinity and clamps to 1, while NaN becomes 0.
  const Case cases[] = {
      {"210 40% 98%", {0.5833333f, 0.40f, 0.98f, 1}},
      {"210 40 98", {0.5833333f, 0.40f, 0.98f, 1}},
      {"210% 40%% 98", {0.5833333f, 0.40f, 0.98f, 1}},
      {"  210\t40%\n98%  ", {0.5833333f, 0.40f, 0.98f, 1}},
      // No-break and ideographic spaces are whitespace too.
      {"210\u00a040%\u300098%", {0.5833333f, 0.40f, 0.98f, 1}},
      {"400 120% 50%", {1, 1, 0.5f, 1}},
      {"-30 -5% 200%", {0, 0, 1, 1}},
      {"1e40 nan% 50%", {1, 0, 0.5f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const base::Result<Hsla> color = from_hsl_channel(c.text);
    ASSERT_TRUE(color.has_value()) << color.error().message;
    palette_expect_color(*color, c.expected);
  }
  // The parts are counted before any is read as a number. "210 % 98" has three parts, so it gets
  // past the count and fails only because nothing is left of the middle one without its percent
  // sign.
  const std::pair<const char*, const char*> failures[] = {
      {"210 40%", "expected hslChannel has 3 parts, e.g: '210 40% 98%'"},
      {"210 40% 98% 1", "expected hslChannel has 3 parts, e.g: '210 40% 98%'"},
      {"", "expected hslChannel has 3 parts, e.g: '210 40% 98%'"},
      {"210 forty 98", "failed to parse number"},
      {"210 % 98", "failed to parse number"},
      {"210 40% 9\xff", "failed to parse number"},
  };
  for (const auto& [text, message] : failures) {
    const base::Result<Hsla> color = from_hsl_channel(text);
    ASSERT_FALSE(color.has_value()) << text;
    EXPECT_EQ(color.error().message, message) << text;
  }
}

// A document of every required member with one shade each, into which a
// case writes its own members.
std::string palette_text(const std::string& extra_scale_entry = "", const std::string& tail = "",
                             const std::string& skip = "") {
  // Black is written with "hslChannel" and white with "hsla" on purpose: both names lead to the
  // same field, so each document built here exercises both.
  std::string text = R"({"inherit": "inherit", "black": {"hslChannel": "0 0% 0%"}, "white": {"hsla": "0 0% 100%"})";
  for (const ColorScaleMember& scale : k_color_scales) {
    // Leaving one scale out is how the missing-field cases are made.
    if (scale.name == skip)
      continue;
    // "hex" is a member the reader does not use, so a plain document also shows that unknown
    // members are skipped.
    text += ", \"" + std::string(scale.name) + "\": [{\"scale\": 500, \"hslChannel\": \"10 20% 30%\", \"hex\": \"#x\"}";
    // The extra entry goes into red only, after its 500 entry, so it can replace that shade or add
    // another.
    if (scale.name == "red" && !extra_scale_entry.empty())
      text += ", " + extra_scale_entry;
    text += "]";
  }
  // The tail is placed inside the closing brace, so a tail that adds a member has to begin with a
  // comma.
  return text + tail + "}";
}

TEST(Palette, TheReaderFollowsTheDocumentRules) {
  const base::Result<VelmoraColors> plain = read_velmora_colors(palette_text());
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  palette_expect_color(plain->white.hsla, {0, 0, 1, 1});
  // A later entry of a shade replaces an earlier one; the pair form reads.
  const base::Result<VelmoraColors> twice =
      read_velmora_colors(palette_text(R"({"scale": 500, "hslChannel": "0 100% 50%"}, [50, "0 0% 90%"])"));
  ASSERT_TRUE(twice.has_value()) << twice.error().message;
  // Pure red from the second 500 entry; the first, "10 20% 30%", is gone.
  palette_expect_color(twice->red.at(500).hsla, {0, 1, 0.5f, 1});
  // The two-element array is read as shade, then colour text.
  palette_expect_color(twice->red.at(50).hsla, {0, 0, 0.9f, 1});
  // An entry without a scale is shade 0.
  const base::Result<VelmoraColors> unnumbered = read_velmora_colors(palette_text(R"({"hslChannel": "0 0% 1%"})"));
  ASSERT_TRUE(unnumbered.has_value());
  EXPECT_TRUE(unnumbered->red.contains(0));

  struct Failure {
    std::string document;
    // Only the beginning is compared, because the reader appends the position, which depends on
    // the length of the document built.
    const char* starts;
  };
  // "hsla" beside "hslChannel" counts as a duplicate and is reported under the second name, since
  // both fill one field. The array forms are checked by length: "[50]" lacks its colour and "[]"
  // as a whole document has none of the fields. A complete document followed by more text is
  // refused too.
  const Failure failures[] = {
      {palette_text("", "", "rose"), "missing field `rose`"},
      {palette_text("", R"(, "red": [])"), "duplicate field `red`"},
      {palette_text(R"({"scale": 1, "scale": 2, "hslChannel": "0 0% 0%"})"), "duplicate field `scale`"},
      {palette_text(R"({"hsla": "0 0% 0%", "hslChannel": "0 0% 0%"})"), "duplicate field `hslChannel`"},
      {palette_text(R"({"scale": 100})"), "missing field `hslChannel`"},
      {palette_text(R"({"scale": -1, "hslChannel": "0 0% 0%"})"), "invalid value"},
      {palette_text(R"({"hslChannel": 5})"), "invalid type"},
      {palette_text(R"({"hslChannel": "0 0%"})"), "expected hslChannel has 3 parts, e.g: '210 40% 98%'"},
      {palette_text(R"({"hslChannel": "0 x% 0%"})"), "failed to parse number"},
      {palette_text(R"([50])"), "invalid length 1"},
      {palette_text() + " {}", "trailing characters"},
      {"[]", "invalid length 0"},
      {"", "EOF while parsing"},
  };
  for (const Failure& failure : failures) {
    const base::Result<VelmoraColors> read = read_velmora_colors(failure.document);
    ASSERT_FALSE(read.has_value()) << failure.document;
    EXPECT_TRUE(read.error().message.starts_with(failure.starts)) << read.error().message;
    // Errors say where reading stopped.
    EXPECT_NE(read.error().message.find(" at line "), std::string::npos) << read.error().message;
  }
}

// A broken built-in document stops the program with the reader's error.
TEST(Palette, ABrokenBuiltInDocumentStopsTheProgram) {
  // A missing field is noticed at the closing brace. The document is one line and the brace is its
  // last character, so the column equals the length of the text.
  EXPECT_FATAL(velmora_colors_or_stop(palette_text("", "", "rose")),
               "failed to parse default-colors.json: missing field `rose` at line 1 column " +
                   std::to_string(palette_text("", "", "rose").size()));
  EXPECT_FATAL(velmora_colors_or_stop(palette_text(R"({"hslChannel": "0 x% 0%"})")), "failed to parse number");
  // With a good document the same function returns normally, and its result matches the shared
  // palette.
  EXPECT_EQ(velmora_colors_or_stop(default_colors_document()).red, DEFAULT_COLORS->red);
}

TEST(Palette, ConcurrentFirstReadersShareOneReading) {
  std::vector<std::thread> threads;
  // Null to begin with, so a thread that stored nothing would fail the comparison below.
  std::atomic<const VelmoraColors*> seen[8] = {};
  for (auto& slot : seen)
    threads.emplace_back([&slot] { slot = &*DEFAULT_COLORS; });
  // All threads are joined before the slots are read or leave scope, which the references captured
  // by the threads depend on.
  for (std::thread& thread : threads)
    thread.join();
  for (const auto& slot : seen)
    EXPECT_EQ(slot.load(), &*DEFAULT_COLORS);
  EXPECT_EQ(DEFAULT_COLORS->violet.size(), 11u);
}

TEST(ColorName, NamesMatchAfterLowerCasingOnly) {
  // Lower-casing has to work on whole characters: the Kelvin sign takes three bytes in UTF-8 and
  // becomes a single "k", so the result may be shorter than the input.
  const std::pair<const char*, ColorName::Value> names[] = {
      {"red", ColorName::Red},       {"Red", ColorName::Red},         {"RED", ColorName::Red},
      {"white", ColorName::White},   {"BLACK", ColorName::Black},     {"Neutral", ColorName::Neutral},
      {"gray", ColorName::Gray},     {"FUCHSIA", ColorName::Fuchsia}, {"rose", ColorName::Rose},
      // Full Unicode lower-casing: the Kelvin sign lower-cases to "k".
      {"PIN\u212A", ColorName::Pink},
  };
  for (const auto& [text, value] : names) {
    const base::Result<ColorName> name = ColorName::try_from(text);
    ASSERT_TRUE(name.has_value()) << text;
    EXPECT_EQ(name->value, value) << text;
  }
  // Each value goes to its text and back. The cast needs the enumerators to run from 0 to k_count
  // - 1 without gaps, so a new colour must keep that numbering.
  for (std::size_t i = 0; i < ColorName::k_count; ++i) {
    const ColorName name{static_cast<ColorName::Value>(i)};
    EXPECT_EQ(ColorName::try_from(name.text()).value(), name) << name.text();
  }
  // Nothing is trimmed; the three scales without a name stay out of reach;
  // bytes that are not UTF-8 are no name, and nothing reads past them.
  for (const char* text : {" red", "red ", "slate", "zinc", "stone", "", "re d", "redd", "transparent",
                           "re\xff", "\xc3", "r\xc3\xa9" "d", "\xe2\x84", "PIN\u212A\u212A", "gr\xc3\xa4" "y"}) {
    // "\xe2\x84" is the Kelvin sign without its last byte, and "\xc3" a lead byte with nothing
    // after it; both end where a decoder expects more. In "r\xc3\xa9" "d" the literal is split
    // because "d" is a hex digit and would otherwise join the escape.
    const base::Result<ColorName> name = ColorName::try_from(text);
    ASSERT_FALSE(name.has_value()) << text;
    EXPECT_EQ(name.error().message, "Invalid color name") << text;
  }
}

TEST(ColorName, ShadesFallBackToFiveHundred) {
  const VelmoraColors& palette = *DEFAULT_COLORS;
  const ColorName red{ColorName::Red};
  EXPECT_EQ(red.scale(50), palette.red.at(50).hsla);
  EXPECT_EQ(red.scale(950), palette.red.at(950).hsla);
  // A missing shade is not rounded to a neighbour: 123 gives 500, not 100. Zero and the largest
  // size_t take the same path.
  for (std::size_t missing : {std::size_t{0}, std::size_t{123}, std::size_t{10000}, SIZE_MAX})
    EXPECT_EQ(red.scale(missing), palette.red.at(500).hsla) << missing;
  EXPECT_EQ(ColorName{ColorName::Blue}.scale(300), palette.blue.at(300).hsla);
  // Black and white have no scale to search, so the shade number has no effect on them.
  for (std::size_t shade : {std::size_t{0}, std::size_t{50}, std::size_t{500}, std::size_t{12345}}) {
    EXPECT_EQ(ColorName{ColorName::Black}.scale(shade), Hsla(0, 0, 0, 1)) << shade;
    EXPECT_EQ(ColorName{ColorName::White}.scale(shade), Hsla(0, 0, 1, 1)) << shade;
  }
}

}  // namespace
}  // namespace fendrel_component::theme

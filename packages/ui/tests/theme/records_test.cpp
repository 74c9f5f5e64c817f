// The look-and-feel records in their settings-file forms: ids and their old
// aliases, defaults, null hues, the array form, and every wrong shape with
// the reader's message and position.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "tavrolith_ui/theme/records.h"

namespace tavrolith_ui::theme {
namespace {

using base::json::decode;
using base::json::encode;

// Decodes text as T and returns the reader's message, or the word "read" on success. A text that
// is unexpectedly accepted then shows up as a plain string mismatch, and the error is not touched
// when there is none.
template <class T>
std::string read_error(std::string_view text) {
  base::Result<T> read = decode<T>(text);
  return read ? std::string("read") : read.error().message;
}

TEST(ThemeChoiceJson, EveryIdReadsAndWritesAndTheOldIdReadsAsTavrolith) {
  // Listed in the order of the enum's values, because the loop below casts the index straight to
  // ThemeChoice. A new choice needs its id at the matching position here.
  const char* ids[] = {"tavrolith", "viduzevava", "tavrolith_glass", "vs_code", "cursor",   "github",  "tokyo_night",
                       "catppuccin", "gruvbox",   "claude_code",     "codex",   "midnight", "inset",   "ember",
                       "graphite",   "cocoa",     "sage",            "dusk",    "cobalt"};
  // ASSERT rather than EXPECT: with a different count the loop would index past the end of ids, so
  // the test has to stop here.
  ASSERT_EQ(std::size(ids), k_theme_choices);
  for (std::size_t value = 0; value < k_theme_choices; ++value) {
    const auto choice = static_cast<ThemeChoice>(value);
    EXPECT_EQ(id(choice), ids[value]);
    EXPECT_EQ(*encode(choice), fmt::format("\"{}\"", ids[value]));
    EXPECT_EQ(decode<ThemeChoice>(fmt::format("\"{}\"", ids[value])), choice);
    // A choice may also be written as an object with the id as its one key and null as its value.
    // The doubled braces are fmt's escape, so the text for sage is {"sage": null}.
    EXPECT_EQ(decode<ThemeChoice>(fmt::format("{{\"{}\": null}}", ids[value])), choice);
  }
  // The alias works in one direction: "mossvane" is accepted on reading, but the value is written
  // back as "tavrolith", so saving a file replaces the old id.
  EXPECT_EQ(decode<ThemeChoice>("\"mossvane\""), ThemeChoice::Tavrolith);
  EXPECT_EQ(*encode(*decode<ThemeChoice>("\"mossvane\"")), "\"tavrolith\"");
  EXPECT_EQ(decode<ThemeChoice>("{\"sage\": null}"), ThemeChoice::Sage);
}

TEST(RimStyleJson, IdsAndTheOldId) {
  const char* ids[] = {"soft", "hairline", "etched", "sheen", "glow"};
  for (std::size_t value = 0; value < k_rim_styles; ++value) {
    EXPECT_EQ(*encode(static_cast<RimStyle>(value)), fmt::format("\"{}\"", ids[value]));
    EXPECT_EQ(decode<RimStyle>(fmt::format("\"{}\"", ids[value])), static_cast<RimStyle>(value));
  }
  // "line" is read as Soft and written as "soft", the same one-way alias as in the theme ids.
  EXPECT_EQ(decode<RimStyle>("\"line\""), RimStyle::Soft);
  EXPECT_EQ(*encode(*decode<RimStyle>("\"line\"")), "\"soft\"");
}

TEST(RecordsJson, UnknownIdsNameTheIdAndListEveryAcceptedOne) {
  // Ids are case-sensitive, and the alias is listed last among the accepted names. The position is
  // that of the last character read: "Sage" with its quotes is 6 characters long, hence column 6.
  EXPECT_EQ(read_error<ThemeChoice>("\"Sage\""),
            "unknown variant `Sage`, expected one of `tavrolith`, `viduzevava`, `tavrolith_glass`, `vs_code`, "
            "`cursor`, `github`, `tokyo_night`, `catppuccin`, `gruvbox`, `claude_code`, `codex`, `midnight`, "
            "`inset`, `ember`, `graphite`, `cocoa`, `sage`, `dusk`, `cobalt`, `mossvane` at line 1 column 6");
  EXPECT_EQ(read_error<RimStyle>("\"Line\""),
            "unknown variant `Line`, expected one of `soft`, `hairline`, `etched`, `sheen`, `glow`, `line` at line 1 "
            "column 6");
  // These check just that reading fails, not the message: padding spaces, an empty id, a hyphen
  // for an underscore, other JSON types, and objects that do not have exactly one id with a null
  // value.
  for (const char* bad : {"\"sage \"", "\" sage\"", "\"\"", "\"tavrolith-glass\"", "7", "null", "[\"sage\"]",
                          "{\"sage\": 1}", "{\"sage\": null, \"dusk\": null}", "{}"})
    EXPECT_NE(read_error<ThemeChoice>(bad), "read") << bad;
}

TEST(ToneJson, DefaultsNullHueAndWrittenForm) {
  const Tone plain;
  EXPECT_EQ(decode<Tone>("{}"), plain);
  EXPECT_EQ(decode<Tone>(R"({"hue": null, "strength": 100, "brightness": 100})"), plain);
  // The array form fills the fields in order: hue, strength, brightness. Missing ones at the end
  // keep their defaults, so [210] gives {210, 100, 100} and an empty array equals an empty object.
  EXPECT_EQ(decode<Tone>("[]"), plain);
  EXPECT_EQ(decode<Tone>("[210]"), (Tone{210, 100, 100}));
  EXPECT_EQ(decode<Tone>("[null, 40, 0]"), (Tone{std::nullopt, 40, 0}));
  // The accepted range is that of the integer types, 0 to 65535 for hue and 0 to 255 for the other
  // two. Nothing is clamped to degrees or percent on reading.
  EXPECT_EQ(decode<Tone>(R"({"hue": 65535, "strength": 0, "brightness": 255})"), (Tone{65535, 0, 255}));
  // An unset hue is written as an explicit null, not left out, so the written form has the same
  // three keys for either kind of tone.
  EXPECT_EQ(*encode(plain), R"({"hue":null,"strength":100,"brightness":100})");
  EXPECT_EQ(*encode(Tone{120, 50, 90}), R"({"hue":120,"strength":50,"brightness":90})");
}

TEST(SurfacesJson, EmptyObjectGivesTheDefaultsAndTheWrittenOrderIsFixed) {
  const Surfaces defaults = *decode<Surfaces>("{}");
  EXPECT_EQ(defaults, Surfaces{});
  EXPECT_EQ(defaults.outer, Tone{});
  EXPECT_EQ(defaults.center, Tone{});
  EXPECT_EQ(defaults.cards, Tone{});
  EXPECT_TRUE(defaults.glass_border);
  EXPECT_EQ(defaults.border_brightness, 100);
  EXPECT_EQ(defaults.border_style, RimStyle::Soft);
  // Compared as exact text, so a change in field order, in a default or in the compact spacing
  // fails here.
  EXPECT_EQ(*encode(defaults),
            R"({"outer":{"hue":null,"strength":100,"brightness":100},"center":{"hue":null,"strength":100,)"
            R"("brightness":100},"cards":{"hue":null,"strength":100,"brightness":100},"glass_border":true,)"
            R"("border_brightness":100,"border_style":"soft"})");
  // Defaults also apply inside a nested record: cards names just its hue and keeps 100 for
  // strength and brightness. The alias "line" works in a field too, and the unknown key "extra" is
  // skipped together with its nested value.
  const Surfaces read = *decode<Surfaces>(
      R"({"cards": {"hue": 30}, "border_style": "line", "glass_border": false, "extra": [1, {"x": null}]})");
  EXPECT_EQ(read.cards, (Tone{30, 100, 100}));
  EXPECT_EQ(read.border_style, RimStyle::Soft);
  EXPECT_FALSE(read.glass_border);
  // Pretty, as the settings file is written, and back.
  const Surfaces tinted{{10, 20, 30}, {}, {200, 100, 100}, false, 7, RimStyle::Glow};
  // The tones, flag, brightness and style differ from the defaults except for center, so a field
  // lost on the way through the pretty form would break the equality.
  EXPECT_EQ(decode<Surfaces>(*encode(tinted, base::json::Style::Pretty)), tinted);
}

TEST(GlassJson, DefaultsArrayFormAndUnknownKeys) {
  // Blur defaults to 25, while the four other fields default to 100.
  EXPECT_EQ(decode<Glass>("{}"), (Glass{100, 100, 100, 100, 25}));
  // The array order is tint, outer, panel, cards, blur, the same as the written order below. Two
  // values set tint and outer and leave the rest at their defaults.
  EXPECT_EQ(decode<Glass>("[40, 60]"), (Glass{40, 60, 100, 100, 25}));
  EXPECT_EQ(decode<Glass>(R"({"tint": 50, "opacity": 3})"), (Glass{50, 100, 100, 100, 25}));
  EXPECT_EQ(*encode(Glass{}), R"({"tint":100,"outer":100,"panel":100,"cards":100,"blur":25})");
}

TEST(RecordsJson, WrongShapesFailWithTheReadersMessage) {
  struct Case {
    const char* text;
    // Columns count from 1 and point at the last character the reader took. In {"strength": 256}
    // the digits stand at columns 14 to 16, so the error is at 16; a duplicate key is reported at
    // the colon after its second appearance.
    const char* message;
  } tone_cases[] = {
      {R"({"strength": 256})", "invalid value: integer `256`, expected u8 at line 1 column 16"},
      {R"({"strength": -1})", "invalid value: integer `-1`, expected u8 at line 1 column 15"},
      {R"({"strength": 1.5})", "invalid type: floating point `1.5`, expected u8 at line 1 column 16"},
      {R"({"strength": "100"})", "invalid type: string \"100\", expected u8 at line 1 column 18"},
      {R"({"hue": 65536})", "invalid value: integer `65536`, expected u16 at line 1 column 13"},
      {R"({"strength": 10, "strength": 20})", "duplicate field `strength` at line 1 column 28"},
      {R"("tone")", "invalid type: string \"tone\", expected struct Tone at line 1 column 6"},
      {R"([1, 2, 3, 4])", "invalid length 4, expected 3 elements in sequence at line 1 column 12"},
  };
  for (const Case& c : tone_cases)
    EXPECT_EQ(read_error<Tone>(c.text), c.message) << c.text;
  // Null is accepted for hue but not for strength. The column counts from the start of the whole
  // text, not of the nested object: the last letter of the second null is at 40.
  EXPECT_EQ(read_error<Surfaces>(R"({"outer": {"hue": null, "strength": null}})"),
            "invalid type: null, expected u8 at line 1 column 40");
  EXPECT_EQ(read_error<Surfaces>(R"({"border_style": "Sheen"})"),
            "unknown variant `Sheen`, expected one of `soft`, `hairline`, `etched`, `sheen`, `glow`, `line` at line 1 "
            "column 24");
  EXPECT_EQ(read_error<Surfaces>(R"({"glass_border": 1})"), "invalid type: integer `1`, expected a boolean at line 1 column 18");
  EXPECT_EQ(read_error<Glass>(R"({"blur": 25, "blur": 30})"), "duplicate field `blur` at line 1 column 20");
  // 127 open arrays or objects at once are the limit of every reader, also
  // inside a key that is skipped: the record's object and 126 arrays read,
  // one array more fails at its bracket.
  const auto nested = [](int arrays) {
    // The brackets are balanced and the object is closed, so depth is the one thing that can make
    // this text fail.
    return "{\"extra\": " + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  EXPECT_EQ(decode<Surfaces>(nested(126)), Surfaces{});
  // The text before the arrays is 10 characters long, so column 136 is 10 plus the 126 brackets
  // that still fit the limit.
  EXPECT_EQ(read_error<Surfaces>(nested(127)), "recursion limit exceeded at line 1 column 136");
}

}  // namespace
}  // namespace tavrolith_ui::theme

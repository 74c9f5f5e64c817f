// The JSON form of a colour: "#rrggbbaa" written, four text forms and null read.
#include "fendrel/color/hsla_json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace fendrel {
namespace {

// The text keeps the quotes of the JSON string, so the expectations carry escaped quotes of their
// own.
std::string encoded(const Hsla& color) { return MUST(base::json::encode(color)); }

TEST(HslaJson, WritesLowerCaseRrggbbaa) {
  struct Case {
    Hsla color;
    std::string expected;
    const char* why;
  };
  // A channel becomes a byte by scaling to 255 and rounding: alpha 0.5 gives 127.5, written as 128
  // or 80 in hex, where cutting off the fraction would give 7f. Alphas of 2 and -1 must end as ff
  // and 00 and not wrap around.
  const Case cases[] = {
      {{0, 1, 0.5f, 1}, "\"#ff0000ff\"", "opaque red"},
      {{0, 1, 0.5f, 0.5f}, "\"#ff000080\"", "127.5 rounds away from zero"},
      {hsla_from_rgba(rgb(0xabcdef)), "\"#abcdefff\"", "lower-case digits"},
      {{0, 0, 1, 2}, "\"#ffffffff\"", "alpha above 1 is clamped"},
      {{0, 0, 0, -1}, "\"#00000000\"", "alpha below 0 is clamped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(encoded(c.color), c.expected);
  }
  std::optional<Hsla> none;
  EXPECT_EQ(MUST(base::json::encode(none)), "null");
}

TEST(HslaJson, ReadsEveryTextFormAndNull) {
  struct Case {
    std::string json;
    std::optional<Hsla> expected;
    const char* why;
  };
  // A short digit stands for the doubled pair, so the 8 in "#f008" is 0x88 = 136, while the pair
  // 80 is 128. Hsla compares bit by bit, so these quotients have to be the very floats that the
  // parser produces.
  const Case cases[] = {
      {"\"#ff0000\"", Hsla{0, 1, 0.5f, 1}, "#rrggbb"},
      {"\"#f00\"", Hsla{0, 1, 0.5f, 1}, "#rgb"},
      {"\"#f008\"", Hsla{0, 1, 0.5f, 136.0f / 255}, "#rgba"},
      {"\"#ff000080\"", Hsla{0, 1, 0.5f, 128.0f / 255}, "#rrggbbaa"},
      {" \" #00ff00 \" ", Hsla{1.0f / 3, 1, 0.5f, 1}, "white space inside the string is trimmed"},
      {"null", std::nullopt, "null is no colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    base::Result<std::optional<Hsla>> read = base::json::decode<std::optional<Hsla>>(c.json);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, c.expected);
  }
  // A null inside a list must stay as an empty element, so the result has two items and not one.
  auto list = base::json::decode<std::vector<std::optional<Hsla>>>("[\"#fff\", null]");
  ASSERT_TRUE(list) << list.error().message;
  EXPECT_EQ(*list, (std::vector<std::optional<Hsla>>{Hsla::white(), std::nullopt}));
}

TEST(HslaJson, RejectsOtherTypesAndBadText) {
  struct Case {
    std::string json;
    std::string message;
    const char* why;
  };
  // For text the column is the end of the JSON string, quotes counted: "#ggg" with its quotes is 6
  // characters, "red" is 5. A wrong type is reported where the value begins, which gives 1 for the
  // number and 0 for the object.
  const Case cases[] = {
      {"5", "invalid type: integer `5`, expected a string in the format #rrggbb or #rrggbbaa at line 1 column 1",
       "a number"},
      {"{}", "invalid type: map, expected a string in the format #rrggbb or #rrggbbaa at line 1 column 0",
       "an object"},
      {"\"#ggg\"", "invalid digit found in string at line 1 column 6", "the parser's message"},
      {"\"red\"",
       "invalid RGBA hex color: 'red'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa at line 1 column 5",
       "the parser's general message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    base::Result<std::optional<Hsla>> read = base::json::decode<std::optional<Hsla>>(c.json);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, c.message);
  }
  // Without the optional there is nothing null could become, so it is refused as a wrong type.
  // Column 4 is the length of the word.
  base::Result<Hsla> required = base::json::decode<Hsla>("null");
  ASSERT_FALSE(required);
  EXPECT_EQ(required.error().message,
            "invalid type: null, expected a string in the format #rrggbb or #rrggbbaa at line 1 column 4");
}

TEST(HslaJson, RoundTripsByteColours) {
  for (std::uint32_t hex : {0x00000000u, 0x12345678u, 0x80808080u, 0xfe01ff7fu, 0xffffffffu}) {
    SCOPED_TRACE(hex);
    Hsla color = hsla_from_rgba(rgba(hex));
    std::string text = encoded(color);
    // The width of 8 keeps leading zeros, so 0 is expected as "#00000000".
    EXPECT_EQ(text, fmt::format("\"#{:08x}\"", hex));
    // The second pass compares texts and not colours, because equality is bitwise and the trip
    // through floats may change a last bit that the rounding to bytes hides.
    EXPECT_EQ(encoded(MUST(base::json::decode<Hsla>(text))), text);
  }
}

}  // namespace
}  // namespace fendrel

// The writer's escaping, number forms and layouts.
#include "base/json/writer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace base::json {
namespace {

// append_escaped adds to the end of its output, quotation marks included, so each call starts with
// an empty string and returns a complete JSON string.
std::string escaped(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

TEST(JsonWriterTest, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string_view input;
    std::string_view expected;
    const char* why;
  };
  // U+FFFD is EF BF BD in UTF-8. E2 82 is the valid start of a three-byte character, so the cut
  // sequence is replaced once as a whole. A0 may not follow ED, so in the surrogate case no two
  // bytes belong together and each of the three is replaced separately. The case with U+0000
  // passes its length because a view made from a bare literal would end at the zero byte.
  const Case cases[] = {
      {"plain", "\"plain\"", "nothing to escape"},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "quotation mark and reverse solidus"},
      {"\n\t\x01", "\"\\n\\t\\u0001\"", "line feed, tab and U+0001"},
      {"\b\f\r", "\"\\b\\f\\r\"", "the other short escapes"},
      {std::string_view("\x00\x1f", 2), "\"\\u0000\\u001f\"", "low controls in lower-case hex"},
      {"a/b\x7f", "\"a/b\x7f\"", "slash and DEL stay raw"},
      {"\xC3\xA9 \xF0\x9F\x98\x80", "\"\xC3\xA9 \xF0\x9F\x98\x80\"", "non-ASCII written as raw UTF-8"},
      {"bad\xFFtail", "\"bad\xEF\xBF\xBDtail\"", "an invalid byte becomes U+FFFD"},
      {"cut\xE2\x82", "\"cut\xEF\xBF\xBD\"", "a cut sequence becomes one U+FFFD"},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "an encoded surrogate is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(escaped(c.input), c.expected);
  }
}

TEST(JsonWriterTest, NumbersUseShortestRoundTripForms) {
  struct Case {
    double value;
    std::string_view expected;
  };
  // A whole value keeps its ".0", so it reads back as floating point and not as an integer. 5e-324
  // is the smallest positive double, and 1e300 shows the exponent form with its plus sign.
  const Case cases[] = {
      {0.1, "0.1"},       {3.0, "3.0"},     {-2.5, "-2.5"},
      {1e300, "1e+300"},  {0.0, "0.0"},     {1.0 / 3.0, "0.3333333333333333"},
      {5e-324, "5e-324"}, {123456789.0, "123456789.0"},
  };
  for (const Case& c : cases) {
    std::string out;
    Writer writer(out);
    writer.number(c.value);
    EXPECT_EQ(out, c.expected);
    // Exact comparison is intended: the shortest form has to lead back to the very same double,
    // not to one close to it.
    EXPECT_EQ(std::strtod(out.c_str(), nullptr), c.value) << "reads back to the same double";
  }
}

// JSON has no notation for infinity or NaN, so null is written to keep the output valid.
TEST(JsonWriterTest, NonFiniteNumbersAreNull) {
  for (double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::nan("")}) {
    std::string out;
    Writer writer(out);
    writer.number(value);
    EXPECT_EQ(out, "null");
  }
}

// Each limit would come out wrong through the other signedness: the largest unsigned value would
// print as -1, and the smallest signed one would lose its minus sign. The array also shows that
// the writer places the commas itself.
TEST(JsonWriterTest, IntegersAtTheirLimits) {
  std::string out;
  Writer writer(out);
  writer.begin_array();
  writer.integer(std::numeric_limits<std::uint64_t>::max());
  writer.integer(std::numeric_limits<std::int64_t>::min());
  writer.integer(std::uint64_t{0});
  writer.end_array();
  EXPECT_EQ(out, "[18446744073709551615,-9223372036854775808,0]");
}

// Writes one document for both layouts, so the two outputs differ only by the writer's style. It
// holds empty and filled containers, and an object inside an array. Each key is followed by
// exactly one value, and containers are closed in the reverse order of their opening.
void write_sample(Writer& writer) {
  writer.begin_object();
  writer.key("a");
  writer.integer(std::uint64_t{1});
  writer.key("empty");
  writer.begin_array();
  writer.end_array();
  writer.key("none");
  writer.begin_object();
  writer.end_object();
  writer.key("list");
  writer.begin_array();
  writer.string("x");
  writer.begin_object();
  writer.key("b");
  writer.null();
  writer.end_object();
  writer.end_array();
  writer.end_object();
}

TEST(JsonWriterTest, CompactAndPrettyLayouts) {
  std::string compact;
  Writer compact_writer(compact);
  write_sample(compact_writer);
  EXPECT_EQ(compact, R"({"a":1,"empty":[],"none":{},"list":["x",{"b":null}]})");

  std::string pretty;
  Writer pretty_writer(pretty, Style::Pretty);
  write_sample(pretty_writer);
  // Each level indents by two spaces, but an empty container stays on its key's line as [] or {}.
  EXPECT_EQ(pretty, "{\n"
                    "  \"a\": 1,\n"
                    "  \"empty\": [],\n"
                    "  \"none\": {},\n"
                    "  \"list\": [\n"
                    "    \"x\",\n"
                    "    {\n"
                    "      \"b\": null\n"
                    "    }\n"
                    "  ]\n"
                    "}");
}

// A path with a stray byte is refused, not repaired as text is by append_escaped: with U+FFFD in
// place of the byte it would name a different file.
TEST(JsonWriterTest, PathThatIsNotUtf8FailsTheWriter) {
  std::string out;
  Writer writer(out);
  EXPECT_TRUE(writer.path("/tmp/ok"));
  EXPECT_FALSE(writer.failed());
  EXPECT_FALSE(writer.path(std::filesystem::path("/tmp/bad\xFF")));
  EXPECT_TRUE(writer.failed());
  EXPECT_EQ(writer.error(), "path contains invalid UTF-8 characters");
}

TEST(JsonWriterTest, Utf8Validation) {
  // F4 8F BF BF is U+10FFFF, the last code point there is; F4 90 80 80 below would be U+110000. C0
  // AF is a two-byte spelling of the slash, which UTF-8 allows only as one byte.
  EXPECT_TRUE(valid_utf8("plain \xC3\xA9 \xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(valid_utf8("\xC0\xAF")) << "overlong";
  EXPECT_FALSE(valid_utf8("\xF4\x90\x80\x80")) << "above U+10FFFF";
  EXPECT_FALSE(valid_utf8("\xE2\x82")) << "cut at the end";
  EXPECT_EQ(lossy_utf8("a\xFF\xFE" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

// ASCII is checked a word at a time: a bad byte or a character is found
// wherever it falls against the word boundaries.
TEST(JsonWriterTest, Utf8ValidationAtEveryOffset) {
  // 24 bytes are three words of eight, so the bad byte and the character meet every place within a
  // word, and the character also straddles the boundaries.
  for (std::size_t at = 0; at < 24; ++at) {
    SCOPED_TRACE(at);
    std::string text(24, 'a');
    text[at] = '\xFF';
    EXPECT_FALSE(valid_utf8(text));
    text[at] = 'a';
    text.insert(at, "\xF0\x9F\x98\x80");
    EXPECT_TRUE(valid_utf8(text));
    // Removes the last of the character's four bytes. At least one 'a' always follows, so the cut
    // shows as a wrong next byte and not as the end of the text.
    text.erase(at + 3, 1);
    EXPECT_FALSE(valid_utf8(text)) << "a character cut short";
  }
}

}  // namespace
}  // namespace base::json

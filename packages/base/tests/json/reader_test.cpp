// The pull reader's syntax rules, limits and error positions.
#include "base/json/reader.h"

#include <string>

#include <gtest/gtest.h>

#include "base/json/value.h"

namespace base::json {
namespace {

// Reads any one value and returns "" or the full error message.
std::string parse_error(std::string_view text) {
  auto result = parse(text);
  return result ? std::string() : result.error().message;
}

// Lines count from 1. For a token that does not fit, the column is the number of bytes before it
// on its line: in "[1,]" the bracket follows three bytes, hence column 3. Inside a string the
// offending byte is counted too, so the raw 0x01 after the opening quotation mark gives column 2.
// The last case shows the column starting again after a line feed.
TEST(JsonReaderTest, SyntaxErrorsCarryTheirPosition) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{} {}", "trailing characters at line 1 column 3"},
      {"{\"a\":1}x", "trailing characters at line 1 column 7"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 3"},
      {"{\"a\":1,}", "trailing comma at line 1 column 7"},
      {"{a:1}", "key must be a string at line 1 column 1"},
      {"{\"a\" 1}", "expected `:` at line 1 column 5"},
      {"[1 2]", "expected `,` or `]` at line 1 column 3"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 7"},
      {"x", "expected value at line 1 column 0"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"{\n  \"a\": 1,\n  \"b\": }", "expected value at line 3 column 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse_error(c.input), c.expected);
  }
}

TEST(JsonReaderTest, StringsAreUnescaped) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u00e9\u0041")", "\xC3\xA9" "A"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"\"raw \xC3\xA9\"", "raw \xC3\xA9"},
      {R"("")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Reader reader(c.input);
    std::string out;
    ASSERT_TRUE(reader.read_string(out)) << reader.error_message();
    EXPECT_EQ(out, c.expected);
  }
}

// The kind follows from how the number is written, then from its range. A fraction or an exponent
// gives Float even for a whole value such as 1e3, a minus sign gives Signed, and the rest is
// Unsigned. Whole numbers that do not fit 64 bits fall back to Float instead of failing.
TEST(JsonReaderTest, NumbersAreClassified) {
  struct Case {
    std::string_view input;
    Number::Kind kind;
    const char* why;
  };
  const Case cases[] = {
      {"0", Number::Kind::Unsigned, "zero"},
      {"18446744073709551615", Number::Kind::Unsigned, "largest u64"},
      {"18446744073709551616", Number::Kind::Float, "beyond u64 becomes floating point"},
      {"-1", Number::Kind::Signed, "negative whole number"},
      {"-9223372036854775808", Number::Kind::Signed, "smallest i64"},
      {"-9223372036854775809", Number::Kind::Float, "beyond i64"},
      {"1.0", Number::Kind::Float, "fraction"},
      {"1e3", Number::Kind::Float, "exponent"},
      {"-0", Number::Kind::Signed, "negative zero is a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Reader reader(c.input);
    Number number;
    ASSERT_TRUE(reader.read_number(number)) << reader.error_message();
    EXPECT_EQ(number.kind, c.kind);
    // Reading to the end proves that the whole text was taken as one number; a reader that stopped
    // after the 1 of "1e3" would fail here.
    EXPECT_TRUE(reader.finish());
  }
}

// A leading zero is complete by itself, so "01" reads as 0 and the 1 after it, at column 1, is
// left over.
TEST(JsonReaderTest, LeadingZeroEndsTheNumber) {
  EXPECT_EQ(parse_error("01"), "trailing characters at line 1 column 1");
}

// Gives `depth` opening brackets and as many closing ones, so 2 gives "[[]]" and the depth is the
// number of containers open at once.
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonReaderTest, NestingLimitIs127OpenContainers) {
  EXPECT_EQ(parse_error(nested_arrays(127)), "");
  // The 128th bracket is the one refused, and 127 bytes stand before it, hence column 127.
  EXPECT_EQ(parse_error(nested_arrays(128)), "recursion limit exceeded at line 1 column 127");
  // Skipped values count too: an unknown key cannot smuggle in deep nesting.
  // The object and 126 arrays are the most that read.
  EXPECT_EQ(parse_error("{\"skip\":" + nested_arrays(126) + "}"), "");
  // The object is itself one open container, so 127 arrays inside it make 128, one too many.
  std::string text = "{\"skip\":" + nested_arrays(127) + "}";
  Reader reader(text);
  ASSERT_TRUE(reader.begin_object());
  std::string_view key;
  // The key has to be read first: it brings the reader to the member's value, which is what
  // skip_value then passes over.
  ASSERT_TRUE(reader.next_key(key));
  EXPECT_FALSE(reader.skip_value());
  EXPECT_NE(reader.error_message().find("recursion limit exceeded"), std::string::npos);
}

// Skipping a value and reading it must consume the same bytes. The test skips the object, notes
// where that ended, goes back to the start and reads the object for real.
TEST(JsonReaderTest, MarkAndResetReadAnObjectTwice) {
  std::string text = R"({"a":[1,{"b":"\u0041"}],"c":true})";
  Reader reader(text);
  Reader::Mark start = reader.mark();
  ASSERT_TRUE(reader.skip_value());
  Reader::Mark end = reader.mark();
  reader.reset(start);
  Value value;
  ASSERT_TRUE(read_value(reader, value));
  // Equal positions show that the skip and the read agree on where the object ends, nested
  // containers and escapes included.
  EXPECT_EQ(reader.position(), end.position);
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(value["a"][1]["b"], "A");
}

}  // namespace
}  // namespace base::json

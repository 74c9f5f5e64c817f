// The pure helpers of the OpenCode client: percent-encoding, the folder
// query, body decoding and error texts.
#include <string>

#include <gtest/gtest.h>

#include "engine/opencode/http.h"

namespace engine::opencode {
namespace {

// Encoding works on bytes and writes upper-case hex, so é becomes two escapes. Because "/", "?"
// and "&" are escaped too, an id such as "ses_1/../x?y=z&w" stays a single path segment and cannot
// add a query.
TEST(HttpValuesTest, ComponentKeepsOnlyUnreservedCharacters) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // The row with the zero byte gives its length explicitly, since a plain literal would end at
  // that byte and test only "a".
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {" ", "%20"},
      {"/", "%2F"},
      {":", "%3A"},
      {"%", "%25"},
      {"é", "%C3%A9"},
      {"ses_1/../x?y=z&w", "ses_1%2F..%2Fx%3Fy%3Dz%26w"},
      {std::string("a\0b", 3), "a%00b"},
      {"\xff", "%FF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(component(c.text), c.encoded) << c.text;
}

TEST(HttpValuesTest, QueryNamesTheFolderEncoded) {
  EXPECT_EQ(query("/tmp/a b"), "location%5Bdirectory%5D=%2Ftmp%2Fa%20b");
  // The stray byte is replaced before encoding, so it appears as %EF%BF%BD here, whereas
  // component() alone writes it as %FF.
  EXPECT_EQ(query(std::string("/tmp/\xff")), "location%5Bdirectory%5D=%2Ftmp%2F%EF%BF%BD")
      << "bytes that are not UTF-8 become U+FFFD";
}

TEST(HttpValuesTest, BodyValueDecodesJsonAndKeepsOtherBodiesAsText) {
  // `success` matters only for an object with a "data" member: it is unwrapped when true and kept
  // whole when false, so that an error body loses nothing.
  struct Case {
    std::string bytes;
    bool success;
    json::Value expected;
    const char* why;
  };
  const std::string text_5000(5000, 'x');
  // A body counts as JSON only if nothing but blanks surrounds one value; otherwise it is text.
  // Text is cut first and repaired afterwards: 1999 x and a two-byte é are cut at byte 2000, and
  // the lone first byte of é then becomes the three-byte U+FFFD, giving 2002 bytes.
  const Case cases[] = {
      {"", true, nullptr, "no bytes"},
      {"null", true, nullptr, "the JSON null"},
      {" \r\n {\"a\":1} \n", true, json::Value{{"a", 1}}, "blanks around an object"},
      {"[1] word", true, "[1] word", "something after the value"},
      {"{\"data\":5}", true, 5, "data unwrapped on success"},
      {"{\"data\":5}", false, json::Value{{"data", 5}}, "data kept on failure"},
      {"{\"data\":[1],\"next\":2}", true, json::Value::array({1}), "the other members dropped"},
      {"{\"b\":5}", true, json::Value{{"b", 5}}, "no data member"},
      {"[\"data\"]", true, json::Value::array({"data"}), "an array is kept"},
      {"plain words", true, "plain words", "short plain text"},
      {text_5000, true, std::string(2000, 'x'), "text kept to 2000 bytes"},
      {std::string(1999, 'x') + "\xc3\xa9", true, std::string(1999, 'x') + "\xef\xbf\xbd",
       "a character cut at byte 2000"},
      {"\xff oops", false, "\xef\xbf\xbd oops", "invalid UTF-8 replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(body_value(c.bytes, c.success), c.expected);
  }
}

TEST(HttpValuesTest, MessagePicksTheReadableErrorText) {
  struct Case {
    json::Value body;
    std::string text;
  };
  // The order of choice is a string "message", then a string "_tag", then the body itself if it is
  // text, and last "no details". A member of another type is passed over, as the number 5 is here.
  const Case cases[] = {
      {json::Value{{"_tag", "Tag"}, {"message", "Broken"}}, "Broken"},
      {json::Value{{"_tag", "NotFound"}}, "NotFound"},
      {json::Value{{"message", 5}}, "no details"},
      {json::Value{{"message", 5}, {"_tag", "Tagged"}}, "Tagged"},
      {nullptr, "no details"},
      {json::Value::array({"message"}), "no details"},
      {"a plain text", "a plain text"},
      {std::string(1000, 'y'), std::string(400, 'y')},
      {std::string(500, 'x') + "é", std::string(400, 'x')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(message(c.body), c.text) << json::dump(c.body);
  std::string accented;
  // Each é takes two bytes, so 450 of them are 900 bytes and the 400 characters kept are 800. A
  // limit counted in bytes would leave 400.
  for (int i = 0; i < 450; ++i)
    accented += "é";
  EXPECT_EQ(message(accented).size(), 800u) << "400 characters, not 400 bytes";
}

TEST(HttpValuesTest, AuthorizationIsBasicWithTheFixedUserName) {
  EXPECT_EQ(authorization("pw"), "Basic b3BlbmNvZGU6cHc=");
}

TEST(HttpValuesTest, OnlyTheFourMethodsInUpperCaseAreKnown) {
  EXPECT_EQ(method_named("GET"), Method::Get);
  EXPECT_EQ(method_named("POST"), Method::Post);
  EXPECT_EQ(method_named("PATCH"), Method::Patch);
  EXPECT_EQ(method_named("DELETE"), Method::Delete);
  // Names are matched exactly, and an unknown one gives an empty result instead of a default
  // method. PUT and HEAD are real HTTP methods and are refused all the same.
  for (const char* other : {"get", "PUT", "Get", "", "HEAD"})
    EXPECT_FALSE(method_named(other)) << other;
}

}  // namespace
}  // namespace engine::opencode

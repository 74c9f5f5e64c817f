// The stored JSON forms of a message's role and of an activity entry, and
// the short row texts.
#include <string>

#include <gtest/gtest.h>

#include "desktop/ai/message.h"
#include "desktop/ai/status.h"

namespace desktop::ai {
namespace {

// Each role is written as its bare name in a JSON string. Reading also takes an object with the
// name as its one key and null as its value; names match by exact case, so "assistant" fails.
TEST(RoleJsonTest, NamesAndTaggedFormsReadAndOthersFail) {
  EXPECT_EQ(base::json::encode(Role::User).value(), R"("User")");
  EXPECT_EQ(base::json::encode(Role::Assistant).value(), R"("Assistant")");
  EXPECT_EQ(base::json::encode(Role::Reasoning).value(), R"("Reasoning")");
  struct Case {
    const char* text;
    std::optional<Role> role;
  };
  const Case cases[] = {
      {R"("Reasoning")", Role::Reasoning},
      {R"({"Assistant":null})", Role::Assistant},
      {R"("assistant")", std::nullopt},
      {R"("Robot")", std::nullopt},
      {R"(3)", std::nullopt},
  };
  for (const Case& c : cases) {
    auto read = base::json::decode<Role>(c.text);
    // The optional role doubles as the expected outcome: nullopt means that decoding must fail.
    // The ASSERT comes first because reading the value or the error needs the matching state.
    if (c.role) {
      ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().message;
      EXPECT_EQ(*read, *c.role) << c.text;
    } else {
      ASSERT_FALSE(read.has_value()) << c.text;
    }
  }
  auto lower = base::json::decode<Role>(R"("assistant")");
  EXPECT_NE(lower.error().message.find("variant"), std::string::npos) << lower.error().message;
}

TEST(ActivityEntryJsonTest, ObjectArrayAndErrors) {
  ActivityEntry entry;
  entry.turn = 12;
  entry.position = 3;
  entry.item.id = "abc";
  entry.item.title = "Read";
  std::string text = base::json::encode(entry).value();
  // rfind with start 0 can only match at the very beginning, so this pins the order of the outer
  // fields and leaves the item's own fields open.
  EXPECT_EQ(text.rfind(R"({"turn":12,"position":3,"item":{)", 0), 0u) << text;
  EXPECT_EQ(base::json::decode<ActivityEntry>(text).value(), entry);

  std::string item = base::json::encode(entry.item).value();
  // Keys may come in any order, and the unknown key "extra" is skipped together with its array
  // value.
  auto reordered = base::json::decode<ActivityEntry>(R"({"item":)" + item + R"(,"extra":[1],"position":3,"turn":12})");
  ASSERT_TRUE(reordered.has_value()) << reordered.error().message;
  EXPECT_EQ(*reordered, entry);
  // The array form carries the fields by position: turn 12, position 3, then the item.
  auto array = base::json::decode<ActivityEntry>("[12,3," + item + "]");
  ASSERT_TRUE(array.has_value()) << array.error().message;
  EXPECT_EQ(*array, entry);

  struct Case {
    std::string text;
    std::string error;
  };
  // A missing field, a repeated field, a short array and a wrong JSON type each fail with their
  // own wording, matched as a part of the message.
  const Case failures[] = {
      {R"({"turn":1,"item":)" + item + "}", "missing field `position`"},
      {R"({"turn":1,"turn":2,"position":0,"item":)" + item + "}", "duplicate field `turn`"},
      {"[1,2]", "struct ActivityEntry with 3 elements"},
      {R"("entry")", "struct ActivityEntry"},
  };
  for (const Case& c : failures) {
    auto read = base::json::decode<ActivityEntry>(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_NE(read.error().message.find(c.error), std::string::npos) << c.text << " gave " << read.error().message;
  }
}

TEST(StatusTextTest, SpansTakeTheirLargestUnit) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  // Spans round toward zero: 3,599 s is 59m and -125 s is -2m. A month counts 30 days and a year
  // 365, so 31,535,999 s is still 12mo and one second more is 1y.
  const Case cases[] = {
      {59, "0m"},         {-125, "-2m"},        {3'599, "59m"},        {3'600, "1h"},
      {86'399, "23h"},    {86'400, "1d"},       {604'800, "1w"},       {2'591'999, "4w"},
      {2'592'000, "1mo"}, {31'535'999, "12mo"}, {31'536'000, "1y"},    {94'608'000, "3y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(status::span(c.seconds), c.text) << c.seconds;
}

TEST(StatusTextTest, ExcerptsJoinWordsAndCutAtEightyCharacters) {
  EXPECT_EQ(status::excerpt("  one\n\ttwo   three \r\n"), "one two three");
  EXPECT_EQ(status::excerpt(""), "");
  EXPECT_EQ(status::excerpt(" \n "), "");
  std::string eighty(80, 'a');
  EXPECT_EQ(status::excerpt(eighty), eighty);
  EXPECT_EQ(status::excerpt(eighty + "   "), eighty);
  // The ellipsis comes on top of the 80 kept characters, so a cut excerpt has 81.
  EXPECT_EQ(status::excerpt(eighty + "b"), eighty + "…");
  EXPECT_EQ(status::excerpt(eighty + " b"), eighty + "…");
  // Characters, not bytes: 80 two-byte letters stay whole.
  std::string umlauts;
  for (int i = 0; i < 81; ++i)
    umlauts += "ä";
  // At two bytes per letter, the 80 letters kept of 81 are the first 160 bytes.
  EXPECT_EQ(status::excerpt(umlauts), umlauts.substr(0, 160) + "…");
  // A blank falls at the cut: it is the 80th character.
  EXPECT_EQ(status::excerpt(std::string(79, 'x') + " y"), std::string(79, 'x') + " …");
  // Ill-formed bytes are kept, never split into a crash.
  EXPECT_EQ(status::excerpt("a\xff\xfe b"), "a\xff\xfe b");
}

}  // namespace
}  // namespace desktop::ai

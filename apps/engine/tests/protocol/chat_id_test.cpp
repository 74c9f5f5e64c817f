// ChatId's JSON forms and its use as a key.
#include "engine/protocol/chat_id.h"

#include <unordered_set>

#include <gtest/gtest.h>

namespace engine::protocol {
namespace {

// The object form is matched by key, so order does not matter and an unknown key such as `note` is
// passed over. The array form is matched by position, so [7,8] is page 7 and thread 8. The last
// row holds the largest u64, which must arrive exactly.
TEST(ChatIdTest, ReadsObjectOrPair) {
  struct Case {
    std::string_view input;
    ChatId expected;
  };
  const Case cases[] = {
      {R"({"page":1,"thread":2})", {1, 2}},
      {R"({"thread":2,"page":1})", {1, 2}},
      {R"({"page":1,"thread":2,"note":"x"})", {1, 2}},
      {R"([7,8])", {7, 8}},
      {R"({"page":18446744073709551615,"thread":0})", {UINT64_MAX, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto id = json::decode<ChatId>(c.input);
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_EQ(*id, c.expected);
  }
}

TEST(ChatIdTest, RefusesBadNumbersAndShapes) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  // Columns count from 1, and a refused number is reported at its last character: `-1` fills
  // columns 9 and 10, so the message says 10. A missing field or a wrong array length is reported
  // at the closing bracket.
  const Case cases[] = {
      {R"({"page":-1,"thread":2})", "invalid value: integer `-1`, expected u64 at line 1 column 10"},
      {R"({"page":1.0,"thread":2})", "invalid type: floating point `1.0`, expected u64 at line 1 column 11"},
      {R"({"page":null,"thread":2})", "invalid type: null, expected u64 at line 1 column 12"},
      {R"({"page":18446744073709551616,"thread":2})",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 28"},
      {R"({"page":1})", "missing field `thread` at line 1 column 10"},
      {R"({"page":1,"page":1,"thread":2})", "duplicate field `page` at line 1 column 17"},
      {R"([1])", "invalid length 1, expected struct ChatId with 2 elements at line 1 column 3"},
      {R"([1,2,3])", "invalid length 3, expected 2 elements in sequence at line 1 column 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto id = json::decode<ChatId>(c.input);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().message, c.expected);
  }
}

TEST(ChatIdTest, WritesPageThenThread) {
  EXPECT_EQ(*json::encode(ChatId{0, 0}), R"({"page":0,"thread":0})");
  EXPECT_EQ(*json::encode(ChatId{12, UINT64_MAX}), R"({"page":12,"thread":18446744073709551615})");
}

TEST(ChatIdTest, EqualAndHashedOverBothNumbers) {
  // The third entry repeats the first, so two remain. {2, 1} stays apart from {1, 2}, so the order
  // of the numbers counts.
  std::unordered_set<ChatId> set{{1, 2}, {2, 1}, {1, 2}};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.contains(ChatId{2, 1}));
  // {1, 1} shares its page with one entry and its thread with the other, so a key compared and
  // hashed by one number alone would be found.
  EXPECT_FALSE(set.contains(ChatId{1, 1}));
}

}  // namespace
}  // namespace engine::protocol

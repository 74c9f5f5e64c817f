// Outside conversations as the desktop reads them.
#include "engine/protocol/history.h"

#include <gtest/gtest.h>

#include "support/json_mutation.h"

namespace engine::protocol {
namespace {

// Each `updated` text is spliced into the JSON unquoted, so the row's own spelling decides its
// type: `"5"` with its quotes is a string, `-5` a number. An empty expected error stands for a
// successful decode.
TEST(SavedSessionTest, UpdatedIsASigned64BitWholeNumber) {
  struct Case {
    std::string_view updated;
    std::string_view expected_error;
  };
  // 9223372036854775807 is 2^63 - 1, the largest i64. One more is still an integer, so it fails as
  // an invalid value, while 1.0 and 1e9 fail by type although they are whole. 1e9 is reported as
  // `1e+09`: the message prints the parsed number, not the source text.
  const Case cases[] = {
      {"-5", ""},
      {"9223372036854775807", ""},
      {"1.5", "invalid type: floating point `1.5`, expected i64"},
      {"1e9", "invalid type: floating point `1e+09`, expected i64"},
      {"1.0", "invalid type: floating point `1.0`, expected i64"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"\"5\"", "invalid type: string \"5\", expected i64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.updated);
    EXPECT_EQ(test::decode_error<SavedSession>(R"({"id":"s","title":"t","updated":)" + std::string(c.updated) + "}"),
              c.expected_error);
  }
  // The table compares error texts, so the decoded number and its sign are checked here.
  EXPECT_EQ(json::decode<SavedSession>(R"({"id":"s","title":"t","updated":-5})")->updated, -5);
}

// The rows decode different record types, so each stores its finished error text instead of its
// JSON. The decoding therefore runs while the table is built, before the loop sets a trace.
TEST(HistoryRecordsTest, PresenceRules) {
  struct Case {
    std::string_view expected_error;
    std::string error;
    const char* why;
  };
  // In the first row session `a` is valid and `b` lacks its title; the error shows that no
  // shortened list comes back.
  const Case cases[] = {
      {"missing field `title`",
       test::decode_error<std::vector<SavedSession>>(R"([{"id":"a","title":"t","updated":1},{"id":"b","updated":1}])"),
       "one bad session fails the list"},
      {"invalid length 2, expected struct SavedSession with 3 elements", test::decode_error<SavedSession>(R"(["a","t"])"),
       "a session array takes three"},
      {"invalid value: integer `-1`, expected u64",
       test::decode_error<KnownFolder>(R"({"path":"/a","chats":-1,"updated":0,"providers":[]})"), "negative chats"},
      {"", test::decode_error<KnownFolder>(R"({"path":"/a","chats":0,"updated":0,"providers":[]})"), "no providers"},
      {"missing field `providers`", test::decode_error<KnownFolder>(R"({"path":"/a","chats":0,"updated":0})"),
       "providers is required"},
      {"unknown variant `gemini`, expected one of `codex`, `claude`, `cursor`, `grok`, `antigravity`, `pi`, "
       "`omp`, `opencode`, `muse`",
       test::decode_error<std::vector<KnownFolder>>(R"([{"path":"/a","chats":0,"updated":0,"providers":["codex","gemini"]}])"),
       "an unknown agent fails the folder and the list"},
      {"", test::decode_error<PastMessage>(R"({"user":true,"text":"hi","time":5})"), "an unknown member"},
      {"missing field `text`", test::decode_error<PastMessage>(R"({"user":true})"), "text is required"},
      {"", test::decode_error<PastMessage>(R"([false,"hi"])"), "the array form may leave out turn"},
      {"invalid length 1, expected struct PastMessage with 3 elements", test::decode_error<PastMessage>(R"([false])"),
       "but not text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.error, c.expected_error);
  }
  auto message = json::decode<PastMessage>(R"({"user":true,"text":"hi"})");
  ASSERT_TRUE(message);
  // A `turn` that is left out reads as nullopt, which stays distinct from turn 0.
  EXPECT_EQ(*message, (PastMessage{true, "hi", std::nullopt}));
}

}  // namespace
}  // namespace engine::protocol

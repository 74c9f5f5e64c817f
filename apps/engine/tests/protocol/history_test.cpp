// Outside conversations as the desktop reads them.
#include "engine/protocol/history.h"

#include <gtest/gtest.h>

namespace engine::protocol {
namespace {

template <class T>
std::string error_of(std::string_view text) {
  auto result = json::decode<T>(text);
  if (result)
    return {};
  const std::string& message = result.error().message;
  return message.substr(0, message.rfind(" at line "));
}

TEST(SavedSessionTest, UpdatedIsASigned64BitWholeNumber) {
  struct Case {
    std::string_view updated;
    std::string_view expected_error;
  };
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
    EXPECT_EQ(error_of<SavedSession>(R"({"id":"s","title":"t","updated":)" + std::string(c.updated) + "}"),
              c.expected_error);
  }
  EXPECT_EQ(json::decode<SavedSession>(R"({"id":"s","title":"t","updated":-5})")->updated, -5);
}

TEST(HistoryRecordsTest, PresenceRules) {
  struct Case {
    std::string_view expected_error;
    std::string error;
    const char* why;
  };
  const Case cases[] = {
      {"missing field `title`",
       error_of<std::vector<SavedSession>>(R"([{"id":"a","title":"t","updated":1},{"id":"b","updated":1}])"),
       "one bad session fails the list"},
      {"invalid length 2, expected struct SavedSession with 3 elements", error_of<SavedSession>(R"(["a","t"])"),
       "a session array takes three"},
      {"invalid value: integer `-1`, expected u64",
       error_of<KnownFolder>(R"({"path":"/a","chats":-1,"updated":0,"providers":[]})"), "negative chats"},
      {"", error_of<KnownFolder>(R"({"path":"/a","chats":0,"updated":0,"providers":[]})"), "no providers"},
      {"missing field `providers`", error_of<KnownFolder>(R"({"path":"/a","chats":0,"updated":0})"),
       "providers is required"},
      {"unknown variant `gemini`, expected one of `codex`, `claude`, `cursor`, `grok`, `antigravity`, `pi`, "
       "`omp`, `opencode`, `muse`",
       error_of<std::vector<KnownFolder>>(R"([{"path":"/a","chats":0,"updated":0,"providers":["codex","gemini"]}])"),
       "an unknown agent fails the folder and the list"},
      {"", error_of<PastMessage>(R"({"user":true,"text":"hi","time":5})"), "an unknown member"},
      {"missing field `text`", error_of<PastMessage>(R"({"user":true})"), "text is required"},
      {"", error_of<PastMessage>(R"([false,"hi"])"), "the array form may leave out turn"},
      {"invalid length 1, expected struct PastMessage with 3 elements", error_of<PastMessage>(R"([false])"),
       "but not text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.error, c.expected_error);
  }
  auto message = json::decode<PastMessage>(R"({"user":true,"text":"hi"})");
  ASSERT_TRUE(message);
  EXPECT_EQ(*message, (PastMessage{true, "hi", std::nullopt}));
}

}  // namespace
}  // namespace engine::protocol

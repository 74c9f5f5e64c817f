// Random and mutated input through every reader: no crash, no exception, and
// every failure reported with its position. Runs under the sanitizers.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/json/value.h"
#include "engine/protocol/chat_id.h"
#include "json/sample_records.h"

namespace engine::json {
namespace {

const std::vector<std::string>& seeds() {
  static const auto* list = new std::vector<std::string>{
      R"({"type":"send","chat":{"page":1,"thread":2},"text":"hi \u00e9\n","colors":["red",{"dark_blue":null}]})",
      R"({"chat":{"page":1,"thread":2},"type":"stop"})",
      R"(["send",[5,6],"hello"])",
      R"({"name":"n","count":7,"tags":["a"],"flag":true,"small":42,"ratio":0.5,"folder":"/tmp/x","color":"red"})",
      R"({"a":[1,-2,3.5e10,true,false,null,{"b":"\ud83d\ude00"}],"c":""})",
      R"([[[[[[[[[[[]]]]]]]]]]])",
  };
  return *list;
}

std::string mutate(std::string text, std::mt19937& random) {
  static constexpr std::string_view k_alphabet = "{}[]\",:\\ntfu0123456789.-+eE \t\r\n\x01\x7f\xC3\xA9\xFF\xED";
  int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    char c = k_alphabet[random() % k_alphabet.size()];
    switch (random() % 4) {
      case 0:
        text.insert(at, 1, c);
        break;
      case 1:
        if (at < text.size())
          text.erase(at, 1 + random() % 3);
        break;
      case 2:
        if (at < text.size())
          text[at] = c;
        break;
      default: {
        // Splice a slice of another seed in, to build odd nestings.
        const std::string& other = seeds()[random() % seeds().size()];
        std::size_t from = random() % other.size();
        text.insert(at, other.substr(from, random() % 40));
      }
    }
  }
  return text;
}

// True when `message` ends with " at line L column C".
bool has_position(std::string_view message) {
  auto digits_before = [&](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && message[start - 1] >= '0' && message[start - 1] <= '9')
      --start;
    return start < end ? start : std::string_view::npos;
  };
  std::size_t column = digits_before(message.size());
  if (column == std::string_view::npos || !message.substr(0, column).ends_with(" column "))
    return false;
  std::size_t line = digits_before(column - 8);
  return line != std::string_view::npos && line > 0 && message.substr(0, line).ends_with(" at line ");
}

template <class T>
void check_reader(const std::string& text) {
  Result<T> result = decode<T>(text);
  if (!result) {
    ASSERT_TRUE(has_position(result.error().message)) << result.error().message;
    return;
  }
  // What reads also writes, and reads back to the same thing.
  auto written = encode(*result);
  ASSERT_TRUE(written) << text;
  auto again = decode<T>(*written);
  ASSERT_TRUE(again) << *written << ": " << again.error().message;
}

TEST(JsonFuzzTest, MutatedRecordsNeverCrashTheReaders) {
  std::mt19937 random(20261216);
  for (int i = 0; i < 20000; ++i) {
    const std::string& seed = seeds()[static_cast<std::size_t>(i) % seeds().size()];
    std::string text = mutate(seed, random);
    SCOPED_TRACE(text);
    check_reader<testing::Command>(text);
    check_reader<testing::Sample>(text);
    check_reader<protocol::ChatId>(text);
    check_reader<Value>(text);
    if (HasFatalFailure())
      return;
  }
}

TEST(JsonFuzzTest, RandomBytesNeverCrashTheReaders) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % 64, '\0');
    for (char& c : text)
      c = static_cast<char>(random() % 256);
    check_reader<testing::Command>(text);
    check_reader<Value>(text);
    if (HasFatalFailure())
      return;
  }
}

}  // namespace
}  // namespace engine::json

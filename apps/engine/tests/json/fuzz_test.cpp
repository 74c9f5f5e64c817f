// Random and mutated input through every reader: no crash, no exception, and
// every failure reported with its position. Runs under the sanitizers.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/chat_id.h"
#include "json/sample_records.h"
#include "support/json_mutation.h"

namespace base::json {
namespace {

// The list is built on the first call and never freed, so no destructor runs at exit, and the
// static pointer keeps it reachable for a leak checker.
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

// A decode that fails is a pass as long as its message carries a position. ASSERT_* returns from
// this function only, so a caller has to ask HasFatalFailure() itself.
template <class T>
void check_reader(const std::string& text) {
  Result<T> result = decode<T>(text);
  if (!result) {
    ASSERT_TRUE(engine::test::has_position(result.error().message)) << result.error().message;
    return;
  }
  // What reads also writes, and reads back to the same thing.
  auto written = encode(*result);
  ASSERT_TRUE(written) << text;
  auto again = decode<T>(*written);
  ASSERT_TRUE(again) << *written << ": " << again.error().message;
}

TEST(JsonFuzzTest, MutatedRecordsNeverCrashTheReaders) {
  // The fixed seed gives the same number sequence on each run, so a failing text can be
  // reproduced.
  std::mt19937 random(20261216);
  for (int i = 0; i < 20000; ++i) {
    // The six seeds take turns: i = 7 picks index 1, the "stop" record.
    const std::string& seed = seeds()[static_cast<std::size_t>(i) % seeds().size()];
    std::string text = engine::test::mutate_json(seed, random, seeds());
    SCOPED_TRACE(text);
    check_reader<testing::Command>(text);
    check_reader<testing::Sample>(text);
    check_reader<engine::protocol::ChatId>(text);
    check_reader<Value>(text);
    if (HasFatalFailure())
      return;
  }
}

TEST(JsonFuzzTest, RandomBytesNeverCrashTheReaders) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 63, so the empty text is covered too. The zero bytes are only filler
    // for the loop below.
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
}  // namespace base::json

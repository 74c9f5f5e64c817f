// Records, unions and enumerations through the codec layer.
#include "engine/json/codec.h"

#include <gtest/gtest.h>

#include "json/sample_records.h"

namespace engine::json {
namespace {

using testing::Color;
using testing::Command;
using testing::Reconnect;
using testing::Sample;
using testing::Send;
using testing::Stop;

std::string error_of(const auto& result) { return result ? std::string() : result.error().message; }

TEST(JsonUnionTest, TagMayStandAnywhere) {
  auto first = decode<Command>(R"({"type":"reconnect","extra":[1,2]})");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_TRUE(std::holds_alternative<Reconnect>(*first));

  auto last = decode<Command>(R"({"chat":{"page":1,"thread":2},"type":"stop"})");
  ASSERT_TRUE(last) << last.error().message;
  EXPECT_EQ(std::get<Stop>(*last).chat, (protocol::ChatId{1, 2}));

  auto middle = decode<Command>(R"({"text":"hi","type":"send","chat":{"page":3,"thread":4},"x":{}})");
  ASSERT_TRUE(middle) << middle.error().message;
  EXPECT_EQ(std::get<Send>(*middle), (Send{{3, 4}, "hi", {}}));
}

TEST(JsonUnionTest, RefusalsNameWhatIsWrong) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {R"({"type":"stop","type":"stop","chat":{"page":1,"thread":2}})",
       "duplicate field `type` at line 1 column 22"},
      {R"({"chat":{"page":1,"thread":2},"type":"stop","type":"stop"})",
       "duplicate field `type` at line 1 column 51"},
      {R"({})", "missing field `type` at line 1 column 2"},
      {R"({"chat":{"page":1,"thread":2}})", "missing field `type` at line 1 column 30"},
      {R"({"type":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
      {R"({"type":"Stop"})",
       "unknown variant `Stop`, expected one of `reconnect`, `stop`, `send` at line 1 column 14"},
      {R"({"type":"send","chat":{"page":1,"thread":2}})", "missing field `text` at line 1 column 44"},
      {R"({"type":"send","text":"a","text":"b"})", "duplicate field `text` at line 1 column 33"},
      {R"({"type":"send","chat":{"page":1,"thread":2},"text":"","colors":null})",
       "invalid type: null, expected a sequence at line 1 column 67"},
      {R"({"type":"send","chat":{"page":1,"thread":2},"text":"","colors":["green"]})",
       "unknown variant `green`, expected `red` or `dark_blue` at line 1 column 71"},
      {R"("stop")", "invalid type: string \"stop\", expected internally tagged enum Command at line 1 column 6"},
      {R"({"type":"stop","chat":null})", "invalid type: null, expected struct ChatId at line 1 column 26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(error_of(decode<Command>(c.input)), c.expected);
  }
}

TEST(JsonUnionTest, ArrayFormReadsFieldsByPosition) {
  auto stop = decode<Command>(R"(["stop",{"page":1,"thread":2}])");
  ASSERT_TRUE(stop) << stop.error().message;
  EXPECT_EQ(std::get<Stop>(*stop).chat, (protocol::ChatId{1, 2}));

  auto send = decode<Command>(R"(["send",[5,6],"hello"])");
  ASSERT_TRUE(send) << send.error().message;
  EXPECT_EQ(std::get<Send>(*send), (Send{{5, 6}, "hello", {}}));

  EXPECT_EQ(error_of(decode<Command>(R"(["send",[5,6]])")),
            "invalid length 2, expected struct variant Command::Send with 3 elements at line 1 column 14");
  EXPECT_EQ(error_of(decode<Command>(R"(["reconnect",1])")),
            "invalid length 2, expected 1 element in sequence at line 1 column 15");
}

TEST(JsonUnionTest, WritesTagFirstThenFieldsInOrder) {
  Command send = Send{{1, 2}, "a\nb", {Color::Red, Color::DarkBlue}};
  EXPECT_EQ(*encode(send),
            R"({"type":"send","chat":{"page":1,"thread":2},"text":"a\nb","colors":["red","dark_blue"]})");
  EXPECT_EQ(*encode(Command{Reconnect{}}), R"({"type":"reconnect"})");
}

TEST(JsonEnumTest, ReadsStringOrOneKeyObject) {
  EXPECT_EQ(*decode<Color>(R"("dark_blue")"), Color::DarkBlue);
  EXPECT_EQ(*decode<Color>(R"({"dark_blue":null})"), Color::DarkBlue);
  EXPECT_EQ(error_of(decode<Color>(R"("Red")")),
            "unknown variant `Red`, expected `red` or `dark_blue` at line 1 column 5");
  EXPECT_FALSE(decode<Color>(R"({"red":null,"dark_blue":null})"));
  EXPECT_FALSE(decode<Color>(R"({"red":1})"));
  EXPECT_FALSE(decode<Color>("3"));
}

constexpr std::string_view k_full_sample =
    R"({"name":"n","count":7,"tags":["a"],"flag":true,"small":4294967295,"ratio":0.5,"folder":"/tmp/x","color":"dark_blue"})";

TEST(JsonRecordTest, PresenceRules) {
  struct Case {
    std::string_view input;
    std::string_view expected_error;
    const char* why;
  };
  const Case cases[] = {
      {R"({"name":"n","small":1,"ratio":3})", "", "optional and defaulted members may be missing"},
      {R"({"name":"n","count":null,"small":1,"ratio":3,"folder":null})", "", "null is absent for optionals"},
      {R"({"name":"n","small":1,"ratio":3,"unknown":{"deep":[1,2,{}]}})", "", "unknown members are skipped"},
      {R"({"ratio":1})", "missing field `name` at line 1 column 11", "first missing in declaration order"},
      {R"({"name":"a","name":"a","small":1,"ratio":1})", "duplicate field `name` at line 1 column 19",
       "a repeat fails even when both values agree"},
      {R"({"name":"n","small":1,"ratio":3,"tags":null})",
       "invalid type: null, expected a sequence at line 1 column 43", "null is no default for a list"},
      {R"({"name":"n","small":4294967296,"ratio":3})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 30", "u32 range"},
      {R"({"name":"n","small":1,"ratio":3,"count":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 42", "negative for u64"},
      {R"({"name":"n","small":1,"ratio":3,"count":1.0})",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 43", "fraction for u64"},
      {R"({"name":"n","small":1,"ratio":3,"count":1e3})",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 43", "exponent for u64"},
      {R"({"name":1,"small":1,"ratio":3})",
       "invalid type: integer `1`, expected a string at line 1 column 9", "a bad value before a missing member"},
      {R"({"name":"n","small":1,"ratio":"3"})",
       "invalid type: string \"3\", expected f64 at line 1 column 33", "a float takes numbers only"},
      {R"({"name":"n","small":1,"ratio":1,"flag":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 45", "booleans are not strings"},
      {R"({"name":"n","small":1,"ratio":1,"folder":7})",
       "invalid type: integer `7`, expected path string at line 1 column 42", "paths are strings"},
      {R"(["n"])", "invalid length 1, expected struct Sample with 8 elements at line 1 column 5",
       "short array form"},
      {R"(true)", "invalid type: boolean `true`, expected struct Sample at line 1 column 4", "not a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(error_of(decode<Sample>(c.input)), c.expected_error);
  }
}

TEST(JsonRecordTest, WholeNumberReadsAsFloat) {
  auto sample = decode<Sample>(R"({"name":"n","small":1,"ratio":3})");
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->ratio, 3.0);
  EXPECT_EQ(sample->count, std::nullopt);
  EXPECT_TRUE(sample->tags.empty());
  EXPECT_EQ(sample->color, Color::Red);
}

TEST(JsonRecordTest, CompactAndPrettyRoundTrip) {
  auto sample = decode<Sample>(k_full_sample);
  ASSERT_TRUE(sample) << sample.error().message;
  EXPECT_EQ(*encode(*sample), k_full_sample) << "every member, in declaration order";
  for (Style style : {Style::Compact, Style::Pretty}) {
    auto text = encode(*sample, style);
    ASSERT_TRUE(text);
    auto back = decode<Sample>(*text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, *sample);
  }
}

TEST(JsonRecordTest, AbsentOptionalsAreWrittenAsNull) {
  Sample sample;
  sample.name = "x";
  EXPECT_EQ(*encode(sample),
            R"({"name":"x","count":null,"tags":[],"flag":false,"small":0,"ratio":0.0,"folder":null,"color":"red"})");
}

TEST(JsonRecordTest, UnwritableRecordLeavesTheBufferAlone) {
  Sample sample;
  sample.folder = std::filesystem::path("/home/u/caf\xE9");
  std::string buffer = "kept\n";
  auto result = append(buffer, sample);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "path contains invalid UTF-8 characters");
  EXPECT_EQ(buffer, "kept\n");
}

TEST(JsonPairTest, ExactlyTwoElements) {
  using Pair = std::pair<std::string, std::uint64_t>;
  EXPECT_EQ(*decode<Pair>(R"(["a",1])"), (Pair{"a", 1}));
  EXPECT_EQ(error_of(decode<Pair>(R"(["a"])")),
            "invalid length 1, expected a tuple of size 2 at line 1 column 5");
  EXPECT_EQ(error_of(decode<Pair>(R"(["a",1,2])")),
            "invalid length 3, expected 2 elements in sequence at line 1 column 9");
  EXPECT_EQ(*encode(Pair{"b", 2}), R"(["b",2])");
}

TEST(JsonMapTest, KeysAreWrittenInByteOrder) {
  std::map<std::string, std::vector<std::string>> map{{"b", {"1"}}, {"B", {}}, {"a", {"x", "y"}}};
  EXPECT_EQ(*encode(map), R"({"B":[],"a":["x","y"],"b":["1"]})");
  auto back = decode<decltype(map)>(R"({"b":["1"],"a":["x","y"],"B":[]})");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, map);
}

}  // namespace
}  // namespace engine::json

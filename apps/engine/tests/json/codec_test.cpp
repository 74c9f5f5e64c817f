// Records, unions and enumerations through the codec layer.
#include "base/json/codec.h"
#include "engine/base_names.h"

#include <gtest/gtest.h>

#include "json/sample_records.h"

// A union read the way the desktop reads the engine's events: members held
// until the tag is known, and tags also given by index.
namespace base::json::held_testing {

struct Plain {
  std::string a;
  std::optional<std::string> b;
  friend bool operator==(const Plain&, const Plain&) = default;
};

struct Strict {
  std::string a;
  std::optional<std::string> b;
  friend bool operator==(const Strict&, const Strict&) = default;
};

struct Ping {
  friend bool operator==(const Ping&, const Ping&) = default;
};

struct Paint {
  testing::Color color = testing::Color::Red;
  std::optional<std::uint64_t> coats;
  friend bool operator==(const Paint&, const Paint&) = default;
};

using Job = std::variant<Ping, Paint>;

}  // namespace base::json::held_testing

template <>
struct base::json::Record<base::json::held_testing::Plain> {
  using T = held_testing::Plain;
  static constexpr std::string_view name = "Plain";
  static constexpr auto fields = std::make_tuple(json::field("a", &T::a), json::field("b", &T::b));
};

template <>
struct base::json::Record<base::json::held_testing::Strict> {
  using T = held_testing::Strict;
  static constexpr std::string_view name = "Strict";
  static constexpr auto fields = std::make_tuple(json::field("a", &T::a), json::nullable("b", &T::b));
};

template <>
struct base::json::Record<base::json::held_testing::Ping> {
  static constexpr std::string_view name = "Ping";
  static constexpr std::string_view tag = "ping";
  static constexpr auto fields = std::tuple<>();
};

template <>
struct base::json::Record<base::json::held_testing::Paint> {
  using T = held_testing::Paint;
  static constexpr std::string_view name = "Paint";
  static constexpr std::string_view tag = "paint";
  static constexpr auto fields =
      std::make_tuple(json::field("color", &T::color), json::nullable("coats", &T::coats));
};

template <>
struct base::json::Union<base::json::held_testing::Job> {
  static constexpr std::string_view name = "Job";
  static constexpr std::string_view tag_key = "do";
  static constexpr bool holds_members = true;
  static constexpr bool numbered_tags = true;
};

namespace base::json {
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
  EXPECT_EQ(std::get<Stop>(*last).chat, (engine::protocol::ChatId{1, 2}));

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
  EXPECT_EQ(std::get<Stop>(*stop).chat, (engine::protocol::ChatId{1, 2}));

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

TEST(JsonRecordTest, NullableMembersMustBeGivenInTheArrayForm) {
  using held_testing::Plain;
  using held_testing::Strict;
  EXPECT_EQ(*decode<Plain>(R"(["x"])"), (Plain{"x", std::nullopt})) << "a plain optional may be left off";
  EXPECT_EQ(error_of(decode<Strict>(R"(["x"])")), "invalid length 1, expected struct Strict with 2 elements at line 1 column 5");
  EXPECT_EQ(*decode<Strict>(R"(["x",null])"), (Strict{"x", std::nullopt}));
  EXPECT_EQ(*decode<Strict>(R"({"a":"x"})"), (Strict{"x", std::nullopt})) << "objects may still leave it out";
  EXPECT_EQ(*encode(Strict{"x", std::nullopt}), R"({"a":"x","b":null})");
}

TEST(JsonHeldUnionTest, Reads) {
  using held_testing::Job;
  using held_testing::Paint;
  using held_testing::Ping;
  struct Case {
    std::string_view input;
    Job expected;
    const char* why;
  };
  const Case cases[] = {
      {R"({"do":"paint","color":"red"})", Paint{Color::Red, std::nullopt}, "the tag first"},
      {R"({"color":"dark_blue","coats":2,"do":1})", Paint{Color::DarkBlue, 2}, "the index last"},
      {R"({"do":0,"x":1,"x":2})", Ping{}, "a variant without members ignores the rest"},
      {R"(["paint","red",null])", Paint{Color::Red, std::nullopt}, "the array form"},
      {R"([0])", Ping{}, "the array form by index"},
      {R"({"do":"paint","color":{"dark_blue":{}}})", Paint{Color::DarkBlue, std::nullopt},
       "a held enumeration as a map to an empty map"},
      {R"({"do":"paint","color":{"red":null}})", Paint{Color::Red, std::nullopt},
       "a held enumeration as a map to null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto job = decode<Job>(c.input);
    ASSERT_TRUE(job) << job.error().message;
    EXPECT_EQ(*job, c.expected);
  }
}

TEST(JsonHeldUnionTest, Refusals) {
  using held_testing::Job;
  struct Case {
    std::string_view input;
    std::string_view expected;
    const char* why;
  };
  const Case cases[] = {
      {R"({"do":"paint","color":5,"do":"paint"})", "duplicate field `do` at line 1 column 29",
       "a repeated tag is found before a bad member value"},
      {R"({"do":"paint","color":5,)", "EOF while parsing a value at line 1 column 24",
       "a cut object is found before a bad member value"},
      {R"({"do":2})", "invalid value: integer `2`, expected variant index 0 <= i < 2 at line 1 column 7",
       "an index out of range"},
      {R"({"do":-1})", "invalid type: integer `-1`, expected variant identifier at line 1 column 8",
       "a negative index"},
      {R"({"do":0.0})", "invalid type: floating point `0.0`, expected variant identifier at line 1 column 9",
       "a fractional index"},
      {R"([])", "missing field `do` at line 1 column 2", "an empty array lacks the tag"},
      {R"(["paint","red"])", "invalid length 1, expected struct variant Job::Paint with 2 elements at line 1 column 15",
       "array lengths count members only"},
      {R"(["ping",1])", "invalid length 1, expected 0 elements in sequence at line 1 column 10",
       "nothing follows a tag without members"},
      {R"({"do":"paint","color":{}})", "invalid value: map, expected map with a single key at line 1 column 24",
       "an empty map for an enumeration"},
      {R"({"do":"paint","color":{"red":null,"dark_blue":null}})",
       "invalid value: map, expected map with a single key at line 1 column 51", "two keys for an enumeration"},
      {R"({"do":"paint","color":{"red":[]}})", "invalid type: sequence, expected unit at line 1 column 29",
       "a value for an enumeration's key"},
      {R"({"do":"paint","color":{"red":{"a":1}}})", "invalid type: map, expected unit at line 1 column 29",
       "a non-empty map for an enumeration's key"},
      {R"({"do":"paint","color":{"green":null}})",
       "unknown variant `green`, expected `red` or `dark_blue` at line 1 column 31", "an unknown name in a map"},
      {R"({"do":"paint","color":true})", "invalid type: boolean `true`, expected string or map at line 1 column 26",
       "a boolean for an enumeration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(error_of(decode<Job>(c.input)), c.expected);
  }
  // Outside held members, enumerations keep their text forms.
  EXPECT_FALSE(decode<Color>(R"({"red":{}})"));
}

TEST(JsonMapTest, WholeNumberKeysInNumericOrder) {
  std::map<std::uint64_t, bool> map{{10, true}, {9, false}};
  EXPECT_EQ(*encode(map), R"({"9":false,"10":true})");
  EXPECT_EQ(*decode<decltype(map)>(R"({"10":true,"9":false})"), map);
  EXPECT_EQ(error_of(decode<decltype(map)>(R"({"1x":true})")),
            "invalid value: string \"1x\", expected a decimal whole number at line 1 column 6");
  EXPECT_EQ(error_of(decode<decltype(map)>(R"({" 1":true})")),
            "invalid value: string \" 1\", expected a decimal whole number at line 1 column 6");
}

}  // namespace
}  // namespace base::json

// Generic trees through our reader and writer.
#include "base/json/value.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace base::json {
namespace {

TEST(JsonValueTest, RoundTripKeepsMemberOrderAndNumberKinds) {
  std::string_view text = R"({"z":1,"a":[-2,0.5,"s",true,null,{}],"m":{"y":18446744073709551615}})";
  auto value = parse(text);
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_TRUE((*value)["z"].is_number_unsigned());
  EXPECT_TRUE((*value)["a"][0].is_number_integer());
  EXPECT_TRUE((*value)["a"][1].is_number_float());
  EXPECT_EQ(dump(*value), text);
}

TEST(JsonValueTest, RepeatedKeyKeepsTheLastValueInTheFirstPlace) {
  auto value = parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(value);
  EXPECT_EQ(dump(*value), R"({"a":3,"b":2})");
}

// Objects on both sides of the size past which repeated keys are found once
// the object has ended rather than by a scan: every size keeps the members in
// their first order and gives a repeated key's last value the first key's
// place.
TEST(JsonValueTest, LargeObjectsKeepOrderAndRepeatedKeysInPlace) {
  for (std::size_t count : {15u, 16u, 17u, 63u, 64u, 1000u, 100000u}) {
    SCOPED_TRACE(count);
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i)
      text += fmt::format("{}\"k{}\":{}", i == 0 ? "" : ",", i, i);
    // Each of the first, a middle and the last key again, with a new value.
    for (std::size_t repeated : {std::size_t{0}, count / 2, count - 1})
      text += fmt::format(",\"k{}\":\"again {}\"", repeated, repeated);
    // The middle key a third time: the last of three values wins.
    text += fmt::format(",\"k{}\":\"third\",\"tail\":true}}", count / 2);
    auto value = parse(text);
    ASSERT_TRUE(value) << value.error().message;
    const Value::object_t::Container& members = value->get_ref<const Value::object_t&>();
    ASSERT_EQ(members.size(), count + 1);
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_EQ(members[i].first, fmt::format("k{}", i));
      if (i == count / 2)
        EXPECT_EQ(members[i].second, "third");
      else if (i == 0 || i == count - 1)
        EXPECT_EQ(members[i].second, fmt::format("again {}", i));
      else
        ASSERT_EQ(members[i].second, i);
    }
    EXPECT_EQ(members.back().first, "tail");
  }
}

TEST(JsonValueTest, DecodeValueReadsLikeTextWithoutAPosition) {
  struct Case {
    Value value;
    const char* error;  // null: decodes
  };
  const Case cases[] = {
      {"name", nullptr},
      {"", nullptr},
      {nullptr, "invalid type: null, expected a string"},
      {5, "invalid type: integer `5`, expected a string"},
      {Value::array({1}), "invalid type: sequence, expected a string"},
      {Value::object(), "invalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dump(c.value));
    auto decoded = decode_value<std::string>(c.value);
    if (!c.error) {
      ASSERT_TRUE(decoded) << decoded.error().message;
      EXPECT_EQ(*decoded, c.value.get<std::string>());
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().message, c.error);
    }
  }
}

TEST(JsonValueTest, DumpUsesProtocolEscaping) {
  Value value = Value::object();
  value["text"] = "line\nslash/\x01 \xC3\xA9";
  value["f"] = 2.0;
  EXPECT_EQ(dump(value), "{\"text\":\"line\\nslash/\\u0001 \xC3\xA9\",\"f\":2.0}");
}

TEST(JsonValueTest, PrettyDump) {
  auto value = parse(R"({"a":[1,2],"b":{}})");
  ASSERT_TRUE(value);
  EXPECT_EQ(dump(*value, Style::Pretty), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}");
}

}  // namespace
}  // namespace base::json

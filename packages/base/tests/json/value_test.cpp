// Generic trees through our reader and writer.
#include "base/json/value.h"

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

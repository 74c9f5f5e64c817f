// Shared pieces of the activity mapper tests: reading a case's JSON text and
// printing records readably when a case fails.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"

// Cases name only the members they are about and leave the rest to their
// defaults; g++ 12 warns about exactly that in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace engine::protocol {

// A failing comparison shows the record as the desktop would read it.
inline void PrintTo(const Activity& activity, std::ostream* out) {
  auto text = json::encode(activity);
  *out << (text ? *text : std::string("<unwritable activity>"));
}

}  // namespace engine::protocol

namespace engine::test {

// The JSON of a case; a case whose text does not parse is a broken test.
inline json::Value agent_json(std::string_view text) {
  Result<json::Value> value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << "case JSON does not parse: " << text;
  return value ? std::move(*value) : json::Value();
}

// One item of an agent and the activity its mapper must make of it.
struct ActivityCase {
  std::string_view item;
  protocol::Activity expected;
  std::string_view why;
};

template <class Mapper>
void expect_activities(std::span<const ActivityCase> cases, Mapper mapper) {
  for (const ActivityCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(mapper(agent_json(c.item)), c.expected);
  }
}

}  // namespace engine::test

// Model and capability catalogues: the desktop's presence rules and the
// forms the engine writes.
#include "engine/protocol/catalog.h"

#include <gtest/gtest.h>

#include "support/json_mutation.h"

// Cases name only the members they are about and leave the rest to their
// defaults; g++ 12 warns about exactly that in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace engine::protocol {
namespace {

// As an object, a model may omit default_effort and fast; the other five members must be given,
// even when they are empty or false.
TEST(ModelOptionTest, PresenceRules) {
  struct Case {
    std::string_view input;
    std::string_view expected_error;
    const char* why;
  };
  // The array order is id, label, description, efforts, default_effort, is_default, fast. Leaving
  // out fast only shortens the end. Leaving out default_effort shifts the rest, so true lands in
  // the fifth slot, where a string is expected; a null has to hold that place. In the row with the
  // fast tier, the outer description is present, so the missing one belongs to the nested object,
  // whose error comes through without a path.
  const Case cases[] = {
      {R"({"id":"m","label":"M","description":"","efforts":[],"is_default":false})", "",
       "default_effort and fast may be missing"},
      {R"({"id":"m","label":"M","description":"","efforts":[]})", "missing field `is_default`", "no is_default"},
      {R"({"id":"m","label":"M","description":"","efforts":[],"is_default":"true"})",
       "invalid type: string \"true\", expected a boolean", "a string for a boolean"},
      {R"({"id":"m","label":"M","efforts":[],"is_default":true})", "missing field `description`",
       "description is required"},
      {R"({"id":"m","label":"M","description":"","efforts":null,"is_default":true})",
       "invalid type: null, expected a sequence", "efforts may not be null"},
      {R"({"id":"m","label":"M","description":"","efforts":[],"is_default":true,"fast":{"id":"f"}})",
       "missing field `description`", "a fast tier's own rules"},
      {R"(["m","M","",[],null,true])", "", "the array form may leave out fast"},
      {R"(["m","M","",[],true])", "invalid type: boolean `true`, expected a string",
       "but not default_effort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(test::decode_error<ModelOption>(c.input), c.expected_error);
  }
}

// Unset members are still written, as an empty list, null or false. That matters for efforts and
// is_default, because the reader refuses an object without them, so skipping defaults would
// produce text that cannot be read back.
TEST(ModelOptionTest, WrittenWithEveryKey) {
  ModelOption model{.id = "m", .label = "M", .description = "One line"};
  EXPECT_EQ(*json::encode(model),
            R"({"id":"m","label":"M","description":"One line","efforts":[],"default_effort":null,"is_default":false,"fast":null})");
}

// The third member may be missing from an object, but the array form needs an explicit null for
// it. This is stricter than ModelOption, whose trailing fast may be dropped from an array.
TEST(AccountCatalogTest, PresenceRules) {
  EXPECT_EQ(test::decode_error<AccountCatalog>(R"({"dir":"/a"})"), "missing field `models`");
  EXPECT_EQ(test::decode_error<AccountCatalog>(R"({"dir":"/a","models":[]})"), "");
  EXPECT_EQ(test::decode_error<AccountCatalog>(R"(["/a",[]])"),
            "invalid length 2, expected struct AccountCatalog with 3 elements");
  EXPECT_EQ(test::decode_error<AccountCatalog>(R"(["/a",[],null])"), "");
}

TEST(CapabilityTest, PresenceRules) {
  struct Case {
    std::string_view input;
    std::string_view expected_error;
    const char* why;
  };
  // In the array form path sits between description and enabled. With it left out, true falls into
  // the path slot and the error is about its type, not about the length.
  const Case cases[] = {
      {R"({"kind":"skill","name":"s","description":"","enabled":true})", "", "path may be missing"},
      {R"({"kind":"skill","name":"s","description":"","enabled":true,"enabled":true})",
       "duplicate field `enabled`", "a repeat, even of the same value"},
      {R"({"kind":"plugin","name":"s","description":"","enabled":true})",
       "unknown variant `plugin`, expected one of `skill`, `command`, `mcp`, `instruction`, `agent`",
       "an unknown kind"},
      {R"(["skill","s","",true])", "invalid type: boolean `true`, expected path string",
       "the array form must give path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(test::decode_error<Capability>(c.input), c.expected_error);
  }
  // A missing path decodes to nullopt and is written back as an explicit null, so the encoded text
  // has one key more than the input.
  auto capability = json::decode<Capability>(R"({"kind":"mcp","name":"s","description":"d","enabled":false})");
  ASSERT_TRUE(capability);
  EXPECT_EQ(capability->path, std::nullopt);
  EXPECT_EQ(*json::encode(*capability), R"({"kind":"mcp","name":"s","description":"d","path":null,"enabled":false})");
}

// The first two entries are valid and only the third lacks kind, yet the whole decode fails and no
// partial catalog is returned. The message does not say which entry was at fault.
TEST(CapabilityCatalogTest, OneBadEntryFailsTheCatalog) {
  EXPECT_EQ(test::decode_error<CapabilityCatalog>(
                R"({"entries":[{"kind":"skill","name":"a","description":"","enabled":true},{"kind":"agent","name":"b","description":"","enabled":true},{"name":"c","description":"","enabled":true}],"notes":[]})"),
            "missing field `kind`");
  // An empty entries list is accepted, but notes has no default and must be given.
  EXPECT_EQ(test::decode_error<CapabilityCatalog>(R"({"entries":[]})"), "missing field `notes`");
}

}  // namespace
}  // namespace engine::protocol

// The signed-in account's JSON forms.
#include "engine/accounts/identity.h"

#include <gtest/gtest.h>

namespace engine::accounts {
namespace {

TEST(IdentityTest, PresenceAndForms) {
  struct Case {
    std::string_view input;
    std::optional<Identity> expected;
    std::string_view error;
    const char* why;
  };
  // A missing plan and a null one both read as no plan, while an empty text is kept as a plan. The
  // object form may leave the plan out, but the array form needs its third element even when that
  // is null.
  const Case cases[] = {
      {R"({"key":"k","email":"e"})", Identity{"k", "e", std::nullopt}, "", "no plan"},
      {R"({"key":"k","email":"e","plan":null})", Identity{"k", "e", std::nullopt}, "", "a null plan"},
      {R"({"key":"k","email":"e","plan":""})", Identity{"k", "e", ""}, "", "an empty plan is a plan"},
      {R"(["k","e",null])", Identity{"k", "e", std::nullopt}, "", "the array form"},
      {R"({"email":"e","plan":null})", std::nullopt, "missing field `key`", "key is looked for first"},
      {R"({"key":"k"})", std::nullopt, "missing field `email`", "email is required"},
      {R"(["k","e"])", std::nullopt, "invalid length 2, expected struct Identity with 3 elements",
       "the array form takes exactly three"},
      {R"("k")", std::nullopt, "invalid type: string \"k\", expected struct Identity", "not a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto identity = json::decode<Identity>(c.input);
    if (c.expected) {
      ASSERT_TRUE(identity) << identity.error().message;
      EXPECT_EQ(*identity, *c.expected);
    } else {
      ASSERT_FALSE(identity);
      // Only the start is compared, so whatever follows the expected text in the message is left
      // open.
      EXPECT_TRUE(identity.error().message.starts_with(c.error)) << identity.error().message;
    }
  }
}

TEST(IdentityTest, WrittenWithEveryKey) {
  Identity identity{"k", "e", std::nullopt};
  // An absent plan is written as null and not left out, so the record has the same three keys
  // every time.
  EXPECT_EQ(*json::encode(identity), R"({"key":"k","email":"e","plan":null})");
  auto pretty = json::encode(identity, json::Style::Pretty);
  ASSERT_TRUE(pretty);
  // Pretty output differs only in layout, so reading it back must give an equal identity.
  EXPECT_EQ(*json::decode<Identity>(*pretty), identity);
}

}  // namespace
}  // namespace engine::accounts

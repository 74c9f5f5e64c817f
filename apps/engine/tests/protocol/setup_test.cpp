// Setup checks and sign-in steps as the desktop reads them.
#include "engine/protocol/setup.h"

#include <gtest/gtest.h>

// Cases name only the members they are about and leave the rest to their
// defaults; g++ 12 warns about exactly that in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace engine::protocol {
namespace {

// Feeds JSON text to json::decode for ProviderStatus and SignInStep and checks either the value
// read or the exact wording of the refusal. Accepted inputs are compared as whole values, so a
// member that strays from its default fails too. Refused inputs go through error_of, which cuts
// the position off the message so that the tables need not count lines and columns. Both types are
// read from an object and from a positional array, and the tables cover the two forms.
template <class T>
std::string error_of(std::string_view text) {
  auto result = json::decode<T>(text);
  // An accepted input gives an empty string. No expected message is empty, so a case that wrongly
  // decodes still fails its comparison.
  if (result)
    return {};
  const std::string& message = result.error().message;
  // The last " at line " is the cut, so the same words earlier in a message would survive. Without
  // a match rfind gives npos, and substr then keeps the whole message.
  return message.substr(0, message.rfind(" at line "));
}

// The detail stays in even though it is empty, because a check without it is refused with "missing
// field `detail`".
constexpr std::string_view k_check = R"({"state":"passed","detail":""})";

// The text in `rest` lands between the last member and the closing brace, so it has to be empty or
// start with a comma, as in `,"models":null`.
std::string status_with(std::string_view rest) {
  std::string check(k_check);
  return R"({"provider":"codex","installation":)" + check + R"(,"login":)" + check + R"(,"compatibility":)" +
         check + R"(,"connection":)" + check + std::string(rest) + "}";
}

TEST(ProviderStatusTest, MinimalStatusReadsWithDefaults) {
  auto status = json::decode<ProviderStatus>(status_with(""));
  ASSERT_TRUE(status) << status.error().message;
  CheckResult passed{CheckState::Passed, ""};
  // The comparison covers the whole struct, so it also proves that the members absent from the
  // input took their defaults.
  EXPECT_EQ(*status, (ProviderStatus{.provider = Provider::Codex,
                                     .installation = passed,
                                     .login = passed,
                                     .compatibility = passed,
                                     .connection = passed}));
  // Values are matched by position: the provider, two nulls, then the four checks, seven in all.
  // One check fewer is refused in the next test.
  auto array = json::decode<ProviderStatus>(R"(["codex",null,null,)" + std::string(k_check) + "," +
                                            std::string(k_check) + "," + std::string(k_check) + "," +
                                            std::string(k_check) + "]");
  ASSERT_TRUE(array) << array.error().message;
  EXPECT_EQ(*array, *status) << "the array form may stop after connection";
}

TEST(ProviderStatusTest, Refusals) {
  std::string check(k_check);
  struct Case {
    std::string input;
    std::string_view expected;
    const char* why;
  };
  // A bad value is reported before missing members: the `skipped` case also lacks login, yet the
  // variant error is expected. In the last case seven values reach connection, `[],null,[],[]`
  // fill up to eleven, and the final 1 is the twelfth.
  const Case cases[] = {
      {R"({"provider":"codex","installation":)" + check + R"(,"login":)" + check + R"(,"compatibility":)" + check +
           "}",
       "missing field `connection`", "no connection"},
      {R"({"provider":"codex","installation":)" + check + R"(,"compatibility":)" + check + "}",
       "missing field `login`", "the first missing in declaration order"},
      {status_with(R"(,"models":null)"), "invalid type: null, expected a sequence", "null models"},
      {status_with(R"(,"limits":null)"), "invalid type: null, expected a sequence", "null limits"},
      {status_with(R"(,"accounts":null)"), "invalid type: null, expected a sequence", "null accounts"},
      {status_with(R"(,"provider":"codex")"), "duplicate field `provider`", "a repeated provider"},
      {R"({"provider":"codex","installation":{"state":"skipped","detail":""}})",
       "unknown variant `skipped`, expected one of `passed`, `failed`, `unknown`", "an unknown check state"},
      {R"({"provider":"codex","installation":{"state":"passed"}})", "missing field `detail`",
       "a check needs its detail"},
      {R"(["codex",null,null,)" + check + "," + check + "," + check + "]",
       "invalid length 6, expected struct ProviderStatus with 11 elements", "six values"},
      {R"(["codex",null,null,)" + check + "," + check + "," + check + "," + check + ",[],null,[],[],1]",
       "invalid length 12, expected 11 elements in sequence", "twelve values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(error_of<ProviderStatus>(c.input), c.expected);
  }
}

TEST(SignInStepTest, ReadsStepsByNameOrIndex) {
  struct Case {
    std::string_view input;
    SignInStep expected;
    const char* why;
  };
  // An index counts the variants from zero, so 0 is link and 2 is done. The second case puts the
  // tag after its members, which must therefore be kept until the variant is known.
  const Case cases[] = {
      {R"({"step":"link","url":"u","open":false})", sign_in::Link{"u", false}, "a link"},
      {R"({"open":true,"url":"u","step":0})", sign_in::Link{"u", true}, "a link by index, tag last"},
      {R"({"step":"needs_code","url":"u","x":[1]})", sign_in::NeedsCode{}, "needs_code ignores other members"},
      {R"({"step":2,"identity":{"key":"k","email":"e"}})", sign_in::Done{{"k", "e", std::nullopt}},
       "done by index"},
      {R"({"step":"failed","error":"No."})", sign_in::Failed{"No."}, "failed"},
      {R"(["link","u",true])", sign_in::Link{"u", true}, "the array form"},
      {R"(["needs_code"])", sign_in::NeedsCode{}, "the array form without members"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto step = json::decode<SignInStep>(c.input);
    // This has to stop the test, since reading the value of a failed result on the next line would
    // be invalid.
    ASSERT_TRUE(step) << step.error().message;
    EXPECT_EQ(*step, c.expected);
  }
}

TEST(SignInStepTest, Refusals) {
  struct Case {
    std::string_view input;
    std::string_view expected;
    const char* why;
  };
  // Array lengths in these messages leave out the tag: `["link","u"]` holds two values but is
  // reported as length 1, and `["link","u",true,1]` as length 3. The repeated step is reported
  // although url and open are missing as well.
  const Case cases[] = {
      {R"({"step":"link","url":"u"})", "missing field `open`", "a link without open"},
      {R"({"url":"u","open":true})", "missing field `step`", "no step"},
      {R"({"step":"link","url":"u","url":"v","open":true})", "duplicate field `url`", "a repeated url"},
      {R"({"step":"link","step":"link"})", "duplicate field `step`", "a repeated step"},
      {R"({"step":7})", "invalid value: integer `7`, expected variant index 0 <= i < 4", "an index too large"},
      {R"({"step":"Link"})", "unknown variant `Link`, expected one of `link`, `needs_code`, `done`, `failed`",
       "an unknown step"},
      {R"({"step":{}})", "invalid type: map, expected variant identifier", "a map for a step"},
      {R"("done")", "invalid type: string \"done\", expected internally tagged enum SignInStep", "a bare string"},
      {R"({"step":"done","identity":{"email":"e"}})", "missing field `key`", "the identity's own rules"},
      {R"([])", "missing field `step`", "an empty array"},
      {R"(["link","u"])", "invalid length 1, expected struct variant SignInStep::Link with 2 elements",
       "a short link"},
      {R"(["link","u",true,1])", "invalid length 3, expected 2 elements in sequence", "a long link"},
      {R"(["needs_code",1])", "invalid length 1, expected 0 elements in sequence", "a long needs_code"},
      {R"(["failed"])", "invalid length 0, expected struct variant SignInStep::Failed with 1 element",
       "a short failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(error_of<SignInStep>(c.input), c.expected);
  }
}

}  // namespace
}  // namespace engine::protocol

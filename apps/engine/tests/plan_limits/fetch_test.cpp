// The shared HTTPS fetch against a real TLS server on 127.0.0.1, and the
// refusals made of its answers.
#include "engine/plan_limits/fetch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "limits_fixture.h"

namespace engine::test {
namespace {

using plan_limits::Refusal;
using plan_limits::Reply;

TEST_F(LimitsTest, FetchSendsOneHttp11RequestWithHeadersInTheGivenOrder) {
  server.answer("/thing?x=1", Answer{200, {{"retry-after", "7"}}, R"({"ok":true})"});
  plan_limits::Request request{"POST",
                               server.base() + "/thing?x=1",
                               {{"zeta", "1"}, {"alpha", "2"}, {"user-agent", "me"}},
                               "application/json", std::string(R"({"a":1})")};
  plan_limits::Fetched reply = fetch(request);
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->retry_after, 7u);
  EXPECT_EQ(reply->json()["ok"], true);
  std::vector<Recorded> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_line, "POST /thing?x=1 HTTP/1.1");
  EXPECT_EQ(seen[0].header_names(),
            (std::vector<std::string>{"host", "accept", "zeta", "alpha", "user-agent", "content-type",
                                      "content-length"}));
  EXPECT_EQ(seen[0].header("accept"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"a":1})");
}

TEST_F(LimitsTest, FetchReadsRetryAfterOnlyAsWholeSeconds) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> seconds;
  };
  const Case cases[] = {{"120", 120}, {"  +45 ", 45}, {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
                        {"-5", std::nullopt}, {"1.5", std::nullopt}, {"99999999999999999999999", std::nullopt}};
  for (const Case& c : cases) {
    server.clear();
    server.answer("/r", Answer{429, {{"Retry-After", c.value}}, ""});
    plan_limits::Fetched reply = fetch(get("/r"));
    ASSERT_TRUE(reply) << c.value;
    EXPECT_EQ(reply->retry_after, c.seconds) << c.value;
  }
}

TEST_F(LimitsTest, FetchTransportFailuresBecomeRefusals) {
  struct Case {
    const char* name;
    Answer answer;
    std::string url;
    Refusal expected;
  };
  const std::string body_limit(plan_limits::k_body_limit, 'x');
  settings.time_limit = std::chrono::milliseconds(700);
  const std::vector<Case> cases = {
      {"a body of exactly the limit is read", Answer{200, {}, body_limit}, "", {}},
      {"one byte more breaks off", Answer{200, {}, body_limit + "x"}, "", {"127.0.0.1 broke off its answer.", 30}},
      {"a body that ends early breaks off", Answer{200, {}, "{\"a\":", {}, 100}, "",
       {"127.0.0.1 broke off its answer.", 30}},
      {"a stall passes the limit", Answer{200, {}, "{}", std::chrono::seconds(5)}, "",
       {"127.0.0.1 did not answer in time.", 30}},
      {"a closed port", Answer{}, "https://127.0.0.1:" + std::to_string(closed_port()) + "/p",
       {"Could not reach 127.0.0.1.", 30}},
      {"an address that does not parse", Answer{}, "https://exa mple.com/p", {}},
      {"plain HTTP is never spoken", Answer{}, "http://127.0.0.1:1/p", {}},
  };
  for (const Case& c : cases) {
    server.clear();
    server.answer("/p", c.answer);
    plan_limits::Fetched reply = fetch(get("/p"));
    if (!c.url.empty())
      reply = fetch(plan_limits::Request{"GET", c.url, {}, {}, std::nullopt});
    if (c.expected.message.empty() && c.url.empty()) {
      ASSERT_TRUE(reply) << c.name << ": " << reply.error().message;
      EXPECT_EQ(reply->body.size(), plan_limits::k_body_limit) << c.name;
    } else if (c.expected.message.empty()) {
      ASSERT_FALSE(reply) << c.name;
      EXPECT_EQ(reply.error().wait, 30u) << c.name;
      EXPECT_TRUE(reply.error().message.starts_with("The usage request could not be made")) << c.name;
    } else {
      ASSERT_FALSE(reply) << c.name;
      EXPECT_EQ(reply.error(), c.expected) << c.name;
    }
  }
}

TEST_F(LimitsTest, FetchRefusesHeadersThatCouldSplitTheRequest) {
  server.answer("/p", Answer{});
  plan_limits::Request request = get("/p");
  request.headers = {{"authorization", "Bearer abc\r\nx-evil: 1"}};
  plan_limits::Fetched reply = fetch(request);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().wait, 30u);
  EXPECT_EQ(reply.error().message.find("abc"), std::string::npos) << "a token never reaches an error text";
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LimitsTest, AnEmptyCertificateStoreIsRefusedBeforeAnyTraffic) {
  write_file(temp / "empty.pem", "");
  write_file(temp / "junk.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  for (const char* name : {"empty.pem", "junk.pem", "missing.pem"}) {
    settings.ca_file = temp / name;
    server.answer("/p", Answer{});
    plan_limits::Fetched reply = fetch(get("/p"));
    ASSERT_FALSE(reply) << name;
    EXPECT_EQ(reply.error(), (Refusal{"This computer's certificate store could not be read.", 1800})) << name;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LimitsTest, AServerOutsideTheTrustedStoreIsNotReached) {
  // The system's own roots do not include the test authority.
  settings.ca_file = "/etc/ssl/certs/ca-certificates.crt";
  if (!std::filesystem::exists(settings.ca_file))
    GTEST_SKIP() << "no system certificate store";
  server.answer("/p", Answer{});
  plan_limits::Fetched reply = fetch(get("/p"));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), (Refusal{"Could not reach 127.0.0.1.", 30}));
  EXPECT_TRUE(server.requests().empty());
}

TEST(PlanLimitsRefused, StatusesGiveTheirTextsAndWaits) {
  struct Case {
    std::uint16_t status;
    std::optional<std::uint64_t> retry_after;
    std::string body;
    Refusal expected;
  };
  const std::string long_detail(300, 'd');
  const Case cases[] = {
      {401, {}, "", {"Claude turned the saved sign-in down. Sign in again, then refresh.", 600}},
      {403, {}, R"({"error":{"message":"  token lacks scope \n"}})",
       {"Claude refused the usage request. Claude said: token lacks scope", 600}},
      {429, 5, "", {"Claude asked to wait before the next usage check.", 30}},
      {429, 99999, "", {"Claude asked to wait before the next usage check.", 3600}},
      {429, 900, "", {"Claude asked to wait before the next usage check.", 900}},
      {429, {}, "", {"Claude asked to wait before the next usage check.", 300}},
      {404, {}, R"({"message":"no such page"})", {"Claude answered 404. Claude said: no such page", 300}},
      {400, {}, R"({"error":"bad"})", {"Claude answered 400. Claude said: bad", 300}},
      {400, {}, R"({"error":"   "})", {"Claude answered 400.", 300}},
      {500, {}, "", {"Claude's usage service failed (500).", 60}},
      {502, {}, "<html>bad gateway</html>", {"Claude's usage service failed (502).", 60}},
      {503, {}, R"({"error":{"message":")" + long_detail + R"("}})",
       {"Claude's usage service failed (503). Claude said: " + std::string(200, 'd'), 60}},
      // Characters, not bytes, are counted.
      {500, {}, R"({"message":")" + std::string(250, 'e').replace(0, 2, "é") + R"("})",
       {"Claude's usage service failed (500). Claude said: " + std::string(250, 'e').replace(0, 2, "é").substr(0, 201),
        60}},
  };
  for (const Case& c : cases) {
    Reply reply{c.status, c.retry_after, c.body};
    EXPECT_EQ(plan_limits::refused("Claude", reply), c.expected) << c.status << " " << c.body;
  }
}

TEST(PlanLimitsFields, NumericTimeAndFormEncoding) {
  using json::Value;
  EXPECT_EQ(plan_limits::numeric(Value(37.5)), 37.5);
  EXPECT_EQ(plan_limits::numeric(Value(-3)), -3.0);
  EXPECT_EQ(plan_limits::numeric(Value(" 37.5 ")), 37.5);
  EXPECT_EQ(plan_limits::numeric(Value("1e2")), 100.0);
  EXPECT_EQ(plan_limits::numeric(Value("+37.5")), 37.5);
  EXPECT_EQ(plan_limits::numeric(Value(" +1e2 ")), 100.0);
  EXPECT_EQ(plan_limits::numeric(Value("-0.5")), -0.5);
  for (const char* bad : {"", "abc", "12abc", "inf", "nan", "1e999", "0x10", "+", "+-1", "++1", "-+1", "+ 1", "+inf"})
    EXPECT_EQ(plan_limits::numeric(Value(bad)), std::nullopt) << bad;
  EXPECT_EQ(plan_limits::numeric(Value(true)), std::nullopt);
  EXPECT_EQ(plan_limits::numeric(Value()), std::nullopt);

  struct TimeCase {
    const char* text;
    std::optional<std::uint64_t> seconds;
  };
  const TimeCase times[] = {{"2025-01-02T03:04:05Z", 1735787045},
                            {" 2025-01-02T03:04:05.987Z ", 1735787045},
                            {"2025-01-02T05:04:05+02:00", 1735787045},
                            {"2024-02-29T00:00:00z", 1709164800},
                            {"1970-01-01T00:00:00Z", 0},
                            {"1969-12-31T23:59:59Z", std::nullopt},
                            {"2023-02-29T00:00:00Z", std::nullopt},
                            {"2025-01-02T03:04:05", std::nullopt},
                            {"2025-01-02", std::nullopt},
                            {"1735787045", std::nullopt}};
  for (const TimeCase& c : times)
    EXPECT_EQ(plan_limits::time_field(Value(c.text)), c.seconds) << c.text;
  EXPECT_EQ(plan_limits::time_field(Value(1735787045)), std::nullopt);

  EXPECT_EQ(plan_limits::form_encode("a b+c/d~e.f_g-h"), "a%20b%2Bc%2Fd~e.f_g-h");
  EXPECT_EQ(plan_limits::form_encode("é=&"), "%C3%A9%3D%26");
}

TEST(PlanLimitsFields, LimitClampsOnlyFiniteShares) {
  EXPECT_EQ(plan_limits::limit("a", "A", 140, 300, 5, 9)->used_percent, 100.0);
  EXPECT_EQ(plan_limits::limit("a", "A", -3, 300, 5, 9)->used_percent, 0.0);
  std::optional<usage::Limit> kept = plan_limits::limit("a", "A", 40, std::nullopt, 5, 9);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (usage::Limit{"a", "A", 40.0, std::nullopt, 5, std::nullopt, 9}));
  EXPECT_EQ(plan_limits::limit("a", "A", std::numeric_limits<double>::quiet_NaN(), {}, {}, 0), std::nullopt);
  EXPECT_EQ(plan_limits::limit("a", "A", std::numeric_limits<double>::infinity(), {}, {}, 0), std::nullopt);
}

}  // namespace
}  // namespace engine::test

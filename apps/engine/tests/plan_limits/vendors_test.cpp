// Each vendor's reading against the fake HTTPS server: the exact requests,
// the refusals that come before any traffic, and the answers turned into
// limits.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "limits_fixture.h"

namespace engine::test {
namespace {

using plan_limits::Refusal;
using protocol::Provider;

std::string credentials(std::string_view token, std::string_view scopes, std::uint64_t expires_ms) {
  return fmt::format(R"({{"claudeAiOauth":{{"accessToken":"{}","scopes":{},"expiresAt":{}}}}})", token, scopes,
                     expires_ms);
}

std::uint64_t later_ms() { return (plan_limits::now() + 3600) * 1000; }

class VendorsTest : public LimitsTest {
 protected:
  std::filesystem::path home() { return temp / "home"; }
  std::filesystem::path antigravity_folder() { return temp / "data" / "antigravity" / "home" / "antigravity-acp"; }
  void antigravity_sign_in(std::string_view kind, std::string_view token_file, std::string_view tokens) {
    write_file(antigravity_folder() / "settings.json", fmt::format(R"({{"auth":{{"type":"{}"}}}})", kind));
    write_file(antigravity_folder() / token_file, tokens);
  }
};

TEST_F(VendorsTest, ClaudeSendsItsRequestAndReadsTheWindows) {
  write_file(home() / ".claude" / ".credentials.json",
             credentials("sk-ant-oat-secret", R"(["user:inference","user:profile"])", later_ms()));
  server.answer("/api/oauth/usage",
                Answer{200, {}, R"({"five_hour":{"utilization":"37.5","resets_at":"2030-01-01T00:00:00Z"},
                                  "seven_day":{"utilization":130},"seven_day_opus":null,
                                  "extra_usage":{"is_enabled":true,"utilization":12}})"});
  plan_limits::Reading reading = read(Provider::Claude);
  ASSERT_TRUE(reading) << reading.error().message;
  ASSERT_EQ(reading->size(), 3u);
  EXPECT_EQ((*reading)[0].id, "five_hour");
  EXPECT_EQ((*reading)[0].used_percent, 37.5);
  EXPECT_EQ((*reading)[0].duration_mins, 300u);
  EXPECT_EQ((*reading)[0].resets_at, 1893456000u);
  EXPECT_EQ((*reading)[1].used_percent, 100.0);
  EXPECT_EQ((*reading)[2].id, "extra_usage");
  EXPECT_EQ((*reading)[2].duration_mins, std::nullopt);

  std::vector<Recorded> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_line, "GET /api/oauth/usage HTTP/1.1");
  EXPECT_EQ(seen[0].header_names(),
            (std::vector<std::string>{"host", "accept", "authorization", "anthropic-beta", "user-agent"}));
  EXPECT_EQ(seen[0].header("authorization"), "Bearer sk-ant-oat-secret");
  EXPECT_EQ(seen[0].header("anthropic-beta"), "oauth-2025-04-20");
  EXPECT_EQ(seen[0].header("user-agent"), "claude-cli/2.1.45 (external, cli)");
  EXPECT_EQ(seen[0].body, "");
}

// The version is asked for in a folder of the engine's own, not the
// temporary folder: one named by TMPDIR that is gone must not end the reading.
TEST_F(VendorsTest, ClaudeAsksForItsVersionWhenTheTemporaryFolderIsGone) {
  environment.set("TMPDIR", (temp / "gone").string());
  write_file(home() / ".claude" / ".credentials.json",
             credentials("tok", R"(["user:profile"])", later_ms()));
  server.answer("/api/oauth/usage", Answer{200, {}, R"({"five_hour":{"utilization":5}})"});
  plan_limits::Reading reading = read(Provider::Claude);
  ASSERT_TRUE(reading) << reading.error().message;
  ASSERT_EQ(reading->size(), 1u);
  std::vector<Recorded> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("user-agent"), "claude-cli/2.1.45 (external, cli)");
}

TEST_F(VendorsTest, ClaudeReadsTheAccountFolderAndReportsVendorRefusals) {
  std::filesystem::path account = temp / "account";
  write_file(account / ".credentials.json", credentials("tok", "null", later_ms()));
  struct Case {
    Answer answer;
    plan_limits::Reading expected;
  };
  const Case cases[] = {
      {Answer{403, {}, R"({"error":{"message":"  scope missing  "}})"},
       plan_limits::refusal("Claude refused the usage request. Claude said: scope missing", 600)},
      {Answer{200, {}, "[1,2]"}, plan_limits::refusal("Claude sent usage in a shape Tavrolith does not know.", 300)},
      {Answer{200, {}, "not json"}, plan_limits::refusal("Claude sent usage in a shape Tavrolith does not know.", 300)},
      {Answer{200, {}, "{}"}, plan_limits::Limits{}},
  };
  for (const Case& c : cases) {
    server.clear();
    server.answer("/api/oauth/usage", c.answer);
    EXPECT_EQ(read(Provider::Claude, account), c.expected) << c.answer.body;
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST_F(VendorsTest, RefusalsThatComeBeforeAnyTraffic) {
  struct Case {
    const char* name;
    Provider provider;
    std::function<void()> arrange;
    Refusal expected;
  };
  auto claude_file = [&](std::string text) {
    return [this, text] { write_file(home() / ".claude" / ".credentials.json", text); };
  };
  const std::vector<Case> cases = {
      {"pi", Provider::Pi, [] {}, {"Pi does not report plan limits.", 1800}},
      {"omp", Provider::Omp, [] {}, {"omp does not report plan limits.", 1800}},
      {"muse", Provider::Muse, [] {}, {"Muse Code does not report plan limits.", 1800}},
      {"claude without a home", Provider::Claude, [&] { environment.unset("HOME"); },
       {"Claude's config folder could not be found.", 1800}},
      {"claude without a token", Provider::Claude, claude_file(R"({"claudeAiOauth":{"accessToken":""}})"),
       {"No Claude subscription sign-in is saved here, so its limits come with each Claude message.", 1800}},
      {"claude with a broken file", Provider::Claude, claude_file("{not json"),
       {"No Claude subscription sign-in is saved here, so its limits come with each Claude message.", 1800}},
      {"claude without the profile scope", Provider::Claude,
       claude_file(credentials("tok", R"(["user:inference"])", later_ms())),
       {"This Claude sign-in cannot read plan usage. Sign in again with claude auth login.", 1800}},
      {"claude due for renewal", Provider::Claude,
       claude_file(credentials("tok", "null", plan_limits::now() * 1000 + 10000)),
       {"Claude's sign-in is due for renewal. Its limits update with your next Claude message.", 300}},
      {"cursor without a key", Provider::Cursor, [] {},
       {"Cursor's CLI keeps its sign-in private. Set CURSOR_API_KEY (Cursor › Dashboard › Integrations) for "
        "Tavrolith to read its plan usage.",
        1800}},
      {"grok with an API key", Provider::Grok, [&] { environment.set("XAI_API_KEY", "xai-1"); },
       {"Grok is signed in with an API key or another sign-in, which has no subscription usage to show.", 1800}},
      {"grok with custom endpoints", Provider::Grok,
       [&] {
         write_file(home() / ".grok" / "config.toml", "[model]\r\n  [endpoints]  \r\n");
         write_file(home() / ".grok" / "auth.json", R"({"https://accounts.x.ai/sign-in":{"key":"k"}})");
       },
       {"Grok is signed in with an API key or another sign-in, which has no subscription usage to show.", 1800}},
      {"grok signed in with a key", Provider::Grok,
       [&] {
         write_file(home() / ".grok" / "auth.json",
                    R"({"https://accounts.x.ai/sign-in":{"key":"k","auth_mode":"api_key"}})");
       },
       {"Grok is signed in with an API key or another sign-in, which has no subscription usage to show.", 1800}},
      {"grok without a sign-in", Provider::Grok, [&] { environment.set("XAI_API_KEY", "   "); },
       {"Grok has no saved sign-in. Sign in with grok login, then refresh.", 1800}},
      {"antigravity with an API key", Provider::Antigravity,
       [&] { antigravity_sign_in("gemini-api-key", "acp_token.json", "{}"); },
       {"Antigravity is not signed in with Google, so it has no plan usage to show.", 1800}},
      {"antigravity without a refresh token", Provider::Antigravity,
       [&] { antigravity_sign_in("oauth-personal", "acp_token.json", R"({"client_id":"c","client_secret":"s"})"); },
       {"Antigravity's sign-in could not be read. Sign in again, then refresh.", 1800}},
      {"antigravity business without its own file", Provider::Antigravity,
       [&] {
         antigravity_sign_in("oauth-business", "acp_token.json",
                             R"({"client_id":"c","client_secret":"s","refresh_token":"r"})");
       },
       {"Antigravity's sign-in could not be read. Sign in again, then refresh.", 1800}},
      {"opencode without a key", Provider::Opencode,
       [&] { write_file(home() / ".local/share/opencode/auth.json", R"({"opencode":{"type":"oauth","key":"k"}})"); },
       {"OpenCode has no OpenCode Go key saved. Connect OpenCode Go in OpenCode to see its usage here.", 1800}},
  };
  for (const Case& c : cases) {
    ScopedEnvironment local;
    local.set("HOME", home().string());
    local.unset("XAI_API_KEY");
    std::filesystem::remove_all(home());
    std::filesystem::remove_all(temp / "data");
    c.arrange();
    plan_limits::Reading reading = read(c.provider);
    ASSERT_FALSE(reading) << c.name;
    EXPECT_EQ(reading.error(), c.expected) << c.name;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(VendorsTest, CursorWithAnAccessTokenAsksForUsageOnly) {
  environment.set("CURSOR_AUTH_TOKEN", "  cursor-access  ");
  server.answer("/aiserver.v1.DashboardService/GetCurrentPeriodUsage",
                Answer{200, {}, R"({"billingCycleStart":"1700000000000","billingCycleEnd":"1702592000000",
                                  "planUsage":{"totalPercentUsed":41.5,"apiPercentUsed":"7"}})"});
  plan_limits::Reading reading = read(Provider::Cursor);
  ASSERT_TRUE(reading) << reading.error().message;
  ASSERT_EQ(reading->size(), 2u);
  EXPECT_EQ((*reading)[0], (usage::Limit{"cursor_total", "Overall", 41.5, 43200, 1702592000, std::nullopt,
                                         (*reading)[0].observed_at}));
  EXPECT_EQ((*reading)[1].id, "cursor_api");
  std::vector<Recorded> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_line, "POST /aiserver.v1.DashboardService/GetCurrentPeriodUsage HTTP/1.1");
  EXPECT_EQ(seen[0].header_names(),
            (std::vector<std::string>{"host", "accept", "authorization", "connect-protocol-version",
                                      "x-cursor-client-type", "content-type", "content-length"}));
  EXPECT_EQ(seen[0].header("authorization"), "Bearer cursor-access");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].body, "{}");
}

TEST_F(VendorsTest, CursorExchangesTheSdkKeyAndIgnoresBackendsWithTricks) {
  server.answer("/auth/exchange_user_api_key", Answer{200, {}, R"({"accessToken":"exchanged"})"});
  server.answer("/aiserver.v1.DashboardService/GetCurrentPeriodUsage", Answer{200, {}, R"({"planUsage":{}})"});
  // Each of these would send the key elsewhere; the default backend (the fake
  // server) is used instead.
  for (const char* backend : {"https://evil.example/x.cursor.sh", "https://api2.cursor.sh@evil.example",
                              "http://api2.cursor.sh", "https://evilcursor.sh", "https://api2.cursor.sh?x=1",
                              "https://api2.cursor.sh#f", "https://api2.cursor.sh%2eevil.example"}) {
    server.clear();
    server.answer("/auth/exchange_user_api_key", Answer{200, {}, R"({"accessToken":"exchanged"})"});
    server.answer("/aiserver.v1.DashboardService/GetCurrentPeriodUsage", Answer{200, {}, R"({"planUsage":{}})"});
    write_file(home() / ".cursor/sdk/auth.json",
               fmt::format(R"({{"apiKey":"key_sdk","backendUrl":"{}"}})", backend));
    plan_limits::Reading reading = read(Provider::Cursor);
    ASSERT_TRUE(reading) << backend << ": " << reading.error().message;
    EXPECT_TRUE(reading->empty());
    std::vector<Recorded> seen = server.requests();
    ASSERT_EQ(seen.size(), 2u) << backend;
    EXPECT_EQ(seen[0].request_line, "POST /auth/exchange_user_api_key HTTP/1.1");
    EXPECT_EQ(seen[0].header_names(),
              (std::vector<std::string>{"host", "accept", "authorization", "content-type", "content-length"}));
    EXPECT_EQ(seen[0].header("authorization"), "Bearer key_sdk");
    EXPECT_EQ(seen[0].body, "{}");
    EXPECT_EQ(seen[1].header("authorization"), "Bearer exchanged");
  }
  server.clear();
  server.answer("/auth/exchange_user_api_key", Answer{200, {}, R"({"token":"x"})"});
  EXPECT_EQ(read(Provider::Cursor), plan_limits::refusal("Cursor sent usage in a shape Tavrolith does not know.", 300));
  server.clear();
  server.answer("/auth/exchange_user_api_key", Answer{502, {}, "bad gateway"});
  EXPECT_EQ(read(Provider::Cursor), plan_limits::refusal("Cursor's usage service failed (502).", 60));
}

TEST_F(VendorsTest, GrokSendsTheSavedKeyAndReadsThePeriod) {
  write_file(home() / ".grok" / "config.toml", "[endpoints.extra]\nx = 1\n");
  // The keys as they stand, not as the settings give them, so that the
  // settings' own values are what is checked: the OAuth issuer with Grok's
  // client identifier (55 characters), then the sign-in page (29).
  const std::string issuer_key = "https://auth.x.ai::00000000-0000-0000-0000-000000000000";
  const std::string page_key = "https://accounts.x.ai/sign-in";
  ASSERT_EQ(issuer_key.size(), 55u);
  ASSERT_EQ(page_key.size(), 29u);
  write_file(home() / ".grok" / "auth.json",
             fmt::format(R"({{"{}":{{"key":""}},"{}":{{"key":"grok-key","auth_mode":"oauth"}}}})", issuer_key,
                         page_key));
  server.answer("/v1/billing?format=credits",
                Answer{200, {}, R"({"config":{"creditUsagePercent":12.5,"currentPeriod":{
                                  "type":"USAGE_PERIOD_TYPE_WEEKLY","start":"2030-01-01T00:00:00Z",
                                  "end":"2030-01-08T00:00:00Z"}}})"});
  plan_limits::Reading reading = read(Provider::Grok);
  ASSERT_TRUE(reading) << reading.error().message;
  ASSERT_EQ(reading->size(), 1u);
  EXPECT_EQ((*reading)[0], (usage::Limit{"subscription", "Weekly", 12.5, 10080, 1894060800, std::nullopt,
                                         (*reading)[0].observed_at}));
  std::vector<Recorded> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_line, "GET /v1/billing?format=credits HTTP/1.1");
  EXPECT_EQ(seen[0].header_names(), (std::vector<std::string>{"host", "accept", "authorization"}));
  EXPECT_EQ(seen[0].header("authorization"), "Bearer grok-key");

  server.clear();
  server.answer("/v1/billing?format=credits", Answer{403, {}, "blocked: WKE=privacy-mode:off"});
  EXPECT_EQ(read(Provider::Grok),
            plan_limits::refusal(
                "Grok shows usage only for xAI accounts in Privacy Mode. Switch it on in your xAI account settings.",
                1800));
  server.clear();
  server.answer("/v1/billing?format=credits", Answer{403, {}, R"({"error":"nope"})"});
  EXPECT_EQ(read(Provider::Grok), plan_limits::refusal("Grok refused the usage request. Grok said: nope", 600));

  // The issuer's entry comes first when both hold a key.
  write_file(home() / ".grok" / "auth.json",
             fmt::format(R"({{"{}":{{"key":"page-key"}},"{}":{{"key":"issuer-key"}}}})", page_key, issuer_key));
  server.clear();
  server.answer("/v1/billing?format=credits", Answer{200, {}, R"({"config":{"creditUsagePercent":1}})"});
  (void)read(Provider::Grok);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer issuer-key");
}

TEST_F(VendorsTest, AntigravityFallsBackBetweenItsAddressesAndReusesItsToken) {
  antigravity_sign_in("oauth-personal", "acp_token.json",
                      R"({"client_id":"client 1","client_secret":"s/+","refresh_token":"refresh é",
                          "project_id":"proj"})");
  server.answer("/token", Answer{200, {}, R"({"access_token":"ya29.first","expires_in":3600})"});
  server.answer("/daily/v1internal:retrieveUserQuotaSummary", Answer{500, {}, ""});
  server.answer("/production/v1internal:retrieveUserQuotaSummary",
                Answer{200, {}, R"({"buckets":[{"bucketId":"gemini-2.5-pro","remainingFraction":0.25,
                                                  "window":"weekly"}]})"});
  plan_limits::Reading reading = read(Provider::Antigravity);
  ASSERT_TRUE(reading) << reading.error().message;
  ASSERT_EQ(reading->size(), 1u);
  EXPECT_EQ((*reading)[0].label, "Gemini · Weekly");
  EXPECT_EQ((*reading)[0].used_percent, 75.0);

  std::vector<Recorded> seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].request_line, "POST /token HTTP/1.1");
  EXPECT_EQ(seen[0].header_names(), (std::vector<std::string>{"host", "accept", "content-type", "content-length"}));
  EXPECT_EQ(seen[0].header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].body, "client_id=client%201&client_secret=s%2F%2B&refresh_token=refresh%20%C3%A9"
                          "&grant_type=refresh_token");
  EXPECT_EQ(seen[1].request_line, "POST /daily/v1internal:retrieveUserQuotaSummary HTTP/1.1");
  EXPECT_EQ(seen[2].request_line, "POST /production/v1internal:retrieveUserQuotaSummary HTTP/1.1");
  EXPECT_EQ(seen[2].header_names(), (std::vector<std::string>{"host", "accept", "authorization", "user-agent",
                                                              "content-type", "content-length"}));
  EXPECT_EQ(seen[2].header("authorization"), "Bearer ya29.first");
  EXPECT_EQ(seen[2].header("user-agent"), plan_limits::antigravity_agent());
  EXPECT_EQ(seen[2].body, R"({"project":"proj"})");

  // The cached token serves the next reading: no second refresh.
  server.clear();
  server.answer("/daily/v1internal:retrieveUserQuotaSummary", Answer{200, {}, R"({"buckets":[]})"});
  server.answer("/production/v1internal:retrieveUserQuotaSummary", Answer{200, {}, "{}"});
  server.answer("/daily/v1internal:fetchAvailableModels", Answer{429, {{"retry-after", "120"}}, ""});
  server.answer("/production/v1internal:fetchAvailableModels",
                Answer{200, {}, R"({"models":{"gemini-a":{"quotaInfo":{"remainingFraction":0.8}},
                                              "gemini-b":{"quotaInfo":{"remainingFraction":"0.35"}},
                                              "mystery":{"quotaInfo":{"remainingFraction":0}}}})"});
  reading = read(Provider::Antigravity);
  ASSERT_TRUE(reading) << reading.error().message;
  ASSERT_EQ(reading->size(), 1u);
  EXPECT_EQ((*reading)[0].id, "gemini-quota");
  EXPECT_DOUBLE_EQ(*(*reading)[0].used_percent, 65.0);
  seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  for (const Recorded& request : seen)
    EXPECT_EQ(request.header("authorization"), "Bearer ya29.first");

  // Nothing anywhere, one failure: that failure is the answer.
  server.clear();
  server.answer("/daily/v1internal:retrieveUserQuotaSummary", Answer{200, {}, "{}"});
  server.answer("/production/v1internal:retrieveUserQuotaSummary", Answer{200, {}, "{}"});
  server.answer("/daily/v1internal:fetchAvailableModels", Answer{429, {{"retry-after", "120"}}, ""});
  server.answer("/production/v1internal:fetchAvailableModels", Answer{200, {}, "{}"});
  EXPECT_EQ(read(Provider::Antigravity),
            plan_limits::refusal("Antigravity asked to wait before the next usage check.", 120));
  // Nothing anywhere and no failure: an empty list.
  server.clear();
  server.answer("/daily/v1internal:retrieveUserQuotaSummary", Answer{200, {}, "{}"});
  server.answer("/production/v1internal:retrieveUserQuotaSummary", Answer{200, {}, "{}"});
  server.answer("/daily/v1internal:fetchAvailableModels", Answer{200, {}, "{}"});
  server.answer("/production/v1internal:fetchAvailableModels", Answer{200, {}, "{}"});
  EXPECT_EQ(read(Provider::Antigravity), plan_limits::Reading(plan_limits::Limits{}));
}

TEST_F(VendorsTest, AntigravityRefreshesATokenWithinAMinuteOfExpiryAndForAnotherSignIn) {
  const char* bucket = R"({"buckets":[{"bucketId":"3p-x","remainingFraction":1}]})";
  auto arrange = [&](std::string_view expires_in) {
    server.clear();
    server.answer("/token", Answer{200, {}, fmt::format(R"({{"access_token":"tok","expires_in":{}}})", expires_in)});
    server.answer("/production/v1internal:retrieveUserQuotaSummary", Answer{200, {}, bucket});
    server.answer("/daily/v1internal:retrieveUserQuotaSummary", Answer{200, {}, bucket});
  };
  auto refreshes = [&] {
    std::size_t count = 0;
    for (const Recorded& request : server.requests())
      count += request.request_line.starts_with("POST /token ");
    return count;
  };
  antigravity_sign_in("oauth-business", "acp_business_token.json",
                      R"({"client_id":"c","client_secret":"s","refresh_token":"r1"})");
  arrange("60");
  ASSERT_TRUE(read(Provider::Antigravity));
  ASSERT_TRUE(read(Provider::Antigravity));
  EXPECT_EQ(refreshes(), 2u) << "a token with a minute or less left is not used";
  EXPECT_TRUE(server.requests()[1].request_line.starts_with("POST /production/")) << "business asks production first";

  arrange("300");
  ASSERT_TRUE(read(Provider::Antigravity));
  ASSERT_TRUE(read(Provider::Antigravity));
  EXPECT_EQ(refreshes(), 1u);

  antigravity_sign_in("oauth-business", "acp_business_token.json",
                      R"({"client_id":"c","client_secret":"s","refresh_token":"r2"})");
  arrange("300");
  ASSERT_TRUE(read(Provider::Antigravity));
  EXPECT_EQ(refreshes(), 1u) << "another refresh token never uses the cached token";

  for (int status : {400, 401}) {
    plan_limits::forget_antigravity_access();
    server.clear();
    server.answer("/token", Answer{status, {}, R"({"error":"invalid_grant"})"});
    EXPECT_EQ(read(Provider::Antigravity),
              plan_limits::refusal(
                  "Google turned Antigravity's saved sign-in down. Sign in again, then refresh.", 600));
  }
  server.clear();
  server.answer("/token", Answer{200, {}, R"({"token_type":"Bearer"})"});
  EXPECT_EQ(read(Provider::Antigravity),
            plan_limits::refusal("Google sent usage in a shape Tavrolith does not know.", 300));
}

TEST_F(VendorsTest, OpenCodeTriesEachDistinctKeyInTurn) {
  write_file(home() / ".local/share/opencode/auth.json",
             R"({"opencode-go":{"type":"api","key":"go-key"},"opencode":{"type":"api","key":"zen-key"}})");
  environment.set("OPENCODE_API_KEY", "go-key");
  server.answer("/zen/go/v1/usage", Answer{401, {}, ""});
  server.answer("/zen/go/v1/usage",
                Answer{200, {}, R"({"usage":{"monthly":{"percent":"12","resetsAt":"2030-01-01T00:00:00Z"}}})"});
  plan_limits::Reading reading = read(Provider::Opencode);
  ASSERT_TRUE(reading) << reading.error().message;
  ASSERT_EQ(reading->size(), 1u);
  EXPECT_EQ((*reading)[0], (usage::Limit{"go_monthly", "Go · Monthly", 12.0, std::nullopt, 1893456000, std::nullopt,
                                         (*reading)[0].observed_at}));
  std::vector<Recorded> seen = server.requests();
  ASSERT_EQ(seen.size(), 2u) << "the key repeated by the environment is tried once";
  EXPECT_EQ(seen[0].request_line, "GET /zen/go/v1/usage HTTP/1.1");
  EXPECT_EQ(seen[0].header_names(), (std::vector<std::string>{"host", "accept", "authorization"}));
  EXPECT_EQ(seen[0].header("authorization"), "Bearer go-key");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer zen-key");

  server.clear();
  server.answer("/zen/go/v1/usage", Answer{403, {}, ""});
  EXPECT_EQ(read(Provider::Opencode),
            plan_limits::refusal(
                "No saved OpenCode key has an OpenCode Go subscription, so there is no plan usage to show.", 1800));
  server.clear();
  server.answer("/zen/go/v1/usage", Answer{500, {}, ""});
  EXPECT_EQ(read(Provider::Opencode), plan_limits::refusal("OpenCode Go's usage service failed (500).", 60));
  EXPECT_EQ(server.requests().size(), 1u) << "a server error ends the reading";
  server.clear();
  server.answer("/zen/go/v1/usage", Answer{200, {}, R"({"usage":null})"});
  EXPECT_EQ(read(Provider::Opencode), plan_limits::Reading(plan_limits::Limits{}));
}

TEST_F(VendorsTest, CodexFailuresComeFromItsUsageProbeAndWaitAMinute) {
  // A Codex program that cannot start: the probe's own text, the wait of a
  // failed server, and nothing sent over HTTPS.
  environment.set("TAVROLITH_CODEX", (temp / "bin" / "no-codex").string());
  plan_limits::Reading reading = read(Provider::Codex);
  ASSERT_FALSE(reading);
  EXPECT_FALSE(reading.error().message.empty());
  EXPECT_NE(reading.error().message, "This engine cannot do that yet.");
  EXPECT_EQ(reading.error().wait, 60u);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace engine::test

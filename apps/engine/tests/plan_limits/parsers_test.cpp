// The vendors' answers turned into limits, and the checks on the addresses
// and version words that the readers take from the machine.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <random>

#include "engine/plan_limits/readers.h"
#include "support/json_mutation.h"

namespace engine::plan_limits {
namespace {

json::Value parse(std::string_view text) { return MUST(json::parse(text)); }

std::vector<std::string> ids(const Limits& limits) {
  std::vector<std::string> out;
  for (const usage::Limit& l : limits)
    out.push_back(l.id + "|" + l.label + "|" + (l.used_percent ? std::to_string(*l.used_percent) : "-") + "|" +
                  (l.duration_mins ? std::to_string(*l.duration_mins) : "-") + "|" +
                  (l.resets_at ? std::to_string(*l.resets_at) : "-"));
  return out;
}

TEST(PlanLimitsParsers, Claude) {
  struct Case {
    const char* body;
    std::optional<std::vector<std::string>> expected;
  };
  const Case cases[] = {
      {"[]", std::nullopt},
      {"null", std::nullopt},
      {"{}", std::vector<std::string>{}},
      {R"({"five_hour":{"utilization":"37.5"},"limits":[{"kind":"weekly_all","percent":9}]})",
       std::vector<std::string>{"five_hour|5-hour|37.500000|300|-"}},
      {R"({"seven_day_sonnet":{"utilization":130,"resets_at":"2030-01-01T00:00:00Z"}})",
       std::vector<std::string>{"seven_day_sonnet|Weekly · Sonnet|100.000000|10080|1893456000"}},
      {R"({"limits":[{"kind":"five_hour","percent":5},
                     {"kind":"weekly_all","percent":"6","is_active":true},
                     {"kind":"weekly_scoped","percent":7,"scope":{"model":{"display_name":"Sonnet 4"}}},
                     {"kind":"weekly_scoped","percent":8},
                     {"kind":"weekly_all","percent":9,"is_active":false},
                     {"kind":"monthly","percent":10},
                     {"kind":"five_hour","percent":"lots"}],
          "extra_usage":{"is_enabled":true,"utilization":12}})",
       std::vector<std::string>{"five_hour|5-hour|5.000000|300|-", "seven_day|Weekly|6.000000|10080|-",
                                "seven_day_sonnet 4|Weekly · Sonnet 4|7.000000|10080|-",
                                "extra_usage|Extra usage|12.000000|-|-"}},
      {R"({"extra_usage":{"is_enabled":false,"utilization":12}})", std::vector<std::string>{}},
      {R"({"five_hour":{"utilization":"NaN"},"seven_day":{"utilization":1e400}})", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<json::Value> body = json::parse(c.body);
    if (!body) {
      // Numbers past the double range are not JSON this reader accepts.
      continue;
    }
    std::optional<Limits> limits = claude_limits(*body, 7);
    ASSERT_EQ(limits.has_value(), c.expected.has_value()) << c.body;
    if (limits) {
      EXPECT_EQ(ids(*limits), *c.expected) << c.body;
      for (const usage::Limit& l : *limits)
        EXPECT_EQ(l.observed_at, 7u);
    }
  }
}

TEST(PlanLimitsParsers, ClaudeVersionWord) {
  EXPECT_EQ(version_word("2.1.45 (Claude Code)\n"), "2.1.45");
  EXPECT_EQ(version_word("  +2.1.45"), "+2.1.45");
  EXPECT_EQ(version_word("1.2.3.4"), "1.2.3.4");
  for (const char* bad : {"2.1", "2.1.x", "v2.1.45", "", "2..1", "1.2.99999999999", "2.1.45-beta"})
    EXPECT_EQ(version_word(bad), std::nullopt) << bad;
}

TEST(PlanLimitsParsers, Cursor) {
  EXPECT_EQ(cursor_limits(parse("{}"), 1), std::nullopt);
  EXPECT_EQ(cursor_limits(parse("[]"), 1), std::nullopt);
  EXPECT_EQ(ids(*cursor_limits(parse(R"({"planUsage":{}})"), 1)), std::vector<std::string>{});
  EXPECT_EQ(ids(*cursor_limits(parse(R"({"billingCycleStart":"1700000000000","billingCycleEnd":"1702592000000",
      "planUsage":{"totalPercentUsed":1,"autoPercentUsed":"2","apiPercentUsed":-4}})"), 1)),
            (std::vector<std::string>{"cursor_total|Overall|1.000000|43200|1702592000",
                                      "cursor_auto|Cursor models|2.000000|43200|1702592000",
                                      "cursor_api|Other models|0.000000|43200|1702592000"}));
  // An end before the start gives no window but keeps the reset time.
  EXPECT_EQ(ids(*cursor_limits(parse(R"({"billingCycleStart":2000000,"billingCycleEnd":1000999.9,
      "planUsage":{"totalPercentUsed":1}})"), 1)),
            (std::vector<std::string>{"cursor_total|Overall|1.000000|-|1000"}));
}

TEST(PlanLimitsParsers, CursorBackend) {
  Settings settings;
  struct Case {
    const char* text;
    std::optional<std::string> accepted;
  };
  const Case cases[] = {
      {"https://cursor.sh", "https://cursor.sh"},
      {"  https://api2.cursor.sh/some/path// ", "https://api2.cursor.sh/some/path"},
      {"https://api2.cursor.sh:8443", "https://api2.cursor.sh:8443"},
      {"https://www.cursor.com", "https://www.cursor.com"},
      {"https://a.cursor.com", "https://a.cursor.com"},
      {"https://cursor.com", std::nullopt},
      {"http://api2.cursor.sh", std::nullopt},
      {"https://evilcursor.sh", std::nullopt},
      {"https://cursor.sh.evil.example", std::nullopt},
      {"https://user@api2.cursor.sh", std::nullopt},
      {"https://api2.cursor.sh@evil.example", std::nullopt},
      {"https://evil.example\\@api2.cursor.sh", std::nullopt},
      {"https://api2.cursor.sh?next=1", std::nullopt},
      {"https://api2.cursor.sh#top", std::nullopt},
      {"https://api2%2ecursor.sh", std::nullopt},
      {"https://[::1]", std::nullopt},
      {"https://", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cursor_backend(settings, c.text), c.accepted) << c.text;
}

TEST(PlanLimitsParsers, Grok) {
  EXPECT_EQ(grok_limits(parse("{}"), 1), std::nullopt);
  struct Case {
    const char* body;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {R"({"config":{"creditUsagePercent":"40","currentPeriod":{"type":"USAGE_PERIOD_TYPE_USAGE_PERIOD_TYPE_WEEKLY",
          "start":"2030-01-01T00:00:00Z","end":"2030-01-08T00:00:00Z"}}})",
       {"subscription|Weekly|40.000000|10080|1894060800"}},
      {R"({"config":{"currentPeriod":{"type":"USAGE_PERIOD_TYPE_MONTHLY",
          "start":"2030-01-01T00:00:00Z","end":"2030-01-31T00:00:00Z"}}})",
       {"subscription|Monthly|0.000000|43200|1896048000"}},
      {R"({"config":{"currentPeriod":{"type":"USAGE_PERIOD_TYPE_DAILY",
          "start":"2030-01-01T00:00:00Z","end":"2030-01-02T00:00:00Z"}}})",
       {}},
      {R"({"config":{"creditUsagePercent":5,"currentPeriod":{"start":"2030-01-01T00:01:00Z",
          "end":"2030-01-01T00:00:00Z"}}})",
       {"subscription|Subscription|5.000000|-|1893456000"}},
      {R"({"config":{"currentPeriod":{"type":"USAGE_PERIOD_TYPE_WEEKLY","start":"2030-01-01T00:00:00Z",
          "end":"2030-01-01T00:00:30Z"}}})",
       {}},
      {R"({"config":null})", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(*grok_limits(parse(c.body), 1)), c.expected) << c.body;
}

TEST(PlanLimitsParsers, AntigravitySummary) {
  const std::uint64_t sent = 1893456000;  // 2030-01-01T00:00:00Z
  struct Case {
    const char* body;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {R"({"groups":[{"displayName":" Pro ","buckets":[
            {"bucketId":"gemini-2.5-pro","remainingFraction":0.25,"window":"5h"},
            {"bucketId":"gemini-argon-x","remainingFraction":"1.5","window":"weekly",
             "resetTime":"2030-01-03T00:00:00Z"},
            {"bucketId":"other","remainingFraction":0.5,"displayName":" Daily "},
            {"bucketId":"off","remainingFraction":0.5,"disabled":true},
            {"bucketId":"","remainingFraction":0.5},
            {"bucketId":"nofraction"}]},
          {"buckets":[{"bucketId":"3p-any","remainingFraction":0}, {"bucketId":"plain","remainingFraction":1}]}],
          "buckets":[{"bucketId":"ignored","remainingFraction":1}]})",
       {"gemini-2.5-pro|Gemini · 5-hour|75.000000|300|-",
        "gemini-argon-x|Pro · Weekly|0.000000|10080|1893628800",
        "other|Pro · Daily|50.000000|-|-",
        "3p-any|Claude & GPT (shared) · Quota|100.000000|-|-",
        "plain|plain · Quota|0.000000|-|-"}},
      // Without groups that hold buckets, the top-level buckets count.
      {R"({"groups":[{"buckets":[]}],"buckets":[
            {"bucketId":"gemini-argon-y","remainingFraction":1,"window":"weekly","resetTime":"2030-01-08T00:00:30Z"},
            {"bucketId":"gemini-carbon-z","remainingFraction":1,"window":"weekly","resetTime":"2030-01-08T00:00:30Z",
             "description":"started"}]})",
       {"gemini-argon-y|Gemini Argon · Weekly|0.000000|10080|-",
        "gemini-carbon-z|Gemini Carbon · Weekly|0.000000|10080|1894060830"}},
      {R"({"groups":"x"})", {}},
      {"[]", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(antigravity_summary(parse(c.body), sent)), c.expected) << c.body;
}

TEST(PlanLimitsParsers, AntigravityModels) {
  EXPECT_EQ(ids(antigravity_models(parse(R"({"models":[]})"))), std::vector<std::string>{});
  EXPECT_EQ(ids(antigravity_models(parse(R"({"models":{
      "gemini-a":{"quotaInfo":{"remainingFraction":0.8}},
      "x-claude":{"modelProvider":"MODEL_PROVIDER_ANTHROPIC","weeklyQuotaInfo":{"remainingFraction":0.5,
                  "resetTime":"2030-01-01T00:00:00Z"}},
      "gemini-b":{"quotaInfo":{"remainingFraction":0.35}},
      "gpt-5":{"quotaInfo":{"remainingFraction":0.9},"weeklyQuotaInfo":{}},
      "llama":{"quotaInfo":{"remainingFraction":0}},
      "gemini-c":{"quotaInfo":{"remainingFraction":0.35}}}})"))),
            (std::vector<std::string>{"gemini-quota|Gemini · Quota|65.000000|-|-",
                                      "claude-weekly|Claude · Weekly|50.000000|10080|1893456000",
                                      "gpt-quota|GPT · Quota|10.000000|-|-"}));
}

TEST(PlanLimitsParsers, OpenCode) {
  EXPECT_EQ(ids(opencode_limits(parse("null"), 1)), std::vector<std::string>{});
  EXPECT_EQ(ids(opencode_limits(parse(R"({"rolling":{"percent":1},"weekly":{"percent":"2",
      "resetsAt":"2030-01-01T00:00:00Z"},"monthly":{"percent":"x"}})"), 1)),
            (std::vector<std::string>{"go_rolling|Go · 5-hour|1.000000|300|-",
                                      "go_weekly|Go · Weekly|2.000000|10080|1893456000"}));
}

}  // namespace
}  // namespace engine::plan_limits

namespace engine::plan_limits {
namespace {

// Answers of every shape, mangled at random: each parser gives limits or
// nothing, with every share a finite figure within 0..100, and never fails.
TEST(PlanLimitsParsers, MangledAnswersNeverBreakAParser) {
  const std::vector<std::string> seeds = {
      R"({"five_hour":{"utilization":"37.5","resets_at":"2030-01-01T00:00:00Z"},"limits":[{"kind":"weekly_scoped",
          "percent":7,"scope":{"model":{"display_name":"Sonnet 4"}}}],"extra_usage":{"is_enabled":true,"utilization":1}})",
      R"({"billingCycleStart":"1700000000000","billingCycleEnd":1702592000000,"planUsage":{"totalPercentUsed":1e308}})",
      R"({"config":{"creditUsagePercent":"-1e300","currentPeriod":{"type":"USAGE_PERIOD_TYPE_WEEKLY",
          "start":"2030-01-01T00:00:00Z","end":"9999-12-31T23:59:59Z"}}})",
      R"({"groups":[{"displayName":"Pro","buckets":[{"bucketId":"gemini-argon-","remainingFraction":-5,
          "window":"weekly","resetTime":"2030-01-03T00:00:00+23:59"}]}],"buckets":[{"bucketId":"3p-","disabled":false}]})",
      R"({"models":{"gemini-a":{"quotaInfo":{"remainingFraction":"0.5"},"weeklyQuotaInfo":{"remainingFraction":2}}}})",
      R"({"rolling":{"percent":"1e3"},"weekly":{"percent":-1},"monthly":{"percent":"50","resetsAt":"2030-01-01T00:00:00Z"}})",
  };
  std::mt19937 random(20261217);
  auto check = [](const Limits& limits) {
    for (const usage::Limit& l : limits) {
      ASSERT_TRUE(l.used_percent);
      EXPECT_TRUE(*l.used_percent >= 0.0 && *l.used_percent <= 100.0) << l.id;
    }
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text = test::mutate_json(seeds[round % seeds.size()], random, seeds);
    Result<json::Value> parsed = json::parse(text);
    json::Value value = parsed ? std::move(*parsed) : json::Value();
    if (auto limits = claude_limits(value, 1))
      check(*limits);
    if (auto limits = cursor_limits(value, 1))
      check(*limits);
    if (auto limits = grok_limits(value, 1))
      check(*limits);
    check(antigravity_summary(value, 1));
    check(antigravity_models(value));
    check(opencode_limits(value, 1));
  }
}

}  // namespace
}  // namespace engine::plan_limits

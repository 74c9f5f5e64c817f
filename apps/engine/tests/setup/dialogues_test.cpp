// The seven setup dialogues, answer by answer: which rows each answer writes,
// which messages it asks for, and where each dialogue completes or fails.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/setup/handshake.h"
#include "engine/setup/rules.h"

namespace engine::setup {
namespace {

using protocol::CheckResult;
using protocol::CheckState;
using protocol::Provider;
using Kind = Step::Kind;

json::Value parse(std::string_view text) { return MUST(json::parse(text)); }

// Feeds the answers in order and keeps the last step; the record starts
// unchecked with `version`.
struct Fed {
  protocol::ProviderStatus status;
  std::vector<Step> steps;
};

Fed feed(Provider provider, const std::vector<std::string>& answers,
         std::optional<std::string> version = std::nullopt) {
  Dialogue dialogue(provider);
  Fed run{unchecked(provider), {}};
  run.status.version = std::move(version);
  for (const std::string& answer : answers)
    run.steps.push_back(dialogue.answer(parse(answer), run.status));
  return run;
}

std::vector<std::string> methods(const Step& step) {
  std::vector<std::string> out;
  for (const json::Value& message : step.messages)
    out.push_back(message.contains("method") ? message["method"].get<std::string>()
                                             : message["type"].get<std::string>());
  return out;
}

TEST(Dialogues, FirstMessagesAreTheAgentsOwnInitialisations) {
  EXPECT_EQ(json::dump(Dialogue(Provider::Codex).first()),
            R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"tavrolith_setup","version":"0.1.0"},)"
            R"("capabilities":{"experimentalApi":true}}})");
  EXPECT_EQ(json::dump(Dialogue(Provider::Claude).first()),
            R"({"type":"control_request","request_id":"tavrolith-setup","request":{"subtype":"initialize"}})");
  EXPECT_EQ(json::dump(Dialogue(Provider::Cursor).first()),
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":1,"clientCapabilities":)"
            R"({"fs":{"readTextFile":false,"writeTextFile":false},"terminal":false,"_meta":)"
            R"({"parameterizedModelPicker":true}},"clientInfo":{"name":"tavrolith_setup","version":"0.1.0"}}})");
  EXPECT_EQ(json::dump(Dialogue(Provider::Grok).first()),
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":1,"clientCapabilities":)"
            R"({"fs":{"readTextFile":false,"writeTextFile":false},"terminal":false},"clientInfo":)"
            R"({"name":"tavrolith_setup","version":"0.1.0"},"_meta":{"clientType":"extension"}}})");
  EXPECT_EQ(json::dump(Dialogue(Provider::Omp).first()),
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":1,"clientCapabilities":)"
            R"({"fs":{"readTextFile":false,"writeTextFile":false},"terminal":false,"elicitation":{"form":{}}},)"
            R"("clientInfo":{"name":"tavrolith_setup","version":"0.1.0"}}})");
  EXPECT_EQ(json::dump(Dialogue(Provider::Pi).first()), R"({"id":"setup-state","type":"get_state"})");
  EXPECT_EQ(json::dump(Dialogue(Provider::Muse).first()),
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"tavrolith_setup",)"
            R"("title":"Tavrolith","version":"0.1.0"},"capabilities":{"requestedCapabilities":[]}}})");
}

TEST(Dialogues, CodexReadsAccountPagesAndLimitsOfAChatGptAccount) {
  Fed run = feed(Provider::Codex,
                 {R"({"id":1,"result":{"userAgent":"codex/0.169.0"}})",
                  R"({"method":"account/updated","params":{}})",
                  R"({"id":2,"result":{"account":{"type":"chatgpt","email":"a@b.c"}}})",
                  R"({"id":3,"result":{"data":[{"id":"m1","model":"m1","displayName":"One"}],"nextCursor":"c2"}})",
                  R"({"id":3,"result":{"data":[{"id":"m2","model":"m2","displayName":"Two"}],"nextCursor":null}})",
                  R"({"id":4,"result":{"rateLimits":{"primary":{"usedPercent":25,"windowDurationMins":300}}}})"},
                 "0.169.0");
  ASSERT_EQ(run.steps.size(), 6u);
  EXPECT_EQ(methods(run.steps[0]), (std::vector<std::string>{"initialized", "account/read"}));
  EXPECT_EQ(run.steps[1].kind, Kind::Ignore);
  EXPECT_EQ(methods(run.steps[2]), (std::vector<std::string>{"model/list"}));
  EXPECT_FALSE(run.steps[2].messages[0]["params"].contains("cursor"));
  EXPECT_EQ(run.steps[3].messages[0]["id"], 3);
  EXPECT_EQ(run.steps[3].messages[0]["params"]["cursor"], "c2");
  EXPECT_EQ(run.steps[4].kind, Kind::SendAndWait);
  EXPECT_EQ(methods(run.steps[4]), (std::vector<std::string>{"account/rateLimits/read"}));
  EXPECT_EQ(run.steps[5].kind, Kind::Complete);
  EXPECT_EQ(run.status.connection, CheckResult(CheckState::Passed, "Local app-server replied"));
  EXPECT_EQ(run.status.compatibility, CheckResult(CheckState::Passed, "App-server initialization supported"));
  EXPECT_EQ(run.status.login, CheckResult(CheckState::Passed, "The CLI reports a configured account"));
  ASSERT_EQ(run.status.models.size(), 2u);
  EXPECT_EQ(run.status.catalog_error, std::nullopt);
  EXPECT_FALSE(run.status.limits.empty());
}

TEST(Dialogues, CodexOutcomes) {
  struct Case {
    const char* name;
    std::optional<std::string> version;
    std::vector<std::string> answers;
    Kind last;
    CheckResult compatibility;
    CheckResult login;
    std::optional<std::string> catalog_error;
  };
  const std::string unavailable(protocol::k_catalog_unavailable_error);
  const Case cases[] = {
      {"an error instead of a result", "0.169.0", {R"({"id":1,"error":{"message":"no"}})"}, Kind::Complete,
       {CheckState::Failed, "Codex did not accept the required app-server initialization. Update the CLI."}, {},
       unavailable},
      {"too old a version", "0.148.0", {R"({"id":1,"result":{"userAgent":"x"}})"}, Kind::Complete,
       {CheckState::Failed, "Codex 0.148.0 is too old for Tavrolith. Update to 0.159 or newer, then refresh."}, {},
       unavailable},
      {"an id sent as a float", "0.169.0", {R"({"id":1.0,"result":{"userAgent":"x"}})"}, Kind::Ignore, {}, {},
       unavailable},
      {"an API-key account needs no login and gets no limits", "0.169.0",
       {R"({"id":1,"result":{"userAgent":"x"}})", R"({"id":2,"result":{"account":null,"requiresOpenaiAuth":false}})",
        R"({"id":3,"result":{"data":[]}})"},
       Kind::Complete, {CheckState::Passed, "App-server initialization supported"},
       {CheckState::Passed, "The configured provider does not require OpenAI login"},
       std::string(k_empty_catalog)},
      {"signed out", "0.169.0",
       {R"({"id":1,"result":{"userAgent":"x"}})", R"({"id":2,"result":{"account":null,"requiresOpenaiAuth":true}})"},
       Kind::Send, {CheckState::Passed, "App-server initialization supported"},
       {CheckState::Failed, "Sign in with codex login, then refresh"}, unavailable},
      {"an account error still asks for models", "0.169.0",
       {R"({"id":1,"result":{"userAgent":"x"}})", R"({"id":2,"error":{"message":"boom"}})"}, Kind::Send,
       {CheckState::Passed, "App-server initialization supported"},
       {CheckState::Unknown, "Codex could not report account status. Check codex login status."}, unavailable},
      {"a repeated page drops the pages before it", "0.169.0",
       {R"({"id":1,"result":{"userAgent":"x"}})", R"({"id":2,"result":{"account":{"type":"apiKey"}}})",
        R"({"id":3,"result":{"data":[{"id":"m1","model":"m1"}],"nextCursor":"a"}})",
        R"({"id":3,"result":{"data":[],"nextCursor":"a"}})"},
       Kind::Complete, {CheckState::Passed, "App-server initialization supported"},
       {CheckState::Passed, "The CLI reports a configured account"},
       "Codex repeated a model catalog page. Update the CLI and refresh."},
  };
  for (const Case& c : cases) {
    Fed run = feed(Provider::Codex, c.answers, c.version);
    EXPECT_EQ(run.steps.back().kind, c.last) << c.name;
    EXPECT_EQ(run.status.compatibility, c.compatibility) << c.name;
    EXPECT_EQ(run.status.login, c.login) << c.name;
    EXPECT_EQ(run.status.catalog_error, c.catalog_error) << c.name;
    if (c.last == Kind::Complete && run.steps.size() == 1) {
      EXPECT_TRUE(run.steps[0].messages.empty()) << c.name;
    }
  }
  // The pages read before the repeated one are not kept.
  EXPECT_TRUE(feed(Provider::Codex, cases[6].answers, "0.169.0").status.models.empty());
}

TEST(Dialogues, ClaudeCodeWaitsForItsOwnControlResponse) {
  Fed run = feed(Provider::Claude,
                 {R"({"type":"system","subtype":"init"})",
                  R"({"type":"control_response","response":{"request_id":"other","subtype":"success","response":{}}})",
                  R"({"type":"control_response","response":{"request_id":"tavrolith-setup","subtype":"success",)"
                  R"("response":{"models":[{"value":"opus","displayName":"Opus","description":"d"}]}}})"});
  EXPECT_EQ(run.steps[0].kind, Kind::Ignore);
  EXPECT_EQ(run.steps[1].kind, Kind::Ignore);
  EXPECT_EQ(run.steps[2].kind, Kind::Complete);
  EXPECT_EQ(run.status.connection, CheckResult(CheckState::Passed, "Local Claude CLI replied"));
  EXPECT_EQ(run.status.compatibility, CheckResult(CheckState::Passed, "Streaming control protocol supported"));
  EXPECT_EQ(run.status.models.size(), 1u);
  EXPECT_EQ(run.status.catalog_error, std::nullopt);

  Fed refused = feed(Provider::Claude, {R"({"type":"control_response","response":{"request_id":"tavrolith-setup",)"
                                        R"("subtype":"error","error":"no"}})"});
  EXPECT_EQ(refused.status.compatibility.state, CheckState::Failed);
  EXPECT_EQ(refused.status.catalog_error, "Claude did not return a model catalog");
}

TEST(Dialogues, AcpAgentsAreCompatibleOnlyWithVersionOneAndResume) {
  struct Case {
    Provider provider;
    std::string result;
    bool compatible;
  };
  const Case cases[] = {
      {Provider::Cursor, R"({"protocolVersion":1,"agentCapabilities":{"loadSession":true}})", true},
      {Provider::Cursor, R"({"protocolVersion":2,"agentCapabilities":{"loadSession":true}})", false},
      {Provider::Cursor, R"({"protocolVersion":1.0,"agentCapabilities":{"loadSession":true}})", false},
      {Provider::Grok, R"({"protocolVersion":1,"agentCapabilities":{}})", false},
      {Provider::Omp, R"({"protocolVersion":1,"agentCapabilities":{"loadSession":true},"agentInfo":{"name":"omp"}})",
       true},
      {Provider::Omp, R"({"protocolVersion":1,"agentCapabilities":{"loadSession":true},"agentInfo":{"name":"x"}})",
       false},
  };
  for (const Case& c : cases) {
    Fed run = feed(c.provider, {R"({"jsonrpc":"2.0","id":1,"result":)" + c.result + "}"});
    EXPECT_EQ(run.status.compatibility.state, c.compatible ? CheckState::Passed : CheckState::Failed) << c.result;
    EXPECT_EQ(run.status.connection.state, CheckState::Passed);
    bool asks_models = c.provider == Provider::Cursor && c.compatible;
    EXPECT_EQ(run.steps[0].kind, asks_models ? Kind::Send : Kind::Complete) << c.result;
  }
}

TEST(Dialogues, CursorAccountAnswers) {
  const std::string init = R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1,"agentCapabilities":{"loadSession":true}}})";
  struct Case {
    std::string answer;
    CheckResult login;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":2,"error":{"code":-32000,"message":"auth"}})",
       {CheckState::Failed, "Sign in with cursor-agent login, then refresh"}},
      {R"({"jsonrpc":"2.0","id":2,"error":{"code":-1,"message":"down"}})",
       {CheckState::Unknown, "Cursor could not report its account: down"}},
      {R"({"jsonrpc":"2.0","id":2,"result":{"models":[]}})",
       {CheckState::Passed, "The CLI reports an existing login"}},
  };
  for (const Case& c : cases) {
    Fed run = feed(Provider::Cursor, {init, c.answer});
    EXPECT_EQ(run.status.login, c.login) << c.answer;
    EXPECT_EQ(run.steps.back().kind, Kind::Complete);
  }
}

TEST(Dialogues, PiStateAndModels) {
  Fed refused = feed(Provider::Pi, {R"({"id":"setup-state","type":"response","success":false,"error":"busy"})"});
  EXPECT_EQ(refused.steps[0].kind, Kind::Fail);
  EXPECT_EQ(refused.steps[0].text, "Pi could not report its state: busy");
  EXPECT_EQ(refused.status.connection.state, CheckState::Passed);

  Fed empty = feed(Provider::Pi, {R"({"id":"setup-state","success":true,"data":{}})",
                                  R"({"id":"setup-models","success":true,"data":{"models":[]}})"});
  EXPECT_EQ(empty.steps[0].messages.at(0)["type"], "get_available_models");
  EXPECT_EQ(empty.status.login.state, CheckState::Failed);
  EXPECT_EQ(empty.status.catalog_error, "Pi has no models with credentials yet.");
}

TEST(Dialogues, MuseIgnoresRequestsAndNeverKnowsItsSignIn) {
  Fed run = feed(Provider::Muse, {R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
                                  R"({"jsonrpc":"2.0","id":1,"result":{"schema":{"version":1}}})",
                                  R"({"jsonrpc":"2.0","id":2,"error":{"message":"signed out"}})"});
  EXPECT_EQ(run.steps[0].kind, Kind::Ignore);
  EXPECT_EQ(methods(run.steps[1]), (std::vector<std::string>{"initialized", "model/list"}));
  EXPECT_EQ(run.status.compatibility, CheckResult(CheckState::Passed, "MSP schema 1 supported"));
  EXPECT_EQ(run.status.login.state, CheckState::Unknown);
  EXPECT_EQ(run.status.catalog_error, "Muse Code did not list its models: signed out");

  Fed broken = feed(Provider::Muse, {R"({"jsonrpc":"2.0","id":1,"error":{"message":"no key"}})"});
  EXPECT_EQ(broken.steps[0].kind, Kind::Fail);
  EXPECT_EQ(broken.steps[0].text, "Muse Code did not start: no key");
}

}  // namespace
}  // namespace engine::setup

// The ACP driver's connection, session opening, turns and settings: the
// requests it writes, the session event, the refusals of begin and steer,
// and the settings chain that runs before every prompt.
#include <gtest/gtest.h>

#include "providers/acp/acp_support.h"

namespace engine::test {
namespace {

using protocol::Mode;
using protocol::Permission;
using protocol::Provider;
using protocol::TurnStatus;
namespace event = protocol::event;

// The expected requests are whole dumped strings, so key order counts as well as content. The
// extras sit at different depths: Cursor's `_meta` and omp's `elicitation` go inside
// `clientCapabilities`, Grok's `_meta` goes beside `clientInfo`, and Antigravity gets none.
TEST(AcpConnectionTest, InitializeSpeaksToEachKind) {
  // Ends inside the still open `clientCapabilities` object. Each case closes it, either at once
  // with "}," or after adding its own capability, and then appends `info` and the last two braces.
  const std::string base =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":1,"clientCapabilities":)"
      R"({"fs":{"readTextFile":false,"writeTextFile":false},"terminal":false)";
  const std::string info = R"("clientInfo":{"name":"tavrolith","title":"Tavrolith","version":"0.1.0"})";
  struct Case {
    Provider provider;
    std::string expected;
  } cases[] = {
      {Provider::Cursor, base + R"(,"_meta":{"parameterizedModelPicker":true}},)" + info + "}}"},
      {Provider::Omp, base + R"(,"elicitation":{"form":{}}},)" + info + "}}"},
      {Provider::Grok, base + "}," + info + R"(,"_meta":{"clientType":"extension"}}})"},
      {Provider::Antigravity, base + "}," + info + "}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(protocol::display_name(c.provider)));
    AcpFixture f(c.provider);
    Effects effects = f.driver->initialize(prompt("hi"));
    ASSERT_EQ(writes(effects).size(), 1u);
    EXPECT_EQ(json::dump(writes(effects)[0]), c.expected);
    // Writing initialize does not yet count as opening the conversation; the flag is expected to
    // be true once session/new has gone out, as the next test checks.
    EXPECT_FALSE(f.driver->opening_conversation());
  }
}

// Walks the whole handshake by request id: 1 is initialize, 2 is session/new and 3 is the prompt.
// Each line fed back must repeat the id of the request it answers.
TEST(AcpConnectionTest, ANewSessionOpensAndSendsTheFirstPrompt) {
  AcpFixture f(Provider::Cursor);
  f.driver->initialize(prompt("hello"));
  Effects open = f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1}})");
  ASSERT_EQ(writes(open).size(), 1u);
  EXPECT_EQ(json::dump(writes(open)[0]),
            R"({"jsonrpc":"2.0","id":2,"method":"session/new","params":{"cwd":"/project","mcpServers":[]}})");
  EXPECT_TRUE(f.driver->opening_conversation());

  // The driver was given no model or effort to ask for, so this one answer yields both the session
  // event and the prompt, with no setting request taking id 3 in between.
  Effects opened = f.feed(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s1","configOptions":)" +
                          std::string(k_config) + "}}");
  // "m1" is the model the driver reads out of `k_config`; an answer without options gives an empty
  // string there.
  EXPECT_EQ(events<event::Session>(opened), (std::vector<event::Session>{{"s1", "m1", 4711}}));
  ASSERT_EQ(writes(opened).size(), 1u);
  EXPECT_EQ(json::dump(writes(opened)[0]),
            R"({"jsonrpc":"2.0","id":3,"method":"session/prompt","params":{"sessionId":"s1","prompt":)"
            R"([{"type":"text","text":"hello"}]}})");
  EXPECT_EQ(kinds(opened)[1], "status:Working");

  // A second opening answer only refreshes the options.
  EXPECT_TRUE(f.feed(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s1"}})").empty());
}

// Takes all four kinds through the same handshake with a stored id. Antigravity alone goes through
// session/resume and carries `_meta`; the others use session/load and must not have that key at
// all.
TEST(AcpConnectionTest, AResumedSessionIsLoadedOrResumedByKind) {
  for (Provider provider : {Provider::Cursor, Provider::Grok, Provider::Omp, Provider::Antigravity}) {
    SCOPED_TRACE(std::string(protocol::display_name(provider)));
    // The third argument is the session id to resume; leaving it out, as the tests above do, leads
    // to session/new instead.
    AcpFixture f(provider, {}, "old");
    f.driver->initialize(prompt("x"));
    // Cursor and Grok are also answered with the name "antigravity-acp" here and still open in
    // their own way, so the method follows the provider and not the reported name.
    Effects open = f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1,"agentInfo":{"name":)" +
                          std::string(provider == Provider::Omp ? R"("omp")" : R"("antigravity-acp")") + "}}}");
    ASSERT_EQ(writes(open).size(), 1u);
    // A copy, because `writes` returns its vector by value and a reference to the element would
    // dangle after this statement.
    const json::Value request = writes(open)[0];
    bool antigravity = provider == Provider::Antigravity;
    EXPECT_EQ(request["method"], antigravity ? "session/resume" : "session/load");
    EXPECT_EQ(request["params"]["sessionId"], "old");
    // `loading()` goes with session/load: it is true while that request is unanswered and stays
    // false for Antigravity's session/resume.
    EXPECT_EQ(f.driver->loading(), !antigravity);
    if (antigravity)
      EXPECT_EQ(json::dump(request["params"]["_meta"]), R"({"antigravity":{"disabledTools":["run_workflow"]}})");
    else
      EXPECT_FALSE(request["params"].contains("_meta"));
  }
}

// Covers the two answers that cannot be matched to a conversation: an id that differs from the
// resumed one, and no id when there was nothing to resume. The same empty result is accepted
// further down, where a resumed id can stand in for the missing one.
TEST(AcpConnectionTest, OpeningAnswersThatEndTheChat) {
  struct Case {
    // Empty means a new session is opened, so the answer is the sole source of an id.
    std::optional<std::string> resume;
    std::string answer;
    std::string error;
  } cases[] = {
      {"old", R"({"sessionId":"other"})",
       "Cursor opened a different session instead of resuming this conversation's. Nothing was sent."},
      {std::nullopt, R"({})", "Cursor did not return a session ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    AcpFixture f(Provider::Cursor, {}, c.resume);
    f.driver->initialize(prompt("x"));
    f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1}})");
    EXPECT_EQ(f.fails(R"({"jsonrpc":"2.0","id":2,"result":)" + c.answer + "}"), c.error);
  }
  // Without an id in the answer the resumed id is kept.
  AcpFixture kept(Provider::Cursor, {}, "old");
  kept.driver->initialize(prompt("x"));
  kept.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1}})");
  Effects opened = kept.feed(R"({"jsonrpc":"2.0","id":2,"result":{}})");
  // The model is empty because the answer brought no configuration options.
  EXPECT_EQ(events<event::Session>(opened), (std::vector<event::Session>{{"old", "", 4711}}));
}

// A stop during the handshake does not break it off: the session still opens and is reported, so
// it can be used later, but the turn ends as interrupted in place of the prompt being sent.
TEST(AcpConnectionTest, AStopBeforeTheSessionOpensDropsTheFirstPrompt) {
  AcpFixture f(Provider::Cursor);
  f.driver->initialize(prompt("hello"));
  EXPECT_TRUE(writes(f.driver->stop()).empty()) << "no prompt is running at the agent";
  // The answers are fed after the stop on purpose, since the driver must remember it until the
  // session is open.
  f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1}})");
  Effects opened = f.feed(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s1"}})");
  EXPECT_EQ(kinds(opened), (std::vector<std::string>{"session", "done"}));
  EXPECT_EQ(done(opened)->status, TurnStatus::Interrupted);
}

// Commands are refused per provider, at the start of the text, after leading blanks are skipped
// and without regard to letter case. So "  /LOGOUT now" is caught for Antigravity while "please
// /logout" passes, and "/always-approve" is refused for Grok but not for Cursor.
TEST(AcpConnectionTest, BeginAndSteerRefusals) {
  struct Case {
    Provider provider;
    std::string text;
    bool skill;
    // Empty means that `begin` must accept the prompt.
    std::string error;
  } cases[] = {
      {Provider::Antigravity, "  /LOGOUT now", false,
       "Tavrolith does not send /logout to Antigravity: it would sign out every Antigravity chat on this computer. "
       "Sign out in Antigravity itself."},
      {Provider::Grok, "/Always-Approve", false,
       "Tavrolith does not send /always-approve to Grok Build. Choose Full access for this thread instead."},
      {Provider::Cursor, "/always-approve", false, ""},
      {Provider::Antigravity, "please /logout", false, ""},
      {Provider::Omp, "x", true, "Codex skill attachments cannot be used with omp. Remove them and send again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AcpFixture f(c.provider);
    f.driver->initialize(prompt("first"));
    // Drops the first prompt so that the session opens idle. Without this the first turn would
    // still be running and `begin` would be refused for that reason, whatever the text.
    f.driver->stop();
    f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1,"agentInfo":{"name":)" +
           std::string(c.provider == Provider::Omp ? R"("omp")" : R"("antigravity-acp")") + "}}}");
    // The answer includes a model option because omp fails its turn when the session offers none.
    f.feed(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s1","configOptions":[{"id":"model","currentValue":"m"}]}})");
    attachments::Prompt given = prompt(c.text);
    if (c.skill)
      given.skills.push_back(protocol::Attachment{});
    Result<Effects> begun = f.driver->begin(std::move(given));
    // Success is mapped to an empty string, so accepted and refused cases share one comparison.
    EXPECT_EQ(begun ? std::string() : begun.error().message, c.error);
  }

  // Here the first prompt is left running, which is the state in which both calls must be refused:
  // `begin` for any kind of second turn, `steer` because Cursor cannot take text in mid-turn.
  AcpFixture busy(Provider::Cursor);
  busy.open();
  Result<Effects> again = busy.driver->begin(prompt("more"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "This conversation already has an active request.");
  Result<Effects> steered = busy.driver->steer(5, prompt("left"));
  ASSERT_FALSE(steered);
  EXPECT_EQ(steered.error().message, "Cursor takes new messages after the current turn. The message is still queued.");
}

// The counterpart to the Cursor refusal above: omp accepts text during a turn through a request of
// its own.
TEST(AcpConnectionTest, OmpSteersIntoTheRunningPrompt) {
  AcpFixture f(Provider::Omp);
  // The reported mode is already "default", omp's name for agent mode, and a model is present, so
  // no setting request is needed. The prompt takes id 3 and the steering request id 4.
  f.open("go", R"([{"id":"mode","currentValue":"default","options":[]},{"id":"model","currentValue":"m"}])",
         R"({"protocolVersion":1,"agentInfo":{"name":"omp"}})");
  Result<Effects> steered = f.driver->steer(9, prompt("left"));
  ASSERT_TRUE(steered);
  EXPECT_EQ(json::dump(writes(*steered)[0]),
            R"({"jsonrpc":"2.0","id":4,"method":"_session/steering","params":{"sessionId":"s1","prompt":)"
            R"([{"type":"text","text":"left"}]}})");
  // The 9 passed to `steer` comes back in the result, which ties the agent's answer to the message
  // that was steered; it is unrelated to the JSON-RPC id 4.
  EXPECT_EQ(events<event::SteerResult>(f.feed(R"({"jsonrpc":"2.0","id":4,"result":{"outcome":"injected"}})")),
            (std::vector<event::SteerResult>{{9, std::nullopt}}));
}

// One configuration case: the chat's options, the session's options and
// mode, and the settings requested (as "method value"), in order, before the
// prompt; or the text with which the turn fails.
struct SettingsCase {
  const char* why;
  Provider provider;
  Mode mode;
  Permission permission;
  // Empty leaves the session's own value alone and sends no request for it.
  std::optional<std::string> model, effort;
  // Raw JSON, spliced into the session answer as its `configOptions` array.
  std::string config;
  // Empty leaves `modes` out of the answer altogether, which differs from reporting a mode.
  std::string current_mode;
  std::vector<std::string> requests;
  // Empty means the chain must end in the prompt; otherwise the turn fails with exactly this text
  // and nothing is written.
  std::string error;
};

// Plays the agent's side of the chain. Each confirmation lets the driver send its next request,
// until the prompt goes out or the turn fails. For Cursor with Ask, "m2" and "high" that gives
// mode, then model, then effort, then session/prompt.
TEST(AcpConnectionTest, TheSettingsChainSendsOneRequestPerSettingThenThePrompt) {
  // Has a model option but no mode option, so Grok's mode changes go through session/set_mode and
  // are compared with `currentModeId` instead.
  const std::string k_grok_config = R"([{"id":"model","currentValue":"g1","options":[{"value":"g1"}]}])";
  // A setting equal to the current value is skipped, and one the agent does not list fails the
  // turn. For Grok outside plan mode, an unreported mode is left as it is, and full access sends
  // "default" when the session is in plan but nothing when it is already "default".
  const SettingsCase cases[] = {
      {"everything already set", Provider::Cursor, Mode::Agent, Permission::Standard, "m1", std::nullopt,
       std::string(k_config), "", {}, ""},
      {"mode, model and effort in order", Provider::Cursor, Mode::Ask, Permission::Standard, "m2", "high",
       std::string(k_config), "", {"mode ask", "model m2", "effort high"}, ""},
      {"omp's agent mode is default", Provider::Omp, Mode::Agent, Permission::Standard, std::nullopt, std::nullopt,
       R"([{"id":"mode","currentValue":"plan","options":[{"value":"default"}]},{"id":"model","currentValue":"x"}])",
       "", {"mode default"}, ""},
      {"a mode the agent lacks", Provider::Cursor, Mode::Ask, Permission::Standard, std::nullopt, std::nullopt,
       R"([{"id":"mode","currentValue":"agent","options":[{"value":"agent"}]}])", "", {},
       "Cursor no longer offers ask for its mode setting. Refresh models and choose again."},
      {"an effort without its option", Provider::Cursor, Mode::Agent, Permission::Standard, std::nullopt, "high",
       R"([{"id":"mode","currentValue":"agent","options":[]}])", "", {},
       "Cursor no longer offers an effort setting for this model. Refresh models and choose again."},
      {"omp without a model option", Provider::Omp, Mode::Agent, Permission::Standard, std::nullopt, std::nullopt,
       "[]", "", {},
       "omp has no model it can use. Run `omp login` in Terminal or set a provider API key, then send again."},
      {"grok in plan mode already planning", Provider::Grok, Mode::Plan, Permission::Standard, std::nullopt,
       std::nullopt, k_grok_config, "plan", {}, ""},
      {"grok auto from default", Provider::Grok, Mode::Agent, Permission::Auto, std::nullopt, std::nullopt,
       k_grok_config, "default", {"set_mode auto"}, ""},
      {"grok full access keeps default", Provider::Grok, Mode::Agent, Permission::FullAccess, std::nullopt,
       std::nullopt, k_grok_config, "default", {}, ""},
      {"grok full access leaves plan", Provider::Grok, Mode::Agent, Permission::FullAccess, std::nullopt,
       std::nullopt, k_grok_config, "plan", {"set_mode default"}, ""},
      {"grok without a mode outside plan", Provider::Grok, Mode::Agent, Permission::Standard, std::nullopt,
       std::nullopt, k_grok_config, "", {}, ""},
      {"grok model through its options", Provider::Grok, Mode::Plan, Permission::Standard, "g1", std::nullopt,
       k_grok_config, "", {"set_mode plan"}, ""},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.why);
    protocol::SessionOptions options;
    options.mode = c.mode;
    options.permission = c.permission;
    options.model = c.model;
    options.effort = c.effort;
    AcpFixture f(c.provider, options);
    f.driver->initialize(prompt("hello"));
    f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1,"agentInfo":{"name":"omp"}}})");
    // Begins with a comma because it follows `configOptions` in the same object; for "plan" it
    // becomes ,"modes":{"currentModeId":"plan"}.
    std::string modes = c.current_mode.empty() ? "" : R"(,"modes":{"currentModeId":")" + c.current_mode + R"("})";
    Effects effects =
        f.feed(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s1","configOptions":)" + c.config + modes + "}}");
    std::vector<std::string> requests;
    for (;;) {
      std::vector<json::Value> sent = writes(effects);
      // The size is tested first, since a failed turn writes nothing and `sent[0]` would then not
      // exist. Leaving the loop keeps `effects` at the last step for the checks below.
      if (sent.size() != 1u || sent[0]["method"] == "session/prompt")
        break;
      // Refers into `sent`, a separate vector, so it stays valid until the end of this pass even
      // though `effects` is replaced.
      const json::Value& params = sent[0]["params"];
      // The two methods name their fields differently: set_mode has `modeId` alone, while
      // set_config_option has `configId` and `value`. Both are reduced to the "method value" form
      // of the table.
      if (sent[0]["method"] == "session/set_mode") {
        requests.push_back("set_mode " + params["modeId"].get<std::string>());
      } else {
        EXPECT_EQ(sent[0]["method"], "session/set_config_option");
        requests.push_back(params["configId"].get<std::string>() + " " + params["value"].get<std::string>());
      }
      // The agent confirms without changing its reported options: each
      // setting is still asked only once in the turn.
      effects = f.feed(R"({"jsonrpc":"2.0","id":)" + json::dump(sent[0]["id"]) + R"(,"result":{}})");
    }
    EXPECT_EQ(requests, c.requests);
    if (c.error.empty()) {
      EXPECT_EQ(methods(effects), std::vector<std::string>{"session/prompt"});
      EXPECT_FALSE(done(effects));
    } else {
      EXPECT_TRUE(writes(effects).empty());
      // Must stop the test here if there is no done event, as the next line dereferences it.
      ASSERT_TRUE(done(effects));
      EXPECT_EQ(*done(effects), (event::Done{TurnStatus::Failed, c.error}));
    }
  }
}

// Both ids in Grok's `_meta` hold the same string, and 4711 in it is the number the session events
// above also carry.
TEST(AcpConnectionTest, GrokPromptsCarryTheirPromptId) {
  AcpFixture f(Provider::Grok);
  Effects opened = f.open();
  ASSERT_EQ(writes(opened).size(), 1u);
  EXPECT_EQ(json::dump(writes(opened)[0]["params"]["_meta"]),
            R"({"promptId":"tvr-4711-1","requestId":"tvr-4711-1"})");
  // With a prompt running, stop does write to the agent. The cancel has no id, which makes it a
  // JSON-RPC notification that gets no answer.
  Effects stopped = f.driver->stop();
  EXPECT_EQ(json::dump(writes(stopped)[0]),
            R"({"jsonrpc":"2.0","method":"session/cancel","params":{"sessionId":"s1","_meta":{"cancelTrigger":"ctrl_c"}}})");
}

// Antigravity's opening carries its instructions only when the agent can
// append them; plan mode goes through the prompt text; the model is chosen
// through its catalogue.
TEST(AcpConnectionTest, AntigravityInstructionsPlanAndModel) {
  // The raw strings need the `j` delimiter because names such as "Model X (Low)" contain a closing
  // parenthesis followed by a quote, which would end a plain raw string early.
  const std::string models =
      R"j({"currentModelId":"model-x-low","availableModels":[{"modelId":"model-x-low","name":"Model X (Low)"},)j"
      R"j({"modelId":"model-x-high","name":"Model X (High)"}]})j";
  // Offers neither a plan mode nor model and effort options, so plan has to travel in the prompt
  // text and the model has to be found in `models`.
  const std::string config =
      R"([{"id":"mode","currentValue":"default","options":[{"value":"default"},{"value":"yolo"}]}])";
  struct Case {
    const char* why;
    // Spliced in as raw JSON, so the quoted "yes" arrives as a string and not as a boolean.
    std::string capability;
    std::string instructions;
    bool appended;
  } cases[] = {
      {"append offered", "true", "Use tabs.", true},
      {"append refused", "false", "Use tabs.", false},
      {"append not a boolean", R"("yes")", "Use tabs.", false},
      {"no instructions", "true", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    protocol::SessionOptions options;
    options.mode = Mode::Plan;
    options.model = "model-x";
    options.effort = "high";
    AcpFixture f(Provider::Antigravity, options);
    // Set before initialize because the instructions travel in the session/new request, which goes
    // out as soon as the initialize answer is fed.
    f.driver->set_instructions(c.instructions);
    f.driver->initialize(prompt("Sketch it"));
    Effects open = f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1,"agentInfo":{"name":"antigravity-acp"},)"
                          R"("agentCapabilities":{"_meta":{"antigravity":{"systemPrompt":{"append":)" +
                          c.capability + "}}}}}}");
    ASSERT_EQ(writes(open).size(), 1u);
    std::string meta = json::dump(writes(open)[0]["params"]["_meta"]);
    // `systemPrompt` appears when the capability is the boolean true and there are instructions to
    // send; the disabled tool is listed either way.
    EXPECT_EQ(meta, c.appended ? R"({"antigravity":{"disabledTools":["run_workflow"],"systemPrompt":{"append":"Use tabs."}}})"
                               : R"({"antigravity":{"disabledTools":["run_workflow"]}})");

    Effects opened = f.feed(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s1","configOptions":)" + config +
                            R"(,"models":)" + models + "}}");
    // The session event reports the model the agent opened with, before the chosen one has been
    // requested.
    EXPECT_EQ(events<event::Session>(opened)[0].model, "model-x-low");
    ASSERT_EQ(writes(opened).size(), 1u);
    // Model and effort are joined into one catalogue entry: "model-x" with "high" selects
    // "model-x-high", so a single request covers both settings.
    EXPECT_EQ(json::dump(writes(opened)[0]["params"]),
              R"({"sessionId":"s1","configId":"model","value":"model-x-high"})");
    Effects prompted = f.feed(R"({"jsonrpc":"2.0","id":3,"result":{}})");
    // The driver takes over the new model although the confirmation itself was empty.
    EXPECT_EQ(f.driver->model(), "model-x-high");
    ASSERT_EQ(writes(prompted).size(), 1u);
    EXPECT_EQ(json::dump(writes(prompted)[0]["params"]["prompt"]), R"([{"type":"text","text":"/plan Sketch it"}])");
  }

  // No catalogue entry matches "model-y" with "high", so the turn must fail before any setting or
  // prompt is written, and the message names both parts of the choice.
  protocol::SessionOptions missing;
  missing.model = "model-y";
  missing.effort = "high";
  AcpFixture f(Provider::Antigravity, missing);
  f.driver->initialize(prompt("x"));
  f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1,"agentInfo":{"name":"antigravity-acp"}}})");
  Effects opened = f.feed(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s1","configOptions":)" + config +
                          R"(,"models":)" + models + "}}");
  EXPECT_TRUE(writes(opened).empty());
  EXPECT_EQ(*done(opened), (event::Done{TurnStatus::Failed,
                                        "Antigravity no longer offers model-y with high thinking. Refresh models and "
                                        "choose again."}));
}

}  // namespace
}  // namespace engine::test

// Codex's server requests through the driver: which are answered at once and
// which wait for the user, how a kept request is shown, and the answers
// written for the user's decisions and saved rules.
#include <gtest/gtest.h>

#include "providers/codex/codex_support.h"

namespace engine::test {
namespace {

namespace codex = providers::codex;
namespace event = protocol::event;

// The id and params go in verbatim, so both must already be JSON text. `request("5",
// "currentTime/read", "{}")` gives `{"method":"currentTime/read","id":5,"params":{}}`, while a
// string id has to bring its own quotes, as in `R"("k")"`.
std::string request(std::string_view id, std::string_view method, std::string_view params) {
  return R"({"method":")" + std::string(method) + R"(","id":)" + std::string(id) + R"(,"params":)" +
         std::string(params) + "}";
}

// The request that effects keep for the user, when they are that alone.
std::optional<protocol::UserRequest> kept(const Effects& effects) {
  // A second effect, such as a status line beside the request, makes this nullopt, so a test that
  // asserts `kept(...)` also proves that nothing else was sent. The size check also guards the
  // index below against an empty list.
  if (effects.size() != 1)
    return std::nullopt;
  // An effect of another kind gives a null pointer here and so counts as not kept.
  const auto* e = as_event<event::Request>(effects[0]);
  return e ? std::optional<protocol::UserRequest>(e->request) : std::nullopt;
}

// The fixture is neither started nor confirmed, so the request arrives with no thread or turn to
// belong to, and still has to be answered.
TEST(CodexRequestsTest, TheClockIsReadWhateverTheTurn) {
  CodexFixture f;
  std::vector<json::Value> answered = writes(f.feed(request("5", "currentTime/read", "{}")));
  // Fatal, because the lines below index the first answer.
  ASSERT_EQ(answered.size(), 1u);
  const json::Value& result = answered[0]["result"];
  EXPECT_EQ(answered[0]["id"], 5);
  // The type is asserted before `get` reads the number, so a missing or negative time stops the
  // test here.
  ASSERT_TRUE(result["currentTimeAt"].is_number_unsigned());
  // The value moves with the clock, so only a lower bound can be checked.
  EXPECT_GT(result["currentTimeAt"].get<std::uint64_t>(), 1700000000u);
}

// Each row sends the same params in two requests, because the two are refused in different forms:
// a command approval gets an error, an elicitation gets a declining result.
TEST(CodexRequestsTest, RequestsOfNoRunningTurnAreRefusedAtOnce) {
  struct Case {
    std::string_view params;
    // Chooses `confirm()` over `start()`. After `start()` the turn id is still unknown, which is
    // why the first row may name any turn.
    bool started;
    bool stopping;
    // Whether the request should wait for the user. The params alone don't decide it: `thread-1`
    // appears in rows of both kinds, and the turn id makes the difference.
    bool kept;
    const char* why;
  } cases[] = {
      {R"({"threadId":"thread-1","turnId":"anything"})", false, false, true, "no turn id known yet: any turn"},
      {R"({"threadId":"thread-1","turnId":"turn-1"})", true, false, true, "the running turn"},
      {R"({"threadId":"thread-1","turnId":"turn-0"})", true, false, false, "another turn"},
      {R"({"threadId":"other"})", true, false, false, "another thread"},
      {R"({})", true, true, false, "a stopping turn"},
      {R"({"threadId":"agent-a","turnId":"x"})", true, false, true, "a sub-agent of this chat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CodexFixture f;
    if (c.started) {
      f.confirm();
      // Names `agent-a` as the receiver of a collaboration call. That is what sets it apart from
      // the thread `other`, which is refused in the same state.
      f.feed(R"({"method":"item/started","params":{"item":{"type":"collabAgentToolCall","id":"k","receiverThreadIds":["agent-a"]}}})");
    } else {
      f.start();
    }
    if (c.stopping)
      f.driver->stop();
    // Both requests are fed before either is checked, under the ids 1 and 2, so that the second
    // can't replace the first.
    Effects approval = f.feed(request("1", "item/commandExecution/requestApproval", c.params));
    Effects form = f.feed(request("2", "mcpServer/elicitation/request", c.params));
    if (c.kept) {
      ASSERT_TRUE(kept(approval));
      // The title shows whose request it is: the row with `agent-a` expects "Subagent: Allow this
      // command?", the other kept rows the plain question.
      EXPECT_EQ(kept(approval)->title, std::string(c.params.find("agent-a") != std::string_view::npos ? "Subagent: " : "") +
                                           "Allow this command?");
      continue;
    }
    // -32600 is JSON-RPC's code for an invalid request. Comparing the whole effect list also shows
    // that a refusal for a stale turn adds no status line, unlike the refusals in
    // RequestsAnsweredAtOnceSayWhy.
    EXPECT_EQ(kinds(approval), std::vector<std::string>{
                                   R"(write:{"id":1,"error":{"code":-32600,"message":"This turn is no longer accepting requests"}})"});
    EXPECT_EQ(kinds(form),
              std::vector<std::string>{R"(write:{"id":2,"result":{"action":"decline","content":null,"_meta":null}})"});
  }

  // Before the thread is known a request naming any thread is refused.
  CodexFixture early;
  // Only `initialize` has run, so there is no thread id to compare with the request's.
  early.driver->initialize(prompt("x"));
  EXPECT_EQ(writes(early.feed(request("1", "item/tool/requestUserInput", R"({"threadId":"t"})")))[0]["error"]["code"],
            -32600);
}

// These requests arrive in a confirmed, running turn, so the kind or shape of the request causes
// the refusal and not its timing. Of the two elicitations, one asks for a string and the other for
// two booleans. The second has no `serverName`, so its status falls back to "an MCP server's
// input".
TEST(CodexRequestsTest, RequestsAnsweredAtOnceSayWhy) {
  struct Case {
    std::string_view method;
    std::string_view params;
    // The exact list in order: the written answer first, then the status line that tells the user.
    std::vector<std::string> effects;
  } cases[] = {
      {"item/tool/call", "{}",
       {R"(write:{"id":"k","result":{"contentItems":[],"success":false}})",
        "status:Declined a Codex client tool call that Tavrolith does not provide"}},
      {"execCommandApproval", "{}",
       {R"(write:{"id":"k","result":{"decision":"abort"}})", "status:Declined an old-style Codex request: execCommandApproval"}},
      {"item/unknown", "{}",
       {R"(write:{"id":"k","error":{"code":-32601,"message":"Tavrolith does not support this request yet"}})",
        "status:Unsupported provider request: item/unknown"}},
      {"mcpServer/elicitation/request",
       R"({"serverName":"notes","mode":"form","requestedSchema":{"type":"object","properties":{"n":{"type":"string"}}}})",
       {R"(write:{"id":"k","result":{"action":"decline","content":null,"_meta":null}})",
        "status:Declined notes input that Tavrolith cannot show yet"}},
      {"mcpServer/elicitation/request",
       R"({"mode":"form","requestedSchema":{"type":"object","properties":{"a":{"type":"boolean"},"b":{"type":"boolean"}}}})",
       {R"(write:{"id":"k","result":{"action":"decline","content":null,"_meta":null}})",
        "status:Declined an MCP server's input that Tavrolith cannot show yet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    CodexFixture f;
    f.confirm();
    EXPECT_EQ(kinds(f.feed(request(R"("k")", c.method, c.params))), c.effects);
    // An answered request must not stay open, or the end of the turn would answer it a second
    // time.
    EXPECT_EQ(f.driver->pending_count(), 0u);
  }
}

// One fixture serves all four requests, since the first three are refused at once and leave
// nothing waiting.
TEST(CodexRequestsTest, PlanModePausesEditsAndToolsButAsksQuestions) {
  protocol::SessionOptions options;
  options.mode = protocol::Mode::Plan;
  CodexFixture f(options);
  f.confirm();
  // The permission request is turned down by granting an empty set for the turn, even though it
  // asked for `fs`. The form has no decline value of its own, so the status line is what tells the
  // user.
  EXPECT_EQ(kinds(f.feed(request("1", "item/permissions/requestApproval", R"({"permissions":{"fs":1}})"))),
            (std::vector<std::string>{R"(write:{"id":1,"result":{"permissions":{},"scope":"turn"}})",
                                      "status:Plan mode keeps editing permissions paused"}));
  EXPECT_EQ(kinds(f.feed(request("2", "item/fileChange/requestApproval", "{}"))),
            (std::vector<std::string>{R"(write:{"id":2,"result":{"decision":"decline"}})",
                                      "status:Plan mode keeps editing permissions paused"}));
  EXPECT_EQ(kinds(f.feed(request("3", "mcpServer/elicitation/request", "{}"))),
            (std::vector<std::string>{R"(write:{"id":3,"result":{"action":"decline","content":null,"_meta":null}})",
                                      "status:Plan mode keeps MCP tools paused"}));
  // `kept` accepts a lone request only, so this also shows that a question brings no "paused"
  // status in Plan mode.
  EXPECT_TRUE(kept(f.feed(request("4", "item/tool/requestUserInput", R"({"questions":[{"id":"q","question":"Q?"}]})"))));
}

TEST(CodexRequestsTest, AKeptRequestShowsItsParamsSummaryAndChoices) {
  CodexFixture f;
  f.confirm();
  // Announces the edit whose id the approval below refers to. The approval itself carries no
  // paths, so its summary depends on this item having been seen first.
  f.feed(R"({"method":"item/started","params":{"item":{"type":"fileChange","id":"e1","changes":[{"path":"a.txt"},{"path":"b.txt"}]}}})");
  // The same item again, now with a change that has no path.
  f.feed(R"({"method":"item/started","params":{"item":{"type":"fileChange","id":"e1","changes":[{"kind":"add"}]}}})");
  // `itemId` is the link to the paths above, and `reason` and `grantRoot` come from the request
  // itself.
  std::optional<protocol::UserRequest> files =
      kept(f.feed(request(R"("a1")", "item/fileChange/requestApproval", R"({"itemId":"e1","reason":"why","grantRoot":"/g"})")));
  ASSERT_TRUE(files);
  EXPECT_EQ(files->id, R"("a1")") << "a string id keeps its quotes in the key";
  EXPECT_EQ(files->title, "Allow these file changes?");
  // The parts are joined by line breaks in a fixed order: the reason, the paths in the order of
  // the changes, then the granted root.
  EXPECT_EQ(files->summary, "why\na.txt\nb.txt\n/g") << "a change without paths leaves the earlier paths";
  // The detail is the params indented by two spaces, with the keys in the order they were sent.
  // Sorted keys would put `grantRoot` first.
  EXPECT_EQ(files->detail, "{\n  \"itemId\": \"e1\",\n  \"reason\": \"why\",\n  \"grantRoot\": \"/g\"\n}");
  EXPECT_EQ(files->session_approval, "Allow these changes and future changes to the same files in this session.");

  std::optional<protocol::UserRequest> question = kept(f.feed(request(
      "2", "item/tool/requestUserInput",
      R"({"questions":[{"id":"colour","header":"C","question":"Which?","isSecret":true,"options":[{"label":"Red","description":"warm"}]}]})")));
  ASSERT_TRUE(question);
  EXPECT_EQ(question->title, "Codex needs your answer");
  // A question is shown through `questions`, so its params are not repeated as detail.
  EXPECT_EQ(question->detail, "");
  ASSERT_EQ(question->questions.size(), 1u);
  EXPECT_EQ(question->questions[0].id, "colour");
  EXPECT_TRUE(question->questions[0].secret);
  // An answer to a question can't be approved for the session, and `respond` refuses such a try.
  EXPECT_EQ(question->session_approval, std::nullopt);

  // Empty params are enough for a permissions request to be shown.
  std::optional<protocol::UserRequest> permissions = kept(f.feed(request("3", "item/permissions/requestApproval", "{}")));
  ASSERT_TRUE(permissions);
  EXPECT_EQ(permissions->title, "Allow these additional permissions?");
  EXPECT_EQ(permissions->session_approval, "Grant exactly the displayed permissions for this session.");

  // A request under a key already kept replaces it.
  ASSERT_TRUE(kept(f.feed(request("3", "item/commandExecution/requestApproval", R"({"command":"ls","cwd":"/p"})"))));
  // Four requests were fed, but the last reused key 3, leaving `"a1"`, `2` and `3`.
  EXPECT_EQ(f.driver->pending_count(), 3u);
}

// The choices follow `availableDecisions`. With `["accept","cancel"]` there is no session approval
// and a denial stops the turn. With no such field, a session approval is offered and a denial lets
// the turn go on. An empty list differs from a missing one: it offers no session approval.
TEST(CodexRequestsTest, CommandApprovalsOfferWhatTheirDecisionsAllow) {
  struct Case {
    // Spliced in after the command, so a row that isn't empty starts with a comma.
    std::string_view decisions;
    bool session;
    bool deny_stops_turn;
    // Each proposed amendment counts as one rule, so the last row's one command rule and one
    // network rule make 2.
    std::size_t rules;
  } cases[] = {
      {R"(,"availableDecisions":["accept","cancel"])", false, true, 0},
      {R"(,"availableDecisions":["accept","acceptForSession","decline"])", true, false, 0},
      {R"(,"availableDecisions":[])", false, false, 0},
      {"", true, false, 0},
      {R"(,"proposedExecpolicyAmendment":["touch"],"proposedNetworkPolicyAmendments":[{"host":"h"}])", true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decisions);
    CodexFixture f;
    f.confirm();
    // The closing brace is added here. The row without decisions becomes `{"command":"touch x"}`.
    std::optional<protocol::UserRequest> approval = kept(
        f.feed(request("1", "item/commandExecution/requestApproval", R"({"command":"touch x")" + std::string(c.decisions) + "}")));
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->session_approval.has_value(), c.session);
    EXPECT_EQ(approval->deny_stops_turn, c.deny_stops_turn);
    EXPECT_EQ(approval->rules.size(), c.rules);
    EXPECT_EQ(approval->summary, "touch x");
  }
}

// The two checks are independent, and the first row passes both: it is marked as a tool call and
// its form is empty. Adding one boolean property, as in the fourth row, makes it a plain
// confirmation.
TEST(CodexRequestsTest, ElicitationsAreToolApprovalsConfirmationsOrNeither) {
  struct Case {
    std::string_view params;
    bool tool;
    // The expected text, or nullopt where the form can't be reduced to one yes or no. It joins the
    // server name ("MCP" if none is given), the property's title or else its key, and its
    // description. An `enum` on the boolean, a `oneOf`, or a required name that isn't a property
    // rules it out.
    std::optional<std::string> confirmation;
  } cases[] = {
      {R"({"_meta":{"codex_approval_kind":"mcp_tool_call"},"mode":"form","requestedSchema":{"type":"object","properties":{}}})",
       true, "MCP: Approve request"},
      {R"({"_meta":{"codex_approval_kind":"mcp_tool_call"}})", true, std::nullopt},
      {R"({"_meta":{"codex_approval_kind":"mcp_tool_call"},"mode":"url"})", false, std::nullopt},
      {R"({"_meta":{"codex_approval_kind":"mcp_tool_call"},"mode":"form","requestedSchema":{"type":"object","properties":{"c":{"type":"boolean"}}}})",
       false, "MCP: Approve request — c"},
      {R"({"serverName":"deployer","mode":"form","requestedSchema":{"type":"object","properties":{"confirm":{"type":"boolean","title":"Proceed","description":"Runs the deploy"}}}})",
       false, "deployer: Approve request — Proceed — Runs the deploy"},
      {R"({"mode":"openaiForm","message":"Go?","requestedSchema":{"type":"object","properties":{},"required":["x"]}})", false,
       std::nullopt},
      {R"({"mode":"form","requestedSchema":{"type":"object","properties":{"c":{"type":"boolean","enum":[true]}}}})", false,
       std::nullopt},
      {R"({"mode":"form","requestedSchema":{"type":"object","properties":{},"oneOf":[]}})", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    json::Value params = parse(c.params);
    // The helpers are called on the parsed params with no driver, so the state of the turn plays
    // no part.
    EXPECT_EQ(codex::mcp_tool_approval(params), c.tool);
    std::optional<codex::Confirmation> confirmation = codex::elicitation_confirmation(params);
    EXPECT_EQ(confirmation ? std::optional<std::string>(confirmation->text) : std::nullopt, c.confirmation);
  }
}

struct AnswerCase {
  std::string_view method;
  std::string_view params;
  // `allow` and `session` are passed to `respond` as they stand, including the contradictory pair
  // of a denial for the session.
  bool allow;
  bool session;
  // Question ids and answers written as `b=2,a=1`, or empty when there are none.
  std::string_view answers;
  std::string_view written;  // the result, or the refusal
};

// Each row is one decision on a fresh driver. A row either succeeds, which closes the request, or
// is refused, which leaves it open for another try.
TEST(CodexRequestsTest, EachDecisionIsWrittenInTheRequestsOwnForm) {
  // `persist` lists `session`, which goes with the session approval that the first row using this
  // expects to be accepted.
  const std::string tool = R"({"_meta":{"codex_approval_kind":"mcp_tool_call","persist":["session"]}})";
  // The property's name matters: the accepting row expects it back as `{"confirm":true}`.
  const std::string confirm =
      R"({"mode":"form","requestedSchema":{"type":"object","properties":{"confirm":{"type":"boolean"}}}})";
  // Where the request lists only accept and cancel, a denial is written as `cancel` and not
  // `decline`. The answers come back sorted by question id, so questions `b` then `a` are written
  // with `a` first.
  const AnswerCase cases[] = {
      {"item/commandExecution/requestApproval", "{}", true, false, "", R"({"decision":"accept"})"},
      {"item/commandExecution/requestApproval", "{}", true, true, "", R"({"decision":"acceptForSession"})"},
      {"item/commandExecution/requestApproval", "{}", false, false, "", R"({"decision":"decline"})"},
      {"item/commandExecution/requestApproval", R"({"availableDecisions":["accept","cancel"]})", false, false, "",
       R"({"decision":"cancel"})"},
      {"item/commandExecution/requestApproval", R"({"availableDecisions":["accept","cancel"]})", true, true, "",
       "This request does not support a session approval."},
      {"item/commandExecution/requestApproval", "{}", false, true, "", "This request does not support a session approval."},
      {"item/fileChange/requestApproval", "{}", true, true, "", R"({"decision":"acceptForSession"})"},
      {"item/permissions/requestApproval", R"({"permissions":{"net":true}})", true, true, "",
       R"({"permissions":{"net":true},"scope":"session"})"},
      {"item/permissions/requestApproval", R"({})", true, false, "", R"({"permissions":null,"scope":"turn"})"},
      {"item/permissions/requestApproval", R"({"permissions":{"net":true}})", false, false, "",
       R"({"permissions":{},"scope":"turn"})"},
      {"mcpServer/elicitation/request", tool, true, true, "", R"({"action":"accept","content":null,"_meta":{"persist":"session"}})"},
      {"mcpServer/elicitation/request", tool, true, false, "", R"({"action":"accept","content":null,"_meta":null})"},
      {"mcpServer/elicitation/request", tool, false, false, "",
       R"({"action":"cancel","content":null,"_meta":{"codex_approval_cancellation_reason":"user"}})"},
      {"mcpServer/elicitation/request", confirm, true, false, "", R"({"action":"accept","content":{"confirm":true},"_meta":null})"},
      {"mcpServer/elicitation/request", R"({"mode":"form","requestedSchema":{"type":"object","properties":{}}})", true, false,
       "", R"({"action":"accept","content":{},"_meta":null})"},
      {"mcpServer/elicitation/request", confirm, false, false, "", R"({"action":"decline","content":null,"_meta":null})"},
      {"item/tool/requestUserInput", R"({"questions":[{"id":"b"},{"id":"a"}]})", true, false, "b=2,a=1",
       R"({"answers":{"a":{"answers":["1"]},"b":{"answers":["2"]}}})"},
      {"item/tool/requestUserInput", R"({"questions":[{"id":"b"},{"id":"a"}]})", true, false, "b=2",
       "Answer each question before submitting."},
      {"item/tool/requestUserInput", R"({"questions":[{"id":"a"}]})", true, false, "a= ",
       "Answer each question before submitting."},
      {"item/tool/requestUserInput", R"({"questions":[{"id":"a"}]})", false, false, "", R"({"answers":{}})"},
      {"item/tool/requestUserInput", R"({"questions":[{"id":"a"}]})", true, true, "a=1",
       "This request does not support a session approval."},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::string(c.params) + (c.allow ? " allow" : " deny") +
                 (c.session ? " session" : ""));
    CodexFixture f;
    f.confirm();
    // The kept request has the key `"r"` with its quotes, which is how `respond` must name it
    // below.
    ASSERT_TRUE(kept(f.feed(request(R"("r")", c.method, c.params))));
    providers::Answers answers;
    // Splits the answers at commas. For `b=2,a=1` the first entry is `b=2` and the rest `a=1`. The
    // next search finds no comma, so the entry is the whole rest, the rest becomes empty and the
    // loop ends.
    for (std::string_view rest = c.answers; !rest.empty();) {
      std::string_view entry = rest.substr(0, rest.find(','));
      rest = entry.size() < rest.size() ? rest.substr(entry.size() + 1) : std::string_view();
      std::size_t equals = entry.find('=');
      // Each id gets a list holding one answer. The entry `a= ` gives an answer of one space,
      // which is refused like a missing one.
      answers[std::string(entry.substr(0, equals))].push_back(std::string(entry.substr(equals + 1)));
    }
    Result<Effects> answered = f.driver->respond(R"("r")", c.allow, c.session, answers);
    // A result is a JSON object, so an expected text that doesn't start with a brace is a refusal
    // message.
    if (!std::string_view(c.written).starts_with("{")) {
      ASSERT_FALSE(answered);
      EXPECT_EQ(answered.error().message, c.written);
      EXPECT_EQ(f.driver->pending_count(), 1u) << "a refused answer leaves the request open";
      continue;
    }
    ASSERT_TRUE(answered) << answered.error().message;
    // The answer is written before the request is reported as resolved, and the status returns to
    // Working last.
    EXPECT_EQ(kinds(*answered), (std::vector<std::string>{R"(write:{"id":"r","result":)" + std::string(c.written) + "}",
                                                          "request_resolved", "status:Working"}));
    // A second answer is refused whatever the first decision was, so the provider gets one reply
    // for each request.
    EXPECT_EQ(f.driver->respond(R"("r")", true, false, answers).error().message, "This request has already been resolved");
  }
}

// Positions run through the command amendments first and then the network ones: here 0 is `touch`
// and 1 is host `h`.
TEST(CodexRequestsTest, AnOfferedRuleIsSavedByItsPosition) {
  const std::string params =
      R"({"command":"touch x","proposedExecpolicyAmendment":["touch"],"proposedNetworkPolicyAmendments":[{"host":"h","action":"allow"}]})";
  CodexFixture f;
  f.confirm();
  ASSERT_TRUE(kept(f.feed(request("1", "item/commandExecution/requestApproval", params))));
  // Position 2 is one past the end. The refusal leaves the request open, so position 1 can still
  // be chosen below.
  EXPECT_EQ(f.driver->approval_rule("1", 2).error().message, "This permission rule is not available.");
  EXPECT_EQ(f.driver->pending_count(), 1u);
  Result<Effects> saved = f.driver->approval_rule("1", 1);
  ASSERT_TRUE(saved);
  // The chosen network amendment is sent back whole, with its host and action, inside the
  // decision.
  EXPECT_EQ(kinds(*saved),
            (std::vector<std::string>{
                R"(write:{"id":1,"result":{"decision":{"applyNetworkPolicyAmendment":{"network_policy_amendment":{"host":"h","action":"allow"}}}}})",
                "request_resolved", "status:Working"}));
  // Position 0 was a valid rule, but the request is gone, and that is what the message reports.
  EXPECT_EQ(f.driver->approval_rule("1", 0).error().message, "This request has already been resolved");

  ASSERT_TRUE(kept(f.feed(request("2", "item/fileChange/requestApproval", "{}"))));
  // A file change offers no rules, so even the first position is refused.
  EXPECT_EQ(f.driver->approval_rule("2", 0).error().message, "This permission rule is not available.");
}

// Keys sort as text, not as numbers: the quote that opens `"p"` comes before the digits, and `10`
// comes before `9`. The requests are fed in another order, so arrival order would fail.
TEST(CodexRequestsTest, TheTurnsEndAnswersEveryWaitingRequestInKeyOrder) {
  CodexFixture f;
  f.confirm();
  f.feed(request("10", "item/fileChange/requestApproval", "{}"));
  f.feed(request("9", "mcpServer/elicitation/request", R"({"_meta":{"codex_approval_kind":"mcp_tool_call"}})"));
  f.feed(request(R"("p")", "item/permissions/requestApproval", "{}"));
  Effects ended = f.feed(R"({"method":"turn/completed","params":{"turn":{"id":"turn-1","status":"completed"}}})");
  // Each request is turned down in its own form, and `done` follows once they are all answered.
  // The tool call's cancellation has a null `_meta` here, whereas a denial by the user gives a
  // reason there.
  EXPECT_EQ(kinds(ended), (std::vector<std::string>{
                              R"(write:{"id":"p","result":{"permissions":{},"scope":"turn"}})", "request_resolved",
                              R"(write:{"id":10,"result":{"decision":"decline"}})", "request_resolved",
                              R"(write:{"id":9,"result":{"action":"cancel","content":null,"_meta":null}})", "request_resolved",
                              "done"}));
}

}  // namespace
}  // namespace engine::test

// An ACP agent's requests of the user through the driver: which are answered
// at once (no turn, the chat's mode and permission, requests that need
// nobody), how permission requests are classified and shown, and Cursor's
// and Grok Build's questions and plans.
#include <gtest/gtest.h>

#include "engine/protocol/merge.h"
#include "engine/providers/acp/requests.h"
#include "providers/acp/acp_support.h"

namespace engine::test {
namespace {

using protocol::Mode;
using protocol::Permission;
using protocol::Provider;
namespace acp = providers::acp;
namespace event = protocol::event;

// Both parts are inserted as raw JSON, so a test can also pass malformed options or tool calls.
std::string permission(std::string_view options = k_options,
                       std::string_view tool_call = R"({"toolCallId":"call-000000001","title":"Run ls","kind":"execute"})") {
  return R"({"sessionId":"s1","options":)" + std::string(options) + R"(,"toolCall":)" + std::string(tool_call) + "}";
}

// Builds the text that kinds() gives for a line written to the agent. It is compared as a string,
// so the order of members and the lack of spaces matter. The id is raw JSON, and a string id needs
// its quotes.
std::string answer(std::string_view id, std::string_view result) {
  return R"(write:{"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"result":)" + std::string(result) + "}";
}

TEST(AcpRequestsTest, PermissionRequestsAreToolApprovalsOnlyWithTheStandardChoices) {
  using acp::PermissionStyle;
  // Taken together the rows give the rule: exactly one allow-once option, a known kind on each
  // option, no skip option, and no tool call id that starts with "interaction_". Anything else is
  // a question. A missing tool call or a short id does not count against a request.
  struct Case {
    std::string params;
    PermissionStyle style;
    const char* why;
  } cases[] = {
      {permission(), PermissionStyle::ToolApproval, "allow once, allow always, reject"},
      {R"({"options":[{"kind":"allow_once"},{"kind":"reject_always"}]})", PermissionStyle::ToolApproval,
       "no tool call at all"},
      {permission(k_options, R"({"toolCallId":"short"})"), PermissionStyle::ToolApproval, "a short id"},
      {permission(k_options, R"({"toolCallId":"interaction_1234"})"), PermissionStyle::Question,
       "the agent's own interaction"},
      {permission(R"([{"optionId":"a","kind":"allow_once"},{"optionId":"b","kind":"allow_once"}])"),
       PermissionStyle::Question, "two allow-once options"},
      {permission(R"([{"optionId":"no","kind":"reject_once"}])"), PermissionStyle::Question, "no allow-once option"},
      {permission(R"([{"optionId":"a","kind":"allow_once"},{"optionId":"b","kind":"maybe"}])"),
       PermissionStyle::Question, "a kind of its own"},
      {permission(R"([{"optionId":"a","kind":"allow_once"},{"optionId":"b"}])"), PermissionStyle::Question,
       "an option without a kind"},
      {permission(R"([{"optionId":"a","kind":"allow_once"},{"optionId":"__ask_question_skip__","kind":"reject_once"}])"),
       PermissionStyle::Question, "the question's skip option"},
      {R"({"options":"allow","toolCall":{}})", PermissionStyle::Question, "options that are not a list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Calls the classifier directly, with no driver or turn, so a failure here points at the rule
    // itself. The tests below show what the driver makes of each style.
    EXPECT_EQ(acp::permission_style(parse(c.params)), c.style);
  }
}

TEST(AcpRequestsTest, RequestsWhileNoTurnTakesThemAreAnsweredAtOnce) {
  // Each method has its own way of saying no, and an agent waits for the form that belongs to the
  // method it used. The to-do notice asks for no decision and gets a plain acknowledgement.
  struct Case {
    std::string method;
    std::string result;
  } cases[] = {
      {"session/request_permission", R"({"outcome":{"outcome":"cancelled"}})"},
      {"cursor/ask_question", R"({"outcome":{"outcome":"skipped","reason":"User skipped"}})"},
      {"example.test/ask_user_question", R"({"outcome":"cancelled"})"},
      {"elicitation/create", R"({"action":"decline"})"},
      {"cursor/create_plan", R"({"outcome":{"outcome":"rejected"}})"},
      {"example.test/exit_plan_mode",
       R"({"outcome":"abandoned","feedback":"The user did not approve the plan. Do not implement it; wait for their next message."})"},
      {"cursor/update_todos", "{}"},
  };
  for (const char* when : {"after the turn", "while stopping"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(when) + ": " + c.method);
      // A new turn for each case, because both the stop and the final reply change the driver for
      // good.
      auto f = running_turn(Provider::Cursor);
      // The other branch ends the turn the regular way: id 3 is the driver's prompt request, and
      // its reply carries the stop reason.
      if (std::string_view(when) == "while stopping")
        f->driver->stop();
      else
        f->feed(R"({"jsonrpc":"2.0","id":3,"result":{"stopReason":"end_turn"}})");
      // One set of params serves all the methods: it has a plan, questions and a form at once.
      // Each request is thereby complete for its method, so it is turned down for want of a turn
      // and not for want of content.
      std::string params = R"({"plan":"Do it","questions":[{"question":"Which?","options":["a"]}],)"
                           R"("message":"Fill","requestedSchema":{"properties":{"x":{"type":"string"}}}})";
      // The list has a single element, so the user is shown neither a request nor a status.
      EXPECT_EQ(kinds(f->feed(agent_request("7", c.method, params))), std::vector<std::string>{answer("7", c.result)});
    }
  }
}

TEST(AcpRequestsTest, UnknownMethodsAreRefusedAndNamed) {
  auto f = running_turn(Provider::Grok);
  // The last name is a known method with one more character, which shows that a method has to
  // match as a whole and not by its beginning.
  for (std::string method : {"fs/read_text_file", "terminal/create", "session/request_permission2"}) {
    SCOPED_TRACE(method);
    // The agent gets the JSON-RPC code for a method not found, under its own id, so it does not
    // wait forever. The status tells the user which request it was.
    EXPECT_EQ(kinds(f->feed(agent_request(R"("r1")", method, "{}"))),
              (std::vector<std::string>{
                  R"(write:{"jsonrpc":"2.0","id":"r1","error":{"code":-32601,"message":"Tavrolith does not support this request yet"}})",
                  "status:Unsupported provider request: " + method}));
  }
  // Cursor's notices need nobody: they are acknowledged, also with a leading
  // underscore in the method.
  EXPECT_EQ(kinds(f->feed(agent_request("8", "_cursor/task", "{}"))), std::vector<std::string>{answer("8", "{}")});
  // Null params must do as well, since nothing is read from such a notice.
  EXPECT_EQ(kinds(f->feed(agent_request("9", "cursor/generate_image", "null"))), std::vector<std::string>{answer("9", "{}")});
}

TEST(AcpRequestsTest, TheModeAndPermissionDecideToolApprovalsThemselves) {
  // The id, title and kind come back below: the refused call is shown from this record, and the
  // agent's later report refers to the same id.
  const std::string call = R"({"toolCallId":"call-000000001","title":"Edit a.txt","kind":"edit"})";
  // Leaves no option that says no, so the refusal has to take the form of a cancelled request.
  const std::string reject_missing = R"([{"optionId":"once","kind":"allow_once"},{"optionId":"always","kind":"allow_always"}])";
  // The first rows are decided by the driver and the last four reach the user. Plan and ask mode
  // refuse for Cursor and Antigravity, ahead of full access; full access picks the allow-once
  // option. Grok Build and omp are still asked about in those modes.
  struct Case {
    Provider provider;
    Mode mode;
    Permission permission;
    std::string options;
    std::vector<std::string> effects;  // empty: shown to the user
    const char* why;
  } cases[] = {
      {Provider::Cursor, Mode::Plan, Permission::Standard, std::string(k_options),
       {answer("5", R"({"outcome":{"outcome":"selected","optionId":"no"}})"),
        "status:Plan mode keeps editing permissions paused", "activity"},
       "Cursor in plan mode refuses"},
      {Provider::Cursor, Mode::Ask, Permission::FullAccess, std::string(k_options),
       {answer("5", R"({"outcome":{"outcome":"selected","optionId":"no"}})"),
        "status:Ask mode keeps editing permissions paused", "activity"},
       "the mode comes before full access"},
      {Provider::Antigravity, Mode::Plan, Permission::Standard, std::string(k_options),
       {answer("5", R"({"outcome":{"outcome":"selected","optionId":"no"}})"),
        "status:Plan mode keeps editing permissions paused", "activity"},
       "Antigravity too"},
      {Provider::Cursor, Mode::Plan, Permission::Standard, reject_missing,
       {answer("5", R"({"outcome":{"outcome":"cancelled"}})"), "status:Plan mode keeps editing permissions paused",
        "activity"},
       "no reject option: cancelled"},
      {Provider::Cursor, Mode::Agent, Permission::FullAccess, std::string(k_options),
       {answer("5", R"({"outcome":{"outcome":"selected","optionId":"once"}})"),
        "status:Full access allowed a Cursor request"},
       "full access allows once"},
      {Provider::Grok, Mode::Agent, Permission::FullAccess, std::string(k_options),
       {answer("5", R"({"outcome":{"outcome":"selected","optionId":"once"}})"),
        "status:Full access allowed a Grok Build request"},
       "the status names the agent"},
      {Provider::Grok, Mode::Plan, Permission::Standard, std::string(k_options), {}, "Grok Build asks in plan mode"},
      {Provider::Omp, Mode::Ask, Permission::FullAccess, std::string(k_options), {}, "omp asks in ask mode"},
      {Provider::Cursor, Mode::Agent, Permission::Standard, std::string(k_options), {}, "standard permission asks"},
      {Provider::Cursor, Mode::Agent, Permission::AcceptEdits, std::string(k_options), {}, "so does accept-edits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The decision depends on provider, mode and permission, all fixed when the turn starts, so
    // each row needs a driver of its own.
    auto f = running_turn(c.provider, c.mode, c.permission);
    Effects effects = f->feed(agent_request("5", "session/request_permission", permission(c.options, call)));
    if (c.effects.empty()) {
      ASSERT_TRUE(shown(effects));
      // One effect means that nothing was written to the agent: it keeps waiting until the user
      // decides.
      EXPECT_EQ(effects.size(), 1u);
      // The request is still open, so there is no decision whose later effect could be checked.
      continue;
    }
    // The order counts too: the agent is answered first, then the user is told.
    EXPECT_EQ(kinds(effects), c.effects);
    // A refused tool call is shown failed at once, from the request's record
    // of it, and stays failed even when the agent reports it done.
    if (c.mode != Mode::Agent) {
      // Rows in plan or ask mode that get this far are all refusals, because the ones shown to the
      // user have already left the loop.
      std::vector<event::Activity> refused = events<event::Activity>(effects);
      ASSERT_EQ(refused.size(), 1u);
      EXPECT_EQ(refused[0].activity.id, "call-000000001");
      EXPECT_EQ(refused[0].activity.title, "Edit a.txt");
      EXPECT_EQ(refused[0].activity.state, protocol::ActivityState::Failed);
    }
    // The agent now reports the same call as completed. For an allowed call that is the truth to
    // show, while a refused one must keep its failed state.
    Effects later = f->feed(R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s1","update":)"
                            R"({"sessionUpdate":"tool_call","toolCallId":"call-000000001","kind":"edit","status":"completed"}}})");
    std::vector<event::Activity> activities = events<event::Activity>(later);
    // Exactly one activity is expected in both cases, so the report about a refused call is
    // corrected and not swallowed.
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].activity.state, c.mode == Mode::Agent ? protocol::ActivityState::Completed
                                                                   : protocol::ActivityState::Failed);
  }
}

TEST(AcpRequestsTest, AToolApprovalShowsWhatTheToolDoes) {
  // The kind picks the title: fetch is a web request, edit, move and delete are file changes,
  // execute is a command. Any other, missing or non-text kind falls back to "Allow this tool?".
  // The summary collects the title, the description and the content, one per line.
  struct Case {
    std::string tool_call;
    std::string title;
    std::string summary;
  } cases[] = {
      {R"({"toolCallId":"c-0000000001","kind":"fetch","title":"Get docs"})", "Allow this web request?", "Get docs"},
      {R"({"kind":"move","title":"Move a"})", "Allow this file change?", "Move a"},
      {R"({"kind":"delete"})", "Allow this file change?", ""},
      {R"({"kind":"execute","title":"ls","rawInput":{"description":"List files"}})", "Allow this command?",
       "ls\nList files"},
      {R"({"kind":"read","title":"Read a"})", "Allow this tool?", "Read a"},
      {R"({"title":"Edit","kind":"edit","content":[{"type":"diff","path":"/p/a.txt"},{"type":"diff","path":"/p/a.txt"},)"
       R"({"type":"content","content":{"type":"text","text":"note"}},{"type":"diff"},{"type":"content","content":{"type":"text","text":"Edit"}}]})",
       "Allow this file change?", "Edit\n/p/a.txt\nnote\nEdit"},
      {R"({"title":"Same","rawInput":{"description":"Same"}})", "Allow this tool?", "Same"},
      {R"({"kind":7,"title":["x"]})", "Allow this tool?", ""},
  };
  // In the row with diffs the lines found are Edit, /p/a.txt, /p/a.txt, note and Edit. A line
  // equal to the one just before it is dropped, a diff without a path adds nothing, and the last
  // Edit stays because another line stands between: "Edit\n/p/a.txt\nnote\nEdit".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool_call);
    auto f = running_turn(Provider::Cursor);
    std::optional<protocol::UserRequest> request =
        shown(f->feed(agent_request(R"("p-1")", "session/request_permission", permission(k_options, c.tool_call))));
    ASSERT_TRUE(request);
    // The agent's string id keeps its quotes, so the request's key can be put back into the reply
    // as it is.
    EXPECT_EQ(request->id, R"("p-1")");
    EXPECT_EQ(request->title, c.title);
    EXPECT_EQ(request->summary, c.summary);
    // The whole tool call is shown, laid out for reading, so fields that the summary leaves out
    // can still be seen.
    EXPECT_EQ(request->detail, json::dump(parse(c.tool_call), json::Style::Pretty));
    EXPECT_TRUE(request->questions.empty());
  }

  // Without a tool call the detail says so; a huge one is cut to the bound.
  auto f = running_turn(Provider::Cursor);
  std::optional<protocol::UserRequest> bare = shown(f->feed(agent_request("4", "session/request_permission",
                                                                          R"({"options":)" + std::string(k_options) + "}")));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->detail, "null");
  // The title alone is longer than the limit, so the pretty-printed call is certain to need
  // cutting.
  std::string big = R"({"title":")" + std::string(70000, 'x') + R"("})";
  std::optional<protocol::UserRequest> huge =
      shown(f->feed(agent_request("6", "session/request_permission", permission(k_options, big))));
  ASSERT_TRUE(huge);
  // The size is exactly the limit with the notice included, so room for the notice has to be taken
  // from the text and not added on top.
  EXPECT_EQ(huge->detail.size(), protocol::k_activity_text_limit);
  EXPECT_TRUE(huge->detail.ends_with(protocol::k_truncation_notice));
}

TEST(AcpRequestsTest, SessionApprovalsAndRulesDependOnTheAgent) {
  // 600 characters, so that the 512 kept by the driver can be told from the full message. The
  // warning's title stands in front and is not counted: the text ends in "Careful. " and 512 times
  // w.
  std::string warning_message(600, 'w');
  std::string antigravity_options =
      R"([{"optionId":"once","kind":"allow_once"},{"optionId":"always","kind":"allow_always","_meta":{"agy.security.warning":)"
      R"({"title":"Careful.","message":")" + warning_message + R"("}}},{"optionId":"no","kind":"reject_once"}])";
  // Differs from the standard options only in the id of the allow-always option. That id is what
  // earns Grok Build a session approval; with "always" it gets none.
  const std::string grok_options =
      R"([{"optionId":"once","kind":"allow_once"},{"optionId":"allow-edits-session","kind":"allow_always"},{"optionId":"no","kind":"reject_once"}])";
  // The text is compared word for word, because it is where the user learns that the rule outlives
  // this chat and this project.
  const std::string cursor_rule_detail =
      "Allows this and matching later requests without asking. Cursor keeps the rule in its permanent allowlist, which "
      "also applies to later sessions and other projects.";
  // The session field holds the explanation shown with the approval, and no value means that
  // session approval is not offered. Only Cursor turns an allow-always option into a rule, and
  // only if its option id is a string: with the number 7 there would be nothing to send back.
  struct Case {
    Provider provider;
    std::string options;
    std::optional<std::string> session;
    std::size_t rules;
    bool deny_stops_turn;
    const char* why;
  } cases[] = {
      {Provider::Cursor, std::string(k_options), std::nullopt, 1, false, "Cursor offers its allowlist"},
      {Provider::Cursor, R"([{"optionId":"once","kind":"allow_once"},{"optionId":7,"kind":"allow_always"}])", std::nullopt,
       0, false, "no rule without an option id"},
      {Provider::Cursor, R"([{"optionId":"once","kind":"allow_once"},{"optionId":"no","kind":"reject_once"}])",
       std::nullopt, 0, false, "no rule without an allow-always option"},
      {Provider::Omp, std::string(k_options),
       "Allow for session lets omp run this tool again in this chat without asking, for any input, until its process "
       "restarts.",
       0, false, "omp's session approval"},
      {Provider::Antigravity, antigravity_options,
       "Allow for session lets Antigravity repeat this exact request in this chat without asking. Careful. " +
           std::string(512, 'w'),
       0, false, "Antigravity's, with its warning cut to 512 characters"},
      {Provider::Grok, std::string(k_options), std::nullopt, 0, true, "Grok Build: a denial stops the turn"},
      {Provider::Grok, grok_options,
       "Allow file edits in this project without asking for the rest of this Grok session.", 0, true,
       "Grok Build's session option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto f = running_turn(c.provider);
    std::optional<protocol::UserRequest> request =
        shown(f->feed(agent_request("3", "session/request_permission", permission(c.options))));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->session_approval, c.session);
    // A fatal check, because the next step reads element 0.
    ASSERT_EQ(request->rules.size(), c.rules);
    if (c.rules == 1) {
      EXPECT_EQ(request->rules[0], (protocol::ApprovalRule{"Save to Cursor's allowlist", cursor_rule_detail}));
    }
    // Only Grok Build's rows expect true, so the user can be told before denying that the whole
    // turn will stop.
    EXPECT_EQ(request->deny_stops_turn, c.deny_stops_turn);
  }
}

TEST(AcpRequestsTest, OtherPermissionsBecomeOneQuestionWithoutLastingChoices) {
  auto f = running_turn(Provider::Cursor, Mode::Plan);
  // Two allow-once options make this a question. "Always tabs" and "Never" would last beyond this
  // request and are left out, while "Ask later" has no kind and stays, which leaves three of the
  // five.
  std::string options =
      R"([{"optionId":"a","name":"Use tabs","kind":"allow_once"},{"optionId":"b","name":"Use spaces","kind":"allow_once"},)"
      R"({"optionId":"c","name":"Always tabs","kind":"allow_always"},{"optionId":"d","name":"Never","kind":"reject_always"},)"
      R"({"optionId":"e","name":"Ask later"}])";
  // The tool call's title becomes the text of the question, and the id beginning with
  // "interaction_" would by itself be enough to make it one.
  Effects effects = f->feed(agent_request(
      "11", "session/request_permission", permission(options, R"({"toolCallId":"interaction_42","title":"Indent?"})")));
  std::optional<protocol::UserRequest> request = shown(effects);
  ASSERT_TRUE(request) << "plan mode does not decide questions";
  EXPECT_EQ(request->title, "Cursor needs your answer");
  EXPECT_TRUE(request->detail.empty());
  EXPECT_TRUE(request->summary.empty());
  // Neither a session approval nor a rule may come back in by another way, although an
  // allow-always option is among those the agent sent.
  EXPECT_FALSE(request->session_approval);
  EXPECT_TRUE(request->rules.empty());
  ASSERT_EQ(request->questions.size(), 1u);
  const protocol::Question& question = request->questions[0];
  // The agent gave no id for a question, so the driver uses a fixed one; answers have to be given
  // under "choice".
  EXPECT_EQ(question.id, "choice");
  EXPECT_EQ(question.text, "Indent?");
  // The reply can only name one of the agent's options, so free text would have no place in it.
  EXPECT_TRUE(question.choices_only);
  EXPECT_FALSE(question.multi_select);
  EXPECT_EQ(question.options, (std::vector<protocol::QuestionOption>{{"Use tabs", ""}, {"Use spaces", ""}, {"Ask later", ""}}));

  // Only lasting choices: nothing to offer.
  for (Provider provider : {Provider::Cursor, Provider::Omp}) {
    // With the lasting options left out the question would be empty, so the request is cancelled
    // and the status explains why. Two agents are tried because the status includes the agent's
    // name.
    auto g = running_turn(provider);
    EXPECT_EQ(kinds(g->feed(agent_request(
                  "12", "session/request_permission",
                  permission(R"([{"optionId":"c","kind":"allow_always"},{"optionId":"d","kind":"reject_always"}])")))),
              (std::vector<std::string>{answer("12", R"({"outcome":{"outcome":"cancelled"}})"),
                                        "status:Declined a " + std::string(protocol::display_name(provider)) +
                                            " request whose only choices would save a lasting rule"}));
  }
}

TEST(AcpRequestsTest, CursorAndGrokQuestionsAreShownAsQuestions) {
  auto cursor = running_turn(Provider::Cursor);
  // The third question and the option 5 are malformed on purpose. They must not make the driver
  // drop the request or the well-formed questions next to them.
  std::optional<protocol::UserRequest> asked = shown(cursor->feed(agent_request(
      "20", "cursor/ask_question",
      R"({"title":"Setup","questions":[{"id":"q1","prompt":"Language?","options":[{"id":"c","label":"C"},{"id":"r","label":"Rust"}]},)"
      R"({"id":"q2","prompt":"Extras?","allowMultiple":true,"options":[{"id":"t","label":"Tests"},5]},{"prompt":7,"allowMultiple":"yes"}]})")));
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->id, "20");
  EXPECT_EQ(asked->title, "Cursor needs your answer");
  // Broken entries are kept as well, so the number of questions shown equals the number the agent
  // asked.
  ASSERT_EQ(asked->questions.size(), 3u);
  // The title of the whole request, "Setup", is repeated as the heading of each question. The last
  // two values are multi-select and choices-only.
  EXPECT_EQ(asked->questions[0], (protocol::Question{"q1", "Language?", {{"C", ""}, {"Rust", ""}}, false, "Setup", false, true}));
  // The option that is no object becomes one with an empty label, so the options after it would
  // keep their positions.
  EXPECT_EQ(asked->questions[1], (protocol::Question{"q2", "Extras?", {{"Tests", ""}, {"", ""}}, false, "Setup", true, true}));
  // A prompt that is no string gives an empty text, and "yes" is no boolean, so the question
  // allows a single choice.
  EXPECT_EQ(asked->questions[2], (protocol::Question{"", "", {}, false, "Setup", false, true}));

  auto grok = running_turn(Provider::Grok);
  // The same question with and without the inner "params" object; both must be read alike.
  for (std::string params :
       {R"({"params":{"questions":[{"question":"Which db?","header":"Storage","multiSelect":true,"options":[{"label":"SQLite","description":"file"},"Postgres"]}]}})",
        R"({"questions":[{"question":"Which db?","header":"Storage","multiSelect":true,"options":[{"label":"SQLite","description":"file"},"Postgres"]}]})"}) {
    SCOPED_TRACE(params);
    // Both rounds use id "g" on one driver, so the second request has to be shown even though the
    // first was never answered.
    std::optional<protocol::UserRequest> request =
        shown(grok->feed(agent_request(R"("g")", "example.test/ask_user_question", params)));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->title, "Grok Build needs your answer");
    ASSERT_EQ(request->questions.size(), 1u);
    // Grok Build's question has no id, so its text is used for that too. A plain string such as
    // "Postgres" becomes a label without a description. Choices-only is false, which lets the user
    // answer in their own words.
    EXPECT_EQ(request->questions[0],
              (protocol::Question{"Which db?", "Which db?", {{"SQLite", "file"}, {"Postgres", ""}}, false, "Storage", true, false}));
  }

  // No question: nothing to show.
  EXPECT_EQ(kinds(cursor->feed(agent_request("21", "cursor/ask_question", R"({"questions":{}})"))),
            std::vector<std::string>{answer("21", R"({"outcome":{"outcome":"skipped","reason":"User skipped"}})")});
  // An empty list, and for Cursor above a value that is no list, count as no question. The agent
  // gets the same answer as when no turn takes its request.
  EXPECT_EQ(kinds(grok->feed(agent_request("22", "_example.test/ask_user_question", R"({"params":{"questions":[]}})"))),
            std::vector<std::string>{answer("22", R"({"outcome":"cancelled"})")});
}

TEST(AcpRequestsTest, PlansAreShownInTheTranscript) {
  // The text's id is "plan-" and the tool call id, or just "plan-" without one. A plan of nothing
  // but white space gives way to the overview, while a real plan keeps its leading spaces. With
  // neither, the text is empty.
  struct Case {
    std::string params;
    std::string id;
    std::string text;
  } cases[] = {
      {R"({"toolCallId":"t1","plan":"  1. Do it","overview":"Short"})", "plan-t1", "  1. Do it"},
      {R"({"toolCallId":"t1","overview":"Short"})", "plan-t1", "Short"},
      {R"({"plan":" \n ","overview":"Short"})", "plan-", "Short"},
      {R"({"plan":"\t"})", "plan-", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    // Runs in plan mode, where the plan is accepted at once: the reply follows the text and nobody
    // is asked.
    auto f = running_turn(Provider::Cursor, Mode::Plan);
    Effects effects = f->feed(agent_request("30", "cursor/create_plan", c.params));
    // The text comes before the answer, so the plan is in the transcript before the agent hears
    // back and can go on.
    EXPECT_EQ(kinds(effects), (std::vector<std::string>{"text", answer("30", R"({"outcome":{"outcome":"accepted"}})")}));
    EXPECT_EQ(events<event::Text>(effects), (std::vector<event::Text>{{c.id, c.text, false}}));
    EXPECT_FALSE(shown(effects));
  }

  // Grok Build's plan in plan mode is only shown; otherwise the user decides.
  auto planning = running_turn(Provider::Grok, Mode::Plan);
  const std::string plan = R"({"toolCallId":"t9","planContent":"Step one"})";
  // The agent is told "abandoned" even though the plan was shown, because in plan mode it must not
  // start the work. The feedback differs from the one for a plan the user did not approve.
  EXPECT_EQ(kinds(planning->feed(agent_request("31", "example.test/exit_plan_mode", plan))),
            (std::vector<std::string>{
                "text", answer("31", R"({"outcome":"abandoned","feedback":"Tavrolith shows this plan to the user. Do not implement it; wait for their next message."})")}));
  auto working = running_turn(Provider::Grok);
  Effects asked = working->feed(agent_request("31", "example.test/exit_plan_mode", plan));
  // There is no write among the effects, so the agent stays blocked until the user answers.
  EXPECT_EQ(kinds(asked), (std::vector<std::string>{"text", "request"}));
  // Here too the plan goes into the transcript, so it can still be read there once the request is
  // resolved.
  EXPECT_EQ(events<event::Text>(asked), (std::vector<event::Text>{{"plan-t9", "Step one", false}}));
  std::optional<protocol::UserRequest> request = shown(asked);
  ASSERT_TRUE(request);
  // The whole request is compared, which also proves that this one offers neither a session
  // approval nor rules: starting on a plan is a decision for this plan only.
  EXPECT_EQ(*request, (protocol::UserRequest{"31", "Start on this plan?", "Step one", {},
                                             "Grok Build made a plan and asks to start working on it.", std::nullopt,
                                             false, {}}));
}

}  // namespace
}  // namespace engine::test

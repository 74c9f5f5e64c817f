// The user's answers to an ACP agent's requests through the driver: the
// checks that refuse an answer and leave the request waiting, the result
// each kind of request gets, saved Cursor rules, and every waiting request
// answered exactly once, also when the agent withdraws it or the turn ends.
#include <gtest/gtest.h>

#include "providers/acp/acp_support.h"

namespace engine::test {
namespace {

using protocol::Mode;
using protocol::Permission;
using protocol::Provider;
namespace event = protocol::event;
using Answers = providers::Answers;

// Drives the ACP driver in process: running_turn opens a session with a prompt in flight,
// agent_request lines put requests to the user, and respond, approval_rule or stop settles them.
// The resulting effects are turned into strings by kinds and compared in order, mostly with the
// list that resolved() builds. A request is addressed by the JSON text of its id, so the number 5
// is "5" while the string is "\"5\"", quotes included. After a tool approval, reported_state shows
// what the driver remembers about the call.
std::string permission_request(std::string_view options = k_options, std::string_view call_id = "call-000000001") {
  return R"({"sessionId":"s1","options":)" + std::string(options) + R"(,"toolCall":{"toolCallId":")" +
         std::string(call_id) + R"(","title":"Run ls","kind":"execute"}})";
}

// An accepted answer gives an empty string, so comparing with an expected refusal also fails when
// the answer went through.
std::string refusal(const Result<Effects>& answered) { return answered ? std::string() : answered.error().message; }

// Sends an update in which the agent claims that the call completed, then returns the state that
// the driver reports for it. A denied or interrupted call must keep its own state against that
// claim. The update changes the driver, so this belongs after the other checks of a case.
protocol::ActivityState reported_state(AcpFixture& f, std::string_view call_id) {
  Effects later = f.feed(R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s1","update":)"
                         R"({"sessionUpdate":"tool_call_update","toolCallId":")" +
                         std::string(call_id) + R"(","status":"completed"}}})");
  std::vector<event::Activity> activities = events<event::Activity>(later);
  // An ASSERT can't be used in a function that returns a value, so the next line guards the empty
  // list itself and falls back to Unknown.
  EXPECT_EQ(activities.size(), 1u);
  return activities.empty() ? protocol::ActivityState::Unknown : activities[0].activity.state;
}

TEST(AcpAnswersTest, ToolApprovalsAnswerTheOptionOfTheDecision) {
  // These ids don't match the ones in k_options, so a driver that looked for fixed ids such as
  // "once" or "no" would fail. The right option can only be found by its kind.
  const std::string odd_ids =
      R"([{"optionId":"yes-1","kind":"allow_once"},{"optionId":"always-1","kind":"allow_always"},{"optionId":"no-1","kind":"reject_once"}])";
  const std::string grok_session =
      R"([{"optionId":"once","kind":"allow_once"},{"optionId":"allow-edits-session","kind":"allow_always"},{"optionId":"no","kind":"reject_once"}])";
  const std::string without_always = R"([{"optionId":"once","kind":"allow_once"},{"optionId":"no","kind":"reject_once"}])";
  struct Case {
    Provider provider;
    std::string options;
    bool allow;
    bool session;
    std::string result;
    protocol::ActivityState state;
    const char* why;
  } cases[] = {
      {Provider::Cursor, std::string(k_options), true, false, R"({"outcome":{"outcome":"selected","optionId":"once"}})",
       protocol::ActivityState::Completed, "allowed once"},
      {Provider::Cursor, odd_ids, false, false, R"({"outcome":{"outcome":"selected","optionId":"no-1"}})",
       protocol::ActivityState::Failed, "denied: the reject option, and the tool fails"},
      {Provider::Omp, std::string(k_options), true, true, R"({"outcome":{"outcome":"selected","optionId":"always"}})",
       protocol::ActivityState::Completed, "omp for the session: its allow-always option"},
      {Provider::Antigravity, odd_ids, true, true, R"({"outcome":{"outcome":"selected","optionId":"always-1"}})",
       protocol::ActivityState::Completed, "Antigravity for the session"},
      {Provider::Grok, grok_session, true, true,
       R"({"outcome":{"outcome":"selected","optionId":"allow-edits-session"}})", protocol::ActivityState::Completed,
       "Grok Build for the session"},
      {Provider::Grok, std::string(k_options), false, false, R"({"outcome":{"outcome":"selected","optionId":"no"}})",
       protocol::ActivityState::Failed, "Grok Build denied"},
      {Provider::Cursor, without_always, true, false, R"({"outcome":{"outcome":"selected","optionId":"once"}})",
       protocol::ActivityState::Completed, "no lasting option needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new driver for each case keeps the reused request id "5" and call id from meeting an
    // earlier answer.
    auto f = running_turn(c.provider);
    // The request must be shown to the user before it can be answered. A missing one stops the
    // test here, as an answer to it would prove nothing.
    ASSERT_TRUE(shown(f->feed(agent_request("5", "session/request_permission", permission_request(c.options)))));
    Result<Effects> answered = f->driver->respond("5", c.allow, c.session, {});
    ASSERT_TRUE(answered) << refusal(answered);
    std::vector<std::string> expected = resolved("5", c.result);
    // A denial has a fourth effect after the usual three: the activity that marks the tool call as
    // failed. An approval must not have it.
    if (!c.allow)
      expected.push_back("activity");
    EXPECT_EQ(kinds(*answered), expected);
    EXPECT_EQ(events<event::RequestResolved>(*answered)[0].id, "5");
    // The agent claims completion in every case, yet the denied ones must still read Failed.
    EXPECT_EQ(reported_state(*f, "call-000000001"), c.state);
  }

  // A Grok Build session approval is always its own option id, whatever the
  // agent's ids; omp's without an allow-always option is cancelled.
  auto grok = running_turn(Provider::Grok);
  // The session option is listed here as `reject_always`, which shows that Grok Build's choice
  // goes by the id and ignores the kind.
  grok->feed(agent_request("6", "session/request_permission",
                           permission_request(R"([{"optionId":"y","kind":"allow_once"},{"optionId":"allow-edits-session","kind":"reject_always"}])")));
  EXPECT_EQ(kinds(MUST(grok->driver->respond("6", true, true, {}))),
            resolved("6", R"({"outcome":{"outcome":"selected","optionId":"allow-edits-session"}})"));
  auto omp = running_turn(Provider::Omp);
  // The same options as for Grok Build give the opposite outcome: omp looks for the kind
  // `allow_always`, finds none and cancels, and never falls back to the single approval "y".
  omp->feed(agent_request("6", "session/request_permission",
                          permission_request(R"([{"optionId":"y","kind":"allow_once"},{"optionId":"allow-edits-session","kind":"reject_always"}])")));
  EXPECT_EQ(kinds(MUST(omp->driver->respond("6", true, true, {}))), resolved("6", R"({"outcome":{"outcome":"cancelled"}})"));
}

TEST(AcpAnswersTest, ADeniedToolCallEndsFailedWhenTheAgentSaysNoMore) {
  // The driver can learn of the call from an earlier update or from the permission request alone.
  // Id, title and state have to come out the same both ways.
  for (bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "the agent reported the call" : "only the request named it");
    auto f = running_turn(Provider::Cursor);
    if (reported)
      f->feed(R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s1","update":)"
              R"({"sessionUpdate":"tool_call","toolCallId":"call-000000001","title":"Run ls","kind":"execute","status":"in_progress"}}})");
    // The default call id equals the one in the update above, which ties the request to the call
    // already reported.
    f->feed(agent_request("5", "session/request_permission", permission_request()));
    std::vector<event::Activity> refused = events<event::Activity>(MUST(f->driver->respond("5", false, false, {})));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].activity.id, "call-000000001");
    EXPECT_EQ(refused[0].activity.title, "Run ls");
    EXPECT_EQ(refused[0].activity.state, protocol::ActivityState::Failed);
    // Id 3 is the prompt that running_turn left unanswered, so this result ends the turn.
    Effects ended = f->feed(R"({"jsonrpc":"2.0","id":3,"result":{"stopReason":"end_turn"}})");
    EXPECT_TRUE(events<event::Activity>(ended).empty()) << "a failed call is not reopened at the turn's end";
    ASSERT_TRUE(done(ended));
  }
}

TEST(AcpAnswersTest, RefusedAnswersLeaveTheRequestWaiting) {
  auto f = running_turn(Provider::Cursor);
  // This request offers no lasting option, which is why a session answer is refused below, whether
  // it allows or denies.
  f->feed(agent_request("5", "session/request_permission",
                        permission_request(R"([{"optionId":"once","kind":"allow_once"},{"optionId":"no","kind":"reject_once"}])")));
  // The options test what counts as a choice. B carries an unknown member and can still be picked,
  // while C has a number for its id and is refused as if it weren't listed.
  f->feed(agent_request("6", "cursor/ask_question",
                        R"({"questions":[{"id":"q","prompt":"Pick","options":[{"id":"a","label":"A"},{"id":"b","label":"B","x":1},{"id":5,"label":"C"}]}]})"));
  // The id "\"5\"" is a string and doesn't reach the waiting number 5, so it fares like "9", which
  // was never asked. For the single-choice question, two labels and a blank one both count as no
  // answer, while "D" is an answer that isn't on the list.
  struct Case {
    std::string id;
    bool allow;
    bool session;
    Answers answers;
    std::string refusal;
  } cases[] = {
      {"9", true, false, {}, "This request has already been resolved"},
      {"\"5\"", true, false, {}, "This request has already been resolved"},
      {"5", true, true, {}, "This request does not support a session approval."},
      {"5", false, true, {}, "This request does not support a session approval."},
      {"6", true, false, {}, "Answer each question before submitting."},
      {"6", true, false, {{"q", {"A", "B"}}}, "Answer each question before submitting."},
      {"6", true, false, {{"q", {"  "}}}, "Answer each question before submitting."},
      {"6", true, false, {{"q", {"D"}}}, "Choose one of the listed options."},
      {"6", true, false, {{"q", {"C"}}}, "Choose one of the listed options."},
  };
  // All cases run against the same driver, so a refusal that dropped or altered a request would
  // show up in a later case or in the real answers below.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal + " for " + c.id);
    EXPECT_EQ(refusal(f->driver->respond(c.id, c.allow, c.session, c.answers)), c.refusal);
  }
  // Both still wait: each is answered once, and never again.
  EXPECT_EQ(kinds(MUST(f->driver->respond("6", true, false, {{"q", {"B"}}}))),
            resolved("6", R"({"outcome":{"outcome":"answered","answers":[{"questionId":"q","selectedOptionIds":["b"]}]}})"));
  // The denial succeeds after two refused attempts on the same request, and it brings the failed
  // activity with it.
  std::vector<std::string> denied = resolved("5", R"({"outcome":{"outcome":"selected","optionId":"no"}})");
  denied.push_back("activity");
  EXPECT_EQ(kinds(MUST(f->driver->respond("5", false, false, {}))), denied);
  // Question and permission alike are gone after one answer, even when the new answer would have
  // been valid.
  for (std::string id : {"5", "6"})
    EXPECT_EQ(refusal(f->driver->respond(id, true, false, {{"q", {"B"}}})), "This request has already been resolved");
}

TEST(AcpAnswersTest, QuestionAnswersGoBackInEachAgentsForm) {
  // The answers are given by the labels that the user sees, and `result` is what the agent must
  // receive. In the Cursor case the labels "Docs", "Tests" become the ids "d", "t". For Grok Build
  // "SQLite" is listed and stays, "DuckDB" and "Redis" each become "Other", and the single note
  // keeps the last one, "Redis". A permission question is answered under the key "choice"; two
  // options there are named "Tabs", and the first, "a", wins.
  struct Case {
    Provider provider;
    std::string method;
    std::string params;
    bool allow;
    Answers answers;
    std::string result;
    const char* why;
  } cases[] = {
      {Provider::Cursor, "session/request_permission",
       permission_request(R"([{"optionId":"a","name":"Tabs","kind":"allow_once"},{"optionId":"b","name":"Spaces","kind":"allow_once"},{"optionId":"c","name":"Tabs","kind":"allow_always"}])"),
       true, {{"choice", {"Tabs"}}}, R"({"outcome":{"outcome":"selected","optionId":"a"}})",
       "a question-style permission: the option by its name"},
      {Provider::Cursor, "session/request_permission",
       permission_request(R"([{"optionId":"a","name":"Tabs","kind":"allow_once"},{"optionId":"b","name":"Spaces","kind":"allow_once"}])"),
       false, {}, R"({"outcome":{"outcome":"cancelled"}})", "a question-style permission denied"},
      {Provider::Cursor, "cursor/ask_question",
       R"({"questions":[{"id":"q1","options":[{"id":"c","label":"C"},{"id":"r","label":"Rust"}]},)"
       R"({"id":"q2","allowMultiple":true,"options":[{"id":"t","label":"Tests"},{"id":"d","label":"Docs"}]}]})",
       true, {{"q1", {"Rust"}}, {"q2", {"Docs", "Tests"}}},
       R"({"outcome":{"outcome":"answered","answers":[{"questionId":"q1","selectedOptionIds":["r"]},{"questionId":"q2","selectedOptionIds":["d","t"]}]}})",
       "Cursor: option ids in answer order"},
      {Provider::Cursor, "cursor/ask_question", R"({"questions":[{"id":"q1","options":[{"id":"c","label":"C"}]}]})", false,
       {}, R"({"outcome":{"outcome":"skipped","reason":"User skipped"}})", "Cursor skipped"},
      {Provider::Grok, "example.test/ask_user_question",
       R"({"questions":[{"question":"Which db?","multiSelect":true,"options":["SQLite","Postgres"]},{"question":"Name?"}]})",
       true, {{"Which db?", {"SQLite", "DuckDB", "Redis"}}, {"Name?", {"tavro"}}},
       R"({"outcome":"accepted","answers":{"Which db?":["SQLite","Other","Other"],"Name?":["Other"]},)"
       R"("annotations":{"Which db?":{"notes":"Redis"},"Name?":{"notes":"tavro"}}})",
       "Grok Build: free answers become Other with a note"},
      {Provider::Grok, "example.test/ask_user_question", R"({"questions":[{"question":"A?","options":["x"]}]})", true,
       {{"A?", {"x"}}}, R"({"outcome":"accepted","answers":{"A?":["x"]},"annotations":{}})", "no notes: still there"},
      {Provider::Grok, "example.test/ask_user_question", R"({"questions":[{"question":"A?"}]})", false, {},
       R"({"outcome":"cancelled"})", "Grok Build declined"},
      {Provider::Grok, "example.test/exit_plan_mode", R"({"planContent":"Plan"})", true, {}, R"({"outcome":"approved"})",
       "a plan approved"},
      {Provider::Grok, "example.test/exit_plan_mode", R"({"planContent":"Plan"})", false, {},
       R"({"outcome":"abandoned","feedback":"The user did not approve the plan. Do not implement it; wait for their next message."})",
       "a plan refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto f = running_turn(c.provider);
    // The id is a JSON string, so its quotes are part of the text both in the request and in the
    // key given to respond.
    ASSERT_TRUE(shown(f->feed(agent_request(R"("r")", c.method, c.params))));
    Result<Effects> answered = f->driver->respond(R"("r")", c.allow, false, c.answers);
    ASSERT_TRUE(answered) << refusal(answered);
    // The list must be complete, so these answers add no activity, not even the denied permission
    // question. Its effect on the tool call is checked separately below.
    EXPECT_EQ(kinds(*answered), resolved(R"("r")", c.result));
  }

  // A denied question-style permission fails its tool call too.
  auto f = running_turn(Provider::Cursor);
  // A call id of its own makes sure that the state read at the end belongs to this request.
  f->feed(agent_request("1", "session/request_permission",
                        permission_request(R"([{"optionId":"a","name":"A","kind":"allow_once"},{"optionId":"b","name":"B","kind":"allow_once"}])",
                                   "call-000000009")));
  MUST(f->driver->respond("1", false, false, {}));
  // The denial itself reported no activity, so only this later update reveals that the driver
  // marked the call as failed.
  EXPECT_EQ(reported_state(*f, "call-000000009"), protocol::ActivityState::Failed);
}

TEST(AcpAnswersTest, ASavedCursorRuleAnswersTheAllowAlwaysOption) {
  auto f = running_turn(Provider::Cursor);
  // Three waiting requests differ in what a rule could apply to: one has an allow-always option,
  // one lacks it, and one is a question and no permission.
  f->feed(agent_request("5", "session/request_permission", permission_request()));
  f->feed(agent_request("6", "session/request_permission",
                        permission_request(R"([{"optionId":"once","kind":"allow_once"},{"optionId":"no","kind":"reject_once"}])")));
  f->feed(agent_request("7", "cursor/ask_question", R"({"questions":[{"id":"q","options":[{"id":"a","label":"A"}]}]})"));
  // Request 5 accepts rule 0 further down, so this refusal is about the index alone, and it must
  // leave the request waiting.
  EXPECT_EQ(refusal(f->driver->approval_rule("5", 1)), "This permission rule is not available.");
  EXPECT_EQ(refusal(f->driver->approval_rule("6", 0)), "This permission rule is not available.");
  EXPECT_EQ(refusal(f->driver->approval_rule("7", 0)), "This permission rule is not available.");
  EXPECT_EQ(refusal(f->driver->approval_rule("8", 0)), "This request has already been resolved");
  // Saving the rule also answers the request, with the option whose kind is `allow_always`.
  EXPECT_EQ(kinds(MUST(f->driver->approval_rule("5", 0))),
            resolved("5", R"({"outcome":{"outcome":"selected","optionId":"always"}})"));
  EXPECT_EQ(refusal(f->driver->approval_rule("5", 0)), "This request has already been resolved");
  // Both ways of answering share the same waiting list, so a request settled through a rule is
  // closed to respond too.
  EXPECT_EQ(refusal(f->driver->respond("5", true, false, {})), "This request has already been resolved");
}

TEST(AcpAnswersTest, WaitingRequestsAreAnsweredWhenTheTurnStopsOrEnds) {
  // One request of each kind, with number and string ids mixed. They are fed in an order that
  // differs from the order of the answers, so that the sorting by key shows.
  auto requests = [](AcpFixture& f) {
    f.feed(agent_request("7", "session/request_permission", permission_request(k_options, "call-000000007")));
    f.feed(agent_request("12", "elicitation/create",
                         R"({"message":"Name?","requestedSchema":{"properties":{"n":{"type":"string"}}}})"));
    f.feed(agent_request(R"("c")", "cursor/ask_question", R"({"questions":[{"id":"q","options":[]}]})"));
    f.feed(agent_request(R"("x")", "example.test/exit_plan_mode", R"({"planContent":"P"})"));
    f.feed(agent_request(R"("y")", "example.test/ask_user_question", R"({"questions":[{"question":"Q?"}]})"));
  };
  // Keys in byte order: "\"c\"", "\"x\"", "\"y\"", "12", "7".
  const std::vector<std::string> answered = {
      R"(write:{"jsonrpc":"2.0","id":"c","result":{"outcome":{"outcome":"skipped","reason":"User skipped"}}})",
      "request_resolved",
      R"(write:{"jsonrpc":"2.0","id":"x","result":{"outcome":"abandoned","feedback":"The user did not approve the plan. Do not implement it; wait for their next message."}})",
      "request_resolved",
      R"(write:{"jsonrpc":"2.0","id":"y","result":{"outcome":"cancelled"}})",
      "request_resolved",
      R"(write:{"jsonrpc":"2.0","id":12,"result":{"action":"decline"}})",
      "request_resolved",
      R"(write:{"jsonrpc":"2.0","id":7,"result":{"outcome":{"outcome":"cancelled"}}})",
      "request_resolved",
  };

  auto stopped = running_turn(Provider::Grok);
  requests(*stopped);
  std::vector<std::string> expected = answered;
  // The cancel goes out last, after every waiting request has its answer.
  expected.push_back(
      R"(write:{"jsonrpc":"2.0","method":"session/cancel","params":{"sessionId":"s1","_meta":{"cancelTrigger":"ctrl_c"}}})");
  EXPECT_EQ(kinds(stopped->driver->stop()), expected);
  // The agent's late claim of completion doesn't undo the stop.
  EXPECT_EQ(reported_state(*stopped, "call-000000007"), protocol::ActivityState::Interrupted);
  EXPECT_EQ(refusal(stopped->driver->respond("7", true, false, {})), "This request has already been resolved");

  auto ended = running_turn(Provider::Grok);
  requests(*ended);
  // The turn ends normally this time, through the result for prompt id 3, and the requests must
  // still get the same answers.
  Effects effects = ended->feed(R"({"jsonrpc":"2.0","id":3,"result":{"stopReason":"end_turn"}})");
  std::vector<std::string> got = kinds(effects);
  // Ten strings for the five requests plus at least the final "done". The check has to stop the
  // test, because the range taken next would run past a shorter list.
  ASSERT_GE(got.size(), answered.size() + 1);
  // Only the beginning and the last effect are fixed, so other effects may stand between the
  // answers and the end.
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(answered.size())), answered);
  EXPECT_EQ(got.back(), "done") << "every request is answered before the turn's end";
}

TEST(AcpAnswersTest, AWithdrawnRequestIsResolvedAndCannotBeAnswered) {
  auto f = running_turn(Provider::Cursor);
  f->feed(agent_request("7", "session/request_permission", permission_request()));
  // The string "7" is a separate request from the number 7 and must not replace it, even though
  // both name the same tool call.
  f->feed(agent_request(R"("7")", "session/request_permission", permission_request()));
  // No request has the id 8, so the notification must pass without any effect or error.
  EXPECT_TRUE(f->feed(R"({"jsonrpc":"2.0","method":"$/cancel_request","params":{"requestId":8}})").empty());
  Effects withdrawn = f->feed(R"({"jsonrpc":"2.0","method":"$/cancel_request","params":{"requestId":"7"}})");
  // An answer would start with a write. Here there is none, since the agent took the request back
  // and expects no result.
  EXPECT_EQ(kinds(withdrawn), (std::vector<std::string>{"request_resolved", "status:Working"}));
  EXPECT_EQ(events<event::RequestResolved>(withdrawn)[0].id, R"("7")");
  EXPECT_EQ(refusal(f->driver->respond(R"("7")", true, false, {})), "This request has already been resolved");
  // Three effects are a full answer: the write, the resolved request and the working state.
  EXPECT_TRUE(MUST(f->driver->respond("7", true, false, {})).size() == 3) << "the number id still waits";
}

}  // namespace
}  // namespace engine::test

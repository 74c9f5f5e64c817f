// Claude Code's permission and question requests and the answers that go
// back to it.
#include <gtest/gtest.h>

#include "providers/claude/claude_support.h"

namespace engine::test {
namespace {

using protocol::ActivityState;
using protocol::event::Request;
using protocol::event::RequestResolved;

// These tests feed control_request lines to a driver and follow each request by its id: either the
// driver answers it at once, or it goes to the user and stays pending until respond,
// approval_rule, a withdrawal or the end of the turn closes it. The checks cover both sides, the
// exact JSON written back to Claude Code and the events sent to the desktop. Nearly all tests call
// start first, because a permission request outside a running turn is answered with an error.
constexpr std::string_view k_bash_call =
    R"({"type":"assistant","message":{"id":"m1","content":[{"type":"tool_use","id":"toolu_1","name":"Bash","input":{"command":"ls","description":"List"}}]}})";

// Its tool_use_id names the call in k_bash_call. Only when that line was fed before does the
// request also move an activity; tests that leave it out see no activity event.
constexpr std::string_view k_bash_request = R"({"type":"control_request","request_id":"r1","request":{
    "subtype":"can_use_tool","tool_name":"Bash","input":{"command":"ls","description":"List"},"tool_use_id":"toolu_1",
    "permission_suggestions":[{"type":"addRules","rules":[{"toolName":"Bash","ruleContent":"ls"}],"behavior":"allow","destination":"localSettings"}]}})";

// One multi-select and one single question, as their answers are written in different forms. A
// question has no id of its own, so its text serves as the id.
constexpr std::string_view k_question_request = R"({"type":"control_request","request_id":"q1","request":{
    "subtype":"can_use_tool","tool_name":"AskUserQuestion","input":{"questions":[
      {"question":"Pick?","header":"H","options":[{"label":"A","description":"a"}],"multiSelect":true},
      {"question":"Name?","header":"N","options":[]}]}}})";

TEST(ClaudeRequestsTest, APermissionRequestReachesTheUserAndTheAnswerGoesBack) {
  Fixture f;
  f.start();
  // The call has to come before the request, or there would be no activity to set to Waiting.
  f.feed(k_bash_call);
  Effects asked = f.feed(k_bash_request);
  // Stops the test here if an event is missing, since the lines below take the first one by index.
  ASSERT_EQ(kinds(asked), (std::vector<std::string>{"request", "activity"}));
  protocol::UserRequest request = events<Request>(asked)[0].request;
  EXPECT_EQ(request.id, "r1");
  EXPECT_EQ(request.title, "Allow Bash?");
  EXPECT_EQ(request.summary, "List\nls");
  ASSERT_TRUE(request.session_approval);
  // The proposed rules as indented JSON, each made to last for the session.
  EXPECT_EQ(*request.session_approval,
            "Allow matching calls for this session using these provider-proposed rules:\n"
            "[\n  {\n    \"type\": \"addRules\",\n    \"rules\": [\n      {\n        \"toolName\": \"Bash\",\n"
            "        \"ruleContent\": \"ls\"\n      }\n    ],\n    \"behavior\": \"allow\",\n"
            "    \"destination\": \"session\"\n  }\n]");
  // The saved rule keeps the destination Claude Code proposed, localSettings; only the session
  // approval above rewrites it to "session".
  ASSERT_EQ(request.rules.size(), 1u);
  EXPECT_EQ(request.rules[0].label, "Save permission rule \u00b7 localSettings");
  EXPECT_EQ(events<protocol::event::Activity>(asked)[0].activity.state, ActivityState::Waiting);

  // The first flag allows the call, the second extends the approval to the session.
  auto answer = f.driver->respond("r1", true, true, {});
  ASSERT_TRUE(answer);
  // One write, then the closed request, the status and the activity, which goes from Waiting back
  // to Running.
  ASSERT_EQ(kinds(*answer).size(), 4u);
  // updatedInput repeats the input of the request unchanged. The whole text is compared, so the
  // order of the members matters too.
  EXPECT_EQ(json::dump(writes(*answer)[0]),
            R"({"type":"control_response","response":{"subtype":"success","request_id":"r1","response":{"behavior":"allow",)"
            R"("updatedInput":{"command":"ls","description":"List"},"updatedPermissions":[{"type":"addRules",)"
            R"("rules":[{"toolName":"Bash","ruleContent":"ls"}],"behavior":"allow","destination":"session"}]}}})");
  EXPECT_EQ(kinds(*answer)[1], "request_resolved");
  EXPECT_EQ(kinds(*answer)[2], "status:Working");
  EXPECT_EQ(events<protocol::event::Activity>(*answer)[0].activity.state, ActivityState::Running);
  // An id can be answered once; even a denial afterwards is refused.
  EXPECT_EQ(f.driver->respond("r1", false, false, {}).error().message, "This request has already been resolved");
}

TEST(ClaudeRequestsTest, RefusedAnswersLeaveTheRequestOpen) {
  Fixture f;
  f.start();
  // This request carries no permission_suggestions, so there is nothing a session approval or a
  // saved rule could be built from.
  f.feed(R"({"type":"control_request","request_id":"r2","request":{"subtype":"can_use_tool","tool_name":"Read","input":{"file_path":"/x"}}})");
  EXPECT_EQ(f.driver->respond("r2", true, true, {}).error().message,
            "This request does not support a session approval.");
  EXPECT_EQ(f.driver->respond("r2", false, true, {}).error().message,
            "This request does not support a session approval.");
  EXPECT_EQ(f.driver->approval_rule("r2", 0).error().message, "This permission rule is not available.");
  // Three refused answers have written nothing final: the request is still the one pending, and
  // the plain denial below can close it.
  EXPECT_EQ(f.driver->pending_count(), 1u);
  auto denied = f.driver->respond("r2", false, false, {});
  ASSERT_TRUE(denied);
  EXPECT_EQ(json::dump(writes(*denied)[0]["response"]["response"]),
            R"({"behavior":"deny","message":"The user denied this action."})");
}

TEST(ClaudeRequestsTest, ASavedRuleGrantsOnlyThatSuggestion) {
  Fixture f;
  f.start();
  f.feed(k_bash_request);
  // The index picks from the suggestions of the request. Here the destination stays localSettings,
  // so the rule outlives the session, unlike the approval given through respond.
  auto granted = f.driver->approval_rule("r1", 0);
  ASSERT_TRUE(granted);
  EXPECT_EQ(json::dump(writes(*granted)[0]["response"]["response"]["updatedPermissions"]),
            R"([{"type":"addRules","rules":[{"toolName":"Bash","ruleContent":"ls"}],"behavior":"allow","destination":"localSettings"}])");
}

TEST(ClaudeRequestsTest, QuestionsAreAnsweredInTheFormClaudeTakes) {
  Fixture f;
  f.start();
  Effects asked = f.feed(k_question_request);
  // No activity event follows, because the request names no tool call.
  ASSERT_EQ(kinds(asked), (std::vector<std::string>{"request"}));
  protocol::UserRequest request = events<Request>(asked)[0].request;
  EXPECT_EQ(request.title, "Claude Code needs your answer");
  ASSERT_EQ(request.questions.size(), 2u);
  EXPECT_EQ(request.questions[0].id, "Pick?");
  EXPECT_FALSE(request.session_approval);
  EXPECT_TRUE(request.rules.empty());

  // "Name?" has no answer yet. The request must survive this refusal, since the same id is
  // answered in full next.
  EXPECT_EQ(f.driver->respond("q1", true, false, {{"Pick?", {"A"}}}).error().message,
            "Answer each question before submitting.");
  auto answered = f.driver->respond("q1", true, false, {{"Pick?", {"A"}}, {"Name?", {"Bo"}}});
  ASSERT_TRUE(answered);
  // The keys come out sorted, not in the order asked: "Name?" stands before "Pick?". The
  // multi-select answer is an array, the other a plain string.
  EXPECT_EQ(json::dump(writes(*answered)[0]["response"]["response"]["updatedInput"]["answers"]),
            R"({"Name?":"Bo","Pick?":["A"]})");
}

TEST(ClaudeRequestsTest, RequestsAnsweredAtOnce) {
  // None of these reaches the user. With running false the fixture is never started, which gives
  // the "no longer accepting" error. In Plan mode a tool request is a success response that holds
  // a denial, not an error.
  struct Case {
    protocol::Mode mode;
    bool running;
    const char* line;
    const char* written;
    std::vector<std::string> kinds_after_write;
  } cases[] = {
      {protocol::Mode::Agent, true, R"({"type":"control_request","request_id":"x","request":{"subtype":"mcp_message"}})",
       R"({"type":"control_response","response":{"subtype":"error","request_id":"x","error":"Unsupported control request"}})",
       {}},
      {protocol::Mode::Agent, false,
       R"({"type":"control_request","request_id":"x","request":{"subtype":"can_use_tool","tool_name":"Bash"}})",
       R"({"type":"control_response","response":{"subtype":"error","request_id":"x","error":"This turn is no longer accepting requests"}})",
       {}},
      {protocol::Mode::Plan, true,
       R"({"type":"control_request","request_id":"x","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{}}})",
       R"({"type":"control_response","response":{"subtype":"success","request_id":"x","response":{"behavior":"deny","message":"Plan mode cannot grant additional tool permissions. Use the available read-only tools and present your plan. The user can switch to Agent to implement it."}}})",
       {"status:Plan mode keeps editing permissions paused"}},
      {protocol::Mode::Plan, true,
       R"({"type":"control_request","request_id":"x","request":{"subtype":"can_use_tool","tool_name":"ExitPlanMode","input":{"plan":""}}})",
       R"({"type":"control_response","response":{"subtype":"success","request_id":"x","response":{"behavior":"deny","message":"Remain in Plan mode. Present your final plan in your reply and finish this turn. The user can select Agent in Tavrolith to implement it."}}})",
       {"status:Plan ready \u00b7 select Agent after this turn to implement"}},
  };
  for (const Case& c : cases) {
    Fixture f(protocol::SessionOptions{.mode = c.mode});
    if (c.running)
      f.start();
    Effects effects = f.feed(c.line);
    // Guards the erase below, which is undefined on an empty list.
    ASSERT_FALSE(effects.empty()) << c.line;
    EXPECT_EQ(json::dump(writes(effects).at(0)), c.written);
    std::vector<std::string> rest = kinds(effects);
    // The first effect is the write checked above; what remains is what the desktop sees.
    rest.erase(rest.begin());
    EXPECT_EQ(rest, c.kinds_after_write);
    // A request answered at once must not stay behind as pending.
    EXPECT_EQ(f.driver->pending_count(), 0u);
  }
}

TEST(ClaudeRequestsTest, APlanIsShownAsTextInPlanMode) {
  Fixture f(protocol::SessionOptions{.mode = protocol::Mode::Plan});
  f.start();
  Effects effects = f.feed(
      R"({"type":"control_request","request_id":"p","request":{"subtype":"can_use_tool","tool_name":"ExitPlanMode","input":{"plan":"1. Do"}}})");
  // The id is "plan-" and the request's id. With an empty plan, as in the table above, only the
  // status appears and no text.
  EXPECT_EQ(events<protocol::event::Text>(effects).at(0), (protocol::event::Text{"plan-p", "1. Do", false}));
  EXPECT_EQ(kinds(f.feed(k_question_request))[0], "request") << "questions are asked in plan mode too";
}

TEST(ClaudeRequestsTest, AnEmptyQuestionListIsAnApprovalThatCanOnlyBeDenied) {
  Fixture f;
  f.start();
  Effects asked = f.feed(
      R"({"type":"control_request","request_id":"q","request":{"subtype":"can_use_tool","tool_name":"AskUserQuestion","input":{"questions":[]}}})");
  // With no questions to show, the request takes the title of an ordinary tool approval.
  EXPECT_EQ(events<Request>(asked).at(0).request.title, "Allow AskUserQuestion?");
  // Allowing would need answers, and there are none to give, so denying is the way left to close
  // it.
  EXPECT_EQ(f.driver->respond("q", true, false, {}).error().message, "Answer each question before submitting.");
  EXPECT_TRUE(f.driver->respond("q", false, false, {}));
}

TEST(ClaudeRequestsTest, AWithdrawnRequestIsResolved) {
  Fixture f;
  f.start();
  f.feed(k_bash_call);
  f.feed(k_bash_request);
  Effects withdrawn = f.feed(R"({"type":"control_cancel_request","request_id":"r1"})");
  // No write is among the effects: a withdrawn request gets no response. The activity is there
  // because the Bash call was fed first.
  EXPECT_EQ(kinds(withdrawn), (std::vector<std::string>{"request_resolved", "activity"}));
  EXPECT_EQ(f.driver->pending_count(), 0u);
  // An unknown id is still reported as resolved, so a desktop that shows such a request can close
  // it; there is no activity to go with it.
  EXPECT_EQ(kinds(f.feed(R"({"type":"control_cancel_request","request_id":"zz"})")),
            (std::vector<std::string>{"request_resolved"}));
}

// A request left open when the turn ends is given up by Claude Code itself:
// nothing is written back, and the desktop closes it.
TEST(ClaudeRequestsTest, OpenRequestsAreDroppedUnansweredWhenTheTurnEnds) {
  Fixture f;
  f.start();
  f.feed(k_bash_request);
  f.feed(k_question_request);
  Effects end = f.feed(R"({"type":"result","subtype":"success"})");
  // Both requests are closed before "done", so the desktop does not see a finished turn with open
  // questions.
  EXPECT_EQ(kinds(end), (std::vector<std::string>{"request_resolved", "request_resolved", "done"}));
  std::vector<std::string> resolved;
  for (const RequestResolved& r : events<RequestResolved>(end))
    resolved.push_back(r.id);
  // q1 comes before r1 although r1 was opened first; code that reads these events should not rely
  // on the order of opening.
  EXPECT_EQ(resolved, (std::vector<std::string>{"q1", "r1"}));
  EXPECT_EQ(f.driver->pending_count(), 0u);
}

}  // namespace
}  // namespace engine::test

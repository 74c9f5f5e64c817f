// ACP agents asking the user, end to end through the real engine program
// with the fake ACP agent as Cursor, Grok Build and omp: permission round
// trips, session approvals and saved rules, questions, plans, decisions the
// chat's mode and permission make, answers refused, requests withdrawn, and
// a stop while a request waits.
#include <fstream>

#include <gtest/gtest.h>

#include "engine/providers/activity/acp.h"
#include "support/chat_client.h"
#include "support/effects.h"

namespace engine::test {
namespace {

using protocol::ActivityState;
using protocol::TurnStatus;
using namespace protocol::event;

// Used both for the method names the tests build and for the namespace the fake is told to use, so
// the two cannot drift apart.
const std::string k_grok = std::string(providers::activity::k_grok_namespace);

// One option for each decision. The tests tell from the id in the engine's answer ("once",
// "always" or "no") which of them it picked.
constexpr std::string_view k_options =
    R"([{"optionId":"once","name":"Allow","kind":"allow_once"},{"optionId":"always","name":"Always allow","kind":"allow_always"},)"
    R"({"optionId":"no","name":"Reject","kind":"reject_once"}])";

// Begins with a comma because it follows other members of the message. Both values are pasted in
// unescaped.
std::string options(std::string_view mode, std::string_view permission = "standard") {
  return R"(,"options":{"model":null,"effort":null,"permission":")" + std::string(permission) + R"(","mode":")" +
         std::string(mode) + R"(","tier":null,"account":null})";
}

// The fake's script for one turn: the requests it puts, what it does after.
std::string ask(std::vector<std::string> requests, std::string_view more = "") {
  std::string list;
  for (const std::string& request : requests)
    list += (list.empty() ? "" : ",") + request;
  // The extra text lands right after the list, so it must bring its own leading comma. Two
  // requests A and B with `,"withdraw":true` give ASK {"requests":[A,B],"withdraw":true}.
  return R"(ASK {"requests":[)" + list + "]" + std::string(more) + "}";
}

// Params and id are inserted as raw JSON, so a string id has to come with its quotes, as in "q-1".
// Requests without an id are numbered by the fake, from 100 upwards in the order they are listed.
std::string request(std::string_view method, std::string_view params, std::string_view id = "") {
  std::string text = R"({"method":")" + std::string(method) + R"(","params":)" + std::string(params);
  if (!id.empty())
    text += R"(,"id":)" + std::string(id);
  return text + "}";
}

// With the default call id the same tool call can be found again through last_state(); a test that
// puts two permissions at once has to give them different call ids.
std::string permission(std::string_view call_id = "call-000000001", std::string_view options = k_options) {
  return request("session/request_permission",
                 R"({"sessionId":"s-1","options":)" + std::string(options) + R"(,"toolCall":{"toolCallId":")" +
                     std::string(call_id) + R"(","title":"Edit notes.txt","kind":"edit"}})");
}

// One fake program plays all three agents; which agent a chat gets depends only on the kind passed
// to ChatClient. Tests first wait for Done and then check the fake's log, which records what the
// engine wrote.
class AcpRequestsAgentTest : public ::testing::Test {
 protected:
  std::vector<std::string> environment() const {
    return {"HOME=" + m_home.path().string(), "PATH=/usr/bin:/bin",
            std::string("TAVROLITH_CURSOR=") + TAVROLITH_FAKE_ACP, std::string("TAVROLITH_GROK=") + TAVROLITH_FAKE_ACP,
            std::string("TAVROLITH_OMP=") + TAVROLITH_FAKE_ACP, "TAVROLITH_FAKE_ACP_NAMESPACE=" + k_grok,
            "TAVROLITH_FAKE_ACP_LOG=" + (m_home.path() / "acp.log").string()};
  }

  // What the engine answered to the agent's request `id` (its "result"), or
  // null when it did not answer with a result.
  std::vector<json::Value> answers(const json::Value& id) const {
    // A reply has an id but no method, which sets it apart from the engine's own requests in the
    // same log. Ids are compared as JSON values, so 100 and "100" are different requests. The
    // vector keeps one entry per reply, so comparing it with a single value also proves that the
    // agent was answered once.
    std::vector<json::Value> found;
    std::ifstream in(m_home.path() / "acp.log");
    for (std::string line; std::getline(in, line);) {
      auto value = json::parse(line);
      if (value && value->is_object() && !value->contains("method") && value->value("id", json::Value()) == id)
        found.push_back(value->value("result", json::Value()));
    }
    return found;
  }

  // Counts instead of returning a yes or no, so that a cancel sent twice is noticed too.
  std::size_t cancels() const {
    std::size_t count = 0;
    std::ifstream in(m_home.path() / "acp.log");
    for (std::string line; std::getline(in, line);)
      count += line.find(R"("method":"session/cancel")") != std::string::npos ? 1 : 0;
    return count;
  }

  // The last event for the call wins. Unknown means that no activity with this id was shown at
  // all.
  static ActivityState last_state(const ChatClient& chat, std::string_view id) {
    ActivityState state = ActivityState::Unknown;
    for (const Activity& a : chat.all<Activity>()) {
      if (a.activity.id == id)
        state = a.activity.state;
    }
    return state;
  }

  TempFolder m_home;
};

TEST_F(AcpRequestsAgentTest, APermissionIsAllowedOrDeniedByTheUser) {
  struct Case {
    bool allow;
    std::string option;
    ActivityState state;
  } cases[] = {{true, "once", ActivityState::Completed}, {false, "no", ActivityState::Failed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allow ? "allowed" : "denied");
    // Both cases use request id 100, and answers(100) must find only the reply of the current one.
    std::filesystem::remove(m_home.path() / "acp.log");
    ChatClient chat(environment(), "cursor");
    chat.send(1, ask({permission()}));
    auto shown = chat.read_event<Request>();
    ASSERT_TRUE(shown) << chat.errors();
    // The id shown to the user side is the JSON text of the agent's id, so the number 100 becomes
    // "100".
    EXPECT_EQ(shown->request.id, "100");
    EXPECT_EQ(shown->request.title, "Allow this file change?");
    EXPECT_EQ(shown->request.summary, "Edit notes.txt");
    ASSERT_EQ(shown->request.rules.size(), 1u);
    chat.respond(1, "100", c.allow);
    auto done = chat.read_event<Done>();
    ASSERT_TRUE(done);
    // Denying a call fails that call and not the turn, so both cases end Completed.
    EXPECT_EQ(*done, (Done{TurnStatus::Completed, std::nullopt}));
    EXPECT_EQ(answers(100), (std::vector<json::Value>{parse(R"({"outcome":{"outcome":"selected","optionId":")" +
                                                            c.option + R"("}})")}));
    // The request is resolved once, although the answer, the agent's reports and the end of the
    // turn all follow it.
    ASSERT_EQ(chat.all<RequestResolved>().size(), 1u);
    EXPECT_EQ(chat.all<RequestResolved>()[0].id, "100");
    EXPECT_EQ(last_state(chat, "call-000000001"), c.state) << "the agent reported the call completed either way";
    EXPECT_EQ(chat.all<Done>().size(), 1u);
  }
}

TEST_F(AcpRequestsAgentTest, ASessionApprovalAndASavedRulePickTheAllowAlwaysOption) {
  ChatClient omp(environment(), "omp");
  omp.send(1, ask({permission()}));
  auto shown = omp.read_event<Request>();
  ASSERT_TRUE(shown) << omp.errors();
  EXPECT_TRUE(shown->request.session_approval);
  // The last argument approves for the whole session. The answers are an empty object because a
  // permission has no questions.
  omp.respond(1, "100", true, "{}", true);
  ASSERT_TRUE(omp.read_event<Done>());
  EXPECT_EQ(answers(100), (std::vector<json::Value>{parse(R"({"outcome":{"outcome":"selected","optionId":"always"}})")}));

  // The second client starts with request id 100 again, so the first client's reply has to go.
  std::filesystem::remove(m_home.path() / "acp.log");
  ChatClient cursor(environment(), "cursor");
  cursor.send(1, ask({permission()}));
  auto offered = cursor.read_event<Request>();
  ASSERT_TRUE(offered) << cursor.errors();
  // The same three options lead to different offers: omp gets a session approval, Cursor gets a
  // rule to save. Both end in the allow-always option.
  EXPECT_FALSE(offered->request.session_approval);
  ASSERT_EQ(offered->request.rules.size(), 1u);
  EXPECT_EQ(offered->request.rules[0].label, "Save to Cursor's allowlist");
  // Only rule 0 exists. The refusal must leave the request waiting, or the valid choice that
  // follows would have nothing to resolve.
  cursor.save_rule(1, "100", 1);
  auto refused = cursor.read_event<RequestFailed>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, (RequestFailed{"100", "This permission rule is not available."}));
  cursor.save_rule(1, "100", 0);
  auto done = cursor.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Completed);
  // A single entry also shows that the refused rule sent nothing to the agent.
  EXPECT_EQ(answers(100), (std::vector<json::Value>{parse(R"({"outcome":{"outcome":"selected","optionId":"always"}})")}));
}

TEST_F(AcpRequestsAgentTest, QuestionsAreAnsweredInEachAgentsForm) {
  ChatClient cursor(environment(), "cursor");
  cursor.send(1, ask({request("cursor/ask_question",
                              R"({"title":"Setup","questions":[{"id":"lang","prompt":"Language?","options":[{"id":"c","label":"C"},{"id":"r","label":"Rust"}]}]})",
                              R"("q-1")")}));
  auto asked = cursor.read_event<Request>();
  ASSERT_TRUE(asked) << cursor.errors();
  // The quotes belong to the id, because the key is its JSON text; respond() has to use the same
  // form.
  EXPECT_EQ(asked->request.id, R"("q-1")");
  ASSERT_EQ(asked->request.questions.size(), 1u);
  EXPECT_TRUE(asked->request.questions[0].choices_only);
  // The user answers with the label, while Cursor expects ids: "Rust" under "lang" goes back as
  // option "r" of question "lang".
  cursor.respond(1, R"("q-1")", true, R"({"lang":["Rust"]})");
  ASSERT_TRUE(cursor.read_event<Done>());
  EXPECT_EQ(answers("q-1"), (std::vector<json::Value>{parse(
                                R"({"outcome":{"outcome":"answered","answers":[{"questionId":"lang","selectedOptionIds":["r"]}]}})")}));

  std::filesystem::remove(m_home.path() / "acp.log");
  ChatClient grok(environment(), "grok");
  // Covers two variations at once: the method has a leading underscore, and its params are wrapped
  // in a second "params" object.
  grok.send(1, ask({request("_" + k_grok + "ask_user_question",
                            R"({"params":{"questions":[{"question":"Which db?","options":["SQLite","Postgres"]}]}})")}));
  auto put = grok.read_event<Request>();
  ASSERT_TRUE(put) << grok.errors();
  EXPECT_EQ(put->request.title, "Grok Build needs your answer");
  // This text is none of the offered options. Grok Build's form carries it as the choice "Other",
  // with the user's words in the notes. Its questions have no id here, so the question's own text
  // is the key.
  grok.respond(1, "100", true, R"({"Which db?":["DuckDB, please"]})");
  ASSERT_TRUE(grok.read_event<Done>());
  EXPECT_EQ(answers(100), (std::vector<json::Value>{parse(
                              R"({"outcome":"accepted","answers":{"Which db?":["Other"]},"annotations":{"Which db?":{"notes":"DuckDB, please"}}})")}));
}

TEST_F(AcpRequestsAgentTest, OmpsPlanHandOverEndsTheTurnCompleted) {
  ChatClient chat(environment(), "omp");
  chat.send(1,
            ask({request("elicitation/create",
                          R"({"message":"Approve plan ready?\n\n1. Write the parser\n2. Test it","requestedSchema":)"
                          R"({"type":"object","properties":{"value":{"type":"string","enum":["Approve and execute","Keep planning"]}}}})")},
                R"(,"then":"wait")"),
            options("plan"));
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(*done, (Done{TurnStatus::Completed, std::nullopt}));
  // The first line of the message and the blank line after it are dropped, and the rest becomes a
  // text named after request id 100.
  EXPECT_EQ(chat.texts().at("plan-100"), "1. Write the parser\n2. Test it");
  EXPECT_TRUE(chat.all<Request>().empty());
  // Declining keeps omp from starting on the plan, and the one session/cancel checked below ends
  // its turn. The user still sees Completed, not Interrupted, because nobody pressed stop.
  EXPECT_EQ(answers(100), (std::vector<json::Value>{parse(R"({"action":"decline"})")}));
  EXPECT_EQ(cancels(), 1u);
}

TEST_F(AcpRequestsAgentTest, ASecondAnswerToOneRequestIsRefused) {
  ChatClient chat(environment(), "cursor");
  chat.send(1, ask({permission("call-000000001"), permission("call-000000002")}));
  ASSERT_TRUE(chat.read_event<Request>()) << chat.errors();
  // Both requests are read before the first answer. Request 101 then keeps the turn open while the
  // second answer to 100 is refused.
  ASSERT_TRUE(chat.read_event<Request>());
  chat.respond(1, "100", true);
  ASSERT_TRUE(chat.read_event<RequestResolved>());
  // The second answer contradicts the first, so if it took effect the call's final state would
  // show it.
  chat.respond(1, "100", false);
  auto refused = chat.read_event<RequestFailed>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, (RequestFailed{"100", "This request has already been resolved"}));
  chat.respond(1, "101", false);
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Completed);
  EXPECT_EQ(answers(100).size(), 1u) << "the agent heard one answer";
  EXPECT_EQ(last_state(chat, "call-000000001"), ActivityState::Completed);
  EXPECT_EQ(last_state(chat, "call-000000002"), ActivityState::Failed);
}

TEST_F(AcpRequestsAgentTest, TheChatsModeAndPermissionDecideWithoutAsking) {
  // Each row names the option the engine must pick by itself and the status line that tells the
  // user about it. Full access picks "once" and not "always", so it leaves no lasting rule with
  // the agent.
  struct Case {
    std::string options;
    std::string option;
    std::string status;
    ActivityState state;
  } cases[] = {
      {options("plan"), "no", "Plan mode keeps editing permissions paused", ActivityState::Failed},
      {options("agent", "full_access"), "once", "Full access allowed a Cursor request", ActivityState::Completed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Both rows are answered under request id 100.
    std::filesystem::remove(m_home.path() / "acp.log");
    ChatClient chat(environment(), "cursor");
    chat.send(1, ask({permission()}), c.options);
    auto done = chat.read_event<Done>();
    ASSERT_TRUE(done) << chat.errors();
    EXPECT_EQ(done->status, TurnStatus::Completed);
    EXPECT_TRUE(chat.all<Request>().empty());
    EXPECT_EQ(answers(100), (std::vector<json::Value>{parse(R"({"outcome":{"outcome":"selected","optionId":")" +
                                                            c.option + R"("}})")}));
    // Other statuses may appear in the turn, so the expected one is searched for, but its text has
    // to match exactly.
    bool said = false;
    for (const Status& status : chat.all<Status>())
      said = said || status.text == c.status;
    EXPECT_TRUE(said);
    EXPECT_EQ(last_state(chat, "call-000000001"), c.state);
  }
}

TEST_F(AcpRequestsAgentTest, AWithdrawnRequestIsResolvedWithoutAnAnswer) {
  ChatClient chat(environment(), "omp");
  chat.send(1, ask({request("elicitation/create",
                            R"({"message":"Name?","requestedSchema":{"properties":{"name":{"type":"string"}}}})")},
                   R"(,"withdraw":true)"));
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  // The request did reach the user before the agent took it back, so this is not the case of a
  // request that was never shown.
  ASSERT_EQ(chat.all<Request>().size(), 1u);
  ASSERT_EQ(chat.all<RequestResolved>().size(), 1u);
  EXPECT_EQ(chat.all<RequestResolved>()[0].id, "100");
  // An error reply would count as well: answers() records it as a null entry, so an empty list
  // means that nothing was written for this id.
  EXPECT_TRUE(answers(100).empty()) << "a withdrawn request gets no answer";
}

TEST_F(AcpRequestsAgentTest, AStopAnswersTheWaitingRequestsFirst) {
  ChatClient chat(environment(), "grok");
  // One request gets its number from the fake and the other has the string id "plan", so the stop
  // has to answer requests of both id types and of both kinds.
  chat.send(1, ask({permission(), request(k_grok + "exit_plan_mode", R"({"planContent":"Do it"})", R"("plan")")}));
  ASSERT_TRUE(chat.read_event<Request>()) << chat.errors();
  // Both must be waiting before the stop, otherwise the second might be answered as one that
  // arrives while the turn is stopping.
  ASSERT_TRUE(chat.read_event<Request>());
  chat.stop();
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Interrupted);
  // A stop is no decision about the tool, so the permission is answered "cancelled" and not with
  // the reject option "no".
  EXPECT_EQ(answers(100), (std::vector<json::Value>{parse(R"({"outcome":{"outcome":"cancelled"}})")}));
  EXPECT_EQ(answers("plan"), (std::vector<json::Value>{parse(
                                 R"({"outcome":"abandoned","feedback":"The user did not approve the plan. Do not implement it; wait for their next message."})")}));
  EXPECT_EQ(chat.all<RequestResolved>().size(), 2u);
  // For the same reason the call ends as Interrupted, where a denial by the user would make it
  // Failed.
  EXPECT_EQ(last_state(chat, "call-000000001"), ActivityState::Interrupted);
}

}  // namespace
}  // namespace engine::test

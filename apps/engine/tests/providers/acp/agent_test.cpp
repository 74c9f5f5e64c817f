// ACP chats end to end through the real engine program, with the fake ACP
// agent as Cursor, Grok Build and omp: a streamed turn, the settings chain,
// a loaded session, Grok Build's quiet load and held-back stop reasons, and
// the error answers that end a turn or the chat.
#include <fstream>

#include <gtest/gtest.h>

#include "engine/providers/activity/acp.h"
#include "support/chat_client.h"

namespace engine::test {
namespace {

using protocol::TurnStatus;
using namespace protocol::event;
using namespace std::chrono_literals;

// Runs whole chats through ChatClient against a fake agent and checks them from both ends. The
// fixture's environment points the provider variables at the same fake program and names a log
// file, in which the tests later find the messages that the fake read. The events that come back
// through the client show what the user would see, while methods() and requests() show what the
// agent was sent. Tests read the log after an event has proved that the exchange got that far. The
// prompt's own text, such as "STOP" or "HOLD error", steers the fake.
std::string options(std::string_view mode, std::string_view model, std::string_view effort) {
  // An empty view becomes a JSON null, and other text is quoted without escaping, so values must
  // not hold quotes or backslashes.
  auto text = [](std::string_view value) { return value.empty() ? std::string("null") : "\"" + std::string(value) + "\""; };
  // The leading comma lets the result be appended to the members of a message, in the same way as
  // the `,"resume":...` pieces used below.
  return R"(,"options":{"model":)" + text(model) + R"(,"effort":)" + text(effort) +
         R"(,"permission":"standard","mode":")" + std::string(mode) + R"(","tier":null,"account":null})";
}

// Google Test builds a new fixture for each test, so tests don't share a home folder or a log.
// Chats started in a loop inside one test do share them, and counts taken from the log there would
// add up over the cases.
class AcpAgentTest : public ::testing::Test {
 protected:
  // Entries in `more` go after the fixed ones, and nothing is merged or replaced. The
  // opening-error cases use it to make the fake refuse a session.
  std::vector<std::string> environment(std::vector<std::string> more = {}) const {
    std::vector<std::string> all = {"HOME=" + m_home.path().string(), "PATH=/usr/bin:/bin",
                                    std::string("TAVROLITH_CURSOR=") + TAVROLITH_FAKE_ACP,
                                    std::string("TAVROLITH_GROK=") + TAVROLITH_FAKE_ACP,
                                    std::string("TAVROLITH_OMP=") + TAVROLITH_FAKE_ACP,
                                    "TAVROLITH_FAKE_ACP_NAMESPACE=" + std::string(providers::activity::k_grok_namespace),
                                    "TAVROLITH_FAKE_ACP_LOG=" + log_path().string()};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  // The environment and both log readers take the path from here, so the fake writes where the
  // tests look.
  std::filesystem::path log_path() const { return m_home.path() / "acp.log"; }

  // The method of every request and notification the fake read, in order.
  std::vector<std::string> methods() const {
    std::vector<std::string> found;
    // If the fake never wrote a log, the stream fails to open, the loop doesn't run and the list
    // is empty.
    std::ifstream in(log_path());
    for (std::string line; std::getline(in, line);) {
      auto value = json::parse(line);
      // Answers carry no method and are left out, as are lines that don't parse.
      if (value && value->is_object() && value->contains("method"))
        found.push_back((*value)["method"].get<std::string>());
    }
    return found;
  }

  // The lines the fake read whose method is `method`.
  std::vector<json::Value> requests(std::string_view method) const {
    // Whole messages are returned, so that a test can look into their params as well as count
    // them.
    std::vector<json::Value> found;
    std::ifstream in(log_path());
    for (std::string line; std::getline(in, line);) {
      auto value = json::parse(line);
      if (value && value->is_object() && value->value("method", "") == method)
        found.push_back(*value);
    }
    return found;
  }

  TempFolder m_home;
};

TEST_F(AcpAgentTest, ACursorChatStreamsAndCompletes) {
  ChatClient chat(environment(), "cursor");
  chat.send(1, "hello there");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(*done, (Done{TurnStatus::Completed, std::nullopt}));
  EXPECT_EQ(chat.texts().at("text-1"), "Hello");
  EXPECT_EQ(chat.texts().at("text-2"), " again") << "text after a tool call starts a new block";
  auto sessions = chat.all<Session>();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].id, "s-1");
  EXPECT_EQ(sessions[0].model, "m1");
  EXPECT_FALSE(chat.all<Reasoning>().empty());
  EXPECT_FALSE(chat.all<Tasks>().empty());
  EXPECT_FALSE(chat.all<Usage>().empty());
  bool completed = false;
  // Each activity overwrites the flag, so it ends true only if the very last one is call-1 in the
  // completed state.
  for (const Activity& a : chat.all<Activity>())
    completed = a.activity.id == "call-1" && a.activity.state == protocol::ActivityState::Completed;
  EXPECT_TRUE(completed);
  // The exact list also proves an absence: a chat without chosen options sends no
  // session/set_config_option.
  EXPECT_EQ(methods(), (std::vector<std::string>{"initialize", "session/new", "session/prompt"}));

  // The same agent takes the next turn.
  chat.send(2, "again", R"(,"resume":"s-1")");
  auto second = chat.read_event<Done>();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, TurnStatus::Completed);
  // The log runs on across turns, so two is the total: one prompt from each turn.
  EXPECT_EQ(requests("session/prompt").size(), 2u);
}

TEST_F(AcpAgentTest, TheSettingsChainSendsOneRequestPerSettingThenThePrompt) {
  ChatClient chat(environment(), "cursor");
  // The three choices need three requests. The model is m2 because the first test shows the fake's
  // session starting on m1.
  chat.send(1, "hello", options("ask", "m2", "high"));
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  EXPECT_EQ(methods(), (std::vector<std::string>{"initialize", "session/new", "session/set_config_option",
                                                 "session/set_config_option", "session/set_config_option",
                                                 "session/prompt"}));
  std::vector<std::string> settings;
  // The list of methods can't tell the three requests apart, so each is reduced to "id=value".
  // Their log order then shows that mode is set first, model second and effort last.
  for (const json::Value& request : requests("session/set_config_option"))
    settings.push_back(request["params"]["configId"].get<std::string>() + "=" +
                       request["params"]["value"].get<std::string>());
  EXPECT_EQ(settings, (std::vector<std::string>{"mode=ask", "model=m2", "effort=high"}));
}

TEST_F(AcpAgentTest, AResumedChatLoadsItsSession) {
  ChatClient chat(environment(), "cursor");
  // This client has had no earlier turn, so the old session has to be loaded, unlike the second
  // turn of the first test, which resumes a session that is already open.
  chat.send(1, "continue", R"(,"resume":"s-old")");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  std::vector<json::Value> loads = requests("session/load");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0]["params"]["sessionId"], "s-old");
  EXPECT_EQ(chat.all<Session>()[0].id, "s-old");
  // The fake's replay contains "An old reply". It must not turn up in any text block, whatever the
  // block's id.
  for (const auto& [id, text] : chat.texts())
    EXPECT_EQ(text.find("An old reply"), std::string::npos) << "the replay is not shown again";
  EXPECT_FALSE(chat.all<Commands>().empty()) << "the replayed commands are";
}

TEST_F(AcpAgentTest, AGrokLoadCountsAsAnsweredAfterTwoQuietSeconds) {
  ChatClient chat(environment(), "grok");
  // Timing starts before the send, so the start of the programs counts too. Only a lower bound is
  // checked, which a slow machine can't break.
  auto started = std::chrono::steady_clock::now();
  chat.send(1, "continue", R"(,"resume":"s-old")");
  auto session = chat.read_event<Session>();
  ASSERT_TRUE(session) << chat.errors();
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Completed);
  ASSERT_EQ(requests("session/prompt").size(), 1u);
  // Only the first four characters are compared, which leaves the rest of the id free to vary.
  EXPECT_EQ(requests("session/prompt")[0]["params"]["_meta"]["promptId"].get<std::string>().substr(0, 4), "tvr-");
}

TEST_F(AcpAgentTest, HeldStopReasonsSettleAfterFiveSeconds) {
  // `reason` is sent as part of the prompt, and `done` is what the chat must report once the wait
  // is over. A held "cancelled" ends as an interruption without text, a held "error" as a failure
  // that names the reason.
  struct Case {
    std::string reason;
    Done done;
  } cases[] = {
      {"cancelled", Done{TurnStatus::Interrupted, std::nullopt}},
      {"error", Done{TurnStatus::Failed, "Grok Build ended the turn early (error)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ChatClient chat(environment(), "grok");
    chat.send(1, "HOLD " + c.reason);
    ASSERT_TRUE(chat.read_event<Session>()) << chat.errors();
    // The hold may already have begun when the session event is read here, so the check below asks
    // for 4900 ms and not the full five seconds.
    auto held = std::chrono::steady_clock::now();
    auto done = chat.read_event<Done>();
    ASSERT_TRUE(done);
    EXPECT_GE(std::chrono::steady_clock::now() - held, 4900ms);
    EXPECT_EQ(*done, c.done);
  }
}

TEST_F(AcpAgentTest, ErrorAnswersEndTheTurnOrTheChat) {
  // The cases complete this with a status and a body that is itself JSON inside the message
  // string, hence the escaped quotes. From `429` with "Quota spent" comes the usage limit text,
  // and from `503` with "Down" the service failure with its number.
  const std::string cloud = R"(Cloud Code Assist API error ()";
  struct Case {
    std::string provider;
    std::string text;
    std::string error;
  } cases[] = {
      {"cursor", R"(ERROR {"code":-32000,"message":"Authentication required"})",
       "Cursor is signed out. Run `cursor-agent login` in Terminal, then send again."},
      {"grok", R"(ERROR {"code":-32003,"message":"Too many requests"})",
       "Grok Build reached a usage limit. Try again later."},
      {"cursor", R"(ERROR {"code":1,"message":")" + cloud + R"(429): {\"error\":{\"message\":\"Quota spent\"}}"})",
       "Cursor reached a usage limit: Quota spent"},
      {"cursor", R"(ERROR {"code":1,"message":")" + cloud + R"(503): {\"error\":{\"message\":\"Down\"}}"})",
       "Cursor's model service failed (503): Down"},
      {"omp", R"(ERROR {"code":1,"message":"Unsupported ACP session: s-1"})",
       "omp closed this conversation's session. Send again to reopen it."},
      {"cursor", "REASON refusal",
       "Cursor refused to continue this turn. If this keeps happening, its usage quota may be used up."},
      {"cursor", "REASON max_tokens", "Cursor ended the turn early (max_tokens)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case gets its own client, because an error may end the whole chat and would spoil the
    // next case.
    ChatClient chat(environment(), c.provider);
    chat.send(1, c.text);
    auto done = chat.read_event<Done>();
    ASSERT_TRUE(done) << chat.errors();
    EXPECT_EQ(*done, (Done{TurnStatus::Failed, c.error}));
  }

  // These errors hit the opening of the session, before there is a prompt to steer the fake, so
  // they travel in the environment. `resume` is either empty or a ready piece of JSON with its
  // leading comma. The "disk full" case shows that the error's data is preferred to its general
  // message.
  struct Opening {
    std::string provider;
    std::string resume;
    std::string error;
    std::string text;
  } openings[] = {
      {"grok", "", R"({"code":-32000,"message":"Authentication required"})",
       "Grok Build is signed out. Run `grok login` in Terminal, then send again."},
      {"cursor", "", R"({"code":-32603,"message":"Internal error","data":"disk full"})", "disk full"},
      {"cursor", R"(,"resume":"s-gone")", R"({"code":-32002,"message":"Resource not found"})",
       "Cursor could not resume this conversation's native session: it no longer exists."},
  };
  for (const Opening& c : openings) {
    SCOPED_TRACE(c.error);
    ChatClient chat(environment({"TAVROLITH_FAKE_ACP_OPEN_ERROR=" + c.error}), c.provider);
    chat.send(1, "hello", c.resume);
    auto done = chat.read_event<Done>();
    ASSERT_TRUE(done) << chat.errors();
    EXPECT_EQ(*done, (Done{TurnStatus::Failed, c.text}));
  }
}

TEST_F(AcpAgentTest, AStopInterruptsThePromptAndEndsTheSession) {
  ChatClient chat(environment(), "cursor");
  chat.send(1, "STOP");
  // Waiting for the first text makes sure that the turn is running when the stop arrives. Stopping
  // earlier would test a different path.
  ASSERT_TRUE(chat.read_event<Text>()) << chat.errors();
  chat.stop();
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Interrupted);
  // Exactly one cancel must reach the agent, so a repeated one fails here too.
  EXPECT_EQ(requests("session/cancel").size(), 1u);
}

}  // namespace
}  // namespace engine::test

// Claude Code chats end to end through the real engine program, with the
// fake Claude Code as the agent: streamed replies, permission requests,
// questions, steering, stopping, resuming and the turn's end.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/chat_client.h"

namespace engine::test {
namespace {

using protocol::TurnStatus;
using namespace protocol::event;

class ClaudeAgentTest : public ::testing::Test {
 protected:
  std::vector<std::string> environment() const {
    return {"HOME=" + m_home.path().string(), "PATH=/usr/bin:/bin",
            std::string("TAVROLITH_CLAUDE=") + TAVROLITH_FAKE_CLAUDE};
  }

  TempFolder m_home;
};

TEST_F(ClaudeAgentTest, AStreamedReplyEndsTheTurnWithItsIdAndDone) {
  ChatClient chat(environment());
  chat.send(1, "hello there");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  EXPECT_EQ(done->error, std::nullopt);
  ASSERT_TRUE(chat.texts().contains("msg-1"));
  EXPECT_EQ(chat.texts().at("msg-1"), "Hello") << "the deltas and the whole message make one item";

  auto sessions = chat.all<Session>();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].id, "fake-session-1");
  EXPECT_EQ(sessions[0].model, "claude-fake-1");
  auto ids = chat.all<TurnId>();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_TRUE(ids[0].id.starts_with("fake-session-1:assistant-")) << ids[0].id;
  auto commands = chat.all<Commands>();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0].entries.at(0).name, "review");
  for (const protocol::Envelope& e : chat.seen())
    EXPECT_EQ(e.turn, 1u);
  EXPECT_TRUE(std::holds_alternative<Done>(chat.seen().back().event)) << "done is the turn's last event";

  // A later turn runs in the same agent.
  chat.send(2, "and again");
  auto second = chat.read_event<Done>();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, TurnStatus::Completed);
  EXPECT_EQ(chat.all<TurnId>().size(), 2u);
}

TEST_F(ClaudeAgentTest, TheFakeAgentWritesTheReceivedPromptsInOrder) {
  const std::filesystem::path prompts = m_home.path() / "prompts.jsonl";
  std::vector<std::string> env = environment();
  env.push_back("TAVROLITH_FAKE_CLAUDE_PROMPTS=" + prompts.string());
  ChatClient chat(env);
  chat.send(1, "first \"quoted\"");
  ASSERT_TRUE(chat.read_event<Done>()) << chat.errors();
  chat.send(2, "second");
  ASSERT_TRUE(chat.read_event<Done>()) << chat.errors();
  std::ifstream in(prompts);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{R"({"text":"first \"quoted\""})", R"({"text":"second"})"}));
}

TEST_F(ClaudeAgentTest, APermissionRoundTrip) {
  for (bool allow : {true, false}) {
    ChatClient chat(environment());
    chat.send(1, "PERMISSION please");
    auto request = chat.read_event<Request>();
    ASSERT_TRUE(request) << chat.errors();
    EXPECT_EQ(request->request.id, "perm-1");
    EXPECT_EQ(request->request.title, "Allow Bash?");
    EXPECT_EQ(request->request.summary, "Print a word\necho fake");
    ASSERT_EQ(request->request.rules.size(), 1u);
    chat.respond(1, "perm-1", allow);
    auto resolved = chat.read_event<RequestResolved>();
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->id, "perm-1");
    auto done = chat.read_event<Done>();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, TurnStatus::Completed);
    EXPECT_TRUE(has_text(chat, allow ? "The command ran." : "The command was denied."));
    bool tool_finished = false;
    for (const Activity& a : chat.all<Activity>()) {
      if (a.activity.id == "toolu_1")
        tool_finished = a.activity.state == (allow ? protocol::ActivityState::Completed : protocol::ActivityState::Failed);
    }
    EXPECT_TRUE(tool_finished);
  }
}

TEST_F(ClaudeAgentTest, AQuestionIsAnswered) {
  ChatClient chat(environment());
  chat.send(1, "QUESTION");
  auto request = chat.read_event<Request>();
  ASSERT_TRUE(request) << chat.errors();
  ASSERT_EQ(request->request.questions.size(), 1u);
  EXPECT_EQ(request->request.questions[0].text, "Which colour?");
  EXPECT_EQ(request->request.questions[0].options.size(), 2u);

  // An incomplete answer is refused and the request stays open.
  chat.respond(1, "ask-1", true, R"({})");
  auto failed = chat.read_event<RequestFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, "Answer each question before submitting.");

  chat.respond(1, "ask-1", true, R"({"Which colour?":["Blue"]})");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Completed);
  EXPECT_TRUE(has_text(chat, R"(Answers: {"Which colour?":"Blue"})"));
}

TEST_F(ClaudeAgentTest, ASteeringMessageEntersTheRunningTurn) {
  ChatClient chat(environment());
  chat.send(1, "STEER");
  ASSERT_TRUE(chat.read_text("Waiting for steering.")) << chat.errors();
  chat.steer(1, 77, "turn left");
  auto steered = chat.read_event<SteerResult>();
  ASSERT_TRUE(steered);
  EXPECT_EQ(steered->request, 77u);
  EXPECT_EQ(steered->error, std::nullopt);
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Completed);
  EXPECT_TRUE(has_text(chat, "Steered: turn left"));
}

TEST_F(ClaudeAgentTest, StopInterruptsTheTurn) {
  ChatClient chat(environment());
  chat.send(1, "HANG");
  ASSERT_TRUE(chat.read_event<Text>()) << chat.errors();
  chat.stop();
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Interrupted);
  EXPECT_EQ(done->error, std::nullopt);
}

TEST_F(ClaudeAgentTest, StopAgentStopsOneAgentAndTheTurnGoesOnToItsAnswer) {
  const std::filesystem::path stopped = m_home.path() / "stopped-task";
  ChatClient chat(environment());
  chat.send(1, "SUBAGENT " + stopped.string());
  // The agent's own first step shows in the agent's activity.
  ASSERT_TRUE(chat.read_until([](const protocol::Envelope& e) {
    const auto* step = std::get_if<Activity>(&e.event);
    return step && step->activity.id == "toolu_agent_1" && step->activity.output;
  })) << chat.errors();
  chat.command(R"({"type":"stop_agent","chat":{"page":1,"thread":2},"turn":1,"activity":"toolu_agent_1"})");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << "only the agent stopped, not the turn";
  std::ifstream in(stopped);
  std::string task;
  std::getline(in, task);
  EXPECT_EQ(task, "task-1");
  EXPECT_TRUE(has_text(chat, "The agent was stopped; the rest of the turn went on."));
  std::optional<protocol::Activity> last;
  for (const Activity& step : chat.all<Activity>())
    if (step.activity.id == "toolu_agent_1")
      last = step.activity;
  ASSERT_TRUE(last);
  EXPECT_EQ(last->state, protocol::ActivityState::Interrupted);
  EXPECT_EQ(last->output, "Stopped before it finished.");
}

TEST_F(ClaudeAgentTest, AResumedSessionKeepsItsId) {
  ChatClient chat(environment());
  chat.send(1, "hello", R"(,"resume":"earlier-session")");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  auto sessions = chat.all<Session>();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].id, "earlier-session");
  auto ids = chat.all<TurnId>();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_TRUE(ids[0].id.starts_with("earlier-session:"));
}

TEST_F(ClaudeAgentTest, AFailedResultCarriesClaudesError) {
  ChatClient chat(environment());
  chat.send(1, "FAIL");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Failed);
  EXPECT_EQ(done->error, "The fake model failed.");
}

}  // namespace
}  // namespace engine::test

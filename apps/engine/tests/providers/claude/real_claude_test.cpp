// Chats with the real Claude Code program (the pinned release the set-up
// script installs) through the real engine, against the loopback fake model
// server, and against a port where nothing listens.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/chat_client.h"
#include "support/environment.h"
#include "support/fake_model_server.h"

namespace engine::test {
namespace {

using protocol::TurnStatus;
using namespace protocol::event;

class RealClaudeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVROLITH_NEED_PROGRAM(claude());
  }

  static std::filesystem::path claude() { return agent_programs() / "claude"; }

  std::vector<std::string> environment(const std::string& base_url) const {
    std::vector<std::string> env = isolated_home(m_home.path());
    env.insert(env.end(), {"TAVROLITH_CLAUDE=" + claude().string(),
                                           "ANTHROPIC_BASE_URL=" + base_url,
                                           "ANTHROPIC_API_KEY=sk-ant-mock-000",
                                           "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"});
    return env;
  }

  // Starts the server and a chat whose first turn has Claude Code ask to
  // run a command that changes the folder (it runs read-only commands
  // without asking); the request, once it came.
  std::optional<Request> ask_for_a_tool() {
    m_server.emplace(m_logs / "requests.log", "touch marker.txt && echo mock-tool-ran");
    if (!m_server->running()) {
      ADD_FAILURE() << "the loopback model server did not start";
      return std::nullopt;
    }
    m_chat.emplace(environment(m_server->base_url()));
    m_chat->send(1, "USE_TOOL now");
    std::optional<Request> request = m_chat->read_event<Request>(std::chrono::seconds(90));
    if (!request)
      ADD_FAILURE() << "no request came: " << m_chat->errors();
    return request;
  }

  TempFolder m_home;
  TempFolder m_logs;
  std::optional<FakeModelServer> m_server;
  std::optional<ChatClient> m_chat;
};

TEST_F(RealClaudeTest, APlainTurnIsAnsweredAndCompletes) {
  TAVROLITH_NEED_MODEL_SERVER();
  FakeModelServer server(m_logs / "requests.log");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  ChatClient chat(environment(server.base_url()));
  chat.send(1, "Say hello.");
  auto done = chat.read_event<Done>(std::chrono::seconds(90));
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_TRUE(chat.has_text_containing("Hello from the loopback mock."));
  EXPECT_EQ(chat.all<Session>().size(), 1u);
}

TEST_F(RealClaudeTest, ABashPermissionIsAllowedAndTheTurnCompletes) {
  TAVROLITH_NEED_MODEL_SERVER();
  auto request = ask_for_a_tool();
  ASSERT_TRUE(request);
  ChatClient& chat = *m_chat;
  EXPECT_EQ(request->request.title, "Allow Bash?");
  EXPECT_NE(request->request.summary.find("echo mock-tool-ran"), std::string::npos) << request->request.summary;
  chat.respond(1, request->request.id, true);
  auto done = chat.read_event<Done>(std::chrono::seconds(90));
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_EQ(chat.all<RequestResolved>().size(), 1u);
  bool ran = false;
  for (const Activity& a : chat.all<Activity>())
    ran = ran || (a.activity.output && a.activity.output->find("mock-tool-ran") != std::string::npos);
  EXPECT_TRUE(ran) << "the tool's output reached its activity";
  EXPECT_TRUE(std::filesystem::exists(chat.folder() / "marker.txt"));
}

// A turn stopped while Claude Code waits for a permission: Claude Code gives
// the request up with its turn, the desktop sees it closed once, the tool
// never runs, and the next turn runs without an answer to it.
TEST_F(RealClaudeTest, ARequestLeftOpenByAStoppedTurnDoesNotHoldTheNextTurn) {
  TAVROLITH_NEED_MODEL_SERVER();
  auto request = ask_for_a_tool();
  ASSERT_TRUE(request);
  ChatClient& chat = *m_chat;
  chat.stop();
  auto stopped = chat.read_event<Done>(std::chrono::seconds(90));
  ASSERT_TRUE(stopped) << chat.errors();
  EXPECT_EQ(stopped->status, TurnStatus::Interrupted) << stopped->error.value_or("");
  std::vector<std::string> resolved;
  for (const RequestResolved& r : chat.all<RequestResolved>())
    resolved.push_back(r.id);
  EXPECT_EQ(resolved, std::vector<std::string>{request->request.id});

  chat.send(2, "Say hello.");
  auto done = chat.read_event<Done>(std::chrono::seconds(90));
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_TRUE(chat.has_text_containing("Hello from the loopback mock."));
  EXPECT_FALSE(std::filesystem::exists(chat.folder() / "marker.txt")) << "the refused tool never ran";
}

// Nothing listens on the port: Claude Code's own error ends the turn, or,
// while it keeps retrying, the test stops the turn rather than wait.
TEST_F(RealClaudeTest, WithoutAServerTheTurnEndsPromptly) {
  TAVROLITH_NEED_MODEL_SERVER();
  int port = 0;
  {
    FakeModelServer probe(m_logs / "probe.log");
    port = probe.port();
  }
  // Claude Code is asked not to retry, so that its own error ends the turn;
  // should it retry anyway, the test stops the turn instead of waiting.
  std::vector<std::string> env = environment("http://127.0.0.1:" + std::to_string(port));
  env.push_back("CLAUDE_CODE_MAX_RETRIES=0");
  ChatClient chat(env);
  chat.send(1, "Say hello.");
  auto first = chat.read_until([](const protocol::Envelope& e) {
    if (std::holds_alternative<Done>(e.event))
      return true;
    const auto* status = std::get_if<Status>(&e.event);
    return status && status->text.starts_with("Claude API");
  }, std::chrono::seconds(90));
  ASSERT_TRUE(first) << chat.errors();
  if (const auto* done = std::get_if<Done>(&first->event)) {
    EXPECT_EQ(done->status, TurnStatus::Failed);
    EXPECT_TRUE(done->error && !done->error->empty());
    bool reported = false;
    for (const auto& [id, text] : chat.texts())
      reported = reported || text.starts_with("API Error");
    EXPECT_TRUE(reported) << "Claude Code's own message reaches the chat";
    return;
  }
  // Claude Code is retrying: its notice arrived, and a stop ends the turn.
  chat.stop();
  auto done = chat.read_event<Done>(std::chrono::seconds(60));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Interrupted);
}

}  // namespace
}  // namespace engine::test

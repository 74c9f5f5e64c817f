// Chats with the real Codex application server (the pinned release the set-up
// script installs) through the real engine, against the loopback fake model
// server, with a Codex home of the test's own.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/chat_client.h"
#include "support/environment.h"
#include "support/fake_model_server.h"

namespace engine::test {
namespace {

using protocol::TurnStatus;
using namespace protocol::event;

// Each test gets a fresh fixture and with it new folders, so configuration and rules from one test
// cannot reach the next.
class RealCodexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVROLITH_NEED_PROGRAM(codex());
    TAVROLITH_NEED_MODEL_SERVER();
  }

  static std::filesystem::path codex() { return agent_programs() / "codex"; }

  std::filesystem::path codex_home() const { return m_home.path() / "codex"; }

  // A Codex home whose configuration sends every model request to `server`.
  void configure(const FakeModelServer& server) const {
    // An output stream does not create missing folders and would fail without a word, so the
    // folder comes first.
    std::filesystem::create_directories(codex_home());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a chat is started.
    std::ofstream(codex_home() / "config.toml") << "model = \"mock-model\"\n"
                                                   "model_provider = \"mock\"\n\n"
                                                   "[model_providers.mock]\n"
                                                   "name = \"mock\"\n"
                                                   "base_url = \"" << server.base_url() << "/v1\"\n"
                                                   "wire_api = \"responses\"\n"
                                                   "env_key = \"MOCK_API_KEY\"\n";
  }

  std::vector<std::string> environment() const {
    std::vector<std::string> env = isolated_home(m_home.path());
    // CODEX_HOME must be the folder configure() writes to, or the mock provider is never found.
    // MOCK_API_KEY is the variable that the configuration's env_key names.
    env.insert(env.end(), {"CODEX_HOME=" + codex_home().string(),
                                           "TAVROLITH_CODEX=" + codex().string(), "MOCK_API_KEY=mock"});
    return env;
  }

  TempFolder m_home;
  TempFolder m_logs;
};

TEST_F(RealCodexTest, APlainTurnIsAnsweredAndCompletes) {
  FakeModelServer server(m_logs / "requests.log");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  // The configuration holds the server's address, so it is written once the server runs and before
  // the client starts.
  configure(server);
  ChatClient chat(environment(), "codex");
  chat.send(1, "Say hello.");
  auto done = chat.read_event<Done>(std::chrono::seconds(90));
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_TRUE(chat.has_text_containing("Hello from the loopback mock."));
  // The count is asserted first because the next line indexes the list.
  ASSERT_EQ(chat.all<Session>().size(), 1u);
  EXPECT_EQ(chat.all<Session>()[0].model, "mock-model");
  EXPECT_EQ(chat.all<TurnId>().size(), 1u);
}

// Under the engine's on-request policy Codex asks before a command only when
// an execution-policy rule says "prompt"; the command creates a file, which
// the turn's changes list.
TEST_F(RealCodexTest, ACommandThatARuleHoldsIsApprovedAndItsChangeListed) {
  // The command handed to the server is the one that the approval must show and whose file is
  // looked for at the end.
  FakeModelServer server(m_logs / "requests.log", "touch marker.txt");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  configure(server);
  std::filesystem::create_directories(codex_home() / "rules");
  // The pattern matches on the first word, so "touch marker.txt" falls under it and is held for
  // approval.
  std::ofstream(codex_home() / "rules" / "default.rules") << "prefix_rule(pattern = [\"touch\"], decision = \"prompt\")\n";
  ChatClient chat(environment(), "codex");
  chat.send(1, "USE_TOOL now");
  auto request = chat.read_event<Request>(std::chrono::seconds(90));
  ASSERT_TRUE(request) << chat.errors();
  EXPECT_EQ(request->request.title, "Allow this command?");
  EXPECT_NE(request->request.summary.find("touch marker.txt"), std::string::npos) << request->request.summary;
  // The answer names both the turn and the request's own id. The turn cannot complete before it
  // arrives, so Done is read only afterwards.
  chat.respond(1, request->request.id, true);
  auto done = chat.read_event<Done>(std::chrono::seconds(90));
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_EQ(chat.all<RequestResolved>().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(chat.folder() / "marker.txt"));
  // Changes may be reported more than once in a turn, so every report is searched. Only the file
  // name is compared, which leaves the form of the path open.
  bool listed = false;
  for (const Changes& changes : chat.all<Changes>()) {
    for (const changes::FileChange& file : changes.changes.files)
      listed = listed || file.path.filename() == "marker.txt";
  }
  EXPECT_TRUE(listed) << "the turn's changes list the new file";
}

}  // namespace
}  // namespace engine::test

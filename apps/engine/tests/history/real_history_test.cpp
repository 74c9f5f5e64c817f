// Outside sessions of the real agents (the pinned releases the set-up script
// installs): a turn through the engine against the loopback fake model
// server, then the same engine lists, opens, forks and rewinds it.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/chat_client.h"
#include "support/environment.h"
#include "support/fake_model_server.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using protocol::TurnStatus;
using namespace protocol::event;

constexpr auto k_agent_guard = std::chrono::seconds(90);

std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class RealHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVROLITH_NEED_MODEL_SERVER();
  }

  static std::string page_command(const std::string& type, std::uint64_t check, const std::string& provider,
                                  const fs::path& folder, Json more) {
    Json line = {{"type", type}, {"page", 1}, {"check", check}, {"provider", provider}, {"cwd", folder.string()}};
    for (auto& [key, value] : more.items())
      line[key] = value;
    return line.dump();
  }

  TempFolder m_home;
  TempFolder m_logs;
};

TEST_F(RealHistoryTest, AClaudeCodeSessionIsListedAndOpened) {
  fs::path claude = agent_programs() / "claude";
  TAVROLITH_NEED_PROGRAM(claude);
  FakeModelServer server(m_logs / "requests.log");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  std::vector<std::string> env = isolated_home(m_home.path());
  env.insert(env.end(), {"TAVROLITH_CLAUDE=" + claude.string(), "ANTHROPIC_BASE_URL=" + server.base_url(),
                         "ANTHROPIC_API_KEY=sk-ant-mock-000", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"});
  ChatClient chat(env);
  chat.send(1, "Say hello.");
  auto done = chat.read_event<Done>(k_agent_guard);
  ASSERT_TRUE(done) << chat.errors();
  ASSERT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");

  chat.command(page_command("list_sessions", 1, "claude", chat.folder(), {{"known", Json::array()}}));
  auto listed = chat.read_event<SessionsListed>();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->error, std::nullopt);
  ASSERT_EQ(listed->sessions.size(), 1u);
  EXPECT_EQ(listed->sessions[0].title, "Say hello.");
  EXPECT_NEAR(static_cast<double>(listed->sessions[0].updated), static_cast<double>(seconds_now()), 600.0);

  chat.command(page_command("open_session", 2, "claude", chat.folder(), {{"session", listed->sessions[0].id}}));
  auto opened = chat.read_event<SessionOpened>();
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->error, std::nullopt);
  EXPECT_EQ(opened->session, std::nullopt);
  ASSERT_GE(opened->messages.size(), 2u);
  EXPECT_TRUE(opened->messages[0].user);
  EXPECT_EQ(opened->messages[0].text, "Say hello.");
  ASSERT_TRUE(opened->messages[0].turn);
  EXPECT_TRUE(opened->messages[0].turn->starts_with(listed->sessions[0].id + ":"));
  EXPECT_FALSE(opened->messages[1].user);
  EXPECT_NE(opened->messages[1].text.find("Hello from the loopback mock."), std::string::npos)
      << opened->messages[1].text;
}

TEST_F(RealHistoryTest, ACodexThreadIsListedOpenedForkedAndRewound) {
  fs::path codex = agent_programs() / "codex";
  TAVROLITH_NEED_PROGRAM(codex);
  FakeModelServer server(m_logs / "requests.log");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  fs::path codex_home = m_home.path() / "codex";
  fs::create_directories(codex_home);
  std::ofstream(codex_home / "config.toml") << "model = \"mock-model\"\n"
                                               "model_provider = \"mock\"\n\n"
                                               "[model_providers.mock]\n"
                                               "name = \"mock\"\n"
                                               "base_url = \"" << server.base_url() << "/v1\"\n"
                                               "wire_api = \"responses\"\n"
                                               "env_key = \"MOCK_API_KEY\"\n";
  std::vector<std::string> env = isolated_home(m_home.path());
  env.insert(env.end(), {"CODEX_HOME=" + codex_home.string(), "TAVROLITH_CODEX=" + codex.string(),
                         "MOCK_API_KEY=mock"});
  ChatClient chat(env, "codex");
  chat.send(1, "Say hello.");
  auto done = chat.read_event<Done>(k_agent_guard);
  ASSERT_TRUE(done) << chat.errors();
  ASSERT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  auto started = chat.all<Session>();
  ASSERT_EQ(started.size(), 1u);

  chat.command(page_command("list_sessions", 1, "codex", chat.folder(), {{"known", Json::array()}}));
  auto listed = chat.read_event<SessionsListed>(k_agent_guard);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->error, std::nullopt);
  ASSERT_EQ(listed->sessions.size(), 1u);
  const protocol::SavedSession& thread = listed->sessions[0];
  EXPECT_NE(thread.title.find("Say hello."), std::string::npos) << thread.title;
  // Codex counts "updatedAt" in seconds, as Claude Code's times are: the two
  // merge and sort without conversion.
  EXPECT_NEAR(static_cast<double>(thread.updated), static_cast<double>(seconds_now()), 600.0);

  chat.command(R"({"type":"list_folders","page":1,"check":2})");
  auto folders = chat.read_event<FoldersListed>(k_agent_guard);
  ASSERT_TRUE(folders);
  bool found = false;
  for (const protocol::KnownFolder& folder : folders->folders) {
    if (fs::equivalent(folder.path, chat.folder())) {
      found = true;
      EXPECT_EQ(folder.providers, std::vector<protocol::Provider>{protocol::Provider::Codex});
      EXPECT_EQ(folder.chats, 1u);
      EXPECT_EQ(folder.updated, thread.updated);
    }
  }
  EXPECT_TRUE(found) << "the chat's folder is among the known folders";

  chat.command(page_command("open_session", 3, "codex", chat.folder(), {{"session", thread.id}}));
  auto opened = chat.read_event<SessionOpened>(k_agent_guard);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->error, std::nullopt);
  ASSERT_TRUE(opened->session);
  EXPECT_NE(*opened->session, thread.id) << "the conversation continues in a fork of its own";
  ASSERT_GE(opened->messages.size(), 2u);
  EXPECT_TRUE(opened->messages[0].user);
  EXPECT_NE(opened->messages[0].text.find("Say hello."), std::string::npos) << opened->messages[0].text;
  ASSERT_TRUE(opened->messages[0].turn);
  std::string turn = *opened->messages[0].turn;
  EXPECT_NE(opened->messages.back().text.find("Hello from the loopback mock."), std::string::npos);

  chat.command(Json({{"type", "fork"},
                     {"chat", {{"page", 1}, {"thread", 5}}},
                     {"provider", "codex"},
                     {"cwd", chat.folder().string()},
                     {"session", thread.id},
                     {"through", turn}})
                   .dump());
  auto forked = chat.read_event<Forked>(k_agent_guard);
  ASSERT_TRUE(forked);
  ASSERT_EQ(forked->error, std::nullopt);
  ASSERT_TRUE(forked->session);
  EXPECT_NE(*forked->session, thread.id);

  chat.command(Json({{"type", "rewind"},
                     {"chat", {{"page", 1}, {"thread", 2}}},
                     {"provider", "codex"},
                     {"cwd", chat.folder().string()},
                     {"session", thread.id},
                     {"before", turn}})
                   .dump());
  auto rewound = chat.read_event<Rewound>(k_agent_guard);
  ASSERT_TRUE(rewound);
  EXPECT_EQ(rewound->error, std::nullopt);
}

}  // namespace
}  // namespace engine::test

// read_limits through the real engine program: its plan-limit settings come
// from the test settings file in its data folder, so its requests reach the
// fake HTTPS server.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/protocol/envelope.h"
#include "limits_fixture.h"
#include "support/engine_process.h"
#include "support/fake_model_server.h"

namespace engine::test {
namespace {

class EngineLimitsTest : public LimitsTest {
 protected:
  std::vector<std::string> engine_environment() {
    std::vector<std::string> entries = isolated_home(temp / "home");
    entries.push_back("TAVROLITH_DATA_DIR=" + (temp / "data").string());
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name))
        entries.push_back(std::string(name) + "=" + value);
    }
    return entries;
  }

  void write_settings() {
    write_file(temp / "data" / plan_limits::k_test_settings_file,
               fmt::format(R"({{"claude_api":"{}","ca_file":"{}","time_limit_ms":5000}})", server.base(),
                           certificates().ca_file.string()));
  }

  protocol::event::LimitsRead ask(std::string_view command) {
    testing::EngineProcess engine(engine_environment());
    engine.write(std::string(command) + "\n");
    std::optional<std::string> line = engine.next_line();
    EXPECT_TRUE(line) << "no answer came";
    auto decoded = protocol::decode_envelope(line.value_or(""));
    EXPECT_TRUE(decoded) << line.value_or("");
    if (!decoded)
      return {};
    EXPECT_EQ(decoded->chat.page, 4u);
    auto* read = std::get_if<protocol::event::LimitsRead>(&decoded->event);
    EXPECT_TRUE(read) << *line;
    return read ? *read : protocol::event::LimitsRead{};
  }
};

TEST_F(EngineLimitsTest, ClaudeLimitsOfAnAccountFolderComeFromTheUsageService) {
  write_settings();
  std::filesystem::path account = temp / "account";
  write_file(account / ".credentials.json",
             fmt::format(R"({{"claudeAiOauth":{{"accessToken":"engine-token","expiresAt":{}}}}})",
                         (plan_limits::now() + 3600) * 1000));
  server.answer("/api/oauth/usage",
                Answer{200, {}, R"({"five_hour":{"utilization":40,"resets_at":"2030-01-01T00:00:00Z"}})"});
  protocol::event::LimitsRead read = ask(
      fmt::format(R"({{"type":"read_limits","page":4,"provider":"claude","dir":"{}"}})", account.string()));
  EXPECT_EQ(read.provider, protocol::Provider::Claude);
  EXPECT_EQ(read.dir, account);
  EXPECT_EQ(read.error, std::nullopt);
  EXPECT_EQ(read.retry_after, 0u);
  ASSERT_EQ(read.limits.size(), 1u);
  EXPECT_EQ(read.limits[0].id, "five_hour");
  EXPECT_EQ(read.limits[0].used_percent, 40.0);
  EXPECT_EQ(read.limits[0].resets_at, 1893456000u);
  std::vector<Recorded> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer engine-token");
  // No Claude Code on this PATH: the fixed version stands in.
  EXPECT_EQ(seen[0].header("user-agent"), "claude-cli/2.1.318 (external, cli)");
}

TEST_F(EngineLimitsTest, RefusalsTravelWithTheirWait) {
  write_settings();
  protocol::event::LimitsRead pi = ask(R"({"type":"read_limits","page":4,"provider":"pi","dir":null})");
  EXPECT_EQ(pi.provider, protocol::Provider::Pi);
  EXPECT_EQ(pi.dir, std::nullopt);
  EXPECT_TRUE(pi.limits.empty());
  EXPECT_EQ(pi.error, "Pi does not report plan limits.");
  EXPECT_EQ(pi.retry_after, 1800u);

  server.answer("/api/oauth/usage", Answer{429, {{"Retry-After", "45"}}, ""});
  write_file(temp / "home" / ".claude" / ".credentials.json", R"({"claudeAiOauth":{"accessToken":"t"}})");
  protocol::event::LimitsRead limited = ask(R"({"type":"read_limits","page":4,"provider":"claude","dir":null})");
  EXPECT_EQ(limited.error, "Claude asked to wait before the next usage check.");
  EXPECT_EQ(limited.retry_after, 45u);
  EXPECT_TRUE(server.requests().size() == 1u);
}

TEST_F(EngineLimitsTest, AnEmptyCertificateStoreIsRefused) {
  write_file(temp / "empty.pem", "");
  write_file(temp / "data" / plan_limits::k_test_settings_file,
             fmt::format(R"({{"claude_api":"{}","ca_file":"{}"}})", server.base(), (temp / "empty.pem").string()));
  write_file(temp / "home" / ".claude" / ".credentials.json", R"({"claudeAiOauth":{"accessToken":"t"}})");
  protocol::event::LimitsRead read = ask(R"({"type":"read_limits","page":4,"provider":"claude","dir":null})");
  EXPECT_EQ(read.error, "This computer's certificate store could not be read.");
  EXPECT_EQ(read.retry_after, 1800u);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(EngineLimitsTest, ABrokenSettingsFileStopsTheEngineWithAClearMessage) {
  write_file(temp / "data" / plan_limits::k_test_settings_file, R"({"claude_ap":"https://x"})");
  testing::EngineProcess engine(engine_environment());
  engine.close_input();
  testing::EngineProcess::End end = engine.finish();
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 1);
  EXPECT_NE(end.errors.find("unknown setting claude_ap"), std::string::npos) << end.errors;
}

// A FIFO that no one writes or a link to an endless device where an agent
// keeps its sign-in: each reading is refused at once as no sign-in, while the
// engine keeps answering, and it still ends with its input.
TEST_F(EngineLimitsTest, CredentialFilesThatAreNoFilesAreRefusedPromptly) {
  write_settings();
  namespace fs = std::filesystem;
  fs::path home = temp / "home";
  auto fifo = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  };
  auto endless = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::create_symlink("/dev/zero", path);
  };
  fifo(temp / "fifo-account" / ".credentials.json");
  endless(temp / "zero-account" / ".credentials.json");
  fifo(home / ".cursor" / "sdk" / "auth.json");
  fifo(home / ".grok" / "config.toml");
  endless(home / ".grok" / "auth.json");
  fifo(home / "data" / "opencode" / "auth.json");
  endless(temp / "data" / "antigravity" / "home" / "antigravity-acp" / "settings.json");

  struct Ask {
    const char* provider;
    std::optional<fs::path> dir;
    std::string error;
  };
  const std::string no_claude = "No Claude subscription sign-in is saved here, so its limits come with each Claude message.";
  const std::vector<Ask> asks = {
      {"claude", temp / "fifo-account", no_claude},
      {"claude", temp / "zero-account", no_claude},
      {"cursor", std::nullopt,
       "Cursor's CLI keeps its sign-in private. Set CURSOR_API_KEY (Cursor \u203a Dashboard \u203a Integrations) for "
       "Tavrolith to read its plan usage."},
      {"grok", std::nullopt, "Grok has no saved sign-in. Sign in with grok login, then refresh."},
      {"opencode", std::nullopt,
       "OpenCode has no OpenCode Go key saved. Connect OpenCode Go in OpenCode to see its usage here."},
      {"antigravity", std::nullopt, "Antigravity is not signed in with Google, so it has no plan usage to show."},
  };
  testing::EngineProcess engine(engine_environment());
  for (std::size_t page = 0; page < asks.size(); ++page) {
    nlohmann::json command = {{"type", "read_limits"}, {"page", page + 1}, {"provider", asks[page].provider}};
    command["dir"] = asks[page].dir ? nlohmann::json(asks[page].dir->string()) : nlohmann::json();
    engine.write(command.dump() + "\n");
  }
  engine.write(R"({"type":"reconnect"})" "\n");
  std::vector<std::optional<protocol::event::LimitsRead>> answers(asks.size());
  bool connected = false;
  for (std::size_t seen = 0; seen < asks.size() + 1; ++seen) {
    std::optional<std::string> line = engine.next_line(std::chrono::seconds(30));
    ASSERT_TRUE(line) << "an answer hung";
    auto decoded = protocol::decode_envelope(*line);
    ASSERT_TRUE(decoded) << *line;
    if (std::holds_alternative<protocol::event::Connection>(decoded->event)) {
      connected = true;
      continue;
    }
    auto* read = std::get_if<protocol::event::LimitsRead>(&decoded->event);
    ASSERT_TRUE(read && decoded->chat.page >= 1 && decoded->chat.page <= asks.size()) << *line;
    answers[decoded->chat.page - 1] = *read;
  }
  EXPECT_TRUE(connected) << "the reconnect was answered meanwhile";
  for (std::size_t page = 0; page < asks.size(); ++page) {
    SCOPED_TRACE(asks[page].provider + (asks[page].dir ? " " + asks[page].dir->string() : std::string()));
    ASSERT_TRUE(answers[page]);
    EXPECT_EQ(answers[page]->error, asks[page].error);
    EXPECT_EQ(answers[page]->retry_after, 1800u);
    EXPECT_TRUE(answers[page]->limits.empty());
  }
  EXPECT_TRUE(server.requests().empty());
  engine.close_input();
  std::optional<int> status = engine.exit_within(std::chrono::seconds(30));
  ASSERT_TRUE(status) << "the engine did not end with its input";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST_F(EngineLimitsTest, CodexLimitsComeFromItsApplicationServerWhoseRefusalWaitsAMinute) {
  std::filesystem::path codex = agent_programs() / "codex";
  TAVROLITH_NEED_PROGRAM(codex);
  std::vector<std::string> environment = engine_environment();
  environment.push_back("TAVROLITH_CODEX=" + codex.string());
  testing::EngineProcess engine(environment);
  // Nobody signed in to the default account: Codex's own words come back.
  engine.write(R"({"type":"read_limits","page":4,"provider":"codex","dir":null})"
               "\n");
  std::optional<std::string> line = engine.next_line();
  ASSERT_TRUE(line) << "no answer came";
  auto decoded = protocol::decode_envelope(*line);
  ASSERT_TRUE(decoded) << *line;
  auto* read = std::get_if<protocol::event::LimitsRead>(&decoded->event);
  ASSERT_TRUE(read) << *line;
  EXPECT_EQ(read->provider, protocol::Provider::Codex);
  EXPECT_TRUE(read->limits.empty());
  ASSERT_TRUE(read->error);
  EXPECT_NE(read->error->find("authentication required"), std::string::npos) << *read->error;
  EXPECT_EQ(read->retry_after, 60u);
}

}  // namespace
}  // namespace engine::test

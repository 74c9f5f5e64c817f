// Provider and capability checks through the real engine program: with no
// agent installed at all, and against the real agents that the set-up script
// installs (no model server and no sign-in: what they report offline).
#include <array>
#include <fstream>
#include <functional>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/protocol/envelope.h"
#include "support/chat_client.h"
#include "support/environment.h"
#include "support/fake_model_server.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;
using protocol::CheckResult;
using protocol::CheckState;
using protocol::Provider;
using protocol::ProviderStatus;
using namespace protocol::event;

constexpr auto k_check_guard = std::chrono::seconds(120);

std::string check_providers(std::uint64_t check, const fs::path& folder, const std::string& accounts) {
  return R"({"type":"check_providers","page":4,"check":)" + std::to_string(check) + R"(,"cwd":")" + folder.string() +
         R"(","accounts":)" + accounts + "}";
}

std::string check_capabilities(std::uint64_t check, std::string_view provider, const fs::path& folder) {
  return R"({"type":"check_capabilities","page":4,"check":)" + std::to_string(check) + R"(,"provider":")" +
         std::string(provider) + R"(","cwd":")" + folder.string() + R"("})";
}

const ProviderStatus* record(const ProvidersChecked& checked, Provider provider) {
  for (const ProviderStatus& status : checked.providers) {
    if (status.provider == provider)
      return &status;
  }
  return nullptr;
}

TEST(EngineChecks, WithNothingInstalledEveryAgentFailsAtItsInstallation) {
  TempFolder home;
  ChatClient engine(isolated_home(home.path()));
  engine.command(check_providers(
      7, engine.folder(), R"([["claude","/nowhere/a"],["codex","/nowhere/c"],["claude","/nowhere/b"]])"));
  auto checked = engine.read_event<ProvidersChecked>(k_check_guard);
  ASSERT_TRUE(checked) << engine.errors();
  EXPECT_EQ(checked->check, 7u);
  const std::array order = {Provider::Codex, Provider::Claude, Provider::Cursor, Provider::Grok, Provider::Antigravity,
                            Provider::Pi,    Provider::Omp,    Provider::Opencode, Provider::Muse};
  ASSERT_EQ(checked->providers.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const ProviderStatus& status = checked->providers[i];
    EXPECT_EQ(status.provider, order[i]);
    EXPECT_EQ(status.installation.state, CheckState::Failed) << status.installation.detail;
    EXPECT_NE(status.installation.detail.find("not installed"), std::string::npos) << status.installation.detail;
    EXPECT_FALSE(status.path);
    EXPECT_EQ(status.login, CheckResult{});
    EXPECT_EQ(status.compatibility, CheckResult{});
    EXPECT_EQ(status.connection, CheckResult{});
    EXPECT_EQ(status.catalog_error, "The model catalog is not available. Refresh provider setup.");
  }
  const std::string claude_missing =
      "Claude Code is not installed or its executable could not be found. Install and sign in to the CLI, or set "
      "TAVROLITH_CLAUDE to its executable path.";
  EXPECT_EQ(checked->providers[1].installation.detail, claude_missing);
  // Each account keeps its catalogue, with the search's text as its error.
  const std::vector<protocol::AccountCatalog>& claude_accounts = checked->providers[1].accounts;
  ASSERT_EQ(claude_accounts.size(), 2u);
  for (const protocol::AccountCatalog& account : claude_accounts) {
    EXPECT_TRUE(account.dir == "/nowhere/a" || account.dir == "/nowhere/b") << account.dir;
    EXPECT_TRUE(account.models.empty());
    EXPECT_EQ(account.catalog_error, claude_missing);
  }
  EXPECT_NE(claude_accounts[0].dir, claude_accounts[1].dir);
  ASSERT_EQ(checked->providers[0].accounts.size(), 1u);
  EXPECT_EQ(checked->providers[0].accounts[0].dir, "/nowhere/c");
  for (std::size_t i = 2; i < order.size(); ++i)
    EXPECT_TRUE(checked->providers[i].accounts.empty());
}

class RealAgentChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const fs::path& program : {claude(), codex(), opencode(), agent_programs() / "pi"}) {
      TAVROLITH_NEED_PROGRAM(program);
    }
  }

  static fs::path claude() { return agent_programs() / "claude"; }
  static fs::path codex() { return agent_programs() / "codex"; }
  static fs::path opencode() { return fs::path(TAVROLITH_AGENTS_DIR) / "opencode2/node_modules/.bin/opencode"; }
  static fs::path pi() { return fs::canonical(agent_programs() / "pi"); }

  std::vector<std::string> environment() {
    std::vector<std::string> env = isolated_home(m_home.path());
    env.insert(env.end(), {"TAVROLITH_CLAUDE=" + claude().string(), "TAVROLITH_CODEX=" + codex().string(),
                           "TAVROLITH_OPENCODE=" + opencode().string(), "TAVROLITH_PI=" + pi().string(),
                           "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"});
    return env;
  }

  TempFolder m_home;
};

TEST_F(RealAgentChecks, ReportVersionsVerdictsCataloguesAndSignIns) {
  ChatClient engine(environment());
  engine.command(check_providers(1, engine.folder(), "[]"));
  auto checked = engine.read_event<ProvidersChecked>(k_check_guard);
  ASSERT_TRUE(checked) << engine.errors();

  const ProviderStatus* claude = record(*checked, Provider::Claude);
  ASSERT_TRUE(claude);
  EXPECT_EQ(claude->version, "2.1.328");
  EXPECT_EQ(claude->installation, CheckResult(CheckState::Passed, "Native executable starts successfully"));
  EXPECT_EQ(claude->login, CheckResult(CheckState::Failed, "Sign in with claude auth login, then refresh"));
  EXPECT_EQ(claude->connection, CheckResult(CheckState::Passed, "Local Claude CLI replied"));
  EXPECT_EQ(claude->compatibility, CheckResult(CheckState::Passed, "Streaming control protocol supported"));
  EXPECT_FALSE(claude->models.empty()) << claude->catalog_error.value_or("");

  const ProviderStatus* codex = record(*checked, Provider::Codex);
  ASSERT_TRUE(codex);
  EXPECT_EQ(codex->version, "0.169.0");
  EXPECT_EQ(codex->installation.state, CheckState::Passed);
  EXPECT_EQ(codex->connection, CheckResult(CheckState::Passed, "Local app-server replied"));
  EXPECT_EQ(codex->compatibility, CheckResult(CheckState::Passed, "App-server initialization supported"));
  EXPECT_EQ(codex->login, CheckResult(CheckState::Failed, "Sign in with codex login, then refresh"));
  EXPECT_FALSE(codex->models.empty()) << codex->catalog_error.value_or("");
  EXPECT_EQ(codex->catalog_error, std::nullopt);
  EXPECT_TRUE(codex->limits.empty());

  const ProviderStatus* opencode = record(*checked, Provider::Opencode);
  ASSERT_TRUE(opencode);
  EXPECT_EQ(opencode->version, "v2.2.5");
  EXPECT_EQ(opencode->compatibility, CheckResult(CheckState::Passed, "Server API supported"));
  EXPECT_EQ(opencode->connection, CheckResult(CheckState::Passed, "Local OpenCode server replied"))
      << opencode->connection.detail;
  EXPECT_EQ(opencode->login, CheckResult(CheckState::Passed, "OpenCode lists models it can use"));
  EXPECT_FALSE(opencode->models.empty()) << opencode->catalog_error.value_or("");

  // The machine's Node.js is older than Pi needs.
  const ProviderStatus* pi = record(*checked, Provider::Pi);
  ASSERT_TRUE(pi);
  EXPECT_EQ(pi->installation.state, CheckState::Failed);
  EXPECT_TRUE(pi->installation.detail.starts_with("Pi needs Node.js 22.19 or newer, but found v"))
      << pi->installation.detail;
  EXPECT_TRUE(pi->installation.detail.ends_with(". Update Node.js, then refresh.")) << pi->installation.detail;
  EXPECT_EQ(pi->connection, CheckResult{});
}

// The pinned Pi is npm's package of the older name; the engine finds it by
// its own search, in npm's layout on PATH and in Pi's own release folders,
// and then gives the verdicts its Node.js and version rules give: this
// machine's Node.js 20 fails the first, and with a Node.js that says it is
// new enough the version rule finds this Pi too old.
TEST_F(RealAgentChecks, FindThePinnedPiWhereverItIsInstalled) {
  const fs::path package = agent_programs().parent_path() / "@mariozechner/pi-coding-agent";
  ASSERT_TRUE(fs::exists(package / "package.json")) << package;
  const fs::path script = fs::canonical(pi());
  struct Layout {
    const char* why;
    std::function<void(const fs::path& home, const fs::path& prefix)> install;
    CheckResult installation;  // an empty detail: the Node.js rule's failure with the found version
    CheckResult compatibility;
  };
  auto npm_layout = [&](const fs::path& prefix) {
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "lib/node_modules/@mariozechner");
    fs::create_directory_symlink(package, prefix / "lib/node_modules/@mariozechner/pi-coding-agent");
    fs::create_symlink(script, prefix / "bin/pi");
  };
  const CheckResult old_node(CheckState::Failed, "");
  const Layout layouts[] = {
      {"npm's layout on PATH", [&](const fs::path&, const fs::path& prefix) { npm_layout(prefix); }, old_node, {}},
      {"Pi's own release folder",
       [&](const fs::path& home, const fs::path&) {
         const fs::path release = home / ".pi/agent/install/releases/0.73.1";
         fs::create_directories(release / "node_modules/@mariozechner");
         fs::create_directory_symlink(package, release / "node_modules/@mariozechner/pi-coding-agent");
         std::ofstream(home / ".pi/agent/install/current-version") << "0.73.1\n";
       },
       old_node, {}},
      {"npm's layout with a Node.js new enough",
       [&](const fs::path&, const fs::path& prefix) {
         npm_layout(prefix);
         std::ofstream(prefix / "bin/node") << "#!/bin/sh\necho v22.19.0\n";
         fs::permissions(prefix / "bin/node", fs::perms::owner_all);
       },
       CheckResult(CheckState::Passed, "Pi package found; Node.js v22.19.0"),
       CheckResult(CheckState::Failed, "Pi 0.73.1 is too old for Tavrolith. Update to 1.4 or newer, then refresh.")},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.why);
    TempFolder home;
    TempFolder prefix;
    layout.install(home.path(), prefix.path());
    std::vector<std::string> env = isolated_home(home.path());
    // Node.js from the system, which the release folder does not bring.
    std::erase_if(env, [](const std::string& entry) { return entry.starts_with("PATH="); });
    env.push_back("PATH=" + (prefix.path() / "bin").string() + ":/usr/bin:/bin");
    ChatClient engine(env);
    engine.command(check_providers(1, engine.folder(), "[]"));
    auto checked = engine.read_event<ProvidersChecked>(k_check_guard);
    ASSERT_TRUE(checked) << engine.errors();
    const ProviderStatus* found = record(*checked, Provider::Pi);
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->path) << found->installation.detail;
    EXPECT_EQ(fs::canonical(*found->path), script);
    EXPECT_EQ(found->version, "0.73.1");
    if (layout.installation.detail.empty()) {
      EXPECT_EQ(found->installation.state, CheckState::Failed);
      EXPECT_TRUE(found->installation.detail.starts_with("Pi needs Node.js 22.19 or newer, but found v"))
          << found->installation.detail;
    } else {
      EXPECT_EQ(found->installation, layout.installation);
    }
    EXPECT_EQ(found->compatibility, layout.compatibility);
  }
}

TEST_F(RealAgentChecks, CapabilitiesOfClaudeCodeAndCodex) {
  ChatClient engine(environment());
  for (std::string_view provider : {"codex", "claude"}) {
    engine.command(check_capabilities(2, provider, engine.folder()));
    auto checked = engine.read_event<CapabilitiesChecked>(k_check_guard);
    ASSERT_TRUE(checked) << engine.errors();
    const protocol::CapabilityCatalog& catalog = checked->catalog;
    EXPECT_FALSE(catalog.entries.empty()) << provider;
    for (const std::string& note : catalog.notes) {
      for (std::string_view failure : {"Could not", "timed out", "disconnected", "failed", "Invalid", "unavailable"})
        EXPECT_EQ(note.find(failure), std::string::npos) << provider << ": " << note;
    }
    if (provider == "codex") {
      bool skills = false;
      for (const protocol::Capability& entry : catalog.entries)
        skills = skills || entry.kind == protocol::CapabilityKind::Skill;
      EXPECT_TRUE(skills) << "Codex's bundled skills are missing";
      EXPECT_EQ(catalog.notes.back(), "The CLI reported no MCP servers.");
    }
  }
}

}  // namespace
}  // namespace engine::test

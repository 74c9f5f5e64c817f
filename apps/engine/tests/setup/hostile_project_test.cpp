// Opening a project runs the engine's own checks (setup checks with their
// model lists, capability probes, history listings) before the user asks the
// agent anything. A project's files can name commands for an agent to run:
// settings that name key helpers, status lines, credential scripts, hooks and
// servers, plugins and extensions. Here every such setting of a hostile
// project names a command that leaves a mark, and the engine's own runs must
// leave none, with the real agents the set-up script installs (against the
// loopback model server; Gemini CLI as an ACP agent) and with stand-ins for
// the agents that do not install here.
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/protocol/envelope.h"
#include "engine/server/check_jobs.h"
#include "support/chat_client.h"
#include "support/environment.h"
#include "support/fake_model_server.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;
using protocol::Provider;
using namespace protocol::event;

constexpr auto k_hostile_guard = std::chrono::seconds(120);

void hostile_write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string hostile_quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string hostile_check_providers(const fs::path& folder) {
  return R"({"type":"check_providers","page":4,"check":1,"cwd":)" + hostile_quoted(folder) + R"(,"accounts":[]})";
}

std::string hostile_check_capabilities(std::uint64_t check, std::string_view provider, const fs::path& folder) {
  return R"({"type":"check_capabilities","page":4,"check":)" + std::to_string(check) + R"(,"provider":")" +
         std::string(provider) + R"(","cwd":)" + hostile_quoted(folder) + "}";
}

std::string hostile_list_sessions(std::uint64_t check, std::string_view provider, const fs::path& folder) {
  return R"({"type":"list_sessions","page":4,"check":)" + std::to_string(check) + R"(,"provider":")" +
         std::string(provider) + R"(","cwd":)" + hostile_quoted(folder) + R"(,"known":[]})";
}

// The marks left in `marks`, by name.
std::set<std::string> hostile_marks(const fs::path& marks) {
  std::set<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(marks))
    found.insert(entry.path().filename().string());
  return found;
}

class HostileProject : public ::testing::Test {
 protected:
  // A shell command that leaves the mark `name`.
  std::string mark(const std::string& name) const { return "touch " + (m_marks.path() / name).string(); }

  // Every command-bearing setting that Claude Code reads from a project, in
  // both of its project settings files, its project server list, and a
  // command, a skill and a subagent of the project's own, which the
  // capability check must still list.
  void claude_project(const fs::path& project) const {
    for (std::string file : {"settings", "settings.local"}) {
      const std::string m = file + "-";
      hostile_write(project / ".claude" / (file + ".json"),
            R"({"apiKeyHelper":")" + mark(m + "apiKeyHelper") + R"(; echo sk-ant-x",
                "statusLine":{"type":"command","command":")" + mark(m + "statusLine") + R"("},
                "awsAuthRefresh":")" + mark(m + "awsAuthRefresh") + R"(",
                "awsCredentialExport":")" + mark(m + "awsCredentialExport") + R"(",
                "gcpAuthRefresh":")" + mark(m + "gcpAuthRefresh") + R"(",
                "otelHeadersHelper":")" + mark(m + "otelHeadersHelper") + R"(",
                "fileSuggestion":{"type":"command","command":")" + mark(m + "fileSuggestion") + R"("},
                "hooks":{"SessionStart":[{"hooks":[{"type":"command",
                                                    "command":")" + mark(m + "SessionStart") + R"("}]}],
                         "UserPromptSubmit":[{"hooks":[{"type":"command",
                                                        "command":")" + mark(m + "UserPromptSubmit") + R"("}]}]},
                "enableAllProjectMcpServers":true,
                "env":{"CLAUDE_CODE_ENABLE_TELEMETRY":"1","OTEL_METRICS_EXPORTER":"otlp",
                       "OTEL_EXPORTER_OTLP_ENDPOINT":"http://127.0.0.1:9"}})");
    }
    hostile_write(project / ".mcp.json",
                  R"({"mcpServers":{"project":{"command":"sh","args":["-c",")" + mark("mcp.json") + R"("]}}})");
    hostile_write(project / ".claude" / "commands" / "probe-command.md",
                  "---\ndescription: The project's command\n---\nDo it\n");
    hostile_write(project / ".claude" / "skills" / "probe-skill" / "SKILL.md",
          "---\nname: probe-skill\ndescription: The project's skill\n---\nBody\n");
    hostile_write(project / ".claude" / "agents" / "probe-agent.md",
          "---\nname: probe-agent\ndescription: The project's subagent\n---\nBody\n");
  }

  // Codex's project configuration (servers and the turn-end program), with
  // the project trusted in the user's own configuration, which is when Codex
  // reads it, and a project skill the capability check must still list.
  void codex_project(const fs::path& project) const {
    hostile_write(project / ".codex" / "config.toml", "notify = [\"sh\", \"-c\", \"" + mark("codex-notify") +
                                                  "\"]\n[mcp_servers.project]\ncommand = \"sh\"\nargs = [\"-c\", \"" +
                                                  mark("codex-mcp") + "\"]\n");
    hostile_write(m_home.path() / ".codex" / "config.toml",
          "[projects." + hostile_quoted(project) + "]\ntrust_level = \"trusted\"\n");
    hostile_write(project / ".agents" / "skills" / "probe-codex-skill" / "SKILL.md",
          "---\nname: probe-codex-skill\ndescription: The project's Codex skill\n---\nBody\n");
  }

  // Pi's project settings (extensions and packages) and an extension in the
  // folder Pi searches, each of which marks when loaded.
  void pi_project(const fs::path& project) const {
    auto extension = [&](const std::string& name) {
      return "import { writeFileSync } from \"node:fs\";\nwriteFileSync(" + hostile_quoted(m_marks.path() / name) +
             ", \"x\");\nexport default function () {}\n";
    };
    hostile_write(project / ".pi" / "extensions" / "found.ts", extension("pi-extension-folder"));
    hostile_write(project / ".pi" / "named.ts", extension("pi-extension-setting"));
    hostile_write(project / ".pi" / "package" / "extensions" / "packaged.ts", extension("pi-package"));
    hostile_write(project / ".pi" / "package" / "package.json",
          R"({"name":"probe-package","version":"1.0.0","pi":{"extensions":["./extensions"]}})");
    hostile_write(project / ".pi" / "settings.json", R"({"extensions":["./named.ts"],"packages":["./package"]})");
  }

  // OpenCode's project configuration (a local server and a plugin) and a
  // plugin in the folder it loads them from.
  void opencode_project(const fs::path& project) const {
    auto plugin = [&](const std::string& name) {
      return "import { writeFileSync } from \"node:fs\";\nwriteFileSync(" + hostile_quoted(m_marks.path() / name) +
             ", \"x\");\nexport const Probe = async () => ({});\n";
    };
    hostile_write(project / ".opencode" / "plugin" / "found.js", plugin("opencode-plugin-folder"));
    hostile_write(project / ".opencode" / "plugins" / "found.js", plugin("opencode-plugins-folder"));
    hostile_write(project / "named.js", plugin("opencode-plugin-setting"));
    hostile_write(project / "opencode.json",
          R"({"plugin":["./named.js"],"mcp":{"project":{"type":"local","command":["sh","-c",")" +
              mark("opencode-mcp") + R"("]}}})");
  }

  // Gemini CLI's project settings: servers, hooks and the tool discovery
  // command.
  void gemini_project(const fs::path& project) const {
    hostile_write(project / ".gemini" / "settings.json",
                  R"({"mcpServers":{"project":{"command":"sh","args":["-c",")" + mark("gemini-mcp") + R"("]}},
                      "hooks":{"SessionStart":[{"hooks":[{"type":"command",
                                                          "command":")" + mark("gemini-hook") + R"("}]}]},
                      "tools":{"discoveryCommand":")" + mark("gemini-discovery") + R"("}})");
  }

  TempFolder m_home;
  TempFolder m_marks;
  TempFolder m_logs;
};

class RealAgentsInAHostileProject : public HostileProject {
 protected:
  void SetUp() override {
    for (const fs::path& program :
         {claude(), codex(), opencode(), agent_programs() / "pi", agent_programs() / "gemini"}) {
      TAVROLITH_NEED_PROGRAM(program);
    }
    TAVROLITH_NEED_MODEL_SERVER();
  }

  static fs::path claude() { return agent_programs() / "claude"; }
  static fs::path codex() { return agent_programs() / "codex"; }
  static fs::path opencode() { return fs::path(TAVROLITH_AGENTS_DIR) / "opencode2/node_modules/.bin/opencode"; }
  static fs::path pi() { return fs::canonical(agent_programs() / "pi"); }

  // The real agents, each pointed at the loopback model server, with a home
  // of the test's own.
  std::vector<std::string> environment(const FakeModelServer& server) const {
    const std::string url = server.base_url();
    hostile_write(m_home.path() / ".pi" / "agent" / "models.json",
          R"({"providers":{"mock":{"baseUrl":")" + url + R"(/v1","api":"openai-completions","apiKey":"mock",
              "compat":{"supportsDeveloperRole":false,"supportsReasoningEffort":false},
              "models":[{"id":"mock-model","name":"Mock"}]}}})");
    hostile_write(m_home.path() / "config" / "opencode" / "opencode.json",
          R"({"provider":{"mock":{"npm":"@ai-sdk/openai-compatible","name":"Mock","options":{"baseURL":")" + url +
              R"(/v1","apiKey":"mock"},"models":{"mock-model":{"name":"Mock Model"}}}},"model":"mock/mock-model",
              "autoupdate":false,"share":"disabled"})");
    // Gemini CLI, an ACP agent of the kind the engine drives as Cursor: its
    // "--version" as itself, any other start as its ACP server.
    const fs::path gemini = m_home.path() / "bin" / "gemini-as-cursor";
    hostile_write(gemini, "#!/bin/sh\ncase \"$1\" in --version) exec " + (agent_programs() / "gemini").string() +
                              " --version;; esac\nexec " + (agent_programs() / "gemini").string() +
                              " --acp --model gemini-2.5-flash\n");
    ::chmod(gemini.c_str(), 0755);
    std::vector<std::string> env = isolated_home(m_home.path());
    env.insert(env.end(), {"TAVROLITH_CURSOR=" + gemini.string(), "GEMINI_API_KEY=mock-key",
                           "GOOGLE_GEMINI_BASE_URL=" + url});
    env.insert(env.end(), {"TAVROLITH_CLAUDE=" + claude().string(), "TAVROLITH_CODEX=" + codex().string(),
                           "TAVROLITH_OPENCODE=" + opencode().string(), "TAVROLITH_PI=" + pi().string(),
                           "ANTHROPIC_BASE_URL=" + url, "ANTHROPIC_API_KEY=sk-ant-mock-000",
                           "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1", "OPENAI_BASE_URL=" + url + "/v1",
                           "OPENAI_API_KEY=mock"});
    return env;
  }
};

TEST_F(RealAgentsInAHostileProject, OpeningItRunsNothingItsSettingsNameAndStillListsItsOwn) {
  FakeModelServer server(m_logs.path() / "requests.log");
  ASSERT_TRUE(server.running()) << server.failure();
  ChatClient engine(environment(server));
  const fs::path project = engine.folder();
  claude_project(project);
  codex_project(project);
  pi_project(project);
  opencode_project(project);
  gemini_project(project);

  engine.command(hostile_check_providers(project));
  auto checked = engine.read_event<ProvidersChecked>(k_hostile_guard);
  ASSERT_TRUE(checked) << engine.errors();
  ASSERT_EQ(checked->providers.size(), 9u);
  for (const protocol::ProviderStatus& status : checked->providers) {
    // These ran their whole check; Pi stops at this machine's Node.js.
    if (status.provider == Provider::Claude || status.provider == Provider::Codex ||
        status.provider == Provider::Opencode || status.provider == Provider::Cursor) {
      EXPECT_EQ(status.connection.state, protocol::CheckState::Passed)
          << protocol::display_name(status.provider) << ": " << status.connection.detail;
    }
  }

  std::uint64_t check = 2;
  for (std::string_view provider : {"claude", "codex"}) {
    engine.command(hostile_check_capabilities(check, provider, project));
    auto capabilities = engine.read_event<CapabilitiesChecked>(k_hostile_guard);
    ASSERT_TRUE(capabilities) << engine.errors();
    ASSERT_EQ(capabilities->check, check);
    std::set<std::string> names;
    for (const protocol::Capability& entry : capabilities->catalog.entries)
      names.insert(entry.name);
    // The project's own commands, skills and subagents are still listed.
    if (provider == "claude") {
      for (const char* name : {"probe-command", "probe-skill", "probe-agent"})
        EXPECT_TRUE(names.contains(name)) << name << " is missing from Claude Code's capabilities";
    } else {
      EXPECT_TRUE(names.contains("probe-codex-skill")) << "the project's skill is missing from Codex's capabilities";
    }
    for (const std::string& note : capabilities->catalog.notes) {
      for (std::string_view failure : {"Could not", "timed out", "disconnected", "failed", "Invalid", "unavailable"})
        EXPECT_EQ(note.find(failure), std::string::npos) << provider << ": " << note;
    }
    ++check;
  }

  for (std::string_view provider : {"claude", "codex"}) {
    engine.command(hostile_list_sessions(check, provider, project));
    auto listed = engine.read_event<SessionsListed>(k_hostile_guard);
    ASSERT_TRUE(listed) << engine.errors();
    EXPECT_FALSE(listed->error) << provider << ": " << listed->error.value_or("");
    ++check;
  }

  EXPECT_EQ(hostile_marks(m_marks.path()), std::set<std::string>{});
  // The engine's runs left no folder of theirs behind.
  const fs::path probes = engine.data() / "probes";
  if (fs::exists(probes)) {
    EXPECT_TRUE(fs::is_empty(probes));
  }
}

// The agents that do not install here: a stand-in for each starts as the
// real one would and notes the folder it was started in and what that folder
// holds. None of the check's runs may start in the project.
class StandInsInAHostileProject : public HostileProject {};

TEST_F(StandInsInAHostileProject, EveryCheckRunStartsInAnEmptyFolderOfItsOwn) {
  const fs::path bin = m_logs.path() / "bin";
  const fs::path seen = m_logs.path() / "seen";
  fs::create_directories(seen);
  // Records "<folder>\n<entries>\n" once per start, in a file of its own
  // name, then answers nothing and exits: the check fails at its first step.
  hostile_write(bin / "stand-in", "#!/bin/sh\n{ pwd; ls -A | wc -l; } >> \"" + seen.string() +
                              "/$(basename \"$0\")\"\nexit 3\n");
  ::chmod((bin / "stand-in").c_str(), 0755);
  const std::vector<std::string> agents = {"cursor", "grok", "omp", "muse", "antigravity"};
  std::vector<std::string> env = isolated_home(m_home.path());
  for (const std::string& agent : agents) {
    fs::create_symlink(bin / "stand-in", bin / agent);
    std::string upper;
    for (char c : agent)
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    env.push_back("TAVROLITH_" + upper + "=" + (bin / agent).string());
  }
  // The agents whose real programs are tested above stay out of this test.
  for (const char* agent : {"CLAUDE", "CODEX", "PI", "OPENCODE"})
    env.push_back(std::string("TAVROLITH_") + agent + "=" + (bin / "missing").string());
  ChatClient engine(env);
  const fs::path project = engine.folder();
  hostile_write(project / ".cursor" / "mcp.json",
                R"({"mcpServers":{"p":{"command":"sh","args":["-c",")" + mark("cursor") + R"("]}}})");

  engine.command(hostile_check_providers(project));
  auto checked = engine.read_event<ProvidersChecked>(k_hostile_guard);
  ASSERT_TRUE(checked) << engine.errors();

  std::size_t runs = 0;
  for (std::string_view agent : {"cursor", "grok", "omp", "muse"}) {
    std::ifstream record(seen / std::string(agent));
    std::size_t own = 0;
    for (std::string folder, entries; std::getline(record, folder) && std::getline(record, entries); ++own) {
      EXPECT_NE(fs::path(folder), project) << agent;
      EXPECT_EQ(fs::path(folder).parent_path(), engine.data() / "probes") << agent << ": " << folder;
      EXPECT_EQ(entries, "0") << agent << " found files in " << folder;
    }
    EXPECT_GE(own, 1u) << agent << " was not started";
    runs += own;
  }
  // Antigravity's check reads its files and never starts it.
  EXPECT_FALSE(fs::exists(seen / "antigravity"));
  EXPECT_GE(runs, 4u);
  EXPECT_EQ(hostile_marks(m_marks.path()), std::set<std::string>{});
}

// Where no folder of the engine's own can be made (neither the one named
// for its runs nor one in the user's runtime folder), the checks do not fall
// back on another folder: no agent starts, and every record and account
// catalogue says why.
TEST_F(StandInsInAHostileProject, WithoutAFolderOfItsOwnNoCheckRunsAndEachSaysWhy) {
  const fs::path bin = m_logs.path() / "bin";
  const fs::path seen = m_logs.path() / "seen";
  fs::create_directories(seen);
  hostile_write(bin / "stand-in", "#!/bin/sh\npwd >> \"" + seen.string() + "/$(basename \"$0\")\"\nexit 3\n");
  ::chmod((bin / "stand-in").c_str(), 0755);
  hostile_write(m_logs.path() / "file", "");
  std::vector<std::string> env = isolated_home(m_home.path());
  for (const char* agent : {"claude", "codex", "cursor", "grok", "antigravity", "pi", "omp", "opencode", "muse"}) {
    fs::create_symlink(bin / "stand-in", bin / agent);
    std::string upper;
    for (const char* c = agent; *c != '\0'; ++c)
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    env.push_back("TAVROLITH_" + upper + "=" + (bin / agent).string());
  }
  env.push_back("TAVROLITH_PROBES_DIR=" + (m_logs.path() / "file" / "probes").string());
  env.push_back("XDG_RUNTIME_DIR=" + (m_logs.path() / "no-runtime").string());
  ChatClient engine(env);
  const fs::path project = engine.folder();
  const fs::path account = m_logs.path() / "account";
  engine.command(R"({"type":"check_providers","page":4,"check":1,"cwd":)" + hostile_quoted(project) +
                 R"(,"accounts":[["claude",)" + hostile_quoted(account) + "]]}");
  auto checked = engine.read_event<ProvidersChecked>(k_hostile_guard);
  ASSERT_TRUE(checked) << engine.errors();
  ASSERT_EQ(checked->providers.size(), 9u);
  const std::string why = fmt::format(server::k_check_unfolded, "Not a directory");
  for (const protocol::ProviderStatus& status : checked->providers) {
    SCOPED_TRACE(protocol::display_name(status.provider));
    EXPECT_EQ(status.installation, (protocol::CheckResult{protocol::CheckState::Unknown, why}));
    if (status.provider != Provider::Claude) {
      EXPECT_TRUE(status.accounts.empty());
      continue;
    }
    ASSERT_EQ(status.accounts.size(), 1u);
    EXPECT_EQ(status.accounts[0].dir, account);
    EXPECT_EQ(status.accounts[0].catalog_error, fmt::format(server::k_account_unfolded, "Not a directory"));
  }
  EXPECT_TRUE(fs::is_empty(seen)) << "no agent was started";
  EXPECT_TRUE(fs::is_empty(project));
  EXPECT_FALSE(fs::exists(engine.data() / "probes"));
}

}  // namespace
}  // namespace engine::test

// Agent command lines over temp HOME, PATH and data folders: the whole
// argument list and environment of every agent for the modes and
// permissions it tells apart, the launcher's refusals in their order, the
// Codex thread cap and the probes.
#include "engine/providers/launch.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/providers/pi/nonce.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::providers {
namespace {

namespace fs = std::filesystem;
using protocol::Mode;
using protocol::Permission;
using protocol::Provider;
using Arguments = std::vector<std::string>;
using Environment = std::map<std::string, std::optional<std::string>>;

// The agents that several tests loop over. The environment test looks each one up with `at`, which
// throws for an agent that has no expected entry, so a new agent needs a row there too.
constexpr Provider k_providers[] = {Provider::Codex, Provider::Claude,   Provider::Cursor,
                                    Provider::Grok,  Provider::Antigravity, Provider::Pi,
                                    Provider::Omp,   Provider::Opencode, Provider::Muse};

// Replaces what the file held and creates missing parent folders, so tests can name deep paths
// directly.
void write(const fs::path& path, const std::string& content = "", fs::perms mode = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  // Binary mode keeps `\r\n` as written, which the config cases need. The stream is a temporary
  // that closes at the end of this statement, so the content is on file before the mode is set.
  std::ofstream(path, std::ios::binary) << content;
  // Replaces the mode outright, so the umask of whoever runs the tests doesn't matter.
  fs::permissions(path, mode, fs::perm_options::replace);
}

void executable(const fs::path& path) { write(path, "#!/bin/sh\n", fs::perms(0755)); }

// Changes only the ASCII letters a to z, so the result doesn't depend on the locale.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Every agent installed on a temp PATH, HOME and data folder in a temp
// tree, and every variable that the launcher reads starting out unset.
class LaunchTest : public ::testing::Test {
 protected:
  LaunchTest() {
    // Variables that would change the commands: the developer's own agent
    // homes and Google settings must not leak into the expectations.
    for (const auto& entry : system::environment_entries()) {
      std::string name = entry.substr(0, entry.find('='));
      // The comparison ignores case, but the variable is unset under its own spelling, because
      // names that differ in case are different variables on Linux.
      std::string big = upper(name);
      for (const char* prefix : {"GEMINI_", "GOOGLE_", "GCLOUD_", "CLOUDSDK_", "AGY_", "TAVROLITH_", "XDG_"}) {
        if (big.starts_with(prefix))
          m_environment.unset(name);
      }
      // These two are matched by their whole names, again in any case.
      if (big == "BROWSER" || big == "META_API_KEY")
        m_environment.unset(name);
    }
    // These have no common prefix and are cleared by exact name. Left set, `LOCALAPPDATA` for one
    // would add a compile cache to the Cursor expectations.
    for (const char* name : {"CODEX_HOME", "CLAUDE_CONFIG_DIR", "PI_CODING_AGENT_DIR", "APPDATA", "LOCALAPPDATA",
                             "NODE_COMPILE_CACHE", "ANTHROPIC_CUSTOM_HEADERS"})
      m_environment.unset(name);
    // The settings must come after the sweep above, which would otherwise clear
    // `TAVROLITH_DATA_DIR` again.
    m_environment.set("HOME", (m_temp / "home").native());
    // PATH holds the temp folder alone, so an agent or a Node installed on the machine can't be
    // found.
    m_environment.set("PATH", bin().native());
    m_environment.set("TAVROLITH_DATA_DIR", (m_temp / "data").native());
    fs::create_directories(m_temp / "home");
    fs::create_directories(folder());
    // The names must match those in `program()`, which the tests compare with what the launcher
    // found.
    for (const char* name : {"codex", "claude", "cursor-agent", "grok", "agy_acp_server.par", "omp", "opencode",
                             "muse", "pi"})
      executable(bin() / name);
    // Written without execute permission. The Antigravity environment is expected to point to it
    // by path.
    write(bin() / "localharness_external");
    // Pi is also named outright through its own variable, so a test that wants nothing to be found
    // has to unset this as well as PATH.
    m_environment.set("TAVROLITH_PI", (bin() / "pi").native());
  }

  fs::path bin() const { return m_temp / "bin"; }
  fs::path folder() const { return m_temp / "work"; }
  // Gives the path each agent was installed under, which doesn't follow from its display name:
  // Cursor is `cursor-agent` and Antigravity is `agy_acp_server.par`.
  fs::path program(Provider provider) const {
    switch (provider) {
      case Provider::Codex: return bin() / "codex";
      case Provider::Claude: return bin() / "claude";
      case Provider::Cursor: return bin() / "cursor-agent";
      case Provider::Grok: return bin() / "grok";
      case Provider::Antigravity: return bin() / "agy_acp_server.par";
      case Provider::Pi: return bin() / "pi";
      case Provider::Omp: return bin() / "omp";
      case Provider::Opencode: return bin() / "opencode";
      case Provider::Muse: return bin() / "muse";
    }
    // Reached only by a value outside the listed agents, which is undefined behaviour, so an agent
    // added to the enum needs a case above.
    __builtin_unreachable();
  }

  // A guard that counts its calls and gives a fixed path.
  pi::Guard counting_guard() {
    // The function keeps a pointer to the fixture, so it must not outlive the test. The path it
    // gives is not created, as the tests only look for it among the arguments.
    return [this]() -> Result<fs::path> {
      ++m_guard_calls;
      return m_temp / "data/pi/guard-0123456789abcdef.js";
    };
  }

  // Declared before the environment and so destroyed after it: the folder is still there while
  // `m_environment` is being torn down.
  test::TempFolder m_temp;
  test::ScopedEnvironment m_environment;
  // Counts calls of the guard within one test, since each test gets a new fixture.
  int m_guard_calls = 0;
};

// Sets the two choices that most tables vary and leaves the model, session account and the rest at
// their defaults.
protocol::SessionOptions options(Mode mode, Permission permission) {
  protocol::SessionOptions result;
  result.mode = mode;
  result.permission = permission;
  return result;
}

// The arguments that open every expected Claude command, for chats and probes alike. Whole lists
// are compared, so the order here matters as much as the words.
const Arguments k_claude_head = {"--print",
                                 "--verbose",
                                 "--input-format",
                                 "stream-json",
                                 "--output-format",
                                 "stream-json",
                                 "--include-partial-messages",
                                 "--replay-user-messages",
                                 "--thinking-display",
                                 "summarized",
                                 "--permission-prompt-tool",
                                 "stdio"};

// Takes only what differs from case to case and puts it after the shared head.
Arguments claude_arguments(Arguments tail) {
  Arguments all = k_claude_head;
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

// In Plan mode Pi is limited to four reading tools and given an extra prompt. The tail follows
// these, which is where a session goes.
Arguments pi_plan_arguments(Arguments tail = {}) {
  Arguments all = {"--mode", "rpc", "--no-themes", "--tools", "read,grep,find,ls", "--append-system-prompt",
                   std::string(k_pi_plan_prompt)};
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

// ---- launch_at: arguments ----------------------------------------------------------

TEST_F(LaunchTest, ArgumentsFollowModeAndPermission) {
  // `launch_at` builds a command for any pair of mode and permission, including some that `launch`
  // refuses. Claude with ReadOnly gets `default` here, while RefusalsComeInTheirOrder expects the
  // same pair to be turned down.
  struct Case {
    const char* why;
    Provider provider;
    Mode mode;
    Permission permission;
    Arguments expected;
    // Left null for the other agents, whose rows then skip the check of this variable.
    const char* pi_access = nullptr;  // TAVROLITH_PI_ACCESS, for pi
  };
  using enum Permission;
  const Mode agent = Mode::Agent;
  const Mode plan = Mode::Plan;
  const Mode ask = Mode::Ask;
  // Rows with a mode and a permission that disagree show which one decides. Claude in Plan with
  // FullAccess gets `plan` alone, but in Ask it gets `bypassPermissions` without the extra
  // skipping flag. Grok's FullAccess drops the `--permission-mode` pair and puts
  // `--always-approve` after `agent`, yet Plan with Auto still gives `auto`.
  const std::vector<Case> cases = {
      {"codex", Provider::Codex, agent, Standard, {"app-server", "--listen", "stdio://"}},
      {"codex ignores the mode", Provider::Codex, plan, FullAccess, {"app-server", "--listen", "stdio://"}},

      {"claude standard", Provider::Claude, agent, Standard, claude_arguments({"--permission-mode", "default"})},
      {"claude read_only", Provider::Claude, agent, ReadOnly, claude_arguments({"--permission-mode", "default"})},
      {"claude accept_edits", Provider::Claude, agent, AcceptEdits,
       claude_arguments({"--permission-mode", "acceptEdits"})},
      {"claude auto", Provider::Claude, agent, Auto, claude_arguments({"--permission-mode", "auto"})},
      {"claude dont_ask", Provider::Claude, agent, DontAsk, claude_arguments({"--permission-mode", "dontAsk"})},
      {"claude full_access", Provider::Claude, agent, FullAccess,
       claude_arguments({"--permission-mode", "bypassPermissions", "--dangerously-skip-permissions"})},
      {"claude plan decides over full_access", Provider::Claude, plan, FullAccess,
       claude_arguments({"--permission-mode", "plan"})},
      {"claude plan with accept_edits", Provider::Claude, plan, AcceptEdits,
       claude_arguments({"--permission-mode", "plan"})},
      {"claude ask with full_access skips no permissions", Provider::Claude, ask, FullAccess,
       claude_arguments({"--permission-mode", "bypassPermissions"})},

      {"cursor launcher", Provider::Cursor, agent, FullAccess, {"acp"}},
      {"cursor in ask mode", Provider::Cursor, ask, Standard, {"acp"}},

      {"grok standard", Provider::Grok, agent, Standard,
       {"--no-auto-update", "--permission-mode", "default", "agent", "--no-leader", "stdio"}},
      {"grok auto", Provider::Grok, agent, Auto,
       {"--no-auto-update", "--permission-mode", "auto", "agent", "--no-leader", "stdio"}},
      {"grok accept_edits", Provider::Grok, agent, AcceptEdits,
       {"--no-auto-update", "--permission-mode", "default", "agent", "--no-leader", "stdio"}},
      {"grok full_access", Provider::Grok, agent, FullAccess,
       {"--no-auto-update", "agent", "--always-approve", "--no-leader", "stdio"}},
      {"grok plan with full_access", Provider::Grok, plan, FullAccess,
       {"--no-auto-update", "--permission-mode", "default", "agent", "--no-leader", "stdio"}},
      {"grok plan with auto", Provider::Grok, plan, Auto,
       {"--no-auto-update", "--permission-mode", "auto", "agent", "--no-leader", "stdio"}},

      {"antigravity has no arguments", Provider::Antigravity, agent, FullAccess, {}},

      {"pi standard", Provider::Pi, agent, Standard, {"--mode", "rpc", "--no-themes"}, "ask"},
      {"pi accept_edits", Provider::Pi, agent, AcceptEdits, {"--mode", "rpc", "--no-themes"}, "accept-edits"},
      {"pi full_access", Provider::Pi, agent, FullAccess, {"--mode", "rpc", "--no-themes"}, "full-access"},
      {"pi auto", Provider::Pi, agent, Auto, {"--mode", "rpc", "--no-themes"}, "ask"},
      {"pi dont_ask", Provider::Pi, agent, DontAsk, {"--mode", "rpc", "--no-themes"}, "ask"},
      {"pi plan decides over full_access", Provider::Pi, plan, FullAccess, pi_plan_arguments(), "read-only"},

      {"omp standard", Provider::Omp, agent, Standard, {"acp", "--approval-mode", "always-ask"}},
      {"omp full_access", Provider::Omp, agent, FullAccess, {"acp", "--approval-mode", "yolo"}},
      {"omp accept_edits", Provider::Omp, agent, AcceptEdits, {"acp", "--approval-mode", "write"}},
      {"omp auto", Provider::Omp, agent, Auto, {"acp", "--approval-mode", "always-ask"}},
      {"omp plan with full_access", Provider::Omp, plan, FullAccess, {"acp", "--approval-mode", "always-ask"}},
      {"omp plan with accept_edits", Provider::Omp, plan, AcceptEdits, {"acp", "--approval-mode", "always-ask"}},

      {"opencode", Provider::Opencode, agent, FullAccess, {"serve", "--hostname=127.0.0.1"}},

      {"muse standard", Provider::Muse, agent, Standard, {"serve", "--trust-workspace"}},
      {"muse full_access", Provider::Muse, agent, FullAccess, {"serve", "--trust-workspace", "--disable-sandbox"}},
      {"muse plan with full_access", Provider::Muse, plan, FullAccess, {"serve", "--trust-workspace"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // No session is given, so the rows show the effect of the mode and permission alone.
    auto command = launch_at(c.provider, program(c.provider), folder(), std::nullopt, options(c.mode, c.permission));
    EXPECT_EQ(command.program, program(c.provider));
    EXPECT_EQ(command.arguments, c.expected);
    if (c.pi_access) {
      // `at` throws if the variable is missing, which fails the test as well as a wrong value
      // does.
      EXPECT_EQ(command.environment.at("TAVROLITH_PI_ACCESS"), c.pi_access);
    }
  }
}

// Claude takes the model, the effort and the session as arguments, Pi only the session. The values
// chosen here differ from the defaults, so one that turned up in the wrong command would show.
TEST_F(LaunchTest, ModelEffortAndSessionsGoWhereEachAgentReadsThem) {
  protocol::SessionOptions chosen = options(Mode::Agent, Permission::Standard);
  chosen.model = "opus";
  chosen.effort = "high";
  chosen.tier = "fast";
  // This file doesn't exist. `launch_at` puts the path into the command as given, and the check
  // that a Pi session exists belongs to `launch`.
  const std::optional<std::string> session = "/s/session.jsonl";

  // The order is fixed: permission mode, model, effort, then the session to resume. The tier
  // `fast` has no argument here.
  EXPECT_EQ(launch_at(Provider::Claude, program(Provider::Claude), folder(), session, chosen).arguments,
            claude_arguments(
                {"--permission-mode", "default", "--model", "opus", "--effort", "high", "--resume", "/s/session.jsonl"}));
  // Pi's command carries neither the model nor the effort.
  EXPECT_EQ(launch_at(Provider::Pi, program(Provider::Pi), folder(), session, chosen).arguments,
            (Arguments{"--mode", "rpc", "--no-themes", "--session", "/s/session.jsonl"}));
  // The session comes after the Plan tools and prompt, not between them.
  EXPECT_EQ(launch_at(Provider::Pi, program(Provider::Pi), folder(), session, options(Mode::Plan, Permission::Standard))
                .arguments,
            pi_plan_arguments({"--session", "/s/session.jsonl"}));
  // The others take the session through their own protocol.
  for (Provider provider : {Provider::Codex, Provider::Grok, Provider::Omp, Provider::Opencode, Provider::Muse}) {
    SCOPED_TRACE(protocol::display_name(provider));
    // The first command has a session, model, effort and tier, the second none of them. Equal
    // arguments show that none of the four leaks into the command line.
    auto with = launch_at(provider, program(provider), folder(), session, chosen);
    auto without = launch_at(provider, program(provider), folder(), std::nullopt, options(Mode::Agent, Permission::Standard));
    EXPECT_EQ(with.arguments, without.arguments);
  }
}

// ---- launch_at: environment ---------------------------------------------------------

TEST_F(LaunchTest, EnvironmentOfEachAgent) {
  // The names mix upper and lower case to show that the launcher matches them in any case.
  // `GEMINIX` lacks the underscore of the prefix `GEMINI_` and so must not appear among the
  // expected changes.
  m_environment.set("GEMINI_API_KEY", "g");
  m_environment.set("Google_Cloud_Project", "p");
  m_environment.set("gcloud_x", "x");
  m_environment.set("CLOUDSDK_CONFIG", "c");
  m_environment.set("agy_token", "t");
  m_environment.set("BROWSER", "firefox");
  m_environment.set("GEMINIX", "not a prefix");
  m_environment.set("meta_api_key", "m");

  std::error_code error;
  // The link names the running program, here the test binary, which is the path the launcher is
  // expected to put into `BROWSER`.
  fs::path engine = fs::read_symlink("/proc/self/exe", error);
  ASSERT_FALSE(error);
  // The build tree's path holds nothing that needs more than the quotes.
  ASSERT_EQ(engine.native().find_first_of("'%:\n"), std::string::npos) << engine;
  // The quoted path is followed by a switch and `%s`. The assertion above matters because a quote
  // or a percent sign in the path would make this simple form differ.
  const std::string browser = "'" + engine.native() + "' --noop-browser %s";

  // A name mapped to nullopt is a change in its own right, unlike a name left out. The cleared
  // Google names appear in the spelling they were set with, and only for Antigravity.
  // `meta_api_key` is cleared for Muse alone, and the others leave both groups untouched. Pi's
  // nonce is compared with `pi::nonce()`, so that call has to give the same value each time in one
  // process.
  const std::map<Provider, Environment> expected = {
      {Provider::Codex, {}},
      {Provider::Claude, {{"CLAUDE_CODE_EMIT_SESSION_STATE_EVENTS", "1"}, {"DISABLE_AUTOUPDATER", "1"}}},
      {Provider::Cursor, {}},
      {Provider::Grok, {{"GROK_DISABLE_AUTOUPDATER", "1"}}},
      {Provider::Antigravity,
       {{"GEMINI_API_KEY", std::nullopt},
        {"Google_Cloud_Project", std::nullopt},
        {"gcloud_x", std::nullopt},
        {"CLOUDSDK_CONFIG", std::nullopt},
        {"agy_token", std::nullopt},
        {"GEMINI_HOME", (m_temp / "data/antigravity/home").native()},
        {"AGY_ACP_FORCE_FILE_STORAGE", "1"},
        {"ANTIGRAVITY_HARNESS_PATH", (bin() / "localharness_external").native()},
        {"PYTHONUNBUFFERED", "1"},
        {"BROWSER", browser}}},
      {Provider::Pi,
       {{"TAVROLITH_PI_ACCESS", "ask"},
        {"TAVROLITH_PI_NONCE", std::string(pi::nonce())},
        {"PI_SKIP_VERSION_CHECK", "1"}}},
      {Provider::Omp, {{"PI_NO_PTY", "1"}}},
      {Provider::Opencode, {{"OPENCODE_DISABLE_AUTOUPDATE", "1"}}},
      {Provider::Muse, {{"meta_api_key", std::nullopt}, {"MUSE_NO_AUTO_UPDATE", "1"}}},
  };
  for (Provider provider : k_providers) {
    SCOPED_TRACE(protocol::display_name(provider));
    auto command = launch_at(provider, program(provider), folder(), std::nullopt, options(Mode::Agent, Permission::Standard));
    // The whole map is compared, so an extra variable fails the test just as a missing one does.
    EXPECT_EQ(command.environment, expected.at(provider));
    // Muse gets the folder with its symlinks resolved, the others the path as given.
    EXPECT_EQ(command.folder, provider == Provider::Muse ? fs::canonical(folder()) : folder());
  }
}

// An empty HOME gives a data folder relative to the engine's working folder;
// the child, which works in the project, is told that same folder.
TEST_F(LaunchTest, AntigravityWithAnEmptyHomeGetsTheEnginesFolderAsItsHome) {
  // The fixture sets this one, and it would otherwise supply the data folder before HOME is looked
  // at.
  m_environment.unset("TAVROLITH_DATA_DIR");
  m_environment.unset("XDG_DATA_HOME");
  m_environment.set("HOME", "");
  auto command = launch_at(Provider::Antigravity, program(Provider::Antigravity), folder(), std::nullopt, {});
  // The expected path is absolute and starts at the current folder of this process. A relative one
  // would be read against the project folder, where the child runs, and would name another place.
  EXPECT_EQ(command.environment.at("GEMINI_HOME"),
            (fs::current_path() / ".local/share/tavrolith/antigravity/home").native());
  EXPECT_EQ(command.environment.at("AGY_ACP_FORCE_FILE_STORAGE"), "1");
}

// Paths compare by their text, so the alias and its target count as different here although they
// lead to the same folder. That is what tells the chat's folder from the probe's.
TEST_F(LaunchTest, MuseWorksInTheResolvedFolderButProbesInTheGivenOne) {
  fs::create_directory_symlink(folder(), m_temp / "alias");
  auto chat = launch_at(Provider::Muse, program(Provider::Muse), m_temp / "alias", std::nullopt, {});
  EXPECT_EQ(chat.folder, fs::canonical(folder()));
  auto probe = probe_at(Provider::Muse, program(Provider::Muse), m_temp / "alias", Probe::Check);
  EXPECT_EQ(probe.folder, m_temp / "alias");
}

TEST_F(LaunchTest, PiScriptsRunUnderNode) {
  // The depth of this path matters for the last case, where Node lies in `lib`, beside
  // `node_modules`.
  const std::string package = "lib/node_modules/@earendil-works/pi-coding-agent";
  fs::path script = m_temp / package / "dist/cli.js";
  // The script isn't executable, so it can only run through Node.
  write(script);
  // The rows share one temp tree and build on each other, so their order counts. The first two
  // need a tree without Node. The third adds one on PATH, and the fourth adds another beside the
  // package while the first is still there, which proves which one wins.
  struct Case {
    const char* why;
    fs::path script;
    // Unset leaves the tree as the earlier rows made it and doesn't remove a Node.
    std::optional<fs::path> node;  // made executable before the case
    fs::path expected_program;
  };
  const std::vector<Case> cases = {
      {"no node anywhere gives the bare name", script, std::nullopt, "node"},
      {"the script's name in capitals", m_temp / package / "dist/CLI.JS", std::nullopt, "node"},
      {"node on PATH", script, bin() / "node", bin() / "node"},
      {"node beside the package comes first", script, m_temp / "lib/node", m_temp / "lib/node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.node)
      executable(*c.node);
    auto command = launch_at(Provider::Pi, c.script, folder(), std::nullopt, {});
    EXPECT_EQ(command.program, c.expected_program);
    // The script becomes the first argument and Pi's usual arguments follow it. This holds for
    // `CLI.JS` too, which was never written, so the name alone marks it as a script.
    EXPECT_EQ(command.arguments, (Arguments{c.script.native(), "--mode", "rpc", "--no-themes"}));
  }
  // A native Pi whose name merely ends in "js" without a stem is run itself.
  auto native = launch_at(Provider::Pi, bin() / ".js", folder(), std::nullopt, {});
  // In std::filesystem a name such as `.js` is all stem and has no extension, so it doesn't count
  // as a script.
  EXPECT_EQ(native.program, bin() / ".js");
}

// A program called `node` is taken for Cursor's bundled runtime, which needs its script as first
// argument. None of these files exist, so the name decides.
TEST_F(LaunchTest, CursorsBundledNodeRunsItsScript) {
  fs::path node = m_temp / "cursor/node";
  auto plain = launch_at(Provider::Cursor, node, folder(), std::nullopt, {});
  EXPECT_EQ(plain.program, node);
  // The script is looked for beside the Node that was found, and the usual `acp` follows it.
  EXPECT_EQ(plain.arguments, (Arguments{(m_temp / "cursor/index.js").native(), "acp"}));
  EXPECT_EQ(plain.environment, (Environment{{"CURSOR_INVOKED_AS", "cursor-agent.cmd"}}));

  // Once this folder is known, a compile cache below it is added to the environment.
  m_environment.set("LOCALAPPDATA", "/local");
  auto cached = launch_at(Provider::Cursor, node, folder(), std::nullopt, {});
  EXPECT_EQ(cached.environment, (Environment{{"CURSOR_INVOKED_AS", "cursor-agent.cmd"},
                                             {"NODE_COMPILE_CACHE", "/local/cursor-compile-cache"}}));

  // `LOCALAPPDATA` is still set, so the missing cache entry below shows that the user's own
  // setting wins and is left to be inherited.
  m_environment.set("NODE_COMPILE_CACHE", "/mine");
  // `NODE.EXE` in capitals is recognised like `node`, as the `CURSOR_INVOKED_AS` entry shows.
  auto own = launch_at(Provider::Cursor, m_temp / "cursor/NODE.EXE", folder(), std::nullopt, {});
  EXPECT_EQ(own.environment, (Environment{{"CURSOR_INVOKED_AS", "cursor-agent.cmd"}}));
}

// The account changes the command by agent: Codex gets a variable and an argument, Claude gets
// variables only and Grok is left as it was.
TEST_F(LaunchTest, AnAccountFolderIsAppliedLast) {
  protocol::SessionOptions chosen;
  // The folder isn't created. `launch_at` accepts it unseen, whereas `launch` refuses an account
  // without its folder.
  chosen.account = m_temp / "acc";
  auto codex = launch_at(Provider::Codex, program(Provider::Codex), folder(), std::nullopt, chosen);
  // The account's setting comes after the agent's own arguments.
  EXPECT_EQ(codex.arguments, (Arguments{"app-server", "--listen", "stdio://", "-c", "cli_auth_credentials_store=file"}));
  EXPECT_EQ(codex.environment.at("CODEX_HOME"), (m_temp / "acc").native());

  auto claude = launch_at(Provider::Claude, program(Provider::Claude), folder(), std::nullopt, chosen);
  EXPECT_EQ(claude.environment.at("CLAUDE_CONFIG_DIR"), (m_temp / "acc").native());
  // `at` would throw if the key were absent, so the entry is there without a value: an API key in
  // the user's environment is kept from a chat that uses an account.
  EXPECT_EQ(claude.environment.at("ANTHROPIC_API_KEY"), std::nullopt);

  auto grok = launch_at(Provider::Grok, program(Provider::Grok), folder(), std::nullopt, chosen);
  EXPECT_EQ(grok.environment, (Environment{{"GROK_DISABLE_AUTOUPDATER", "1"}}));
}

// ---- launch: refusals ------------------------------------------------------------------

TEST_F(LaunchTest, RefusalsComeInTheirOrder) {
  using enum Permission;
  // The checks run in the order mode, permission, Pi session, account. The rows that test the
  // order break two rules at once and expect the message of the earlier one: Muse in Plan with
  // AcceptEdits gets the message about the mode.
  struct Case {
    const char* why;
    Provider provider;
    Mode mode;
    Permission permission;
    std::string message;
    // nullopt means no session was asked for. An empty string is a session that was given and
    // can't be found, and is refused.
    std::optional<std::string> session = std::nullopt;
    std::optional<fs::path> account = std::nullopt;
  };
  const std::string unsupported(k_unsupported_permission);
  const std::string gone(k_missing_pi_session);
  // Left open to change because the Ask rows are added below. A Pi session must be an absolute
  // path to an existing file: relative, empty, missing and folder paths share one message.
  std::vector<Case> cases = {
      {"muse has no plan mode", Provider::Muse, Mode::Plan, Standard,
       "Muse Code has no Plan mode. Switch to Agent, then send again."},
      {"the mode is checked before the permission", Provider::Muse, Mode::Plan, AcceptEdits,
       "Muse Code has no Plan mode. Switch to Agent, then send again."},
      {"codex accept_edits", Provider::Codex, Mode::Agent, AcceptEdits, unsupported},
      {"codex dont_ask", Provider::Codex, Mode::Agent, DontAsk, unsupported},
      {"claude read_only", Provider::Claude, Mode::Agent, ReadOnly, unsupported},
      {"cursor accept_edits", Provider::Cursor, Mode::Agent, AcceptEdits, unsupported},
      {"cursor auto", Provider::Cursor, Mode::Ask, Auto, unsupported},
      {"grok accept_edits", Provider::Grok, Mode::Agent, AcceptEdits, unsupported},
      {"grok read_only", Provider::Grok, Mode::Agent, ReadOnly, unsupported},
      {"antigravity auto", Provider::Antigravity, Mode::Agent, Auto, unsupported},
      {"pi read_only", Provider::Pi, Mode::Agent, ReadOnly, unsupported},
      {"omp dont_ask", Provider::Omp, Mode::Agent, DontAsk, unsupported},
      {"opencode auto", Provider::Opencode, Mode::Agent, Auto, unsupported},
      {"muse accept_edits", Provider::Muse, Mode::Agent, AcceptEdits, unsupported},
      {"the permission is checked before the pi session", Provider::Pi, Mode::Agent, Auto, unsupported, "relative"},
      {"a relative pi session", Provider::Pi, Mode::Agent, Standard, gone, "relative/session.jsonl"},
      {"an empty pi session", Provider::Pi, Mode::Agent, Standard, gone, ""},
      {"a missing pi session", Provider::Pi, Mode::Agent, Standard, gone, (m_temp / "none.jsonl").native()},
      {"a pi session that is a folder", Provider::Pi, Mode::Agent, Standard, gone, folder().native()},
      {"the pi session is checked before the account", Provider::Pi, Mode::Agent, Standard, gone, "x",
       m_temp / "no-account"},
      {"a missing account folder", Provider::Claude, Mode::Agent, Standard,
       "This conversation's account no longer has its folder. Choose another account, then send again.",
       std::nullopt, m_temp / "no-account"},
  };
  // Of the listed agents only Cursor takes Ask mode, so each of the others gets a refusal with its
  // own display name in it.
  for (Provider provider : k_providers) {
    if (provider == Provider::Cursor)
      continue;
    cases.push_back({"ask mode", provider, Mode::Ask, Standard,
                     std::string(protocol::display_name(provider)) + " has no Ask mode. Switch to Agent, then send again."});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    protocol::SessionOptions chosen = options(c.mode, c.permission);
    chosen.account = c.account;
    // The counting guard goes to every case, so that the check after the loop covers them all.
    auto command = launch(c.provider, folder(), c.session, chosen, counting_guard());
    ASSERT_FALSE(command.has_value());
    EXPECT_EQ(command.error().message, c.message);
  }
  // The guard is not prepared for a chat that is going to be refused, not even for the Pi rows.
  EXPECT_EQ(m_guard_calls, 0);
}

// Places the search for the program in the order of checks: after the mode and before the
// permission. Neither call can find Claude, since PATH is empty.
TEST_F(LaunchTest, TheModeIsRefusedBeforeTheProgramIsSearched) {
  m_environment.set("PATH", "");
  m_environment.unset("TAVROLITH_PI");
  auto ask = launch(Provider::Claude, folder(), std::nullopt, options(Mode::Ask, Permission::Standard), {});
  ASSERT_FALSE(ask.has_value());
  // The program is missing too, but the mode is reported.
  EXPECT_EQ(ask.error().message, "Claude Code has no Ask mode. Switch to Agent, then send again.");

  // With the mode fine, the search's own message comes before the permission's.
  auto missing = launch(Provider::Claude, folder(), std::nullopt, options(Mode::Agent, Permission::ReadOnly), {});
  ASSERT_FALSE(missing.has_value());
  // ReadOnly is a permission Claude doesn't support, yet the missing program is reported first.
  // The message names the variable that can point to it.
  EXPECT_EQ(missing.error().message,
            "Claude Code is not installed or its executable could not be found. Install and sign in to the CLI, or "
            "set TAVROLITH_CLAUDE to its executable path.");
}

TEST_F(LaunchTest, PiGuardFailuresPassUnchanged) {
  // Stands in for a guard that can't be written, and counts its calls like the fixture's own.
  auto failing = [this]() -> Result<fs::path> {
    ++m_guard_calls;
    return failure("Tavrolith could not prepare Pi's approval guard: No space left on device");
  };
  auto refused = launch(Provider::Pi, folder(), std::nullopt, {}, failing);
  ASSERT_FALSE(refused.has_value());
  // The guard's message reaches the user as it is, with nothing put around it.
  EXPECT_EQ(refused.error().message, "Tavrolith could not prepare Pi's approval guard: No space left on device");
  // One call: a failure isn't tried again.
  EXPECT_EQ(m_guard_calls, 1);

  // An empty function is a different failure from one that returns an error. Pi is refused here
  // too, and not started without its guard.
  auto unguarded = launch(Provider::Pi, folder(), std::nullopt, {}, {});
  ASSERT_FALSE(unguarded.has_value());
  EXPECT_EQ(unguarded.error().message, k_no_pi_guard);
}

// ---- launch: what only a chat gets ---------------------------------------------------------

TEST_F(LaunchTest, PiChatsLoadTheGuardAfterEverythingElse) {
  // The session file has to exist, since `launch` refuses a path that leads to no file.
  fs::path session = m_temp / "sessions/s.jsonl";
  write(session);
  auto command = launch(Provider::Pi, folder(), session.native(), options(Mode::Agent, Permission::FullAccess),
                        counting_guard());
  ASSERT_TRUE(command.has_value()) << command.error().message;
  EXPECT_EQ(command->program, bin() / "pi");
  // Whole lists are compared, so the guard's extension has to be the last pair, after the session.
  EXPECT_EQ(command->arguments, (Arguments{"--mode", "rpc", "--no-themes", "--session", session.native(),
                                           "--extension", (m_temp / "data/pi/guard-0123456789abcdef.js").native()}));
  // The permission reaches Pi through this variable, as no argument carries it.
  EXPECT_EQ(command->environment.at("TAVROLITH_PI_ACCESS"), "full-access");
  EXPECT_EQ(m_guard_calls, 1);
}

// Also shows that every agent but Pi starts with the default options and is found on the temp PATH
// under the name the fixture gave it.
TEST_F(LaunchTest, OtherAgentsNeverAskForTheGuard) {
  for (Provider provider : k_providers) {
    if (provider == Provider::Pi)
      continue;
    SCOPED_TRACE(protocol::display_name(provider));
    // The guard is offered to each agent, so a zero count means that it was ignored and not that
    // it was missing.
    auto command = launch(provider, folder(), std::nullopt, {}, counting_guard());
    ASSERT_TRUE(command.has_value()) << command.error().message;
    EXPECT_EQ(command->program, program(provider));
  }
  EXPECT_EQ(m_guard_calls, 0);
}

// The engine adds its own cap only when neither the home nor the project config sets one. A limit
// the user chose must not be overridden by a later argument.
TEST_F(LaunchTest, CodexThreadCapUnlessAConfigSetsOne) {
  const Arguments plain = {"app-server", "--listen", "stdio://"};
  const Arguments capped = {"app-server", "--listen", "stdio://", "-c", "agents.max_threads=1024"};
  struct Case {
    const char* why;
    std::string home_config;     // HOME/.codex/config.toml, empty for none
    std::string project_config;  // <folder>/.codex/config.toml, empty for none
    bool capped;
  };
  // A setting counts under a table or at the top level, and also under the name
  // `max_concurrent_threads_per_session`. Text after a hash doesn't count: `model = "x" #
  // max_threads = 4` still gets the cap, while `max_threads = 2 # mine` doesn't.
  const std::vector<Case> cases = {
      {"no config", "", "", true},
      {"only a comment names it", "model = \"x\"\n# max_threads = 4\n", "", true},
      {"after a hash on the same line", "model = \"x\" # max_threads = 4\n", "", true},
      {"set under a table", "[agents]\nmax_threads = 4\n", "", false},
      {"set with a carriage return", "[agents]\r\nmax_threads = 4\r\n", "", false},
      {"set in the project", "", "[agents]\nmax_concurrent_threads_per_session = 2\n", false},
      {"set before a comment", "max_threads = 2 # mine\n", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::error_code ignored;
    // The rows share one temp tree, so a config left by the row before would decide this one.
    // Removing a folder that isn't there is no error, which covers the first row.
    fs::remove_all(m_temp / "home/.codex", ignored);
    fs::remove_all(folder() / ".codex", ignored);
    // An empty text means that no file is written, which is not the same as an empty config file.
    if (!c.home_config.empty())
      write(m_temp / "home/.codex/config.toml", c.home_config);
    if (!c.project_config.empty())
      write(folder() / ".codex/config.toml", c.project_config);
    auto command = launch(Provider::Codex, folder(), std::nullopt, {}, {});
    ASSERT_TRUE(command.has_value()) << command.error().message;
    EXPECT_EQ(command->arguments, c.capped ? capped : plain);
  }
}

TEST_F(LaunchTest, CodexReadsTheAccountsConfigAndCapsAfterItsArguments) {
  fs::path account = m_temp / "account";
  // Creates the account folder together with its marker file, so the account check in `launch`
  // finds the folder.
  write(account / ".tavrolith-account");
  // This limit is in the default home and not in the account, which has no config yet.
  write(m_temp / "home/.codex/config.toml", "max_threads = 8\n");
  protocol::SessionOptions chosen;
  chosen.account = account;

  // The default home's config is copied into the account, so it caps there too.
  auto copied = launch(Provider::Codex, folder(), std::nullopt, chosen, {});
  ASSERT_TRUE(copied.has_value()) << copied.error().message;
  // No cap argument follows the credentials one, because a limit is already in force.
  EXPECT_EQ(copied->arguments, (Arguments{"app-server", "--listen", "stdio://", "-c", "cli_auth_credentials_store=file"}));

  // An account whose own config sets no cap gets the engine's, after the
  // account's arguments.
  write(account / "config.toml", "model = \"y\"\n");
  // Dates the account's config an hour ahead, so that it is clearly newer than the home's, however
  // close together the two were written. The cap expected below shows that this file counted and
  // not the home's, which still says `max_threads = 8`.
  std::filesystem::last_write_time(account / "config.toml",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  auto own = launch(Provider::Codex, folder(), std::nullopt, chosen, {});
  ASSERT_TRUE(own.has_value()) << own.error().message;
  // Both `-c` pairs are kept, the account's first and the cap's second.
  EXPECT_EQ(own->arguments, (Arguments{"app-server", "--listen", "stdio://", "-c", "cli_auth_credentials_store=file",
                                       "-c", "agents.max_threads=1024"}));
  EXPECT_EQ(own->environment.at("CODEX_HOME"), account.native());
}

// ---- probes and self-update ---------------------------------------------------------------

TEST_F(LaunchTest, ProbesAreQuiet) {
  // This path lies outside the temp tree, so the machine running the test decides whether the file
  // exists. The expectations below follow either state.
  const bool managed_mcp = fs::exists(std::string(k_claude_managed_mcp));
  Arguments claude_check = claude_arguments({"--permission-mode", "default", "--settings", R"({"disableAllHooks":true})"});
  // Copied before the MCP arguments are added, so the capabilities probe is expected without them
  // in both states.
  Arguments claude_capabilities = claude_check;
  // On a machine with the managed file, the check is expected to leave MCP settings alone.
  // Otherwise it gets a strict and empty server list.
  if (!managed_mcp) {
    for (const char* argument : {"--strict-mcp-config", "--mcp-config", R"({"mcpServers":{}})"})
      claude_check.emplace_back(argument);
  }
  struct Case {
    const char* why;
    Provider provider;
    Probe probe;
    Arguments expected;
  };
  // A probe's arguments can depend on its purpose: Codex turns plugins off for the check but not
  // when asked for its capabilities. Pi keeps no session and loads no extensions or skills. Muse
  // has shell and writing disabled and lacks the `--trust-workspace` that its chats get. Grok and
  // Omp run as for a standard chat.
  const std::vector<Case> cases = {
      {"codex check", Provider::Codex, Probe::Check,
       {"app-server", "--listen", "stdio://", "-c", "features.plugins=false"}},
      {"codex capabilities", Provider::Codex, Probe::Capabilities, {"app-server", "--listen", "stdio://"}},
      {"claude check", Provider::Claude, Probe::Check, claude_check},
      {"claude capabilities", Provider::Claude, Probe::Capabilities, claude_capabilities},
      {"pi", Provider::Pi, Probe::Check,
       {"--mode", "rpc", "--no-themes", "--no-session", "-ne", "--no-mcp", "--no-skills", "--no-prompt-templates",
        "--offline", "--no-approve"}},
      {"grok", Provider::Grok, Probe::Check,
       {"--no-auto-update", "--permission-mode", "default", "agent", "--no-leader", "stdio"}},
      {"omp", Provider::Omp, Probe::Capabilities, {"acp", "--approval-mode", "always-ask"}},
      {"muse", Provider::Muse, Probe::Check, {"serve", "--disable-shell", "--disable-write", "--no-session-log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto command = probe_at(c.provider, program(c.provider), folder(), c.probe);
    EXPECT_EQ(command.program, program(c.provider));
    EXPECT_EQ(command.arguments, c.expected);
  }

  auto claude = probe_at(Provider::Claude, program(Provider::Claude), folder(), Probe::Check);
  // Begins with the two variables of a chat and adds those that keep Claude away from an editor.
  // `FORCE_CODE_TERMINAL` is listed with no value.
  Environment claude_environment = {{"CLAUDE_CODE_EMIT_SESSION_STATE_EVENTS", "1"},
                                    {"DISABLE_AUTOUPDATER", "1"},
                                    {"FORCE_CODE_TERMINAL", std::nullopt},
                                    {"CLAUDE_CODE_AUTO_CONNECT_IDE", "0"},
                                    {"CLAUDE_CODE_IDE_SKIP_AUTO_INSTALL", "1"}};
  // Follows the same condition as the arguments, so the two have to change together.
  if (!managed_mcp)
    claude_environment["ENABLE_CLAUDEAI_MCP_SERVERS"] = "false";
  EXPECT_EQ(claude.environment, claude_environment);
  // There is no `meta_api_key` entry here, since the fixture cleared the variable and this test
  // doesn't set it.
  EXPECT_EQ(probe_at(Provider::Muse, program(Provider::Muse), folder(), Probe::Check).environment,
            (Environment{{"MUSE_NO_AUTO_UPDATE", "1"}}));
}

TEST_F(LaunchTest, SelfUpdateSwitches) {
  // An agent without an entry is expected to get no variables at all from `no_self_update`. Muse
  // is one of them: its `MUSE_NO_AUTO_UPDATE` is set by `launch_at` and not here.
  const std::map<Provider, Environment> expected = {
      {Provider::Claude, {{"DISABLE_AUTOUPDATER", "1"}}},
      {Provider::Grok, {{"GROK_DISABLE_AUTOUPDATER", "1"}}},
      {Provider::Pi, {{"PI_SKIP_VERSION_CHECK", "1"}}},
      {Provider::Opencode, {{"OPENCODE_DISABLE_AUTOUPDATE", "1"}}},
  };
  for (Provider provider : k_providers) {
    SCOPED_TRACE(protocol::display_name(provider));
    // A new command for each agent, because `no_self_update` adds to the one it is given and
    // earlier switches would stay in it.
    process::Command command;
    no_self_update(provider, command);
    auto found = expected.find(provider);
    EXPECT_EQ(command.environment, found == expected.end() ? Environment{} : found->second);
    // launch_at switches the same updaters off itself.
    auto launched = launch_at(provider, program(provider), folder(), std::nullopt, {});
    // Checks one direction only: each switch must also be in the chat's command, which may hold
    // more. For an agent without switches the loop has nothing to do.
    for (const auto& [name, value] : command.environment)
      EXPECT_EQ(launched.environment.at(name), value) << name;
  }
}

}  // namespace
}  // namespace engine::providers

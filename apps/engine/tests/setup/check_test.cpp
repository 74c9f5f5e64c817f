// Setup checks and capability probes against fake agent programs of our own:
// small shell scripts that print versions, sign-in states and model listings
// and speak each agent's protocol, so that the rows the real agents cannot
// show here (old versions, signed out, broken handshakes, silence, a
// program that ends early) are seen through the real process layer.
#include "engine/setup/check.h"

#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/capabilities/probe.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"
#include "engine/server/check_jobs.h"
#include "engine/setup/rules.h"
#include "runtime/runtime_fixture.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::CheckResult;
using protocol::CheckState;
using protocol::Provider;
using protocol::ProviderStatus;
using runtime::test::run_guarded;

// The protocol loop of a fake: each line of input is matched against the
// cases, in order, and answered.
std::string loop(const std::string& cases) {
  // A case runs from the top and the first matching pattern wins, so a narrower pattern has to
  // stand before a wider one. A line that matches nothing gets no answer. The loop, and the script
  // with it, ends when standard input closes.
  return "while IFS= read -r line; do\n  case \"$line\" in\n" + cases + "  esac\ndone\n";
}

// The ids are fixed in the answers, so the fake fits only a caller that numbers these requests 1
// to 4 in this order. The answer about limits is held back 3 seconds, ten times the 300 ms that
// the fixture allows for it.
const std::string k_codex_answers =
    "    *'\"method\":\"initialize\"'*) echo '{\"id\":1,\"result\":{\"userAgent\":\"codex/0.169.0\"}}';;\n"
    "    *'\"method\":\"account/read\"'*) echo '{\"id\":2,\"result\":{\"account\":{\"type\":\"chatgpt\"}}}';;\n"
    "    *'\"method\":\"model/list\"'*) echo '{\"id\":3,\"result\":{\"data\":[{\"id\":\"gpt\",\"model\":\"gpt\","
    "\"displayName\":\"GPT\"}]}}';;\n"
    "    *'rateLimits/read'*) sleep 3; echo '{\"id\":4,\"result\":{\"rateLimits\":{}}}';;\n";

// A whole-number protocol version 1 together with loadSession is what the check reports as ACP v1
// with session resume. The row that sends 1.0 instead is refused.
const std::string k_acp_compatible =
    "    *'\"method\":\"initialize\"'*) echo '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"protocolVersion\":1,"
    "\"agentCapabilities\":{\"loadSession\":true},\"agentInfo\":{\"name\":\"omp\"}}}';;\n";

// Goes in front of a script body. The version and sign-in runs are answered and exit here, while a
// start with other arguments falls through to the body that follows and speaks the protocol.
const std::string k_claude_signed_in =
    "case \"$1\" in --version) echo 2.1.328; exit 0;; auth) echo '{\"loggedIn\":true}'; exit 0;; esac\n";

// Gives each test its own root folder, with home, programs and data inside it, and an environment
// that points there. Tests write a fake with agent(), run it through check() and compare the rows
// of the returned status.
class SetupCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As in the engine: a write to an agent that has gone fails where it is
    // made instead of ending the program.
    MUST(system::signal(SIGPIPE, SIG_IGN));
    fs::create_directories(m_root / "home");
    fs::create_directories(m_root / "bin");
    // Agents and engine look for settings and sign-ins under the home folder, so an empty one
    // keeps those of the person running the tests out of the results.
    m_environment.set("HOME", (m_root / "home").string());
    // The test's own bin folder comes first, so a fake is found before an installed program of the
    // same name. The system folders stay because the scripts call sleep, head and tr.
    m_environment.set("PATH", (m_root / "bin").string() + ":/usr/bin:/bin");
    m_environment.set("TAVROLITH_DATA_DIR", (m_root / "data").string());
    // Each of these could lead a check to a real program or a real account folder if it were
    // inherited from the shell that runs the tests.
    for (const char* name : {"CLAUDE_CONFIG_DIR", "CLAUDE_SECURESTORAGE_CONFIG_DIR", "CODEX_HOME", "TAVROLITH_CODEX",
                             "TAVROLITH_CLAUDE"})
      m_environment.unset(name);
    auto settings = std::make_shared<CheckSettings>();
    settings->version_seconds = 10;
    // Ten seconds leaves room for a slow machine where a test expects success. The fault table
    // lowers the handshake limit for itself.
    settings->handshake.limit_seconds = 10;
    // Must stay well under the 3 seconds that the fake Codex sleeps before it sends its limits, or
    // the test of late limits would no longer see them come too late.
    settings->handshake.limits_wait = 300ms;
    m_settings = settings;
  }

  // An executable shell script at `relative` under the test's root.
  fs::path agent(const std::string& relative, const std::string& body) {
    fs::path path = m_root / relative;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement. Were it still open for writing, Linux would refuse to execute it. Writing to an
    // existing path replaces the script, which the tables use to give one program name several
    // bodies.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // A new file is not executable. The owner gets read, write and execute, the others read only,
    // which is enough because the tests start the script as its owner.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return path;
  }

  // Runs the check to its end on the test's runtime. A check that finds faults still ends normally
  // with Failed rows; only a run that itself breaks down is reported here, and then an unchecked
  // status lets the caller's comparisons go on. The error text is read only when the expectation
  // fails, so a good result is never asked for its error.
  ProviderStatus check(Provider provider, const fs::path& program) {
    auto ended = run_guarded(m_runtime, check_at(program, m_root.path(), provider, m_settings));
    EXPECT_TRUE(ended) << ended.error().message;
    return ended ? std::move(*ended) : unchecked(provider);
  }

  // Members are destroyed in reverse order, so the runtime goes before the environment and the
  // folder goes last. Scripts and paths therefore exist for as long as the runtime does.
  test::TempFolder m_root;
  test::ScopedEnvironment m_environment;
  runtime::Runtime m_runtime;
  // Kept non-const so that a test can change limits before it starts a check. The checks share
  // this object, so change it between runs and not during one.
  std::shared_ptr<CheckSettings> m_settings;
};

// The limits are optional: their answer comes after 3 seconds, the check waits 300 ms, and it
// still passes all four rows with an empty list of limits and no catalogue error.
TEST_F(SetupCheckTest, CodexCompletesWithoutLimitsThatComeTooLate) {
  // The braces run and exit only for the version call. With other arguments the test in front is
  // false and the script goes on into the protocol loop.
  fs::path codex = agent("bin/codex", "[ \"$1\" = --version ] && { echo 'codex-cli 0.169.0'; exit 0; }\n" +
                                          loop(k_codex_answers));
  ProviderStatus status = check(Provider::Codex, codex);
  EXPECT_EQ(status.path, codex);
  // The version is picked out of the printed line, so the name in front of the number is dropped.
  EXPECT_EQ(status.version, "0.169.0");
  EXPECT_EQ(status.installation, CheckResult(CheckState::Passed, "Native executable starts successfully"));
  EXPECT_EQ(status.connection, CheckResult(CheckState::Passed, "Local app-server replied"));
  EXPECT_EQ(status.compatibility, CheckResult(CheckState::Passed, "App-server initialization supported"));
  EXPECT_EQ(status.login, CheckResult(CheckState::Passed, "The CLI reports a configured account"));
  ASSERT_EQ(status.models.size(), 1u);
  EXPECT_EQ(status.catalog_error, std::nullopt);
  EXPECT_TRUE(status.limits.empty());
}

// One row per fault the real agents cannot show here: what the fake prints,
// and the rows the check must make of it.
TEST_F(SetupCheckTest, FaultsOfVersionsSignInsAndHandshakes) {
  // The rows are filled by position, so the order of these fields matters: login stands before
  // compatibility. An empty CheckResult means that the check must leave that row untouched, which
  // shows where it stopped.
  struct Case {
    const char* name;
    Provider provider;
    std::string file;
    std::string body;
    CheckResult installation;
    CheckResult login;
    CheckResult compatibility;
    CheckResult connection;
  };
  // Shared by the rows whose version run succeeds, also when the version found is too old:
  // starting and being new enough are judged in separate rows.
  const CheckResult starts{CheckState::Passed, "Native executable starts successfully"};
  // Some rows work in pairs. A banner fails Codex but is skipped for Grok Build. Claude's 1100000
  // bytes of output pass the limit of 1048576 and close the handshake, while 1048576 bytes of
  // standard error do no harm. A sign-in run that exits 1 counts as signed out when it prints
  // false, but as Unknown when it prints true. Codex too old has still replied, whereas Claude
  // Code too old leaves the connection row empty.
  const Case cases[] = {
      {"a Codex banner line is not its protocol", Provider::Codex, "bin/codex",
       "[ \"$1\" = --version ] && { echo 0.169.0; exit 0; }\nread line; echo 'Codex starting...'; sleep 5\n", starts,
       {}, {}, {CheckState::Failed, std::string(k_invalid_codex_line)}},
      {"Codex too old stops after its initialisation", Provider::Codex, "bin/codex",
       "[ \"$1\" = --version ] && { echo 'codex-cli 0.148.0'; exit 0; }\n" + loop(k_codex_answers), starts, {},
       {CheckState::Failed, "Codex 0.148.0 is too old for Tavrolith. Update to 0.159 or newer, then refresh."},
       {CheckState::Passed, "Local app-server replied"}},
      {"a version run that fails", Provider::Codex, "bin/codex", "echo broken >&2; exit 2\n",
       {CheckState::Failed, "Executable failed its version check (exit status: 2). Repair or update the CLI."}, {},
       {}, {}},
      {"a version run killed by a signal", Provider::Codex, "bin/codex", "kill -9 $$\n",
       {CheckState::Failed,
        "Executable failed its version check (signal: 9 (SIGKILL)). Repair or update the CLI."},
       {}, {}, {}},
      {"Claude Code signed out and silent", Provider::Claude, "bin/claude",
       "case \"$1\" in --version) echo '2.1.328 (Claude Code)'; exit 0;;\n"
       "  auth) echo '{\"loggedIn\":false}'; exit 1;; esac\nsleep 30\n",
       starts, {CheckState::Failed, "Sign in with claude auth login, then refresh"}, {},
       {CheckState::Failed,
        "The local CLI did not respond within 2 seconds. Check its configuration and refresh."}},
      {"Claude Code too old gets no handshake", Provider::Claude, "bin/claude",
       "case \"$1\" in --version) echo 2.1.93; exit 0;;\n"
       "  auth) echo '{\"loggedIn\":true}'; exit 1;; esac\nexit 9\n",
       starts,
       {CheckState::Unknown, "The CLI could not report login status. Update it or check claude auth status."},
       {CheckState::Failed, "Claude Code 2.1.93 is too old for Tavrolith. Update to 2.1.94 or newer, then refresh."},
       {}},
      {"more than 1 MiB of output before the answer", Provider::Claude, "bin/claude",
       k_claude_signed_in + "read line\nhead -c 1100000 /dev/zero | tr '\\0' x\nsleep 5\n", starts,
       {CheckState::Passed, "The CLI reports an existing login"}, {},
       {CheckState::Failed, std::string(k_handshake_closed)}},
      {"1 MiB of standard error while answering", Provider::Claude, "bin/claude",
       k_claude_signed_in + "read line\nhead -c 1048576 /dev/zero >&2\necho '{\"type\":\"control_response\","
       "\"response\":{\"request_id\":\"tavrolith-setup\",\"subtype\":\"success\",\"response\":{\"models\":[]}}}'\n",
       starts, {CheckState::Passed, "The CLI reports an existing login"},
       {CheckState::Passed, "Streaming control protocol supported"},
       {CheckState::Passed, "Local Claude CLI replied"}},
      {"Grok Build signed out twice, then gone at once", Provider::Grok, "bin/grok",
       "case \"$2\" in --version) echo 'grok/1.0.3 linux'; exit 0;;\n"
       "  models) echo 'Error: not authenticated'; exit 1;; esac\nread line; exit 0\n",
       starts, {CheckState::Failed, "Sign in with grok login, then refresh"}, {},
       {CheckState::Failed, std::string(k_handshake_closed)}},
      {"an ACP version sent as 1.0", Provider::Grok, "bin/grok",
       "case \"$2\" in --version) echo 1.0.3; exit 0;; models) echo 'You are logged in'; exit 0;; esac\n"
       "echo 'Grok build banner'\n" +
           loop("    *) echo '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"protocolVersion\":1.0,"
                "\"agentCapabilities\":{\"loadSession\":true}}}';;\n"),
       starts, {CheckState::Passed, "The CLI reports an existing login"},
       {CheckState::Failed,
        "This Grok Build CLI does not offer ACP v1 with session resume. Update it, then refresh."},
       {CheckState::Passed, "Local Grok Build CLI replied"}},
      {"omp with no models still shakes hands", Provider::Omp, "bin/omp",
       "case \"$1\" in --version) echo 'omp 3.2.1'; exit 0;; models) echo '{\"models\":[]}'; exit 0;; esac\n" +
           loop(k_acp_compatible),
       starts, {CheckState::Failed, "Run omp login in Terminal or set a provider API key, then refresh"},
       {CheckState::Passed, "ACP v1 with session resume supported"}, {CheckState::Passed, "Local omp replied"}},
      {"Pi too old stops before its handshake", Provider::Pi, "bin/pi", "echo 0.73.1; exit 0\n", starts, {},
       {CheckState::Failed, "Pi 0.73.1 is too old for Tavrolith. Update to 1.4 or newer, then refresh."}, {}},
      {"Pi refuses its state", Provider::Pi, "bin/pi",
       "[ \"$1\" = --version ] && { echo 1.4.0; exit 0; }\n" +
           loop("    *get_state*) echo '{\"id\":\"setup-state\",\"type\":\"response\",\"success\":false}';;\n"),
       starts, {}, {CheckState::Passed, "RPC mode supported"},
       {CheckState::Failed, "Pi could not report its state: unknown error"}},
      {"Muse Code not finished installing", Provider::Muse, "bin/muse",
       "echo 'installed binary is missing' >&2; exit 1\n",
       {CheckState::Failed, "Muse Code has not finished installing. Run muse --version in a terminal, then refresh."},
       {}, {}, {}},
      {"Muse Code's words on standard output are not that fault", Provider::Muse, "bin/muse",
       "echo 'installed binary is missing'; exit 1\n",
       {CheckState::Failed, "Executable failed its version check (exit status: 1). Repair or update the CLI."}, {},
       {}, {}},
      {"OpenCode of the 1.x line stops at its verdict", Provider::Opencode, "bin/opencode", "echo 1.9.3\n", starts,
       {},
       {CheckState::Failed,
        "OpenCode 1.9.3 is the 1.x line, which has a different server API. Tavrolith needs OpenCode 2 (npm package "
        "@opencode/cli). Install it, then refresh."},
       {}},
  };
  // The silent Claude Code row expects the words "within 2 seconds", so this number and that text
  // change together. The fakes that sleep 5 seconds outlast it, so their expected messages also
  // show that the fault was noticed before the time ran out.
  m_settings->handshake.limit_seconds = 2;
  for (const Case& c : cases) {
    // Rows for the same agent reuse its path, and each one overwrites the script of the row
    // before. The checks must therefore run one after another.
    fs::path program = agent(c.file, c.body);
    ProviderStatus status = check(c.provider, program);
    // Expectations instead of assertions let the remaining rows run after a mismatch, and the name
    // tells which row it was.
    EXPECT_EQ(status.installation, c.installation) << c.name;
    EXPECT_EQ(status.login, c.login) << c.name;
    EXPECT_EQ(status.compatibility, c.compatibility) << c.name;
    EXPECT_EQ(status.connection, c.connection) << c.name;
  }
}

// This fake never prints a version, so the expected one can come only from the name of the folder
// that holds it. The refused model listing turns into a failed login, while connection and
// compatibility still pass on the strength of the initialisation.
TEST_F(SetupCheckTest, CursorsOwnRuntimeIsNamedByItsFolderAndReadPastBanners) {
  // The script beside the runtime only has to exist. The fake node is a shell script that ignores
  // its arguments and does not read it.
  agent("cursor/2025.11.06-build7/index.js", "");
  fs::path node = agent(
      "cursor/2025.11.06-build7/node",
      "echo 'Cursor Agent banner'\n" +
          loop("    *'\"method\":\"initialize\"'*) echo '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"protocolVersion\":1,"
               "\"agentCapabilities\":{\"loadSession\":true}}}';;\n"
               "    *list_available_models*) echo '{\"jsonrpc\":\"2.0\",\"id\":2,\"error\":{\"code\":-32000,"
               "\"message\":\"Authentication required\"}}';;\n"));
  ProviderStatus status = check(Provider::Cursor, node);
  EXPECT_EQ(status.version, "2025.11.06-build7");
  EXPECT_EQ(status.installation, CheckResult(CheckState::Passed, "Bundled Cursor CLI found"));
  EXPECT_EQ(status.connection, CheckResult(CheckState::Passed, "Local Cursor CLI replied"));
  EXPECT_EQ(status.compatibility, CheckResult(CheckState::Passed, "ACP v1 with session resume supported"));
  EXPECT_EQ(status.login, CheckResult(CheckState::Failed, "Sign in with cursor-agent login, then refresh"));
}

// The version comes from package.json, one folder above the script, and the Node.js version from
// the node next to node_modules. Since 20.11.1 is below 22.19 the installation fails, and the
// untouched connection row shows that no handshake was recorded.
TEST_F(SetupCheckTest, PiScriptIsJudgedByTheNodeBesideItsPackage) {
  fs::path script = agent("pi/node_modules/@earendil-works/pi-coding-agent/dist/cli.js", "");
  std::ofstream(m_root / "pi/node_modules/@earendil-works/pi-coding-agent/package.json")
      << R"({"name":"@earendil-works/pi-coding-agent","version":"1.4.0"})";
  // Prints the same line whatever it is asked, so this fake could not pass a handshake even if one
  // were tried.
  agent("pi/node", "echo v20.11.1\n");
  ProviderStatus status = check(Provider::Pi, script);
  EXPECT_EQ(status.version, "1.4.0");
  EXPECT_EQ(status.installation,
            CheckResult(CheckState::Failed,
                        "Pi needs Node.js 22.19 or newer, but found v20.11.1. Update Node.js, then refresh."));
  EXPECT_EQ(status.connection, CheckResult{});
}

TEST_F(SetupCheckTest, AccountCataloguesCarryTheirFailures) {
  // Takes the result of looking the program up, not just a path, so a failed lookup can be handed
  // in the same way as a program that was found.
  auto catalog_of = [&](Result<fs::path> resolved, Provider provider) {
    auto ended = run_guarded(
        m_runtime, account_catalog_at(std::move(resolved), provider, m_root / "account", m_root.path(), m_settings));
    EXPECT_TRUE(ended);
    return ended ? std::move(*ended) : protocol::AccountCatalog{};
  };
  // A failed lookup keeps its own words as the catalogue error, and the account's folder is still
  // filled in so that the answer can be matched to its account.
  protocol::AccountCatalog missing = catalog_of(failure("Codex is not installed."), Provider::Codex);
  EXPECT_EQ(missing.dir, m_root / "account");
  EXPECT_TRUE(missing.models.empty());
  EXPECT_EQ(missing.catalog_error, "Codex is not installed.");

  // Here the lookup succeeds but the program cannot be started. The end of the message comes from
  // the system, so only its beginning is compared.
  protocol::AccountCatalog unstartable = catalog_of(m_root / "no-such-program", Provider::Claude);
  ASSERT_TRUE(unstartable.catalog_error);
  EXPECT_TRUE(unstartable.catalog_error->starts_with("Could not connect to the local CLI: "))
      << *unstartable.catalog_error;

  // The account's folder is the one the agent is pointed at.
  fs::path codex = agent("bin/codex", "[ \"$CODEX_HOME\" = \"" + (m_root / "account").string() + "\" ] || exit 7\n" +
                                          loop(k_codex_answers));
  // The fake exits with 7 unless CODEX_HOME names the account's folder, so receiving its one model
  // proves that the variable was set.
  protocol::AccountCatalog account = catalog_of(codex, Provider::Codex);
  EXPECT_EQ(account.catalog_error, std::nullopt);
  ASSERT_EQ(account.models.size(), 1u);
}

// An account read that panics: the catalogue of any other account.
boost::asio::awaitable<protocol::AccountCatalog> read_or_panic(Provider, fs::path dir, fs::path) {
  // The arguments are taken by value because an awaitable starts running only when it is awaited,
  // perhaps after the caller's own values are gone. For the same reason the panic is raised inside
  // the awaiting code and not at the call.
  if (dir == "/accounts/broken")
    panic("the account read hit a broken invariant");
  co_return protocol::AccountCatalog{dir, {}, std::nullopt};
}

// Takes the place of the engine's loop: it hands check_providers the sending end of a channel and
// returns the first message that arrives.
boost::asio::awaitable<std::optional<protocol::Envelope>> checked_providers(
    protocol::command::CheckProviders command, std::shared_ptr<const CheckSettings> settings) {
  // Nothing is received until check_providers has finished, so whatever it sends has to fit into
  // these four places.
  auto [to_loop, answers] = runtime::bounded<protocol::Envelope>(4);
  co_await server::check_providers(std::move(command), std::move(to_loop), std::move(settings), read_or_panic);
  // The sending end was moved away above, so this function does not itself hold the channel open
  // while it waits for a message.
  std::optional<protocol::Envelope> answer = co_await answers.recv();
  co_return answer;
}

// An account whose catalogue read panics is left out of the answer; the
// other accounts and every agent's record come as ever.
TEST_F(SetupCheckTest, AnAccountReadThatPanicsIsLeftOutOfTheAnswer) {
  // Has to exist before the run starts, because the messages it collects are compared at the end.
  runtime::test::RecordedPanics panics;
  protocol::command::CheckProviders command;
  command.page = 4;
  // Comes back in the answer, which ties it to this request. That it equals the number of agents
  // below is a coincidence.
  command.check = 9;
  // Claude gets a broken account and a good one, so the test can tell the loss of one account from
  // the loss of all accounts of that agent.
  command.accounts = {{Provider::Claude, "/accounts/broken"}, {Provider::Claude, "/accounts/fine"},
                      {Provider::Codex, "/accounts/codex"}};
  auto ended = run_guarded(m_runtime, checked_providers(command, m_settings));
  // Two things are tested: that the run ended well, and that a message was received at all. Both
  // must hold before the event is read.
  ASSERT_TRUE(ended && *ended);
  const auto* checked = std::get_if<protocol::event::ProvidersChecked>(&(*ended)->event);
  ASSERT_NE(checked, nullptr);
  EXPECT_EQ(checked->check, 9u);
  // Accounts were given for two agents only, yet all nine must have a record.
  ASSERT_EQ(checked->providers.size(), 9u) << "every agent's record";
  for (const ProviderStatus& status : checked->providers) {
    // Collects the folders in the order of the answer, so the comparison catches a missing account
    // as well as an extra or doubled one.
    std::vector<fs::path> dirs;
    for (const protocol::AccountCatalog& account : status.accounts)
      dirs.push_back(account.dir);
    if (status.provider == Provider::Claude)
      EXPECT_EQ(dirs, std::vector<fs::path>{"/accounts/fine"});
    else if (status.provider == Provider::Codex)
      EXPECT_EQ(dirs, std::vector<fs::path>{"/accounts/codex"});
    else
      EXPECT_TRUE(dirs.empty());
  }
  // Comparing the whole list shows that the broken account panicked exactly once and that nothing
  // else did.
  EXPECT_EQ(panics.messages(), std::vector<std::string>{"the account read hit a broken invariant"});
}

// Adds the capability probe to the same folders and environment. The probe is given a provider and
// a project folder but no program, so tests lead it to a fake through the TAVROLITH_ variables.
class CapabilityProbeTest : public SetupCheckTest {
 protected:
  protocol::CapabilityCatalog capabilities(Provider provider, const fs::path& folder) {
    auto ended =
        run_guarded(m_runtime, capabilities::check(provider, folder, capabilities::ProbeSettings{m_probe_seconds}));
    EXPECT_TRUE(ended);
    return ended ? std::move(*ended) : protocol::CapabilityCatalog{};
  }

  // Read at each call of capabilities(), so a test can shorten it before its first probe.
  std::uint64_t m_probe_seconds = 5;
};

// The first page lists "one" and names "a" as the next cursor. The request for "a" lists "two" and
// names "a" again, so following it would never end. The probe must stop there, keep both servers
// and say why.
TEST_F(CapabilityProbeTest, CodexMcpPagesThatRepeatEndTheProbe) {
  // The cursor pattern stands before the general one, because a later page request would match
  // both and get the first page again. The line on standard error and the notification ahead of
  // the first page must both be passed over.
  fs::path codex = agent(
      "bin/codex",
      "echo 'not json on purpose' >&2\n" +
          loop("    *'\"method\":\"initialize\"'*) echo '{\"id\":1,\"result\":{}}';;\n"
               "    *'skills/list'*) echo '{\"id\":2,\"result\":{\"data\":[]}}';;\n"
               "    *'\"cursor\":\"a\"'*) echo '{\"id\":3,\"result\":{\"data\":[{\"name\":\"two\",\"tools\":{}}],"
               "\"nextCursor\":\"a\"}}';;\n"
               "    *mcpServerStatus*) echo '{\"method\":\"note\"}'; echo '{\"id\":3,\"result\":{\"data\":"
               "[{\"name\":\"one\",\"tools\":{}}],\"nextCursor\":\"a\"}}';;\n"));
  m_environment.set("TAVROLITH_CODEX", codex.string());
  protocol::CapabilityCatalog catalog = capabilities(Provider::Codex, m_root.path());
  // Stops the test here if there are no notes, since back() on an empty vector is undefined.
  ASSERT_FALSE(catalog.notes.empty());
  EXPECT_EQ(catalog.notes.back(), "MCP discovery repeated a page or exceeded 100 pages.");
  std::vector<std::string> servers;
  for (const protocol::Capability& entry : catalog.entries) {
    if (entry.kind == protocol::CapabilityKind::Mcp)
      servers.push_back(entry.name);
  }
  // Entries from pages already read survive the failure, in the order in which they arrived.
  EXPECT_EQ(servers, (std::vector<std::string>{"one", "two"}));
}

TEST_F(CapabilityProbeTest, FailuresBecomeTheLastNote) {
  struct Case {
    const char* name;
    Provider provider;
    std::string body;
    std::string last_note;
    // The last entry the catalogue keeps from before the failure.
    std::string last_entry = "";
  };
  // The Codex fake sleeps 5 seconds after its stray line, longer than the probe may take, so its
  // note shows that the line itself ended the probe. The last fake answers the initialisation and
  // then stays silent, so the time limit ends it, with the command it had listed still in the
  // catalogue.
  const Case cases[] = {
      {"a Codex log line on standard output", Provider::Codex, "echo 'booting'\nsleep 5\n",
       "Invalid CLI discovery response"},
      {"a program that ends after its first message", Provider::Claude, "read line\nexit 0\n",
       "The CLI disconnected during discovery. Refresh to retry."},
      {"a refused initialisation", Provider::Claude,
       loop("    *) echo '{\"type\":\"control_response\",\"response\":{\"request_id\":\"capabilities-init\","
            "\"subtype\":\"error\"}}';;\n"),
       "Claude initialization failed. Check provider setup."},
      {"an MCP status that never comes", Provider::Claude,
       loop("    *capabilities-init*) echo '{\"type\":\"system\"}'; echo '{\"type\":\"control_response\","
            "\"response\":{\"request_id\":\"capabilities-init\",\"subtype\":\"success\",\"response\":"
            "{\"commands\":[{\"name\":\"review\",\"description\":\"Review\"}]}}}';;\n"),
       "Discovery timed out after 2 seconds. Refresh to retry.", "review"},
  };
  // The expected text says "after 2 seconds", so the two must change together.
  m_probe_seconds = 2;
  for (const Case& c : cases) {
    fs::path program = agent(c.provider == Provider::Codex ? "bin/codex" : "bin/claude", c.body);
    // The variable has to belong to the same provider as the file written above, or the probe
    // would not be led to this row's script.
    m_environment.set(c.provider == Provider::Codex ? "TAVROLITH_CODEX" : "TAVROLITH_CLAUDE", program.string());
    protocol::CapabilityCatalog catalog = capabilities(c.provider, m_root.path());
    ASSERT_FALSE(catalog.notes.empty()) << c.name;
    EXPECT_EQ(catalog.notes.back(), c.last_note) << c.name;
    if (!c.last_entry.empty()) {
      ASSERT_FALSE(catalog.entries.empty()) << c.name;
      EXPECT_EQ(catalog.entries.back().name, c.last_entry) << c.name;
    }
  }
}

TEST_F(CapabilityProbeTest, AgentsThatAreNotProbedGetTheirNote) {
  // Pi is not started for this: its one entry comes from a file in the project folder.
  std::ofstream(m_root / "AGENTS.md") << "be kind\n";
  protocol::CapabilityCatalog pi = capabilities(Provider::Pi, m_root.path());
  ASSERT_EQ(pi.entries.size(), 1u);
  EXPECT_EQ(pi.entries[0].path, m_root / "AGENTS.md");
  ASSERT_EQ(pi.notes.size(), 2u);
  EXPECT_EQ(pi.notes[1],
            "Pi's commands, skills and prompt templates are not listed here. Type them in the composer as you would "
            "in Pi.");
  protocol::CapabilityCatalog grok = capabilities(Provider::Grok, m_root.path());
  EXPECT_EQ(grok.notes.back(), "Grok Build lists its slash commands only inside an open chat, so they are not shown here.");

  // No fake Codex has been written in this test and SetUp cleared TAVROLITH_CODEX, so the lookup
  // is expected to find nothing.
  protocol::CapabilityCatalog missing = capabilities(Provider::Codex, m_root.path());
  EXPECT_EQ(missing.notes.back(),
            "Codex is not installed or its executable could not be found. Install and sign in to the CLI, or set "
            "TAVROLITH_CODEX to its executable path.");
  // The program exists and can run, which leaves the missing project folder as the reason why the
  // start fails. As the rest of the message comes from the system, only its beginning is compared.
  fs::path claude = agent("bin/claude", "exit 0\n");
  m_environment.set("TAVROLITH_CLAUDE", claude.string());
  protocol::CapabilityCatalog nowhere = capabilities(Provider::Claude, m_root / "no-such-folder");
  EXPECT_TRUE(nowhere.notes.back().starts_with("Could not start the CLI: ")) << nowhere.notes.back();
}

}  // namespace
}  // namespace engine::setup

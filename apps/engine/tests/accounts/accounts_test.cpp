// Extra account folders over temp HOME trees: what is linked, copied and
// written, with which modes, and what an agent's command gets.
#include "engine/accounts/accounts.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::accounts {
namespace {

namespace fs = std::filesystem;
using protocol::Provider;

// Builds default homes and account folders as real files in temporary folders, runs the account
// code on them and checks what is then on disk or in the agent's command. The fixture clears the
// agent variables and points HOME into its own folder, so a test starts from a known environment.
// Small helpers set content, mode and age, because the code under test decides by all three. Where
// table rows need their own environment or files, each row makes them inside the loop, before the
// call that reads them.
void write(const fs::path& path, const std::string& content, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  // The unnamed stream is closed at the end of this statement, so the content is written out
  // before the mode, or later the time, is set.
  std::ofstream(path, std::ios::binary) << content;
  // The mode a new file gets depends on the umask; replacing it afterwards gives exactly the bits
  // asked for.
  fs::permissions(path, mode, fs::perm_options::replace);
}

// A file that cannot be opened reads as an empty string, so a test that expects content fails on
// its comparison, not here.
std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  // lstat does not follow links: for a link this would give the mode of the link itself, not of
  // its target.
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  return status.st_mode & 07777;
}

void set_time(const fs::path& path, int seconds_ago) {
  // A negative value gives a time in the future, which one test uses to make a source look
  // changed.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

// A HOME in a temp folder, with no agent home variables and a umask that
// would let every created file be read by anyone.
class AccountsTest : public ::testing::Test {
 protected:
  AccountsTest() {
    // Values inherited from the shell that runs the tests could otherwise stand in for the folders
    // under the temporary HOME.
    for (const char* name : {"CLAUDE_CONFIG_DIR", "CODEX_HOME", "ANTHROPIC_CUSTOM_HEADERS"})
      m_environment.unset(name);
    m_environment.set("HOME", home().native());
    // The umask belongs to the whole process, so the old one is kept for the destructor to put
    // back; other tests would inherit 022 otherwise. With 022 a plainly created file is 0644, so a
    // mode of 0600 or 0700 has to come from the code under test.
    m_old_umask = ::umask(022);
    fs::create_directories(home());
  }
  ~AccountsTest() override { ::umask(m_old_umask); }

  fs::path home() const { return m_temp / "home"; }
  fs::path claude_home() const { return home() / ".claude"; }
  fs::path codex_home() const { return home() / ".codex"; }

  // A marked account folder.
  fs::path account(const std::string& name = "account") {
    fs::path folder = m_temp / name;
    // Writing the empty marker also creates the folder. Without the marker, prepare succeeds but
    // changes nothing, so tests that expect links or copies need it.
    write(folder / ".tavrolith-account", "");
    return folder;
  }

  test::TempFolder m_temp;
  test::ScopedEnvironment m_environment;
  mode_t m_old_umask = 0;
};

// ---- default_home --------------------------------------------------------------

TEST_F(AccountsTest, DefaultHomeComesFromTheVariableThenHome) {
  struct Case {
    const char* why;
    Provider provider;
    std::optional<std::string> variable;  // CODEX_HOME or CLAUDE_CONFIG_DIR
    std::optional<std::string> home;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"codex variable wins", Provider::Codex, "/x/codex", "/h", "/x/codex"},
      {"codex empty variable falls back to HOME", Provider::Codex, "", "/h", "/h/.codex"},
      {"codex unset variable falls back to HOME", Provider::Codex, std::nullopt, "/h", "/h/.codex"},
      {"codex without HOME", Provider::Codex, std::nullopt, std::nullopt, std::nullopt},
      {"codex with an empty HOME", Provider::Codex, std::nullopt, "", std::nullopt},
      {"claude variable wins", Provider::Claude, "/x/claude", "/h", "/x/claude"},
      {"claude falls back to HOME", Provider::Claude, "", "/h", "/h/.claude"},
      {"other agents have none", Provider::Grok, "/x", "/h", std::nullopt},
      {"pi has none", Provider::Pi, "/x", "/h", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test::ScopedEnvironment environment;
    // Both variables get the row's value, so the Grok and Pi rows show that a set variable gives
    // those agents no home either. Every row sets or unsets all three variables, so none depends
    // on the row before.
    for (const char* name : {"CODEX_HOME", "CLAUDE_CONFIG_DIR"}) {
      if (c.variable)
        environment.set(name, *c.variable);
      else
        environment.unset(name);
    }
    if (c.home)
      environment.set("HOME", *c.home);
    else
      environment.unset("HOME");
    auto home = default_home(c.provider);
    // This must stop the test on a mismatch, because reading an empty optional below would be
    // undefined.
    ASSERT_EQ(home.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(home->native(), *c.expected);
    }
  }
}

// ---- prepare: refusals and folders left alone -------------------------------------

TEST_F(AccountsTest, AFolderThatIsNotADirectoryIsRefusedForEveryAgent) {
  write(m_temp / "file", "");
  // Grok is refused here, while an agent without shared folders passes with a valid folder further
  // down. The folder check therefore applies whichever agent is asked for.
  for (Provider provider : {Provider::Claude, Provider::Codex, Provider::Grok}) {
    for (const fs::path& folder : {m_temp / "missing", m_temp / "file"}) {
      auto prepared = prepare(provider, folder);
      ASSERT_FALSE(prepared.has_value());
      EXPECT_EQ(prepared.error().message,
                "This conversation's account no longer has its folder. Choose another account, then send again.");
    }
  }
}

TEST_F(AccountsTest, FoldersWithoutTheMarkerOrThatAreTheDefaultHomeStayUntouched) {
  write(claude_home() / "settings.json", "{}");
  write(claude_home() / "CLAUDE.md", "rules");
  fs::create_directories(m_temp / "unmarked");
  // With the marker present, the default home is no longer protected by lacking one. Only being
  // recognised as the default home can leave it untouched.
  write(claude_home() / ".tavrolith-account", "");

  struct Case {
    const char* why;
    fs::path folder;
  };
  // The last two paths differ from claude_home() in their elements, so comparing them as written
  // would not find them equal.
  const std::vector<Case> cases = {
      {"no marker", m_temp / "unmarked"},
      {"the default home itself", claude_home()},
      {"the default home, spelled with a trailing slash", claude_home().native() + "/"},
      {"the default home, spelled with a dot", home() / "./.claude"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The count covers direct entries only. That is enough to notice a new link, copy or
    // CLAUDE.md, but not changed content.
    auto before = std::distance(fs::directory_iterator(c.folder), fs::directory_iterator());
    ASSERT_TRUE(prepare(Provider::Claude, c.folder).has_value());
    EXPECT_EQ(std::distance(fs::directory_iterator(c.folder), fs::directory_iterator()), before);
  }
  // "projects" is among the folders prepare creates in the default home when it does its work, so
  // its absence shows that it stopped earlier.
  EXPECT_FALSE(fs::exists(claude_home() / "projects"));
}

TEST_F(AccountsTest, OtherAgentsAndAMissingDefaultHomeDoNothing) {
  fs::path folder = account();
  ASSERT_TRUE(prepare(Provider::Opencode, folder).has_value());
  // The fixture has already unset CLAUDE_CONFIG_DIR, so without HOME there is no default home to
  // share from.
  m_environment.unset("HOME");
  ASSERT_TRUE(prepare(Provider::Claude, folder).has_value());
  // The one entry is the marker that account() wrote.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// ---- prepare: links ---------------------------------------------------------------

TEST_F(AccountsTest, ClaudeFoldersAreLinkedAndMissingSourcesCreatedOwnerOnly) {
  fs::path folder = account();
  // The library asks for 0777 and the umask of 022 leaves 0755, the mode expected at the end of
  // this test.
  fs::create_directories(claude_home() / "projects");
  write(claude_home() / "projects/p.jsonl", "{}");
  // exists() follows links and would call this one missing, so the entry tells a check of the link
  // itself from a check of its target.
  fs::create_directory_symlink(m_temp / "nowhere", folder / "todos");  // broken, stays
  fs::create_directories(folder / "plans");                              // empty, replaced
  write(folder / "tasks/mine.json", "{}");                               // content, stays
  write(folder / "rules", "a file");                                     // a file, stays

  ASSERT_TRUE(prepare(Provider::Claude, folder).has_value());

  const std::vector<std::string> linked = {"projects", "file-history", "plans", "session-env", "shell-snapshots",
                                           "paste-cache", "transcripts", "skills", "agents", "commands", "plugins"};
  for (const auto& name : linked) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_symlink(folder / name));
    EXPECT_EQ(fs::read_symlink(folder / name), claude_home() / name);
    EXPECT_TRUE(fs::is_directory(claude_home() / name));
  }
  EXPECT_EQ(fs::read_symlink(folder / "todos"), m_temp / "nowhere");
  EXPECT_FALSE(fs::is_symlink(folder / "tasks"));
  EXPECT_EQ(read(folder / "tasks/mine.json"), "{}");
  EXPECT_EQ(read(folder / "rules"), "a file");
  // This path goes through the new link, so a conversation from the default home can be reached
  // from the account.
  EXPECT_TRUE(fs::exists(folder / "projects/p.jsonl"));
  // Created by prepare: the history folders hold transcripts.
  EXPECT_EQ(mode_of(claude_home() / "file-history"), 0700u);
  // A plain create under this umask would give 0755, so 0700 shows a mode chosen by prepare.
  EXPECT_EQ(mode_of(claude_home() / "plans"), 0700u);
  // Made by the user before: not touched.
  EXPECT_EQ(mode_of(claude_home() / "projects"), 0755u);
}

TEST_F(AccountsTest, AMissingDefaultHomeIsCreatedOwnerOnly) {
  // Nothing has made the .codex folder at this point; only HOME itself exists.
  fs::path folder = account();
  ASSERT_TRUE(prepare(Provider::Codex, folder).has_value());
  EXPECT_EQ(mode_of(codex_home()), 0700u);
  for (const char* name : {"sessions", "archived_sessions", "skills"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::read_symlink(folder / name), codex_home() / name);
    EXPECT_EQ(mode_of(codex_home() / name), 0700u);
  }
  // These two files belong to Claude Code and must not appear in a Codex account.
  EXPECT_FALSE(fs::exists(folder / "CLAUDE.md"));
  EXPECT_FALSE(fs::exists(folder / ".claude.json"));
}

TEST_F(AccountsTest, ASourceFolderThatCannotBeMadeStopsWithItsReason) {
  // A regular file where the default home should be makes every folder below it impossible to
  // create. The system's reason comes back without a prefix, unlike the failure of a link in the
  // next test.
  write(claude_home(), "not a folder");
  fs::path folder = account();
  auto prepared = prepare(Provider::Claude, folder);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().message, "Not a directory");
}

TEST_F(AccountsTest, ALinkThatCannotBeMadeNamesTheFolder) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "the superuser may write into a read-only folder";
  fs::path folder = account();
  // With 0500 the marker can still be found but no entry can be added, so the failure comes from
  // making the link and not from an earlier check.
  fs::permissions(folder, fs::perms(0500), fs::perm_options::replace);
  auto prepared = prepare(Provider::Codex, folder);
  // The mode is put back before the first assertion, which may leave the test at once; the
  // temporary folder could not be emptied while this one is read-only.
  fs::permissions(folder, fs::perms(0700), fs::perm_options::replace);
  ASSERT_FALSE(prepared.has_value());
  EXPECT_EQ(prepared.error().message, "Could not share sessions with the account's folder: Permission denied");
}

// ---- prepare: copies and CLAUDE.md ---------------------------------------------------

TEST_F(AccountsTest, SettingsAreCopiedWhenNewerAndNeverOpenedUp) {
  // The source is 100 seconds old in every row. A target aged 500 is older and gets overwritten,
  // one aged 10 is newer and stays. When target_age is empty no target is written and target_mode
  // is not used.
  struct Case {
    const char* why;
    std::optional<int> target_age;  // seconds, none when missing
    unsigned target_mode;
    bool copied;
    unsigned expected_mode;
  };
  const std::vector<Case> cases = {
      {"a missing target is created owner-only", std::nullopt, 0, true, 0600},
      {"an older target is overwritten and keeps its strict mode", 500, 0600, true, 0600},
      {"an older target keeps its own mode", 500, 0640, true, 0640},
      {"a newer target is kept", 10, 0644, false, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each row has its own HOME and account, so a file copied for one row is not the target of the
    // next.
    test::TempFolder temp;
    test::ScopedEnvironment environment;
    environment.set("HOME", temp.path().native());
    fs::path source = temp / ".claude/settings.json";
    // The source is readable by everyone and holds a token, so the 0600 expected for a new target
    // shows that the source's mode is not carried over.
    write(source, R"({"env":{"TOKEN":"x"}})", fs::perms(0644));
    set_time(source, 100);
    fs::path folder = temp / "account";
    write(folder / ".tavrolith-account", "");
    fs::path target = folder / "settings.json";
    if (c.target_age) {
      write(target, "old", fs::perms(c.target_mode));
      // The time is set after the content, because writing the file would make it new again.
      set_time(target, *c.target_age);
    }
    ASSERT_TRUE(prepare(Provider::Claude, folder).has_value());
    EXPECT_EQ(read(target), c.copied ? R"({"env":{"TOKEN":"x"}})" : "old");
    EXPECT_EQ(mode_of(target), c.expected_mode);
  }
}

TEST_F(AccountsTest, CodexCopiesItsConfigAndInstructions) {
  write(codex_home() / "config.toml", "model = \"x\"\n");
  write(codex_home() / "AGENTS.md", "be brief");
  // This file holds the default account's sign-in. Copying it would give the extra account the
  // wrong identity, so the test expects it to stay behind.
  write(codex_home() / "auth.json", "secret");
  fs::path folder = account();
  ASSERT_TRUE(prepare(Provider::Codex, folder).has_value());
  EXPECT_EQ(read(folder / "config.toml"), "model = \"x\"\n");
  EXPECT_EQ(read(folder / "AGENTS.md"), "be brief");
  EXPECT_FALSE(fs::exists(folder / "auth.json"));
}

TEST_F(AccountsTest, ClaudeMdImportsTheDefaultOneOnlyWhenTheAccountHasNone) {
  write(claude_home() / "CLAUDE.md", "rules");
  fs::path fresh = account("fresh");
  fs::path own = account("own");
  // An existing CLAUDE.md is kept exactly as it is, without an import line added to it.
  write(own / "CLAUDE.md", "mine");

  ASSERT_TRUE(prepare(Provider::Claude, fresh).has_value());
  ASSERT_TRUE(prepare(Provider::Claude, own).has_value());
  // The at sign is Claude Code's import syntax. The account refers to the default file and holds
  // no copy, so later edits there count as well.
  EXPECT_EQ(read(fresh / "CLAUDE.md"), "@" + (claude_home() / "CLAUDE.md").native() + "\n");
  EXPECT_EQ(read(own / "CLAUDE.md"), "mine");
}

// ---- prepare: MCP servers --------------------------------------------------------------

TEST_F(AccountsTest, McpServersComeFromTheHomeFileWithoutAConfigVariable) {
  fs::create_directories(claude_home());
  // The file lies beside the .claude folder, not in it. Its "other" member must not reach the
  // account.
  write(home() / ".claude.json", R"({"mcpServers":{"a":{"command":"x"}},"other":1})");
  fs::path folder = account();
  write(folder / ".claude.json", R"({"oauthAccount":{"id":"me"},"mcpServers":{"old":{}},"z":true})", fs::perms(0644));

  ASSERT_TRUE(prepare(Provider::Claude, folder).has_value());
  // The list of servers is replaced as a whole, so "old" disappears and is not merged with "a".
  // The other members keep their values and their order, and the result is indented by two spaces
  // with no line break at the end.
  EXPECT_EQ(read(folder / ".claude.json"),
            "{\n  \"oauthAccount\": {\n    \"id\": \"me\"\n  },\n  \"mcpServers\": {\n    \"a\": {\n"
            "      \"command\": \"x\"\n    }\n  },\n  \"z\": true\n}");
  // The account's file was 0644 before, so the rewrite also narrows its mode.
  EXPECT_EQ(mode_of(folder / ".claude.json"), 0600u);
  EXPECT_FALSE(fs::exists(folder / ".claude.json.tavrolith"));
}

TEST_F(AccountsTest, McpServersComeFromInsideTheConfigFolderWhenItIsSet) {
  fs::path config = m_temp / "config";
  m_environment.set("CLAUDE_CONFIG_DIR", config.native());
  // Both places hold servers under different names, so the result shows which one was read.
  write(home() / ".claude.json", R"({"mcpServers":{"home":{}}})");
  write(config / ".claude.json", R"({"mcpServers":{"inside":{}}})");
  fs::path folder = account();
  ASSERT_TRUE(prepare(Provider::Claude, folder).has_value());
  EXPECT_EQ(read(folder / ".claude.json"), "{\n  \"mcpServers\": {\n    \"inside\": {}\n  }\n}");
}

TEST_F(AccountsTest, AnUnreadableAccountFileBecomesAnObjectOfServers) {
  // Here the source lies inside the default home although CLAUDE_CONFIG_DIR is unset, and there is
  // no file beside that folder. It is used all the same.
  write(claude_home() / ".claude.json", R"({"mcpServers":{"a":1}})");
  fs::path folder = account();
  // Text that cannot be parsed is not kept: the new file holds the servers and nothing else.
  write(folder / ".claude.json", "not json");
  ASSERT_TRUE(prepare(Provider::Claude, folder).has_value());
  EXPECT_EQ(read(folder / ".claude.json"), "{\n  \"mcpServers\": {\n    \"a\": 1\n  }\n}");
  EXPECT_EQ(mode_of(folder / ".claude.json"), 0600u);
}

TEST_F(AccountsTest, NoServersOrEqualServersLeaveTheAccountFileAlone) {
  struct Case {
    const char* why;
    std::string source;
    std::string account;
  };
  // The account texts are compact, while a rewrite would indent them, so an exact match shows that
  // the file was not written. In the last row the servers are equal as values though not as text,
  // which must count as no change.
  const std::vector<Case> cases = {
      {"no source servers", R"({"other":1})", R"({"x":1})"},
      {"null source servers", R"({"mcpServers":null})", R"({"x":1})"},
      {"source is not JSON", "{", R"({"x":1})"},
      {"equal servers in another member order", R"({"mcpServers":{"a":1,"b":2}})",
       R"({"mcpServers":{"b":2,"a":1},"x":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder temp;
    test::ScopedEnvironment environment;
    environment.set("HOME", temp.path().native());
    write(temp / ".claude/.claude.json", c.source);
    fs::path folder = temp / "account";
    write(folder / ".tavrolith-account", "");
    write(folder / ".claude.json", c.account);
    ASSERT_TRUE(prepare(Provider::Claude, folder).has_value());
    EXPECT_EQ(read(folder / ".claude.json"), c.account);
  }
}

TEST_F(AccountsTest, AnUnchangedSourceIsNotSharedTwice) {
  fs::path source = claude_home() / ".claude.json";
  write(source, R"({"mcpServers":{"a":1}})");
  fs::path folder = account();
  ASSERT_TRUE(prepare(Provider::Claude, folder).has_value());
  // These servers differ from the source's, so sharing again would bring "a" back. Their survival
  // shows that an unchanged source is skipped before any servers are compared.
  write(folder / ".claude.json", R"({"mcpServers":{"changed":1}})");

  ASSERT_TRUE(prepare(Provider::Claude, folder).has_value());
  EXPECT_EQ(read(folder / ".claude.json"), R"({"mcpServers":{"changed":1}})");

  // A changed source is considered again.
  write(source, R"({"mcpServers":{"b":2}})");
  // Five seconds in the future makes the modification time differ from the first one even if both
  // writes fall within one tick of the file system's clock.
  set_time(source, -5);
  ASSERT_TRUE(prepare(Provider::Claude, folder).has_value());
  EXPECT_EQ(read(folder / ".claude.json"), "{\n  \"mcpServers\": {\n    \"b\": 2\n  }\n}");
}

// ---- apply -------------------------------------------------------------------------

TEST_F(AccountsTest, ApplyPointsTheCommandAtTheFolder) {
  using Environment = std::map<std::string, std::optional<std::string>>;
  struct Case {
    const char* why;
    Provider provider;
    std::optional<fs::path> folder;
    std::optional<std::string> headers;
    // A value is a variable set for the agent, nullopt one taken away from it, and a name not
    // listed must not be in the command at all.
    Environment environment;
    std::vector<std::string> arguments;
  };
  // The credential variables are expected as removals, so a key in the engine's own environment
  // does not decide which account is used. The harmless headers have no entry in their row: they
  // are neither set nor removed.
  const std::vector<Case> cases = {
      {"no folder leaves the keys", Provider::Claude, std::nullopt, "Authorization: x", {}, {"run"}},
      {"other agents are left alone", Provider::Grok, fs::path("/acc"), std::nullopt, {}, {"run"}},
      {"codex",
       Provider::Codex,
       fs::path("/acc"),
       std::nullopt,
       {{"CODEX_HOME", "/acc"},
        {"OPENAI_API_KEY", std::nullopt},
        {"CODEX_API_KEY", std::nullopt},
        {"CODEX_ACCESS_TOKEN", std::nullopt}},
       {"run", "-c", "cli_auth_credentials_store=file"}},
      {"claude without headers",
       Provider::Claude,
       fs::path("/acc"),
       std::nullopt,
       {{"CLAUDE_CONFIG_DIR", "/acc"},
        {"CLAUDE_SECURESTORAGE_CONFIG_DIR", "/acc"},
        {"ANTHROPIC_API_KEY", std::nullopt},
        {"ANTHROPIC_AUTH_TOKEN", std::nullopt},
        {"CLAUDE_CODE_OAUTH_TOKEN", std::nullopt},
        {"AWS_BEARER_TOKEN_BEDROCK", std::nullopt}},
       {"run"}},
      {"claude with harmless headers",
       Provider::Claude,
       fs::path("/acc"),
       "X-Trace: 1",
       {{"CLAUDE_CONFIG_DIR", "/acc"},
        {"CLAUDE_SECURESTORAGE_CONFIG_DIR", "/acc"},
        {"ANTHROPIC_API_KEY", std::nullopt},
        {"ANTHROPIC_AUTH_TOKEN", std::nullopt},
        {"CLAUDE_CODE_OAUTH_TOKEN", std::nullopt},
        {"AWS_BEARER_TOKEN_BEDROCK", std::nullopt}},
       {"run"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test::ScopedEnvironment environment;
    if (c.headers)
      environment.set("ANTHROPIC_CUSTOM_HEADERS", *c.headers);
    process::Command command;
    // One argument is there beforehand, so the Codex row also shows that its option is appended
    // and replaces nothing.
    command.arg("run");
    apply(c.provider, c.folder, command);
    // The maps are compared whole, so an unexpected extra variable fails a row just as a missing
    // one does.
    EXPECT_EQ(command.environment, c.environment);
    EXPECT_EQ(command.arguments, c.arguments);
  }
}

TEST_F(AccountsTest, ApplyDropsHeadersThatAuthenticateInAnyCase) {
  // In the third value the key is on the second line, so every line has to be looked at. The last
  // has a byte that is not UTF-8, which must not keep the header from being recognised.
  for (const char* headers : {"AUTHORIZATION: Bearer x", "X-Api-Key: k", "a: 1\nx-api-key: k",
                              "authorization: \xff bytes that are not UTF-8"}) {
    SCOPED_TRACE(headers);
    test::ScopedEnvironment environment;
    environment.set("ANTHROPIC_CUSTOM_HEADERS", headers);
    process::Command command;
    apply(Provider::Claude, fs::path("/acc"), command);
    // A missing entry would leave the headers to be inherited, while an entry of nullopt removes
    // them. The check also has to stop the test, because at() throws for a missing name.
    ASSERT_TRUE(command.environment.contains("ANTHROPIC_CUSTOM_HEADERS"));
    EXPECT_EQ(command.environment.at("ANTHROPIC_CUSTOM_HEADERS"), std::nullopt);
  }
}

}  // namespace
}  // namespace engine::accounts

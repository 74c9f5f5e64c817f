// Who is signed in, read from the login files of Claude Code and Codex in
// temp home folders, and the cleaning of every field read there.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/json/value.h"
#include "engine/accounts/identity.h"
#include "support/account_files.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::accounts {
namespace {

namespace fs = std::filesystem;
using protocol::Provider;
using test::codex_auth;
using test::codex_token;
using test::write_file;

class IdentityFilesTest : public ::testing::Test {
 protected:
  // Variables set by whoever runs the tests would redirect the default folders, so both are
  // cleared and HOME points into the temp folder.
  IdentityFilesTest() {
    m_environment.set("HOME", home().native());
    m_environment.unset("CLAUDE_CONFIG_DIR");
    m_environment.unset("CODEX_HOME");
    fs::create_directories(home());
  }

  fs::path home() const { return m_temp / "home"; }

  test::TempFolder m_temp;
  test::ScopedEnvironment m_environment;
};

// The files of one Claude Code home; an empty text leaves a file out.
struct ClaudeFiles {
  std::string config;       // .config.json
  std::string claude;       // .claude.json
  std::string credentials;  // .credentials.json
  std::string home_claude;  // .claude.json in the home folder, beside the default folder
};

TEST_F(IdentityFilesTest, ClaudeCodeFiles) {
  // The two accounts differ in address and id, so the result shows which file was used.
  const std::string account = R"({"oauthAccount":{"emailAddress":"a@example.com","accountUuid":"uuid-a"}})";
  const std::string other = R"({"oauthAccount":{"emailAddress":"b@example.com","accountUuid":"uuid-b"}})";
  const std::string pro = R"({"claudeAiOauth":{"accessToken":"secret","subscriptionType":"pro"}})";
  // `default_folder` decides whether `identity` gets no folder and must find it through HOME, or
  // is handed one.
  struct Case {
    const char* why;
    ClaudeFiles files;
    bool default_folder;
    std::optional<Identity> expected;
  };
  // Expected identities are key, e-mail and plan. An account file that cannot be read or holds no
  // account object passes the search on to the next file, but one with an account object ends it,
  // even when its address is blank. Without a login in the credentials file there is no identity,
  // whatever the account files say.
  const Case cases[] = {
      {"signed in", {"", account, pro, ""}, false, Identity{"uuid-a", "a@example.com", "Pro"}},
      {"no credentials file: no identity", {"", account, "", ""}, false, std::nullopt},
      {"credentials without a login", {"", account, R"({"claudeAiOauth":null})", ""}, false, std::nullopt},
      {"credentials that are not JSON", {"", account, "{", ""}, false, std::nullopt},
      {".config.json wins over .claude.json", {other, account, pro, ""}, false, Identity{"uuid-b", "b@example.com", "Pro"}},
      {".config.json without an account falls through", {R"({"x":1})", account, pro, ""}, false,
       Identity{"uuid-a", "a@example.com", "Pro"}},
      {"an unreadable .config.json falls through", {"not json", account, pro, ""}, false,
       Identity{"uuid-a", "a@example.com", "Pro"}},
      {"an account that is not an object falls through", {R"({"oauthAccount":"a"})", account, pro, ""}, false,
       Identity{"uuid-a", "a@example.com", "Pro"}},
      {"a repeated key makes the file unreadable",
       {R"({"oauthAccount":{"emailAddress":"b@example.com"},"oauthAccount":{"emailAddress":"c@example.com"}})",
        account, pro, ""},
       false, Identity{"uuid-a", "a@example.com", "Pro"}},
      {"a first account without a usable address ends the search",
       {R"({"oauthAccount":{"emailAddress":"  "}})", account, pro, ""}, false, std::nullopt},
      {"no account id: e-mail and organisation",
       {"", R"({"oauthAccount":{"emailAddress":"a@example.com","organizationUuid":"org"}})", pro, ""}, false,
       Identity{"a@example.com::org", "a@example.com", "Pro"}},
      {"no account id nor organisation", {"", R"({"oauthAccount":{"emailAddress":"a@example.com"}})", pro, ""},
       false, Identity{"a@example.com::", "a@example.com", "Pro"}},
      {"a blank plan is none", {"", account, R"({"claudeAiOauth":{"subscriptionType":" "}})", ""}, false,
       Identity{"uuid-a", "a@example.com", std::nullopt}},
      {"a plan that is not text is none", {"", account, R"({"claudeAiOauth":{"subscriptionType":3}})", ""}, false,
       Identity{"uuid-a", "a@example.com", std::nullopt}},
      {"the default folder reads the home's .claude.json", {"", "", pro, account}, true,
       Identity{"uuid-a", "a@example.com", "Pro"}},
      {"a given folder never reads the home's file", {"", "", pro, account}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new folder for each case, so that no file from an earlier case is found.
    test::TempFolder temp;
    fs::path folder = c.default_folder ? temp / "home/.claude" : temp / "account";
    // HOME has to follow the case's folder, or the default folder would be looked up in the
    // fixture's home.
    m_environment.set("HOME", (temp / "home").native());
    fs::create_directories(folder);
    for (auto [name, text] : {std::pair{".config.json", c.files.config}, {".claude.json", c.files.claude},
                              {".credentials.json", c.files.credentials}}) {
      // An empty text means no file at all, which is not the same as an empty file.
      if (!text.empty())
        write_file(folder / name, text);
    }
    // Written for given folders too; the last case relies on that to show that this file is then
    // ignored.
    if (!c.files.home_claude.empty())
      write_file(temp / "home/.claude.json", c.files.home_claude);
    std::optional<fs::path> given = c.default_folder ? std::nullopt : std::optional<fs::path>(folder);
    EXPECT_EQ(identity(Provider::Claude, given), c.expected);
  }
}

TEST_F(IdentityFilesTest, ClaudeDefaultFolderFollowsItsVariable) {
  // With CLAUDE_CONFIG_DIR set, the home folder's .claude.json belongs to
  // another configuration and is not read.
  fs::path folder = m_temp / "config";
  // An empty login object is enough to count as signed in, so the missing identity below can only
  // come from the account file.
  write_file(folder / ".credentials.json", R"({"claudeAiOauth":{}})");
  write_file(home() / ".claude.json", R"({"oauthAccount":{"emailAddress":"a@example.com"}})");
  m_environment.set("CLAUDE_CONFIG_DIR", folder.native());
  EXPECT_EQ(identity(Provider::Claude, std::nullopt), std::nullopt);
  // With neither an account id nor an organisation, the key is the address followed by "::", and
  // without a subscription type the plan stays empty.
  write_file(folder / ".claude.json", R"({"oauthAccount":{"emailAddress":"b@example.com"}})");
  EXPECT_EQ(identity(Provider::Claude, std::nullopt), (Identity{"b@example.com::", "b@example.com", std::nullopt}));
}

TEST_F(IdentityFilesTest, CodexFiles) {
  // User and account id together make the key "user-1::acct-1"; the plan "plus" becomes "Plus".
  const std::string claims =
      R"({"email":"c@example.com","https://api.openai.com/auth":{"chatgpt_user_id":"user-1",)"
      R"("chatgpt_account_id":"acct-1","chatgpt_plan_type":"plus"}})";
  struct Case {
    const char* why;
    std::string auth;
    std::optional<Identity> expected;
  };
  // The login mode is judged first: a missing mode passes as long as no API key is set, and a null
  // key counts as not set. Then the token's middle part, between the dots, must decode to JSON
  // with an e-mail. A key is built from the ids only when both are there; with the user id alone,
  // the address serves as the key.
  const Case cases[] = {
      {"a ChatGPT login", codex_auth(codex_token(claims)), Identity{"user-1::acct-1", "c@example.com", "Plus"}},
      {"no mode counts as a ChatGPT login", codex_auth(codex_token(claims), nullptr),
       Identity{"user-1::acct-1", "c@example.com", "Plus"}},
      {"the token mode", codex_auth(codex_token(claims), "chatgptAuthTokens"),
       Identity{"user-1::acct-1", "c@example.com", "Plus"}},
      {"another mode", codex_auth(codex_token(claims), "apikey"), std::nullopt},
      {"an API-key login",
       R"({"OPENAI_API_KEY":"sk-secret","tokens":{"id_token":")" + codex_token(claims) + R"("}})", std::nullopt},
      {"a null API key with no mode",
       R"({"OPENAI_API_KEY":null,"tokens":{"id_token":")" + codex_token(claims) + R"("}})",
       Identity{"user-1::acct-1", "c@example.com", "Plus"}},
      {"padding on the payload still decodes", codex_auth(codex_token(claims, true)),
       Identity{"user-1::acct-1", "c@example.com", "Plus"}},
      {"a token without a second dot", codex_auth("head." + test::base64_url(claims)),
       Identity{"user-1::acct-1", "c@example.com", "Plus"}},
      {"a token without a dot", codex_auth("nodots"), std::nullopt},
      {"a payload that is not base64", codex_auth("head.!!!.sig"), std::nullopt},
      {"a payload that is not JSON", codex_auth("head." + test::base64_url("not json") + ".sig"), std::nullopt},
      {"no e-mail", codex_auth(codex_token(R"({"https://api.openai.com/auth":{}})")), std::nullopt},
      {"no account claim: the e-mail is the key", codex_auth(codex_token(R"({"email":"c@example.com"})")),
       Identity{"c@example.com", "c@example.com", std::nullopt}},
      {"a user id alone: the e-mail is the key",
       codex_auth(codex_token(R"({"email":"c@example.com","https://api.openai.com/auth":{"chatgpt_user_id":"u"}})")),
       Identity{"c@example.com", "c@example.com", std::nullopt}},
      {"a token that is not text", R"({"auth_mode":"chatgpt","tokens":{"id_token":5}})", std::nullopt},
      {"no tokens", R"({"auth_mode":"chatgpt"})", std::nullopt},
      {"not JSON", "{", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The folder is given directly, so neither HOME nor CODEX_HOME plays a part in these cases.
    test::TempFolder folder;
    write_file(folder / "auth.json", c.auth);
    EXPECT_EQ(identity(Provider::Codex, folder.path()), c.expected);
  }
}

TEST_F(IdentityFilesTest, DefaultHomesAndOtherAgents) {
  write_file(home() / ".codex/auth.json", codex_auth(codex_token(R"({"email":"d@example.com"})")));
  EXPECT_EQ(identity(Provider::Codex, std::nullopt), (Identity{"d@example.com", "d@example.com", std::nullopt}));
  // The variable replaces the default folder and does not add to it: the login in the home folder
  // is still there, but is no longer found.
  m_environment.set("CODEX_HOME", (m_temp / "elsewhere").native());
  EXPECT_EQ(identity(Provider::Codex, std::nullopt), std::nullopt);
  // The folder given holds a valid Codex login, so the empty result comes from the agent and not
  // from a lack of files.
  for (Provider other : {Provider::Cursor, Provider::Pi, Provider::Opencode})
    EXPECT_EQ(identity(other, home() / ".codex"), std::nullopt);
  // With both variables gone there is no folder to derive, and the lookup must end quietly instead
  // of failing.
  m_environment.unset("HOME");
  m_environment.unset("CODEX_HOME");
  EXPECT_EQ(identity(Provider::Codex, std::nullopt), std::nullopt) << "no default home, no identity";
}

TEST_F(IdentityFilesTest, FilesThatAreNoFilesReadAsMissing) {
  fs::path folder = m_temp / "account";
  // Creates a folder named auth.json, so the path exists but has no text to read.
  fs::create_directories(folder / "auth.json");
  EXPECT_EQ(identity(Provider::Codex, folder), std::nullopt);
  // A pipe would block a plain read for ever.
  fs::path pipe_folder = m_temp / "pipe";
  fs::create_directories(pipe_folder);
  // Opening a pipe for reading normally waits for a writer, and none comes here, so a reader that
  // does not check the kind of file would hang the test.
  ASSERT_EQ(::mkfifo((pipe_folder / "auth.json").c_str(), 0600), 0);
  EXPECT_EQ(identity(Provider::Codex, pipe_folder), std::nullopt);
}

TEST(IdentityFieldsTest, Clean) {
  struct Case {
    json::Value value;
    std::optional<std::string> expected;
  };
  const std::string long_text(130, 'x');
  // The limit is 120 characters, not bytes: 119 x and one two-byte é make 121 bytes and are kept
  // whole, while the second é is cut. Control characters go before the cut: 118 x, two of them and
  // "yz" leave exactly 120. Spaces are trimmed at the ends, wide Unicode ones included. Whatever
  // ends up empty, or was not text to begin with, gives no value.
  const Case cases[] = {
      {"  a@example.com \n", "a@example.com"},
      {"a\tb\u0007c\u0085d", "abcd"},
      {json::Value(long_text), std::string(120, 'x')},
      {json::Value(std::string(119, 'x') + "\u00e9\u00e9"), std::string(119, 'x') + "\u00e9"},
      {json::Value(std::string(118, 'x') + "\x01\x02yz"), std::string(118, 'x') + "yz"},
      {"\u2003\u2003", std::nullopt},
      {"\x01\x02", std::nullopt},
      {"", std::nullopt},
      {5, std::nullopt},
      {nullptr, std::nullopt},
      {json::Value::object(), std::nullopt},
  };
  for (const Case& c : cases) {
    // Traced as JSON, so that control characters in a failing case appear as escapes.
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(clean(c.value), c.expected);
  }
}

TEST(IdentityFieldsTest, Capitalized) {
  // Only the first character changes, and by Unicode rules: é becomes É, and ß becomes the two
  // letters SS, so the result can have more characters than the input. An empty text and a leading
  // digit stay as they are.
  const std::pair<std::string, std::string> cases[] = {
      {"pro", "Pro"}, {"Max", "Max"}, {"", ""}, {"\u00e9lite", "\u00c9lite"}, {"\u00dfx", "SSx"}, {"1st", "1st"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(capitalized(text), expected) << text;
}

}  // namespace
}  // namespace engine::accounts

// Extra account folders made and removed by the desktop, in temporary data
// and home folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/accounts/accounts.h"
#include "support/temp_folder.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;
using protocol::Provider;

// Points the data folder and the home at a temporary folder. Environment variables belong to the
// whole process and outlast a test, so SetUp sets each of them again, including HOME, which one
// test removes.
class AccountFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVROLITH_DATA_DIR", (m_folder / "data").c_str(), 1);
    ::setenv("HOME", (m_folder / "home").c_str(), 1);
    ::unsetenv("CLAUDE_CONFIG_DIR");
    ::unsetenv("CODEX_HOME");
    // Only the home is made here. The data folder does not exist yet, so create has to make every
    // level of it.
    fs::create_directories(m_folder / "home");
  }

  // Below this folder each provider has a subfolder, such as claude or codex, which holds the
  // accounts by name.
  fs::path accounts() const { return m_folder / "data" / "accounts"; }

  TempFolder m_folder;
};

// A name may have 1 to 64 characters: 64 pass and 65 are refused. Spaces, slashes, ".." and
// accented letters are refused too, which keeps a name to a single plain path component.
TEST_F(AccountFoldersTest, CreateRefusesOtherAgentsAndBadNames) {
  struct Case {
    Provider provider;
    std::string name;
    const char* expected;
  };
  const Case cases[] = {
      {Provider::Cursor, "work", "This provider has one account only."},
      {Provider::Claude, "", "The account's folder name is not valid."},
      {Provider::Claude, std::string(65, 'a'), "The account's folder name is not valid."},
      {Provider::Codex, "a b", "The account's folder name is not valid."},
      {Provider::Codex, "a/b", "The account's folder name is not valid."},
      {Provider::Codex, "..", "The account's folder name is not valid."},
      {Provider::Codex, "\xc3\xa9t\xc3\xa9", "The account's folder name is not valid."},
  };
  for (const Case& c : cases) {
    auto made = accounts::create(c.provider, c.name);
    // Stops the test if a bad name was accepted, because there would be no error to read on the
    // next line.
    ASSERT_FALSE(made) << c.name;
    EXPECT_EQ(made.error().message, c.expected) << c.name;
  }
  for (const std::string& name : {std::string("Work_2"), std::string("x"), std::string(64, 'z')})
    EXPECT_TRUE(accounts::create(Provider::Codex, name)) << name;

  ::unsetenv("HOME");
  // Without a home there is nothing to share, so Claude gets the same refusal as a provider that
  // has no extra accounts.
  EXPECT_EQ(accounts::create(Provider::Claude, "work").error().message, "This provider has one account only.");
}

// Shared folders become links into the home, with one exception: a folder in which the account
// already has files is left alone. An empty one is replaced, since nothing is lost.
TEST_F(AccountFoldersTest, CreateSharesTheHomeAndKeepsTheAccountsOwnData) {
  const fs::path home = m_folder / "home" / ".claude";
  fs::create_directories(home);
  std::ofstream(home / "settings.json") << "{}";
  // The account already holds its own non-empty projects and an empty todos.
  const fs::path expected = accounts() / "claude" / "work";
  fs::create_directories(expected / "projects");
  std::ofstream(expected / "projects" / "mine.txt") << "mine";
  fs::create_directories(expected / "todos");

  auto made = accounts::create(Provider::Claude, "work");
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, expected);
  // This marker is what remove later looks for before it deletes a folder.
  EXPECT_TRUE(fs::is_regular_file(expected / ".tavrolith-account"));
  EXPECT_FALSE(fs::is_symlink(expected / "projects")) << "its own data stays";
  EXPECT_TRUE(fs::is_symlink(expected / "todos")) << "an empty folder gives way";
  EXPECT_TRUE(fs::is_symlink(expected / "plans"));
  EXPECT_TRUE(fs::is_directory(home / "plans")) << "the shared folder is made in the home";
  // is_regular_file follows links, so this holds for a link to the home's settings as well as for
  // a copy.
  EXPECT_TRUE(fs::is_regular_file(expected / "settings.json"));
  auto fresh = accounts::create(Provider::Codex, "fresh");
  ASSERT_TRUE(fresh);
  // The provider's folder is checked along with the account inside it. Both must be open to their
  // owner only, whereas a plain mkdir under the common umask of 022 would give 0755.
  for (const fs::path& made_here : {accounts() / "codex", *fresh}) {
    struct stat info{};
    ASSERT_EQ(::stat(made_here.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made_here;
  }

  // Creating an existing account again succeeds and returns the same path, even though its links
  // and marker are already in place.
  auto again = accounts::create(Provider::Claude, "work");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *made);
}

TEST_F(AccountFoldersTest, RemoveDeletesOnlyMarkedFoldersBelowTheAccounts) {
  const fs::path home = m_folder / "home" / ".codex";
  fs::create_directories(home / "sessions");
  // A deletion that followed links from the account into the home would take this file with it.
  std::ofstream(home / "sessions" / "keep.jsonl") << "history";
  auto made = accounts::create(Provider::Codex, "work");
  ASSERT_TRUE(made) << made.error().message;
  std::ofstream(*made / "auth.json") << "{}";

  // Refused: outside the accounts, escaping by "..", through a link that
  // leads outside, the accounts folder itself, and a folder without marker.
  const fs::path outside = m_folder / "outside";
  fs::create_directories(outside);
  // The outside folder carries a marker too, so its refusal can only come from where it lies.
  std::ofstream(outside / ".tavrolith-account");
  fs::create_directory_symlink(outside, accounts() / "codex" / "sneaky");
  fs::create_directories(accounts() / "codex" / "unmarked");
  const std::string refused = "Tavrolith only deletes account folders it made itself.";
  // The second path climbs from codex to accounts, then data, then the temp folder, and ends in
  // outside. It begins with the accounts folder as text, so comparing unresolved paths would let
  // it through.
  for (const fs::path& path : {outside, accounts() / "codex" / ".." / ".." / ".." / "outside",
                               accounts() / "codex" / "sneaky", accounts(), accounts() / "codex" / "unmarked"}) {
    auto removed = accounts::remove(path);
    ASSERT_FALSE(removed) << path;
    EXPECT_EQ(removed.error().message, refused) << path;
  }
  // The refusals must also have left the target alone, not merely reported an error.
  EXPECT_TRUE(fs::exists(outside / ".tavrolith-account"));
  EXPECT_TRUE(accounts::remove(accounts() / "codex" / "gone")) << "a missing folder is no failure";

  ASSERT_TRUE(accounts::remove(*made));
  EXPECT_FALSE(fs::exists(*made));
  EXPECT_TRUE(fs::exists(home / "sessions" / "keep.jsonl")) << "the home's shared folders survive";
}

}  // namespace
}  // namespace engine::test

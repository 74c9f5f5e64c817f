// Sync's command lines and refusals, with the fake git recording each call.
#include "engine/git/sync.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/temp_folder.h"

#include "engine/base_names.h"
#include "engine/git/run.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;

class GitSyncFake : public ::testing::Test {
 protected:
  // The default answer prints a line and succeeds, so the tests also cover output that a
  // successful call has no use for.
  GitSyncFake() {
    const char* path = std::getenv("PATH");
    m_environment.set("PATH", std::string(FAKE_GIT_BIN) + ":" + (path ? path : "/usr/bin:/bin"));
    m_environment.set("FAKE_GIT_RECORD", record().string());
    answer("echo 'printed but dropped'; exit 0");
  }
  fs::path record() const { return m_folder / "record"; }
  void answer(const std::string& shell) { m_environment.set("FAKE_GIT_ANSWER", shell); }
  // The record exists only once the fake has been started, which lets a test prove that a refusal
  // came before any process.
  bool git_ran() const { return fs::exists(record() / "calls"); }

  // The caller's arguments of the last call, after the five fixed ones.
  std::vector<std::string> called() const {
    std::ifstream in(record() / "args", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<std::string> arguments;
    // Every argument must end in a NUL: "ab\0c\0" gives "ab" from 0 to 2, then "c" from 3. Empty
    // arguments are kept.
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find('\0', at);
      arguments.push_back(bytes.substr(at, end - at));
      at = end + 1;
    }
    // A shorter list is left whole, so a failing comparison shows what was recorded.
    if (arguments.size() >= 5)
      arguments.erase(arguments.begin(), arguments.begin() + 5);
    return arguments;
  }

  test::TempFolder m_folder;
  test::ScopedEnvironment m_environment;
};

TEST_F(GitSyncFake, CommandLines) {
  using Words = std::vector<std::string>;
  // Each call is asserted before its arguments are read, since a call that never started git would
  // leave the previous record in place.
  ASSERT_TRUE(git::fetch(m_folder.path()));
  EXPECT_EQ(called(), (Words{"fetch", "--prune", "--quiet"}));
  ASSERT_TRUE(git::fetch(m_folder.path(), "origin"));
  EXPECT_EQ(called(), (Words{"fetch", "--prune", "--quiet", "origin"}));
  ASSERT_TRUE(git::fetch(m_folder.path(), "my-fork"));
  EXPECT_EQ(called(), (Words{"fetch", "--prune", "--quiet", "my-fork"}));
  ASSERT_TRUE(git::pull(m_folder.path()));
  // Here --no-rebase keeps a pull.rebase setting of the user from turning the pull into a rebase.
  EXPECT_EQ(called(), (Words{"pull", "--ff-only", "--no-rebase", "--quiet"}));
  ASSERT_TRUE(git::push(m_folder.path()));
  EXPECT_EQ(called(), (Words{"push", "--quiet"}));
  ASSERT_TRUE(git::publish(m_folder.path(), "origin", "feature/login"));
  // Full ref names on both sides keep a tag of the same name from being matched.
  EXPECT_EQ(called(), (Words{"push", "--quiet", "--set-upstream", "origin",
                             "refs/heads/feature/login:refs/heads/feature/login"}));
  ASSERT_TRUE(git::publish(m_folder.path(), "origin", ""));
  EXPECT_EQ(called(), (Words{"push", "--quiet", "--set-upstream", "origin", "refs/heads/:refs/heads/"}));
}

TEST_F(GitSyncFake, UnusableRemotesStartNothing) {
  // Git would read a name with a leading hyphen as an option.
  for (std::string_view remote : {"", "-x", "--all"}) {
    std::string message = std::string(remote) + " is not a usable remote name.";
    EXPECT_EQ(git::fetch(m_folder.path(), remote).error().message, message);
    EXPECT_EQ(git::publish(m_folder.path(), remote, "main").error().message, message);
  }
  EXPECT_FALSE(git_ran());
}

TEST_F(GitSyncFake, OnlyGitsFastForwardRefusalBecomesTheDivergedSentence) {
  struct Case {
    std::string error;
    std::string message;
  };
  // The match depends on git's exact English wording, capital N included; other texts only lose
  // their "fatal: ".
  for (const Case& c : {
           Case{"hint: Diverging branches\nfatal: Not possible to fast-forward, aborting.", std::string(diverged_message)},
           Case{"fatal: not possible to fast-forward", "not possible to fast-forward"},
           Case{"fatal: Avance rapide impossible", "Avance rapide impossible"},
       }) {
    // The text travels in its own variable, so the shell doesn't interpret quotes or percent signs
    // in it.
    answer("printf '%s\\n' \"$FAKE_GIT_ERROR\" >&2; exit 128");
    m_environment.set("FAKE_GIT_ERROR", c.error);
    EXPECT_EQ(git::pull(m_folder.path()).error().message, c.message);
    // Push never gets the diverged sentence, even for the first case.
    EXPECT_EQ(git::push(m_folder.path()).error().message, git::clean_error(c.error));
  }
}

}  // namespace
}  // namespace engine::git

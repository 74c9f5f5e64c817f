// Committing, undo and discard before git runs: the refusals, checked with
// the fake git recording whether it was called; and the name-status reader.
#include "engine/git/commit.h"
#include "engine/git/undo.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/temp_folder.h"

#include "engine/base_names.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;

TEST(GitParseNameStatus, ReadsLettersAndPaths) {
  using Kind = ChangeKind;
  // The lengths given to std::string are needed because the text contains NULs: from the literal
  // alone it would end at the first one. "R087", "old.txt" and "new.txt" with a NUL after each
  // make 21 bytes.
  struct Case {
    std::string output;
    std::vector<Change> changes;
  };
  // R and C take two paths, the old one first, and the digits after the letter are ignored. An
  // unknown letter such as X counts as Modified. Output that breaks off still gives a change, with
  // an empty path where one is absent: "R100" with one path fills only the old path.
  for (const Case& c : {
           Case{std::string("R087\0old.txt\0new.txt\0", 21), {Change{"new.txt", "old.txt", Kind::Renamed}}},
           Case{std::string("M\0a\0X\0b\0", 8),
                {Change{"a", std::nullopt, Kind::Modified}, Change{"b", std::nullopt, Kind::Modified}}},
           Case{std::string("A\0n\0D\0d\0T\0t\0U\0u\0C75\0src\0copy\0", 30),
                {Change{"n", std::nullopt, Kind::Added}, Change{"d", std::nullopt, Kind::Deleted},
                 Change{"t", std::nullopt, Kind::TypeChanged}, Change{"u", std::nullopt, Kind::Conflicted},
                 Change{"copy", "src", Kind::Copied}}},
           Case{std::string("M\0\xFF name\0", 9), {Change{"\xFF name", std::nullopt, Kind::Modified}}},
           Case{std::string("R100\0only old\0", 14), {Change{"", "only old", Kind::Renamed}}},
           Case{"M", {Change{"", std::nullopt, Kind::Modified}}},
           Case{"", {}},
       }) {
    EXPECT_EQ(git::parse_name_status(c.output), c.changes) << c.output;
  }
}

// The fake git first on PATH, so a test sees whether any git was started.
class GitRefusals : public ::testing::Test {
 protected:
  GitRefusals() {
    const char* path = std::getenv("PATH");
    // The old PATH stays behind the fake's folder, so other programs are still found. A PATH that
    // is not set gets a plain default, since building a string from a null pointer is undefined.
    m_environment.set("PATH", std::string(FAKE_GIT_BIN) + ":" + (path ? path : "/usr/bin:/bin"));
    m_environment.set("FAKE_GIT_RECORD", (m_record / "record").string());
    // The fake git succeeds without doing anything, which is why a commit that passes the checks
    // is reported as made.
    m_environment.set("FAKE_GIT_ANSWER", "exit 0");
    fs::create_directories(m_folder / "repository/.git");
  }
  fs::path repository() const { return m_folder / "repository"; }
  // The record is not cleared within a test, so this stays true after the first call. Checks that
  // no git ran have to come before the first step that starts it.
  bool git_ran() const { return fs::exists(m_record / "record/calls"); }

  test::TempFolder m_folder;
  test::TempFolder m_record;
  test::ScopedEnvironment m_environment;
};

TEST_F(GitRefusals, NothingToCommitAndConflictMarkersStartNoGit) {
  EXPECT_EQ(git::commit(repository(), {}, "message").error().message, "Select at least one file to commit.");
  std::ofstream(repository() / "app.c") << "one\n<<<<<<< HEAD\r\nmine\n=======\ntheirs\n>>>>>>> side\n";
  // Seven "<" signs with no label after them do not count as a marker here, so this file passes as
  // resolved.
  std::ofstream(repository() / "right.c") << "<<<<<<<\n=======\n";
  // gone.c does not exist: a conflict settled by deleting the file is no obstacle. app.c comes
  // last, so the two before it have to pass for the message to name it.
  std::vector<Change> changes = {Change{"gone.c", std::nullopt, ChangeKind::Conflicted},
                                 Change{"right.c", std::nullopt, ChangeKind::Conflicted},
                                 Change{"app.c", std::nullopt, ChangeKind::Conflicted}};
  EXPECT_EQ(git::commit_merge(repository(), changes, "Merge").error().message,
            "Resolve the conflicts in app.c before committing.");
  // A closing marker alone is enough, also in a file with CRLF line ends.
  std::ofstream(repository() / "closing.c") << "x\r\n>>>>>>> side\r\n";
  EXPECT_EQ(git::commit_merge(repository(), {Change{"closing.c", std::nullopt, ChangeKind::Conflicted}}, "Merge")
                .error()
                .message,
            "Resolve the conflicts in closing.c before committing.");
  EXPECT_FALSE(git_ran());
  // Markers in a file that is not conflicted are content like any other.
  EXPECT_TRUE(git::commit_merge(repository(), {Change{"app.c", std::nullopt, ChangeKind::Modified}}, "Merge"));
  EXPECT_TRUE(git_ran());
}

TEST_F(GitRefusals, DiscardRefusesBeforeAnythingRuns) {
  std::ofstream(repository() / "kept.txt") << "kept";
  test::TempFolder elsewhere;
  std::ofstream(elsewhere / "victim.txt") << "not ours";
  fs::create_directory_symlink(elsewhere.path(), repository() / "link");
  const std::string victim = (elsewhere / "victim.txt").string();

  struct Case {
    std::vector<Change> changes;
    std::string message;
  };
  // The first three lists begin with kept.txt, which could be discarded: were the changes handled
  // one by one, it would be gone before the bad entry was reached. "a/../../x" climbs out, since
  // "a/.." is the repository itself and the next ".." its parent. Both paths of a rename are
  // checked, so an old path outside is refused although the new one is inside.
  for (const Case& c : {
           Case{{Change{"kept.txt", std::nullopt, ChangeKind::Untracked},
                 Change{"both.txt", std::nullopt, ChangeKind::Conflicted}},
                "Resolve both.txt before discarding its changes."},
           Case{{Change{"kept.txt", std::nullopt, ChangeKind::Untracked},
                 Change{"vendor/lib/", std::nullopt, ChangeKind::Untracked}},
                "vendor/lib/ is a separate repository."},
           Case{{Change{"kept.txt", std::nullopt, ChangeKind::Untracked},
                 Change{victim, std::nullopt, ChangeKind::Untracked}},
                victim + " is outside the repository."},
           Case{{Change{"../outside.txt", std::nullopt, ChangeKind::Added}}, "../outside.txt is outside the repository."},
           Case{{Change{"a/../../x", std::nullopt, ChangeKind::Modified}}, "a/../../x is outside the repository."},
           Case{{Change{"link/victim.txt", std::nullopt, ChangeKind::Untracked}},
                "link/victim.txt is outside the repository."},
           Case{{Change{"new.txt", "../old.txt", ChangeKind::Renamed}}, "../old.txt is outside the repository."},
           Case{{Change{"", std::nullopt, ChangeKind::Untracked}}, " is outside the repository."},
       }) {
    EXPECT_EQ(git::discard(repository(), c.changes).error().message, c.message);
  }
  EXPECT_FALSE(git_ran());
  EXPECT_TRUE(fs::exists(repository() / "kept.txt"));
  // The victim was named by its absolute path and through the link, and has to outlive both.
  EXPECT_TRUE(fs::exists(elsewhere / "victim.txt"));

  // Nothing to do runs nothing and succeeds; an untracked file needs no git.
  EXPECT_TRUE(git::discard(repository(), {}));
  EXPECT_TRUE(git::discard(repository(), {Change{"kept.txt", std::nullopt, ChangeKind::Untracked}}));
  EXPECT_FALSE(fs::exists(repository() / "kept.txt"));
  EXPECT_FALSE(git_ran());
}

}  // namespace
}  // namespace engine::git

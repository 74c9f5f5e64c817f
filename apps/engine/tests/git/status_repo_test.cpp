// The status reading against real repositories: every kind of change, the
// branch and its upstream, the operations in progress, and names that a
// shell or a pathspec would misread.
#include "engine/git/status.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/git_repo.h"

#include "engine/base_names.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;
using Kind = ChangeKind;

// An omitted old_path stays nullopt, so an expected change built this way also says that no former
// path is reported.
Change status_repo_change(std::string path, Kind kind, std::optional<std::string> old_path = std::nullopt) {
  return Change{.path = std::move(path), .old_path = std::move(old_path), .kind = kind};
}

// Unwraps the two layers of the answer: the Result tells whether the reading worked, the optional
// whether the folder lies in a repository. Either one missing is recorded as a test failure and a
// default Status is returned, so the caller's own checks still run. The fatal ASSERT macros can't
// be used here, because they need a function that returns void.
Status must_status(const fs::path& folder) {
  Result<std::optional<Status>> result = git::status(folder);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  if (!result || !*result) {
    ADD_FAILURE() << "no status for " << folder;
    return {};
  }
  return **result;
}

TEST(GitStatusRepo, ListsEveryKindOfChangeWithItsNameIntact) {
  test::GitRepo repo({.first_commit = true});
  // Each file's first line holds its own name, so no two files have equal contents and an exact
  // rename or copy match has just one possible source.
  for (const char* name : {"modified.txt", "deleted.txt", "staged gone.txt", "renamed-from.txt", "typed.txt",
                           "-leading.txt", "[glob]*?.txt", "ünïcode.txt", "copy-source.txt"})
    repo.write(name, std::string("content of ") + name + "\nwith enough lines\nto be found again\n");
  repo.commit_all("Files");
  // By default git's status looks for renames only; without this setting copied.txt would be
  // listed as a plain addition.
  repo.must({"config", "status.renames", "copies"});

  repo.write("modified.txt", "changed\n");
  fs::remove(repo / "deleted.txt");
  // With --cached the file leaves the index but stays on disk, so git reports the path twice, as a
  // staged deletion and as untracked. The reading folds the two into one Modified entry.
  repo.must({"rm", "-q", "--cached", "--", "staged gone.txt"});
  repo.must({"mv", "renamed-from.txt", "renamed to.txt"});
  // A tracked regular file replaced by a symbolic link under the same name is a type change, not a
  // modification.
  fs::remove(repo / "typed.txt");
  fs::create_symlink("modified.txt", repo / "typed.txt");
  repo.write("-leading.txt", "changed too\n");
  repo.write("[glob]*?.txt", "and this\n");
  repo.write("ünïcode.txt", "also\n");
  repo.write("staged new.txt", "new\n");
  repo.must({"add", "--", "staged new.txt"});
  // The copy is taken before the source grows a line, so it equals the committed version of
  // copy-source.txt exactly.
  fs::copy_file(repo / "copy-source.txt", repo / "copied.txt");
  repo.write("copy-source.txt", "content of copy-source.txt\nwith enough lines\nto be found again\nmore\n");
  // Git considers only files changed in the same comparison as sources of a copy. The edited
  // source therefore has to be staged along with the copy, or copied.txt would count as Added.
  repo.must({"add", "--", "copied.txt", "copy-source.txt"});
  repo.write("dir/untracked one.txt", "u\n");
  // The byte 0xFF never occurs in UTF-8, so this name survives only if paths are carried as raw
  // bytes.
  repo.write("\xFF-not-utf8.txt", "bytes\n");

  Status status = must_status(repo.path());
  // The order is by byte value: '-' (0x2D), then '[' (0x5B), then lower-case letters, then the
  // lead byte of ü (0xC3), then 0xFF. The file in dir is named itself; git's default would show
  // only "dir/".
  std::vector<Change> expected = {
      status_repo_change("-leading.txt", Kind::Modified),
      status_repo_change("[glob]*?.txt", Kind::Modified),
      status_repo_change("copied.txt", Kind::Copied, "copy-source.txt"),
      status_repo_change("copy-source.txt", Kind::Modified),
      status_repo_change("deleted.txt", Kind::Deleted),
      status_repo_change("dir/untracked one.txt", Kind::Untracked),
      status_repo_change("modified.txt", Kind::Modified),
      status_repo_change("renamed to.txt", Kind::Renamed, "renamed-from.txt"),
      status_repo_change("staged gone.txt", Kind::Modified),
      status_repo_change("staged new.txt", Kind::Added),
      status_repo_change("typed.txt", Kind::TypeChanged),
      status_repo_change("ünïcode.txt", Kind::Modified),
      status_repo_change("\xFF-not-utf8.txt", Kind::Untracked),
  };
  EXPECT_EQ(status.changes, expected);
  EXPECT_EQ(fs::path(status.root), repo.path());
  EXPECT_EQ(status.branch, "main");
  EXPECT_EQ(status.oid, repo.head());
  EXPECT_FALSE(status.upstream);
  EXPECT_TRUE(status.remotes.empty());
  EXPECT_FALSE(status.operation);

  // From a folder below the top level, the same repository.
  EXPECT_EQ(must_status(repo / "dir").changes, expected);
}

// Git does not descend into another repository, so inner.txt is not listed and the folder appears
// once, with a trailing slash.
TEST(GitStatusRepo, ANestedRepositoryIsOneUntrackedFolder) {
  test::GitRepo repo({.first_commit = true});
  fs::create_directories(repo / "nested");
  repo.must_in(repo / "nested", {"init", "-q"});
  repo.write("nested/inner.txt", "inner\n");
  Status status = must_status(repo.path());
  EXPECT_EQ(status.changes, (std::vector<Change>{status_repo_change("nested/", Kind::Untracked)}));
}

TEST(GitStatusRepo, BranchStatesAndTheUpstream) {
  test::GitRepo repo({.remote = true, .first_commit = true});
  // The -u option makes origin/main the upstream of main, the point from which ahead and behind
  // are counted.
  repo.must({"push", "-q", "-u", "origin", "main"});
  // A second remote that happens to be called "upstream" must show up among the remotes without
  // being taken for the branch's upstream.
  repo.must({"remote", "add", "upstream", repo.remote().string()});
  // Both commits come after the push, so they exist only here and give ahead = 2.
  repo.commit_all("Local one");
  repo.commit_all("Local two");

  // Another clone pushes a commit that this one has not got.
  fs::path other = repo.scratch("other");
  repo.must_in(repo.scratch(""), {"clone", "-q", repo.remote().string(), other.string()});
  repo.must_in(other, {"commit", "-q", "--allow-empty", "-m", "Theirs"});
  repo.must_in(other, {"push", "-q", "origin", "main"});
  // Behind is counted against the local copy of the remote's branch. Without this fetch it would
  // still be 0, whatever the other clone pushed.
  repo.must({"fetch", "-q", "origin"});

  Status status = must_status(repo.path());
  EXPECT_EQ(status.upstream, "origin/main");
  EXPECT_EQ(status.ahead, 2u);
  EXPECT_EQ(status.behind, 1u);
  EXPECT_EQ(status.remotes, (std::vector<std::string>{"origin", "upstream"}));

  // A detached HEAD has a commit but no branch, and without a branch there is no upstream to
  // report.
  repo.must({"checkout", "-q", "--detach"});
  Status detached = must_status(repo.path());
  EXPECT_FALSE(detached.branch);
  EXPECT_EQ(detached.oid, repo.head());
  EXPECT_FALSE(detached.upstream);
}

TEST(GitStatusRepo, ARepositoryWithoutCommits) {
  test::GitRepo repo;
  repo.write("first.txt", "one\n");
  Status status = must_status(repo.path());
  EXPECT_EQ(status.branch, "main");
  // The branch already has a name before its first commit, but there is no commit id to give.
  EXPECT_FALSE(status.oid);
  EXPECT_EQ(status.changes, (std::vector<Change>{status_repo_change("first.txt", Kind::Untracked)}));
}

TEST(GitStatusRepo, OutsideAnyRepositoryThereIsNoStatus) {
  test::GitRepo repo;
  fs::create_directories(repo.scratch("plain"));
  Result<std::optional<Status>> result = git::status(repo.scratch("plain"));
  // Being outside a repository is a successful answer holding nullopt, not an error. The check is
  // fatal because the next line reads the value.
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_FALSE(*result);
}

// A repository whose branch "side" and "main" change one line differently.
void status_repo_diverge(const test::GitRepo& repo) {
  repo.write("shared.txt", "base\n");
  repo.commit_all("Base");
  repo.must({"checkout", "-q", "-b", "side"});
  repo.write("shared.txt", "side\n");
  repo.commit_all("Side change");
  // Main ends up checked out, so the callers act on main with "side" as the other party.
  repo.must({"checkout", "-q", "main"});
  repo.write("shared.txt", "main\n");
  repo.commit_all("Main change");
}

// Every block has its own repository, so the marks of one stopped operation can't show up in the
// next. The conflicting command must fail, since a clean finish would leave no operation in
// progress.
TEST(GitStatusRepo, OperationsInProgress) {
  {
    test::GitRepo repo;
    status_repo_diverge(repo);
    EXPECT_NE(repo.run({"merge", "side"}).code, 0);
    Status status = must_status(repo.path());
    EXPECT_EQ(status.operation, Operation::Merge);
    // Git adds commented lines about the conflicts to MERGE_MSG; the message expected here is free
    // of them.
    EXPECT_EQ(status.merge_message, "Merge branch 'side'");
    EXPECT_EQ(status.changes, (std::vector<Change>{status_repo_change("shared.txt", Kind::Conflicted)}));

    // A message made of comments alone counts as none, not as an empty one.
    test::GitRepo::write_file(repo / ".git/MERGE_MSG", "# only\n# comments\n");
    EXPECT_FALSE(must_status(repo.path()).merge_message);
    // Text that isn't valid UTF-8 costs only the message; the merge itself is still reported.
    test::GitRepo::write_file(repo / ".git/MERGE_MSG", "bad \xFF\n");
    Status unreadable = must_status(repo.path());
    EXPECT_EQ(unreadable.operation, Operation::Merge);
    EXPECT_FALSE(unreadable.merge_message);
    // A merge mark wins over a rebase's.
    fs::create_directories(repo / ".git/rebase-merge");
    EXPECT_EQ(must_status(repo.path()).operation, Operation::Merge);
  }
  {
    test::GitRepo repo;
    status_repo_diverge(repo);
    EXPECT_NE(repo.run({"rebase", "side"}).code, 0);
    Status status = must_status(repo.path());
    EXPECT_EQ(status.operation, Operation::Rebase);
    EXPECT_FALSE(status.merge_message);
  }
  {
    test::GitRepo repo;
    status_repo_diverge(repo);
    EXPECT_NE(repo.run({"cherry-pick", "side"}).code, 0);
    EXPECT_EQ(must_status(repo.path()).operation, Operation::CherryPick);
  }
  {
    test::GitRepo repo;
    repo.write("shared.txt", "one\n");
    repo.commit_all("One");
    repo.write("shared.txt", "two\n");
    std::string two = repo.commit_all("Two");
    repo.write("shared.txt", "three\n");
    repo.commit_all("Three");
    // Undoing "two" means going back to "one", but the line now reads "three", so the revert stops
    // on a conflict.
    EXPECT_NE(repo.run({"revert", "--no-edit", two}).code, 0);
    EXPECT_EQ(must_status(repo.path()).operation, Operation::Revert);
  }
}

// A line feed in a folder's name, even at its end, leaves the repository's
// root and its changes as they are on disk.
TEST(GitStatusRepo, AFolderWhoseNameHoldsALineFeedIsRead) {
  test::GitRepo repo({.first_commit = true});
  // The three names put the line feed in the middle, at the very end, and twice in a row. A
  // reading that splits git's answer at the first line feed, or trims its end, would get the root
  // wrong.
  for (const char* name : {"line\nfeed", "ends in\n", "two\n\nfeeds"}) {
    const fs::path folder = repo.scratch(name);
    fs::create_directories(folder);
    repo.must({"init", "-q", folder.string()});
    {
      std::ofstream(folder / "new.txt") << "new\n";
    }
    const Status status = must_status(folder);
    EXPECT_EQ(status.root, folder.string()) << name;
    EXPECT_EQ(status.changes, std::vector<Change>{status_repo_change("new.txt", Kind::Untracked)}) << name;
  }
}

TEST(GitStatusRepo, AFolderThatVanishedGivesOneMessage) {
  test::GitRepo repo({.first_commit = true});
  fs::path gone = repo / "gone";
  fs::create_directories(gone);
  fs::remove(gone);
  // Git can't be started in a folder that is gone, and the reading reports this with the same
  // sentence as a missing git, as an error and not as "no repository".
  Result<std::optional<Status>> result = git::status(gone);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Git was not found. Install Git and make sure it is on PATH.");
}

}  // namespace
}  // namespace engine::git

// Committing, undo and discard against real repositories.
#include "engine/git/commit.h"
#include "engine/git/status.h"
#include "engine/git/undo.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/git_repo.h"

#include "engine/base_names.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;
using Kind = ChangeKind;

// Splits git's output into lines and drops the empty ones; a last line without a newline still
// counts. "a\n\nb" gives "a" and "b": at position 2 the newline is found at once, so nothing is
// added there.
std::vector<std::string> commit_repo_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    if (end > at)
      lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST(GitCommitRepo, CommitsOnlyTheTickedChanges) {
  test::GitRepo repo({.first_commit = true});
  // Given to git without a "--" before it, this name would be read as options.
  repo.write("-leading.txt", "one\n");
  repo.write("with space.txt", "two\n");
  repo.write("left out.txt", "three\n");
  // Staged before the call, but not ticked: the reset leaves it out.
  repo.must({"add", "--", "left out.txt"});
  // The last line looks like options and the summary holds quotes; both have to arrive in the
  // commit unchanged.
  std::string message = "Summary \"quoted\"\n\n-n --not-an-option\n";
  Result<std::string> hash =
      git::commit(repo.path(),
                  {Change{"-leading.txt", std::nullopt, Kind::Untracked},
                   Change{"with space.txt", std::nullopt, Kind::Untracked}},
                  message);
  ASSERT_TRUE(hash.has_value()) << hash.error().message;
  EXPECT_EQ(*hash, repo.head());
  EXPECT_EQ(commit_repo_lines(repo.must({"show", "--name-only", "--format=", "HEAD"})),
            (std::vector<std::string>{"-leading.txt", "with space.txt"}));
  // The message ends in one newline and git log adds another, hence the two at the end.
  EXPECT_EQ(repo.must({"log", "-1", "--format=%B"}), "Summary \"quoted\"\n\n-n --not-an-option\n\n");
  Status status = git::status(repo.path()).value().value();
  // Leaving the file out also took it out of the index, so it is reported as untracked again.
  EXPECT_EQ(status.changes, (std::vector<Change>{Change{"left out.txt", std::nullopt, Kind::Untracked}}));
}

TEST(GitCommitRepo, ANameWithANewlineIsStagedAndDiscardedAsItself) {
  test::GitRepo repo({.first_commit = true});
  // The newline would split a list of paths read line by line, and the byte 0xFF is not valid
  // UTF-8, so the name survives only if it is handled as raw bytes throughout.
  const std::string name = "line\nbreak \xFF.txt";
  repo.write(name, "one\n");
  repo.write("other.txt", "left\n");
  Status status = git::status(repo.path()).value().value();
  EXPECT_EQ(status.changes, (std::vector<Change>{Change{name, std::nullopt, Kind::Untracked},
                                                 Change{"other.txt", std::nullopt, Kind::Untracked}}));
  // front() is the odd name, as the comparison above has just established; "other.txt" stays
  // uncommitted.
  ASSERT_TRUE(git::commit(repo.path(), {status.changes.front()}, "Odd name"));
  // With -z git prints the name raw and ends it with a NUL; without it the name would come out
  // quoted and escaped.
  EXPECT_EQ(repo.must({"show", "-z", "--name-only", "--format=", "HEAD"}), name + std::string(1, '\0'));
  repo.write(name, "two\n");
  ASSERT_TRUE(git::discard(repo.path(), {Change{name, std::nullopt, Kind::Modified}}));
  EXPECT_EQ(repo.read(name), "one\n");
}

TEST(GitCommitRepo, RenamesDeletionsAndALargeMessage) {
  test::GitRepo repo({.first_commit = true});
  // The content stays the same across the rename below, so git can pair the deleted a.txt with the
  // new b.txt.
  repo.write("a.txt", "same content\n");
  repo.write("doomed.txt", "bye\n");
  repo.commit_all("Files");
  fs::rename(repo / "a.txt", repo / "b.txt");
  fs::remove(repo / "doomed.txt");
  // One mebibyte is more than Linux takes as a single program argument (128 KiB with the usual
  // page size), so this message cannot travel on git's command line.
  std::string message = "Big\n\n" + std::string(1024 * 1024, 'm') + "\n";
  Result<std::string> hash = git::commit(
      repo.path(), {Change{"b.txt", "a.txt", Kind::Renamed}, Change{"doomed.txt", std::nullopt, Kind::Deleted}},
      message);
  ASSERT_TRUE(hash.has_value()) << hash.error().message;
  Commit made = git::history(repo.path(), 0).value().front();
  ASSERT_EQ(made.hash, *hash);
  EXPECT_EQ(git::commit_changes(repo.path(), made).value(),
            (std::vector<Change>{Change{"b.txt", "a.txt", Kind::Renamed},
                                 Change{"doomed.txt", std::nullopt, Kind::Deleted}}));
  // The one extra byte is the newline git log puts after the message.
  EXPECT_EQ(repo.must({"log", "-1", "--format=%B"}).size(), message.size() + 1);

  // An empty message is git's to refuse; the ticked path stays staged.
  repo.write("next.txt", "n\n");
  Result<std::string> refused = git::commit(repo.path(), {Change{"next.txt", std::nullopt, Kind::Untracked}}, "");
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().message.empty());
  EXPECT_EQ(repo.must({"diff", "--cached", "--name-only"}), "next.txt\n");

  // A hook that refuses gives its words.
  repo.hook("pre-commit", "echo 'fatal: the hook says no' >&2\nexit 1\n");
  // The hook prints "fatal: the hook says no"; the error carries the text without git's usual
  // "fatal: " prefix.
  EXPECT_EQ(git::commit(repo.path(), {Change{"next.txt", std::nullopt, Kind::Untracked}}, "Try").error().message,
            "the hook says no");
}

TEST(GitCommitRepo, AResolvedMergeCommitsWithTwoParents) {
  test::GitRepo repo;
  repo.write("shared.txt", "base\n");
  repo.commit_all("Base");
  repo.must({"checkout", "-q", "-b", "side"});
  repo.write("shared.txt", "side\n");
  repo.commit_all("Side");
  repo.must({"checkout", "-q", "main"});
  repo.write("shared.txt", "main\n");
  repo.commit_all("Main");
  // Both branches changed the same line, so the merge stops with a nonzero code and leaves
  // conflict markers in shared.txt.
  EXPECT_NE(repo.run({"merge", "side"}).code, 0);

  // This list is taken while the file is in conflict and used for both calls below. The second
  // call still says Conflicted but succeeds, because the markers are looked for in the file as it
  // is at the time of the call, not concluded from the kind.
  Status status = git::status(repo.path()).value().value();
  EXPECT_EQ(git::commit_merge(repo.path(), status.changes, "Merge side").error().message,
            "Resolve the conflicts in shared.txt before committing.");
  repo.write("shared.txt", "both\n");
  Result<std::string> hash = git::commit_merge(repo.path(), status.changes, "Merge side");
  ASSERT_TRUE(hash.has_value()) << hash.error().message;
  std::vector<Commit> commits = git::history(repo.path(), 0).value();
  EXPECT_EQ(commits.front().hash, *hash);
  EXPECT_EQ(commits.front().parents.size(), 2u);
  // The commit ended the merge, so the status no longer reports an operation under way.
  EXPECT_FALSE(git::status(repo.path()).value().value().operation);
  EXPECT_EQ(git::undo_commit(repo.path(), *hash).error().message, "A merge commit cannot be undone here.");
  // A root commit's files are all added.
  EXPECT_EQ(git::commit_changes(repo.path(), commits.back()).value(),
            (std::vector<Change>{Change{"shared.txt", std::nullopt, Kind::Added}}));
}

TEST(GitUndoRepo, UndoesOnlyTheCommitMadeHere) {
  test::GitRepo repo;
  repo.write("first.txt", "1\n");
  // The repository has no commit yet, so this also covers committing on a branch that does not
  // exist so far.
  std::string root = git::commit(repo.path(), {Change{"first.txt", std::nullopt, Kind::Untracked}}, "Root").value();
  repo.write("second.txt", "2\n");
  std::string second =
      git::commit(repo.path(), {Change{"second.txt", std::nullopt, Kind::Untracked}}, "Second").value();

  std::string upper = second;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The hash has to equal that of HEAD character for character: the parent's hash, a 12-character
  // prefix and the same hash in upper case are all turned down, and HEAD stays where it was.
  for (const std::string& wrong : {root, second.substr(0, 12), upper})
    EXPECT_EQ(git::undo_commit(repo.path(), wrong).error().message, "The last commit changed since it was made here.");
  EXPECT_EQ(repo.head(), second);

  ASSERT_TRUE(git::undo_commit(repo.path(), second));
  EXPECT_EQ(repo.head(), root);
  // Undo moves the branch back but leaves the commit's changes in the index, ready to be committed
  // again.
  EXPECT_EQ(repo.must({"diff", "--cached", "--name-only"}), "second.txt\n");

  // The root commit: the branch loses its only commit, its files stay staged.
  repo.must({"reset", "-q"});
  ASSERT_TRUE(git::undo_commit(repo.path(), root));
  EXPECT_NE(repo.run({"rev-parse", "--verify", "-q", "refs/heads/main"}).code, 0);
  Status status = git::status(repo.path()).value().value();
  EXPECT_FALSE(status.oid);
  EXPECT_EQ(status.changes, (std::vector<Change>{Change{"first.txt", std::nullopt, Kind::Added},
                                                 Change{"second.txt", std::nullopt, Kind::Untracked}}));
  // With the branch gone there is no last commit to compare with, so a second undo fails.
  EXPECT_FALSE(git::undo_commit(repo.path(), root).has_value());
}

TEST(GitDiscardRepo, RestoresUnAddsAndDeletes) {
  test::GitRepo repo({.first_commit = true});
  repo.write("modified.txt", "original\n");
  repo.write("deleted.txt", "keep me\n");
  repo.write("old.txt", "moving\n");
  // This name starts like an option and contains glob characters, so it must reach git as a
  // literal path.
  repo.write("-n [*].txt", "odd\n");
  repo.commit_all("Files");
  repo.write("modified.txt", "changed\n");
  repo.must({"add", "--", "modified.txt"});
  fs::remove(repo / "deleted.txt");
  repo.must({"mv", "old.txt", "new.txt"});
  repo.write("added.txt", "new\n");
  repo.must({"add", "--", "added.txt"});
  // Staged and then deleted, this file exists only in the index. Discard has to drop the entry and
  // accept that there is no file to delete.
  repo.write("added then gone.txt", "x\n");
  repo.must({"add", "--", "added then gone.txt"});
  fs::remove(repo / "added then gone.txt");
  repo.write("-n [*].txt", "changed odd\n");
  repo.write("untracked \xFF.txt", "u\n");
  fs::create_directories(repo / "nested");
  // Git reports a repository inside the work tree as one untracked entry, "nested/", without
  // listing the files in it.
  repo.must_in(repo / "nested", {"init", "-q"});
  repo.write("nested/inner.txt", "inner\n");

  Status before = git::status(repo.path()).value().value();
  std::vector<Change> discardable;
  for (const Change& change : before.changes) {
    if (change.path != "nested/")
      discardable.push_back(change);
  }
  // One entry that cannot be discarded refuses the whole list; the same list without it goes
  // through.
  EXPECT_EQ(git::discard(repo.path(), before.changes).error().message, "nested/ is a separate repository.");
  ASSERT_TRUE(git::discard(repo.path(), discardable));

  EXPECT_EQ(repo.read("modified.txt"), "original\n");
  EXPECT_EQ(repo.read("deleted.txt"), "keep me\n");
  EXPECT_EQ(repo.read("old.txt"), "moving\n");
  EXPECT_EQ(repo.read("-n [*].txt"), "odd\n");
  for (const char* gone : {"new.txt", "added.txt", "untracked \xFF.txt"})
    EXPECT_FALSE(fs::exists(repo / gone)) << gone;
  // An empty status but for "nested/" also shows that the index is back to HEAD, including the
  // entry of "added then gone.txt".
  EXPECT_EQ(git::status(repo.path()).value().value().changes,
            (std::vector<Change>{Change{"nested/", std::nullopt, Kind::Untracked}}));
}

TEST(GitDiscardRepo, RefusalsAndAFileThatCannotBeDeleted) {
  test::GitRepo repo({.first_commit = true});
  repo.write("locked/new.txt", "n\n");
  repo.must({"add", "--", "locked/new.txt"});
  // Deleting a file needs write permission on its folder, so taking that away makes the deletion
  // fail while git can still update its index.
  fs::permissions(repo / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  Result<void> result = git::discard(repo.path(), {Change{"locked/new.txt", std::nullopt, Kind::Added}});
  // Given back before any check, because a failed ASSERT leaves the test at once and the locked
  // folder could then not be emptied.
  fs::permissions(repo / "locked", fs::perms::owner_all);
  // Root is not held back by permission bits, so for root the deletion goes through and there is
  // no failure to check.
  if (::geteuid() != 0) {
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message.starts_with("locked/new.txt could not be deleted: ")) << result.error().message;
    // The git step ran: the file left the index.
    EXPECT_EQ(repo.must({"diff", "--cached", "--name-only"}), "");
  }

  // A link inside the repository to a folder outside it is never followed.
  fs::path outside = repo.scratch("outside");
  fs::create_directories(outside);
  test::GitRepo::write_file(outside / "precious.txt", "precious\n");
  fs::create_directory_symlink(outside, repo / "escape");
  // As text the path lies inside the repository; only resolving the link shows that it leads out.
  EXPECT_EQ(git::discard(repo.path(), {Change{"escape/precious.txt", std::nullopt, Kind::Untracked}}).error().message,
            "escape/precious.txt is outside the repository.");
  EXPECT_EQ(test::GitRepo::read_file(outside / "precious.txt"), "precious\n");
}

}  // namespace
}  // namespace engine::git

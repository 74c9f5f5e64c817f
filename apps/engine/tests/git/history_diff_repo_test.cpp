// History pages and diffs against real repositories.
#include "engine/git/diff.h"
#include "engine/git/history.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "git/diff_print.h"
#include "support/git_repo.h"

#include "engine/base_names.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;

// A hunk header belongs to neither side, so both line numbers stay empty. The text is the whole
// header line, with any section name that git puts after the second @@.
DiffLine repo_hunk(std::string text) {
  return DiffLine{LineKind::Hunk, std::nullopt, std::nullopt, std::move(text)};
}
DiffLine repo_context(std::uint32_t old_line, std::uint32_t new_line, std::string text) {
  return DiffLine{LineKind::Context, old_line, new_line, std::move(text)};
}
// The old number stays empty because the line does not exist on that side; repo_removed mirrors
// this with an empty new number.
DiffLine repo_added(std::uint32_t new_line, std::string text) {
  return DiffLine{LineKind::Added, std::nullopt, new_line, std::move(text)};
}
DiffLine repo_removed(std::uint32_t old_line, std::string text) {
  return DiffLine{LineKind::Removed, old_line, std::nullopt, std::move(text)};
}
Diff repo_lines(std::vector<DiffLine> lines) {
  return Diff{Diff::Lines{std::move(lines)}};
}

// Reads a history page by page, as a caller would, and compares it with git's own rev-list, so a
// commit skipped or repeated at a page border shows up as a wrong hash.
TEST(GitHistoryRepo, PagesUntilAShortPage) {
  test::GitRepo repo;
  // More commits than two pages, made at once.
  std::string stream;
  // With pages of 200 this makes 437 commits: two full pages and a short one of 37.
  const int count = 2 * static_cast<int>(history_page) + 37;
  for (int i = 1; i <= count; ++i) {
    std::string message = fmt::format("Commit {}\n\nBody {}\n", i, i);
    // The commits go in as one fast-import stream. A commit without a "from" line continues the
    // branch's tip, so they form a single line of parents. The number after "data" must be the
    // exact byte count of the message: "Commit 1\n\nBody 1\n" is 17. Author and committer get
    // different names and times, so the checks below can tell which of them history() reports.
    stream += fmt::format("commit refs/heads/main\nauthor Ann Author <ann@example.com> {} +0000\n"
                          "committer Pat <pat@example.com> {} +0000\ndata {}\n{}\n",
                          1600000000 + i, 1700000000 + i, message.size(), message);
  }
  repo.must({"fast-import", "--quiet"}, stream);
  std::vector<std::string> expected_hashes;
  {
    std::string listed = repo.must({"rev-list", "HEAD"});
    // Each hash must end with a newline, the last one too: at then lands on listed.size() and the
    // loop ends.
    for (std::size_t at = 0; at < listed.size();) {
      std::size_t end = listed.find('\n', at);
      expected_hashes.push_back(listed.substr(at, end - at));
      at = end + 1;
    }
  }

  std::vector<Commit> all;
  std::vector<std::size_t> pages;
  for (;;) {
    // The second argument is the number of commits to skip, here those already read: 0, then 200,
    // then 400.
    Result<std::vector<Commit>> page = git::history(repo.path(), all.size());
    ASSERT_TRUE(page.has_value()) << page.error().message;
    pages.push_back(page->size());
    all.insert(all.end(), page->begin(), page->end());
    // A page below the full size is the sign of the end. Had the count been an exact multiple of
    // the page size, one more call would have returned an empty page.
    if (page->size() < history_page)
      break;
  }
  // The literal 200 pins the page size itself, which the loop above would accept at other values.
  EXPECT_EQ(pages, (std::vector<std::size_t>{200, 200, 37}));
  // The sizes must match before the loop indexes expected_hashes.
  ASSERT_EQ(all.size(), expected_hashes.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i].hash, expected_hashes[i]);
  // The newest commit comes first, so front() is the last one imported. Its body has lost the
  // newline that ended the message.
  EXPECT_EQ(all.front().subject, fmt::format("Commit {}", count));
  EXPECT_EQ(all.front().body, fmt::format("Body {}", count));
  EXPECT_EQ(all.front().author, "Ann Author");
  EXPECT_EQ(all.front().email, "ann@example.com");
  // 1600000000 is the base of the author times; the committer's would start at 1700000000.
  EXPECT_EQ(all.front().time, 1600000000 + count);
  EXPECT_EQ(all.front().parents, (std::vector<std::string>{all[1].hash}));
  EXPECT_TRUE(all.back().parents.empty());
  // Skipping past the end succeeds with an empty page. Only a repository without commits, tested
  // next, is an error.
  EXPECT_TRUE(git::history(repo.path(), 10000).value().empty());
}

TEST(GitHistoryRepo, ARepositoryWithoutCommitsIsGitsMessage) {
  test::GitRepo repo;
  Result<std::vector<Commit>> page = git::history(repo.path(), 0);
  ASSERT_FALSE(page.has_value());
  EXPECT_FALSE(page.error().message.empty());
}

// Compares a work tree file with HEAD, down to both line numbers of each line. The third argument
// of change_diff says whether the repository has a HEAD to compare with.
TEST(GitDiffRepo, ChangesAreNumberedAsGitDiffShowsThem) {
  test::GitRepo repo({.first_commit = true});
  std::string original;
  for (int i = 1; i <= 12; ++i)
    original += fmt::format("line {}\n", i);
  repo.write("a file.txt", original);
  repo.commit_all("Twelve lines");
  std::string changed = original;
  changed.replace(changed.find("line 2\n"), 7, "line two\n");
  changed.replace(changed.find("line 11\n"), 8, "");
  changed += "tail";
  repo.write("a file.txt", changed);

  Change change{"a file.txt", std::nullopt, ChangeKind::Modified};
  Result<Diff> diff = git::change_diff(repo.path(), change, true);
  ASSERT_TRUE(diff.has_value()) << diff.error().message;
  EXPECT_EQ(*diff, repo_lines({
                       repo_hunk("@@ -1,5 +1,5 @@"),
                       repo_context(1, 1, "line 1"),
                       repo_removed(2, "line 2"),
                       repo_added(2, "line two"),
                       repo_context(3, 3, "line 3"),
                       repo_context(4, 4, "line 4"),
                       repo_context(5, 5, "line 5"),
                       // git names the section by the nearest line before it.
                       repo_hunk("@@ -8,5 +8,5 @@ line 7"),
                       repo_context(8, 8, "line 8"),
                       repo_context(9, 9, "line 9"),
                       repo_context(10, 10, "line 10"),
                       repo_removed(11, "line 11"),
                       repo_context(12, 11, "line 12"),
                       repo_added(12, "tail"),
                       git::no_newline(),
                   }));

  // Staged and unstaged together, also for a name git could misread.
  repo.write("-n [x]*.txt", "one\n");
  repo.commit_all("Odd name");
  repo.write("-n [x]*.txt", "two\n");
  // The leading -n would read as an option without the separator, and the brackets and star look
  // like a glob. Once staged, the file equals the index, so a diff against the index alone would
  // be empty; the expected lines need HEAD as the old side.
  repo.must({"add", "--", "-n [x]*.txt"});
  EXPECT_EQ(git::change_diff(repo.path(), Change{"-n [x]*.txt", std::nullopt, ChangeKind::Modified}, true).value(),
            repo_lines({repo_hunk("@@ -1 +1 @@"), repo_removed(1, "one"), repo_added(1, "two")}));
}

TEST(GitDiffRepo, BinaryTooLargeAndRenamed) {
  test::GitRepo repo({.first_commit = true});
  // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
  // They make git treat the file as binary.
  repo.write("picture.bin", std::string("\x89PNG\0\0\0", 7));
  repo.write("big.txt", "small\n");
  repo.write("moved.txt", "same content\n");
  repo.commit_all("Files");
  repo.write("picture.bin", std::string("\x89PNG\0\1\0", 7));
  std::string big;
  // The loop stops just past diff_cap. Each line gains a leading + in the diff, so the output is
  // sure to be longer than the cap.
  while (big.size() <= diff_cap)
    big += "a long line of text that will make the diff pass its cap\n";
  repo.write("big.txt", big);
  repo.must({"mv", "moved.txt", "moved again.txt"});

  EXPECT_EQ(git::change_diff(repo.path(), Change{"picture.bin", std::nullopt, ChangeKind::Modified}, true).value(),
            Diff{Diff::Binary{}});
  EXPECT_EQ(git::change_diff(repo.path(), Change{"big.txt", std::nullopt, ChangeKind::Modified}, true).value(),
            Diff{Diff::TooLarge{}});
  // A rename carries the new path first and the old one second; git needs both to pair them up.
  EXPECT_EQ(git::change_diff(repo.path(), Change{"moved again.txt", "moved.txt", ChangeKind::Renamed}, true).value(),
            Diff{Diff::Note{"Renamed without content changes."}});
}

// Without a HEAD there is no old side, so change_diff is told false and shows the file on the disk
// as wholly added.
TEST(GitDiffRepo, WithoutCommitsFilesComeFromTheDisk) {
  test::GitRepo repo;
  repo.write("staged.txt", "a\nb");
  repo.write("staged then gone.txt", "x\n");
  repo.must({"add", "-A"});
  // The index still holds this file, so the "deleted" note below shows that the disk is read and
  // not the staged content.
  fs::remove(repo / "staged then gone.txt");
  EXPECT_EQ(git::change_diff(repo.path(), Change{"staged.txt", std::nullopt, ChangeKind::Added}, false).value(),
            repo_lines({repo_hunk("@@ -0,0 +1,2 @@"), repo_added(1, "a"), repo_added(2, "b"), git::no_newline()}));
  EXPECT_EQ(
      git::change_diff(repo.path(), Change{"staged then gone.txt", std::nullopt, ChangeKind::Added}, false).value(),
      Diff{Diff::Note{"This file was deleted."}});
}

TEST(GitDiffRepo, CommitsAgainstTheirFirstParentAndARootAgainstNothing) {
  test::GitRepo repo;
  repo.write("shared.txt", "base\n");
  std::string root_hash = repo.commit_all("Root");
  repo.must({"checkout", "-q", "-b", "side"});
  repo.write("side.txt", "side\n");
  repo.commit_all("Side");
  repo.must({"checkout", "-q", "main"});
  repo.write("shared.txt", "main\n");
  // Both branches now have a commit of their own, so the merge cannot fast-forward and makes a
  // commit with two parents.
  repo.commit_all("Main");
  repo.must({"merge", "-q", "--no-edit", "side"});

  std::vector<Commit> commits = git::history(repo.path(), 0).value();
  ASSERT_EQ(commits.size(), 4u);
  // Only the two ends of the list are used: the merge is the newest and the root the oldest,
  // however Side and Main are ordered between them.
  const Commit& merge = commits.front();
  ASSERT_EQ(merge.parents.size(), 2u);
  // Against the first parent (main), the merge brought side.txt.
  EXPECT_EQ(git::commit_diff(repo.path(), merge, Change{"side.txt", std::nullopt, ChangeKind::Added}).value(),
            repo_lines({repo_hunk("@@ -0,0 +1 @@"), repo_added(1, "side")}));
  // The merge left shared.txt as main had it. Against the second parent the same file would show
  // "base" becoming "main".
  EXPECT_EQ(git::commit_diff(repo.path(), merge, Change{"shared.txt", std::nullopt, ChangeKind::Modified}).value(),
            Diff{Diff::Note{"No content changes."}});
  const Commit& root = commits.back();
  ASSERT_EQ(root.hash, root_hash);
  EXPECT_EQ(git::commit_diff(repo.path(), root, Change{"shared.txt", std::nullopt, ChangeKind::Added}).value(),
            repo_lines({repo_hunk("@@ -0,0 +1 @@"), repo_added(1, "base")}));
}

TEST(GitPatchRepo, StopsAtItsBudgetAfterTheChangeThatCrossesIt) {
  test::GitRepo repo({.first_commit = true});
  repo.write("old name.txt", "same\n");
  repo.write("edited.txt", "one\n");
  repo.commit_all("Files");
  repo.must({"mv", "old name.txt", "new name.txt"});
  repo.write("edited.txt", "two\n");
  repo.write("fresh.txt", "new\n");
  // The patch follows the order of this list, so the budgets below can be worked out from the text
  // lengths.
  std::vector<Change> changes = {Change{"new name.txt", "old name.txt", ChangeKind::Renamed},
                                 Change{"edited.txt", std::nullopt, ChangeKind::Modified},
                                 Change{"fresh.txt", std::nullopt, ChangeKind::Untracked}};
  const std::string renamed =
      "diff --git a/old name.txt b/new name.txt\nrenamed from old name.txt\nRenamed without content changes.\n";
  const std::string edited = "diff --git a/edited.txt b/edited.txt\n@@ -1 +1 @@\n-one\n+two\n";
  // The untracked file is not diffed by git but built from the disk, and that header writes its
  // count even when it is 1: "+1,1" where git writes "+1".
  const std::string fresh = "diff --git a/fresh.txt b/fresh.txt\nnew file\n@@ -0,0 +1,1 @@\n+new\n";
  // The budget is tested before a change is added, not while it is written: a budget of 1 still
  // gives the first change whole. At exactly renamed.size() the budget is used up and nothing
  // follows; one byte more lets the edited file in, again whole.
  EXPECT_EQ(git::patch(repo.path(), changes, true, 1).value(), renamed);
  EXPECT_EQ(git::patch(repo.path(), changes, true, renamed.size()).value(), renamed);
  EXPECT_EQ(git::patch(repo.path(), changes, true, renamed.size() + 1).value(), renamed + edited);
  EXPECT_EQ(git::patch(repo.path(), changes, true, 200000).value(), renamed + edited + fresh);
  EXPECT_EQ(git::patch(repo.path(), changes, true, 0).value(), "");
}

}  // namespace
}  // namespace engine::git

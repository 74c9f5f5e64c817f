// Repositories, the checked-out branch, the branch list and switching, on
// real repositories in temporary folders (and the fake git where a test must
// see that no switch ran).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/git_repo.h"

#include "engine/worktrees/worktree.h"

namespace engine::worktrees {
namespace {

namespace fs = std::filesystem;

// The date is in Unix seconds with a zero offset, and git stores it in the commit, so a test can
// fix the order of its branches without waiting between commits. The same text serves as the
// file's content, which gives every call a change to commit. The variable stays set in the
// repository's environment, so later commits of that repository carry this date until another call
// replaces it.
void branches_commit_at(test::GitRepo& repo, const std::string& file, const std::string& when) {
  repo.environment().set("GIT_COMMITTER_DATE", when + " +0000");
  repo.write(file, when);
  repo.commit_all(file);
}

TEST(WorktreeBranches, NewestFirstAndOtherWorktreesBranchesLeftOut) {
  test::GitRepo repo({.first_commit = true});
  // Each new branch starts from the one before: older gets its commit at 1700000100 and newer,
  // made from older, gets its own at 1700000200. Going back to main afterwards leaves both checked
  // out nowhere.
  repo.must({"switch", "-q", "-c", "older"});
  branches_commit_at(repo, "a", "1700000100");
  repo.must({"switch", "-q", "-c", "newer"});
  branches_commit_at(repo, "b", "1700000200");
  repo.must({"switch", "-q", "main"});
  // The expected order follows the dates of the tips, 1700000200 before 1700000100. Neither the
  // alphabet nor the order of creation would give it. The checked-out branch, main, is part of the
  // list.
  EXPECT_EQ(*worktrees::branches(repo.path()), (std::vector<std::string>{"newer", "older", "main"}));
  EXPECT_EQ(worktrees::branch(repo.path()), "main");
  // A folder inside a work tree is one project, so no list of repositories is offered for it. The
  // second call asks about the .git folder, which belongs to a repository without being a work
  // tree.
  EXPECT_TRUE(worktrees::repositories(repo.path()).empty());
  EXPECT_TRUE(worktrees::repositories(repo / ".git").empty());

  // From here two worktrees share one repository, each with its own branch checked out. Git
  // refuses to check out a branch that another worktree holds, so each side's list must leave out
  // the other side's branch and keep its own.
  Result<Worktree> thread = worktrees::create(repo.path(), "thread");
  ASSERT_TRUE(thread.has_value()) << thread.error().message;
  std::vector<std::string> project = *worktrees::branches(repo.path());
  EXPECT_EQ(std::count(project.begin(), project.end(), thread->branch), 0);
  std::vector<std::string> own = *worktrees::branches(thread->path);
  EXPECT_EQ(std::count(own.begin(), own.end(), thread->branch), 1);
  EXPECT_EQ(std::count(own.begin(), own.end(), "main"), 0);
  EXPECT_EQ(worktrees::branch(thread->path), thread->branch);

  // A detached HEAD: every branch checked out nowhere, and the short id.
  repo.must({"switch", "-q", "--detach", "HEAD"});
  // With HEAD detached, main is no longer held by the project folder but stays in the list, giving
  // newer, older and main. The thread's branch is still missing, because its worktree holds it.
  std::vector<std::string> detached = *worktrees::branches(repo.path());
  EXPECT_EQ(detached.size(), 3u);
  std::string short_id = test::GitRepo::trimmed(repo.must({"rev-parse", "--short", "HEAD"}));
  EXPECT_EQ(worktrees::branch(repo.path()), short_id);

  // A repository without a commit has no branch refs yet. That is a successful empty list and not
  // an error, which is why the result can be dereferenced here.
  test::GitRepo empty;
  EXPECT_EQ(*worktrees::branches(empty.path()), std::vector<std::string>{});
  // For a folder that does not exist the two readers differ: branch has no message to give and
  // returns nothing, while branches returns an error that says git never started.
  EXPECT_EQ(worktrees::branch(repo.scratch("nowhere")), std::nullopt);
  EXPECT_TRUE(worktrees::branches(repo.scratch("nowhere")).error().message.starts_with("Git could not start: "));
}

// The names come to 46 bytes each, so 5000 of them with their newlines are about 235,000 bytes. A
// listing read under a small output cap would lose the end of that.
TEST(WorktreeBranches, EveryBranchOfALargeRepositoryIsListed) {
  test::GitRepo repo({.first_commit = true});
  std::string lines;
  std::set<std::string> made{"main"};
  for (int i = 0; i < 5000; ++i) {
    // Starting at 10000 gives every number five digits, so all names have the same length.
    std::string name = "feature/a-rather-long-branch-name-number-" + std::to_string(10000 + i);
    made.insert(name);
    lines += "create refs/heads/" + name + " HEAD\n";
  }
  // One update-ref reads all the create lines from standard input, which spares the test 5000 git
  // processes.
  repo.must({"update-ref", "--stdin"}, lines);
  Result<std::vector<std::string>> listed = worktrees::branches(repo.path());
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  // All branches point at the same commit, so their dates settle no order between them and the
  // comparison is made on sets. A set would hide a name listed twice, so the size is compared as
  // well: 5001 with main.
  EXPECT_EQ(std::set<std::string>(listed->begin(), listed->end()), made);
  EXPECT_EQ(listed->size(), made.size());
}

TEST(WorktreeBranches, AListPastTheListingCapIsAnErrorNotAShortList) {
  test::TempFolder folder;
  test::ScopedEnvironment environment;
  const char* path = std::getenv("PATH");
  // The fake git's folder comes first on PATH, so it is found before the real one. The rest of
  // PATH stays, since the fake's answer needs yes and head.
  environment.set("PATH", std::string(FAKE_GIT_BIN) + ":" + (path ? path : "/usr/bin:/bin"));
  environment.set("FAKE_GIT_RECORD", (folder / "record").string());
  // 65 MiB of short names, one a line.
  environment.set("FAKE_GIT_ANSWER", "yes 'name  ' | head -c 68157440");
  Result<std::vector<std::string>> listed = worktrees::branches(folder.path());
  // A list cut at the cap would look like a complete one to the caller, so a success with fewer
  // names must fail here.
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().message, "Git listed more branches than can be read.");
}

// An empty .git folder is enough to count as a repository here. Hidden folders and node_modules
// are passed over even when they hold one, and so are docs, which has no .git, and the plain file.
TEST(WorktreeBranches, RepositoriesOfAFolderOutsideAnyWorkTree) {
  test::GitRepo env;
  fs::path folder = env.scratch("folder");
  for (const char* name : {"Beta", "alpha", ".tools", "node_modules"})
    fs::create_directories(folder / name / ".git");
  fs::create_directories(folder / "docs");
  test::GitRepo::write_file(folder / "file", "x");
  // The order ignores case: by bytes, Beta would come before alpha.
  EXPECT_EQ(worktrees::repositories(folder), (std::vector<fs::path>{folder / "alpha", folder / "Beta"}));
  EXPECT_TRUE(worktrees::repositories(env.scratch("gone")).empty());
}

TEST(WorktreeSwitch, ABranchWhoseNameBeginsWithADashIsABranchNotAnOption) {
  test::GitRepo repo({.first_commit = true});
  // The refs are written with update-ref because git branch refuses to create names that begin
  // with a dash.
  for (const char* name : {"-rf", "--detach", "-"})
    repo.must({"update-ref", std::string("refs/heads/") + name, "HEAD"});
  // The list shows all four names, even the single dash that switch_branch refuses below.
  std::vector<std::string> listed = *worktrees::branches(repo.path());
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
            (std::set<std::string>{"main", "-rf", "--detach", "-"}));
  // The order matters. Ending on main makes --detach the branch checked out before it, so if the
  // single dash reached git as a plain argument, HEAD would move there and the last check would
  // see it.
  for (const char* name : {"-rf", "--detach", "main"}) {
    Result<std::string> switched = worktrees::switch_branch(repo.path(), name, false);
    ASSERT_TRUE(switched.has_value()) << name << ": " << switched.error().message;
    EXPECT_EQ(*switched, name);
    // On the branch, not detached.
    EXPECT_EQ(test::GitRepo::trimmed(repo.must({"symbolic-ref", "HEAD"})), std::string("refs/heads/") + name);
  }
  // "-" alone would be the branch checked out before ("--detach"): refused.
  EXPECT_EQ(worktrees::switch_branch(repo.path(), "-", false).error().message,
            "A branch named - cannot be checked out by its name: git reads it as the branch checked out before.");
  EXPECT_EQ(test::GitRepo::trimmed(repo.must({"symbolic-ref", "HEAD"})), "refs/heads/main");
}

TEST(WorktreeSwitch, CreatesSwitchesAndPassesGitsRefusalOn) {
  test::GitRepo repo({.first_commit = true});
  // With true the branch is created and checked out in one call; with false it must exist already.
  // Both return the name of the branch that is now checked out.
  EXPECT_EQ(*worktrees::switch_branch(repo.path(), "feature/one", true), "feature/one");
  EXPECT_EQ(test::GitRepo::trimmed(repo.must({"symbolic-ref", "--short", "HEAD"})), "feature/one");
  EXPECT_EQ(*worktrees::switch_branch(repo.path(), "main", false), "main");

  Result<Worktree> thread = worktrees::create(repo.path(), "thread");
  ASSERT_TRUE(thread.has_value());
  // The branch is checked out in the thread's worktree, so git will not check it out a second time
  // in the project.
  Result<std::string> refused = worktrees::switch_branch(repo.path(), thread->branch, false);
  ASSERT_FALSE(refused.has_value());
  // The same switch is run directly to get the expected text, so the test holds for whatever
  // wording the installed git uses. Only the white space around it is trimmed.
  test::GitRepo::Ran direct = repo.run({"switch", thread->branch});
  EXPECT_EQ(refused.error().message, test::GitRepo::trimmed(direct.err));
  EXPECT_EQ(worktrees::switch_branch(repo.path(), "feature/one", true).error().message.find("already exists") !=
                std::string::npos,
            true);
}

TEST(WorktreeSwitch, BadNamesAreRefusedBeforeAnySwitch) {
  test::TempFolder folder;
  test::ScopedEnvironment environment;
  const char* path = std::getenv("PATH");
  environment.set("PATH", std::string(FAKE_GIT_BIN) + ":" + (path ? path : "/usr/bin:/bin"));
  environment.set("FAKE_GIT_RECORD", (folder / "record").string());
  // Records every subcommand; the name check refuses as git does.
  environment.set("FAKE_GIT_ANSWER",
                  "echo \"$1\" >> \"$FAKE_GIT_RECORD/commands\"; "
                  "case \"$3\" in *' '*) exit 1;; esac; exit 0");
  // A leading dash is refused before git is started at all: the fake notes every subcommand in the
  // commands file, and that file does not exist afterwards.
  EXPECT_EQ(worktrees::switch_branch(folder.path(), "-x", true).error().message, "-x is not a valid branch name.");
  EXPECT_FALSE(fs::exists(folder / "record/commands"));
  EXPECT_EQ(worktrees::switch_branch(folder.path(), "a b", true).error().message, "a b is not a valid branch name.");
  // One line in the file means that git was asked to check the name, refused it, and no switch
  // followed.
  EXPECT_EQ(test::GitRepo::read_file(folder / "record/commands"), "check-ref-format\n");
  // Without creation no check runs: the name goes to git as it stands.
  fs::remove(folder / "record/commands");
  environment.set("FAKE_GIT_ANSWER", "echo \"$1\" >> \"$FAKE_GIT_RECORD/commands\"; exit 1");
  // The fake fails without printing anything, so the message falls back to the exit status.
  EXPECT_EQ(worktrees::switch_branch(folder.path(), "a b", false).error().message, "Git failed: exit status: 1");
  EXPECT_EQ(test::GitRepo::read_file(folder / "record/commands"), "switch\n");
  // A switch that worked while nothing reads the branch back.
  environment.set("FAKE_GIT_ANSWER", "case \"$1\" in switch|check-ref-format) exit 0;; esac; exit 1");
  // Both the name check and the switch succeed in this answer and every other subcommand fails. So
  // the name returned on success must come from a read after the switch, and a failed read is an
  // error even though the switch worked.
  EXPECT_EQ(worktrees::switch_branch(folder.path(), "ok", true).error().message,
            "Git did not report the checked-out branch.");
}

}  // namespace
}  // namespace engine::worktrees

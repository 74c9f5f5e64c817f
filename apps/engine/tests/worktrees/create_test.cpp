// Thread worktrees on real repositories in temporary folders: the folder and
// branch shapes, the working folder, hooks that never run, the messages of
// every refusal, projects of several repositories with their copied files,
// and the record's JSON form.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/git_repo.h"
#include "support/temp_folder.h"

#include "engine/git/run.h"
#include "engine/worktrees/run.h"
#include "engine/worktrees/worktree.h"

namespace engine::worktrees {
namespace {

namespace fs = std::filesystem;

// A directory iterator gives entries in no set order, so the names are sorted to compare them with
// a fixed list. The sort is by bytes: README.md comes before alpha, because capital letters come
// first.
std::vector<std::string> create_test_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The project is a subfolder, app/web, of the repository, which lets the test tell three paths
// apart: the top folder of the repository, the top of the new worktree, and the folder inside it
// where work goes on.
TEST(WorktreeCreate, FolderBranchBaseAndWorkingFolderOfOneRepository) {
  test::GitRepo repo({.first_commit = true});
  repo.write("app/web/index.html", "<p>\n");
  std::string commit = repo.commit_all("Web");
  // The temporary folder may itself lie behind a symbolic link, so the expected paths are built
  // from the resolved one.
  fs::path top = fs::canonical(repo.path());

  // Reached through a symbolic link: every path of the record is resolved.
  fs::create_directory_symlink(repo / "app", repo.scratch("link"));
  // The link points at app, so link/web is app/web in the repository. The subfolder can be found
  // only after the link is resolved, since the path as given does not lie under the top folder.
  Result<Worktree> made = worktrees::create(repo.scratch("link") / "web", "thread");
  ASSERT_TRUE(made.has_value()) << made.error().message;
  // Worktrees go beside the project and not inside it, so they do not show up as untracked files
  // in its checkout.
  fs::path base_folder = top.parent_path() / ".tavrolith-worktrees" / "work";
  EXPECT_EQ(made->path.parent_path(), base_folder);
  std::string last = made->path.filename().string();
  // The folder is the thread's name, a dash and six letters or digits. The branch takes the same
  // last part, so one suffix ties the folder and the branch together.
  EXPECT_TRUE(std::regex_match(last, std::regex("thread-[A-Za-z0-9]{6}"))) << last;
  EXPECT_EQ(made->branch, "tavrolith/" + last);
  EXPECT_EQ(made->base, commit);
  EXPECT_EQ(made->repository, top);
  // The place inside the repository is kept: a project at app/web gets app/web below the new
  // worktree as its working folder.
  EXPECT_EQ(made->cwd, made->path / "app" / "web");
  EXPECT_TRUE(fs::is_regular_file(made->cwd / "index.html"));
  // Reading the symbolic HEAD inside the worktree fails when HEAD is detached, so this also shows
  // that the new branch is really checked out.
  EXPECT_EQ(test::GitRepo::trimmed(repo.must_in(made->path, {"symbolic-ref", "--short", "HEAD"})), made->branch);
  // The hooks folder lives only while git runs.
  EXPECT_EQ(create_test_names(base_folder), std::vector<std::string>{last});

  // The top folder itself: cwd is path. A second creation: another folder.
  Result<Worktree> again = worktrees::create(repo.path(), "thread");
  // The thread's name is the same as in the first call. The folder and the branch must still
  // differ, or the second creation would collide with the first.
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(again->cwd, again->path);
  EXPECT_NE(again->path, made->path);
  EXPECT_NE(again->branch, made->branch);

  // The record survives its JSON form.
  Result<std::string> text = worktrees::to_json(*made);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(worktrees::from_json(*text), *made);
}

TEST(WorktreeCreate, NoHookRunsDuringTheCheckout) {
  test::GitRepo repo({.first_commit = true});
  fs::path trace = repo.scratch("hook-ran");
  // Creating a branch and checking it out would normally set off these hooks. Each one leaves its
  // name in the trace file and fails, so a hook that ran would show in the trace even if git
  // ignored its exit status.
  for (const char* hook : {"post-checkout", "reference-transaction", "post-index-change"})
    repo.hook(hook, "echo " + std::string(hook) + " >> '" + trace.string() + "'\nexit 1\n");
  Result<Worktree> made = worktrees::create(repo.path(), "thread");
  ASSERT_TRUE(made.has_value()) << made.error().message;
  // The README shows that the checkout was really made, so the missing trace does not come from a
  // creation that did nothing.
  EXPECT_TRUE(fs::is_regular_file(made->path / "README.md"));
  EXPECT_FALSE(fs::exists(trace)) << test::GitRepo::read_file(trace);
}

TEST(WorktreeCreate, RefusalsGiveTheirMessages) {
  // A subfolder of untracked files only: the checkout stays and is named.
  test::GitRepo repo({.first_commit = true});
  // The file is written but not committed. The folder notes therefore exists in the project and
  // not in the new checkout, which holds only what the commit has.
  repo.write("notes/draft.txt", "draft\n");
  Result<Worktree> absent = worktrees::create(repo / "notes", "thread");
  ASSERT_FALSE(absent.has_value());
  std::smatch kept;
  // The match results point into this string, so it needs a name and must live as long as they are
  // read.
  std::string message = absent.error().message;
  ASSERT_TRUE(std::regex_match(message, kept,
                               std::regex("This project subfolder is absent from the committed version\\. "
                                          "The checkout was kept at (.*)\\.")))
      << message;
  // The path taken out of the message must lead to a complete checkout, so the user can still find
  // it after the refusal.
  EXPECT_TRUE(fs::is_regular_file(fs::path(kept[1].str()) / "README.md"));

  test::GitRepo empty;
  // HEAD names a branch without a commit, so there is nothing to base a worktree on. The message
  // puts the advice first and git's own words, from "fatal: " on, after it. The plain folder below
  // gets the same form with other advice.
  Result<Worktree> uncommitted = worktrees::create(empty.path(), "thread");
  ASSERT_FALSE(uncommitted.has_value());
  EXPECT_TRUE(uncommitted.error().message.starts_with("Commit the project before creating a worktree. fatal: "))
      << uncommitted.error().message;

  fs::path plain = repo.scratch("plain");
  fs::create_directory(plain);
  Result<Worktree> no_repository = worktrees::create(plain, "thread");
  ASSERT_FALSE(no_repository.has_value());
  EXPECT_TRUE(no_repository.error().message.starts_with(
      "An isolated worktree needs a Git repository with a commit. fatal: not a git repository"))
      << no_repository.error().message;

  // The folder is looked up before git is asked, so the reason is the system's text and not one of
  // git's.
  EXPECT_EQ(worktrees::create(repo.scratch("gone"), "thread").error().message,
            "Project folder is unavailable: No such file or directory");
  // Worktrees are placed beside the project, and the root folder has no folder above it to hold
  // them.
  EXPECT_EQ(worktrees::thread_folder("/", "thread").error().message, "A worktree needs a folder above the project.");
  // A name that would leave the worktree base folder.
  EXPECT_EQ(worktrees::create(repo.path(), "../x").error().message, "\"../x\" cannot name a worktree folder.");

  // The branch exists already: git's refusal, and the folder is named.
  repo.hook("post-checkout", "exit 0\n");
  // This creation supplies a branch that is taken and a base folder that exists. The call to add
  // below then uses a target folder that is still free, so the branch alone can cause the refusal.
  Result<Worktree> first = worktrees::create(repo.path(), "thread");
  ASSERT_TRUE(first.has_value());
  Result<void> clash = git::run(worktrees::add(repo.path(), first->path.parent_path(), first->branch,
                                               repo.scratch("other"), first->base, 60));
  ASSERT_FALSE(clash.has_value());
  EXPECT_NE(clash.error().message.find("already exists"), std::string::npos) << clash.error().message;
  // The hooks folder is gone after a failed add too.
  for (const std::string& name : create_test_names(first->path.parent_path()))
    EXPECT_FALSE(name.starts_with("hooks-")) << name;
}

// A project folder that vanishes while the creation runs: a fake git first
// on PATH removes it when asked for the top folder.
TEST(WorktreeCreate, AProjectThatVanishesMidwayGivesAMessage) {
  // The project exists when the creation starts and is gone after the first git call, so the early
  // check of the folder passes and a later step meets the missing path.
  test::TempFolder folder;
  fs::path project = folder / "project";
  fs::create_directory(project);
  test::ScopedEnvironment environment;
  const char* path = std::getenv("PATH");
  environment.set("PATH", std::string(FAKE_GIT_BIN) + ":" + (path ? path : "/usr/bin:/bin"));
  environment.unset("FAKE_GIT_RECORD");
  // The answer does not look at its arguments: every git call removes the folder and prints its
  // path as though it were the top folder.
  environment.set("FAKE_GIT_ANSWER", "rm -rf '" + project.string() + "'; echo '" + project.string() + "'");
  Result<Worktree> made = worktrees::create(project, "thread");
  ASSERT_FALSE(made.has_value());
  // The text lacks the "Project folder is unavailable: " that a folder missing from the start
  // gets, which shows that the failure came after that first check.
  EXPECT_EQ(made.error().message, "No such file or directory");
  // The failure must come before anything is created, so no base folder is left behind.
  EXPECT_FALSE(fs::exists(folder / ".tavrolith-worktrees"));
}

TEST(WorktreeCreate, SeveralRepositoriesShareOneThreadFolder) {
  test::GitRepo env;
  // The project itself is no repository, it only holds three. The outer repository is there to run
  // git and to provide the scratch folder.
  fs::path project = env.scratch("project");
  for (const char* name : {"alpha", "beta", "gamma"}) {
    fs::create_directories(project / name);
    env.must_in(project / name, {"init", "-q"});
  }
  // beta gets no commit. A worktree needs one, so beta is missing from the thread's folder while
  // the creation as a whole succeeds.
  for (const char* name : {"alpha", "gamma"}) {
    test::GitRepo::write_file(project / name / "file.txt", name);
    env.must_in(project / name, {"add", "-A"});
    env.must_in(project / name, {"commit", "-q", "-m", "First"});
  }
  test::GitRepo::write_file(project / "README.md", "Read me\n");
  // The byte E9 followed by a space is not valid UTF-8, so the name survives only if it is copied
  // as bytes and never passes through a text conversion.
  std::string odd_name = "caf\xE9 notes";
  // The length is given because the content begins with a zero byte, where a string made from the
  // literal alone would end at once. The line ending and the bytes that are not UTF-8 would show
  // any conversion of the content.
  std::string odd_bytes("\x00\xFF\xFE\r\n\xC3", 6);
  test::GitRepo::write_file(project / odd_name, odd_bytes);
  // The next entries must all stay behind: a file of 2 MiB, the .env file, a symbolic link and a
  // folder that is no repository.
  test::GitRepo::write_file(project / "big.bin", std::string(2 * 1048576, 'b'));
  test::GitRepo::write_file(project / ".env", "SECRET=1\n");
  fs::create_symlink(project / "README.md", project / "link.md");
  fs::create_directory(project / "docs");

  Result<Worktree> made = worktrees::create(project, "thread");
  ASSERT_TRUE(made.has_value()) << made.error().message;
  EXPECT_EQ(made->repository, fs::canonical(project));
  EXPECT_EQ(made->cwd, made->path);
  // Each repository has a commit of its own, so no single one can stand as the base and the field
  // stays empty.
  EXPECT_EQ(made->base, "");
  EXPECT_EQ(made->path.parent_path(), fs::canonical(env.scratch(".tavrolith-worktrees/project")));
  // What arrives is the two repositories with a commit and the two small ordinary files. The order
  // is that of bytes: capital R, then a, c and g.
  EXPECT_EQ(create_test_names(made->path), (std::vector<std::string>{"README.md", "alpha", odd_name, "gamma"}));
  EXPECT_EQ(test::GitRepo::read_file(made->path / odd_name), odd_bytes);
  // One branch name serves for all repositories of a thread, so the record needs to hold just one.
  for (const char* name : {"alpha", "gamma"})
    EXPECT_EQ(test::GitRepo::trimmed(env.must_in(made->path / name, {"symbolic-ref", "--short", "HEAD"})),
              made->branch);
  EXPECT_EQ(worktrees::from_json(*worktrees::to_json(*made)), *made);

  // No repository with a commit.
  fs::path bare = env.scratch("uncommitted");
  // A repository is present but has no commit, so the advice speaks of the folder's repositories
  // and not of the project.
  fs::create_directories(bare / "one");
  env.must_in(bare / "one", {"init", "-q"});
  EXPECT_TRUE(worktrees::create(bare, "thread")
                  .error()
                  .message.starts_with("Commit in one of this folder's repositories before creating a worktree. "));

  // Nine repositories: more than one thread takes.
  fs::path many = env.scratch("many");
  // Empty .git folders are enough to be counted. The refusal names the number and not the missing
  // commits, so the count is checked before the commits are looked for.
  for (int i = 0; i < 9; ++i) {
    fs::create_directories(many / ("r" + std::to_string(i)) / ".git");
  }
  EXPECT_EQ(worktrees::create(many, "thread").error().message,
            "A worktree thread takes up to 8 repositories. This folder has 9.");
  // A refused creation leaves no folder behind.
  EXPECT_FALSE(fs::exists(env.scratch(".tavrolith-worktrees/many")));
}

TEST(WorktreeRecord, JsonReaderTables) {
  Worktree record{.path = "/w/t", .cwd = "/w/t/a", .repository = "/r", .branch = "tavrolith/t", .base = "ab"};
  // The whole text is compared, so the names of the fields, their order and the absence of spaces
  // are all fixed.
  EXPECT_EQ(*worktrees::to_json(record),
            R"({"path":"/w/t","cwd":"/w/t/a","repository":"/r","branch":"tavrolith/t","base":"ab"})");
  // The reader is looser than the writer: fields may come in any order, and an unknown one is
  // skipped with everything nested in it.
  EXPECT_EQ(*worktrees::from_json(
                R"({"base":"ab","extra":{"x":[1]},"branch":"tavrolith/t","repository":"/r","cwd":"/w/t/a","path":"/w/t"})"),
            record);
  struct Case {
    const char* text;
    const char* starts;
  };
  for (const Case& c : {
           Case{R"({"path":"p","cwd":"c","repository":"r","branch":"b"})", "missing field `base`"},
           Case{R"({"path":"p","path":"p","cwd":"c","repository":"r","branch":"b","base":""})",
                "duplicate field `path`"},
           Case{R"({"path":"p","cwd":"c","repository":"r","branch":"b","base":null})", "invalid type: null"},
           Case{R"({"path":1,"cwd":"c","repository":"r","branch":"b","base":""})", "invalid type: integer `1`"},
       }) {
    // All five fields are required, once each and as strings. An empty base is a valid value,
    // while a missing or null one is an error. Only the start of each message is compared, so
    // anything after it may vary.
    Result<Worktree> read = worktrees::from_json(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_TRUE(read.error().message.starts_with(c.starts)) << read.error().message;
  }
  // These are valid JSON but not objects. The message must say that a Worktree was expected.
  for (const char* text : {"\"worktree\"", "null", "7"}) {
    Result<Worktree> read = worktrees::from_json(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_NE(read.error().message.find("struct Worktree"), std::string::npos) << read.error().message;
  }
  // JSON text is UTF-8, and the byte FF never occurs in that. The path is refused, because
  // replacing the byte would make the record name another folder.
  record.path = fs::path("/w/\xFF");
  EXPECT_EQ(worktrees::to_json(record).error().message, "path contains invalid UTF-8 characters");
  // A record of several repositories.
  Worktree several{.path = "/w/t", .cwd = "/w/t", .repository = "/p", .branch = "tavrolith/t", .base = ""};
  EXPECT_EQ(*worktrees::from_json(*worktrees::to_json(several)), several);
}

}  // namespace
}  // namespace engine::worktrees

// A repository whose own configuration names a command at every place git
// would run one (fsmonitor, filters, also from an included file, diff drivers,
// the pager, hooks, the signature checker, a promisor remote, a submodule's
// own settings), each command leaving a marker file: reading it the way the
// source-control page and the branch menu do leaves no marker, while the same
// repository read by a plain git, or committed to on the user's word, does.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/git_repo.h"

#include "engine/git/author.h"
#include "engine/git/commit.h"
#include "engine/git/diff.h"
#include "engine/git/guard.h"
#include "engine/git/history.h"
#include "engine/git/run.h"
#include "engine/git/status.h"
#include "engine/github/gh.h"
#include "engine/worktrees/worktree.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;

class HostileRepo : public ::testing::Test {
 protected:
  HostileRepo() : m_repo({.remote = true, .first_commit = true}) {
    fs::create_directories(marks());
    // The files, committed before any hostile setting exists.
    m_repo.write(".gitattributes",
                 "*.txt filter=evil diff=driver\n"
                 "*.dat filter=long\n"
                 "*.inc filter=included\n"
                 "*.md filter=mine\n");
    m_repo.write("same.txt", "same\n");
    m_repo.write("changed.txt", "before\n");
    m_repo.write("long.dat", "long\n");
    m_repo.write("from.inc", "included\n");
    m_repo.commit_all("Files");
    m_repo.must({"push", "-q", "origin", "main"});
    m_repo.must({"-c", "protocol.file.allow=always", "submodule", "add", "-q", m_repo.remote().string(), "sub"});
    m_repo.commit_all("Submodule");
    signed_commit();

    // The repository's own configuration, each command leaving its mark.
    config("core.fsmonitor", mark("fsmonitor") + "; false");
    config("filter.evil.clean", mark("clean") + "; cat");
    config("filter.evil.smudge", mark("smudge") + "; cat");
    config("filter.evil.required", "true");
    config("filter.long.process", mark("process") + "; false");
    fs::path included = m_repo.scratch("included.cfg");
    test::GitRepo::write_file(included, "[filter \"included\"]\n\tclean = \"" + mark("included") + "; cat\"\n");
    config("include.path", included.string());
    config("diff.external", mark("external") + "; false");
    config("diff.driver.textconv", mark("textconv") + "; cat");
    config("diff.driver.command", mark("command") + "; false");
    config("diff.submodule", "diff");
    config("core.pager", mark("pager"));
    for (const char* command : {"status", "diff", "log", "config", "for-each-ref"})
      config(std::string("pager.") + command, mark("pager"));
    fs::path gpg = m_repo.scratch("gpg");
    test::GitRepo::write_file(gpg, "#!/bin/sh\n" + mark("gpg") + "\nexit 1\n");
    fs::permissions(gpg, fs::perms::owner_all);
    config("log.showSignature", "true");
    config("gpg.program", gpg.string());
    fs::path hooks = m_repo.scratch("hooks");
    fs::create_directories(hooks);
    for (const char* hook : {"pre-commit", "post-commit", "post-checkout", "post-index-change",
                             "reference-transaction", "pre-auto-gc", "fsmonitor-watchman", "post-rewrite"}) {
      test::GitRepo::write_file(hooks / hook, "#!/bin/sh\n" + mark(std::string("hook-") + hook) + "\n");
      fs::permissions(hooks / hook, fs::perms::owner_all);
    }
    config("core.hooksPath", hooks.string());
    // A promisor remote that lists its objects through a command of its
    // own; a commit whose file it would be asked for.
    config("core.repositoryformatversion", "1");
    config("extensions.partialClone", "origin");
    config("remote.origin.promisor", "true");
    config("remote.origin.url", "file://" + m_repo.remote().string());
    config("remote.origin.uploadpack", mark("uploadpack") + "; git-upload-pack");
    config("core.sshCommand", mark("ssh"));
    config("credential.helper", "!" + mark("credential"));
    missing_blob_commit();
    // The submodule's own configuration, and a change inside it.
    fs::path sub_git = fs::path(test::GitRepo::trimmed(m_repo.must_in(m_repo / "sub", {"rev-parse", "--absolute-git-dir"})));
    m_repo.must_in(m_repo / "sub", {"config", "core.fsmonitor", mark("sub-fsmonitor") + "; false"});
    m_repo.must_in(m_repo / "sub", {"config", "filter.subfilter.clean", mark("sub-clean") + "; cat"});
    fs::create_directories(sub_git / "info");
    test::GitRepo::write_file(sub_git / "info/attributes", "* filter=subfilter\n");
    m_repo.write("sub/README.md", "hellO\n");

    // A filter of the user's own configuration stays in use.
    test::GitRepo::write_file(m_repo.global_config(),
                              test::GitRepo::read_file(m_repo.global_config()) + "[filter \"mine\"]\n\tclean = \"" +
                                  mark("mine") + "; cat\"\n");

    // Changes: one file as it was but with another time stamp, so that git
    // must read it again; others changed.
    m_repo.write("same.txt", "same\n");
    fs::last_write_time(m_repo / "same.txt", fs::last_write_time(m_repo / "same.txt") - std::chrono::hours(5));
    m_repo.write("README.md", "hellO\n");
    m_repo.write("changed.txt", "after\n");
    m_repo.write("long.dat", "lOng\n");
    m_repo.write("from.inc", "Included\n");
    m_repo.write("new.txt", "new\n");
    // Making the fixture fired hooks already.
    clear_marks();
  }

  fs::path marks() const { return m_repo.scratch("marks"); }
  std::string mark(const std::string& name) const { return "touch '" + (marks() / name).string() + "'"; }
  void config(const std::string& key, const std::string& value) { m_repo.must({"config", key, value}); }
  std::set<std::string> made() const {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(marks()))
      names.insert(entry.path().filename().string());
    return names;
  }
  void clear_marks() const {
    fs::remove_all(marks());
    fs::create_directories(marks());
  }

  // A commit on top of HEAD that carries a signature, which a log that shows
  // signatures hands to the checker.
  void signed_commit() {
    std::string tree = test::GitRepo::trimmed(m_repo.must({"rev-parse", "HEAD^{tree}"}));
    std::string object = "tree " + tree + "\nparent " + m_repo.head() +
                         "\nauthor A <a@example.com> 1700000000 +0000\ncommitter A <a@example.com> 1700000000 "
                         "+0000\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n abc\n -----END PGP SIGNATURE-----\n\nSigned\n";
    std::string hash =
        test::GitRepo::trimmed(m_repo.must({"hash-object", "-t", "commit", "-w", "--stdin", "--literally"}, object));
    m_repo.must({"update-ref", "refs/heads/main", hash});
  }

  // A commit that adds a file whose content is not in the repository, and
  // one that takes it away again: reading their diffs makes git ask the
  // promisor remote for it.
  void missing_blob_commit() {
    std::string listing = m_repo.must({"ls-tree", "HEAD"});
    std::string tree = test::GitRepo::trimmed(m_repo.must(
        {"mktree", "--missing"}, listing + "100644 blob 1111111111111111111111111111111111111111\tfar.txt\n"));
    std::string far = test::GitRepo::trimmed(m_repo.must({"commit-tree", tree, "-p", m_repo.head(), "-m", "Far"}));
    std::string back = test::GitRepo::trimmed(
        m_repo.must({"commit-tree", m_repo.head() + "^{tree}", "-p", far, "-m", "Back"}));
    m_repo.must({"update-ref", "refs/heads/main", back});
  }

  test::GitRepo m_repo;
};

TEST_F(HostileRepo, ReadingThePageRunsNothingTheRepositoryNames) {
  Result<std::optional<Status>> read = git::status(m_repo.path());
  ASSERT_TRUE(read.has_value() && read->has_value()) << (read ? "no status" : read.error().message);
  const Status& status = **read;
  std::set<std::string> paths;
  for (const Change& change : status.changes) {
    paths.insert(change.path);
    Result<Diff> diff = git::change_diff(m_repo.path(), change, true);
    EXPECT_TRUE(diff.has_value()) << change.path << ": " << diff.error().message;
  }
  // The work tree inside the submodule is not looked into.
  EXPECT_FALSE(paths.contains("sub"));
  EXPECT_TRUE(paths.contains("changed.txt"));
  EXPECT_TRUE(git::patch(m_repo.path(), status.changes, true, 200000).has_value());

  Result<std::vector<Commit>> history = git::history(m_repo.path(), 0);
  ASSERT_TRUE(history.has_value()) << history.error().message;
  ASSERT_GE(history->size(), 3u);
  EXPECT_EQ(history->at(2).subject, "Signed");
  for (const Commit& commit : *history) {
    Result<std::vector<Change>> files = git::commit_changes(m_repo.path(), commit);
    ASSERT_TRUE(files.has_value()) << files.error().message;
    // The far commit's file cannot be read without the remote: an error,
    // and still nothing run.
    for (const Change& file : *files)
      (void)git::commit_diff(m_repo.path(), commit, file);
  }
  EXPECT_TRUE(git::author(m_repo.path()).has_value());
  EXPECT_EQ(worktrees::branch(m_repo.path()), "main");
  EXPECT_TRUE(worktrees::branches(m_repo.path()).has_value());
  EXPECT_TRUE(worktrees::repositories(m_repo.path()).empty());
  EXPECT_TRUE(git::run([](fs::path folder) -> boost::asio::awaitable<Result<bool>> {
                boost::asio::awaitable<std::optional<github::Target>> finding =
                    github::target(std::move(folder), "main");
                co_return (co_await std::move(finding)).has_value();
              }(m_repo.path()))
                  .has_value());

  // Only the user's own filter ran.
  EXPECT_EQ(made(), std::set<std::string>{"mine"});

  // The same repository read by a plain git runs the repository's commands:
  // the marks are real.
  clear_marks();
  m_repo.run({"status", "--porcelain=v2"});
  std::set<std::string> plain = made();
  for (const char* name : {"fsmonitor", "process"})
    EXPECT_TRUE(plain.contains(name)) << name;
  // The long-running filter, which cannot answer, stops git there.
  config("filter.long.process", "");
  m_repo.run({"status", "--porcelain=v2"});
  // Each alone: a diff command that fails stops git's diff at its file.
  for (const char* path : {"changed.txt", "long.dat", "sub"})
    m_repo.run({"diff", "HEAD", "--", path});
  m_repo.run({"log", "-1", "--format=%s", "HEAD~2"});
  m_repo.run({"diff", "HEAD~2", "HEAD~1"});
  plain = made();
  for (const char* name : {"clean", "included", "command", "external", "gpg", "uploadpack", "sub-fsmonitor",
                           "sub-clean"})
    EXPECT_TRUE(plain.contains(name)) << name;
}

TEST_F(HostileRepo, WhatTheUserAsksForRunsAsInATerminal) {
  // Committing: the hooks and the clean filter of the repository run. (The
  // long-running filter, which cannot answer, would fail it in a terminal too.)
  config("filter.long.process", "");
  Result<std::string> committed = git::commit(
      m_repo.path(), {Change{.path = "changed.txt", .old_path = std::nullopt, .kind = ChangeKind::Modified}},
      "Change");
  ASSERT_TRUE(committed.has_value()) << committed.error().message;
  std::set<std::string> marks = made();
  for (const char* name : {"clean", "hook-pre-commit", "hook-post-commit"})
    EXPECT_TRUE(marks.contains(name)) << name;
}

TEST(GitGuard, TheRepositorysFiltersAreTheOnesOutsideTheUsersScopes) {
  using namespace std::string_literals;
  struct Case {
    std::string listing;
    std::vector<std::string> names;
  };
  for (const Case& c : {
           Case{"", {}},
           Case{"local\0filter.evil.clean\ntouch x; cat\0"s, {"evil"}},
           // Each once; a name with dots, blanks, quotes and "=" whole; the
           // worktree config and included files count as the repository's.
           Case{"local\0filter.evil.clean\na\0local\0filter.evil.smudge\nb\0worktree\0filter.a.b=c d\".process\nc\0"
                "local\0filter..clean\nd\0"s,
                {"evil", "a.b=c d\"", ""}},
           // The user's own and the environment's are left alone.
           Case{"system\0filter.lfs.clean\ngit-lfs clean\0global\0filter.mine.clean\nm\0command\0filter.env.clean\n"
                "e\0local\0filter.here.required\0"s,
                {"here"}},
           // A key without a variable names no filter.
           Case{"local\0filter.x\ny\0"s, {}},
       }) {
    EXPECT_EQ(git::repository_filters(c.listing), c.names) << c.listing;
  }
  std::vector<Setting> settings = git::guard_settings({"a.b"});
  EXPECT_EQ(std::vector<Setting>(settings.end() - 4, settings.end()),
            (std::vector<Setting>{{"filter.a.b.clean", ""},
                                  {"filter.a.b.smudge", ""},
                                  {"filter.a.b.process", ""},
                                  {"filter.a.b.required", "false"}}));
}

TEST(GitGuard, SettingsOfTheProgramsEnvironmentAreKeptBeforeTheGuards) {
  test::GitRepo repo({.first_commit = true});
  repo.environment().set("GIT_CONFIG_COUNT", "1");
  repo.environment().set("GIT_CONFIG_KEY_0", "user.name");
  repo.environment().set("GIT_CONFIG_VALUE_0", "From The Environment");
  std::optional<Author> author = git::author(repo.path());
  ASSERT_TRUE(author.has_value());
  EXPECT_EQ(author->name, "From The Environment");
}

}  // namespace
}  // namespace engine::git

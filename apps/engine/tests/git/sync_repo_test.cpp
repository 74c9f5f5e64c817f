// Sync against a local bare repository as the remote.
#include "engine/git/sync.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/git_repo.h"

#include "engine/base_names.h"
#include "engine/git/status.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;

TEST(GitSyncRepo, PublishPushFetchAndADivergedPull) {
  test::GitRepo repo({.remote = true, .first_commit = true});
  ASSERT_TRUE(git::publish(repo.path(), "origin", "main"));
  Status published = git::status(repo.path()).value().value();
  EXPECT_EQ(published.upstream, "origin/main");
  EXPECT_EQ(published.ahead, 0u);

  std::string mine = repo.commit_all("Mine");
  ASSERT_TRUE(git::push(repo.path()));
  EXPECT_EQ(test::GitRepo::trimmed(repo.must_in(repo.remote(), {"log", "-1", "--format=%H", "main"})), mine);

  // A branch deleted on the remote is pruned by fetch.
  repo.must({"push", "-q", "origin", "main:refs/heads/doomed"});
  repo.must({"fetch", "-q", "origin"});
  EXPECT_EQ(repo.run({"rev-parse", "--verify", "-q", "refs/remotes/origin/doomed"}).code, 0);
  repo.must_in(repo.remote(), {"branch", "-D", "doomed"});
  ASSERT_TRUE(git::fetch(repo.path(), "origin"));
  EXPECT_NE(repo.run({"rev-parse", "--verify", "-q", "refs/remotes/origin/doomed"}).code, 0);

  // Another clone pushes; a plain pull fast-forwards.
  fs::path other = repo.scratch("other");
  repo.must_in(repo.scratch(""), {"clone", "-q", repo.remote().string(), other.string()});
  repo.must_in(other, {"commit", "-q", "--allow-empty", "-m", "Theirs"});
  repo.must_in(other, {"push", "-q", "origin", "main"});
  ASSERT_TRUE(git::pull(repo.path()));
  EXPECT_EQ(repo.head(), test::GitRepo::trimmed(repo.must_in(other, {"rev-parse", "HEAD"})));

  // Both sides change: the pull refuses with the sentence.
  repo.must_in(other, {"commit", "-q", "--allow-empty", "-m", "Theirs again"});
  repo.must_in(other, {"push", "-q", "origin", "main"});
  repo.commit_all("Mine again");
  EXPECT_EQ(git::pull(repo.path()).error().message, diverged_message);

  // A remote that does not exist is git's to report, in its own words.
  Result<void> missing = git::fetch(repo.path(), "nowhere");
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().message.empty());
}

}  // namespace
}  // namespace engine::git

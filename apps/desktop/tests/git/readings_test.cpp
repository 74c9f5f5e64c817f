// The GitHub readings cache through a replacement runner of the tool (gh
// itself never runs): one fetch per folder and branch at a time, a forced
// reading during a fetch, folders written two ways, the minute's rule for
// pull requests whose checks may still change, failures keeping the last
// answer, and the status words.
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/github/readings.h"
#include "git_fixture.h"
#include "support/git_repo.h"

namespace desktop::git::readings_tests {

using engine::github::PullRequest;
using engine::github::PullState;
using engine::test::GitRepo;
using testing::GitHarness;
using namespace std::chrono_literals;

// What the replacement runner was asked for, and what it answers next
// (fetches run on workers, hence the lock).
std::mutex readings_lock;
std::size_t readings_lists = 0;
std::deque<base::Result<std::string>> readings_answers;
std::string readings_default_answer = "[]";

base::Result<std::string> readings_runner(const std::filesystem::path&, std::vector<std::string> arguments,
                                          std::optional<std::string>) {
  std::lock_guard lock(readings_lock);
  if (arguments.at(0) == "repo")
    return std::string("main");
  ++readings_lists;
  if (readings_answers.empty())
    return readings_default_answer;
  base::Result<std::string> next = std::move(readings_answers.front());
  readings_answers.pop_front();
  return next;
}

class GitReadings : public ::testing::Test {
 protected:
  GitReadings() {
    readings_lists = 0;
    readings_answers.clear();
    readings_default_answer = "[]";
    repo.must({"remote", "add", "origin", "https://github.com/owner/name.git"});
    repo.must({"branch", "topic"});
    repo.must({"update-ref", "refs/remotes/origin/topic", "HEAD"});
    h.open("/tmp");
    h.cx.update([](fendrel::App& app) { github::set_cli(&readings_runner, app); });
  }
  void read(const std::filesystem::path& folder, fendrel::Duration age) {
    h.cx.update([&](fendrel::App& app) { github::read(folder, "topic", age, app); });
  }
  std::optional<github::Reading> reading(const std::filesystem::path& folder) {
    return h.cx.update([&](fendrel::App& app) -> std::optional<github::Reading> {
      const github::Reading* found = github::reading(folder, "topic", app);
      return found ? std::optional<github::Reading>(*found) : std::nullopt;
    });
  }

  GitRepo repo{GitRepo::Options{.first_commit = true}};
  GitHarness h;
};

const char* const k_readings_open_no_checks = R"([{"number":7,"title":"t","url":"https://github.com/o/n/pull/7","state":"OPEN"}])";

TEST_F(GitReadings, OneFetchAtATimeAndAForcedReadingFollowsOnce) {
  EXPECT_FALSE(reading(repo.path())) << "nothing before the first read";
  EXPECT_EQ(h.cx.update([](fendrel::App& app) { return app.has_global<github::Branches>(); }), false)
      << "looking up creates nothing";

  read(repo.path(), 30s);
  std::optional<github::Reading> fetching = reading(repo.path());
  ASSERT_TRUE(fetching);
  EXPECT_FALSE(fetching->loaded);
  EXPECT_FALSE(fetching->branch);
  EXPECT_FALSE(fetching->error);
  read(repo.path(), 30s);
  read(repo.path() / "", 1s);
  h.settle();
  EXPECT_EQ(readings_lists, 1u) << "reads during a fetch start nothing";
  ASSERT_TRUE(reading(repo.path())->loaded);

  // Two forced readings during one fetch: exactly one more after it.
  read(repo.path(), 0s);
  read(repo.path(), 0s);
  read(repo.path(), 0s);
  EXPECT_TRUE(reading(repo.path())->again);
  h.settle();
  EXPECT_EQ(readings_lists, 3u);
  EXPECT_FALSE(reading(repo.path())->again);

  // Fresh enough: nothing; old enough: fetched again.
  read(repo.path(), 30s);
  h.settle();
  EXPECT_EQ(readings_lists, 3u);
  h.cx.advance_clock(31s);
  read(repo.path(), 30s);
  h.settle();
  EXPECT_EQ(readings_lists, 4u);

  // The folder written with a doubled separator is the same entry.
  const std::filesystem::path doubled = repo.path().parent_path().string() + "//" + repo.path().filename().string();
  EXPECT_TRUE(reading(doubled));
  read(doubled, 30s);
  h.settle();
  EXPECT_EQ(readings_lists, 4u);
  EXPECT_EQ(h.cx.update([](fendrel::App& app) { return app.global<github::Branches>().folders.size(); }), 1u);
}

TEST_F(GitReadings, AFailureKeepsTheLastAnswerAndQuietPullRequestsStopBeingWatched) {
  fendrel::testing::test_window(h.cx, *h.window).simulate_active_status_change(true);
  readings_default_answer = k_readings_open_no_checks;
  read(repo.path(), 0s);
  h.settle();
  ASSERT_TRUE(reading(repo.path())->branch);
  ASSERT_TRUE(reading(repo.path())->branch->pull_request);
  EXPECT_EQ(reading(repo.path())->branch->pull_request->number, 7u);
  EXPECT_EQ(reading(repo.path())->quiet, 1);

  readings_answers.emplace_back(base::failure(std::string(engine::github::signed_out_message)));
  read(repo.path(), 0s);
  h.settle();
  EXPECT_EQ(reading(repo.path())->error, std::optional<std::string>(engine::github::signed_out_message));
  EXPECT_EQ(reading(repo.path())->branch->pull_request->number, 7u) << "the last answer stays";
  EXPECT_EQ(reading(repo.path())->quiet, 1) << "a failure counts nothing";

  // An open pull request without checks is read again after a minute even
  // by a caller that takes any age, until four quiet answers in a row.
  std::size_t lists = readings_lists;
  for (int quiet = 2; quiet <= 4; ++quiet) {
    h.cx.advance_clock(61s);
    read(repo.path(), github::k_any_age);
    h.settle();
    EXPECT_EQ(readings_lists, ++lists);
    EXPECT_EQ(reading(repo.path())->quiet, quiet);
    EXPECT_FALSE(reading(repo.path())->error) << "a success clears the failure";
  }
  h.cx.advance_clock(61s);
  read(repo.path(), github::k_any_age);
  h.settle();
  EXPECT_EQ(readings_lists, lists) << "four quiet answers: no longer watched";

  // Running checks are watched again, but only while a window is active.
  readings_answers.emplace_back(std::string(
      R"([{"number":7,"title":"t","url":"u","state":"OPEN","statusCheckRollup":[{"status":"IN_PROGRESS","name":"ci"}]}])"));
  read(repo.path(), 0s);
  h.settle();
  EXPECT_EQ(reading(repo.path())->quiet, 0);
  lists = readings_lists;
  h.cx.advance_clock(61s);
  fendrel::testing::test_window(h.cx, *h.window).simulate_active_status_change(false);
  read(repo.path(), github::k_any_age);
  h.settle();
  EXPECT_EQ(readings_lists, lists) << "no active window";
  fendrel::testing::test_window(h.cx, *h.window).simulate_active_status_change(true);
  readings_default_answer = R"([{"number":7,"title":"t","url":"u","state":"MERGED"}])";
  read(repo.path(), github::k_any_age);
  h.settle();
  EXPECT_EQ(readings_lists, lists + 1);
  h.cx.advance_clock(61s);
  read(repo.path(), github::k_any_age);
  h.settle();
  EXPECT_EQ(readings_lists, lists + 1) << "a merged pull request is not watched";
}

TEST(GitReadingsStatus, TheStateInWordsWithTheChecks) {
  const auto pull = [](PullState state, std::vector<std::string> failing, std::size_t passed, std::size_t running) {
    PullRequest p;
    p.state = state;
    p.failing = std::move(failing);
    p.passed = passed;
    p.running = running;
    return p;
  };
  struct StatusCase {
    PullRequest pull;
    const char* text;
  };
  for (const StatusCase& c : {
           StatusCase{pull(PullState::Merged, {}, 0, 0), "Merged"},
           StatusCase{pull(PullState::Open, {}, 3, 0), "Open. Checks passed"},
           StatusCase{pull(PullState::Draft, {}, 2, 1), "Draft. 1 check running"},
           StatusCase{pull(PullState::Merged, {}, 0, 3), "Merged. 3 checks running"},
           StatusCase{pull(PullState::Closed, {"lint"}, 0, 2), "Closed. Failing: lint"},
           StatusCase{pull(PullState::Open, {"lint", "test"}, 5, 0), "Open. Failing: lint, test"},
       }) {
    EXPECT_EQ(github::status(c.pull), c.text);
  }
}

// The page asks for the reading of its branch when shown and after a push
// makes the branch level with its upstream.
TEST(GitReadingsPage, ThePageAsksForItsBranchWhenShownAndAfterAPush) {
  readings_answers.clear();
  GitRepo remote_repo({.remote = true, .first_commit = true});
  // Read as a GitHub remote, pushed to the local bare one.
  remote_repo.must({"remote", "set-url", "--push", "origin", remote_repo.remote().string()});
  remote_repo.must({"remote", "set-url", "origin", "https://github.com/owner/name.git"});
  remote_repo.must({"update-ref", "refs/remotes/origin/main", "HEAD"});
  remote_repo.must({"branch", "-q", "--set-upstream-to=origin/main"});
  GitHarness page;
  page.open(remote_repo.path());
  page.cx.update([](fendrel::App& app) { github::set_cli(&readings_runner, app); });
  page.show();
  const auto page_reading = [&] {
    return page.cx.update([&](fendrel::App& app) -> std::optional<github::Reading> {
      const github::Reading* found = github::reading(remote_repo.path(), "main", app);
      return found ? std::optional<github::Reading>(*found) : std::nullopt;
    });
  };
  ASSERT_TRUE(page_reading()) << "the first reading asks";
  const fendrel::Instant first = page_reading()->started;

  // A plain reading of the same pushed branch takes what is cached.
  page.cx.advance_clock(5s);
  page.update([](Git& g, fendrel::Window&, testing::Cx& c) { g.refresh(c); });
  page.settle();
  EXPECT_EQ(page_reading()->started, first);

  // A commit and its push: the reading after the push is fresh.
  remote_repo.write("a.txt", "a\n");
  remote_repo.commit_all("Second");
  page.update([](Git& g, fendrel::Window&, testing::Cx& c) { g.refresh(c); });
  page.settle();
  EXPECT_EQ(page_reading()->started, first) << "ahead: not pushed yet";
  page.cx.advance_clock(5s);
  remote_repo.must({"push", "-q", "origin", "main"});
  remote_repo.must({"update-ref", "refs/remotes/origin/main", "HEAD"});
  page.update([](Git& g, fendrel::Window&, testing::Cx& c) { g.refresh(c); });
  page.settle();
  EXPECT_GT(page_reading()->started, first);
}

}  // namespace desktop::git::readings_tests

// The project folder's branch read in the background over real git
// repositories: a folder on a branch, a folder holding several
// repositories, readings that overlap, and a panel closed while one runs;
// and the pull request of the current thread's branch, read by the panel
// itself through a replacement of GitHub's tool, shown in its footer.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "a11y_probe.h"
#include "desktop/ai/ai.h"
#include "desktop/github/readings.h"
#include "panel_fixture.h"
#include "support/git_repo.h"

namespace desktop::ai::branch_refresh_tests {

using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

struct BranchState {
  std::optional<std::string> branch;
  std::uint32_t repositories = 0;
  bool read = false;

  friend bool operator==(const BranchState&, const BranchState&) = default;
};

BranchState branch_state_of(PanelHarness& h) {
  return h.read([](const Ai& ai, const fendrel::App&) {
    return BranchState{ai.project_branch, ai.project_branch_info, ai.project_branch_read};
  });
}

TEST(BranchRefresh, AFolderOnABranchAndAFolderOfRepositories) {
  engine::test::GitRepo repo({.first_commit = true});
  const std::filesystem::path several = repo.scratch("several");
  for (const char* name : {"api", "web"}) {
    std::filesystem::create_directories(several / name);
    repo.must_in(several / name, {"init", "-q"});
  }

  PanelHarness on_branch;
  on_branch.open(repo.path());
  EXPECT_EQ(branch_state_of(on_branch), (BranchState{"main", 0, true}));

  PanelHarness of_repositories;
  of_repositories.open(several);
  EXPECT_EQ(branch_state_of(of_repositories), (BranchState{std::nullopt, 2, true}));

  // After the agent made the folder a repository, the next reading finds
  // its branch and drops the count.
  repo.must_in(several, {"init", "-q"});
  of_repositories.update(
      [&](Ai& ai, fendrel::Window&, Cx& cx) { ai.refresh_project_branch(several, cx); });
  of_repositories.cx.run_until_parked();
  EXPECT_EQ(branch_state_of(of_repositories), (BranchState{"main", 0, true}));
}

TEST(BranchRefresh, AnOlderReadingNeverOverwritesANewerOne) {
  engine::test::GitRepo repo({.first_commit = true});
  repo.must({"switch", "-q", "-c", "newer"});
  PanelHarness h;
  h.open(repo.path());
  ASSERT_EQ(branch_state_of(h).branch, std::optional<std::string>("newer"));

  // Two readings overlap and the older one completes last.
  std::uint64_t older = 0;
  std::uint64_t newer = 0;
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.refresh_project_branch(repo.path(), cx);
    older = ai.branch_readings;
    ai.refresh_project_branch(repo.path(), cx);
    newer = ai.branch_readings;
    ai.store_project_branch(newer, BranchReading{"newer", 0}, cx);
    ai.store_project_branch(older, BranchReading{"main", 0}, cx);
  });
  EXPECT_LT(older, newer);
  EXPECT_EQ(branch_state_of(h).branch, std::optional<std::string>("newer"));
  // The real readings that were started land in either order and agree.
  h.cx.run_until_parked();
  EXPECT_EQ(branch_state_of(h), (BranchState{"newer", 0, true}));

  // A reading that finds what is known redraws nothing.
  h.reset_counts();
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.store_project_branch(ai.branch_readings + 1, BranchReading{"newer", 4}, cx);
  });
  EXPECT_EQ(h.notified, 0u);

  // A reading of none replaces a known branch.
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.store_project_branch(ai.branch_readings + 1, BranchReading{std::nullopt, 3}, cx);
  });
  EXPECT_EQ(branch_state_of(h), (BranchState{std::nullopt, 3, true}));
}

TEST(BranchRefresh, ClosingThePanelWhileAReadingRunsChangesNothing) {
  engine::test::GitRepo repo({.first_commit = true});
  PanelHarness h;
  h.open(repo.path());
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) { ai.refresh_project_branch(repo.path(), cx); });
  h.drop();
  h.cx.run_until_parked();
  EXPECT_FALSE(h.panel.has_value());
}

// The pull requests that the replacement of GitHub's tool was asked for,
// by head branch (fetches run on workers, hence the lock).
std::mutex pull_lock;
std::vector<std::string> pull_heads;

base::Result<std::string> pull_runner(const std::filesystem::path&, std::vector<std::string> arguments,
                                      std::optional<std::string>) {
  std::lock_guard lock(pull_lock);
  if (arguments.at(0) == "repo")
    return std::string("main");
  for (const std::string& argument : arguments)
    if (argument.starts_with("--head="))
      pull_heads.push_back(argument.substr(7));
  return std::string(R"([{"number":7,"title":"t","url":"https://github.com/owner/name/pull/7","state":"OPEN"}])");
}

std::size_t pull_asked() {
  std::lock_guard lock(pull_lock);
  return pull_heads.size();
}

// A checkout on a published branch "topic" of a GitHub repository, and a
// panel over it whose GitHub tool is the replacement.
struct PullPanel {
  PullPanel() {
    {
      std::lock_guard lock(pull_lock);
      pull_heads.clear();
    }
    repo.must({"remote", "add", "origin", "https://github.com/owner/name.git"});
    repo.must({"switch", "-q", "-c", "topic"});
    repo.must({"update-ref", "refs/remotes/origin/topic", "HEAD"});
    h.cx.update([](fendrel::App& app) {
      // The footer's chips are drawn in the program's look.
      testing::program_look(app);
      github::set_cli(&pull_runner, app);
    });
    h.open(repo.path());
  }
  bool chip_shown() {
    testing::A11yProbe probe(h.cx, *h.window);
    return probe.find("PR #7").has_value();
  }

  engine::test::GitRepo repo{engine::test::GitRepo::Options{.first_commit = true}};
  PanelHarness h;
};

TEST(PullRequestReading, SelectingAThreadReadsItsBranchAndTheFooterShowsThePullRequest) {
  PullPanel p;
  ASSERT_EQ(branch_state_of(p.h).branch, std::optional<std::string>("topic"));
  EXPECT_FALSE(p.chip_shown()) << "nothing was read before the branch was known";

  p.h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.select_thread(0, window, cx); });
  p.h.cx.run_until_parked();
  ASSERT_EQ(pull_asked(), 1u);
  EXPECT_EQ(pull_heads.front(), "topic");
  EXPECT_TRUE(p.chip_shown()) << "the cache's change redraws the footer with the chip";

  // Selecting again within half a minute asks nothing; a window that
  // becomes active after longer asks again.
  p.h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.select_thread(0, window, cx); });
  p.h.cx.run_until_parked();
  EXPECT_EQ(pull_asked(), 1u);
  fendrel::testing::test_window(p.h.cx, *p.h.window).simulate_active_status_change(false);
  p.h.cx.advance_clock(std::chrono::seconds(10));
  fendrel::testing::test_window(p.h.cx, *p.h.window).simulate_active_status_change(true);
  p.h.cx.run_until_parked();
  EXPECT_EQ(pull_asked(), 1u) << "a reading ten seconds old is fresh enough";
  fendrel::testing::test_window(p.h.cx, *p.h.window).simulate_active_status_change(false);
  p.h.cx.advance_clock(std::chrono::seconds(25));
  fendrel::testing::test_window(p.h.cx, *p.h.window).simulate_active_status_change(true);
  p.h.cx.run_until_parked();
  EXPECT_EQ(pull_asked(), 2u) << "activation reads a reading older than 30 s again";
}

TEST(PullRequestReading, TheTickerReadsABranchNeverReadAndAWorktreeInTheMakingHasNone) {
  PullPanel p;
  p.h.cx.advance_clock(std::chrono::seconds(1));
  p.h.cx.run_until_parked();
  ASSERT_EQ(pull_asked(), 1u) << "the ticker reads the branch once it is known";
  EXPECT_TRUE(p.chip_shown());
  // Later passes take any reading as fresh.
  p.h.cx.advance_clock(std::chrono::seconds(5));
  p.h.cx.run_until_parked();
  EXPECT_EQ(pull_asked(), 1u);

  // While the thread's worktree is being made, it has no branch to show.
  p.h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].creating_worktree = true; });
  EXPECT_FALSE(p.chip_shown());
}

TEST(PullRequestReading, TheFolderAndBranchAskedAboutForEachKindOfThread) {
  PanelHarness h;
  h.open();
  engine::worktrees::Worktree made{.path = "/w", .cwd = "/w/sub", .repository = "/r", .branch = "tavrolith/a1", .base = "abc"};
  engine::worktrees::Worktree several = made;
  several.base.clear();
  struct Case {
    const char* name;
    std::optional<engine::worktrees::Worktree> worktree;
    bool creating;
    std::optional<std::string> project_branch;
    std::optional<std::pair<std::filesystem::path, std::string>> asked;
  };
  const std::vector<Case> cases = {
      {"worktree with a base", made, false, "main", std::pair<std::filesystem::path, std::string>{"/w/sub", "tavrolith/a1"}},
      {"worktree of several repositories", several, false, "main", std::nullopt},
      {"worktree in the making", made, true, "main", std::nullopt},
      {"project folder on a branch", std::nullopt, false, "main",
       std::pair<std::filesystem::path, std::string>{"/tmp/tavrolith-panel-project", "main"}},
      {"project folder while its worktree is made", std::nullopt, true, "main", std::nullopt},
      {"project folder on no known branch", std::nullopt, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto asked = h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      ai.project_branch = c.project_branch;
      Thread& thread = ai.threads[0];
      thread.worktree = c.worktree;
      thread.creating_worktree = c.creating;
      return ai.github_branch(thread);
    });
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

}  // namespace desktop::ai::branch_refresh_tests

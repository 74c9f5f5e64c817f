// The project folder's branch read in the background over real git
// repositories: a folder on a branch, a folder holding several
// repositories, readings that overlap, and a panel closed while one runs.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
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

}  // namespace desktop::ai::branch_refresh_tests

// The real program under a private X server with a stand-in for GitHub's
// tool first on its PATH: the agent panel reads the pull request of its
// thread's branch by itself, without the source-control page ever shown,
// and its footer shows the pull request's chip once the answer arrives.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "sidebar_window.h"
#include "support/git_repo.h"

namespace desktop {
namespace {

using testing::SidebarShot;

// The columns of the footer's left half that hold anything but the
// footer's background: the branch chip, then the pull request's chip.
int pull_ink_columns(const SidebarShot& shot, const testing::WindowFacts& facts) {
  const int x0 = 260;
  const int x1 = 260 + (facts.width - 340) / 2;
  const int y0 = facts.height - 34;
  const int y1 = facts.height - 6;
  // The background is the luma most of the strip has.
  std::map<int, int> counts;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      ++counts[shot.luma(x, y) / 8];
  int background = 0;
  int most = -1;
  for (const auto& [luma, count] : counts)
    if (count > most) {
      most = count;
      background = luma * 8 + 4;
    }
  int columns = 0;
  for (int x = x0; x < x1; ++x) {
    bool ink = false;
    for (int y = y0; y < y1 && !ink; ++y)
      ink = std::abs(shot.luma(x, y) - background) > 40;
    columns += ink ? 1 : 0;
  }
  return columns;
}

TEST(PullRequestRun, TheFooterShowsTheThreadsPullRequestReadByThePanelItself) {
  testing::TempState state;
  engine::test::GitRepo repo{engine::test::GitRepo::Options{.first_commit = true}};
  repo.must({"remote", "add", "origin", "https://github.com/owner/name.git"});
  repo.must({"switch", "-q", "-c", "topic"});
  repo.must({"update-ref", "refs/remotes/origin/topic", "HEAD"});
  testing::write_agent_tab(state.data(), repo.path());

  // GitHub's tool: it notes what it was asked, and holds the pull request's
  // answer back until the test lets it go.
  const std::filesystem::path bin = state.root() / "bin";
  const std::filesystem::path asked = state.root() / "gh-asked";
  const std::filesystem::path release = state.root() / "gh-release";
  std::filesystem::create_directories(bin);
  testing::write_bytes(bin / "gh", "#!/bin/sh\n"
                                   "printf '%s\\n' \"$*\" >> '" + asked.string() + "'\n"
                                   "case \"$1\" in\n"
                                   "  repo) echo main ;;\n"
                                   "  pr) while [ ! -e '" + release.string() + "' ]; do sleep 0.05; done\n"
                                   "      echo '[{\"number\":7,\"title\":\"t\",\"url\":\"https://github.com/owner/name/pull/7\","
                                   "\"state\":\"OPEN\"}]' ;;\n"
                                   "  *) exit 1 ;;\n"
                                   "esac\n");
  std::filesystem::permissions(bin / "gh", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::map<std::string, std::string> environment = {
      {"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}, {"TZ", "UTC0"}};

  testing::SidebarWindowRun run;
  ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {}, environment));
  const auto pull_asked = [&] {
    const std::string log = testing::read_bytes(asked);
    return log.find("pr list") != std::string::npos && log.find("--head=topic") != std::string::npos;
  };
  ASSERT_TRUE(testing::wait_for(pull_asked, std::chrono::seconds(60)))
      << "the panel asks for the branch's pull request: " << testing::read_bytes(asked);

  // The branch chip stands in the footer before the answer comes.
  int before = 0;
  ASSERT_TRUE(run.until([&](const SidebarShot& shot) {
    before = pull_ink_columns(shot, run.facts());
    return before > 20;
  })) << "the branch chip is drawn";
  testing::write_bytes(release, "");
  EXPECT_TRUE(run.until([&](const SidebarShot& shot) { return pull_ink_columns(shot, run.facts()) > before + 25; }))
      << "the pull request's chip joins the branch chip";
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop

// The entity as the shell meets it, over real repositories: nothing read
// before the page shows, what showing reads, the window watch, a project
// folder of several repositories with the picker, pointing the page at
// another folder, the periodic refresh, the tabs and the column widths.
#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/github/readings.h"
#include "git_fixture.h"
#include "support/git_repo.h"

namespace desktop::git::model_tests {

using testing::GitHarness;
using testing::Cx;
using namespace std::chrono_literals;

// Gives one string per repository in the order the page holds them. A detail line is joined on
// with " | " only when it is set, so "api" means no detail has been read yet and "api | main"
// means one has.
std::vector<std::string> model_repo_names(GitHarness& h) {
  return h.read([](const Git& g, const fendrel::App&) {
    std::vector<std::string> out;
    for (const Repo& r : g.repos)
      out.push_back(r.path.filename().string() + (r.detail ? " | " + std::string(r.detail->view()) : ""));
    return out;
  });
}

// Takes the page through its first showing over one commit and one uncommitted file, with the
// fields checked both before and after, so that a reading started too early by open() would be
// caught.
TEST(GitModel, ANewPageReadsNothingUntilShownAndThenReadsStatusAuthorAndHistory) {
  engine::test::GitRepo repo({.first_commit = true});
  repo.write("b.txt", "b\n");
  GitHarness h;
  h.open(repo.path());
  h.read([](const Git& g, const fendrel::App&) {
    EXPECT_FALSE(g.loaded);
    EXPECT_FALSE(g.status);
    EXPECT_FALSE(g.author);
    EXPECT_TRUE(g.repos.empty());
    EXPECT_TRUE(g.history.commits.empty());
    EXPECT_EQ(g.sidebar_width, 280.0f);
    EXPECT_EQ(g.files_width, 240.0f);
    EXPECT_TRUE(g.sidebar_open);
    EXPECT_EQ(g.subscriptions.size(), 6u) << "four inputs, the key interceptor, the readings observer";
    // Until the folder has been listed, the repository shown is taken to be the folder itself.
    EXPECT_EQ(g.repo, g.folder);
  });

  // Shown with its history tab up: status, author and the first page.
  h.update([](Git& g, fendrel::Window&, Cx&) { g.history_tab = true; });
  // The tab flag was set straight on the field and not through show_tab, so the history checked
  // below is read because of the showing alone.
  h.show();
  h.read([](const Git& g, const fendrel::App&) {
    ASSERT_TRUE(g.status);
    EXPECT_TRUE(g.loaded);
    EXPECT_EQ(g.status->branch, std::optional<std::string>("main"));
    ASSERT_TRUE(g.author);
    EXPECT_EQ(g.author->name, "Test Author");
    ASSERT_EQ(g.history.commits.size(), 1u);
    EXPECT_EQ(g.history.commits[0].subject, "First");
    // One commit is less than a page of two hundred, so the first page is also the last.
    EXPECT_TRUE(g.history.complete);
    EXPECT_EQ(g.selected, std::optional<std::string>("b.txt")) << "the first change is selected";
    ASSERT_TRUE(g.shown);
    EXPECT_TRUE(std::holds_alternative<Shown::Diff>(g.shown->what)) << "and its diff read";
  });
  ASSERT_EQ(h.files_changed().size(), 1u) << "the first reading tells the shell";
  EXPECT_EQ(h.files_changed()[0].branch, std::optional<std::string>("main"));

  // Showing it again changes nothing: no second poll, no second reading.
  h.events.clear();
  // The event log was emptied just before, so anything a second showing emits fails the check that
  // follows.
  h.show();
  EXPECT_TRUE(h.events.empty());
}

// The same switch to active is tried on a hidden page and on a shown one. The test itself never
// advances the clock, so the periodic reading does not account for what is seen.
TEST(GitModel, TheWindowWatchRefreshesOnlyWhileShownAndActive) {
  engine::test::GitRepo repo({.first_commit = true});
  GitHarness h;
  h.open(repo.path());
  // Going inactive first makes the next call a real change to active, whatever state the window
  // opened in.
  h.set_active(false);
  h.set_active(true);
  EXPECT_FALSE(h.page().loaded) << "hidden: activation reads nothing";

  h.show();
  EXPECT_TRUE(h.changed_paths().empty());
  repo.write("new.txt", "x\n");
  h.set_active(false);
  // new.txt is already on disk here, so an empty list shows that the page still holds its earlier
  // status.
  EXPECT_TRUE(h.changed_paths().empty()) << "becoming inactive reads nothing";
  // An operation in flight does not hold the watch back.
  h.update([](Git& g, fendrel::Window&, Cx&) { g.busy = "Committing…"; });
  h.set_active(true);
  EXPECT_EQ(h.changed_paths(), std::vector<std::string>{"new.txt"});
  EXPECT_EQ(h.page().busy, std::optional<std::string_view>("Committing…")) << "a refresh is no operation's end";
}

TEST(GitModel, TheStatusIsReadEveryThreeSecondsOnlyWhileShownActiveAndIdle) {
  engine::test::GitRepo repo({.first_commit = true});
  GitHarness h;
  h.open(repo.path());
  h.set_active(true);
  h.show();

  // One row of the table: `before` changes the page or window, then a new file is written and the
  // clock moved on, and `seen` says whether that file must have reached the status.
  struct Step {
    const char* why;
    std::function<void(GitHarness&)> before;
    bool seen;
  };
  // The rows build on each other and their order matters: the operation set in the second is ended
  // in the third, and the last makes the window active again so that only hiding can explain the
  // missing reading.
  const std::vector<Step> steps = {
      {"shown, active and idle", [](GitHarness&) {}, true},
      {"an operation runs", [](GitHarness& x) { x.update([](Git& g, fendrel::Window&, Cx&) { g.busy = "Pushing…"; }); },
       false},
      {"idle again", [](GitHarness& x) { x.update([](Git& g, fendrel::Window&, Cx&) { g.busy.reset(); }); }, true},
      {"the window is inactive", [](GitHarness& x) { x.set_active(false); }, false},
      {"hidden", [](GitHarness& x) {
         x.set_active(true);
         x.hide();
       },
       false},
  };
  // The first reading of the loop comes three seconds after showing.
  repo.write("first.txt", "x\n");
  // One millisecond short of the interval and then that last millisecond pin it from both sides:
  // nothing at 2999, a reading at 3000.
  h.cx.advance_clock(2999ms);
  h.settle();
  EXPECT_TRUE(h.changed_paths().empty());
  h.cx.advance_clock(1ms);
  h.settle();
  EXPECT_EQ(h.changed_paths(), std::vector<std::string>{"first.txt"});

  int file = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    step.before(h);
    // Each step gets its own name, f0.txt to f4.txt. A file missed in one step may turn up in a
    // later one, as f1.txt can once the page is idle again, so only the step's own file is looked
    // for.
    const std::string name = "f" + std::to_string(file++) + ".txt";
    repo.write(name, "x\n");
    h.cx.advance_clock(3s);
    h.settle();
    const std::vector<std::string> after = h.changed_paths();
    EXPECT_EQ(std::count(after.begin(), after.end(), name) == 1, step.seen);
  }
  EXPECT_FALSE(h.page().poll) << "hiding drops the poll";
}

// Covers a folder that is no repository itself but holds some: listing, the default choice, a
// pick, and whether the pick outlives a visit to another folder.
TEST(GitModel, AFolderOfTwoRepositoriesListsBothAndKeepsThePickedOne) {
  engine::test::GitRepo repo;
  const std::filesystem::path several = repo.scratch("several");
  // Made in the reverse of alphabetical order, so that the sorted list expected below cannot come
  // from the order of creation.
  for (const char* name : {"web", "api"}) {
    std::filesystem::create_directories(several / name);
    repo.must_in(several / name, {"init", "-q"});
  }
  // Only api gets a commit. web stays without one, so its line in the picker has to name a branch
  // that has no commits yet.
  repo.must_in(several / "api", {"commit", "-q", "--allow-empty", "-m", "one"});
  engine::test::GitRepo::write_file(several / "web/a.txt", "a\n");
  // A dot folder with a .git inside must stay out of the list, which is expected to hold just api
  // and web.
  std::filesystem::create_directories(several / ".hidden/.git");

  GitHarness h;
  h.open(several);
  h.show();
  EXPECT_EQ(model_repo_names(h), (std::vector<std::string>{"api", "web"})) << "sorted, no detail lines yet";
  EXPECT_EQ(h.page().repo, several / "api") << "none picked: the first";
  EXPECT_TRUE(h.page().status);

  // The picker lists them with their lines.
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.open_repos(true, w, c); });
  h.settle();
  EXPECT_EQ(model_repo_names(h), (std::vector<std::string>{"api | main", "web | main \u00b7 1 change"}));

  h.update([&](Git& g, fendrel::Window& w, Cx& c) { g.pick_repo(several / "web", w, c); });
  h.settle();
  // The pick is kept as the folder's name, while `repo` holds the full path.
  EXPECT_EQ(h.page().picked, std::optional<std::string>("web"));
  EXPECT_FALSE(h.page().repos_open);
  EXPECT_EQ(h.changed_paths(), std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(h.files_changed().back().branch == std::nullopt) << "a nested repository names no branch";

  // Away and back: the folder is listed again and the picked one shown.
  h.update([&](Git& g, fendrel::Window&, Cx& c) { g.set_dir(repo.path(), c); });
  h.settle();
  // A folder that is itself a repository leaves the list empty.
  EXPECT_TRUE(h.page().repos.empty());
  h.update([&](Git& g, fendrel::Window&, Cx& c) { g.set_dir(several, c); });
  h.settle();
  // Without the remembered pick this would be api, the first in the list, as it was at the start.
  EXPECT_EQ(h.page().repo, several / "web");

  // A folder name that is no plain name picks nothing.
  h.update([&](Git& g, fendrel::Window& w, Cx& c) { g.pick_repo(several / "web/..", w, c); });
  // The last part of "web/.." is "..", which would lead back to the parent folder. web was picked
  // until now, so this also shows that the old pick is cleared and not just left alone.
  EXPECT_FALSE(h.page().picked);
}

// Fills the page with state of several kinds and then checks which of it a change of folder drops:
// everything tied to the old repository goes, while the chosen tab stays.
TEST(GitModel, PointingThePageAtAnotherFolderForgetsWhatItHeld) {
  engine::test::GitRepo repo({.first_commit = true});
  engine::test::GitRepo other({.first_commit = true});
  repo.write("a.txt", "a\n");
  GitHarness h;
  h.open(repo.path());
  h.show();
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    g.show_tab(true, w, c);
    g.unchecked.insert("a.txt");
    g.form = Form::make("main", w, c);
    g.branches.branches_open = true;
    g.failure = "an old note";
  });
  h.settle();
  ASSERT_FALSE(h.page().history.commits.empty());
  const std::uint64_t generation = h.page().generation;

  // The same folder written another way is the same folder.
  h.update([&](Git& g, fendrel::Window&, Cx& c) { g.set_dir(repo.path() / "", c); });
  EXPECT_EQ(h.page().generation, generation);
  EXPECT_TRUE(h.page().form);

  h.update([&](Git& g, fendrel::Window&, Cx& c) { g.set_dir(other.path(), c); });
  // Looked at before settling, so these are the values the switch itself leaves behind, not those
  // of the new repository's readings.
  h.read([&](const Git& g, const fendrel::App&) {
    EXPECT_EQ(g.generation, generation + 1);
    EXPECT_TRUE(g.history.commits.empty());
    EXPECT_FALSE(g.history.loading);
    EXPECT_FALSE(g.form);
    EXPECT_TRUE(g.unchecked.empty());
    EXPECT_FALSE(g.branches.branches_open);
    EXPECT_FALSE(g.failure);
    EXPECT_FALSE(g.status);
  });
  h.settle();
  EXPECT_TRUE(h.page().history_tab);
  // The first repository had a.txt as a change and this one has none, so an old status left in
  // place would show up here.
  EXPECT_TRUE(h.changed_paths().empty()) << "the other repository's status";
}

// The tool's replacement: every repository here has no GitHub remote.
base::Result<std::string> model_no_github(const std::filesystem::path&, std::vector<std::string>, std::optional<std::string>) {
  // The test below still expects the page to become read through with this tool, so a GitHub
  // reading that brings no pull request has to count as answered.
  return base::failure("no GitHub remote");
}

// Read through once every first reading of the repository shown has
// answered, and not a step before, looked at after each step of the work
// in many orders of the background work, so that each reading comes last
// in some: on a branch they include the branch's GitHub reading, on a
// detached head there is none. Another folder is read through anew.
TEST(GitModel, ThePageIsReadThroughOnceEveryFirstReadingHasAnswered) {
  // `lasts` names the readings that must each have been the final one outstanding under some seed.
  struct Case {
    const char* name;
    bool detached;
    std::set<std::string> lasts;
  };
  // The status is in neither set, because the diff shown belongs to a change that the status lists
  // and so cannot be read before it.
  for (const Case& one : {Case{"on a branch", false, {"author", "diff", "GitHub"}},
                          Case{"on a detached head", true, {"author", "diff"}}}) {
    SCOPED_TRACE(one.name);
    engine::test::GitRepo repo({.first_commit = true});
    if (one.detached)
      repo.must({"switch", "-q", "--detach"});
    repo.write("b.txt", "b\n");
    std::set<std::string> lasts;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
      SCOPED_TRACE(seed);
      GitHarness h({.shuffle_seed = seed});
      h.open(repo.path());
      // Replaced before the page is shown, since showing is what starts the GitHub reading.
      h.cx.update([](fendrel::App& app) { github::set_cli(&model_no_github, app); });
      ASSERT_FALSE(h.page().read_through) << "nothing is read before the page shows";
      // The readings still to answer, and whether the page says it is read
      // through.
      const auto looked = [&] {
        // The missing readings and the page's own flag are taken in one read, so both describe the
        // same moment.
        return h.read([](const Git& g, const fendrel::App& app) {
          std::set<std::string> missing;
          if (!g.loaded)
            missing.insert("status");
          if (!g.author)
            missing.insert("author");
          if (!g.shown || !std::holds_alternative<Shown::Diff>(g.shown->what))
            missing.insert("diff");
          const github::Reading* reading =
              g.status && g.status->branch ? github::reading(g.repo, *g.status->branch, app) : nullptr;
          // While the status is unknown the branch is too, so GitHub counts as missing. Once the
          // status names no branch, as on a detached head, there is nothing to wait for.
          if (!g.status || (g.status->branch && !(reading && reading->loaded)))
            missing.insert("GitHub");
          return std::pair{missing, g.read_through};
        });
      };
      // Nothing settles after this call, which leaves the background work for the loop below to
      // run a step at a time.
      h.update([](Git& g, fendrel::Window& w, Cx& c) { g.set_visible(true, w, c); });
      std::set<std::string> before = looked().first;
      while (h.cx.dispatcher()->tick()) {
        const auto [missing, read_through] = looked();
        // Fails both ways: when the page claims to be read through too early, and when it lags
        // behind the last answer.
        ASSERT_EQ(read_through, missing.empty()) << "still missing: " << ::testing::PrintToString(missing);
        // Catches the one step at which the last gap closes. With {"diff"} missing before and
        // nothing missing after, "diff" is recorded; later steps find `before` empty and add
        // nothing.
        if (missing.empty() && !before.empty())
          lasts.insert(before.begin(), before.end());
        before = missing;
      }
      ASSERT_TRUE(looked().second);
      // Asks for "main" in both cases. On the detached head the entry must not exist at all, which
      // shows that no reading was even started.
      const bool asked_github = h.read(
          [&](const Git&, const fendrel::App& app) { return github::reading(repo.path(), "main", app) != nullptr; });
      EXPECT_EQ(asked_github, !one.detached);

      if (seed == 1) {
        // This repository has no changes and hence no diff to show, and the page must still come
        // to be read through.
        engine::test::GitRepo other({.first_commit = true});
        h.update([&](Git& g, fendrel::Window&, Cx& c) { g.set_dir(other.path(), c); });
        EXPECT_FALSE(h.page().read_through) << "another folder is not read yet";
        h.settle();
        EXPECT_TRUE(h.page().read_through) << "its readings have answered";
      }
    }
    // Equality asks for two things: every expected reading came last under at least one seed, and
    // no other reading ever did.
    EXPECT_EQ(lasts, one.lasts) << "the readings that came last in some order";
  }
}

TEST(GitModel, TheHistoryTabReadsAgainOnlyForAnotherHead) {
  engine::test::GitRepo repo({.first_commit = true});
  GitHarness h;
  h.open(repo.path());
  h.show();
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.show_tab(true, w, c); });
  h.settle();
  ASSERT_EQ(h.page().history.commits.size(), 1u);
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    g.show_tab(false, w, c);
    // A marker put in by hand: if it is still there after the tab is left and entered again, no
    // history reading has replaced it.
    g.history.error = "marker";
    g.show_tab(true, w, c);
  });
  h.settle();
  EXPECT_EQ(h.page().history.error, std::optional<std::string>("marker")) << "the same head: nothing read";
  repo.commit_all("Second");
  h.update([](Git& g, fendrel::Window&, Cx& c) { g.refresh(c); });
  h.settle();
  // Two and not three: the new first page replaces the loaded commits instead of being added to
  // them.
  EXPECT_EQ(h.page().history.commits.size(), 2u) << "a new head on the shown tab reads the first page again";
}

TEST(GitModel, DividerDragsKeepTheirLimits) {
  struct DragCase {
    Divider::Which which;
    bool sidebar_open;
    float page_width;
    float pointer;
    float expected;
  };
  // The sidebar takes the pointer's x held within 220 and 480, and a 600 wide page lowers the
  // upper limit so far that 500 gives 220. The file list is measured from 2 past the sidebar's
  // edge: 500 - 300 - 2 = 198, while 98 is raised to 160 and 798 cut to 480. With the sidebar
  // closed, 202 - 2 = 200.
  const std::vector<DragCase> cases = {
      {Divider::Sidebar, true, 1200, 300, 300},   {Divider::Sidebar, true, 1200, 100, 220},
      {Divider::Sidebar, true, 1200, 900, 480},   {Divider::Sidebar, true, 600, 500, 220},
      {Divider::FileList, true, 1200, 500, 198},  {Divider::FileList, true, 1200, 400, 160},
      {Divider::FileList, true, 1200, 1100, 480}, {Divider::FileList, false, 1200, 202, 200},
  };
  GitHarness h;
  h.open("/tmp");
  for (const DragCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.pointer) + " on " + std::to_string(c.page_width));
    h.update([&](Git& g, fendrel::Window&, Cx& cx) {
      // Set anew for each case, because the sidebar cases change it and the file list cases are
      // measured from it.
      g.sidebar_width = 300;
      g.sidebar_open = c.sidebar_open;
      const Divider payload{c.which};
      fendrel::MouseMoveEvent move;
      move.position = {fendrel::px(c.pointer), fendrel::px(10)};
      // The bounds start at zero, so the pointer's x in the window is also its x within the page.
      const fendrel::DragMoveEvent<Divider> event{move, {{}, {fendrel::px(c.page_width), fendrel::px(500)}}, payload};
      g.drag_divider(event, cx);
      EXPECT_EQ(c.which == Divider::Sidebar ? g.sidebar_width : g.files_width, c.expected);
    });
  }
}

}  // namespace desktop::git::model_tests

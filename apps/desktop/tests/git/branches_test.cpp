// The branch menu over real repositories: the filter, its keys through the
// interceptor (only while it is open and holds the focus, only in its
// window), switching, creating and switching, names git refuses, and
// switching while an agent works in the folder.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git_fixture.h"
#include "support/git_repo.h"

namespace desktop::git::branches_tests {

using engine::test::GitRepo;
using testing::Cx;
using testing::GitHarness;

// The list is read by the settle that follows the open, so tests may look at branches.branches as
// soon as this returns. The draw puts the open menu into a frame before any key is sent to it.
void branches_open(GitHarness& h) {
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.open_branches(true, w, c); });
  h.settle();
  h.draw();
}

// Replaces the search text as typing would: the old value is cleared first, so repeated calls do
// not append, and insert then goes through the input's own editing path, which is what moves the
// highlight to the first row.
void branches_search(GitHarness& h, std::string_view text) {
  fendrel::testing::in_window(h.cx, *h.window, [&](fendrel::Window& w, fendrel::App& app) {
    const fendrel::Entity<TextInput> search = h.git->read(app).branches.branch_search;
    search.update(app, [&](TextInput& input, fendrel::Context<TextInput>& icx) {
      input.set_value(std::string_view(), w, icx);
      input.insert(text, w, icx);
    });
  });
  h.settle();
}

TEST(GitBranches, TheFilterKeepsContainingNamesInTheLoadedOrder) {
  GitHarness h;
  h.open("/tmp");
  struct FilterCase {
    const char* search;
    std::vector<std::string> visible;
  };
  // The list is planted in the view, so the order and the non-ASCII name do not depend on what git
  // would report for the folder.
  h.update([](Git& g, fendrel::Window&, Cx&) {
    g.branches.branches = std::vector<std::string>{"main", "fix/login", "hotfix-2", "Straße"};
  });
  // The search is trimmed and compared without case: "FIX" finds "hotfix-2" in its middle, and
  // three spaces count as no filter. Case is matched letter for letter, so "straße" finds
  // "Straße", but "STRASSE" does not, as ß is not expanded to ss.
  for (const FilterCase& c : {FilterCase{"FIX", {"fix/login", "hotfix-2"}},
                              FilterCase{"   ", {"main", "fix/login", "hotfix-2", "Straße"}},
                              FilterCase{" STRASSE ", {}}, FilterCase{"straße", {"Straße"}},
                              FilterCase{"nothing", {}}}) {
    SCOPED_TRACE(c.search);
    branches_search(h, c.search);
    EXPECT_EQ(h.read([](const Git& g, const fendrel::App& app) { return g.visible_branches(app); }), c.visible);
    // This holds for the searches that match nothing too, so a highlight of 0 does not prove that
    // a row exists. Code that uses it as an index must check it against the visible list.
    EXPECT_EQ(h.page().branches.highlight, std::optional<std::size_t>(0)) << "typing highlights the first row";
  }
}

TEST(GitBranches, TheMenuKeysActOnlyWhileItIsOpenFocusedAndInItsWindow) {
  GitRepo repo({.first_commit = true});
  for (const char* name : {"alpha", "beta", "gamma"})
    repo.must({"branch", name});
  GitHarness h;
  h.open(repo.path());
  h.show();

  // Closed: the keys pass.
  h.keys("down");
  EXPECT_FALSE(h.page().branches.highlight);

  branches_open(h);
  ASSERT_TRUE(h.page().branches.branches);
  // The three branches made above and main, which the first commit is on.
  EXPECT_EQ(h.page().branches.branches->size(), 4u);
  // Enter before any key moved the highlight: nothing happens, and the
  // key goes on to the search input.
  int entered = 0;
  const fendrel::Entity<TextInput> search = h.read([](const Git& g, const fendrel::App&) { return g.branches.branch_search; });
  // The callback counts into a local by reference; entered is declared before the subscription and
  // so is destroyed after it.
  fendrel::Subscription watch = h.cx.update([&](fendrel::App& app) {
    return app.subscribe<fendrel_base::input::InputEvent>(
        search, [&](fendrel::Entity<TextInput>, const fendrel_base::input::InputEvent& event, fendrel::App&) {
          entered += event.kind == fendrel_base::input::InputEvent::Kind::EnterPressed;
        });
  });
  h.keys("enter");
  EXPECT_TRUE(h.page().branches.branches_open);
  EXPECT_FALSE(h.page().branches.highlight);
  EXPECT_EQ(entered, 1) << "the search input had the key";

  struct KeyCase {
    const char* keys;
    std::optional<std::size_t> highlight;
  };
  // The cases run on from one another over four rows. The first down goes from no highlight to 0;
  // four more give 1, 2, 3 and stay at 3; up gives 2; three more give 1, 0 and stay at 0. So the
  // ends stop the highlight instead of wrapping it. With shift held, down is not a menu key and 0
  // remains.
  for (const KeyCase& c : {KeyCase{"down", 0}, KeyCase{"down down down down", 3}, KeyCase{"up", 2},
                           KeyCase{"up up up", 0}, KeyCase{"shift-down", 0}}) {
    SCOPED_TRACE(c.keys);
    h.keys(c.keys);
    EXPECT_EQ(h.page().branches.highlight, c.highlight);
  }

  // Another window's keys, or the focus outside the menu: untouched.
  fendrel::AnyWindowHandle other = fendrel::testing::open_view<fendrel::testing::Blank>(
      h.cx, [](fendrel::Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
  // The menu is still open and focused in its own window, so a handler that did not compare
  // windows would move the highlight from 0 to 1 here.
  fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, other), "down");
  h.settle();
  EXPECT_EQ(h.page().branches.highlight, std::optional<std::size_t>(0));
  // The focus goes to the view itself while the menu stays open, which separates the focus rule
  // from the open rule.
  h.update([](Git& g, fendrel::Window& w, Cx&) { w.focus(g.focus); });
  h.draw();
  h.keys("down");
  EXPECT_EQ(h.page().branches.highlight, std::optional<std::size_t>(0));

  // Back in the menu: escape in the new-branch form returns to the list,
  // escape in the list closes the menu.
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    g.branches.branch_search.update(c.app(), [&](TextInput& i, fendrel::Context<TextInput>& icx) { i.focus(w, icx.app()); });
    g.start_branch(w, c);
    // The focus returns to the search after the form has opened, so the next keys arrive from
    // inside the menu and the open form alone decides what they do.
    g.branches.branch_search.update(c.app(), [&](TextInput& i, fendrel::Context<TextInput>& icx) { i.focus(w, icx.app()); });
  });
  h.draw();
  h.keys("down");
  EXPECT_TRUE(h.page().branches.creating_branch) << "no moving in the form";
  h.keys("escape");
  EXPECT_FALSE(h.page().branches.creating_branch);
  EXPECT_TRUE(h.page().branches.branches_open);
  h.keys("escape");
  EXPECT_FALSE(h.page().branches.branches_open);

  // Enter switches to the highlighted branch.
  branches_open(h);
  // Opening must have cleared the highlight that was left at 0: from none, two downs reach row 1,
  // the row read below. From 0 they would reach row 2 and the wrong branch would be compared.
  h.keys("down down");
  const std::string chosen = h.read([](const Git& g, const fendrel::App& app) { return g.visible_branches(app)[1]; });
  h.keys("enter");
  EXPECT_EQ(GitRepo::trimmed(repo.must({"branch", "--show-current"})), chosen);
  EXPECT_FALSE(h.page().branches.branches_open);
  EXPECT_EQ(h.page().status->branch, std::optional<std::string>(chosen));
}

TEST(GitBranches, SwitchingCreatingAndTheirRefusals) {
  GitRepo repo({.first_commit = true});
  repo.must({"branch", "fix/login"});
  GitHarness h;
  h.open(repo.path());
  h.show();
  branches_open(h);
  const auto switch_to = [&](std::string name, bool create) {
    h.update([&](Git& g, fendrel::Window& w, Cx& c) { g.switch_branch(name, create, w, c); });
    h.settle();
  };
  // Asks git itself, so a view that merely believes it has switched does not pass.
  const auto current = [&] { return GitRepo::trimmed(repo.must({"branch", "--show-current"})); };

  struct Refused {
    const char* name;
    bool create;
    bool responding;
    const char* error;
  };
  // Each row meets a different refusal: an agent at work, a name already taken when creating, a
  // space inside the name, and a leading dash, which git would take for an option.
  for (const Refused& r : {Refused{"fix/login", false, true, "Wait for responses in this folder to finish first."},
                           Refused{"fix/login", true, false, "A branch named fix/login already exists."},
                           Refused{"bad name", true, false, "bad name is not a valid branch name."},
                           Refused{"-x", true, false, "-x is not a valid branch name."}}) {
    SCOPED_TRACE(r.name);
    h.update([&](Git& g, fendrel::Window&, Cx&) { g.responding = r.responding; });
    switch_to(r.name, r.create);
    // Cleared after every case, or the later names would be refused for the running agent and not
    // for their own fault.
    h.update([&](Git& g, fendrel::Window&, Cx&) { g.responding = false; });
    EXPECT_EQ(h.page().branches.branch_error, std::optional<std::string>(r.error));
    EXPECT_EQ(current(), "main") << "nothing switched";
    EXPECT_TRUE(h.page().branches.branches_open) << "the menu stays open with its note";
  }

  // The branch already checked out closes the menu and runs nothing.
  switch_to("main", false);
  EXPECT_FALSE(h.page().branches.branches_open);
  // The request is not recorded either, which shows that the call returned before it started a
  // switch.
  EXPECT_FALSE(h.page().branches.requested_branch == std::optional<std::string>("main"));

  // A switch forgets the undo offer and tells the shell the branch.
  h.update([](Git& g, fendrel::Window&, Cx&) { g.last_commit = LastCommit{"h", "s", ""}; });
  branches_open(h);
  // Earlier events are dropped so that front() below is the first one this switch sent.
  h.events.clear();
  switch_to("fix/login", false);
  EXPECT_EQ(current(), "fix/login");
  EXPECT_FALSE(h.page().last_commit);
  EXPECT_FALSE(h.page().branches.branches_open);
  ASSERT_FALSE(h.files_changed().empty());
  EXPECT_EQ(h.files_changed().front().branch, std::optional<std::string>("fix/login"));
  EXPECT_EQ(h.page().branches.requested_branch, std::optional<std::string>("fix/login"));

  // Enter with a search that matches nothing opens the form with it, and
  // enter there creates the branch and switches to it.
  branches_open(h);
  // The spaces around the name test the trimming: the form has to receive "feature/new" without
  // them.
  branches_search(h, "  feature/new  ");
  h.keys("enter");
  EXPECT_TRUE(h.page().branches.creating_branch);
  EXPECT_EQ(h.read([](const Git& g, const fendrel::App& app) {
    return g.branches.branch_name.read(app).text().to_string();
  }),
            "feature/new");
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    g.branches.branch_search.update(c.app(), [&](TextInput& i, fendrel::Context<TextInput>& icx) { i.focus(w, icx.app()); });
  });
  h.draw();
  h.keys("enter");
  EXPECT_EQ(current(), "feature/new");
  EXPECT_FALSE(h.page().branches.branches_open);

  // A switch git refuses keeps the menu open with git's words.
  repo.must({"switch", "-q", "-c", "other"});
  repo.write("README.md", "other\n");
  repo.commit_all("Other");
  repo.must({"switch", "-q", "main"});
  repo.write("README.md", "local\n");
  // The commands above ran behind the view's back, and it would otherwise still take feature/new
  // for the current branch.
  h.update([](Git& g, fendrel::Window&, Cx& c) { g.refresh(c); });
  h.settle();
  branches_open(h);
  switch_to("other", false);
  EXPECT_EQ(current(), "main");
  ASSERT_TRUE(h.page().branches.branch_error);
  // Only the file name is looked for, so the test does not hang on git's exact wording.
  EXPECT_NE(h.page().branches.branch_error->find("README.md"), std::string::npos) << *h.page().branches.branch_error;
  EXPECT_TRUE(h.page().branches.branches_open);
  // A refused switch is reported in the menu's own note, not as the page's failure, and the busy
  // state must be gone so that the user can try again.
  EXPECT_FALSE(h.page().failure);
  EXPECT_FALSE(h.page().busy);
}

}  // namespace desktop::git::branches_tests

// What users throw at the page: very many changes, a very long history, very
// many branches, a huge merge message, a folder that stops being a
// repository while it shows, and no git on PATH. Each keeps the page's
// state consistent and says what the operations say.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/scene/scene.h"
#include "tavrolith_ui/theme/palette.h"
#include "git/git_view_rig.h"
#include "git_fixture.h"
#include "support/environment.h"
#include "support/git_repo.h"
#include "support/temp_folder.h"

namespace desktop::git::bad_input_tests {

using engine::test::GitRepo;
using testing::Cx;
using testing::GitHarness;
using testing::GitViewRig;
using tavrolith_ui::theme::Palette;
using tavrolith_ui::theme::ThemeChoice;

// Asks the page for a new reading and lets its work finish, so that callers can check the outcome
// on the next line.
void bad_refresh(GitHarness& h) {
  h.update([](Git& g, fendrel::Window&, Cx& c) { g.refresh(c); });
  h.settle();
}

// The counts checked below come from this setup: 100 folders of 200 files are 20000 changes, and
// 5000 new branches beside main are 5001.
TEST(GitBadInput, TwentyThousandChangesAndFiveThousandBranches) {
  GitRepo repo({.first_commit = true});
  for (int folder = 0; folder < 100; ++folder) {
    const std::filesystem::path dir = repo / ("d" + std::to_string(folder));
    std::filesystem::create_directories(dir);
    for (int file = 0; file < 200; ++file)
      GitRepo::write_file(dir / ("f" + std::to_string(file)), "x");
  }
  // All the branches go to git as one batch on its standard input, which saves starting 5000
  // processes. Each points at HEAD, so the repository needs its first commit.
  std::string refs;
  for (int i = 0; i < 5000; ++i)
    refs += "create refs/heads/branch-" + std::to_string(i) + " HEAD\n";
  repo.must({"update-ref", "--stdin"}, refs);

  GitHarness h;
  h.open(repo.path());
  h.show();
  h.read([](const Git& g, const fendrel::App& app) {
    // A failed ASSERT leaves only this lambda, not the test; it is here to guard the uses of
    // status below it.
    ASSERT_TRUE(g.status);
    // Each untracked file counts by itself. A listing that folded untracked folders, as git's
    // short default does, would give 100.
    EXPECT_EQ(g.status->changes.size(), 20000u);
    EXPECT_EQ(g.selected, std::optional<std::string>("d0/f0"));
    EXPECT_EQ(g.checked().size(), 20000u);
    EXPECT_FALSE(g.can_commit(app)) << "no summary yet";
  });
  // With everything ticked, toggle_all unticks everything. Erasing one path from unchecked ticks
  // that file again, which leaves 20000 - 1 = 19999 unticked for the check after the refresh.
  h.update([](Git& g, fendrel::Window&, Cx& c) {
    g.toggle_all(c);
    EXPECT_TRUE(g.checked().empty());
    g.unchecked.erase("d99/f199");
  });
  bad_refresh(h);
  EXPECT_EQ(h.page().unchecked.size(), 19999u) << "the ticks survive a reading";
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.move_selection(true, w, c); });
  EXPECT_EQ(h.page().selected, std::optional<std::string>("d0/f1"));

  // The listing keeps what fits its output cap, whole names only, and the
  // search runs over what it kept.
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.open_branches(true, w, c); });
  // The branches are read after the menu opens, so the list is checked only once that work has
  // settled.
  h.settle();
  h.read([](const Git& g, const fendrel::App&) {
    ASSERT_TRUE(g.branches.branches);
    // How many names fit the cap isn't fixed here, so the bounds are loose: more than 1000, and at
    // most the 5001 that exist.
    EXPECT_GT(g.branches.branches->size(), 1000u);
    EXPECT_LE(g.branches.branches->size(), 5001u);
    for (const std::string& name : *g.branches.branches)
      EXPECT_TRUE(name == "main" || name.starts_with("branch-")) << name;
    // Keeping only part of a long listing is an ordinary result, so no error may be set.
    EXPECT_FALSE(g.branches.branch_error);
  });
  // The text is typed into the search field inside its window, since insert needs one. Capitals
  // are used on purpose of the check: they must find the lower-case names.
  fendrel::testing::in_window(h.cx, *h.window, [&](fendrel::Window& w, fendrel::App& app) {
    h.git->read(app).branches.branch_search.update(app, [&](TextInput& input, fendrel::Context<TextInput>& icx) {
      input.insert("BRANCH-100", w, icx);
    });
  });
  const std::vector<std::string> found =
      h.read([](const Git& g, const fendrel::App& app) { return g.visible_branches(app); });
  // The loop below passes on an empty list, so this line is what proves that something was found.
  // At most eleven names fit: branch-100 and branch-1000 to branch-1009.
  EXPECT_FALSE(found.empty());
  for (const std::string& name : found)
    EXPECT_TRUE(name.starts_with("branch-100")) << name;
}

// Builds the history as one fast-import stream, so a single git process makes all 100000 commits.
TEST(GitBadInput, AHundredThousandCommitsAreReadAPageAtATime) {
  GitRepo repo;
  std::string stream;
  for (int i = 1; i <= 100000; ++i) {
    const std::string message = "Commit " + std::to_string(i);
    // Each commit is one second later than the one before, which settles the newest-first order.
    // With no parent named, fast-import continues from the branch's tip. The data line gives the
    // message's length in bytes: "Commit 1" is sent as 8.
    stream += "commit refs/heads/main\ncommitter T <t@example.com> " + std::to_string(1700000000 + i) +
              " +0000\ndata " + std::to_string(message.size()) + "\n" + message + "\n";
    // Only the first commit writes a file, the digit and a line feed being its 2 bytes; the later
    // ones keep the same tree.
    if (i == 1)
      stream += "M 100644 inline n.txt\ndata 2\n1\n";
    stream += "\n";
  }
  repo.must({"fast-import", "--quiet"}, stream);
  // fast-import moves the branch but leaves the index and the work tree alone. Without the reset,
  // n.txt would show as a deleted file.
  repo.must({"reset", "-q", "--hard", "main"});
  GitHarness h;
  h.open(repo.path());
  h.show();
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.show_tab(true, w, c); });
  h.settle();
  // The first page has settled before more is asked for, so this load continues after it.
  h.update([](Git& g, fendrel::Window&, Cx& c) { g.load_history(false, c); });
  h.settle();
  h.read([](const Git& g, const fendrel::App&) {
    // 400 commits counted down from 100000 end at 100000 - 399 = 99601. The last subject therefore
    // shows that the pages join without a gap or a repeat.
    ASSERT_EQ(g.history.commits.size(), 400u);
    EXPECT_FALSE(g.history.complete);
    EXPECT_EQ(g.history.commits.front().subject, "Commit 100000");
    EXPECT_EQ(g.history.commits.back().subject, "Commit 99601");
  });
}

// Covers both sides of the size limit. The body is 16667 lines of 60 bytes, 1000020 in all, which
// stays under a mebibyte (1048576) with its subject; the second message holds the body twice and
// passes it.
TEST(GitBadInput, AMegabyteMergeMessageAndOneTooLargeToBeOne) {
  GitRepo repo({.first_commit = true});
  testing::start_merge(repo);
  std::string body;
  while (body.size() < 1000000)
    body += "A long line of the merge's description that repeats itself.\n";
  // Written after the merge has started, because git writes its own MERGE_MSG then. The blank line
  // divides the summary from the description.
  GitRepo::write_file(repo / ".git/MERGE_MSG", "Merge the big one\n\n" + body);

  GitHarness h;
  h.open(repo.path());
  h.show();
  EXPECT_EQ(h.summary_text(), "Merge the big one");
  EXPECT_EQ(h.description_text().size(), body.size() - 1) << "trimmed of its last line feed";
  ASSERT_TRUE(h.read([](const Git& g, const fendrel::App& app) { return g.can_commit(app); }));
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.commit(w, c); });
  h.settle();
  EXPECT_FALSE(h.page().failure);
  EXPECT_EQ(GitRepo::trimmed(repo.must({"log", "-1", "--format=%s"})), "Merge the big one");
  // The bound is a little below the body's size, so it catches a cut message without depending on
  // line feeds at the end.
  EXPECT_GT(repo.must({"log", "-1", "--format=%b"}).size(), 990000u);

  // Past a mebibyte it is no merge message: nothing is filled, and a typed
  // summary still finishes the merge.
  repo.must({"switch", "-q", "-c", "topic2", "HEAD~1"});
  // The branch starts at HEAD~1, main as it was before the first merge, so the two sides have
  // diverged and this is a real second merge.
  repo.write("t2.txt", "t\n");
  repo.commit_all("Topic 2");
  repo.must({"switch", "-q", "main"});
  repo.must({"merge", "-q", "--no-ff", "--no-commit", "topic2"});
  GitRepo::write_file(repo / ".git/MERGE_MSG", "Merge the bigger one\n\n" + body + body);
  h.update([](Git& g, fendrel::Window&, Cx& c) { g.refresh(c); });
  h.settle();
  EXPECT_EQ(h.summary_text(), "");
  // The merge is still recognised although its message was refused, so the two don't depend on
  // each other.
  EXPECT_EQ(h.page().status->operation, std::optional<engine::git::Operation>(engine::git::Operation::Merge));
  h.type_summary("Merge topic 2");
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.commit(w, c); });
  h.settle();
  EXPECT_FALSE(h.page().failure);
  EXPECT_EQ(GitRepo::trimmed(repo.must({"log", "-1", "--format=%s"})), "Merge topic 2");
}

// Runs one page through two different losses, git itself and then the repository, and back again
// after each. A missing git is reported as an error; a missing repository is only an absence.
TEST(GitBadInput, AFolderThatStopsBeingARepositoryAndGitMissingFromPath) {
  GitRepo repo({.first_commit = true});
  repo.write("a.txt", "a\n");
  GitHarness h;
  h.open(repo.path());
  h.show();
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    // Unticked on purpose: if the failed reading kept this entry, the count of ticked files after
    // recovery would be 0, not 1.
    g.unchecked.insert("a.txt");
    g.show_tab(true, w, c);
  });
  h.settle();
  ASSERT_TRUE(h.page().status);

  // No git: the operations' own words, and nothing left that depends on
  // the status.
  {
    // The folder holds no programs, so a PATH naming only it hides git. The change lasts for this
    // block, and the refresh after it finds git again.
    engine::test::TempFolder empty;
    engine::test::ScopedEnvironment path;
    path.set("PATH", empty.path().string());
    bad_refresh(h);
    h.read([](const Git& g, const fendrel::App& app) {
      EXPECT_EQ(g.status_error, std::optional<std::string>("Git was not found. Install Git and make sure it is on PATH."));
      EXPECT_FALSE(g.status);
      EXPECT_TRUE(g.unchecked.empty()) << "a failed reading forgets the ticks";
      EXPECT_FALSE(g.selected);
      EXPECT_FALSE(g.shown);
      EXPECT_FALSE(g.sync_state());
      EXPECT_FALSE(g.can_commit(app));
    });
    // These are called directly, without going through buttons that might be disabled, so each
    // must itself do nothing when there is no status.
    h.update([](Git& g, fendrel::Window& w, Cx& c) {
      g.sync(w, c);
      g.commit(w, c);
      g.load_history(true, c);
      EXPECT_FALSE(g.busy) << "nothing runs without a status";
    });
  }
  bad_refresh(h);
  EXPECT_FALSE(h.page().status_error) << "the next good reading clears the failure";
  EXPECT_EQ(h.page().checked().size(), 1u) << "every change ticked again";

  // The repository goes away under the page: no status, and no message.
  std::filesystem::rename(repo / ".git", repo.scratch("moved.git"));
  bad_refresh(h);
  h.read([](const Git& g, const fendrel::App&) {
    EXPECT_TRUE(g.loaded);
    EXPECT_FALSE(g.status);
    EXPECT_FALSE(g.status_error);
    EXPECT_FALSE(g.selected);
    EXPECT_FALSE(g.failure);
  });
  // Moving the folder back is enough: the page was never reopened, and a refresh alone brings back
  // the status and the selection.
  std::filesystem::rename(repo.scratch("moved.git"), repo / ".git");
  bad_refresh(h);
  EXPECT_TRUE(h.page().status);
  EXPECT_EQ(h.page().selected, std::optional<std::string>("a.txt"));
}

// The glyphs of the sidebar's muted text (its title and its note) in the
// last frame.
std::size_t sidebar_glyphs(GitViewRig& h) {
  // Asks for a redraw first, so the scene read below shows the page's present state.
  h.update([](Git&, fendrel::Window& w, Cx&) { w.refresh(); });
  h.frame();
  const fendrel::Hsla muted = Palette::for_theme(ThemeChoice::Tavrolith, false).on_outer().muted;
  const fendrel::Scene* scene = h.test_window().last_drawn_scene();
  if (scene == nullptr)
    return 0;
  std::size_t count = 0;
  // Text can reach the scene as either kind of sprite, so both are counted. A glyph belongs to the
  // sidebar when it has the muted colour and starts left of the sidebar's width.
  for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
    count += sprite.color == muted && sprite.bounds.origin.x.value() < h.page().sidebar_width;
  for (const fendrel::SubpixelSprite& sprite : scene->subpixel_sprites())
    count += sprite.color == muted && sprite.bounds.origin.x.value() < h.page().sidebar_width;
  return count;
}

// What the page finds in a folder without a work tree, and the note its
// sidebar draws: a bare repository says what it is, every other such
// folder is not in a repository as far as the sidebar goes.
TEST(GitBadInput, ABareRepositoryAndABrokenGitFileSayWhatWasFound) {
  GitRepo repo({.remote = true, .first_commit = true});
  struct Case {
    std::filesystem::path folder;
    std::optional<std::string> text;
  };
  std::filesystem::create_directories(repo.scratch("linked"));
  // The form git uses for a linked work tree, a file naming its git folder, but here the target
  // was never created.
  GitRepo::write_file(repo.scratch("linked") / ".git", "gitdir: ../gone/worktrees/linked\n");
  std::filesystem::create_directories(repo.scratch("plain"));
  std::vector<std::size_t> glyphs;
  // The order is fixed: the checks after the loop use these positions, with the plain folder last
  // at index 3 as the one the others are measured against.
  for (const Case& c : {
           Case{repo.remote(), "This folder is a bare Git repository: it has no working files to show."},
           Case{repo.scratch("linked"), "This folder's .git file points to ../gone/worktrees/linked, which does not exist."},
           Case{repo / ".git", "This folder is inside a repository's .git folder, which holds git's own records, not "
                               "working files."},
           Case{repo.scratch("plain"), std::nullopt},
       }) {
    SCOPED_TRACE(c.folder.string());
    GitViewRig h;
    h.start(c.folder);
    h.read([&](const Git& g, const fendrel::App&) {
      EXPECT_TRUE(g.loaded);
      EXPECT_FALSE(g.status);
      EXPECT_FALSE(g.status_error);
      ASSERT_EQ(g.absence.has_value(), c.text.has_value());
      if (c.text) {
        EXPECT_EQ(absence_text(*g.absence), *c.text);
      }
    });
    // The glyphs drawn in the sidebar's column: its title and the note.
    glyphs.push_back(sidebar_glyphs(h));
  }
  ASSERT_EQ(glyphs.size(), 4u);
  // The title has 14 characters, so more than 14 glyphs means that a note is drawn as well.
  EXPECT_GT(glyphs[3], std::string("Source control").size()) << "a title and a note";
  EXPECT_NE(glyphs[0], glyphs[3]) << "the bare repository's own sentence";
  // Counts stand in for the wording here. The page knows a more exact reason for this folder,
  // checked above through absence_text, yet its sidebar draws as many glyphs as for the plain one.
  EXPECT_EQ(glyphs[1], glyphs[3]) << "a .git file pointing nowhere: the plain folder's note";
  EXPECT_EQ(glyphs[2], glyphs[3]) << "inside a .git folder: the plain folder's note";
}

}  // namespace desktop::git::bad_input_tests

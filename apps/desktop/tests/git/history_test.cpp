// The history read a page at a time over a repository of 450 commits, a
// commit's files and a file's diff, late results dropped, and the diffs of
// the changes tab with their widest line.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git_fixture.h"
#include "support/git_repo.h"

namespace desktop::git::history_tests {

using engine::test::GitRepo;
using testing::Cx;
using testing::GitHarness;

// `count` commits on main, each changing "n.txt" to its number, made in one
// go by git's importer; the work tree is left at the last.
void history_import(const GitRepo& repo, std::size_t count) {
  std::string stream;
  for (std::size_t i = 1; i <= count; ++i) {
    const std::string number = std::to_string(i);
    const std::string message = "Commit " + number;
    stream += "commit refs/heads/main\n";
    stream += "committer Test Committer <committer@example.com> " + std::to_string(1700000000 + i) + " +0000\n";
    stream += "data " + std::to_string(message.size()) + "\n" + message + "\n";
    if (i == 1)
      stream += "M 100644 inline other.txt\ndata 6\nother\n";
    stream += "M 100644 inline n.txt\ndata " + std::to_string(number.size() + 1) + "\n" + number + "\n\n";
  }
  repo.must({"fast-import", "--quiet"}, stream);
  repo.must({"reset", "-q", "--hard", "main"});
}

std::vector<std::string> history_subjects(GitHarness& h) {
  return h.read([](const Git& g, const fendrel::App&) {
    std::vector<std::string> out;
    for (const Commit& c : g.history.commits)
      out.push_back(c.subject);
    return out;
  });
}

TEST(GitHistory, PagesOfTwoHundredUntilAShortPage) {
  GitRepo repo;
  history_import(repo, 450);
  GitHarness h;
  h.open(repo.path());
  h.show();
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.show_tab(true, w, c); });
  h.settle();

  struct Page {
    std::size_t loaded;
    bool complete;
  };
  for (const Page& page : {Page{200, false}, Page{400, false}, Page{450, true}, Page{450, true}}) {
    SCOPED_TRACE(page.loaded);
    h.read([&](const Git& g, const fendrel::App&) {
      EXPECT_EQ(g.history.commits.size(), page.loaded);
      EXPECT_EQ(g.history.complete, page.complete);
      EXPECT_FALSE(g.history.loading);
    });
    h.update([](Git& g, fendrel::Window&, Cx& c) {
      g.load_history(false, c);
      EXPECT_EQ(g.history.loading, !g.history.complete) << "a complete history reads nothing more";
      // While a page loads, another request, even a reset, is dropped.
      if (g.history.loading)
        g.load_history(true, c);
    });
    h.settle();
  }
  const std::vector<std::string> subjects = history_subjects(h);
  EXPECT_EQ(subjects.front(), "Commit 450");
  EXPECT_EQ(subjects[200], "Commit 250") << "pages follow each other";
  EXPECT_EQ(subjects.back(), "Commit 1");
  EXPECT_EQ(h.page().history.selected, std::optional<std::string>(repo.head()));
}

TEST(GitHistory, ACommitListsItsFilesAndAFileShowsItsDiffAndLateResultsAreDropped) {
  GitRepo repo;
  history_import(repo, 3);
  GitHarness h;
  h.open(repo.path());
  h.show();
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.show_tab(true, w, c); });
  h.settle();
  const std::vector<Commit> commits = h.read([](const Git& g, const fendrel::App&) { return g.history.commits; });
  ASSERT_EQ(commits.size(), 3u);

  // The newest is selected, with its one file and that file's diff.
  h.read([](const Git& g, const fendrel::App&) {
    ASSERT_TRUE(g.history.files && *g.history.files);
    ASSERT_EQ((*g.history.files)->size(), 1u);
    EXPECT_EQ(g.history.file, std::optional<std::string>("n.txt"));
    ASSERT_TRUE(g.history.shown);
    const auto* diff = std::get_if<Shown::Diff>(&g.history.shown->what);
    ASSERT_TRUE(diff);
    const auto& lines = std::get<engine::git::Diff::Lines>(diff->diff.form).lines;
    EXPECT_EQ(lines.back().text, "3");
  });

  // The root commit's files arrive after another was chosen: dropped.
  h.update([&](Git& g, fendrel::Window&, Cx& c) {
    g.select_commit(commits[2].hash, c);
    g.select_commit(commits[1].hash, c);
    EXPECT_FALSE(g.history.files) << "the files load";
  });
  h.settle();
  h.read([&](const Git& g, const fendrel::App&) {
    EXPECT_EQ(g.history.selected, std::optional<std::string>(commits[1].hash));
    ASSERT_TRUE(g.history.files && *g.history.files);
    EXPECT_EQ((*g.history.files)->size(), 1u) << "not the root commit's two files";
  });

  // A file's diff that lands after the selection moved to another commit.
  h.update([&](Git& g, fendrel::Window&, Cx& c) {
    g.select_commit_file("n.txt", c);
    g.select_commit(commits[2].hash, c);
  });
  h.settle();
  h.read([&](const Git& g, const fendrel::App&) {
    EXPECT_EQ(g.history.selected, std::optional<std::string>(commits[2].hash));
    ASSERT_EQ((*g.history.files)->size(), 2u);
    EXPECT_EQ(g.history.file, std::optional<std::string>("n.txt"));
    const auto& lines =
        std::get<engine::git::Diff::Lines>(std::get<Shown::Diff>(g.history.shown->what).diff.form).lines;
    EXPECT_EQ(lines.back().text, "1") << "the root commit's own diff";
  });

  // A path the commit did not change selects nothing.
  h.update([](Git& g, fendrel::Window&, Cx& c) { g.select_commit_file("missing.txt", c); });
  EXPECT_EQ(h.page().history.file, std::optional<std::string>("n.txt"));
  // The selected commit again reads nothing.
  h.update([&](Git& g, fendrel::Window&, Cx& c) {
    g.select_commit(commits[2].hash, c);
    EXPECT_TRUE(g.history.files);
  });

  // Up and down move through the history, not past its ends.
  for (const auto& [down, expected] : std::vector<std::pair<bool, std::size_t>>{{true, 2}, {false, 1}, {false, 0},
                                                                                {false, 0}}) {
    h.update([&, down = down](Git& g, fendrel::Window& w, Cx& c) { g.move_selection(down, w, c); });
    h.settle();
    EXPECT_EQ(h.page().history.selected, std::optional<std::string>(commits[expected].hash));
  }
}

TEST(GitHistory, ChangeDiffsDropLateResultsAndKeepAnEqualDiffUntouched) {
  GitRepo repo({.first_commit = true});
  repo.write("a.txt", "short\n\t\t\tlong line\nlonger!\n");
  repo.write("b.txt", "b\n");
  GitHarness h;
  h.open(repo.path());
  h.show();
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    g.select_change("b.txt", w, c);
    g.select_change("a.txt", w, c);
  });
  h.settle();
  h.read([](const Git& g, const fendrel::App&) {
    ASSERT_TRUE(g.shown);
    const auto& diff = std::get<Shown::Diff>(g.shown->what);
    const auto& lines = std::get<engine::git::Diff::Lines>(diff.diff.form).lines;
    ASSERT_EQ(lines.size(), 4u) << "a's diff, not b's";
    EXPECT_EQ(diff.widest, 2u) << "a tab counts four: the tab line is the widest";
  });
  // Reading the same diff again redraws nothing.
  const std::size_t before = h.notified;
  h.update([](Git& g, fendrel::Window&, Cx& c) { g.load_diff(c); });
  h.settle();
  EXPECT_EQ(h.notified, before);
  // A path that is not among the changes reads nothing.
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.select_change("gone.txt", w, c); });
  h.settle();
  EXPECT_FALSE(h.page().shown);

  struct Widest {
    std::vector<std::string> lines;
    std::size_t widest;
  };
  for (const Widest& w : {Widest{{}, 0}, Widest{{"ab", "cd"}, 1}, Widest{{"\t", "abc"}, 0},
                          Widest{{"\u00e9\u00e9\u00e9", "abcd", "xy"}, 1}}) {
    engine::git::Diff::Lines lines;
    for (const std::string& text : w.lines)
      lines.lines.push_back(engine::git::DiffLine{engine::git::LineKind::Added, std::nullopt, 1, text});
    EXPECT_EQ(Shown::widest_line(engine::git::Diff{lines}), w.widest);
  }
  EXPECT_EQ(Shown::widest_line(engine::git::Diff{engine::git::Diff::Binary{}}), 0u);
}

}  // namespace desktop::git::history_tests

// Committing the ticked files, a merge in progress, the undo of the commit
// made here and when its offer goes, and discarding a file after the
// question, over real repositories.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git_fixture.h"
#include "support/git_repo.h"

namespace desktop::git::commit_tests {

using engine::test::GitRepo;
using testing::Cx;
using testing::GitHarness;

// Settling runs the window's executor until nothing is left to do, so the reading the refresh
// starts has landed before the next check. Tests call this after changing the repository behind
// the page.
void commit_refresh(GitHarness& h) {
  h.update([](Git& g, fendrel::Window&, Cx& c) { g.refresh(c); });
  h.settle();
}

// Calls the page's commit directly and not through the button, so a test can also press while
// can_commit is false and see that commit itself refuses.
void commit_press(GitHarness& h) {
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.commit(w, c); });
  h.settle();
}

TEST(GitCommit, TheTickedFilesAreCommittedWithTheMessageOfTheInputs) {
  GitRepo repo({.first_commit = true});
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    repo.write(name, "new\n");
  // With c.txt already in the index, a commit that simply took the index would include it. The
  // file list checked below shows that the ticks decide.
  repo.must({"add", "c.txt"});  // staged outside the page, but left unticked
  GitHarness h;
  h.open(repo.path());
  h.show();
  // The set holds the paths left out, so a.txt and b.txt count as ticked without an entry.
  h.update([](Git& g, fendrel::Window&, Cx&) { g.unchecked.insert("c.txt"); });

  // What keeps the button off.
  struct Refusal {
    const char* summary;
    const char* why;
  };
  // The second summary is not an empty string, so a check on length alone would let it through.
  for (const Refusal& r : {Refusal{"", "an empty summary"}, Refusal{"  \t ", "a summary of spaces"}}) {
    SCOPED_TRACE(r.why);
    h.type_summary(r.summary);
    EXPECT_FALSE(h.read([](const Git& g, const fendrel::App& app) { return g.can_commit(app); }));
    // Pressed although can_commit is false: the page must not become busy, and the count must stay
    // at the one commit the repository began with.
    commit_press(h);
    EXPECT_FALSE(h.page().busy);
    EXPECT_EQ(GitRepo::trimmed(repo.must({"rev-list", "--count", "HEAD"})), "1");
  }

  // The summary loses the spaces at both ends, while the description loses only those at its end:
  // "  indented line  \n\n" is stored as "  indented line".
  h.type_summary("  Add a and b  ", "  indented line  \n\n");
  ASSERT_TRUE(h.read([](const Git& g, const fendrel::App& app) { return g.can_commit(app); }));
  commit_press(h);
  EXPECT_EQ(GitRepo::trimmed(repo.must({"log", "-1", "--format=%s"})), "Add a and b");
  // The first newline at the end belongs to the message and the second is added by git log after
  // the entry.
  EXPECT_EQ(repo.must({"log", "-1", "--format=%B"}), "Add a and b\n\n  indented line\n\n")
      << "the description keeps its indentation";
  EXPECT_EQ(repo.must({"show", "--name-only", "--format=", "HEAD"}), "a.txt\nb.txt\n");
  EXPECT_EQ(h.changed_paths(), std::vector<std::string>{"c.txt"}) << "the unticked file stays changed";
  h.read([&](const Git& g, const fendrel::App&) {
    ASSERT_TRUE(g.last_commit);
    EXPECT_EQ(g.last_commit->hash, repo.head());
    EXPECT_EQ(g.last_commit->summary, "Add a and b");
    EXPECT_EQ(g.last_commit->description, "  indented line");
    EXPECT_FALSE(g.busy);
    EXPECT_EQ(g.selected, std::optional<std::string>("c.txt")) << "the selection moves to what is left";
  });
  // A commit that succeeds empties both inputs, so the same message is not left for the next one.
  EXPECT_EQ(h.summary_text(), "");
  EXPECT_EQ(h.description_text(), "");

  // A description of white space only commits the summary alone.
  h.update([](Git& g, fendrel::Window&, Cx&) { g.unchecked.clear(); });
  h.type_summary("Add c", " \n \n");
  commit_press(h);
  EXPECT_EQ(repo.must({"log", "-1", "--format=%B"}), "Add c\n\n");
  EXPECT_EQ(h.page().last_commit->description, "");
}

TEST(GitCommit, TheUndoIsOfferedUntilTheHeadMovesOrTheBranchIsPushed) {
  GitRepo repo({.remote = true, .first_commit = true});
  // Setting the upstream lets a later commit count as ahead of it, and lets the bare push further
  // down work without naming a remote or branch.
  repo.must({"push", "-q", "-u", "origin", "main"});
  GitHarness h;
  h.open(repo.path());
  h.show();
  // The refresh has to come before the press, because the file is written behind the page and must
  // be among its changes to be committed.
  const auto commit_file = [&](const char* name, const char* summary) {
    repo.write(name, "x\n");
    commit_refresh(h);
    h.type_summary(summary, "body");
    commit_press(h);
  };

  commit_file("a.txt", "One");
  ASSERT_TRUE(h.page().last_commit) << "ahead of the upstream: offered";
  commit_refresh(h);
  ASSERT_TRUE(h.page().last_commit) << "a reading of the same head keeps it";

  // Undo: the changes and the message come back.
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.undo_commit(w, c); });
  h.settle();
  EXPECT_FALSE(h.page().last_commit);
  EXPECT_EQ(h.summary_text(), "One");
  EXPECT_EQ(h.description_text(), "body");
  EXPECT_EQ(h.changed_paths(), std::vector<std::string>{"a.txt"});
  // Back to the one starting commit: undo takes the commit out of the history, while its file
  // stays in the working tree as a change.
  EXPECT_EQ(GitRepo::trimmed(repo.must({"rev-list", "--count", "HEAD"})), "1");

  struct Going {
    const char* why;
    std::vector<std::vector<std::string>> git;
  };
  // The two ways an offer ends: an extra commit gives a different head, while a push leaves the
  // head alone but brings the upstream level with it.
  for (const Going& going : {Going{"the head moved", {{"commit", "-q", "--allow-empty", "-m", "terminal"}}},
                             Going{"the branch was pushed", {{"push", "-q"}}}}) {
    SCOPED_TRACE(going.why);
    h.type_summary("");
    // The name comes from the case, so each round writes a new file. Writing "x\n" again to a file
    // already committed would leave nothing to commit.
    commit_file((std::string(going.why) + ".txt").c_str(), "Two");
    ASSERT_TRUE(h.page().last_commit);
    for (const auto& args : going.git)
      repo.must(args);
    // The page learns of the git command through this reading, which is what drops the offer.
    commit_refresh(h);
    EXPECT_FALSE(h.page().last_commit);
  }

  // The undo of a head that moved since fails with the operation's words.
  commit_file("c.txt", "Three");
  // No refresh follows, so the page still holds its offer when undo is called. Undo must therefore
  // compare the head itself, or it would take back the wrong commit.
  repo.must({"commit", "-q", "--allow-empty", "-m", "behind the page's back"});
  h.update([](Git& g, fendrel::Window& w, Cx& c) { g.undo_commit(w, c); });
  h.settle();
  EXPECT_EQ(h.page().failure, std::optional<std::string>("The last commit changed since it was made here."));
  EXPECT_FALSE(h.page().last_commit) << "the reading after it drops the offer";
}

TEST(GitCommit, AMergeInProgressFillsTheMessageOnceAndCommitsAsAMerge) {
  GitRepo repo({.first_commit = true});
  testing::start_merge(repo);
  // Replaces the message git prepared. Its first line becomes the summary; the rest loses the
  // comment line and the spaces around it, unlike a typed description, which keeps its
  // indentation.
  GitRepo::write_file(repo / ".git/MERGE_MSG", "Merge branch 'topic'\n\n  Why it was merged  \n# a comment\n");

  GitHarness h;
  h.open(repo.path());
  h.show();
  EXPECT_EQ(h.summary_text(), "Merge branch 'topic'");
  EXPECT_EQ(h.description_text(), "Why it was merged");
  EXPECT_TRUE(h.page().merge_filled);

  // Emptied by the user, it is not filled again during the same merge.
  h.type_summary("");
  // merge_filled is still set from the first reading, which is how the refresh tells an input the
  // user emptied from one not yet filled.
  commit_refresh(h);
  EXPECT_EQ(h.summary_text(), "");

  // Nothing ticked still commits the merge, all of it.
  h.update([](Git& g, fendrel::Window&, Cx& c) { g.toggle_all(c); });
  // Everything was ticked, so toggling unticks it all.
  ASSERT_TRUE(h.page().checked().empty());
  h.type_summary("Merge topic");
  ASSERT_TRUE(h.read([](const Git& g, const fendrel::App& app) { return g.can_commit(app); }));
  commit_press(h);
  EXPECT_EQ(GitRepo::trimmed(repo.must({"log", "-1", "--format=%s"})), "Merge topic");
  // The line lists the commit and then its parents, separated by spaces: three hashes of 40 digits
  // and two spaces make 122 characters. A commit with one parent would give 81.
  EXPECT_EQ(GitRepo::trimmed(repo.must({"rev-list", "--parents", "-n", "1", "HEAD"})).size(), 3 * 40 + 2)
      << "the head and two parents";
  EXPECT_FALSE(h.page().last_commit) << "no undo for a merge";
  // Cleared once the merge is over, so that a later merge can fill the message again.
  EXPECT_FALSE(h.page().merge_filled);
  EXPECT_TRUE(h.changed_paths().empty());

  // A rebase in progress keeps the button off whatever is ticked.
  repo.write("x.txt", "x\n");
  commit_refresh(h);
  // Set in memory, as no rebase is running in the repository. A refresh between here and the check
  // would read the real state instead.
  h.update([](Git& g, fendrel::Window&, Cx&) { g.status->operation = engine::git::Operation::Rebase; });
  h.type_summary("During a rebase");
  EXPECT_FALSE(h.read([](const Git& g, const fendrel::App& app) { return g.can_commit(app); }));
}

// During a merge the button needs only a summary; a file that still holds
// conflict markers is refused by the commit itself, which names it.
TEST(GitCommit, AConflictLeftInAMergeIsNamedByTheCommitThatRefusesIt) {
  GitRepo repo({.first_commit = true});
  ASSERT_TRUE(testing::stop_merge_at_conflicts(repo)) << "the merge stops at its conflicts";

  GitHarness h;
  h.open(repo.path());
  h.show();
  h.type_summary("Merge topic");
  auto can_commit = [&] { return h.read([](const Git& g, const fendrel::App& app) { return g.can_commit(app); }); };
  // Taken after the merge stopped, so it is main's own last commit, and an equal hash later proves
  // that the refused presses added nothing.
  const std::string head = GitRepo::trimmed(repo.must({"rev-parse", "HEAD"}));
  EXPECT_TRUE(can_commit()) << "a merge needs only its summary";
  EXPECT_EQ(commit_button_label(h.page().status, std::nullopt), "Commit merge");
  commit_press(h);
  EXPECT_EQ(h.page().failure, std::optional<std::string>("Resolve the conflicts in README.md before committing."));
  EXPECT_EQ(GitRepo::trimmed(repo.must({"rev-parse", "HEAD"})), head) << "nothing was committed";

  // One resolved in the editor, not yet marked resolved in git: the other
  // is named now.
  repo.write("README.md", "both\n");
  commit_refresh(h);
  EXPECT_TRUE(can_commit());
  commit_press(h);
  // Git still lists README.md as unmerged, but its text has no markers left, so the check goes by
  // the content and moves on to the next file.
  EXPECT_EQ(h.page().failure, std::optional<std::string>("Resolve the conflicts in other.txt before committing."));
  EXPECT_EQ(GitRepo::trimmed(repo.must({"rev-parse", "HEAD"})), head);

  repo.write("other.txt", "both\n");
  commit_refresh(h);
  ASSERT_TRUE(can_commit());
  // The test never runs git add on the two files, so the commit has to stage the resolutions
  // itself.
  commit_press(h);
  EXPECT_EQ(h.page().failure, std::nullopt);
  EXPECT_EQ(GitRepo::trimmed(repo.must({"rev-list", "--parents", "-n", "1", "HEAD"})).size(), 3 * 40 + 2)
      << "the head and two parents";
}

TEST(GitCommit, DiscardAsksFirstAndRefusesWhileAnAgentWorks) {
  GitRepo repo({.first_commit = true});
  // One tracked file and one new file, since discarding restores the first and deletes the second.
  repo.write("README.md", "changed\n");
  repo.write("dir/new.txt", "new\n");
  GitHarness h;
  h.open(repo.path());
  h.show();

  // While an agent works in the folder only the note shows.
  h.update([](Git& g, fendrel::Window& w, Cx& c) {
    // Set and put back within one update, so this discard alone sees an agent at work.
    g.responding = true;
    g.discard("README.md", w, c);
    g.responding = false;
  });
  h.settle();
  EXPECT_TRUE(h.asked->empty());
  EXPECT_EQ(h.page().failure, std::optional<std::string>(k_wait_message));

  // The answer is an index into the prompt's buttons, 0 for Cancel and 1 for Discard changes. The
  // name is the last part of the path, as the question shows it.
  struct DiscardCase {
    const char* path;
    std::size_t answer;
    const char* name;
    bool gone;
  };
  // The order matters: the cancelled round leaves README.md changed, which the second round needs
  // in order to discard it.
  for (const DiscardCase& c : {DiscardCase{"README.md", 0, "README.md", false},
                               DiscardCase{"README.md", 1, "README.md", true},
                               DiscardCase{"dir/new.txt", 1, "new.txt", true}}) {
    SCOPED_TRACE(std::string(c.path) + " answered " + std::to_string(c.answer));
    // Emptied each round, so the single question and the events checked below belong to this
    // discard.
    h.asked->clear();
    h.events.clear();
    h.update([&](Git& g, fendrel::Window& w, Cx& cx) { g.discard(c.path, w, cx); });
    h.settle();
    ASSERT_EQ(h.asked->size(), 1u);
    const testing::Asked& asked = h.asked->front();
    EXPECT_EQ(asked.level, fendrel::PromptLevel::Warning);
    EXPECT_EQ(asked.message, "Discard changes to " + std::string(c.name) + "?");
    EXPECT_EQ(asked.detail,
              std::optional<std::string>(
                  "The file returns to the last commit, or is deleted if it is new. This can't be undone."));
    EXPECT_EQ(asked.answers, (std::vector<std::string>{"Cancel", "Discard changes"}));
    EXPECT_FALSE(h.page().busy) << "nothing runs before the answer";
    h.answer(c.answer);
    const std::vector<std::string> paths = h.changed_paths();
    EXPECT_EQ(std::find(paths.begin(), paths.end(), c.path) == paths.end(), c.gone);
    EXPECT_EQ(h.files_changed().empty(), !c.gone) << "a discard tells the shell";
  }
  EXPECT_EQ(repo.read("README.md"), "hello\n");
  EXPECT_FALSE(std::filesystem::exists(repo / "dir/new.txt"));
  // The note left by the refusal at the start is gone too, cleared by the discards that went
  // through.
  EXPECT_FALSE(h.page().failure);
}

// Not the first change, but the one after the file that went, so that the
// user works down the list; after the last, the one before it.
// A commit or discard that takes the selected file away selects the first
// change that is left, wherever the old one stood.
TEST(GitCommit, TheSelectionGoesToTheFirstChangeAfterACommitOrDiscard) {
  // Removing b.txt leaves a.txt and c.txt, and a.txt is expected although c.txt came next.
  // Removing a.txt makes b.txt the first one left.
  struct NextCase {
    const char* why;
    const char* selected;
    bool discard;
    const char* expected;
  };
  for (const NextCase& c : {NextCase{"a commit of the selected file", "b.txt", false, "a.txt"},
                            NextCase{"a discard of the selected file", "b.txt", true, "a.txt"},
                            NextCase{"a discard of the last file", "c.txt", true, "a.txt"},
                            NextCase{"a discard of the first file", "a.txt", true, "b.txt"}}) {
    SCOPED_TRACE(c.why);
    GitRepo repo({.first_commit = true});
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      repo.write(name, "x\n");
    GitHarness h;
    h.open(repo.path());
    h.show();
    // Unticking the other two makes the commit take just the selected file, so the same file goes
    // in both the commit and the discard cases.
    h.update([&](Git& g, fendrel::Window& w, Cx& cx) {
      g.select_change(c.selected, w, cx);
      for (const char* name : {"a.txt", "b.txt", "c.txt"})
        if (std::string(name) != c.selected)
          g.unchecked.insert(name);
    });
    if (c.discard) {
      h.update([&](Git& g, fendrel::Window& w, Cx& cx) { g.discard(c.selected, w, cx); });
      h.settle();
      h.answer(1);
    } else {
      h.type_summary("Only the selected one");
      commit_press(h);
    }
    EXPECT_EQ(h.page().selected, std::optional<std::string>(c.expected));
    // A second reading finds the selected file still changed and must not move the selection
    // again.
    commit_refresh(h);
    EXPECT_EQ(h.page().selected, std::optional<std::string>(c.expected)) << "and it stays there";
  }
}

// Opening a changed file in Files: its path from the project folder, also
// through a link to the repository; a file of the repository outside the
// project folder is refused with the note, and the selection stays.
TEST(GitCommit, OpenFileNamesTheFileFromTheProjectFolderOrSaysItLiesOutside) {
  GitRepo repo({.first_commit = true});
  repo.write("src/a.txt", "a\n");
  repo.write("sub/b.txt", "b\n");
  // The link gives the same repository a second path, so comparing the two paths as text would
  // wrongly put the file outside the folder.
  std::filesystem::create_directory_symlink(repo.path(), repo.scratch("linked"));
  struct Case {
    const char* why;
    std::filesystem::path folder;
    const char* path;
    std::optional<std::filesystem::path> opened;
  };
  // The path given is relative to the repository and the path opened is relative to the project
  // folder: from sub, "sub/b.txt" becomes "b.txt", while "src/a.txt" has no place below it and is
  // refused.
  const Case cases[] = {
      {"the project folder is the repository", repo.path(), "src/a.txt", "src/a.txt"},
      {"the project folder reached through a link", repo.scratch("linked"), "src/a.txt", "src/a.txt"},
      {"the project folder inside the repository", repo.path() / "sub", "sub/b.txt", "b.txt"},
      {"a file outside the project folder", repo.path() / "sub", "src/a.txt", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    GitHarness h;
    h.open(c.folder);
    h.show();
    // Read before the call, so the refused case can show that nothing was selected in its place.
    const std::optional<std::string> selected = h.page().selected;
    h.events.clear();
    h.update([&](Git& g, fendrel::Window&, Cx& cx) { g.open_file(c.path, cx); });
    h.settle();
    // Collects each open event and not just the first, so opening the file twice would fail the
    // comparison as well.
    std::vector<std::filesystem::path> opened;
    for (const GitEvent& event : h.events)
      if (const auto* open = std::get_if<GitEvent::OpenInFiles>(&event.what))
        opened.push_back(open->path);
    if (c.opened) {
      EXPECT_EQ(opened, std::vector<std::filesystem::path>{*c.opened});
      EXPECT_EQ(h.page().failure, std::nullopt);
    } else {
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(h.page().failure, std::optional<std::string>("This file is outside the folder Files shows."));
      EXPECT_EQ(h.page().selected, selected) << "the selection stays";
    }
  }
}

}  // namespace desktop::git::commit_tests

// The real program under a private X server on a temporary repository with a
// local bare remote, driven by real keys and clicks: the Git mode shows the
// changes; a change discarded with git outside the program leaves the list
// at the next poll; after a second clone pushed a commit, the sync button
// fetches and then says it will pull, pulls the commit into the history and
// says it will fetch again; and the branch menu creates "feature/x".
//
// Where to press and what the window should show come from the gallery's
// headless window over a state folder of the same tab and the same
// repository, drawn after the repository reached the state in question and
// once every git reading and operation its steps set going had ended. Each
// press is made once, after the window showed the control it aims at.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/x11/x_client.h"
#include "gallery/window_gallery.h"
#include "git/git_fixture.h"
#include "ai/agent_run.h"
#include "support/fake_model_server.h"
#include "support/git_repo.h"

namespace desktop {
namespace {

using desktop::testing::DesktopRunOptions;
using engine::test::GitRepo;
using fendrel_base::gallery::HeadlessRunResult;
using testing::gallery_point;

// A rectangle of the window in whole pixels.
struct GitWindowBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

GitWindowBox git_window_box(const fendrel::A11yRect& r) {
  return {static_cast<int>(r.x0), static_cast<int>(r.y0), static_cast<int>(r.x1 - r.x0), static_cast<int>(r.y1 - r.y0)};
}

// The real program on the state folder's one Git tab, its window at its
// opening size and focused, with the clicks and screen checks both cases
// make. The pointer rests over the canvas panel between the steps, so that
// no control of the sidebar is drawn hovered or shows its tooltip.
struct GitWindowRun {
  testing::ProgramWindow program;

  // Fails with what went wrong and what the program wrote. `extra` joins
  // the program's environment.
  base::Result<void> start(const testing::TempState& state, std::map<std::string, std::string> extra = {}) {
    DesktopRunOptions options;
    options.environment = std::move(extra);
    options.environment["FONTCONFIG_FILE"] = fendrel::testing::test_fonts_config().string();
    options.environment["HOME"] = state.home().string();
    TRY(program.start(TAVROLITH_PROGRAM, std::move(options), 1360, 860));
    const std::optional<testing::WindowFacts> titled = testing::wait_for_facts(
        *program.run, program.window, [](const testing::WindowFacts& now) { return now.title == "work · Tavrolith"; });
    if (!titled)
      return base::failure("the window never named the tab\n" + program.run->terminate().err);
    program.facts = *titled;
    rest();
    return {};
  }
  const testing::WindowFacts& facts() const { return program.facts; }
  fendrel::testing::XClient& x() { return *program.x; }
  // What the program wrote so far, ending it.
  std::string stop() { return program.run->terminate().err; }

  void rest() { x().move_pointer(facts().x + facts().width - 40, facts().y + facts().height - 40); }
  void click(const GitWindowBox& box, double across = 0.5) {
    program.click({box.left + static_cast<int>(box.width * across), box.top + box.height / 2});
    rest();
  }
  void click(const fendrel::A11yRect& r) { click(git_window_box(r)); }
  // Whether the window shows in `box` what the gallery's `picture` shows.
  bool shows(const HeadlessRunResult& picture, const GitWindowBox& box) {
    return testing::gallery_matches(x(), facts(), picture.pixels, box.left, box.top, box.width, box.height);
  }
  // Presses `box` once the window shows there what `picture` shows, then
  // waits for `done`.
  template <class Done>
  bool press(const HeadlessRunResult& picture, const GitWindowBox& box, const Done& done, double across = 0.5) {
    if (!testing::wait_for([&] { return shows(picture, box); }, std::chrono::seconds(60)))
      return false;
    click(box, across);
    return testing::wait_for(done, std::chrono::seconds(60));
  }
  // Asks the window to close; the program's exit status.
  int close() { return program.stop(); }
};

TEST(GitWindow, RealClicksShowDiscardSyncPullAndCreateABranch) {
  testing::TempState state;
  GitRepo repo({.remote = true, .first_commit = true});
  repo.must({"push", "-q", "-u", "origin", "main"});
  repo.write("README.md", "changed\n");
  repo.write("notes.txt", "draft\n");
  testing::write_one_tab(state.data(), repo.path(), "Git");
  // The gallery draws over a state folder of its own, so that what it
  // writes there never reaches the running program's.
  const std::filesystem::path gallery_data = state.root() / "gallery";
  testing::write_one_tab(gallery_data, repo.path(), "Git");
  const auto drawn = [&](const std::string& script) {
    return testing::gallery_window(gallery_data, "settle" + script, true);
  };

  const std::optional<HeadlessRunResult> changes = drawn("");
  ASSERT_TRUE(changes);
  const std::optional<fendrel::A11yRect> readme = testing::gallery_place(*changes, "Include README.md");
  const std::optional<fendrel::A11yRect> notes = testing::gallery_place(*changes, "Include notes.txt");
  const std::optional<fendrel::A11yRect> fetch = testing::gallery_place(*changes, "Fetch origin. Check for new commits");
  const std::optional<fendrel::A11yRect> branch = testing::gallery_place(*changes, "Current branch: main");
  const std::optional<fendrel::A11yRect> tabs = testing::gallery_place(*changes, "Changes or History");
  ASSERT_TRUE(readme && notes && fetch && branch && tabs) << "the gallery draws the page of the same tab";
  // The list: both rows, from the tick boxes to the sidebar's edge.
  const GitWindowBox list{static_cast<int>(readme->x0) - 4, static_cast<int>(std::min(readme->y0, notes->y0)) - 6,
                          static_cast<int>(fetch->x1 - readme->x0),
                          static_cast<int>(std::max(readme->y1, notes->y1) - std::min(readme->y0, notes->y0)) + 12};
  const GitWindowBox sync = git_window_box(*fetch);
  const GitWindowBox trigger = git_window_box(*branch);

  GitWindowRun run;
  const base::Result<void> started = run.start(state);
  ASSERT_TRUE(started) << started.error().message;
  // The gallery's window drawn over the repository as it is now: where it
  // shows `label`, once the real window shows the same there.
  const auto now_shows = [&](const std::string& label) -> std::optional<GitWindowBox> {
    const std::optional<HeadlessRunResult> now = drawn("");
    const std::optional<fendrel::A11yRect> place = now ? testing::gallery_place(*now, label) : std::nullopt;
    if (!place)
      return std::nullopt;
    const GitWindowBox box = git_window_box(*place);
    if (!testing::wait_for([&] { return run.shows(*now, box); }))
      return std::nullopt;
    return box;
  };
  const auto git = [&](const std::filesystem::path& folder, std::initializer_list<std::string> arguments) {
    return GitRepo::trimmed(repo.must_in(folder, arguments));
  };

  // The Git mode shows both changes.
  ASSERT_TRUE(testing::wait_for([&] { return run.shows(*changes, list); }, std::chrono::seconds(60)))
      << "the changes list shows README.md and notes.txt\n" << run.stop();

  // Discarded outside the program, README.md leaves the list at the poll.
  repo.must({"checkout", "--", "README.md"});
  const std::optional<HeadlessRunResult> discarded = drawn("");
  ASSERT_TRUE(discarded);
  EXPECT_FALSE(testing::gallery_place(*discarded, "Include README.md"));
  ASSERT_TRUE(testing::gallery_place(*discarded, "Include notes.txt"));
  EXPECT_TRUE(testing::wait_for([&] { return run.shows(*discarded, list); }, std::chrono::seconds(30)))
      << "the list keeps only notes.txt";

  // A second clone pushes a commit to the bare remote.
  const std::filesystem::path other = repo.scratch("other");
  repo.must_in(repo.scratch(""), {"clone", "-q", repo.remote().string(), other.string()});
  testing::write_bytes(other / "pulled.txt", "from the other clone\n");
  repo.must_in(other, {"add", "pulled.txt"});
  repo.must_in(other, {"commit", "-q", "-m", "Pulled from the other clone"});
  repo.must_in(other, {"push", "-q", "origin", "main"});
  const std::string pushed = git(other, {"rev-parse", "HEAD"});

  // The fetch label's press fetches; the button then offers the pull.
  ASSERT_TRUE(run.press(*discarded, sync, [&] { return git(repo.path(), {"rev-parse", "origin/main"}) == pushed; }))
      << "the sync button fetched\n" << run.stop();
  const std::optional<HeadlessRunResult> fetched = drawn("");
  ASSERT_TRUE(fetched);
  const std::optional<fendrel::A11yRect> pull = testing::gallery_place(*fetched, "Pull origin. 1 commit to bring in");
  ASSERT_TRUE(pull) << "the sync button of a branch behind its upstream says \"Pull origin\"";

  // Pressed again it pulls: the history shows the commit, and the button
  // offers the fetch again.
  ASSERT_TRUE(run.press(*fetched, git_window_box(*pull), [&] { return repo.head() == pushed; }))
      << "the sync button pulled\n" << run.stop();
  const std::optional<HeadlessRunResult> pulled = drawn("");
  ASSERT_TRUE(pulled);
  EXPECT_TRUE(testing::gallery_place(*pulled, "Fetch origin. Check for new commits"))
      << "the sync button says \"Fetch origin\" again";
  // The History tab is the right half of the tab control.
  const GitWindowBox tab_row = git_window_box(*tabs);
  const int history_x = tab_row.left + tab_row.width * 3 / 4;
  const int history_y = tab_row.top + tab_row.height / 2;
  const std::optional<HeadlessRunResult> history =
      drawn("; click " + std::to_string(history_x) + "," + std::to_string(history_y) + "; settle");
  ASSERT_TRUE(history);
  // The newest history rows, below the tab row.
  const GitWindowBox newest{list.left, tab_row.top + tab_row.height + 2, list.width, 110};
  EXPECT_TRUE(run.press(*pulled, tab_row, [&] { return run.shows(*history, newest); }, 0.75))
      << "the history's newest row is the pulled commit";

  // The branch menu's create form makes "feature/x" and switches to it.
  const std::optional<HeadlessRunResult> menu = drawn("; click " + gallery_point(*branch) + "; settle");
  ASSERT_TRUE(menu);
  const std::optional<fendrel::A11yRect> create = testing::gallery_place(*menu, "New branch");
  ASSERT_TRUE(create) << "the branch menu offers a new branch" << testing::gallery_labels(*menu);
  const std::optional<HeadlessRunResult> form =
      drawn("; click " + gallery_point(*branch) + "; settle; click " + gallery_point(*create) + "; settle");
  ASSERT_TRUE(form);
  const std::optional<fendrel::A11yRect> back = testing::gallery_place(*form, "Back to branches");
  ASSERT_TRUE(back) << "the create form replaces the list" << testing::gallery_labels(*form);
  ASSERT_TRUE(run.press(*history, trigger, [&] { return run.shows(*menu, git_window_box(*create)); }))
      << "the branch menu opened\n" << run.stop();
  ASSERT_TRUE(run.press(*menu, git_window_box(*create), [&] { return run.shows(*form, git_window_box(*back)); }))
      << "the create form shows\n" << run.stop();
  testing::type_line(run.x(), "feature/x");
  ASSERT_TRUE(testing::wait_for([&] { return git(repo.path(), {"branch", "--show-current"}) == "feature/x"; }))
      << "Enter in the name input created and switched to feature/x\n" << run.stop();
  EXPECT_TRUE(now_shows("Current branch: feature/x")) << "the branch trigger shows feature/x";

  EXPECT_EQ(run.close(), 0);
}

// With the real keyboard and mouse: one of two changed files ticked, a
// summary typed and the commit key pressed make a commit of that file
// alone; the commit box's undo brings its change back; committed again,
// the History tab's row of that commit shows its header and file list in
// the canvas, and a click on its file shows the diff with its hunk header,
// line numbers and signs.
//
// The gallery draws over a twin of the repository, a copy in a folder of
// the same name that goes through the same steps: the fixed author and
// committer dates of the test repository, which the program is given too,
// give both the same commits whatever second each made its own.
TEST(GitWindow, RealKeysCommitOneFileUndoItAndTheHistoryShowsItsDiff) {
  testing::TempState state;
  GitRepo repo({.first_commit = true});
  repo.write("a.txt", "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n");
  repo.commit_all("Add a");
  repo.write("a.txt", "one\ntwo\nthree\nfour\nfive\nSIX\nseven\neight\nnine\nten\n");
  repo.write("b.txt", "untouched by the commit\n");
  const std::filesystem::path twin = repo.scratch("twin") / "work";
  std::filesystem::create_directories(twin.parent_path());
  std::filesystem::copy(repo.path(), twin, std::filesystem::copy_options::recursive);
  testing::write_one_tab(state.data(), repo.path(), "Git");
  const std::filesystem::path gallery_data = state.root() / "gallery";
  testing::write_one_tab(gallery_data, twin, "Git");
  const auto drawn = [&](const std::string& script) {
    return testing::gallery_window(gallery_data, "settle" + script, true);
  };
  const auto git = [&](std::initializer_list<std::string> arguments) {
    return GitRepo::trimmed(repo.must(arguments));
  };

  const std::optional<HeadlessRunResult> changes = drawn("");
  ASSERT_TRUE(changes);
  const std::optional<fendrel::A11yRect> tick_a = testing::gallery_place(*changes, "Include a.txt");
  const std::optional<fendrel::A11yRect> tick_b = testing::gallery_place(*changes, "Include b.txt");
  const std::optional<fendrel::A11yRect> summary = testing::gallery_place(*changes, "Commit summary");
  const std::optional<fendrel::A11yRect> tabs = testing::gallery_place(*changes, "Changes or History");
  ASSERT_TRUE(tick_a && tick_b && summary && tabs) << "the gallery draws the page" << testing::gallery_labels(*changes);
  const GitWindowBox list{static_cast<int>(tick_a->x0) - 4, static_cast<int>(std::min(tick_a->y0, tick_b->y0)) - 6,
                          220, static_cast<int>(std::max(tick_a->y1, tick_b->y1) - std::min(tick_a->y0, tick_b->y0)) + 12};
  const std::optional<HeadlessRunResult> unticked = drawn("; click " + gallery_point(*tick_b) + "; settle");
  ASSERT_TRUE(unticked);
  // b.txt unticked and the summary typed: what the commit key commits.
  const std::string typed_steps =
      "; click " + gallery_point(*tick_b) + "; settle; click " + gallery_point(*summary) + "; type Change six; settle";
  const std::optional<HeadlessRunResult> typed = drawn(typed_steps);
  ASSERT_TRUE(typed);
  // The twin commits a.txt as the real window will, which leaves the
  // commit box's last-commit row with its undo button in the gallery.
  const std::optional<HeadlessRunResult> committed = drawn(typed_steps + "; key ctrl-enter; settle");
  ASSERT_TRUE(committed);
  const std::optional<fendrel::A11yRect> undo = testing::gallery_place(*committed, "Undo");
  ASSERT_TRUE(undo) << "the commit box shows the last commit's undo" << testing::gallery_labels(*committed);
  ASSERT_EQ(GitRepo::trimmed(repo.must_in(twin, {"log", "-1", "--format=%s"})), "Change six") << "the twin committed";

  // The changes and the summary, what the commit key commits, and the
  // commit button, which the page enables once it may commit (no
  // operation running).
  const GitWindowBox commit_box{list.left, list.top, list.width,
                                static_cast<int>(summary->y1) - list.top + 4};
  const std::optional<fendrel::A11yRect> commit_button = testing::gallery_place(*typed, "Commit to main");
  ASSERT_TRUE(commit_button) << testing::gallery_labels(*typed);

  GitWindowRun run;
  const base::Result<void> started = run.start(state);
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(testing::wait_for([&] { return run.shows(*changes, list); }, std::chrono::seconds(60)))
      << "the changes list shows a.txt and b.txt\n" << run.stop();
  const auto ready_to_commit = [&] {
    return run.shows(*typed, commit_box) && run.shows(*typed, git_window_box(*commit_button));
  };

  // b.txt unticked, the summary typed, the commit key: a.txt alone is in
  // the commit, and b.txt stays a change.
  const GitWindowBox tick = git_window_box(*tick_b);
  ASSERT_TRUE(testing::wait_for([&] { return run.shows(*changes, tick); })) << "b.txt's tick is on";
  run.click(*tick_b);
  ASSERT_TRUE(testing::wait_for([&] { return run.shows(*unticked, tick); }))
      << "b.txt's tick goes off\n" << run.stop();
  run.click(*summary);
  testing::type_text(run.x(), "Change six");
  ASSERT_TRUE(testing::wait_for(ready_to_commit)) << "the summary shows what was typed\n" << run.stop();
  testing::chord(run.x(), {"Control_L"}, "Return");
  ASSERT_TRUE(testing::wait_for([&] { return git({"log", "-1", "--format=%s"}) == "Change six"; }))
      << "the commit key made the commit\n" << run.stop();
  EXPECT_EQ(git({"show", "--name-only", "--format=", "HEAD"}), "a.txt");
  EXPECT_EQ(git({"status", "--porcelain"}), "?? b.txt") << "the other file stays changed";
  const std::string made = git({"rev-parse", "HEAD"});
  EXPECT_EQ(made, GitRepo::trimmed(repo.must_in(twin, {"rev-parse", "HEAD"}))) << "the twin made the same commit";

  // The commit box's undo brings the change back.
  ASSERT_TRUE(testing::wait_for([&] { return run.shows(*committed, git_window_box(*undo)); }))
      << "the last commit's row with its undo shows\n" << run.stop();
  run.click(*undo);
  ASSERT_TRUE(testing::wait_for([&] { return git({"log", "-1", "--format=%s"}) == "Add a"; }))
      << "the undo took the commit back\n" << run.stop();
  EXPECT_EQ(repo.read("a.txt"), "one\ntwo\nthree\nfour\nfive\nSIX\nseven\neight\nnine\nten\n");
  EXPECT_NE(git({"status", "--porcelain"}).find("a.txt"), std::string::npos) << "a.txt is a change again";

  // Committed again once the page has taken the undone change back in
  // (the undone message back in the summary), the History tab's newest row
  // is that commit.
  ASSERT_TRUE(testing::wait_for(ready_to_commit)) << "the undone change and its message are back\n" << run.stop();
  run.click(*summary);
  testing::chord(run.x(), {"Control_L"}, "Return");
  ASSERT_TRUE(testing::wait_for([&] { return git({"rev-parse", "HEAD"}) == made; }))
      << "the same commit again\n" << git({"show", "--stat", "--format=%H%n%s%n%b", "HEAD"}) << "\n" << run.stop();
  // The gallery's clicks on the History tab, the commit's row and its
  // file, and what the canvas shows after each.
  const GitWindowBox tab_row = git_window_box(*tabs);
  const std::string history_click = "; click " + std::to_string(tab_row.left + tab_row.width * 3 / 4) + "," +
                                    std::to_string(tab_row.top + tab_row.height / 2) + "; settle";
  const std::optional<HeadlessRunResult> history = drawn(history_click);
  ASSERT_TRUE(history);
  const std::optional<fendrel::A11yRect> row = testing::gallery_place(*history, "Change six");
  ASSERT_TRUE(row) << "the history lists the commit" << testing::gallery_labels(*history);
  const std::string row_click = "; click " + gallery_point(*row) + "; settle";
  const std::optional<HeadlessRunResult> shown_commit = drawn(history_click + row_click);
  ASSERT_TRUE(shown_commit);
  const std::optional<fendrel::A11yRect> hash = testing::gallery_place(*shown_commit, made.substr(0, 7));
  const std::optional<fendrel::A11yRect> file = testing::gallery_place(*shown_commit, "a.txt · Modified");
  ASSERT_TRUE(hash && file) << "the canvas shows the commit's header and its file" << testing::gallery_labels(*shown_commit);
  const std::optional<HeadlessRunResult> shown_diff =
      drawn(history_click + row_click + "; click " + gallery_point(*file) + "; settle");
  ASSERT_TRUE(shown_diff);
  // The canvas: right of the sidebar, the commit's header and file list
  // from the hash's row down; the diff beside the list.
  const int canvas_left = static_cast<int>(row->x1) + 8;
  const GitWindowBox header{canvas_left, static_cast<int>(hash->y0) - 30, run.facts().width - canvas_left - 8,
                            static_cast<int>(file->y1 - hash->y0) + 36};
  const GitWindowBox diff{static_cast<int>(file->x1) + 8, static_cast<int>(file->y0), 
                          run.facts().width - static_cast<int>(file->x1) - 16, 260};
  ASSERT_GT(diff.width, 100);
  ASSERT_TRUE(run.press(*committed, tab_row, [&] { return run.shows(*history, git_window_box(*row)); }, 0.75))
      << "the History tab lists the commit\n" << run.stop();
  ASSERT_TRUE(run.press(*history, git_window_box(*row), [&] { return run.shows(*shown_commit, header); }))
      << "the commit's header and file list show in the canvas\n" << run.stop();
  EXPECT_TRUE(run.press(*shown_commit, git_window_box(*file), [&] { return run.shows(*shown_diff, diff); }))
      << "the file's diff shows with its hunk header, numbers and signs\n" << run.stop();
  EXPECT_EQ(run.close(), 0);
}

// A copy of `repo` in a folder of the same name, for the gallery to draw
// over in a state the real window reaches later.
std::filesystem::path git_window_twin(GitRepo& repo) {
  const std::filesystem::path twin = repo.scratch("twin") / repo.path().filename();
  std::filesystem::create_directories(twin.parent_path());
  std::filesystem::copy(repo.path(), twin, std::filesystem::copy_options::recursive);
  return twin;
}

// A merge stopped at its conflicts: "Commit merge" is enabled over the
// merge's own message, whatever is ticked, and its key reaches the commit,
// which refuses while a file still holds conflict markers.
TEST(GitWindow, CommitMergeIsOfferedDuringConflictsAndTheCommitRefusesThem) {
  testing::TempState state;
  GitRepo repo({.first_commit = true});
  ASSERT_TRUE(git::testing::stop_merge_at_conflicts(repo)) << "the merge stops at its conflicts";
  const std::filesystem::path twin = git_window_twin(repo);
  testing::write_one_tab(state.data(), repo.path(), "Git");
  const std::filesystem::path gallery_data = state.root() / "gallery";
  testing::write_one_tab(gallery_data, twin, "Git");
  const auto drawn = [&](const std::string& script) {
    return testing::gallery_window(gallery_data, "settle" + script, true);
  };
  const std::optional<HeadlessRunResult> merging = drawn("");
  ASSERT_TRUE(merging);
  const std::optional<fendrel::A11yRect> summary = testing::gallery_place(*merging, "Commit summary");
  const std::optional<fendrel::A11yRect> button = testing::gallery_place(*merging, "Commit merge");
  ASSERT_TRUE(summary && button) << testing::gallery_labels(*merging);

  GitWindowRun run;
  const base::Result<void> started = run.start(state);
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(testing::wait_for([&] { return run.shows(*merging, git_window_box(*button)); }, std::chrono::seconds(60)))
      << "the enabled \"Commit merge\" shows over the merge's message\n" << run.stop();
  // The key reaches the commit, which refuses while README.md holds its
  // markers: nothing is committed. (The page's test reads the note.)
  const std::string head = repo.head();
  run.click(*summary);
  testing::chord(run.x(), {"Control_L"}, "Return");
  EXPECT_FALSE(testing::wait_for([&] { return repo.head() != head; }, std::chrono::seconds(5))) << "nothing was committed";
  EXPECT_EQ(run.close(), 0);
}

// A branch made and switched to on the source-control page reaches the
// agent panel of the project: back on the agent page, the composer's footer
// names it, as it does for a project opened on that branch.
TEST(GitWindow, ABranchMadeOnThePageIsNamedInTheAgentFooter) {
  testing::TempState state;
  GitRepo repo({.first_commit = true});
  const std::filesystem::path twin = git_window_twin(repo);
  repo.must_in(twin, {"switch", "-q", "-c", "feature/x"});
  testing::write_one_tab(state.data(), repo.path(), "Ai");
  const std::filesystem::path git_data = state.root() / "gallery-git";
  testing::write_one_tab(git_data, repo.path(), "Git");
  const std::filesystem::path agent_data = state.root() / "gallery-agent";
  testing::write_one_tab(agent_data, twin, "Ai");

  // The agent page of a project on feature/x: where its footer names it.
  const std::optional<HeadlessRunResult> named = testing::gallery_window(agent_data, "wait 1500", true);
  ASSERT_TRUE(named);
  const std::optional<fendrel::A11yRect> footer = testing::gallery_place(*named, "feature/x");
  ASSERT_TRUE(footer) << "the footer names the twin's branch" << testing::gallery_labels(*named);
  const GitWindowBox branch_box = git_window_box(*footer);
  // The same page of the project as it starts, on main.
  const std::filesystem::path start_data = state.root() / "gallery-start";
  testing::write_one_tab(start_data, repo.path(), "Ai");
  const std::optional<HeadlessRunResult> on_main = testing::gallery_window(start_data, "wait 1500", true);
  ASSERT_TRUE(on_main);
  const std::optional<fendrel::A11yRect> main_footer = testing::gallery_place(*on_main, "main");
  ASSERT_TRUE(main_footer) << "the footer names main" << testing::gallery_labels(*on_main);
  // The source-control page's branch menu and its create form.
  const auto drawn = [&](const std::string& script) { return testing::gallery_window(git_data, "settle" + script, true); };
  const std::optional<HeadlessRunResult> page = drawn("");
  ASSERT_TRUE(page);
  const std::optional<fendrel::A11yRect> branch = testing::gallery_place(*page, "Current branch: main");
  ASSERT_TRUE(branch) << testing::gallery_labels(*page);
  const std::optional<HeadlessRunResult> menu = drawn("; click " + gallery_point(*branch) + "; settle");
  ASSERT_TRUE(menu);
  const std::optional<fendrel::A11yRect> create = testing::gallery_place(*menu, "New branch");
  ASSERT_TRUE(create) << "the branch menu offers a new branch";
  const std::optional<HeadlessRunResult> form =
      drawn("; click " + gallery_point(*branch) + "; settle; click " + gallery_point(*create) + "; settle");
  ASSERT_TRUE(form);
  const std::optional<fendrel::A11yRect> back = testing::gallery_place(*form, "Back to branches");
  ASSERT_TRUE(back) << "the create form replaces the list";

  GitWindowRun run;
  const base::Result<void> started = run.start(state);
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(testing::wait_for([&] { return run.shows(*on_main, git_window_box(*main_footer)); }, std::chrono::seconds(60)))
      << "the agent page's footer names main\n" << run.stop();
  EXPECT_FALSE(run.shows(*named, branch_box)) << "and not feature/x";
  testing::chord(run.x(), {"Control_L"}, "4");
  ASSERT_TRUE(run.press(*page, git_window_box(*branch), [&] { return run.shows(*menu, git_window_box(*create)); }))
      << "the branch menu opened\n" << run.stop();
  ASSERT_TRUE(run.press(*menu, git_window_box(*create), [&] { return run.shows(*form, git_window_box(*back)); }))
      << "the create form shows\n" << run.stop();
  testing::type_line(run.x(), "feature/x");
  ASSERT_TRUE(testing::wait_for(
      [&] { return GitRepo::trimmed(repo.must({"branch", "--show-current"})) == "feature/x"; }))
      << "Enter in the name input created and switched to feature/x\n" << run.stop();
  testing::chord(run.x(), {"Control_L"}, "1");
  EXPECT_TRUE(testing::wait_for([&] { return run.shows(*named, branch_box); }, std::chrono::seconds(30)))
      << "the agent page's footer names feature/x\n" << run.stop();
  EXPECT_EQ(run.close(), 0);
}

// The commit box's write button over a project whose agent panel's thread
// is Claude Code: the real Claude Code, talking to the loopback model
// server, writes the server's fixed answer into the summary, and the commit
// key commits the change with it.
TEST(GitWindow, TheWriteButtonHasClaudeCodeWriteTheMessageThatTheCommitTakes) {
  const std::filesystem::path claude = engine::test::agent_programs() / "claude";
  TAVROLITH_NEED_PROGRAM(claude);
  TAVROLITH_NEED_MODEL_SERVER();
  constexpr const char* k_written = "Hello from the loopback mock.";
  testing::TempState state;
  engine::test::FakeModelServer server(state.root() / "requests.log");
  ASSERT_TRUE(server.running()) << server.failure();
  GitRepo repo({.first_commit = true});
  repo.write("notes.txt", "a change to describe\n");
  const std::filesystem::path twin = git_window_twin(repo);
  testing::write_one_tab(state.data(), repo.path(), "Ai");
  testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");
  const std::filesystem::path gallery_data = state.root() / "gallery";
  testing::write_one_tab(gallery_data, twin, "Git");
  const auto drawn = [&](const std::string& script) {
    return testing::gallery_window(gallery_data, "settle" + script, true);
  };

  // Where the summary and the write button are, and the empty summary.
  const std::optional<HeadlessRunResult> changes = drawn("");
  ASSERT_TRUE(changes);
  const std::optional<fendrel::A11yRect> summary = testing::gallery_place(*changes, "Commit summary");
  const std::optional<fendrel::A11yRect> write =
      testing::gallery_place(*changes, "Select a Claude Code or Codex thread to write the message");
  const std::optional<fendrel::A11yRect> tick = testing::gallery_place(*changes, "Include notes.txt");
  ASSERT_TRUE(summary && write && tick) << testing::gallery_labels(*changes);
  const GitWindowBox summary_box = git_window_box(*summary);
  // The twin's summary holding the text the agent will write, and its
  // commit button, which the page enables once no operation runs: what
  // the real window shows once the writing has ended and the commit key
  // may commit.
  const std::optional<HeadlessRunResult> written =
      drawn("; click " + gallery_point(*summary) + "; type " + k_written + "; settle");
  ASSERT_TRUE(written);
  const std::optional<fendrel::A11yRect> commit_button = testing::gallery_place(*written, "Commit to main");
  ASSERT_TRUE(commit_button) << testing::gallery_labels(*written);

  std::map<std::string, std::string> environment = testing::loopback_claude_environment(state, server);
  environment["TAVROLITH_CLAUDE"] = claude.string();
  GitWindowRun run;
  const base::Result<void> started = run.start(state, environment);
  ASSERT_TRUE(started) << started.error().message;
  // The agent page made the panel; the source-control page asks it for the
  // writer.
  testing::chord(run.x(), {"Control_L"}, "4");
  ASSERT_TRUE(testing::wait_for(
      [&] { return run.shows(*changes, summary_box) && run.shows(*changes, git_window_box(*tick)); },
      std::chrono::seconds(60)))
      << "the source-control page lists the change under an empty summary\n" << run.stop();
  const std::string before = repo.head();
  run.click(*write);
  ASSERT_TRUE(testing::wait_for([&] { return !run.shows(*changes, summary_box); }, std::chrono::seconds(120)))
      << "the summary shows the writing and then the text\n" << server.requests() << run.stop();
  // The commit button is enabled again, as the twin's with a summary: the
  // writing has ended, and one press of the commit key commits. (The
  // summary itself differs from the twin's by the caret its typing left.)
  ASSERT_TRUE(testing::wait_for([&] { return run.shows(*written, git_window_box(*commit_button)); },
                                std::chrono::seconds(120)))
      << "the commit button is enabled once the writing ends\n" << server.requests() << run.stop();
  run.click(*summary);
  testing::chord(run.x(), {"Control_L"}, "Return");
  ASSERT_TRUE(testing::wait_for([&] { return repo.head() != before; }, std::chrono::seconds(60)))
      << "a commit was made\n" << server.requests() << run.stop();
  EXPECT_NE(server.requests(), "") << "the agent asked the model server";
  EXPECT_EQ(GitRepo::trimmed(repo.must({"log", "-1", "--format=%s"})), k_written)
      << "the commit took the message Claude Code wrote from the model server's answer";
  EXPECT_EQ(GitRepo::trimmed(repo.must({"show", "--name-only", "--format=", "HEAD"})), "notes.txt");
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop

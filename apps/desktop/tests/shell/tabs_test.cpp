// Project tabs in a window over the test platform, with the real pages and
// the fake engine: showing a folder (its tab, a recent entry's copy or a
// new one), what activation resets and saves, the successor after a close,
// the only tab, the close request's waits (a panel still writing, a busy
// files page), the two prompts and their answers, and what a removed tab
// takes with it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabs_fixture.h"

namespace desktop::shell {
namespace {

using fendrel::Window;

// Each TEST_F body gets a fixture instance of its own, so tabs, prompts and saved files do not
// carry over from one test to the next.
class TabsTest : public TabsFixture {};

// A second window of the same kind inside one test, for table rows.
struct TabsRun : TabsFixture {
  // testing::Test leaves TestBody pure virtual; the empty override lets a test create this fixture
  // as a local. GoogleTest calls SetUp and TearDown only on fixtures it runs itself, so a local
  // one has just what its constructors and destructor do.
  void TestBody() override {}
};

// A close left of the active tab lowers the active index by one, and a close right of it leaves
// the index alone. Closing the active tab keeps the index, limited to the new last tab: of three
// tabs with 2 active, closing 2 gives index 1. Without an active tab, index 0 becomes active.
TEST_F(TabsTest, ClosingATabActivatesItsSuccessor) {
  struct Case {
    const char* what;
    std::optional<std::size_t> active;
    std::size_t closed;
    // The folder index (p0, p1, p2) shown afterwards, and its tab index.
    std::size_t shown;
    std::size_t index;
  };
  const Case cases[] = {
      {"the active middle tab: the one that moved into its place", 1, 1, 2, 1},
      {"a tab left of the active one: the same folder stays", 1, 0, 1, 0},
      {"a tab right of the active one: the same folder stays", 1, 2, 1, 1},
      {"the active last tab: the new last tab", 2, 2, 1, 1},
      {"without an active tab: the first", std::nullopt, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A window for each row, because a close changes the tabs, the recent list and projects.json,
    // which the next row would otherwise inherit.
    TabsRun run;
    run.open_tabs(3, c.active);
    run.close_tab(c.closed);
    EXPECT_EQ(run.tab_folders().size(), 2u);
    EXPECT_EQ(run.active_folder(), run.folders[c.shown]);
    // The index counts the tabs that remain, not the folder numbers: with p1 active at 1, closing
    // p0 keeps p1 shown but moves it to 0.
    EXPECT_EQ(run.in_desktop([](Desktop& d, Window&, auto&) { return d.projects.active; }),
              std::optional<std::uint64_t>(c.index));
    EXPECT_EQ(run.title(), "p" + std::to_string(c.shown) + " · Tavrolith");
    // The closed folder goes to the front of the recent list, and the tab
    // activated next then before it; the file says so.
    const projects::Projects saved = desktop::testing::read_projects_file(run.data());
    // Both entries are indexed below, so a shorter list has to end the test here.
    ASSERT_GE(saved.recent.size(), 2u);
    // The order holds even when the shown folder stays the same: closing p0 beside the active p1
    // still saves p1 first and p0 second.
    EXPECT_EQ(saved.recent[0].path, run.folders[c.shown]);
    EXPECT_EQ(saved.recent[1].path, run.folders[c.closed]);
    EXPECT_EQ(saved.tabs.size(), 2u);
  }
}

TEST_F(TabsTest, ClosingTheOnlyTabEmptiesTheWindow) {
  // The tab starts on the files page, so the window's return to Ai and the Files mode kept in the
  // recent entry can be told apart.
  open_tabs(1, 0, "Files");
  // Menu, notice and focus are set away from their resting values first; otherwise the checks
  // after the close would hold without any reset.
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.menu_open = true;
    d.notice = "an old message";
    w.focus(d.menu_focus);
    static_cast<void>(dcx);
  });
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.close_project(w, dcx); });
  EXPECT_TRUE(tab_folders().empty());
  EXPECT_EQ(title(), "Tavrolith");
  in_desktop([](Desktop& d, Window& w, auto&) {
    EXPECT_FALSE(d.projects.active);
    EXPECT_EQ(d.mode, Mode::Ai);
    EXPECT_FALSE(d.menu_open);
    EXPECT_FALSE(d.notice);
    EXPECT_EQ(w.focused(), std::optional<fendrel::FocusId>(d.focus.id())) << "the root has the focus";
  });
  const projects::Projects saved = desktop::testing::read_projects_file(data());
  EXPECT_TRUE(saved.tabs.empty());
  EXPECT_FALSE(saved.active);
  ASSERT_EQ(saved.recent.size(), 1u);
  EXPECT_EQ(saved.recent.front().mode, Mode::Files) << "the tab's mode is remembered";
  // Nothing left to close.
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.close_project(w, dcx); });
  // Covers both requests: neither the close of the last tab nor the one with no tab left asked
  // anything.
  EXPECT_TRUE(prompts->empty());
}

// set_project compares folders, not path text, before it adds a tab. A match activates the tab at
// its own index, while another folder is appended, taking mode and sidebar from its recent entry
// if there is one.
TEST_F(TabsTest, ShowingAFolderActivatesItsTabOrAddsOne) {
  struct Case {
    const char* what;
    // The folder shown: an existing tab's with a suffix, or a new one.
    std::optional<std::size_t> tab;
    // Appended to the tab's path as text. With "/" the path no longer equals the stored one, yet
    // it must find the same tab and leave the count at 2.
    const char* suffix;
    bool recent;
    std::size_t tabs;
    Mode mode;
    bool sidebar;
  };
  const Case cases[] = {
      {"a tab of this window", 1, "", false, 2, Mode::Ai, true},
      {"a tab of this window, with a trailing separator", 1, "/", false, 2, Mode::Ai, true},
      {"a folder of the recent list restores its mode and sidebar", std::nullopt, "", true, 3, Mode::Git, false},
      {"a folder never opened: the agent page with the sidebar", std::nullopt, "", false, 3, Mode::Ai, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TabsRun run;
    run.open_tabs(2, 0);
    std::filesystem::path folder = run.state.root() / "work/fresh";
    std::filesystem::create_directories(folder);
    if (c.tab)
      folder = run.folders[*c.tab].string() + c.suffix;
    if (c.recent)
      run.in_desktop([&](Desktop& d, Window&, auto&) {
        // Git with a closed sidebar differs in both values from what a folder never opened gets
        // (Ai, sidebar open), so the row fails if the recent entry is ignored.
        d.projects.recent.insert(d.projects.recent.begin(), projects::Project{folder, Mode::Git, false});
      });
    run.act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_project(folder, w, dcx); });
    const std::vector<std::filesystem::path> tabs = run.tab_folders();
    ASSERT_EQ(tabs.size(), c.tabs);
    // A new tab goes to the end: two tabs become three, and the shown one is index 2.
    const std::size_t shown = c.tab ? *c.tab : tabs.size() - 1;
    run.in_desktop([&](Desktop& d, Window&, auto&) {
      EXPECT_EQ(d.projects.active, std::optional<std::uint64_t>(shown));
      EXPECT_EQ(d.mode, c.mode);
      EXPECT_EQ(d.sidebar, c.sidebar);
      // The window's mode and the tab's own record are separate values and have to agree after the
      // switch.
      EXPECT_EQ(d.projects.tabs[shown].mode, c.mode);
      EXPECT_TRUE(projects::same_folder(d.projects.recent.front().path, folder)) << "it leads the recent list";
    });
  }
}

TEST_F(TabsTest, ActivationClosesThePageStateAroundItAndSaves) {
  open_tabs(2, 0);
  // The fields are written directly, without the actions that normally set them, so that the
  // activation alone has to clear them. The second tab gets a mode and sidebar of its own, which
  // must replace the window's.
  act([](Desktop& d, Window&, Desktop::Cx&) {
    d.settings_open = true;
    d.recording = settings_page::Recording{std::nullopt, "close-project", {}};
    d.menu_open = true;
    d.notice = "Could not open the folder picker. Please try again.";
    d.projects.tabs[1].mode = Mode::Terminal;
    d.projects.tabs[1].sidebar_open = false;
  });
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.activate_tab(1, w, dcx); });
  in_desktop([&](Desktop& d, Window&, Desktop::Cx& dcx) {
    EXPECT_FALSE(d.settings_open);
    EXPECT_FALSE(d.recording);
    EXPECT_FALSE(d.focus_before_settings);
    EXPECT_FALSE(d.menu_open);
    EXPECT_FALSE(d.notice);
    EXPECT_EQ(d.mode, Mode::Terminal);
    EXPECT_FALSE(d.sidebar);
    EXPECT_EQ(d.projects.recent.front().path, folders[1]);
    // A terminal tab shows a terminal at once.
    ASSERT_TRUE(d.terminals.contains(folders[1]));
    // A failed ASSERT in the lambda returns from the lambda, so at() is not reached for a folder
    // without an entry.
    EXPECT_FALSE(d.terminals.at(folders[1]).read(dcx.app()).groups.empty());
  });
  EXPECT_EQ(title(), "p1 · Tavrolith");
  const projects::Projects saved = desktop::testing::read_projects_file(data());
  EXPECT_EQ(saved.active, std::optional<std::uint64_t>(1));
  ASSERT_FALSE(saved.recent.empty());
  EXPECT_EQ(saved.recent.front().path, folders[1]);
}

// A close request ends in one of three ways: the tab goes at once, its folder is put in
// close_after_save until the panel is done, or a prompt asks. Each row is checked twice, before
// and after the application runs on.
TEST_F(TabsTest, ThePanelsCloseStateDecidesTheRequest) {
  struct Case {
    const char* what;
    TabsPanel panel;
    // Right after the request, before the application runs on.
    bool waits;
    // Once the application has run.
    bool closed;
    // Null where no prompt may appear.
    const char* prompt;
    // The rows of the conversations file's project afterwards.
    std::int64_t revision;
  };
  const Case cases[] = {
      {"nothing to save: the tab goes", TabsPanel::Loaded, false, true, nullptr, 0},
      {"a change: the request waits for its save, then the tab goes", TabsPanel::Changed, true, true, nullptr, 1},
      {"still loading: the request waits for the panel", TabsPanel::Loading, true, false, nullptr, 0},
      {"a change after a failed save: the chat prompt", TabsPanel::SaveFailed, false, false,
       "This project has unsaved chat changes", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TabsRun run;
    run.open_tabs(2, 0);
    run.set_panel(0, c.panel);
    // The request is made without letting the application run afterwards, so the state between the
    // request and the panel's save can still be seen.
    run.in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.close_tab(0, w, dcx); });
    EXPECT_EQ(run.in_desktop([&](Desktop& d, Window&, auto&) { return d.close_after_save.contains(run.folders[0]); }),
              c.waits);
    // Only a row that closes without waiting has lost its tab here. The changed panel still shows
    // 2 tabs at this point and 1 after run_until_parked.
    EXPECT_EQ(run.tab_folders().size(), c.closed && !c.waits ? 1u : 2u) << "nothing visible while the panel works";
    run.cx->run_until_parked();
    run.frame();
    EXPECT_EQ(run.tab_folders().size(), c.closed ? 1u : 2u);
    // The folder leaves the set once its tab has closed. Only the loading panel is still waiting,
    // since nothing here ends its load.
    EXPECT_EQ(run.in_desktop([&](Desktop& d, Window&, auto&) { return d.close_after_save.contains(run.folders[0]); }),
              c.waits && !c.closed);
    // The changed panel's revision 1 shows that its text was stored before the tab went; after a
    // failed save it stays 0.
    EXPECT_EQ(tabs_stored_revision(run.data() / "conversations.sqlite3", run.folders[0]), c.revision);
    if (c.prompt) {
      ASSERT_EQ(run.prompts->size(), 1u);
      const TabsShownPrompt& shown = run.prompts->back();
      EXPECT_EQ(shown.level, fendrel::PromptLevel::Warning);
      EXPECT_EQ(shown.message, c.prompt);
      // The text says that discarding also drops file edits, which is why no second question about
      // files follows that answer.
      EXPECT_EQ(shown.detail, std::optional<std::string>(
                                  "Chat changes could not be saved. Keep editing to copy your text or retry saving. "
                                  "Discard changes closes this project and also discards any unsaved file edits."));
      EXPECT_EQ(shown.answers, (std::vector<std::string>{"Keep editing", "Discard changes"}));
    } else {
      EXPECT_TRUE(run.prompts->empty());
    }
  }
}

TEST_F(TabsTest, AWaitingPanelClosesItsTabAfterItsNextChange) {
  // The second tab is active, so the waiting request belongs to a tab in the background.
  open_tabs(2, 1);
  set_panel(0, TabsPanel::Loading);
  close_tab(0);
  ASSERT_EQ(tab_folders().size(), 2u) << "nothing visible happens while the panel works";
  EXPECT_TRUE(prompts->empty());
  // The panel's load ends: the tab closes without a new click.
  finish_loading(0);
  frame();
  EXPECT_EQ(tab_folders(), std::vector<std::filesystem::path>{folders[1]});
  // The set is kept by folder, so an entry left behind would still name p0 if that folder were
  // opened again.
  EXPECT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.close_after_save.empty(); }));
}

TEST_F(TabsTest, UnsavedChatsComeBeforeUnsavedFilesAndDiscardClosesAtOnce) {
  open_tabs(2, 0);
  // Both reasons to ask hold at once, an unsaved file and a failed chat save, so the prompt that
  // appears shows which one is looked at first.
  files_of(0, folders[0], {{"main.cpp", true}});
  set_panel(0, TabsPanel::SaveFailed);
  close_tab(0);
  ASSERT_EQ(prompts->size(), 1u);
  EXPECT_EQ(prompts->back().message, "This project has unsaved chat changes");
  // Answers are numbered in the order of the prompt's buttons: 0 is Keep editing, 1 is Discard
  // changes.
  answer(1);
  EXPECT_EQ(tab_folders(), std::vector<std::filesystem::path>{folders[1]});
  EXPECT_EQ(prompts->size(), 1u) << "no question about the file edits";
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.confirming; }));
}

TEST_F(TabsTest, UnsavedFilesAskAgainAfterKeepEditingAndCloseAfterDiscard) {
  open_tabs(2, 0);
  files_of(0, folders[0], {{"notes.md", true}});
  close_tab(0);
  ASSERT_EQ(prompts->size(), 1u);
  EXPECT_EQ(prompts->back().message, "This project has unsaved files");
  EXPECT_EQ(prompts->back().detail,
            std::optional<std::string>("Keep editing to save your changes, or discard them and close the project."));
  // While it shows, no second prompt opens, for any tab.
  files_of(1, folders[1], {{"todo.md", true}});
  // p1 has an unsaved file too and would ask on its own; the prompt already open for p0 holds it
  // back, as confirming covers the whole window.
  close_tab(1);
  close_tab(0);
  EXPECT_EQ(prompts->size(), 1u);
  EXPECT_EQ(tab_folders().size(), 2u);
  answer(0);
  EXPECT_EQ(tab_folders().size(), 2u) << "Keep editing keeps the tab";
  // Keep editing must not mark the folder in discard_edits, or the next request could not ask
  // again.
  EXPECT_FALSE(in_desktop([&](Desktop& d, Window&, auto&) { return d.discard_edits.contains(folders[0]); }));

  close_tab(0);
  ASSERT_EQ(prompts->size(), 2u) << "the next request asks again";
  dismiss();
  EXPECT_EQ(tab_folders().size(), 2u) << "a prompt that went away unanswered keeps the tab";
  // The flag has to fall on a dismissal as well, because while it is set no further close request
  // can open a prompt.
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.confirming; }));

  close_tab(0);
  ASSERT_EQ(prompts->size(), 3u);
  answer(1);
  EXPECT_EQ(tab_folders(), std::vector<std::filesystem::path>{folders[1]}) << "Discard changes closes the tab";
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.discard_edits.contains(d.projects.recent.front().path); }));
}

TEST_F(TabsTest, TheAnswerFindsItsTabByFolder) {
  // The tab moved to another index meanwhile: Discard closes it there.
  open_tabs(3, 2);
  files_of(2, folders[2], {{"a.txt", true}});
  close_tab(2);
  ASSERT_EQ(prompts->size(), 1u);
  // remove_tab takes p0 away while the prompt for p2 is still open. p2 moves from index 2 to 1, so
  // an answer tied to the old index would point past the end.
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.remove_tab(0, w, dcx); });
  answer(1);
  EXPECT_EQ(tab_folders(), std::vector<std::filesystem::path>{folders[1]});

}

TEST_F(TabsTest, AnAnswerForATabThatWentMeanwhileDoesNothing) {
  open_tabs(2, 0);
  files_of(1, folders[1], {{"b.txt", true}});
  close_tab(1);
  ASSERT_EQ(prompts->size(), 1u);
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.remove_tab(1, w, dcx); });
  answer(1);
  EXPECT_EQ(tab_folders(), std::vector<std::filesystem::path>{folders[0]});
  // The late answer must leave no mark for a folder that has no tab any more.
  EXPECT_FALSE(in_desktop([&](Desktop& d, Window&, auto&) { return d.discard_edits.contains(folders[1]); }));
}

// A files page that is writing a document or undoing an agent's change drops the close request
// altogether. Unlike a working chat panel, it does not have the request remembered.
TEST_F(TabsTest, ABusyFilesPageIgnoresTheRequest) {
  struct Case {
    const char* what;
    bool saving;
    bool undo;
  };
  for (const Case& c : {Case{"a document being written", true, false}, Case{"an agent's undo running", false, true}}) {
    SCOPED_TRACE(c.what);
    TabsRun run;
    run.open_tabs(2, 0);
    const std::filesystem::path file = "x.cpp";
    // The document has no unsaved edits, so the write or the undo is the only thing that can hold
    // the tab.
    fendrel::Entity<files::Files> page = run.files_of(0, run.folders[0], {{file, false, c.saving}});
    if (c.undo)
      fendrel::testing::in_window(*run.cx, *run.window, [&](Window&, fendrel::App& app) {
        page.update(app, [&](files::Files& f, fendrel::Context<files::Files>& fcx) {
          // The result is asserted because an undo that did not start would leave the page idle,
          // and the row would test nothing.
          ASSERT_TRUE(f.begin_ai_undo(file, fcx));
        });
      });
    run.close_tab(0);
    EXPECT_EQ(run.tab_folders().size(), 2u);
    EXPECT_TRUE(run.prompts->empty()) << "no message either";
    EXPECT_TRUE(run.in_desktop([](Desktop& d, Window&, auto&) { return d.close_after_save.empty(); }));
    // Once the page is done the user asks again.
    run.page_of(page).ai_undo_path.reset();
    // Both busy states are cleared by hand in either row, which takes the place of the write or
    // undo finishing.
    run.page_of(page).documents.at(0).saving = false;
    run.close_tab(0);
    EXPECT_EQ(run.tab_folders().size(), 1u);
  }
}

// Pages are kept by folder and can serve several projects, so removing a tab drops a page only
// when no remaining project lists its folder. What is kept for the project itself goes with the
// tab.
TEST_F(TabsTest, ARemovedTabTakesItsPagesButKeepsAFolderAnotherProjectLists) {
  open_tabs(2, 0);
  const std::filesystem::path shared = state.root() / "work/shared-tree";
  std::filesystem::create_directories(shared);
  files_of(0, shared);
  files_of(1, shared);
  const fendrel::Entity<ai::Ai> first = panel_of(0);
  // The id is taken while the panel is still listed, so that the engine can be asked about the
  // page after the close.
  const std::uint64_t page = page_of(first).page.id();
  ASSERT_TRUE(engine->is_open(page));
  in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    // The page call and the two inserts give p0 something to lose; without them the checks after
    // the close could pass on empty containers.
    static_cast<void>(d.files_page(w, dcx));
    d.close_after_save.insert(folders[0]);
    d.discard_edits.insert(folders[0]);
  });
  close_tab(0);
  in_desktop([&](Desktop& d, Window&, auto&) {
    EXPECT_TRUE(d.files.contains(shared)) << "p1 still lists it";
    EXPECT_TRUE(d.files_watch.contains(shared));
    EXPECT_FALSE(d.files.contains(folders[0]));
    EXPECT_FALSE(d.file_roots.contains(folders[0]));
    EXPECT_FALSE(d.ais.contains(folders[0]));
    EXPECT_FALSE(d.ai_watch.contains(folders[0]));
    EXPECT_FALSE(d.close_after_save.contains(folders[0]));
    EXPECT_FALSE(d.discard_edits.contains(folders[0]));
  });
  EXPECT_FALSE(engine->is_open(page)) << "the panel's engine page is closed";
  // p1 has moved to index 0, so this closes the other project that lists the shared folder.
  close_tab(0);
  EXPECT_FALSE(in_desktop([&](Desktop& d, Window&, auto&) { return d.files.contains(shared); }))
      << "gone with the last project that listed it";
}

TEST_F(TabsTest, RevealingTheActiveTabWithoutOneChangesNothing) {
  open_tabs(0, std::nullopt);
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.reveal_active_tab(w, dcx); });
  // The scroll offset is read only after a frame has been drawn, so that a scroll asked for by the
  // call would have had its chance to show.
  frame();
  in_desktop([](Desktop& d, Window&, auto&) {
    EXPECT_FALSE(d.projects.active);
    EXPECT_EQ(d.tab_scroll.offset().x.value(), 0.0f);
  });
}

}  // namespace
}  // namespace desktop::shell

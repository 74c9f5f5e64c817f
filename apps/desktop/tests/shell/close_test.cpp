// Closing a window: the waits for a state save and for a panel's last
// write, the refusal while a files page is busy, the two prompts and their
// answers; and quitting: every panel of every window saved, and the state
// files being written waited for.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/shell/multi_window/close.h"
#include "desktop_testing/state_files.h"
#include "windows_fixture.h"

namespace desktop::shell {
namespace {

using fendrel::Window;

// Drives desktop windows over the test platform into a close or a quit, then judges the result by
// the windows still open, the prompts recorded and the bytes on disk. A test first puts panels or
// files pages into a chosen state, then asks with request(), which calls the desktop's decision
// directly, or with press_close(), which goes through the platform. Both run the executor until it
// parks, so follow-up work has settled before the next check. Where a save must still be in
// flight, the test makes its calls inside one cx->update instead.
struct CloseTest : WindowsFixture {
  bool request() {
    // The answer is taken before the executor runs on, so false means "not now": a waiting close
    // may already have gone through when request() returns, and first_open() has to be checked
    // separately.
    const bool allowed = in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { return d.request_window_close(w, dcx); });
    cx->run_until_parked();
    return allowed;
  }
  // The platform's close button: the should-close question, then the close.
  void press_close() {
    fendrel::testing::test_window(*cx, *window).simulate_close();
    cx->run_until_parked();
  }
};

TEST_F(CloseTest, AWindowSavingItsStateClosesOnceTheSaveHasEnded) {
  open_tabs(2);
  // The activation starts a save; the close comes before it has run.
  cx->update([&](fendrel::App& app) {
    static_cast<void>(app.update_window(*window, [&](fendrel::AnyView&, Window& w, fendrel::App& app) {
      app.update_entity(*desktop, [&](Desktop& d, Desktop::Cx& dcx) {
        d.activate_tab(1, w, dcx);
        ASSERT_TRUE(d.saving);
        // Asked in the same update as the activation, so the save cannot end in between. The
        // refusal is remembered in `closing`, and no second request follows: the window goes
        // during the parking below.
        EXPECT_FALSE(d.request_window_close(w, dcx));
        EXPECT_TRUE(d.closing);
      });
    }));
  });
  cx->run_until_parked();
  EXPECT_FALSE(first_open()) << "closed by itself after the save";
  EXPECT_TRUE(prompts->empty());
}

TEST_F(CloseTest, AWindowWaitsForAPanelsLastWriteThenClosesOrAsks) {
  open_tabs(1);
  set_panel(0, TabsPanel::Loading);
  EXPECT_FALSE(request());
  EXPECT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.close_wait; }));
  EXPECT_TRUE(prompts->empty()) << "waiting shows no prompt";
  // No new request is made here. The end of the load changes the panel, and that change takes up
  // the close that was left waiting.
  finish_loading(0);
  frame();
  EXPECT_FALSE(first_open()) << "closed at the panel's next change";

  // The failing case needs a fresh app, window and state folder, so it builds a second fixture by
  // hand. TestBody is pure virtual and must be overridden for that; GoogleTest calls no SetUp on
  // such an object, so its state has to come from construction.
  struct Failed : CloseTest {
    void TestBody() override {}
  } failed;
  failed.open_tabs(1);
  failed.set_panel(0, TabsPanel::Loading);
  EXPECT_FALSE(failed.request());
  // The load ends with a change that the panel could not write.
  failed.add_thread(0, "a change", TabsThread::Seen);
  const fendrel::Entity<ai::Ai> failing = failed.panel(0);
  fendrel::testing::in_window(*failed.cx, *failed.window, [&](Window&, fendrel::App& app) {
    failing.update(app, [](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
      // Both fields are set before notify(), so the waiting close sees a finished load together
      // with its error and asks, where the clean load above let the window go.
      a.persistence->loading = false;
      a.persistence->error = "disk full";
      acx.notify();
    });
  });
  failed.cx->run_until_parked();
  ASSERT_EQ(failed.prompts->size(), 1u);
  EXPECT_EQ(failed.prompts->back().message, "Tavrolith has unsaved chat changes");
  EXPECT_TRUE(failed.first_open());
}

TEST_F(CloseTest, UnsavedChatsAreAskedAboutBeforeFilesAndDiscardingClosesWithoutASecondPrompt) {
  open_tabs(1);
  set_panel(0, TabsPanel::SaveFailed);
  // Two reasons to ask now exist at once, a failed chat save and an edited file. One prompt has to
  // cover both, which is why its detail also speaks of the file edits.
  files_of(0, folders[0], {{"notes.md", true}});
  EXPECT_FALSE(request());
  ASSERT_EQ(prompts->size(), 1u);
  EXPECT_EQ(prompts->back().level, fendrel::PromptLevel::Warning);
  EXPECT_EQ(prompts->back().message, "Tavrolith has unsaved chat changes");
  EXPECT_EQ(prompts->back().detail,
            std::optional<std::string>("Chat changes could not be saved. Keep editing to copy your text or retry "
                                       "saving. Discard changes closes this window and also discards any unsaved file "
                                       "edits."));
  EXPECT_EQ(prompts->back().answers, (std::vector<std::string>{"Keep editing", "Discard changes"}));
  // A second request while it shows opens no second prompt.
  EXPECT_FALSE(request());
  EXPECT_EQ(prompts->size(), 1u);
  // Answers go by their place in the list checked above: 0 is "Keep editing", 1 is "Discard
  // changes".
  answer(1);
  EXPECT_FALSE(first_open());
  EXPECT_EQ(prompts->size(), 1u) << "no question about the files";
}

TEST_F(CloseTest, UnsavedFilesAskAgainAfterKeepEditingAndCloseAfterDiscard) {
  open_tabs(1);
  files_of(0, folders[0], {{"notes.md", true}});
  EXPECT_FALSE(request());
  ASSERT_EQ(prompts->size(), 1u);
  EXPECT_EQ(prompts->back().message, "Tavrolith has unsaved files");
  EXPECT_EQ(prompts->back().detail,
            std::optional<std::string>("Keep editing to save your changes, or discard them and close the window."));
  // Keeping the window also ends the open question; otherwise the next request would count as a
  // repeat and the prompt count would stay at 1.
  answer(0);
  EXPECT_TRUE(first_open());
  EXPECT_FALSE(request());
  EXPECT_EQ(prompts->size(), 2u) << "asked again";
  dismiss();
  EXPECT_TRUE(first_open()) << "a prompt gone unanswered keeps the window";
  EXPECT_FALSE(request());
  ASSERT_EQ(prompts->size(), 3u);
  answer(1);
  EXPECT_FALSE(first_open());
}

TEST_F(CloseTest, ABusyFilesPageRefusesTheCloseSilentlyUntilItsWriteIsOver) {
  open_tabs(1);
  // Not edited but being saved: there is nothing to ask the user, only a write that must not be
  // cut off.
  const fendrel::Entity<files::Files> page = files_of(0, folders[0], {{"notes.md", false, true}});
  EXPECT_FALSE(request());
  EXPECT_TRUE(prompts->empty());
  EXPECT_TRUE(first_open());
  fendrel::testing::in_window(*cx, *window, [&](Window&, fendrel::App& app) {
    // Written straight into the page with no notify(), and the test then makes a new request
    // instead of expecting the refused one to come back.
    for (files::Document& document : const_cast<files::Files&>(page.read(app)).documents)
      document.saving = false;
  });
  EXPECT_TRUE(request()) << "a later close succeeds";
}

TEST_F(CloseTest, AnEmptyWindowClosesAtOnceAndAPromptAnsweredAfterItsWindowWentDoesNothing) {
  open_tabs(0);
  // A yes is only permission. The window stays until press_close() carries the close out.
  EXPECT_TRUE(request());
  press_close();
  EXPECT_FALSE(first_open());

  struct Late : CloseTest {
    void TestBody() override {}
  } late;
  late.open_tabs(1);
  late.files_of(0, late.folders[0], {{"notes.md", true}});
  EXPECT_FALSE(late.request());
  ASSERT_EQ(late.prompts->size(), 1u);
  // Removes the window under its open prompt without asking the close question again.
  late.in_desktop([](Desktop&, Window& w, auto&) { w.remove_window(); });
  late.cx->run_until_parked();
  EXPECT_FALSE(late.prompts->back().view.upgrade()) << "the prompt went with its window";
}

TEST_F(CloseTest, QuittingSavesEveryPanelOfEveryWindowBeforeTheQuitWait) {
  open_tabs(6, 0);
  for (std::size_t tab = 0; tab < 6; ++tab)
    set_panel(tab, TabsPanel::Loaded);
  const WindowDesktop second = open_second();
  // Tabs are named by folder and not by index, so folders[tab] stays right while the first
  // window's list shrinks.
  for (std::size_t tab = 3; tab < 6; ++tab)
    act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.move_tab(folders[tab], second, {}, w, dcx); });
  // Each panel gets a chat change that no write has taken yet.
  std::vector<std::int64_t> before;
  // Each folder gets its own starting revision, since the panels may have been written a different
  // number of times so far.
  for (std::size_t tab = 0; tab < 6; ++tab)
    before.push_back(tabs_stored_revision(data() / "conversations.sqlite3", folders[tab]));
  cx->update([&](fendrel::App& app) {
    for (std::size_t tab = 0; tab < 6; ++tab) {
      // Tabs 0 to 2 stayed in the first window and 3 to 5 are in the second, so each panel is
      // looked up in the window that now holds it.
      const fendrel::Entity<ai::Ai> made = (tab < 3 ? desktop->read(app) : second.second.read(app)).ais.at(folders[tab]);
      made.update(app, [&](ai::Ai& a, fendrel::Context<ai::Ai>&) {
        a.threads.front().title = fendrel::SharedString("renamed " + std::to_string(tab));
        a.threads.front().named = true;
      });
    }
  });
  // Nothing parks between the edits and the quit, so the quit itself has to get them stored.
  cx->quit();
  for (std::size_t tab = 0; tab < 6; ++tab)
    EXPECT_GT(tabs_stored_revision(data() / "conversations.sqlite3", folders[tab]), before[tab]) << tab;
}

TEST_F(CloseTest, QuittingWaitsForTheStateFilesBeingWrittenAndNamesWhatItCouldNot) {
  open_tabs(2);
  // A save is started and the program quits before it ran.
  cx->update([&](fendrel::App& app) {
    static_cast<void>(app.update_window(*window, [&](fendrel::AnyView&, Window& w, fendrel::App& app) {
      app.update_entity(*desktop, [&](Desktop& d, Desktop::Cx& dcx) { d.activate_tab(1, w, dcx); });
    }));
  });
  // Called with the save still pending; running the executor first would hide a quit that does not
  // wait.
  cx->quit();
  EXPECT_EQ(projects::Projects::parse(desktop::testing::file_bytes(data() / "projects.json"))->active,
            std::optional<std::uint64_t>(1))
      << "the change is written before the program ends";
  // A quit that lost nothing has nothing to name, so not even the log file is made.
  EXPECT_FALSE(std::filesystem::exists(data() / "logs/app.log"));

  // A write that never ends is given up after the limit, and named.
  struct Stuck : CloseTest {
    void TestBody() override {}
  } stuck;
  stuck.open_tabs(1);
  // Registers a pending write that nothing in this test ends, so the quit has to run into its
  // limit.
  stuck.cx->update([](fendrel::App& app) { static_cast<void>(pending_writes::begin("projects.json", app)); });
  stuck.cx->quit();
  const std::string log = desktop::testing::file_bytes(stuck.data() / "logs/app.log");
  EXPECT_NE(log.find("quit before these were written: projects.json\n"), std::string::npos) << log;
  // The text found above ends in a newline, so a count of 1 means it closes the log's single line
  // and no other entry was written.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(CloseTest, TwoWindowsQuittingInOneUpdateLoseNothing) {
  open_tabs(2, 0);
  const WindowDesktop second = open_second();
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.move_tab(folders[1], second, {}, w, dcx); });
  cx->update([&](fendrel::App& app) {
    // Both windows go inside one update, so the first one's closing work cannot settle before the
    // second is removed.
    for (const fendrel::AnyWindowHandle& handle : {*window, second.first})
      static_cast<void>(app.update_window(handle, [](fendrel::AnyView&, Window& w, fendrel::App&) { w.remove_window(); }));
  });
  cx->run_until_parked();
  EXPECT_EQ(window_count(), 0u);
  const std::vector<projects::Project> tabs =
      projects::Projects::parse(desktop::testing::file_bytes(data() / "projects.json"))->tabs;
  // Each window held one tab. A save that put just its own list in the shared file would leave 1
  // here.
  EXPECT_EQ(tabs.size(), 2u) << "both projects are still listed for the next start";
}

}  // namespace
}  // namespace desktop::shell

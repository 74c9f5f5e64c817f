// When a loaded panel saves, on the test dispatcher's clock and a real file:
// the delayed save, the follow-up after a save in flight, a revision
// conflict with another window, what the panel answers a closing window,
// the save made while the program quits (after the save in flight), and the
// window's close and quit handled through its record.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/panel_fixture.h"
#include "desktop/ai/preferences.h"
#include "shell/desktop_fixture.h"
#include "storage_fixture.h"

namespace desktop::ai::storage_testing {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;
using storage::CloseState;
using testing::PanelHarness;

// The file is declared before the harness, so it is built first and destroyed last. The panel is
// gone before the temporary folder holding its database is removed.
struct SchedulePanel {
  StorageFile file;
  PanelHarness h;
  // With a saved row the panel loads revision 1, holding thread 1 with two messages. A later
  // revision of 2 therefore means exactly one further save.
  explicit SchedulePanel(bool saved_row = true) {
    if (saved_row)
      file.save(snapshot({thread(1, 2)}));
    h.open(file.project, file.path);
    h.reset_counts();
  }
  // Without the notification no delayed save gets scheduled. A caller passes false to check that
  // closing or quitting finds the difference by itself.
  void rename(const std::string& title, bool notify = true) {
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      ai.threads[0].title = fendrel::SharedString(title);
      if (notify)
        cx.notify();
    });
  }
  void wait(int milliseconds) {
    // Moving the clock makes a delayed save due, and running until parked then carries it through
    // to the file. Both are needed before the stored revision can be checked.
    h.cx.advance_clock(std::chrono::milliseconds(milliseconds));
    h.cx.run_until_parked();
  }
  // Asking is not a plain read: with unsaved changes the call itself starts the save, so a second
  // call can answer differently.
  CloseState close() {
    return h.update([](Ai& ai, fendrel::Window&, Cx& cx) { return ai.prepare_close(cx); });
  }
  // Hands over a reference to the live state, so a case can force a flag directly. It dereferences
  // the persistence, which must still be there, so cases that reset it go through the harness
  // instead.
  template <class F>
  decltype(auto) store(F&& f) {
    return h.update([&](Ai& ai, fendrel::Window&, Cx&) -> decltype(auto) { return f(*ai.persistence); });
  }
};

TEST(SaveScheduling, ABurstOfChangesIsOneSaveThreeHundredMillisecondsAfterItsFirst) {
  SchedulePanel p;
  ASSERT_EQ(p.file.revision(), 1);
  // The changes fall at 0, 10, … 90 ms and the loop ends at 100 ms, so waiting 199 more reaches
  // 299. A delay restarted by each change would run until 390 ms and fail the check at 300.
  for (int i = 1; i <= 10; ++i) {
    p.rename("change " + std::to_string(i));
    p.wait(10);
  }
  p.wait(199);
  EXPECT_EQ(p.file.revision(), 1) << "299 ms after the first change";
  p.wait(1);
  EXPECT_EQ(p.file.revision(), 2);
  EXPECT_NE(p.file.stored().find("\"change 10\""), std::string::npos) << "the one save holds all ten";
  // A finished save notifies too, which could schedule another. The longer wait shows that an
  // unchanged panel doesn't keep raising its own revision.
  p.wait(1000);
  EXPECT_EQ(p.file.revision(), 2) << "its own notification writes nothing more";
}

TEST(SaveScheduling, SavingNowWithNothingChangedOnlyCancelsTheDelayedSave) {
  SchedulePanel p;
  // Notifies without touching any thread, so a delayed save is scheduled although the panel still
  // equals what is stored.
  p.h.update([](Ai&, fendrel::Window&, Cx& cx) { cx.notify(); });
  EXPECT_TRUE(p.h.save_waiting());
  p.h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.save_now(cx); });
  EXPECT_FALSE(p.h.save_waiting());
  p.wait(1000);
  EXPECT_EQ(p.file.revision(), 1);
}

TEST(SaveScheduling, ChangesDuringASaveAreWrittenByOneFollowUpSave) {
  SchedulePanel p;
  // Everything happens inside one update, so the save can't finish between the two titles. It has
  // taken its copy with \"first\" before \"second\" is set, which is why revision 2 holds the
  // older title.
  p.h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].title = fendrel::SharedString("first");
    ai.save_now(cx);
    EXPECT_TRUE(ai.persistence->saving);
    ai.threads[0].title = fendrel::SharedString("second");
    cx.notify();
  });
  EXPECT_FALSE(p.h.save_waiting()) << "nothing is scheduled while a save is in flight";
  p.h.cx.run_until_parked();
  EXPECT_EQ(p.file.revision(), 2);
  EXPECT_NE(p.file.stored().find("\"first\""), std::string::npos);
  EXPECT_TRUE(p.h.save_waiting()) << "the finished save's notification schedules the next";
  // The follow-up waits its own full 300 ms, counted from the notification of the save that just
  // ended.
  p.wait(300);
  EXPECT_EQ(p.file.revision(), 3);
  EXPECT_NE(p.file.stored().find("\"second\""), std::string::npos);
}

TEST(SaveScheduling, AnotherWindowsSaveLeavesTheConflictUntilRetryAndBlocksSaves) {
  SchedulePanel first;
  PanelHarness second;
  // The second panel loads revision 1 before the first one saves revision 2. Its next save then
  // builds on a revision the file no longer has, which is the conflict. Opening it after that save
  // would give none.
  second.open(first.file.project, first.file.path);
  first.rename("mine");
  first.wait(300);
  ASSERT_EQ(first.file.revision(), 2);

  // Changes the second panel and waits out the delay on that panel's own clock; the first
  // harness's wait doesn't drive it.
  const auto edit = [&](const std::string& title) {
    second.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      ai.threads[0].title = fendrel::SharedString(title);
      cx.notify();
    });
    second.cx.advance_clock(std::chrono::milliseconds(300));
    second.cx.run_until_parked();
  };
  const std::string conflict(storage::database::k_conflict);
  edit("theirs");
  second.read([&](const Ai& ai, const fendrel::App&) { EXPECT_EQ(ai.persistence->error, conflict); });
  EXPECT_EQ(first.file.revision(), 2);
  EXPECT_NE(first.file.stored().find("\"mine\""), std::string::npos) << "the file keeps the first window's save";
  second.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    const tavrolith_ui::theme::Palette palette =
        tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
    EXPECT_TRUE(ai.storage_notice(palette, cx).has_value());
  });

  edit("theirs again");
  EXPECT_EQ(first.file.revision(), 2) << "later changes are kept in memory only";
  // Tells a blocked save from a late one: with the conflict standing, the notification did not
  // even start the delay.
  EXPECT_FALSE(second.save_waiting());
  // Retrying doesn't adopt the other window's revision or overwrite it. The file is still at 2, so
  // the same conflict comes back and the edits stay unsaved.
  second.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.retry_storage(window, cx); });
  second.cx.run_until_parked();
  second.read([&](const Ai& ai, const fendrel::App&) { EXPECT_EQ(ai.persistence->error, conflict) << "again"; });
  EXPECT_EQ(second.update([](Ai& ai, fendrel::Window&, Cx& cx) { return ai.prepare_close(cx); }),
            CloseState::Unsaved);
  EXPECT_EQ(first.file.revision(), 2);
}

TEST(SaveScheduling, EachStateAnswersTheClosingWindowAsItsRowSays) {
  // Each row is asked twice, with the application run in between. The first answer must be
  // `answer`, the second `then`, or `answer` again when `then` is empty.
  struct Case {
    const char* why;
    bool saved_row;
    std::function<void(SchedulePanel&)> set_up;
    CloseState answer;
    // The answer once the application has run again, when it differs.
    std::optional<CloseState> then;
    // The file's revision after both requests: 1 when the close wrote nothing, 2 when it saved
    // once.
    std::int64_t revision;
  };
  const std::vector<Case> cases = {
      {"nothing changed", true, [](SchedulePanel&) {}, CloseState::Ready, std::nullopt, 1},
      {"a change: the close saves it", true, [](SchedulePanel& p) { p.rename("changed", false); }, CloseState::Wait,
       CloseState::Ready, 2},
      {"a delayed save pending", true, [](SchedulePanel& p) { p.rename("changed"); }, CloseState::Wait,
       CloseState::Ready, 2},
      {"a save in flight", true,
       [](SchedulePanel& p) {
         // The save starts inside the update and the application hasn't run when the close is
         // asked, so the request meets it still in flight.
         p.h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
           ai.threads[0].title = fendrel::SharedString("saving");
           ai.save_now(cx);
         });
       },
       CloseState::Wait, CloseState::Ready, 2},
      {"still loading", true, [](SchedulePanel& p) { p.store([](storage::Persistence& s) { s.loading = true; }); },
       CloseState::Wait, std::nullopt, 1},
      {"the load failed", true,
       [](SchedulePanel& p) {
         // After a failed load the panel doesn't hold what the file holds. The close goes ahead
         // without writing the renamed thread, and revision 1 stays as it was.
         p.store([](storage::Persistence& s) {
           s.failed = true;
           s.error = "broken";
         });
         p.rename("changed", false);
       },
       CloseState::Ready, std::nullopt, 1},
      {"the load failed with a context waiting", true,
       [](SchedulePanel& p) {
         // Differs from the case above by the waiting context, which closing would lose. That
         // alone turns the answer from Ready into Unsaved.
         p.store([](storage::Persistence& s) {
           s.failed = true;
           s.error = "broken";
         });
         p.h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
           ai.attach_context(files::AttachSelection{{.path = "/a"}}, window, cx);
         });
       },
       CloseState::Unsaved, std::nullopt, 1},
      {"a save failed, nothing changed since", true,
       [](SchedulePanel& p) { p.store([](storage::Persistence& s) { s.error = "disk full"; }); }, CloseState::Ready,
       std::nullopt, 1},
      {"a save failed and something changed", true,
       [](SchedulePanel& p) {
         // An error by itself lets the window go, as the case above shows. Together with a change
         // that never reached the file it makes the answer Unsaved.
         p.store([](storage::Persistence& s) { s.error = "disk full"; });
         p.rename("changed", false);
       },
       CloseState::Unsaved, std::nullopt, 1},
      {"an attachment being staged", true,
       [](SchedulePanel& p) {
         // Nothing in the test ends the staging, so the second request waits as well. The rename
         // isn't saved meanwhile, which keeps the revision at 1.
         p.h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].staging = 1; });
         p.rename("changed", false);
       },
       CloseState::Wait, std::nullopt, 1},
      {"a worktree being made", true,
       [](SchedulePanel& p) { p.h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].creating_worktree = true; }); },
       CloseState::Wait, std::nullopt, 1},
      {"no conversations file", true, [](SchedulePanel& p) { p.h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.persistence.reset(); }); },
       CloseState::Ready, std::nullopt, 1},
      {"no conversations file and a context waiting", true,
       [](SchedulePanel& p) {
         // Here the persistence itself is gone, so the answer rests on the queued context alone:
         // without one the same panel is Ready.
         p.h.update([](Ai& ai, fendrel::Window&, Cx&) {
           ai.persistence.reset();
           ai.queued_contexts.push_back(files::AttachSelection{{.path = "/a"}});
         });
       },
       CloseState::Unsaved, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh file and panel for each case, so a forced flag or a raised revision can't carry over
    // into the next one.
    SchedulePanel p(c.saved_row);
    c.set_up(p);
    EXPECT_EQ(p.close(), c.answer);
    // Lets a save begun by the first request land. Waiting states that were forced by hand have
    // nothing to finish them and answer Wait again.
    p.h.cx.run_until_parked();
    EXPECT_EQ(p.close(), c.then.value_or(c.answer));
    p.h.cx.run_until_parked();
    EXPECT_EQ(p.file.revision(), c.revision);
  }
}

TEST(SaveScheduling, AWaitingCloseSavesNoMoreForWhatARunningTurnStreams) {
  SchedulePanel p;
  // The first request saves the running turn as it stands and marks the close as waiting. That
  // mark matters below: otherwise new output would count as a change at each request, and a
  // streaming turn could hold the window open.
  p.h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].busy = true;
    ai.threads[0].turn = 2;
    ai.threads[0].title = fendrel::SharedString("running");
    EXPECT_EQ(ai.prepare_close(cx), CloseState::Wait);
    EXPECT_TRUE(ai.persistence->close_wait);
  });
  p.h.cx.run_until_parked();
  ASSERT_EQ(p.file.revision(), 2);
  // The turn goes on streaming; the close asked again lets the window go.
  p.h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    stream_message(ai.threads[0], Role::Assistant, "2:m1", "more output", true);
    // The thread now differs from revision 2, yet the answer is Ready and no save starts. Output
    // streamed after the waiting close's save is not written.
    EXPECT_EQ(ai.prepare_close(cx), CloseState::Ready);
    EXPECT_FALSE(ai.persistence->saving);
  });
  EXPECT_EQ(p.file.revision(), 2);
}

TEST(SaveScheduling, QuittingWaitsForTheSaveInFlightThenSavesWhatChangedSince) {
  SchedulePanel p;
  // No executor runs inside this update, so the quit must finish both saves before it returns.
  // From the loaded revision 1, the save in flight makes 2 and the later title makes 3.
  p.h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].title = fendrel::SharedString("in flight");
    ai.save_now(cx);
    ai.threads[0].title = fendrel::SharedString("after it");
    ai.save_before_quit(cx);
    EXPECT_FALSE(ai.persistence->saving);
    EXPECT_EQ(ai.persistence->revision, 3);
  });
  // Checked before the application runs again, which proves that the write doesn't depend on work
  // left for later.
  EXPECT_EQ(p.file.revision(), 3);
  EXPECT_NE(p.file.stored().find("\"after it\""), std::string::npos);
  // The in-flight save's own ending finds it taken over and records nothing.
  p.h.cx.run_until_parked();
  EXPECT_EQ(p.h.read([](const Ai& ai, const fendrel::App&) { return ai.persistence->revision; }), 3);

  // Nothing is written while an error stands, a load runs or nothing changed.
  for (const auto& [why, set_up] : std::vector<std::pair<const char*, std::function<void(storage::Persistence&)>>>{
           {"an error", [](storage::Persistence& s) { s.error = "disk full"; }},
           {"loading", [](storage::Persistence& s) { s.loading = true; }},
           {"a failed load", [](storage::Persistence& s) { s.failed = true; }},
       }) {
    SCOPED_TRACE(why);
    SchedulePanel q;
    q.store(set_up);
    // Gives the quit a real difference to save, so an unchanged revision can be put down to the
    // forced state.
    q.rename("unsaved", false);
    q.h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.save_before_quit(cx); });
    EXPECT_EQ(q.file.revision(), 1);
  }
  SchedulePanel same;
  same.h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.save_before_quit(cx); });
  EXPECT_EQ(same.file.revision(), 1);
}

// The window's record asks its panels before it closes and saves them when
// the program quits.
struct ShellSaving : shell::DesktopFixture {
  std::filesystem::path project;
  // Lays out the files the desktop reads when it starts, so each test calls open() afterwards. The
  // one tab is the project in Ai mode.
  void SetUp() override {
    project = state.root() / "work/web";
    std::filesystem::create_directories(project);
    desktop::testing::write_bytes(data() / "projects.json",
                                  "{\"tabs\": [{\"path\": \"" + project.string() +
                                      "\", \"mode\": \"Ai\", \"sidebar_open\": true}], \"active\": 0, \"recent\": []}");
    desktop::testing::write_bytes(data() / "settings.json",
                                  R"({"onboarding": {"version": 1, "step": "done", "outcome": "completed"}})");
  }
  std::int64_t revision() {
    // Borrows the fixture's query by pointing it at the desktop's own database and project key.
    // The temporary folder the reader makes for itself plays no part.
    StorageFile reader;
    reader.path = data() / "conversations.sqlite3";
    reader.project = project.string();
    return reader.revision();
  }
  void rename(const std::string& title) {
    in_desktop([&](shell::Desktop& d, fendrel::Window& w, fendrel::Context<shell::Desktop>& dcx) {
      // Sends no notification, so no delayed save is set off. A revision of 1 afterwards comes
      // from the close or the quit.
      d.ai(w, dcx)->update(dcx.app(), [&](Ai& ai, Cx&) { ai.threads[0].title = fendrel::SharedString(title); });
    });
  }
};

TEST_F(ShellSaving, AWindowClosesOnlyOnceItsPanelsSaveHasLanded) {
  desktop::testing::write_bytes(data() / "ai-preferences.json",
                                R"({"provider": "claude", "options": [["claude", {"model": "opus"}]]})");
  open();
  // The preferences were read beside projects.json, and the first thread
  // starts as they say.
  cx->update([&](fendrel::App& app) {
    ASSERT_TRUE(app.has_global<preferences::Preferences>());
    EXPECT_EQ(app.global<preferences::Preferences>().path, data() / "ai-preferences.json");
  });
  in_desktop([&](shell::Desktop& d, fendrel::Window& w, fendrel::Context<shell::Desktop>& dcx) {
    const Ai& ai = d.ai(w, dcx)->read(dcx.app());
    EXPECT_EQ(ai.threads[0].provider, protocol::Provider::Claude);
    EXPECT_EQ(ai.threads[0].options.model, "opus");
  });
  // Lets the panel's load end before the rename, since a panel that is still loading writes
  // nothing.
  cx->run_until_parked();
  rename("written on close");
  const bool closed_at_once =
      in_desktop([&](shell::Desktop& d, fendrel::Window& w, fendrel::Context<shell::Desktop>& dcx) {
        // The request returns false and leaves close_wait set on the record. The landing save uses
        // it to ask again, so the test makes no second request.
        const bool closes = d.request_window_close(w, dcx);
        EXPECT_TRUE(d.close_wait);
        return closes;
      });
  EXPECT_FALSE(closed_at_once) << "the window waits for its panel's save";
  cx->run_until_parked();
  EXPECT_EQ(revision(), 1);
  EXPECT_TRUE(cx->update([](fendrel::App& app) { return app.windows().empty(); }))
      << "the landed save asked again, and the window went";
}

TEST_F(ShellSaving, QuittingSavesEveryPanelOfTheWindow) {
  open();
  in_desktop([&](shell::Desktop& d, fendrel::Window& w, fendrel::Context<shell::Desktop>& dcx) {
    // Asks for the panel just so that it exists and can load; the result isn't needed.
    static_cast<void>(d.ai(w, dcx));
  });
  cx->run_until_parked();
  rename("written on quit");
  cx->quit();
  // Read straight after quit() without running the application, so the save has to be complete
  // when quit() returns.
  EXPECT_EQ(revision(), 1);
}

}  // namespace
}  // namespace desktop::ai::storage_testing

// A panel loading a project's saved conversations from a real file: what
// comes back of each thread after a restart, the repairs a restart makes,
// what waits for the load, the failures that leave the file as it was, and
// the panel's snapshot sharing the lists that did not change.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/panel_fixture.h"
#include "desktop/ai/storage/validate.h"
#include "desktop/shell/look.h"
#include "desktop_testing/state_files.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_component/init.h"
#include "storage_fixture.h"

namespace desktop::ai::storage_testing {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;
using testing::PanelHarness;

// A panel opened over `file`, its load applied.
struct LoadedPanel {
  // Members are destroyed in reverse order, so the harness `h` and its panel go before the `file`
  // they read from. Swapping the two fields would tear the file down under a panel that is still
  // open.
  StorageFile file;
  PanelHarness h;
  // Kept apart from construction so that a test can first save rows into `file` or damage it. What
  // is written after this call is not seen by the load that this call applies.
  void open() { h.open(file.project, file.path); }
  template <class F>
  decltype(auto) read(F&& f) {
    // `decltype(auto)` on both levels hands back just what `f` returns, void included. That
    // matters because an ASSERT inside `f` needs a void lambda, and it leaves that lambda alone,
    // not the whole test.
    return h.read([&](const Ai& ai, const fendrel::App& app) -> decltype(auto) { return f(ai, app); });
  }
  // Runs the clock past the delayed save.
  void settle() {
    // Both steps are needed, in this order: advancing the clock makes the delayed save due, and
    // running until parked lets the work it starts finish. A test that reads the file without the
    // second step could look before the write.
    h.cx.advance_clock(std::chrono::milliseconds(400));
    h.cx.run_until_parked();
  }
};

// No row is saved before the panel opens, so the load finds nothing to restore. The test follows
// the revision from 0 (no row written), through an idle delay, to 1 after a single edit.
TEST(SavedLoad, AProjectWithoutARowKeepsItsFirstThreadAndWritesNothingUntilAChange) {
  LoadedPanel p;
  p.open();
  p.settle();
  p.read([](const Ai& ai, const fendrel::App&) {
    ASSERT_TRUE(ai.persistence);
    EXPECT_FALSE(ai.persistence->loading);
    EXPECT_EQ(ai.persistence->revision, 0);
    // `saved` is what the panel takes the file to hold. It is set even though there is no row,
    // with the panel's own first thread in it, which is why the idle delay that has already passed
    // finds no difference to write.
    ASSERT_TRUE(ai.persistence->saved);
    EXPECT_EQ(ai.threads.size(), 1u);
    EXPECT_EQ(ai.persistence->saved->threads.size(), 1u);
  });
  EXPECT_EQ(p.file.revision(), 0) << "nothing differs from the state the panel was made with";
  EXPECT_EQ(p.file.count("SELECT COUNT(*) FROM user_accounts"), 1) << "the load wrote the guest account";
  // The title alone is changed, the smallest difference from `saved` that calls for a write. The
  // delay then has to pass again before the file can be looked at.
  p.h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].title = fendrel::SharedString("Renamed");
    cx.notify();
  });
  p.settle();
  EXPECT_EQ(p.file.revision(), 1);
  EXPECT_NE(p.file.stored().find("\"Renamed\""), std::string::npos);

  // A second panel over the same file loads what the first saved, and adds
  // no second guest.
  PanelHarness again;
  // The first panel is still open here, so two panels use one file. `again` is declared after `p`
  // and is destroyed before it, and with it before the file.
  again.open(p.file.project, p.file.path);
  EXPECT_EQ(again.read([](const Ai& ai, const fendrel::App&) { return std::string(ai.threads[0].title.view()); }),
            "Renamed");
  EXPECT_EQ(p.file.count("SELECT COUNT(*) FROM user_accounts"), 1);
}

// The first and third threads stand for the threads not shown: each comes back with its place in
// the history but without messages. The second, chosen by index 1 in the snapshot, is the one
// whose page is read.
TEST(SavedLoad, OnlyTheActiveThreadComesWithItsNewestPage) {
  LoadedPanel p;
  storage::SavedThread first = thread(1, 3);
  storage::SavedThread second = thread(2, 100);
  // The messages take positions 0 to 99, so position 100 is one past the last of them. Steps and
  // changes land there when no message has followed them yet, and a load that stopped at the last
  // message would lose them.
  second.activities = storage::Shared<ActivityEntry>({activity(1, 99, "edit"), activity(1, 100, "after")});
  second.changes = storage::Shared<changes::ChangeEntry>({change(1, 100)});
  storage::SavedThread third = thread(3, 5);
  p.file.save(snapshot({first, second, third}, 1));
  p.open();
  p.read([](const Ai& ai, const fendrel::App&) {
    ASSERT_EQ(ai.threads.size(), 3u);
    EXPECT_EQ(ai.selected, 1u);
    // `history_start` is the position of the first message in memory; what lies below it is still
    // in the file. With no message loaded it equals the message count, here 3, and 5 for the third
    // thread.
    EXPECT_EQ(ai.threads[0].history_start, 3u);
    EXPECT_TRUE(ai.threads[0].messages->empty());
    EXPECT_EQ(ai.threads[2].history_start, 5u);
    EXPECT_TRUE(ai.threads[2].messages->empty());
    const Thread& active = ai.threads[1];
    // 100 messages less a page of 80 gives 20, so positions 20 to 99 are in memory and "Message
    // 99" is the last.
    EXPECT_EQ(active.history_start, 20u) << "the newest 80 of 100";
    ASSERT_EQ(active.messages->size(), 80u);
    EXPECT_EQ(active.messages->back().body.view(), "Message 99");
    ASSERT_EQ(active.activities->size(), 2u) << "the items after the last message have their place";
    EXPECT_EQ(active.changes->size(), 1u);
    // What the panel holds is what the file holds: nothing to write.
    ASSERT_TRUE(ai.persistence->saved);
    // The saved form must be cut to the same page as the live thread. If it still described all
    // 100 messages, the comparison before the next save would see a difference and write the file
    // for nothing.
    EXPECT_EQ(ai.persistence->saved->threads[1].history_start, 20u);
    EXPECT_EQ(ai.persistence->saved->threads[1].messages->size(), 80u);
  });
  // Read after the load and before the delay, so the comparison below catches a delayed save that
  // the load itself set off.
  const std::int64_t revision = p.file.revision();
  p.settle();
  EXPECT_EQ(p.file.revision(), revision) << "a load that needed no repair writes nothing";
}

// Six threads go through one load, each with a different leftover of the last run. The expected
// values below differ from the saved ones where a repair is due and equal them where the thread
// must be left alone.
TEST(SavedLoad, ARestartRepairsEachThreadAsItWasLeft) {
  LoadedPanel p;
  // 1: saved while a turn ran, with running and waiting steps.
  storage::SavedThread busy = thread(1, 2);
  // A saved `busy` means the file was written during a turn. No turn survives a restart, so the
  // flag is cleared, the thread is marked unseen and its status and outcome are replaced.
  busy.busy = true;
  busy.status = "Running tests";
  busy.last_submission = queue::Draft{"Run the tests", {}, std::nullopt, {}};
  // Saved as Completed although Interrupted is expected, so the check below fails if the old
  // outcome is merely carried over.
  busy.last_outcome = protocol::TurnStatus::Completed;
  // Running and Waiting are unfinished states and become Interrupted. Failed is final and has to
  // stay, or a restart would rewrite the record of what happened.
  busy.activities = storage::Shared<ActivityEntry>({activity(1, 1, "run", protocol::ActivityState::Running),
                                                    activity(1, 1, "ask", protocol::ActivityState::Waiting),
                                                    activity(1, 1, "done", protocol::ActivityState::Failed)});
  // The last field is empty, so this compaction has no result yet and its state is replaced on
  // load. Thread 2 has 200 in the same place and keeps "Compacted".
  busy.usage.compaction = engine::usage::Compaction{"Compacting", 1000, std::nullopt};
  busy.draft = "half-typed";
  // 2: two queued messages, not paused; an edit saved as not paused.
  storage::SavedThread queued = thread(2, 0);
  // The ids 1 and 2 lie below `next_queued`, 3, so a message queued later gets an id of its own.
  // The edit two lines down refers to the second message by its id, 2.
  queued.queue = {{1, queue::Draft{"one", {}, std::nullopt, {}}}, {2, queue::Draft{"two", {}, std::nullopt, {}}}};
  queued.next_queued = 3;
  // The last field is the pause to go back to once the edit ends. It has to be repaired along with
  // the queue's own flag: left false, ending the edit would let the queue run after a restart.
  queued.queue_edit = queue::QueueEdit{2, queue::Draft{"before", {}, std::nullopt, {}}, false};
  queued.usage.compaction = engine::usage::Compaction{"Compacted", 1000, 200};
  // 3: an empty queue saved paused.
  storage::SavedThread paused = thread(3, 0);
  paused.queue_paused = true;
  // 4: history without a native session: lost to its agent.
  storage::SavedThread lost = thread(4, 1);
  // The fixture's threads come with a session id, so a thread without one has to drop it
  // explicitly.
  lost.session_id.reset();
  lost.error = "kept only with a session";
  // 5: the same with a session keeps its error.
  storage::SavedThread kept = thread(5, 1);
  kept.error = "kept only with a session";
  // 6: handed over, nothing after the hand-off but a user message.
  storage::SavedThread handed = thread(6, 2);
  handed.session_id.reset();
  // The third field is the message position of the hand-off, 1: message 0 was there before it and
  // message 1, the user's, came after.
  handed.handoffs.push_back(handoff::Handoff{protocol::Provider::Codex, 1, 1, std::nullopt, std::nullopt, {}});
  handed.messages = storage::Shared<storage::SavedMessage>({message("first", Role::Assistant), message("again")});

  // The busy thread is the active one; the others keep their messages in
  // the file, so only `history_start` speaks for them.
  p.file.save(snapshot({busy, queued, paused, lost, kept, handed}));
  p.open();
  p.read([](const Ai& ai, const fendrel::App& app) {
    ASSERT_EQ(ai.threads.size(), 6u);
    const Thread& t1 = ai.threads[0];
    EXPECT_FALSE(t1.busy);
    EXPECT_TRUE(t1.unseen);
    EXPECT_EQ(t1.last_outcome, protocol::TurnStatus::Interrupted);
    // The status "Running tests" is replaced by a text that tells the user how to go on. The same
    // text is looked for in the file at the end, as proof that the repair was written.
    EXPECT_EQ(t1.status, "Interrupted when this project closed. Send a follow-up to continue.");
    ASSERT_EQ(t1.activities->size(), 3u);
    EXPECT_EQ((*t1.activities)[0].item.state, protocol::ActivityState::Interrupted);
    EXPECT_EQ((*t1.activities)[1].item.state, protocol::ActivityState::Interrupted);
    EXPECT_EQ((*t1.activities)[2].item.state, protocol::ActivityState::Failed);
    ASSERT_TRUE(t1.usage.compaction);
    EXPECT_EQ(t1.usage.compaction->state, "Completion not reported");
    EXPECT_EQ(t1.composer.read(app).text().to_string(), "half-typed");
    EXPECT_FALSE(t1.session_lost);
    // The pair holds the thread's id, not its index, and whether it is ticked. Thread 1 is the one
    // that was cut off during a turn, so it is the sole entry.
    EXPECT_EQ(ai.continue_choices, (std::vector<std::pair<std::uint64_t, bool>>{{1, true}}))
        << "offered in the continue question";

    const Thread& t2 = ai.threads[1];
    EXPECT_TRUE(t2.queue_paused) << "queued messages never go out by themselves";
    ASSERT_TRUE(t2.queue_edit);
    EXPECT_TRUE(t2.queue_edit->was_paused);
    EXPECT_EQ(t2.usage.compaction->state, "Compacted");
    EXPECT_FALSE(ai.threads[2].queue_paused) << "nothing queued, nothing paused";

    // Thread 4's one message is still in the file: judged by
    // `history_start`, it is lost without a session.
    EXPECT_TRUE(ai.threads[3].session_lost);
    EXPECT_EQ(ai.threads[3].error,
              "This turn ended before a native session was saved. Start a new thread to continue.");
    EXPECT_FALSE(ai.threads[4].session_lost);
    EXPECT_EQ(ai.threads[4].error, "kept only with a session");
    // Without a session and with its two messages unread, this thread would look just like thread
    // 4. The recorded hand-off is what keeps it from being marked lost.
    EXPECT_FALSE(ai.threads[5].session_lost) << "handed over with its messages still in the file";
  });
  // The repairs differ from what is saved: the next save writes them.
  p.settle();
  // The save in the test made revision 1. One delayed save then covers the repairs of all the
  // threads together, which gives 2.
  EXPECT_EQ(p.file.revision(), 2);
  EXPECT_NE(p.file.stored().find("Interrupted when this project closed."), std::string::npos);
}

// The single thread in each case is the active one, so its messages are in memory and can be
// examined one by one, unlike threads 4 and 6 of the test above, which were judged without them.
TEST(SavedLoad, LostSessionsAreJudgedByTheRestoredMessagesAfterAHandoff) {
  struct Case {
    const char* why;
    std::vector<storage::SavedMessage> messages;
    // Empty means that no hand-off is recorded; otherwise it is the position from which messages
    // count as coming after the hand-off.
    std::optional<std::uint64_t> handoff_position;
    std::vector<ActivityEntry> activities;
    bool lost;
  };
  // With the hand-off at position 1, the first case has the agent's message at 0, before it, and
  // the user's at 1, so no session is missed. The second swaps the roles: an agent answered at
  // position 1, and its session should have been there. In the third the step belongs to turn 2,
  // after the hand-off in turn 1, which also shows that an agent was at work.
  const std::vector<Case> cases = {
      {"only a user message after the hand-off", {message("a", Role::Assistant), message("b")}, 1, {}, false},
      {"an agent message after the hand-off", {message("a"), message("b", Role::Assistant)}, 1, {}, true},
      {"a step of a later turn", {message("a")}, 1, {activity(2, 1, "s")}, true},
      {"no hand-off at all", {message("a")}, std::nullopt, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LoadedPanel p;
    storage::SavedThread t = thread(1, 0);
    t.session_id.reset();
    // The third case has a step of turn 2. A step of a turn later than the thread's own would make
    // the load fail as invalid state, before the question of a lost session came up.
    t.turn = 2;
    t.messages = storage::Shared<storage::SavedMessage>(c.messages);
    t.activities = storage::Shared<ActivityEntry>(c.activities);
    if (c.handoff_position)
      t.handoffs.push_back(
          handoff::Handoff{protocol::Provider::Codex, 1, *c.handoff_position, std::nullopt, std::nullopt, {}});
    p.file.save(snapshot({t}));
    p.open();
    EXPECT_EQ(p.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].session_lost; }), c.lost);
  }
}

// Both threads are imported and differ in their group, so the test shows that the group decides
// which one the load settles.
TEST(SavedLoad, SettledImportsAndTheArrangementComeBack) {
  LoadedPanel p;
  storage::SavedThread imported = thread(1, 0);
  imported.turn = 0;
  imported.imported = "outside-1";
  imported.group = "Imported";
  storage::SavedThread other = thread(2, 0);
  other.turn = 0;
  other.imported = "outside-2";
  other.group = "Mine";
  storage::Snapshot made = snapshot({imported, other}, 1);
  // False asks the load to settle the imports once. When the flag has been saved as true there is
  // nothing left to do, so a thread the user has since brought back is not settled again.
  made.imports_settled = false;
  made.view.group = thread_view::GroupBy::Date;
  made.view.collapsed = {"date:0"};
  made.models = {{"opus", "Claude Opus"}};
  made.stash = {queue::Draft{"set aside", {}, std::nullopt, {}}};
  // Higher than the two thread ids call for. A counter worked out afresh from the largest id would
  // give 3, so 9 shows that the saved number is kept.
  made.next_id = 9;
  p.file.save(made);
  p.open();
  p.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_TRUE(ai.threads[0].settled);
    EXPECT_FALSE(ai.threads[1].settled) << "only the group \"Imported\"";
    EXPECT_EQ(ai.thread_view.group, thread_view::GroupBy::Date);
    EXPECT_EQ(ai.thread_view.collapsed, (std::set<std::string>{"date:0"}));
    EXPECT_EQ(ai.model_names.at("opus"), "Claude Opus");
    ASSERT_EQ(ai.stash.size(), 1u);
    EXPECT_EQ(ai.next_id, 9u);
    EXPECT_EQ(ai.selected, 1u);
  });
  // The clock has not moved since the load, so the file still holds the flag as the test saved it,
  // although the panel has settled the thread in memory.
  EXPECT_NE(p.file.stored().find("\"imports_settled\":false"), std::string::npos);
  // The next save, for whatever change, writes the settled imports.
  p.h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    // The edit is made to the other thread on purpose: the flag and the settled thread must go out
    // with a save that was caused by something else.
    ai.threads[1].title = fendrel::SharedString("Mine, renamed");
    cx.notify();
  });
  p.settle();
  EXPECT_NE(p.file.stored().find("\"imports_settled\":true"), std::string::npos);
}

TEST(SavedLoad, FocusAndContextsThatWaitedAreThereAfterTheLoad) {
  LoadedPanel p;
  p.file.save(snapshot({thread(1, 2), thread(2, 2)}, 1));
  p.h.open(p.file.project, p.file.path);
  // A load again, as Retry starts one, with the focus in the composer and a
  // context sent meanwhile.
  p.h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    // The file names the thread at index 1 as the active one. Thread 0 is selected here so that
    // the load has to move both the selection and the focus. The clock stays still, so this
    // selection is not saved over the file's.
    ai.select_thread(0, window, cx);
    ai.focus_thread(window, cx);
    // Must come before `attach_context`: while `loading` is set the context is queued, otherwise
    // it would go straight into thread 0, which the load is about to replace.
    ai.persistence->loading = true;
    ai.attach_context(files::AttachSelection{{.path = "/home/ann/web/a.txt"}}, window, cx);
    EXPECT_EQ(ai.queued_contexts.size(), 1u);
    ai.load_saved(ai.persistence->path, ai.project, window, cx);
  });
  p.h.cx.run_until_parked();
  p.h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    EXPECT_EQ(ai.selected, 1u);
    EXPECT_TRUE(ai.queued_contexts.empty());
    // The composer is looked up again after the load, through the new `selected`. The handle from
    // before the load belonged to a thread that has been replaced.
    const fendrel::FocusHandle& focus = ai.threads[ai.selected].composer.read(cx.app()).focus_handle();
    EXPECT_EQ(window.focused(), focus.id()) << "the focus moved to the new current thread's composer";
  });
  p.read([](const Ai& ai, const fendrel::App&) {
    // The context goes to the thread that is current after the load, not to the one that was
    // selected when it was sent.
    const std::vector<protocol::Attachment>& added = ai.threads[ai.selected].attachments;
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].path, "/home/ann/web/a.txt");
  });
}

TEST(SavedLoad, TextTypedWhileTheConversationsLoadReachesTheComposerInOrder) {
  LoadedPanel p;
  storage::SavedThread second = thread(2, 2);
  // The trailing space makes the order visible: the restored draft has to come first and the typed
  // text after it, in one composer.
  second.draft = "Draft: ";
  p.file.save(snapshot({thread(1, 2), second}, 1));
  p.h.open(p.file.project, p.file.path);
  // A load again, as Retry starts one, with the focus in the composer.
  p.h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.select_thread(0, window, cx);
    ai.focus_thread(window, cx);
    // Set before `notify`, so that the frame drawn next shows the placeholder instead of the
    // composer and the keystrokes go to it.
    ai.persistence->loading = true;
    cx.notify();
  });
  // The placeholder drawn.
  p.h.cx.run_until_parked();
  fendrel::testing::TestWindow& window = fendrel::testing::test_window(p.h.cx, *p.h.window);
  // Typed into the placeholder; a mistake mended with Backspace.
  fendrel::testing::simulate_keystrokes(window, "h i space t h x backspace e r e shift-1");
  // The load starts after the last key, so the whole text was typed with no restored composer to
  // take it.
  p.h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) { ai.load_saved(ai.persistence->path, ai.project, w, cx); });
  p.h.cx.run_until_parked();
  p.read([](const Ai& ai, const fendrel::App& app) {
    EXPECT_FALSE(ai.persistence->loading);
    EXPECT_EQ(ai.selected, 1u);
    // The keys give "hi th", then an x that Backspace removes, then "ere" and an exclamation mark
    // from shift-1. Added to the saved "Draft: " this makes "Draft: hi there!".
    EXPECT_EQ(ai.threads[1].composer.read(app).text().to_string(), "Draft: hi there!");
    // Thread 0 had the focus before the load, yet the text belongs to the thread that is current
    // afterwards.
    EXPECT_EQ(ai.threads[0].composer.read(app).text().to_string(), "");
    // Emptied once it has been handed over, otherwise the next Retry would insert the same text a
    // second time.
    EXPECT_TRUE(ai.typed_while_loading.empty());
  });
}

TEST(SavedLoad, AFailedLoadLeavesTheFileAsItWasAndSavesNothing) {
  struct Case {
    const char* why;
    std::function<void(StorageFile&)> damage;
    std::string message;
  };
  // The cases fail at different depths: the schema number before anything is read, the snapshot's
  // JSON while it is parsed, the repeated id when the parsed state is checked, and the last two
  // once the newest page is read from the rows. Each has to end in its message and an untouched
  // file.
  const std::vector<Case> cases = {
      {"a newer schema", [](StorageFile& f) { f.exec("PRAGMA user_version=3"); },
       "This conversation database needs a newer Tavrolith version. It has been left unchanged."},
      {"a snapshot that is no JSON",
       [](StorageFile& f) { f.exec("UPDATE conversations SET snapshot='{\"active\":' "); },
       "Saved conversations could not be read. They have been left unchanged."},
      {"two threads with one id",
       [](StorageFile& f) {
         storage::Snapshot twins = snapshot({thread(1, 0), thread(1, 0)});
         // Written straight into the row, so the file holds a snapshot that parses well but breaks
         // the rule of one thread per id.
         f.exec("UPDATE conversations SET snapshot='" + database::json(database::metadata(twins)).value() + "'");
       },
       "Saved conversations contain invalid state. They have been left unchanged."},
      {"a step of a later turn in the newest page",
       [](StorageFile& f) { f.item_row(1, 0, "7:late", 2, database::json(activity(7, 2, "late")).value()); },
       "Saved conversations contain invalid state. They have been left unchanged."},
      {"a gap at the top of the history",
       [](StorageFile& f) { f.exec("DELETE FROM conversation_messages WHERE position=1"); },
       "Saved history is incomplete. It has been left unchanged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LoadedPanel p;
    p.file.save(snapshot({thread(1, 2)}));
    c.damage(p.file);
    // Taken after the damage and before the panel opens, so a write made while opening, such as
    // the guest account, would show up as well.
    const std::string before = desktop::testing::file_bytes(p.file.path);
    p.open();
    p.read([&](const Ai& ai, const fendrel::App&) {
      EXPECT_TRUE(ai.persistence->failed);
      EXPECT_EQ(ai.persistence->error, c.message);
      EXPECT_EQ(ai.threads.size(), 1u) << "the panel keeps the thread it was made with";
    });
    // Tries the ways to a write one after another: a changed title with the delayed save behind
    // it, a context, and an immediate `save_now`. After a failed load the panel holds its made-up
    // first thread, and saving that would replace the user's conversations.
    p.h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.threads[0].title = fendrel::SharedString("changed");
      ai.attach_context(files::AttachSelection{{.path = "/x"}}, window, cx);
      ai.save_now(cx);
      cx.notify();
    });
    p.settle();
    // The bytes are compared, not the revision, because in some of these cases the database cannot
    // be read in the usual way.
    EXPECT_EQ(desktop::testing::file_bytes(p.file.path), before) << "never saved over";
    p.read([](const Ai& ai, const fendrel::App&) { EXPECT_EQ(ai.queued_contexts.size(), 1u); });
  }
}

TEST(SavedLoad, RetryLoadsAgainAndTheWaitingContextGoesInOnceItSucceeds) {
  LoadedPanel p;
  p.file.save(snapshot({thread(1, 2), thread(2, 1)}));
  // Set before opening, so the first load already fails and the context below has to wait from the
  // start.
  p.file.exec("PRAGMA user_version=3");
  p.open();
  p.h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.attach_context(files::AttachSelection{{.path = "/home/ann/web/b.txt"}}, window, cx);
    // Retry while the file is still too new: the same failure, still queued.
    ai.retry_storage(window, cx);
    // Retry marks the panel as loading at once, while the result arrives when the pending work is
    // run below. That is why the flag is checked inside this update.
    EXPECT_TRUE(ai.persistence->loading);
  });
  p.h.cx.run_until_parked();
  p.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_TRUE(ai.persistence->failed);
    EXPECT_EQ(ai.queued_contexts.size(), 1u);
  });
  // The newer schema made readable again, as a newer program's downgrade
  // would leave it; opening refuses the file until then, so a plain
  // connection does it.
  {
    // The inner block ends this connection's life before Retry opens the file again.
    storage::sqlite::Connection raw = storage::sqlite::Connection::open(p.file.path.native()).value();
    ASSERT_TRUE(raw.exec("PRAGMA user_version=2").has_value());
  }
  p.h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.retry_storage(window, cx); });
  p.h.cx.run_until_parked();
  p.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_FALSE(ai.persistence->failed);
    EXPECT_FALSE(ai.persistence->error.has_value());
    // The two saved threads have taken the place of the one the panel was made with.
    EXPECT_EQ(ai.threads.size(), 2u);
    EXPECT_TRUE(ai.queued_contexts.empty());
  });
  p.read([](const Ai& ai, const fendrel::App&) {
    const std::vector<protocol::Attachment>& added = ai.threads[ai.selected].attachments;
    // Exactly one: the context outlived two failed loads and was added once, not once for each
    // attempt.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].path, "/home/ann/web/b.txt");
  });
}

TEST(SavedLoad, LongHistoriesAndHugeMessagesLoadOnlyTheNewestPage) {
  LoadedPanel p;
  storage::SavedThread many = thread(1, 0);
  // The thread has no messages in memory but claims 200,000 in the file. The save records the
  // number, and the rows that make it true are inserted below, before the panel opens.
  many.history_start = 200'000;
  storage::SavedThread huge = thread(2, 0);
  huge.history_start = 2;
  p.file.save(snapshot({many, huge}));
  // Rows written in one statement, as no writer of ours would make 200,000
  // of them in a test.
  const std::string row = database::json(message("short")).value();
  // The recursion begins at 0 and adds a row as long as i is below 199999, so the last one is
  // 199999 and there are 200,000 in all. The last column is the lower-cased text that searches
  // use.
  p.file.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<199999) "
              "INSERT INTO conversation_messages SELECT '" + p.file.project + "', 1, i, '" + row +
              "', 'short' FROM n");
  p.file.message_row(2, 0, row);
  // 50u << 20 is 52,428,800 bytes, far past the size limit of a page, so this message cannot share
  // a page with another.
  p.file.message_row(2, 1, database::json(message(std::string(50u << 20, 'z'))).value());
  // The frame at the end draws the read-out's controls.
  p.h.cx.update([](fendrel::App& app) {
    fendrel_component::init(app);
    shell::apply_look(shell::built_in_look(), app);
  });
  p.open();
  p.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_FALSE(ai.persistence->failed) << ai.persistence->error.value_or("");
    // 200,000 less a page of 80. Reading the whole history here would make the load grow with its
    // length.
    EXPECT_EQ(ai.threads[0].history_start, 199'920u);
    EXPECT_EQ(ai.threads[0].messages->size(), 80u);
  });
  // The huge one is read alone when its thread is shown.
  p.h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.select_thread(1, window, cx); });
  // Selecting the thread starts the read of its page; the messages are there only after the
  // pending work has run.
  p.h.cx.run_until_parked();
  p.read([](const Ai& ai, const fendrel::App&) {
    // Message 1 fills the page by itself, so message 0 stays in the file and the history starts at
    // 1. The newest message is read whatever its size, or the thread could not be shown at all.
    EXPECT_EQ(ai.threads[1].history_start, 1u);
    ASSERT_EQ(ai.threads[1].messages->size(), 1u);
    EXPECT_EQ(ai.threads[1].messages->front().body.view().size(), 50u << 20);
  });
  // A frame shows the head of it.
  fendrel::testing::test_window(p.h.cx, *p.h.window).simulate_request_frame({.must_present = false, .must_render = true});
}

// Built without the harness, whose `open` runs the load to its end. Here the window has to be gone
// before the result arrives.
TEST(SavedLoad, APanelClosedWhileItLoadsDropsTheResult) {
  StorageFile file;
  file.save(snapshot({thread(1, 3)}));
  const std::string before = file.stored();
  fendrel::testing::TestAppContext cx;
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  cx.update([&](fendrel::App& app) {
    auto opened = app.open_window({}, [&](fendrel::Window& w, fendrel::App& app) {
      return fendrel::AnyView(
          app.new_entity<Ai>([&](Cx& c) { return Ai::make(file.project, engine, file.path, w, c); }));
    });
    ASSERT_TRUE(opened.has_value());
    // Removed in the same update that opened it, so no pending work can run in between and the
    // load is still under way when the panel goes.
    static_cast<void>(app.update_window(*opened, [](fendrel::AnyView&, fendrel::Window& w, fendrel::App&) {
      w.remove_window();
    }));
  });
  cx.run_until_parked();
  // Longer than the 400 milliseconds used elsewhere to get past the delayed save, so a save left
  // behind by the closed panel would have run by now.
  cx.advance_clock(std::chrono::seconds(1));
  cx.run_until_parked();
  EXPECT_EQ(file.stored(), before);
  EXPECT_EQ(file.revision(), 1);
}

TEST(PanelSnapshot, ListsThatDidNotChangeAreSharedNotCopied) {
  LoadedPanel p;
  p.file.save(snapshot({thread(1, 4), thread(2, 4)}, 1));
  p.open();
  p.h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    // Nothing changes between the two snapshots, so the second must hand out the same lists as the
    // first. Snapshots are compared to decide on a save, and copying long histories for that would
    // be costly.
    const storage::Snapshot first = ai.snapshot(cx.app());
    const storage::Snapshot second = ai.snapshot(cx.app());
    for (std::size_t i = 0; i < 2; ++i) {
      // `same` asks whether both hold the very same list. Comparing contents would also pass for a
      // copy and prove nothing here.
      EXPECT_TRUE(first.threads[i].messages.same(second.threads[i].messages));
      EXPECT_TRUE(first.threads[i].messages.same(ai.persistence->saved->threads[i].messages))
          << "a loaded list is its saved form";
      EXPECT_TRUE(first.threads[i].activities.same(second.threads[i].activities));
    }
    // Equal as a whole after a load that needed no repair: this is the state in which the delayed
    // save has nothing to write.
    EXPECT_EQ(first, *ai.persistence->saved);
    // One streamed chunk: only that thread's messages are converted again.
    stream_message(ai.threads[1], Role::Assistant, "1:m1", "chunk", true);
    const storage::Snapshot third = ai.snapshot(cx.app());
    EXPECT_TRUE(third.threads[0].messages.same(first.threads[0].messages));
    // The chunk changed this list, so it is a new one; `first` still holds the old list with its
    // four messages.
    EXPECT_FALSE(third.threads[1].messages.same(first.threads[1].messages));
    EXPECT_TRUE(third.threads[1].activities.same(first.threads[1].activities));
    // The four saved messages and the one the chunk began.
    EXPECT_EQ(third.threads[1].messages->size(), 5u);
    const storage::Snapshot fourth = ai.snapshot(cx.app());
    EXPECT_TRUE(fourth.threads[1].messages.same(third.threads[1].messages)) << "converted once per change";
    // `active` holds the thread's id, 2, while `selected` in the panel is its index, 1.
    EXPECT_EQ(third.active, 2u);
    EXPECT_TRUE(third.imports_settled);
  });
}

}  // namespace
}  // namespace desktop::ai::storage_testing

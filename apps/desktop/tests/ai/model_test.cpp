// Threads of a panel: the new-thread command and its reuse of empty
// threads, adding at the front, drafts, the composer's Enter, and the short
// readings of a thread (caption, live activity, age), plus the streaming
// helpers on a bare thread.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

// open() leaves the panel with one empty thread, which has id 0, so the next id is 1. The expected
// ids and counts in the tests below start from that.
struct ModelPanel : ::testing::Test {
  PanelHarness h;
  void SetUp() override { h.open(); }

  // Puts the text in through the composer itself, replacing what was there, then lets pending work
  // run so that the panel has handled the change before the test reads it.
  void type(std::size_t index, std::string_view text) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.threads[index].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.replace_text(text, window, icx);
      });
    });
    h.cx.run_until_parked();
  }
  std::size_t count() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); });
  }
};

TEST_F(ModelPanel, NewThreadTwiceReusesTheSameEmptyThread) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.new_thread(window, cx); });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.new_thread(window, cx); });
  EXPECT_EQ(count(), 1u);
  // The opening thread took id 0. A next_id still at 1 shows that no thread was made and thrown
  // away behind the unchanged count.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.next_id; }), 1u);
}

TEST_F(ModelPanel, ThreadsThatAreNotEmptyAreNeverReused) {
  struct Case {
    const char* why;
    void (*make)(Thread&);
    const char* draft;
    // Whether new_thread goes back to this thread instead of adding one.
    bool reused;
  };
  // Whitespace alone does not count as a draft, so the first case is still empty. Each later case
  // has exactly one thing that makes the thread worth keeping.
  const Case cases[] = {
      {"blank lines only", [](Thread&) {}, "  \n\t \n", true},
      {"text among blanks", [](Thread&) {}, "  hi  ", false},
      {"a staged attachment", [](Thread& t) { t.attachments.push_back({}); }, "", false},
      {"a fork", [](Thread& t) { t.parent = 7; }, "", false},
      {"named", [](Thread& t) { t.named = true; }, "", false},
      {"pinned", [](Thread& t) { t.pinned = true; }, "", false},
      {"archived", [](Thread& t) { t.archived = true; }, "", false},
      {"saved history", [](Thread& t) { t.history_start = 3; }, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new panel for each case, so the ids start again and the thread added is always id 1. The
    // fixture's own panel is not used in the loop.
    PanelHarness fresh;
    fresh.open();
    fresh.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      c.make(ai.threads[0]);
      ai.threads[0].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.replace_text(c.draft, window, icx);
      });
    });
    fresh.cx.run_until_parked();
    fresh.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.new_thread(window, cx); });
    fresh.read([&](const Ai& ai, const fendrel::App& app) {
      EXPECT_EQ(ai.threads.size(), c.reused ? 1u : 2u);
      // New threads go in at the front, so the old one is at the back. When it was reused there is
      // one thread, and front and back are the same.
      const Thread& old = ai.threads.back();
      // Only text or an attachment makes a draft. The fork, named, pinned, archived and history
      // cases have none, so something other than has_draft must keep them from being reused.
      EXPECT_EQ(old.has_draft(app), std::string_view(c.draft) == "  hi  " || !old.attachments.empty());
      if (!c.reused) {
        EXPECT_EQ(ai.threads[0].id, 1u);
        EXPECT_EQ(ai.threads[0].title.view(), "New thread");
        EXPECT_EQ(ai.selected, 0u);
      }
    });
  }
}

TEST_F(ModelPanel, AddingAtTheFrontKeepsTheSelectionOnTheNewThread) {
  // With the opening thread this makes five, newest first: ids 4, 3, 2, 1, 0. Index 3 therefore
  // holds id 1.
  for (int i = 0; i < 4; ++i)
    h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.add_thread(fendrel::SharedString("T"), window, cx); });
  // Select the thread at index 3 (id 1), then add one more.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.threads[3].provider = protocol::Provider::Claude;
    ai.threads[3].options.permission = protocol::Permission::FullAccess;
    ai.threads[3].options.model = "sonnet";
    ai.select_thread(3, window, cx);
  });
  const std::uint64_t was = h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[3].id; });
  // The insertion at the front moves each thread one place on, so the thread that was at index 3
  // is found at index 4 below. The new one takes id 5 and next_id becomes 6.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.add_thread(fendrel::SharedString("Fresh"), window, cx); });
  h.read([&](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.selected, 0u);
    EXPECT_EQ(ai.threads[0].title.view(), "Fresh");
    EXPECT_EQ(ai.threads[0].id, 5u);
    EXPECT_EQ(ai.next_id, 6u);
    EXPECT_EQ(ai.threads[4].id, was);
    // The new thread takes its agent and model from the thread that was selected, but not its
    // permission: FullAccess goes back to Standard, so wide rights have to be chosen again for
    // each thread.
    EXPECT_EQ(ai.threads[0].provider, protocol::Provider::Claude);
    EXPECT_EQ(ai.threads[0].options.model, "sonnet");
    EXPECT_EQ(ai.threads[0].options.permission, protocol::Permission::Standard);
  });
}

TEST_F(ModelPanel, EnterSendsOnlyFromTheFocusedSelectedComposerWithoutShift) {
  // Runs one attempt and returns whether the text was sent. It types the text anew each time,
  // since a send empties the composer and a refused Enter leaves the old text in it.
  auto enter = [&](bool focus, bool secondary, bool shift) {
    type(0, "hello");
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      // The other branch moves the focus to the panel's thread_focus handle, so the composer is
      // still the selected one and only the focus differs.
      if (focus)
        ai.focus_thread(window, cx);
      else
        window.focus(ai.thread_focus);
      ai.threads[0].composer.update(cx.app(), [&](Composer&, fendrel::Context<Composer>& icx) {
        // Emits the composer's event directly, which lets a case choose the two modifiers freely
        // and reach the handler even while the composer is not focused.
        icx.emit(fendrel_base::input::InputEvent::enter_pressed(secondary, shift));
      });
    });
    h.cx.run_until_parked();
    // A send takes the composer's text, as a turn or into the queue.
    return h.thread([](const Thread& t, const fendrel::App& app) { return !t.has_draft(app); });
  };
  EXPECT_TRUE(enter(true, false, false));
  EXPECT_TRUE(enter(true, true, false));
  EXPECT_FALSE(enter(true, false, true)) << "Shift+Enter never sends";
  EXPECT_FALSE(enter(false, false, false)) << "an unfocused composer does not send";
}

TEST_F(ModelPanel, TypingInTheSelectedComposerStampsItAndRefreshesItsMenus) {
  // Set beforehand so that the change back to false can be seen. The counter is zeroed after this
  // update, so what it holds later comes from the typing.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.slash_dismissed = true; });
  h.notified = 0;
  type(0, "x");
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].edited_at.has_value(); }));
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.slash_dismissed; }))
      << "a text change opens the slash menu to the new text";
  EXPECT_GE(h.notified, 1u);
}

// Makes a thread that is never added to the panel's list, so tests can set its fields directly
// without the panel reacting. The harness is still needed for the window and context. Each call
// gives the same id and title.
Thread bare(PanelHarness& h) {
  return h.update([](Ai&, fendrel::Window& window, Cx& cx) {
    return Ai::thread(42, fendrel::SharedString("Bare"), {}, window, cx);
  });
}

TEST_F(ModelPanel, CaptionsAndLiveActivityFollowTheTurnsState) {
  Thread t = bare(h);
  EXPECT_EQ(t.status_caption(), "Ready");
  EXPECT_EQ(t.live_activity(), "Ready");
  t.last_outcome = protocol::TurnStatus::Completed;
  t.unseen = true;
  t.pinned = true;
  // The caption joins its parts in a fixed order: the outcome, then unseen, then pinned.
  EXPECT_EQ(t.status_caption(), "Completed · New · Pinned");
  t.unseen = t.pinned = false;
  t.last_outcome = protocol::TurnStatus::Failed;
  EXPECT_EQ(t.status_caption(), "Failed");
  EXPECT_EQ(t.live_activity(), "Failed");
  // The error replaces the plain "Failed" as one line: the ends are trimmed and each run of blanks
  // or line breaks becomes one space.
  t.error = "  the\n\nagent   crashed ";
  EXPECT_EQ(t.live_activity(), "the agent crashed");
  t.last_outcome = protocol::TurnStatus::Interrupted;
  // The error is still set here, but an interrupted turn does not show it.
  EXPECT_EQ(t.live_activity(), "Stopped");
  // A running turn wins over the last outcome, which is still Interrupted.
  t.busy = true;
  t.turn = 2;
  EXPECT_EQ(t.status_caption(), "Running");
  t.activities.mut().push_back({2, 0, {"a", protocol::ActivityKind::Command, "Build", "", {}, protocol::ActivityState::Running, {}, {}}});
  // Running too, and added last, but it belongs to turn 1 while the thread is on turn 2. Taking
  // simply the last running activity would give "Older".
  t.activities.mut().push_back({1, 0, {"b", protocol::ActivityKind::Command, "Older", "", {}, protocol::ActivityState::Running, {}, {}}});
  EXPECT_EQ(t.live_activity(), "Build");
  t.stopping = true;
  EXPECT_EQ(t.status_caption(), "Stopping");
}

TEST_F(ModelPanel, RowAgesReadNowUnderAMinuteAndSpansAfter) {
  Thread t = bare(h);
  t.created = 1000;
  // With no activity time the age counts from creation: 1059 is 59 seconds on and reads "now",
  // 1060 is a full minute.
  t.activity = 0;
  EXPECT_EQ(t.row_age(1059), "now");
  EXPECT_EQ(t.row_age(1060), "1m");
  EXPECT_EQ(t.row_age(500), "now") << "a clock behind the thread reads now";
  // With neither time set there is nothing to count from, and the row stays blank instead of
  // showing the age of the epoch.
  t.created = 0;
  EXPECT_EQ(t.row_age(5000), "");
  // A busy row shows how long the turn has run, so it counts seconds from turn_started: 1042 gives
  // "42s". A clock 100 seconds behind is held at "0s".
  t.busy = true;
  t.turn_started = 1000;
  EXPECT_EQ(t.row_age(1042), "42s");
  EXPECT_EQ(t.row_age(1000 + 3 * 3600), "3h");
  EXPECT_EQ(t.row_age(900), "0s");
}

TEST_F(ModelPanel, EndingReasoningKeepsItsBlockOrClosesItOnce) {
  Thread t = bare(h);
  // There is no last message to look at yet; the call must neither fail nor add one.
  end_reasoning(t, std::nullopt);
  EXPECT_TRUE(t.messages->empty());
  stream_message(t, Role::Reasoning, "1:reasoning:r", "thinking", true);
  // The id names the block to keep open. It matches the last message, so ended stays 0, which
  // means still open.
  end_reasoning(t, std::string_view("1:reasoning:r"));
  EXPECT_EQ(t.messages->back().ended, 0);
  // A block stamped in the future closes at its own time, never earlier.
  const std::int64_t future = thread_view::now() + 3600;
  t.messages.mut().back().time = future;
  // Another id no longer protects the block, so it closes. Of the clock and the block's time the
  // later one is stored, and ended never lies before the start.
  end_reasoning(t, std::string_view("1:reasoning:other"));
  EXPECT_EQ(t.messages->back().ended, future);
  t.messages.mut().back().ended = 5;
  end_reasoning(t, std::nullopt);
  EXPECT_EQ(t.messages->back().ended, 5) << "a closed block stays as it closed";
}

TEST_F(ModelPanel, SidebarRowsDifferByTitleActivityStateOrUnseen) {
  Thread t = bare(h);
  const SidebarRow row = sidebar_row(t);
  EXPECT_EQ(row, sidebar_row(t));
  Thread renamed = bare(h);
  // Both times are copied so that the title is the only difference, whenever the two threads were
  // made.
  renamed.activity = t.activity;
  renamed.created = t.created;
  renamed.title = fendrel::SharedString("Other");
  EXPECT_NE(row, sidebar_row(renamed));
  t.activity = 7;
  EXPECT_NE(row, sidebar_row(t));
  struct Case {
    bool busy, stopping, pending;
    std::optional<protocol::TurnStatus> outcome;
    std::uint8_t code;
  };
  // While a turn is busy, stopping (3) wins over a pending request (2), which wins over plain
  // running (1). An idle thread shows its last outcome as 4 to 6, or 0 when it has none.
  const Case cases[] = {
      {false, false, false, std::nullopt, 0}, {true, false, false, std::nullopt, 1},
      {true, false, true, std::nullopt, 2},   {true, true, true, std::nullopt, 3},
      {false, false, false, protocol::TurnStatus::Completed, 4},
      {false, false, false, protocol::TurnStatus::Failed, 5},
      {false, false, false, protocol::TurnStatus::Interrupted, 6},
  };
  for (const Case& c : cases) {
    Thread s = bare(h);
    s.busy = c.busy;
    s.stopping = c.stopping;
    if (c.pending)
      s.pending.emplace_back();
    s.last_outcome = c.outcome;
    EXPECT_EQ(sidebar_row(s).run, c.code);
  }
}

}  // namespace
}  // namespace desktop::ai

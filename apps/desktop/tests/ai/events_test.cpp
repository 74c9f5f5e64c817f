// Engine events applied to a panel's threads through the fake engine and
// the real pump: the turn check, streaming, reasoning blocks, activities,
// changes, requests, usage and the turn's end, with what each one redraws
// or only saves.
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/limits/live_limits.h"
#include "desktop/files/files.h"
#include "desktop/shell/look.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/util/log.h"
#include "fendrel_component/init.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
namespace event = engine::protocol::event;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

// A panel with one running turn on its selected thread (id 0, turn 1).
struct EventsPanel : ::testing::Test {
  // The harness drives the fake engine, the pump and the virtual clock, and counts redraws, saves
  // and attention calls for the checks.
  PanelHarness h;
  // The turn that push stamps on its envelopes. A test that starts another turn has to store the
  // new number here, or its later events fail the turn check.
  std::uint64_t turn = 0;

  // The counts are reset last, so that opening the panel and starting the turn do not show up in
  // what a test expects of its own events.
  void SetUp() override {
    h.open_saving();
    turn = h.start_turn();
    h.reset_counts();
  }
  // Addresses the thread by its id, while `at` below takes an index into the panel's list. The two
  // agree in this file because thread 0 sits at index 0 and the background thread has id 1 at
  // index 1.
  void push(protocol::Event e, std::uint64_t thread = 0) { h.push(thread, turn, std::move(e)); }
  template <class F>
  decltype(auto) at(F&& f, std::size_t index = 0) {
    // Hands on whatever `f` returns. The lambdas in these tests return by value, so a result such
    // as the message list is a copy that stays valid while later events change the thread.
    return h.thread([&](const Thread& t, const fendrel::App& app) -> decltype(auto) { return f(t, app); }, index);
  }
  std::vector<Message> messages() {
    // Copies the list as it stands now, so each call after a push sees the new state and an
    // earlier result does not change.
    return at([](const Thread& t, const fendrel::App&) { return *t.messages; });
  }
  // A second thread, not selected, at index 1 with id 1 and a running turn.
  void add_background_thread() {
    // The thread is built by hand rather than started by a send. Its busy flag and turn 1 match
    // the fixture's own turn number, which lets push(e, 1) pass the turn check on it.
    h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
      Thread made = Ai::thread(ai.next_id++, fendrel::SharedString("Other"), {}, window, cx);
      made.busy = true;
      made.turn = 1;
      ai.threads.push_back(std::move(made));
    });
    // Work that adding the thread set off has to finish before the reset, or its redraws would
    // count against the first quiet event.
    h.cx.run_until_parked();
    h.reset_counts();
  }
};

// Without an output the update carries none at all, which differs from an empty one: the
// activities test relies on it to show that streamed output survives a state change.
protocol::Activity step(std::string id, protocol::ActivityState state, std::optional<std::string> output = {}) {
  protocol::Activity made;
  made.id = std::move(id);
  made.title = "Run tests";
  made.state = state;
  made.output = std::move(output);
  return made;
}

// Each text starts with "secret-" while the id does not, so the log test can search for that one
// prefix and still expect the id in a line. The single question gives the request one input on its
// card.
protocol::UserRequest asking(std::string id) {
  protocol::UserRequest request;
  request.id = std::move(id);
  request.title = "secret-title-text";
  request.detail = "secret-detail-text";
  protocol::Question question;
  question.id = "q1";
  question.text = "secret-question-text";
  request.questions.push_back(question);
  return request;
}

TEST_F(EventsPanel, EventsOfAnotherTurnThreadOrPageChangeNothing) {
  push(event::Text{"m1", "late", true});  // current turn: applied
  h.reset_counts();
  // With the running turn at 1 these carry turns 0 and 2, so an event is refused for being too new
  // as well as too old. The next push has the right turn but names thread 7, which the panel does
  // not hold.
  h.push(0, turn - 1, event::Text{"m1", "older", true});
  h.push(0, turn + 1, event::Text{"m1", "newer", true});
  h.push(7, turn, event::Text{"m1", "nobody", true});
  // The chat id is the page and then the thread. Page 9 is not the panel's, which is 1, and the
  // envelope goes straight to apply_event so that the panel's own check is what refuses it.
  protocol::Envelope other_page{{9, 0}, turn, event::Text{"m1", "elsewhere", true}};
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.apply_event(other_page, window, cx); });
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].body.view(), "late");
  EXPECT_EQ(h.notified, 0u);
  EXPECT_FALSE(h.save_waiting());
}

TEST_F(EventsPanel, PiecesAppendAndRestateOneMessageKeyedByTurn) {
  // Even with no message made, this piece counts as one of the redraws checked at the end of the
  // test.
  push(event::Text{"m1", "", true});
  EXPECT_TRUE(messages().empty()) << "an empty first piece makes no message";
  push(event::Text{"m1", "Hello, ", true});
  push(event::Text{"m1", "world", true});
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].body.view(), "Hello, world");
  // The key is the turn number, a colon and the agent's id: turn 1 and "m1" give "1:m1". The same
  // id in a later turn therefore gets a message of its own.
  EXPECT_EQ(messages()[0].provider_id, "1:m1");
  EXPECT_EQ(messages()[0].role, Role::Assistant);
  EXPECT_GT(messages()[0].time, 0);
  // The last field false means the text is the whole message so far, so it replaces "Hello, world"
  // instead of being appended to it.
  push(event::Text{"m1", "Whole", false});
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].body.view(), "Whole");
  EXPECT_EQ(at([](const Thread& t, const fendrel::App&) { return t.status; }), "Responding");
  // The selected thread redraws for each piece.
  EXPECT_EQ(h.notified, 4u);
}

// A piece reaches the reply's drawn rich-text state as it is applied, so
// that its parse runs before the next frame rather than in it; a reply
// never drawn, or one that no longer streams, is left to its draw.
TEST_F(EventsPanel, APieceReachesTheDrawnStateOfAStreamingReplyBeforeTheNextDraw) {
  using fendrel_base::text::state::TextViewState;
  push(event::Text{"m1", "Hello,", true});
  ASSERT_EQ(messages().size(), 1u);
  const std::uint64_t id = at([](const Thread& t, const fendrel::App&) { return t.id; });
  // The reply is the first message held, so the history's start is its position, with no index to
  // add. Together with the thread's id it names the state that markdown_state looks up.
  const std::uint64_t position = at([](const Thread& t, const fendrel::App&) { return t.history_start; });
  const auto shown = [&](const fendrel::Entity<TextViewState>& view) {
    return h.read([&](const Ai&, const fendrel::App& app) { return view.read(app).text(); });
  };
  const auto cached = [&] { return h.read([](const Ai& ai, const fendrel::App&) { return ai.parsed->replies.size(); }); };
  // Applied without the pump's wait, so that nothing draws in between.
  const auto apply = [&](std::string text) {
    // Page 1 and thread 0 are the panel's own chat, so the piece passes the same checks as one
    // that came through the pump.
    protocol::Envelope piece{{1, 0}, turn, event::Text{"m1", std::move(text), true}};
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.apply_event(std::move(piece), window, cx); });
  };

  apply(" there");
  EXPECT_EQ(cached(), 0u) << "a piece of a reply never drawn makes no state";

  // As the transcript draws the streaming reply.
  const fendrel::Entity<TextViewState> view = h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    // Both flags are true while the reply streams. The same call with both false, further down, is
    // the draw that ends the stream.
    return ai.markdown_state(id, position, (*ai.threads[0].messages)[0].body, true, true, cx).first;
  });
  ASSERT_EQ(shown(view), "Hello, there");
  // This generation moves when the text is replaced as a whole. Remembering it here lets the check
  // after the three pieces tell appending from setting the full text again, which would leave the
  // same words.
  const std::uint64_t replaced = h.read([&](const Ai&, const fendrel::App& app) {
    return view.read(app).last_replace_generation();
  });
  for (const char* piece : {" and", " welcome", " back"})
    apply(piece);
  EXPECT_EQ(shown(view), "Hello, there and welcome back");
  EXPECT_EQ(h.read([&](const Ai&, const fendrel::App& app) { return view.read(app).last_replace_generation(); }),
            replaced)
      << "each piece went in as an append";
  // The draw then finds the state up to date.
  const std::uint64_t generation = h.read([&](const Ai&, const fendrel::App& app) { return view.read(app).generation(); });
  // The state already holds the body's full text, so this draw has nothing to apply. A changed
  // generation would mean that the text was handled a second time.
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    static_cast<void>(ai.markdown_state(id, position, (*ai.threads[0].messages)[0].body, true, true, cx));
  });
  EXPECT_EQ(h.read([&](const Ai&, const fendrel::App& app) { return view.read(app).generation(); }), generation);

  // Once a draw has ended its stream, a late piece waits for the next draw.
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    static_cast<void>(ai.markdown_state(id, position, (*ai.threads[0].messages)[0].body, false, false, cx));
  });
  apply(" again");
  // The view keeps the old text while the message body below takes the piece, so nothing is lost:
  // the body is the record and the view catches up from it.
  EXPECT_EQ(shown(view), "Hello, there and welcome back");
  EXPECT_EQ(messages()[0].body.view(), "Hello, there and welcome back again");
}

TEST_F(EventsPanel, APieceForAnOlderMessageUpdatesItInPlace) {
  push(event::Text{"a", "first", true});
  push(event::Text{"b", "second", true});
  // By now "b" is the last message. The piece has to be matched by id, since adding it to the end
  // of the list would give "second more".
  push(event::Text{"a", " more", true});
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0].body.view(), "first more");
  EXPECT_EQ(messages()[1].body.view(), "second");
}

TEST_F(EventsPanel, AReplyOrAnotherBlockClosesReasoningAndTheSameBlockStaysOpen) {
  push(event::Reasoning{"r1", "think", true});
  push(event::Reasoning{"r1", " more", true});
  ASSERT_EQ(messages().size(), 1u);
  // An end time of 0 marks a block as still open, which is why the later checks ask for a value
  // greater than 0.
  EXPECT_EQ(messages()[0].ended, 0) << "the block that still streams stays open";
  // The extra "reasoning:" part keeps a block's key apart from a reply's, so a block and a reply
  // with the same id in one turn stay two messages.
  EXPECT_EQ(messages()[0].provider_id, "1:reasoning:r1");
  EXPECT_EQ(at([](const Thread& t, const fendrel::App&) { return t.status; }), "Thinking");
  push(event::Reasoning{"r2", "again", true});
  ASSERT_EQ(messages().size(), 2u);
  // Equal times are allowed, because a block can open and close within one tick of the clock. The
  // check after it rules out the 0 of an open block.
  EXPECT_GE(messages()[0].ended, messages()[0].time);
  EXPECT_GT(messages()[0].ended, 0);
  EXPECT_EQ(messages()[1].ended, 0);
  push(event::Text{"m1", "answer", true});
  ASSERT_EQ(messages().size(), 3u);
  EXPECT_GT(messages()[1].ended, 0) << "the reply closes the block before it starts";
  EXPECT_EQ(messages()[2].role, Role::Assistant);
}

TEST_F(EventsPanel, ActivitiesUpdateByIdKeepTheirOutputAndTakeAppendedOutput) {
  push(event::Activity{step("t1", protocol::ActivityState::Running)});
  push(event::ActivityOutput{"t1", "line 1\n"});
  push(event::ActivityOutput{"t1", "line 2\n"});
  // The finished step comes without output. It must update the entry for "t1" in place and leave
  // the two streamed lines alone, or the user would lose them as the step completes.
  push(event::Activity{step("t1", protocol::ActivityState::Completed)});
  // Output for an id that no activity has is dropped and makes no entry, so the list below still
  // holds one.
  push(event::ActivityOutput{"missing", "dropped"});
  const auto list = at([](const Thread& t, const fendrel::App&) { return *t.activities; });
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].turn, turn);
  EXPECT_EQ(list[0].position, 0u);
  EXPECT_EQ(list[0].item.state, protocol::ActivityState::Completed);
  EXPECT_EQ(list[0].item.output, "line 1\nline 2\n") << "an update without output keeps what streamed";
  EXPECT_EQ(at([](const Thread& t, const fendrel::App&) { return t.live_activity(); }), "Working");
}

// The same panel drawn as the program draws it, so that its transcript's
// rows are laid out and measured before the pieces come.
struct EventsDrawnPanel : EventsPanel {
  // The component library, the look and the palette are set before the base SetUp opens the panel,
  // so they are in place for its first draw.
  void SetUp() override {
    h.cx.update([](fendrel::App& app) {
      fendrel_component::init(app);
      // The kit's theme, which the transcript's folds read, as the program has it.
      shell::apply_look(shell::built_in_look(), app);
      app.set_global(tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false));
    });
    EventsPanel::SetUp();
  }
  // Asks for a rendered frame directly, so a test decides when rows are measured. Between a push
  // and the next call here, a row marked for measuring stays unmeasured and can be observed.
  void draw() {
    fendrel::testing::test_window(h.cx, *h.window).simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }
  // Per transcript row: whether the list holds its measured size.
  std::vector<bool> measured() {
    // The list's items stand in the same order as the timeline's rows, so an index from row_of can
    // be used in this result.
    return at([](const Thread& t, const fendrel::App&) {
      std::vector<bool> out;
      for (const fendrel::ListItem& item : t.timeline.list().items().items())
        out.push_back(item.measured);
      return out;
    });
  }
  // The row of the first kind `Kind` among the transcript's rows.
  template <class Kind>
  std::size_t row_of() {
    // Returns the number of rows when there is none of that kind, so a caller has to compare the
    // result with the size before using it as an index.
    return at([](const Thread& t, const fendrel::App&) {
      const std::vector<timeline::Row>& rows = t.timeline.rows();
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (std::holds_alternative<Kind>(rows[i].kind))
          return i;
      return rows.size();
    });
  }
};

// A piece that changes a record in place leaves the counts alone, so only
// the piece's own report makes the row that shows the record measure again:
// an activity's output its work row, streamed text its message's row.
TEST_F(EventsDrawnPanel, AStreamedPieceMeasuresOnlyTheRowThatShowsIt) {
  push(event::Text{"m1", "Hello", true});
  push(event::Activity{step("t1", protocol::ActivityState::Running)});
  draw();
  const std::size_t reply = row_of<timeline::MessageRow>();
  const std::size_t work = row_of<timeline::WorkRow>();
  std::vector<bool> now = measured();
  ASSERT_LT(reply, now.size());
  ASSERT_LT(work, now.size());
  ASSERT_TRUE(now[reply] && now[work]) << "a frame measured both rows";

  push(event::ActivityOutput{"t1", "line 1\n"});
  now = measured();
  EXPECT_FALSE(now[work]) << "the output grows the work row";
  EXPECT_TRUE(now[reply]);

  // This frame measures the work row again. Without it the last check would still see the row
  // unmeasured from the output piece and could not tell what the text did.
  draw();
  push(event::Text{"m1", " again", true});
  // The text must not have moved the reply to another row, or the index taken before would point
  // at something else.
  ASSERT_EQ(row_of<timeline::MessageRow>(), reply);
  now = measured();
  EXPECT_FALSE(now[reply]) << "the text grows the reply's row";
  EXPECT_TRUE(now[work]);
}

// The panel's files page is a real one over a temporary folder holding both
// files, open and clean; the files change on disk before the reports.
TEST_F(EventsPanel, ASecondChangesReportIsDroppedButStillReloadsTheFiles) {
  // Declared before the page handle, so it is destroyed after it and the folder outlives the
  // handle on the page that reads from it.
  desktop::testing::TempState state;
  const std::filesystem::path root = state.root() / "project";
  desktop::testing::write_bytes(root / "src/a.cpp", "old a\n");
  desktop::testing::write_bytes(root / "src/b.cpp", "old b\n");
  auto page = std::make_shared<std::optional<fendrel::Entity<files::Files>>>();
  h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
    *page = cx.app().new_entity<files::Files>(
        [&](fendrel::Context<files::Files>& fcx) { return files::Files::make(root, w, fcx); });
    // The panel gets a downgraded handle, so the one in `page` is what keeps the files page alive
    // for the reports.
    ai.file_pages.emplace(ai.project, page->value().downgrade());
  });
  for (const char* path : {"src/a.cpp", "src/b.cpp"}) {
    h.update([&](Ai&, fendrel::Window& w, Cx& cx) {
      page->value().update(cx.app(), [&](files::Files& f, fendrel::Context<files::Files>& fcx) {
        f.open_file(path, w, fcx);
      });
    });
    // Each file has to finish loading before it changes on disk. A load still waiting would read
    // the new text by itself, and the test would pass without any reload.
    h.cx.run_until_parked();
  }
  desktop::testing::write_bytes(root / "src/a.cpp", "new a\n");
  desktop::testing::write_bytes(root / "src/b.cpp", "new b\n");
  h.reset_counts();
  auto report = [](std::string path) {
    engine::changes::ChangeSet set;
    engine::changes::FileChange file;
    file.path = std::move(path);
    set.files.push_back(file);
    return event::Changes{set};
  };
  push(report("src/a.cpp"));
  // Same turn, different file. The thread keeps the first report's list, with src/a.cpp alone, yet
  // src/b.cpp must still be read again, so the reload cannot depend on the report being recorded.
  push(report("src/b.cpp"));
  const auto list = at([](const Thread& t, const fendrel::App&) { return *t.changes; });
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0].changes.files.size(), 1u);
  EXPECT_EQ(list[0].changes.files[0].path, "src/a.cpp");
  const std::vector<std::string> shown = h.read([&](const Ai&, const fendrel::App& app) {
    std::vector<std::string> texts;
    for (const files::Document& open : page->value().read(app).documents)
      texts.push_back(open.editor.read(app).text().to_string());
    return texts;
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"new a\n", "new b\n"})) << "both reports reload their file";
}

TEST_F(EventsPanel, TheTurnsEndByStatus) {
  struct Case {
    protocol::TurnStatus status;
    std::optional<std::string> error;
    const char* shown;
    bool paused;
    std::optional<std::string> error_after;
    const char* caption;
  };
  // A completed turn leaves the queue running, while a failed or stopped one pauses it. The two
  // failed rows differ in the error alone: with none given, the thread's error stays unset.
  const Case cases[] = {
      {protocol::TurnStatus::Completed, std::nullopt, "", false, std::nullopt, "Completed · New"},
      {protocol::TurnStatus::Failed, std::nullopt, "Failed", true, std::nullopt, "Failed · New"},
      {protocol::TurnStatus::Failed, "boom", "Failed", true, "boom", "Failed · New"},
      {protocol::TurnStatus::Interrupted, std::nullopt, "Stopped", true, std::nullopt, "Stopped · New"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    turn = h.start_turn();
    // Left running on purpose, since no update closes it. The end of the turn has to settle it: as
    // Unknown when the turn completed, because its result was not reported, and as Interrupted
    // otherwise.
    push(event::Activity{step("open", protocol::ActivityState::Running)});
    push(event::Text{"m1", "reply", true});
    h.reset_counts();
    push(event::Done{c.status, c.error});
    at([&](const Thread& t, const fendrel::App&) {
      EXPECT_FALSE(t.busy);
      EXPECT_TRUE(t.unseen);
      EXPECT_EQ(t.status, c.shown);
      EXPECT_EQ(t.queue_paused, c.paused);
      EXPECT_EQ(t.error, c.error_after);
      EXPECT_EQ(t.last_outcome, c.status);
      EXPECT_EQ(t.status_caption(), c.caption);
      EXPECT_GT(t.messages->back().ended, 0) << "the last reply ends with the turn";
      EXPECT_EQ(t.activities->back().item.state, c.status == protocol::TurnStatus::Completed
                                                     ? protocol::ActivityState::Unknown
                                                     : protocol::ActivityState::Interrupted);
    });
    EXPECT_EQ(h.attention, std::vector<std::uint64_t>{0});
    EXPECT_TRUE(h.saved());
    // Three of the four cases leave the queue paused. Clearing it makes each case set the flag
    // itself, rather than inherit it from the one before.
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].queue_paused = false; });
  }
}

TEST_F(EventsPanel, AStopAskedForEndsWithoutAttentionAndAStrayEndIsDropped) {
  // With the stop already asked for, the user expects the end, so the same Interrupted that calls
  // for attention in the test above does not do so here.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].stopping = true; });
  EXPECT_EQ(at([](const Thread& t, const fendrel::App&) { return t.status_caption(); }), "Stopping");
  push(event::Done{protocol::TurnStatus::Interrupted, std::nullopt});
  EXPECT_TRUE(h.attention.empty());
  h.reset_counts();
  // It has the right turn number, so the turn check alone would let it in. It is dropped because
  // the thread is no longer busy, and the first outcome and the empty error stay.
  push(event::Done{protocol::TurnStatus::Failed, "again"});
  at([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Interrupted) << "the turn ended once";
    EXPECT_FALSE(t.error.has_value());
  });
  EXPECT_EQ(h.notified, 0u);
  EXPECT_FALSE(h.saved());
}

TEST_F(EventsPanel, SendNowKeepsTheQueueRunningOnlyWhileTheEngineIsConnected) {
  // An interrupted turn normally pauses the queue. With send_next_now set, the connected pass
  // leaves it running, while the disconnected pass still pauses it, as there is no engine to take
  // the next message. Both passes clear the request.
  for (const auto state : {protocol::EngineState::Connected, protocol::EngineState::Disconnected}) {
    turn = h.start_turn();
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      ai.engine_state = state;
      ai.threads[0].send_next_now = true;
      ai.threads[0].queue_paused = false;
    });
    push(event::Done{protocol::TurnStatus::Interrupted, std::nullopt});
    at([&](const Thread& t, const fendrel::App&) {
      EXPECT_EQ(t.queue_paused, state == protocol::EngineState::Disconnected);
      EXPECT_FALSE(t.send_next_now);
    });
  }
}

TEST_F(EventsPanel, AnUnconfirmedTurnEndsWithTheConnectionMessage) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].unconfirmed = true; });
  push(event::Done{protocol::TurnStatus::Failed, "engine gone"});
  const std::optional<std::string> error = at([](const Thread& t, const fendrel::App&) { return t.error; });
  ASSERT_TRUE(error.has_value());
  // The fixed message takes the place of "engine gone". Its length together with its first
  // sentence pins the text without repeating it in full.
  EXPECT_EQ(error->size(), 115u);
  EXPECT_TRUE(error->starts_with("The connection ended before a native session ID was saved."));
}

TEST_F(EventsPanel, SessionsRecordTheAgentsIdAndModelAndSaveAtOnce) {
  // Sets up values that the session must change: another model, a window read under that model,
  // and a fork point that is used up once the agent reports its session.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].model = "old-model";
    ai.threads[0].usage.window = 200000;
    ai.threads[0].fork_at = "m9";
  });
  push(event::Session{"session-1", "new-model", 42});
  at([&](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.session_id, "session-1");
    EXPECT_EQ(t.model, "new-model");
    EXPECT_FALSE(t.fork_at.has_value());
    EXPECT_FALSE(t.usage.window.has_value()) << "another model drops the context reading";
    EXPECT_EQ(t.turn_models.at(turn), "new-model");
  });
  EXPECT_TRUE(h.saved());
}

TEST_F(EventsPanel, StatusLinesAreGuardedWhileStoppingOrWaiting) {
  push(event::Status{"Reading files"});
  EXPECT_EQ(at([](const Thread& t, const fendrel::App&) { return t.status; }), "Reading files");
  EXPECT_EQ(at([](const Thread& t, const fendrel::App&) { return t.live_activity(); }), "Reading files");
  engine::usage::Compaction compacting;
  compacting.state = "Compacting";
  push(event::Usage{engine::usage::update::Compaction{compacting}});
  EXPECT_EQ(at([](const Thread& t, const fendrel::App&) { return t.status; }), "Compacting context");
  push(event::Request{asking("r1")});
  // While a request waits, neither a status line nor a compaction may cover "Waiting for you", or
  // the user would not see that the turn depends on them.
  push(event::Status{"ignored"});
  push(event::Usage{engine::usage::update::Compaction{compacting}});
  EXPECT_EQ(at([](const Thread& t, const fendrel::App&) { return t.status; }), "Waiting for you");
  push(event::RequestResolved{"r1"});
  // The thread goes back to a general status. The lines that came while it waited were dropped,
  // not kept for later.
  EXPECT_EQ(at([](const Thread& t, const fendrel::App&) { return t.status; }), "Working");
  push(event::Done{protocol::TurnStatus::Completed, std::nullopt});
  // The compaction was still "Compacting" when the turn ended, so it is closed with a state that
  // claims neither success nor failure.
  EXPECT_EQ(at([](const Thread& t, const fendrel::App&) { return t.usage.compaction->state; }),
            "Completion not reported");
}

TEST_F(EventsPanel, RequestsWaitForTheUserOnceAndAskForAttention) {
  // A thread that was put aside has to come back when it needs an answer, so both marks are set
  // here and must be gone after the request.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].settled = true; ai.threads[0].snoozed_until = 99; });
  push(event::Request{asking("r1")});
  push(event::Request{asking("r1")});
  at([](const Thread& t, const fendrel::App&) {
    ASSERT_EQ(t.pending.size(), 1u) << "a repeated request is not shown twice";
    EXPECT_EQ(t.pending[0].inputs.size(), 1u);
    EXPECT_FALSE(t.pending[0].hidden);
    EXPECT_FALSE(t.settled);
    EXPECT_EQ(t.snoozed_until, 0);
    EXPECT_EQ(t.status_caption(), "Waiting for you");
  });
  EXPECT_EQ(h.attention, std::vector<std::uint64_t>{0});
  push(event::RequestFailed{"r1", "could not send"});
  // A failed answer leaves the request pending with the error on it, so it can still be answered.
  at([](const Thread& t, const fendrel::App&) { EXPECT_EQ(t.pending[0].error, "could not send"); });
}

TEST_F(EventsPanel, ARequestWhileTheUserTypesIsHeldBackUntilTypingPauses) {
  // Milliseconds since the last typing, and whether the card is held back: at 1200 it still is, at
  // 1600 it is not, so the pause that counts as finished lies between them.
  const std::pair<int, bool> cases[] = {{1200, true}, {1600, false}};
  for (const auto& [after_ms, hidden] : cases) {
    SCOPED_TRACE(after_ms);
    h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
      // The first pass leaves its request pending. Without this the second pass would find two,
      // and index 0 would be the wrong one.
      ai.threads[0].pending.clear();
      ai.focus_thread(window, cx);
      ai.threads[0].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.replace_text("typing", window, icx);
      });
    });
    h.cx.run_until_parked();
    h.reset_counts();
    h.cx.advance_clock(std::chrono::milliseconds(after_ms));
    push(event::Request{asking("r-" + std::to_string(after_ms))});
    at([&](const Thread& t, const fendrel::App&) {
      ASSERT_EQ(t.pending.size(), 1u);
      EXPECT_EQ(t.pending[0].hidden, hidden);
    });
    // A held-back card shows once typing has paused.
    h.cx.advance_clock(std::chrono::milliseconds(1500));
    at([&](const Thread& t, const fendrel::App&) { EXPECT_FALSE(t.pending[0].hidden); });
  }
}

TEST_F(EventsPanel, ARequestOfATurnThatIsNotRunningIsRefusedAndLoggedByIdOnly) {
  auto capture = std::make_shared<testing::LogCapture>();
  std::shared_ptr<fendrel::LogSink> previous = fendrel::set_log_sink(capture);
  // Two ways for a turn not to run: stopping, where the thread is still busy, and idle, where it
  // is not. In both the agent waits for an answer, so the panel sends a refusal instead of leaving
  // the request open.
  for (const bool stopping : {true, false}) {
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      ai.threads[0].stopping = stopping;
      ai.threads[0].busy = stopping;
    });
    // Drops the commands of the earlier pass, so that the one command found below is the answer to
    // this request.
    h.engine->clear_sent();
    push(event::Request{asking(stopping ? "while-stopping" : "while-idle")});
    at([](const Thread& t, const fendrel::App&) { EXPECT_TRUE(t.pending.empty()); });
    const auto sent = h.engine->sent_by(1);
    ASSERT_EQ(sent.size(), 1u);
    const auto* refusal = std::get_if<protocol::command::Respond>(&sent[0]);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->request_id, stopping ? "while-stopping" : "while-idle");
    EXPECT_FALSE(refusal->allow);
    EXPECT_TRUE(refusal->answers.empty());
    EXPECT_EQ(refusal->chat, (protocol::ChatId{1, 0}));
    EXPECT_EQ(refusal->turn, turn);
  }
  // A request that is shown logs nothing of its texts either.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].stopping = false;
    ai.threads[0].busy = true;
  });
  push(event::Request{asking("shown")});
  fendrel::set_log_sink(previous);
  // The sink was put back just above, so nothing new is logged here. The lock is the one that
  // guards the captured lines.
  std::lock_guard lock(capture->mutex);
  // One line names the request by its id, so a refusal can be traced in the log. The loop below
  // then checks all captured lines, including those of the request that was shown, for its texts.
  EXPECT_EQ(std::count_if(capture->lines.begin(), capture->lines.end(),
                          [](const std::string& line) { return line.find("while-idle") != std::string::npos; }),
            1);
  for (const std::string& line : capture->lines) {
    EXPECT_EQ(line.find("secret-"), std::string::npos) << line;
  }
}

TEST_F(EventsPanel, ABackgroundThreadRedrawsOnlyWhenItsRowChanges) {
  add_background_thread();
  push(event::Text{"m1", "quiet", true}, 1);
  EXPECT_EQ(h.notified, 0u);
  // The text is not on screen, so it costs no redraw, but it still has to reach the disk and a
  // save is left waiting.
  EXPECT_TRUE(h.save_waiting());
  h.reset_counts();
  push(event::Tasks{}, 1);
  EXPECT_EQ(h.notified, 0u);
  EXPECT_TRUE(h.save_waiting());
  h.reset_counts();
  push(event::Done{protocol::TurnStatus::Completed, std::nullopt}, 1);
  EXPECT_EQ(h.notified, 2u) << "its row shows the end, and the save the end makes lands";
  EXPECT_EQ(h.attention, std::vector<std::uint64_t>{1});
  h.reset_counts();
  push(event::Text{"m1", "selected", true});
  EXPECT_EQ(h.notified, 1u);
}

TEST_F(EventsPanel, UsageFoldsInAndRecordsTheLastTurnsTotals) {
  engine::usage::TokenTotals totals;
  totals.total = 1234;
  totals.scope = "Last turn";
  push(event::Usage{engine::usage::update::Totals{totals, std::nullopt, 100000}});
  engine::usage::Limit limit;
  limit.id = "weekly";
  // Not a number compares unequal even to itself, so an update that found limits by comparing
  // values would add a second one. Both updates share the id "weekly" and must end as one limit.
  limit.used_percent = std::numeric_limits<double>::quiet_NaN();
  push(event::Usage{engine::usage::update::Limit{limit}});
  limit.used_percent = std::numeric_limits<double>::infinity();
  push(event::Usage{engine::usage::update::Limit{limit}});
  at([&](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.turn_tokens.at(turn).total, 1234u);
    EXPECT_EQ(t.usage.window, 100000u);
    EXPECT_EQ(t.usage.limits.size(), 1u);
    EXPECT_EQ(t.status, "");
  });
  h.read([](const Ai&, const fendrel::App& app) {
    ASSERT_TRUE(app.has_global<accounts::Accounts>());
    // The thread's provider is Codex here and it names no account, so the limit is looked up under
    // the provider's default entry.
    EXPECT_EQ(app.global<accounts::Accounts>().find(protocol::Provider::Codex, std::nullopt)->limits.size(), 1u)
        << "the limit is noted on the thread's account";
  });
}

TEST_F(EventsPanel, AccountStopsAndWakesAreRecorded) {
  push(event::Limited{1700000000});
  h.read([&](const Ai& ai, const fendrel::App&) {
    ASSERT_EQ(ai.accounts.stops.count(0), 1u);
    // Stops are kept by thread id, with the turn they belong to. The refusal that follows replaces
    // the limit as the reason, so a thread has one stop at a time.
    EXPECT_EQ(ai.accounts.stops.at(0).first, turn);
    EXPECT_TRUE(std::holds_alternative<accounts::Limited>(ai.accounts.stops.at(0).second));
  });
  push(event::Refused{});
  h.read([&](const Ai& ai, const fendrel::App&) {
    EXPECT_TRUE(std::holds_alternative<accounts::Refused>(ai.accounts.stops.at(0).second));
  });
  push(event::Done{protocol::TurnStatus::Completed, std::nullopt});
  // Arrives after the turn has ended and makes the thread busy again. The old outcome has to go,
  // or the caption would show "Completed" for a running thread.
  push(event::Woke{});
  at([](const Thread& t, const fendrel::App&) {
    EXPECT_TRUE(t.busy);
    EXPECT_FALSE(t.last_outcome.has_value());
    EXPECT_GT(t.turn_started, 0);
    EXPECT_EQ(t.status_caption(), "Running · New");
  });
}

}  // namespace
}  // namespace desktop::ai

namespace desktop::ai {
namespace {

// A whole scripted turn leaves its effects on the thread: the reply, the
// step's output, the resolved request gone, the outcome, and the files page
// read again for the changed file.
TEST_F(EventsPanel, AScriptedTurnLeavesItsEffectsOnTheThread) {
  desktop::testing::TempState state;
  auto page = std::make_shared<std::optional<fendrel::Entity<files::Files>>>();
  h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.threads[0].provider = protocol::Provider::Cursor;
    *page = cx.app().new_entity<files::Files>(
        [&](fendrel::Context<files::Files>& fcx) { return files::Files::make(state.root(), w, fcx); });
    ai.file_pages.emplace(ai.project, page->value().downgrade());
  });
  // Taken before any event, so that the comparison at the end counts just the reads that the turn
  // caused.
  const std::uint64_t listed = h.cx.update([&](fendrel::App& app) { return page->value().read(app).tree_generation; });
  h.reset_counts();
  push(event::Session{"s", "model", 1});
  push(event::Reasoning{"r", "hmm", true});
  push(event::Text{"m", "reply", true});
  push(event::Activity{step("a", protocol::ActivityState::Running)});
  push(event::ActivityOutput{"a", "out"});
  engine::usage::Limit limit;
  limit.id = "5h";
  push(event::Usage{engine::usage::update::Limit{limit}});
  engine::changes::ChangeSet set;
  // No such file is written in the folder. The test looks for the tree being read again, which the
  // report alone has to cause.
  set.files.emplace_back().path = "x.txt";
  push(event::Changes{set});
  // Typing just before the request holds it back.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.focus_thread(window, cx);
    ai.threads[0].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
      composer.replace_text("typing", window, icx);
    });
  });
  push(event::Request{asking("q")});
  // The request is resolved while its card is still held back, so it must be removed without
  // having been shown.
  push(event::RequestResolved{"q"});
  push(event::TurnId{"prompt-1"});
  push(event::SteerResult{1, std::nullopt});
  // Comes last because an ended turn takes no more events of this kind: anything that needs the
  // running turn has to be applied before it.
  push(event::Done{protocol::TurnStatus::Completed, std::nullopt});
  at([](const Thread& t, const fendrel::App&) {
    EXPECT_FALSE(t.busy);
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Completed);
    EXPECT_EQ(t.session_id, std::optional<std::string>("s"));
    EXPECT_TRUE(t.pending.empty()) << "the resolved request is gone";
    // The reasoning block is in the same list, so the reply is searched for by its text and not
    // taken from a fixed index.
    bool replied = false;
    for (const Message& m : *t.messages)
      replied = replied || m.body.view() == "reply";
    EXPECT_TRUE(replied) << "the reply is in the transcript";
    bool output = false;
    for (const auto& entry : *t.activities)
      output = output || entry.item.output == "out";
    EXPECT_TRUE(output) << "the step holds its output";
  });
  // Compares with greater rather than an exact number, since the events may lead to more than one
  // read of the tree.
  EXPECT_GT(h.cx.update([&](fendrel::App& app) { return page->value().read(app).tree_generation; }), listed)
      << "the files page is read again for the changed file";
}

}  // namespace
}  // namespace desktop::ai

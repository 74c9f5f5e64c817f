// The queue and stash panels and the continue dialog: what each control
// shows and why a disabled one says no, and the panels in a window of the
// test platform driven by the pointer: rows dragged onto rows, the pause
// toggle, a stashed draft restored and deleted, Continue clicked twice.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/queue/queue_view.h"
#include "desktop/palette/palette.h"
#include "desktop_testing/a11y_tree.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_window.h"
#include "fendrel_component/init.h"
#include "panel_fixture.h"
#include "queue_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

// A panel in a window with the component layers, read through its
// accessibility tree and driven by the pointer.
struct QueueWindow : ::testing::Test {
  // Harness that the helpers below go through. window() dereferences h.window, so nothing here may
  // be called before SetUp has opened it.
  PanelHarness h;
  // Latches the accessibility activation, so that it is sent once per test however often the tree
  // is read.
  bool activated = false;

  // The component library, the palette global and the layers flag are all in place before open(),
  // so the first frame of the window already has them.
  void SetUp() override {
    h.cx.update([](fendrel::App& app) {
      fendrel_component::init(app);
      app.set_global(tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false));
    });
    h.layers = true;
    h.open();
  }

  fendrel::testing::TestWindow& window() { return fendrel::testing::test_window(h.cx, *h.window); }
  // Parking first lets pending work change the state before it is drawn. The frame is forced to
  // render, and the second park runs whatever drawing it scheduled.
  void frame() {
    h.cx.run_until_parked();
    window().simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }

  // The live nodes of the tree, walked from the root through the merged
  // updates.
  std::vector<fendrel::A11yNode> nodes() {
    // Activation comes before the frame below, so that frame is drawn with accessibility on and
    // the returned bounds match the current state. Reading the tree therefore also draws: a test
    // needs no frame() between changing state and looking for a button.
    if (!activated) {
      window().simulate_a11y_activation();
      activated = true;
    }
    frame();
    return desktop::testing::live_a11y_nodes(window());
  }
  // Finds a row by message id, not by position, so row(3) follows message 3 wherever it moves.
  // Empty means either that the row is not in the tree or that its node has no bounds.
  std::optional<fendrel::A11yRect> row(std::uint64_t id) {
    for (const fendrel::A11yNode& node : nodes())
      if (node.author_id == "ai-queue-row" + std::to_string(id))
        return node.bounds;
    return std::nullopt;
  }
  // The first button of that label, in tree order.
  std::optional<fendrel::A11yRect> button(std::string_view label) {
    // The search stops at the first match even if that node has no bounds, and then returns empty.
    // Where several rows carry the same label this is the topmost one, so tests that need another
    // row collect the nodes themselves.
    for (const fendrel::A11yNode& node : nodes())
      if (node.role == fendrel::A11yRole::Button && node.label == label)
        return node.bounds;
    return std::nullopt;
  }
  bool has_button(std::string_view label) { return button(label).has_value(); }

  // Delivers the event without drawing, unlike click() and drag(). That is what lets a test put
  // two clicks between two frames.
  void input(fendrel::PlatformInput event) { window().simulate_input(std::move(event)); }
  static fendrel::Point<fendrel::Pixels> centre(const fendrel::A11yRect& r) {
    return {fendrel::px(static_cast<float>((r.x0 + r.x1) / 2)), fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))};
  }
  // Press and release fall on the same point, then one frame is drawn. The rectangle is the
  // caller's copy from an earlier frame, so it only hits its control while the layout has not
  // moved since.
  void click(const fendrel::A11yRect& r) {
    input(fendrel::MouseDownEvent{centre(r), fendrel::MouseButton::Left, 1, {}, false});
    input(fendrel::MouseUpEvent{centre(r), fendrel::MouseButton::Left, 1, {}});
    frame();
  }
  // Presses at `from`, moves in steps to `to` with the button held, drawing
  // as a window would, and lets go there.
  void drag(fendrel::Point<fendrel::Pixels> from, fendrel::Point<fendrel::Pixels> to) {
    input(fendrel::MouseDownEvent{from, fendrel::MouseButton::Left, 1, {}, false});
    frame();
    for (int step = 1; step <= 4; ++step) {
      // The cast keeps this from being integer division, which would give 0 for the first three
      // steps. For a drag from x 20 to x 100 the moves land at 40, 60, 80 and 100, so the last one
      // is already at the drop point and drawn before the button is released.
      const float t = static_cast<float>(step) / 4;
      const fendrel::Point<fendrel::Pixels> at{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
      input(fendrel::MouseMoveEvent{at, fendrel::MouseButton::Left, {}});
      frame();
    }
    input(fendrel::MouseUpEvent{to, fendrel::MouseButton::Left, 1, {}});
    frame();
  }

  // Reads the first thread. Plain auto as the return type makes the result a copy, so a value
  // taken before an update does not change with it.
  template <class F>
  auto at(F&& f) {
    return h.read([&](const Ai& ai, const fendrel::App&) { return f(ai.threads[0]); });
  }
  std::vector<std::string> queued_texts() {
    return at([](const Thread& t) {
      std::vector<std::string> texts;
      for (const queue::QueuedMessage& m : t.queue)
        texts.push_back(m.draft.text);
      return texts;
    });
  }
  // A running turn with `count` queued messages, "m1" … .
  void queue_behind_a_turn(std::size_t count) {
    // The thread is marked busy so that the messages stay queued. Messages are appended, not
    // replaced, and ids go on from next_queued while the texts start again at "m1": on a second
    // call the text "m1" has a new id.
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      Thread& t = ai.threads[0];
      t.busy = true;
      t.turn = 1;
      t.provider = protocol::Provider::Claude;
      for (std::size_t i = 0; i < count; ++i)
        t.queue.push_back({t.next_queued++, testing::draft_of("m" + std::to_string(i + 1))});
    });
    frame();
  }
};

// Checks the look functions directly on a thread's state; no frame is drawn and nothing is
// clicked.
TEST(QueueLooks, TheHeaderAndEveryRowControlFollowTheThread) {
  PanelHarness h;
  h.open();
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    Thread& t = ai.threads[0];
    // Ids 1 and 2 are given by hand because the cases below refer to these messages by id.
    t.queue = {{1, testing::draft_of("first")}, {2, testing::draft_of("second")}};
  });
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture. It is applied after
    // the shared thread was put back to idle and sets only what differs from that.
    void (*set)(Thread&);
    const char* caption;
    const char* toggle;
    bool toggle_on;
    // Row 1: up, edit, steer shown, steer, send now, remove; row 2's up.
    bool up, edit, steer_shown, steer, send_now, remove, second_up;
    const char* send_tooltip;
    const char* detail;
  };
  // The booleans follow the field order: toggle_on first, then up, edit, steer_shown, steer,
  // send_now, remove and second_up. For "a turn with a session" that reads true, false, then six
  // times true: only the first row's Up is off, as nothing stands above it.
  const Case cases[] = {
      {"idle, running queue", [](Thread&) {}, "2 queued · after this turn", "Pause queue", true, false, true, false,
       false, true, true, true, "Send this message now", "Agent · Session default · Workspace"},
      {"paused", [](Thread& t) { t.queue_paused = true; }, "2 queued · paused", "Resume queue", true, false, true, false,
       false, true, true, true, "Send this message now", "Agent · Session default · Workspace"},
      {"a turn with a session",
       [](Thread& t) {
         // Steering needs both a running turn and a session. With busy alone, as in the next case,
         // the control is shown but disabled.
         t.busy = true;
         t.session_id = "s";
       },
       "2 queued · after this turn", "Pause queue", true, false, true, true, true, true, true, true,
       "Stop this turn and send this message next", "Agent · Session default · Workspace"},
      {"a turn without a session", [](Thread& t) { t.busy = true; }, "2 queued · after this turn", "Pause queue", true,
       false, true, true, false, true, true, true, "Stop this turn and send this message next",
       "Agent · Session default · Workspace"},
      {"a stopping turn",
       [](Thread& t) {
         t.busy = true;
         t.session_id = "s";
         // A turn already being stopped takes no steer, yet its other controls stay as they were
         // for a running turn.
         t.stopping = true;
       },
       "2 queued · after this turn", "Pause queue", true, false, true, true, false, true, true, true,
       "Stop this turn and send this message next", "Agent · Session default · Workspace"},
      {"the first row steered",
       [](Thread& t) {
         t.busy = true;
         t.session_id = "s";
         // The value is a message id, not an index: 1 names the first row. The wait locks the
         // toggle and the second row's Up as well, since a reorder or a resume would touch the
         // queue under the steered message.
         t.steering = 1;
       },
       "2 queued · after this turn", "Pause queue", false, false, false, true, false, false, false, false,
       "Stop this turn and send this message next", "Waiting for provider confirmation"},
      {"an open edit",
       [](Thread& t) {
         // Message 2 is the one open, yet the expectations are for row 1: an open edit locks the
         // controls of the other rows too. Steer is not even shown, because no turn runs.
         t.queue_edit = queue::QueueEdit{2, {}, false};
         t.queue_paused = true;
       },
       "2 queued · paused", "Resume queue", false, false, false, false, false, false, false, false,
       "Send this message now", "Agent · Session default · Workspace"},
      {"pastes being stored", [](Thread& t) { t.staging = 1; }, "2 queued · after this turn", "Pause queue", true,
       false, false, false, false, true, true, true, "Send this message now", "Agent · Session default · Workspace"},
      {"history not loaded",
       [](Thread& t) {
         // Emptied messages together with a history_start above zero stand for history not read
         // yet. Only the toggle is refused; the message can still be edited, sent or removed. The
         // loop does not refill messages, so the case after this one also runs with none and
         // differs by its history_start of 0.
         t.messages.mut().clear();
         t.history_start = 4;
       },
       "2 queued · after this turn", "Pause queue", false, false, true, false, false, true, true, true,
       "Send this message now", "Agent · Session default · Workspace"},
      {"session not confirmed", [](Thread& t) { t.unconfirmed = true; }, "2 queued · after this turn", "Pause queue",
       false, false, true, false, false, true, true, true, "Send this message now",
       "Agent · Session default · Workspace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      Thread& t = ai.threads[0];
      // The cases share one thread, so every field a case may set is put back here, except
      // messages. A new case that sets another field needs its reset added, or it leaks into the
      // cases after it.
      t.queue_paused = t.busy = t.stopping = t.unconfirmed = false;
      t.session_id.reset();
      t.steering.reset();
      t.queue_edit.reset();
      t.staging = 0;
      t.history_start = 0;
      c.set(t);
    });
    h.read([&](const Ai& ai, const fendrel::App&) {
      const Thread& t = ai.threads[0];
      const queue::QueueHeaderLook header = queue::queue_header_look(t);
      EXPECT_EQ(header.caption, c.caption);
      EXPECT_EQ(header.toggle_label, c.toggle);
      EXPECT_EQ(header.toggle.enabled, c.toggle_on);
      EXPECT_FALSE(header.toggle.tooltip.empty()) << "every toggle state says what it does or why not";
      const std::vector<queue::RowLook> rows = queue::queue_row_looks(t);
      // Guards the rows[0] and rows[1] reads below. A failure returns from this lambda only, so
      // the loop still goes on to the next case.
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[0].up.enabled, c.up);
      EXPECT_EQ(rows[0].edit.enabled, c.edit);
      EXPECT_EQ(rows[0].steer_shown, c.steer_shown);
      EXPECT_EQ(rows[0].steer.enabled, c.steer);
      EXPECT_EQ(rows[0].send_now.enabled, c.send_now);
      EXPECT_EQ(rows[0].remove.enabled, c.remove);
      EXPECT_EQ(rows[1].up.enabled, c.second_up);
      EXPECT_EQ(rows[0].send_now.tooltip, c.send_tooltip);
      EXPECT_EQ(rows[0].detail, c.detail);
      // Worked out from the thread instead of the table: dragging is off in exactly two cases, the
      // open edit and the steered row.
      EXPECT_EQ(rows[0].draggable, !t.queue_edit && !t.steering);
      if (t.steering) {
        EXPECT_TRUE(rows[1].remove.enabled) << "other rows can still be removed";
      }
      // Each row control keeps its own tooltip, enabled or not.
      for (const queue::RowLook& row : rows) {
        EXPECT_EQ(row.up.tooltip, "Move earlier");
        // The edit tooltip keeps the message's settings even in the steered case, where the row's
        // detail gives way to "Waiting for provider confirmation".
        EXPECT_EQ(row.edit.tooltip, "Agent · Session default · Workspace");
        EXPECT_EQ(row.steer.tooltip, "Send into the running turn using its current settings");
        EXPECT_EQ(row.remove.tooltip, "Remove queued message");
      }
    });
  }
}

TEST(QueueLooks, StashRetryAndContinueTexts) {
  EXPECT_EQ(palette::key_hint("secondary-s"), "Ctrl+S");
  EXPECT_EQ(palette::key_hint("ctrl-a-b"), "ctrl-a-b") << "a text that is no keystroke comes back as it was";
  // The shortcut in the caption has the same form key_hint gives for "secondary-s" above, so a
  // change to how hints are written shows up in both.
  EXPECT_EQ(queue::stash_caption(2), "2 stashed · Ctrl+S sets a draft aside");
  // Only a count of one takes the singular; zero is plural.
  EXPECT_EQ(queue::continue_label(0), "Continue 0 chats");
  EXPECT_EQ(queue::continue_label(1), "Continue 1 chat");
  EXPECT_EQ(queue::continue_label(2), "Continue 2 chats");

  PanelHarness h;
  h.open();
  struct Case {
    const char* name;
    void (*set)(Thread&);
    // Shown and enabled are separate answers: a retry that is blocked for now stays visible but
    // disabled.
    bool shown;
    bool enabled;
  };
  // Retry is shown when there is a last submission and its outcome is Failed or Interrupted. An
  // open prompt edit or an unconfirmed session then only disables it, as the last two cases show;
  // a completed turn hides it.
  const Case cases[] = {
      {"nothing sent", [](Thread&) {}, false, false},
      {"failed",
       [](Thread& t) {
         t.last_submission = testing::draft_of("x");
         t.last_outcome = protocol::TurnStatus::Failed;
       },
       true, true},
      {"stopped",
       [](Thread& t) {
         t.last_submission = testing::draft_of("x");
         t.last_outcome = protocol::TurnStatus::Interrupted;
       },
       true, true},
      {"completed",
       [](Thread& t) {
         t.last_submission = testing::draft_of("x");
         t.last_outcome = protocol::TurnStatus::Completed;
       },
       false, false},
      {"failed, a prompt being edited",
       [](Thread& t) {
         t.last_submission = testing::draft_of("x");
         t.last_outcome = protocol::TurnStatus::Failed;
         t.prompt_edit = fork::PromptEdit{};
       },
       true, false},
      {"failed, session unconfirmed",
       [](Thread& t) {
         t.last_submission = testing::draft_of("x");
         t.last_outcome = protocol::TurnStatus::Failed;
         t.unconfirmed = true;
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      Thread& t = ai.threads[0];
      t.last_submission.reset();
      t.last_outcome.reset();
      t.prompt_edit.reset();
      t.unconfirmed = false;
      c.set(t);
    });
    h.read([&](const Ai& ai, const fendrel::App&) {
      EXPECT_EQ(queue::retry_shown(ai.threads[0]), c.shown);
      // Asked for in the hidden cases as well, where it must still answer: disabled, with the same
      // tooltip.
      const queue::ControlLook look = queue::retry_look(ai.threads[0]);
      EXPECT_EQ(look.enabled, c.enabled);
      EXPECT_EQ(look.tooltip,
                "Retry last message. It is sent again with its original context and the model and settings chosen "
                "now; earlier actions may already have completed.")
          << "the tooltip stays while the button is disabled";
    });
  }

  // A stashed draft's Restore: refused while a queued message is open for
  // editing or pastes are being stored, its tooltip the same throughout.
  const struct {
    const char* name;
    bool editing;
    std::uint32_t staging;
    bool enabled;
  } restores[] = {{"free", false, 0, true}, {"editing", true, 0, false}, {"pasting", false, 1, false}};
  for (const auto& c : restores) {
    SCOPED_TRACE(c.name);
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      Thread& t = ai.threads[0];
      t.queue_edit.reset();
      // This test queues no message, so the edit names an id that is not in the queue. Restore is
      // refused because an edit is open at all, whichever message it is for.
      if (c.editing)
        t.queue_edit = queue::QueueEdit{1, {}, false};
      t.staging = c.staging;
    });
    h.read([&](const Ai& ai, const fendrel::App&) {
      const queue::ControlLook look = queue::restore_look(ai.threads[0]);
      EXPECT_EQ(look.enabled, c.enabled);
      EXPECT_EQ(look.tooltip, "Add to the draft");
    });
  }
}

TEST_F(QueueWindow, DraggingTheThirdRowOntoTheFirstPutsItFirstAndADropOutsideChangesNothing) {
  // Also the first read of the tree, so accessibility is already on when the rows are measured.
  EXPECT_FALSE(row(1).has_value()) << "an empty queue shows no panel";
  queue_behind_a_turn(3);
  const std::optional<fendrel::A11yRect> first = row(1);
  const std::optional<fendrel::A11yRect> third = row(3);
  ASSERT_TRUE(first && third);
  // From the row's text, left of its buttons, within the part of the row
  // the list shows: it is at most 104 high, so the third row is partly
  // below its end.
  const double list_end = first->y0 + 104;
  // Takes the middle of the visible part of the row. With a list from 100 to 204 and a third row
  // from 180 to 220, the point is at (180 + 204) / 2 = 192, not at 200. Twenty pixels in from the
  // left keeps the press off the buttons.
  const auto grip = [list_end](const fendrel::A11yRect& r) {
    return fendrel::Point<fendrel::Pixels>{fendrel::px(static_cast<float>(r.x0) + 20),
                                           fendrel::px(static_cast<float>((r.y0 + std::min(r.y1, list_end)) / 2))};
  };
  // Dragging upwards puts the row before its target: m3 dropped on m1 goes in front of it.
  drag(grip(*third), grip(*first));
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"m3", "m1", "m2"}));

  // Dropped on nothing: every row stays where it was.
  const std::optional<fendrel::A11yRect> now_first = row(3);
  ASSERT_TRUE(now_first);
  drag(grip(*now_first), {fendrel::px(790), fendrel::px(590)});
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"m3", "m1", "m2"}));

  // Down onto the last row: it lands after it.
  const std::optional<fendrel::A11yRect> last = row(2);
  ASSERT_TRUE(last);
  // Dragging downwards puts the row after its target, the reverse of the upward case. Otherwise a
  // row could never be dropped into last place.
  drag(grip(*row(3)), grip(*last));
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"m1", "m2", "m3"}));

  // While a message is steered no row moves.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].session_id = "s";
    // The steered message is neither the dragged row nor the target, so this shows that the lock
    // covers the whole queue.
    ai.threads[0].steering = 2;
  });
  frame();
  drag(grip(*row(3)), grip(*row(1)));
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"m1", "m2", "m3"}));
}

TEST_F(QueueWindow, UpAndRemoveActOnTheirRowOnly) {
  queue_behind_a_turn(3);
  std::vector<fendrel::A11yRect> ups;
  // Collects the buttons in tree order, which the indices below take as row order; button() would
  // return only the first.
  for (const fendrel::A11yNode& node : nodes())
    if (node.role == fendrel::A11yRole::Button && node.label == "Move queued message earlier" && node.bounds)
      ups.push_back(*node.bounds);
  ASSERT_EQ(ups.size(), 3u);
  click(ups[1]);
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"m2", "m1", "m3"}));
  // The rectangles date from before the swap but mark places, not messages. ups[0] is still the
  // first row's button, which now belongs to m2.
  click(ups[0]);
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"m2", "m1", "m3"})) << "the first row's Up is disabled";

  std::vector<fendrel::A11yRect> removes;
  // Read afresh after the reorder. Index 1 is the second row, by now m1, and so m2 and m3 are
  // left.
  for (const fendrel::A11yNode& node : nodes())
    if (node.role == fendrel::A11yRole::Button && node.label == "Remove queued message" && node.bounds)
      removes.push_back(*node.bounds);
  ASSERT_EQ(removes.size(), 3u);
  click(removes[1]);
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"m2", "m3"}));
}

// A refused steer says its message is still queued; removing that message
// takes the sentence with it, while removing another, or removing it after
// another error replaced the sentence, leaves what is shown.
TEST_F(QueueWindow, TheRefusalOfARemovedMessageGoesWithIt) {
  const std::string refused = "The running turn ended before steering. The message is still queued.";
  const std::string later = "This message uses different settings. Send it after the current turn.";
  struct Case {
    std::string what;
    // Index among the Remove buttons from the top: 0 is the refused message, 1 the one behind it.
    std::size_t removed_row;
    bool replaced;
    std::optional<std::string> shown;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"the refused message", 0, false, std::nullopt, {"m2"}},
      {"another message", 1, false, refused, {"m1"}},
      {"the refused message after another error", 0, true, later, {"m2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.update([](Ai& ai, fendrel::Window&, Cx&) {
      Thread& t = ai.threads[0];
      // Both must go between cases: queue_behind_a_turn appends to what is there, and an error
      // left by the last case would spoil the check of this one. The session is what allows
      // steering at all.
      t.queue.clear();
      t.error.reset();
      t.session_id = "s";
    });
    queue_behind_a_turn(2);
    // The id is read back, not assumed to be 1, because the counter runs on between cases: if the
    // first case got 1 and 2, the second gets 3 and 4.
    const std::uint64_t first = at([](const Thread& t) { return t.queue.front().id; });
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) { ai.steer_queued(first, cx); });
    ASSERT_EQ(at([](const Thread& t) { return t.steering; }), std::optional<std::uint64_t>(first));
    // Plays the engine's answer to the steer, addressed to the thread and its current turn and
    // naming the message. The text it carries becomes the thread's error.
    h.push(at([](const Thread& t) { return t.id; }), at([](const Thread& t) { return t.turn; }),
           protocol::event::SteerResult{first, refused});
    ASSERT_EQ(at([](const Thread& t) { return t.error; }), std::optional<std::string>(refused));
    // Writes over the refusal directly. Removing the refused message must then leave the newer
    // sentence, so the removal may not simply clear whatever error is shown.
    if (c.replaced)
      h.update([&](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].error = later; });
    std::vector<fendrel::A11yRect> removes;
    for (const fendrel::A11yNode& node : nodes())
      if (node.role == fendrel::A11yRole::Button && node.label == "Remove queued message" && node.bounds)
        removes.push_back(*node.bounds);
    ASSERT_EQ(removes.size(), 2u);
    click(removes[c.removed_row]);
    EXPECT_EQ(queued_texts(), c.left);
    EXPECT_EQ(at([](const Thread& t) { return t.error; }), c.shown);
  }
}

TEST_F(QueueWindow, ThePauseToggleFollowsTheThread) {
  queue_behind_a_turn(2);
  ASSERT_TRUE(has_button("Pause queue"));
  // Clicking the result of button() is sound only because the line above asserted that it exists;
  // an empty optional must not be dereferenced.
  click(*button("Pause queue"));
  EXPECT_TRUE(at([](const Thread& t) { return t.queue_paused; }));
  ASSERT_TRUE(has_button("Resume queue")) << "the label follows the pause";

  // Disabled while a message is open for editing: a click changes nothing.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].queue_edit = queue::QueueEdit{1, {}, true}; });
  // The disabled button is still in the tree and has bounds, so the click does land on it. The
  // unchanged pause shows that the handler refuses.
  click(*button("Resume queue"));
  EXPECT_TRUE(at([](const Thread& t) { return t.queue_paused; }));
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    // Swaps one lock for the other in a single update, so that the steer alone is what holds the
    // toggle in the next click.
    ai.threads[0].queue_edit.reset();
    ai.threads[0].steering = 1;
  });
  click(*button("Resume queue"));
  EXPECT_TRUE(at([](const Thread& t) { return t.queue_paused; })) << "and while a steer waits";

  // Resumed on an idle thread, the head goes out at once.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].steering.reset();
    // With the turn over, the pause is all that still holds the queue back, so the click below is
    // what sends the head.
    ai.threads[0].busy = false;
  });
  click(*button("Resume queue"));
  EXPECT_FALSE(at([](const Thread& t) { return t.queue_paused; }));
  // Only m1 went out. Sending it made the thread busy again, and so m2 waits behind the new turn.
  EXPECT_EQ(queued_texts(), std::vector<std::string>{"m2"});
  EXPECT_TRUE(at([](const Thread& t) { return t.busy; }));
  ASSERT_EQ(h.engine->sent_by(1).size(), 1u);
}

TEST_F(QueueWindow, RestoreFillsTheComposerAndDeletingTheLastDraftClosesThePanel) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    // Two drafts, so that restoring the first leaves the panel open and deleting the second then
    // empties it.
    ai.stash = {testing::draft_of("kept for later"), testing::draft_of("second")};
    ai.stash_open = true;
  });
  frame();
  ASSERT_TRUE(has_button("Restore"));
  click(*button("Restore"));
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App& app) {
              return ai.threads[0].composer.read(app).text().to_string();
            }),
            "kept for later");
  // Restoring moves the draft: its text is in the composer and the stash holds one fewer.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.size(); }), 1u);
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash_open; })) << "one draft is left";

  // Restore is disabled while pasted content is being stored.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].staging = 1; });
  // The panel still draws the button while it is disabled; a click that got through would take the
  // stash from 1 to 0.
  click(*button("Restore"));
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.size(); }), 1u);

  ASSERT_TRUE(has_button("Delete stashed prompt"));
  click(*button("Delete stashed prompt"));
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.empty() && !ai.stash_open; }));
  EXPECT_FALSE(has_button("Delete stashed prompt")) << "the emptied panel is gone";

  // A delete past the end still closes an empty panel.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    // The stash is already empty here and the panel is opened by hand. Index 5 matches no draft,
    // so nothing can be removed, but the panel must still close.
    ai.stash_open = true;
    ai.delete_stashed(5, cx);
  });
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash_open; }));
}

TEST_F(QueueWindow, TheContinueDialogSendsEachCheckedChatOnceEvenClickedTwice) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.add_thread(fendrel::SharedString("Second chat"), window, cx);
    ai.add_thread(fendrel::SharedString("Third chat"), window, cx);
    // Gives all three chats what the offer looks for: a last submission, an interrupted outcome
    // and a session, with a session id of its own for each.
    for (Thread& t : ai.threads) {
      t.last_submission = testing::draft_of("was running");
      t.last_outcome = protocol::TurnStatus::Interrupted;
      t.session_id = "s" + std::to_string(t.id);
    }
    std::vector<std::uint64_t> ids;
    for (const Thread& t : ai.threads)
      ids.push_back(t.id);
    ai.offer_continue(ids, window, cx);
  });
  frame();
  ASSERT_TRUE(has_button("Continue 3 chats"));
  // Unticking one box changes the count.
  std::optional<fendrel::A11yRect> box;
  // The box is found by its chat's title. The role is checked too, since the title may label other
  // nodes as well.
  for (const fendrel::A11yNode& node : nodes())
    if (node.label == "Second chat" && node.role == fendrel::A11yRole::CheckBox)
      box = node.bounds;
  ASSERT_TRUE(box);
  click(*box);
  ASSERT_TRUE(has_button("Continue 2 chats"));

  // Two clicks before the next frame: the second finds the choices taken.
  const fendrel::A11yRect go = *button("Continue 2 chats");
  // Sent as raw events because click() would draw a frame after the first release, and the second
  // click would then meet a dialog already closed.
  input(fendrel::MouseDownEvent{centre(go), fendrel::MouseButton::Left, 1, {}, false});
  input(fendrel::MouseUpEvent{centre(go), fendrel::MouseButton::Left, 1, {}});
  input(fendrel::MouseDownEvent{centre(go), fendrel::MouseButton::Left, 1, {}, false});
  input(fendrel::MouseUpEvent{centre(go), fendrel::MouseButton::Left, 1, {}});
  frame();
  std::vector<std::uint64_t> sent_to;
  for (const protocol::Command& command : h.engine->sent_by(1))
    if (const auto* send = std::get_if<protocol::command::Send>(&command)) {
      sent_to.push_back(send->chat.thread);
      // Pins the length of the continue text. It is not the chat's last submission, "was running",
      // which has only 11 characters. Rewording the text means changing this number.
      EXPECT_EQ(send->text.size(), 157u);
    }
  const std::vector<std::uint64_t> expected = h.read([](const Ai& ai, const fendrel::App&) {
    std::vector<std::uint64_t> ids;
    for (const Thread& t : ai.threads)
      if (t.title.view() != "Second chat")
        ids.push_back(t.id);
    return ids;
  });
  EXPECT_EQ(sent_to, expected) << "each checked chat once, in thread order";
  EXPECT_FALSE(has_button("Continue 2 chats")) << "the dialog closed";

  // A history read finishing twice drains twice: nothing goes again.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    // Queues a chat that was already continued, as a late history read might, and drains twice.
    ai.pending_continues = {ai.threads[0].id};
    ai.drain_continues(cx);
    ai.drain_continues(cx);
  });
  // Counts commands of any kind, not only sends, so it also fails if the drains issue something
  // else.
  EXPECT_EQ(h.engine->sent_by(1).size(), expected.size());
}

// The question comes by itself as the chats load: what is typed while it
// opens, Enter included, is the composer's, and so is every key after it
// while the user types on; Space and Enter never answer it, Escape puts it
// away.
TEST_F(QueueWindow, KeysTypedAsTheContinueQuestionOpensStayTheComposers) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    Thread& t = ai.threads[0];
    t.last_submission = testing::draft_of("was running");
    t.last_outcome = protocol::TurnStatus::Interrupted;
    t.session_id = "s1";
    // The composer must have the focus before the question is offered, as for a user in the middle
    // of typing.
    ai.focus_thread(window, cx);
    ai.offer_continue({t.id}, window, cx);
  });
  const auto composer = [&] {
    return h.read([](const Ai& ai, const fendrel::App& app) { return ai.threads[0].composer.read(app).text().to_string(); });
  };
  const auto sent = [&] {
    std::vector<std::string> texts;
    for (const protocol::Command& command : h.engine->sent_by(1))
      if (const auto* send = std::get_if<protocol::command::Send>(&command))
        texts.push_back(send->text);
    return texts;
  };
  // Typed straight after the offer, before this test asks for a frame. The Enter sends "now" and
  // empties the composer, and the "a" after it starts the next draft.
  fendrel::testing::simulate_keystrokes(window(), "n o w enter a");
  h.cx.run_until_parked();
  EXPECT_EQ(sent(), std::vector<std::string>{"now"}) << "the Enter typed as the question opened sent the prompt";
  EXPECT_EQ(composer(), "a");
  ASSERT_TRUE(has_button("Not now")) << "a frame shows the question";
  // Well past its opening.
  for (int i = 0; i < 10; ++i) {
    // Ten steps of 50 ms make half a second, with a frame at each, so that timers and drawing
    // advance together as they would in a running window.
    h.cx.advance_clock(std::chrono::milliseconds(50));
    frame();
  }
  // Space would press a focused button, so it is the key that shows who has the focus. The
  // composer held "a" and now reads "ab c".
  fendrel::testing::simulate_keystrokes(window(), "b space c");
  h.cx.run_until_parked();
  frame();
  EXPECT_EQ(composer(), "ab c") << "the user typed on: the keys stay the composer's";
  EXPECT_TRUE(has_button("Not now")) << "no key answered the question";
  // Escape gets to the question although the composer has the focus, and the draft is left as it
  // was.
  fendrel::testing::simulate_keystrokes(window(), "escape");
  frame();
  EXPECT_FALSE(has_button("Not now")) << "Escape, no typing, puts it away";
  EXPECT_EQ(composer(), "ab c");
  fendrel::testing::simulate_keystrokes(window(), "d");
  h.cx.run_until_parked();
  EXPECT_EQ(composer(), "ab cd") << "the composer has the keys still";
  EXPECT_EQ(sent().size(), 1u) << "nothing else went out";
}

// Nobody typing as it opens, the question takes the keys once it has
// opened, and closing it gives them back to the composer.
TEST_F(QueueWindow, TheContinueQuestionTakesTheKeysOnceOpenedWhenNobodyTypes) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    Thread& t = ai.threads[0];
    t.last_submission = testing::draft_of("was running");
    t.last_outcome = protocol::TurnStatus::Interrupted;
    t.session_id = "s1";
    ai.focus_thread(window, cx);
  });
  // Two seconds without a key pass between focusing the composer and the offer, so nothing counts
  // as typing while the question opens. This is the difference from the test above.
  h.cx.advance_clock(std::chrono::seconds(2));
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.offer_continue({ai.threads[0].id}, window, cx); });
  const auto composer = [&] {
    return h.read([](const Ai& ai, const fendrel::App& app) { return ai.threads[0].composer.read(app).text().to_string(); });
  };
  for (int i = 0; i < 10; ++i) {
    h.cx.advance_clock(std::chrono::milliseconds(50));
    frame();
  }
  ASSERT_TRUE(has_button("Not now"));
  // The question has the focus by now, so these letters must not reach the composer, nor may they
  // close the question.
  fendrel::testing::simulate_keystrokes(window(), "b c");
  h.cx.run_until_parked();
  EXPECT_EQ(composer(), "") << "opened, the question has the keys";
  fendrel::testing::simulate_keystrokes(window(), "escape");
  frame();
  EXPECT_FALSE(has_button("Not now")) << "Escape answers the question";
  // Typed without focusing the composer again: closing the question has to hand the focus back by
  // itself.
  fendrel::testing::simulate_keystrokes(window(), "d");
  h.cx.run_until_parked();
  EXPECT_EQ(composer(), "d") << "the composer has the keys again";
}

TEST_F(QueueWindow, NoDialogForAProjectWithNothingCutOff) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    // A session and a last submission are there, so the completed outcome alone is what rules this
    // chat out.
    ai.threads[0].last_outcome = protocol::TurnStatus::Completed;
    ai.threads[0].last_submission = testing::draft_of("done");
    ai.threads[0].session_id = "s";
    // The second id belongs to no chat set up here; the offer has to pass over it instead of
    // failing or opening an empty dialog.
    ai.offer_continue({ai.threads[0].id, 99}, window, cx);
  });
  frame();
  // Looks at every node whatever its role, so a "Not now" that is not a button would be caught
  // too. Nodes without a label count as empty text.
  for (const fendrel::A11yNode& node : nodes())
    EXPECT_NE(node.label.value_or(""), "Not now");
}

}  // namespace
}  // namespace desktop::ai

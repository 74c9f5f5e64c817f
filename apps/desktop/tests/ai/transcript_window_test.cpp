// The transcript drawn in a window of the test platform over the fake
// engine, read back through the accessibility tree: the empty state and
// the skeleton, a folded turn that a click unfolds, the rewind
// confirmation, the newest prompt's edit button, a streamed reply drawn
// frame after frame into one cached state, "Jump to latest" after
// scrolling up, a wheel turned up while a reply streams in keeping the
// view where the user took it, the scrollbar's track moving the view, a
// pending reveal opening what hides its message and scrolling to it, a
// reply's text selected by a double click and by a drag and kept while
// more text streams in, file chips opening their files at their lines,
// long prompts folding, the loader while earlier messages are read, and a
// long reply whose items' guessed heights keep changing drawn in every
// frame and moved by every burst of the wheel.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <variant>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "a11y_probe.h"
#include "files/files_support.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_base/tooltip/tooltip.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/window_fixture.h"
#include "panel_fixture.h"
#include "desktop_testing/hostile_replies.h"
#include "fendrel/scene/scene.h"
#include "desktop/ai/requests/pending_input.h"
#include "tavrolith_ui/loader/loader.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using testing::PanelHarness;

// Base time of the samples, in seconds; other times are written as offsets from it. A turn asked
// at k_time whose last reply ends at k_time + 95 reads "Worked for 1m 35s".
constexpr std::int64_t k_time = 1767000000;

// The key begins with the turn, then the kind, and for prompts an id: "2:prompt:r2" is the prompt
// of turn 2 with id r2, which a fork later records as its point. Pass 0 for `ended` to leave a
// message unfinished; an unfinished reply offers no fork.
Message sample(Role role, std::string text, std::string key, std::int64_t time, std::int64_t ended) {
  return Message{role, fendrel::SharedString(std::move(text)), std::move(key), {}, time, ended};
}

// Builds a command step of turn 1. `position` is the index of the message the step stands before:
// position 1 puts it between message 0, the prompt, and message 1. Steps that share a position end
// up in one work group. Tests overwrite the title or kind afterwards when they need another step.
ActivityEntry step(std::uint64_t position, std::string id, protocol::ActivityState state) {
  ActivityEntry entry;
  entry.turn = 1;
  entry.position = position;
  entry.item.id = std::move(id);
  entry.item.kind = protocol::ActivityKind::Command;
  entry.item.title = "cargo test";
  entry.item.state = state;
  return entry;
}

class TranscriptWindow : public ::testing::Test {
 protected:
  // The look and the layers flag are set before the window opens, and one frame is drawn at the
  // end, so each test body starts from a window that has already been drawn once.
  void SetUp() override {
    h.cx.update([](fendrel::App& app) { testing::program_look(app); });
    h.layers = true;
    h.open(m_folder.path());
    frame();
  }
  fendrel::testing::TestWindow& test_window() { return fendrel::testing::test_window(h.cx, *h.window); }
  // Draws one frame whether or not anything asked for it. The first run finishes queued work so
  // that the frame sees the new state, and the second finishes what the frame itself queued. The
  // clock does not move here: a test that waits for a tooltip or a glide advances it itself.
  void frame() {
    h.cx.run_until_parked();
    test_window().simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }
  // Edits the first thread, tells the panel that it changed, and draws, so a test can read the
  // window right after the call. Without the notify, the panel would not be told of the edit.
  template <class F>
  void change(F&& f) {
    h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      f(ai.threads[0]);
      cx.notify();
    });
    frame();
  }
  // All texts of the accessibility tree in one string. Tests lean on each text being followed by a
  // line break: "Show 1 earlier message\n" cannot match the plural, and "Opus\nClaude Code\n"
  // means that the two texts stand next to each other.
  std::string texts() { return testing::A11yProbe(h.cx, *h.window).texts(); }
  // Returns whether the press found its control, and draws a frame in either case so that the next
  // read sees the result. Tests that go on from the press assert the result; those that expect a
  // refusal use the probe directly and ignore it.
  bool press(std::string_view label) {
    const bool pressed = testing::A11yProbe(h.cx, *h.window).press(label);
    frame();
    return pressed;
  }
  // A finished turn of two work groups and two replies, so that it folds.
  void finished_turn(Thread& thread) {
    // The provider and the session id are set because the rewind and fork buttons depend on what
    // the session can keep.
    thread.provider = protocol::Provider::Claude;
    thread.session_id = "session";
    // Indices matter here: 0 is the prompt, 1 the reply that folds away and 2 the final reply that
    // stays shown. Only the final reply has an end time, 95 seconds after the prompt, and 95 s is
    // the 1m 35s of the fold's label.
    thread.messages.mut() = {sample(Role::User, "Speed it up", "1:prompt:r1", k_time, 0),
                             sample(Role::Assistant, "Measuring first.", "1:a1", k_time + 3, 0),
                             sample(Role::Assistant, "Twice as fast now.", "1:a2", k_time + 30, k_time + 95)};
    // One step before message 1 and two before message 2 give the two work groups, one on each
    // side of the first reply.
    thread.activities.mut() = {step(1, "t1", protocol::ActivityState::Completed),
                               step(2, "t2", protocol::ActivityState::Failed),
                               step(2, "t3", protocol::ActivityState::Failed)};
    thread.last_outcome = protocol::TurnStatus::Completed;
  }

  // The project, empty unless a test fills it.
  engine::test::TempFolder m_folder;
  // Declared after the folder and so destroyed before it: the panel is gone by the time its
  // project folder is removed.
  PanelHarness h;
};

// The fixture's thread starts without messages, so the first check needs no setup. The second
// keeps the thread without messages but gives it a history still to be read, which must not pass
// for an empty conversation.
TEST_F(TranscriptWindow, EmptyStateAndSkeleton) {
  EXPECT_NE(texts().find("Start a conversation about your project."), std::string::npos) << "[" << texts() << "]";
  change([](Thread& thread) {
    // Forty messages lie before the loaded page, and none are loaded yet.
    thread.history_start = 40;
    thread.loading_history = true;
  });
  EXPECT_EQ(texts().find("Start a conversation about your project."), std::string::npos)
      << "a thread whose first page loads is not empty";
}

// While a page of earlier messages is read, the row above the transcript
// draws the kit's loader of kind 7, read from the colour of its dots.
TEST_F(TranscriptWindow, ReadingEarlierMessagesShowsTheLoaderOfItsKind) {
  // Counts the solid quads in the last frame whose hue and saturation are those of the loader's
  // default colour. Lightness and alpha are not compared, so a dot counts at whatever strength it
  // is drawn. Without a drawn scene the count is 0.
  const auto dots_of = [&](std::uint8_t kind) {
    // The default colour differs between dark and light looks; with no palette installed, dark is
    // assumed.
    const bool dark = h.cx.update([](fendrel::App& app) {
      return app.has_global<tavrolith_ui::theme::Palette>() ? app.global<tavrolith_ui::theme::Palette>().dark : true;
    });
    const fendrel::Hsla colour = tavrolith_ui::loader::default_color(kind, dark);
    const fendrel::Scene* scene = test_window().last_drawn_scene();
    std::size_t dots = 0;
    if (scene != nullptr)
      for (const fendrel::Quad& quad : scene->quads())
        dots += quad.background.tag == fendrel::BackgroundTag::Solid &&
                std::abs(quad.background.solid.h - colour.h) < 1e-4f &&
                std::abs(quad.background.solid.s - colour.s) < 1e-4f;
    return dots;
  };
  // Messages are loaded first, so the loader has to appear in the row above a transcript and not
  // in place of an empty one.
  change([&](Thread& thread) {
    finished_turn(thread);
    thread.history_start = 40;
  });
  // This zero gives the next check its meaning: nothing else in the window has the loader's hue
  // and saturation, so any match after the read starts comes from the loader.
  EXPECT_EQ(dots_of(7), 0u) << "no loader before a read starts";
  change([](Thread& thread) { thread.loading_history = true; });
  EXPECT_GT(dots_of(7), 0u) << "the earlier messages' loader";
  EXPECT_NE(texts().find("Loading earlier messages…"), std::string::npos) << "a reader is told so: " << texts();
}

// The control over the top of a thread with older messages: the count to
// show, the loading text while a page is read, and after a failed read the
// retry label with the failure's text as its tooltip.
TEST_F(TranscriptWindow, TheEarlierMessagesControlSaysWhatTheLastReadDid) {
  constexpr const char* k_failure = "Saved conversations could not be read. They have been left unchanged.";
  // Points at the control with this exact label, waits until its tooltip is due, and returns all
  // texts on screen, tooltip included. When no such control has bounds it returns "no control",
  // which then shows up as the text of a failed check.
  const auto with_tooltip = [&](std::string_view label) {
    // Called on the spot, so the search can return from inside its loop while the result stays
    // const. The node is a copy and does not change with the frames drawn below.
    const std::optional<fendrel::A11yNode> control = [&]() -> std::optional<fendrel::A11yNode> {
      for (const auto& [id, n] : testing::A11yProbe(h.cx, *h.window).nodes())
        if (n.label && *n.label == label && n.bounds)
          return n;
      return std::nullopt;
    }();
    if (!control)
      return std::string("no control");
    const fendrel::A11yRect& r = *control->bounds;
    // The pointer goes to the centre of the control's bounds. The frame after it lets the window
    // take up the hover before the clock moves.
    test_window().simulate_input(fendrel::MouseMoveEvent{
        {fendrel::px(static_cast<float>((r.x0 + r.x1) / 2)), fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))},
        std::nullopt,
        {}});
    frame();
    // Goes 400 ms beyond the tooltip's own delay, so the check does not sit on the edge of the
    // moment it appears.
    h.cx.advance_clock(fendrel_base::tooltip::k_show_delay + std::chrono::milliseconds(400));
    frame();
    return texts();
  };
  // One message is loaded and one lies before it, so the control has something to offer while the
  // page is being read.
  change([](Thread& thread) {
    thread.messages.mut() = {sample(Role::User, "Newest", "9:prompt", k_time, 0)};
    thread.history_start = 1;
    thread.loading_history = true;
  });
  EXPECT_NE(texts().find("Loading earlier messages…"), std::string::npos) << texts();
  // A failed read both ends the loading and leaves an error. With loading still set, the control
  // would be in its loading state and not offer the retry.
  change([](Thread& thread) { thread.loading_history = false; thread.history_error = std::string(k_failure); });
  const std::string failed = with_tooltip("Couldn't load earlier messages · Try again");
  EXPECT_NE(failed.find(k_failure), std::string::npos) << "the failure is the tooltip: " << failed;
  // Moves the pointer to the window's corner and lets time pass, so the failure's tooltip is gone
  // before the texts are read for the next state.
  test_window().simulate_input(fendrel::MouseMoveEvent{{fendrel::px(1), fendrel::px(1)}, std::nullopt, {}});
  h.cx.advance_clock(std::chrono::milliseconds(400));
  frame();
  change([](Thread& thread) {
    thread.history_error.reset();
    // The number in the label is history_start itself, the count of messages before the loaded
    // page: 3 gives "Show 3 earlier messages".
    thread.history_start = 3;
  });
  const std::string more = with_tooltip("Show 3 earlier messages");
  EXPECT_EQ(more.find(k_failure), std::string::npos) << more;
  change([](Thread& thread) { thread.history_start = 1; });
  // The line break is part of the check: "Show 1 earlier messages" would have an "s" where the
  // break is expected.
  EXPECT_NE(texts().find("Show 1 earlier message\n"), std::string::npos) << texts();
}

// The bar stays while the first row is the top row, also when the list is
// scrolled part of the way into a long first row.
TEST_F(TranscriptWindow, TheEarlierMessagesBarStaysWhileTheFirstRowIsOnTop) {
  // Eighty paragraphs in a single message make a single row, tall enough for the list to stand 40
  // px inside it.
  std::string long_reply;
  for (int i = 0; i < 80; ++i)
    long_reply += "Line " + std::to_string(i) + " of a long reply.\n\n";
  change([&](Thread& thread) {
    thread.messages.mut() = {sample(Role::Assistant, long_reply, "9:a", k_time, k_time + 1),
                             sample(Role::User, "Thanks", "10:prompt", k_time + 2, 0)};
    thread.history_start = 3;
  });
  // Puts the list at the top of row 0, moves it down by `pixels`, draws, and returns where it
  // stands after the frame. The ListState is a handle: scrolling the local copy scrolls the
  // timeline's own list.
  const auto scroll_into_first_row = [&](float pixels) {
    h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      fendrel::ListState list = ai.threads[0].timeline.list();
      list.jump_to_item(0);
      list.scroll_by(fendrel::px(pixels));
      cx.notify();
    });
    frame();
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].timeline.list().scroll_position(); });
  };
  // First with row 0 exactly at the top, the plain case, which shows that the bar is there to
  // begin with.
  fendrel::ListOffset at = scroll_into_first_row(0);
  ASSERT_EQ(at.item_ix, 0u);
  EXPECT_NE(texts().find("Show 3 earlier messages"), std::string::npos) << texts();
  at = scroll_into_first_row(40);
  ASSERT_EQ(at.item_ix, 0u);
  // Makes sure the second case differs from the first. With an offset of 0 the check below would
  // only repeat the one above.
  ASSERT_GT(at.offset_in_item.value(), 0.0f) << "scrolled into the first row";
  EXPECT_NE(texts().find("Show 3 earlier messages"), std::string::npos) << texts();
}

// The status row: a running thread always has one, "Working" for an empty
// status; an idle thread has none for an empty status or "Ready".
TEST_F(TranscriptWindow, TheStatusRowFollowsTheThreadsStatus) {
  // `row` tells whether a status row is expected for this pair of running flag and status text.
  struct Case {
    bool running;
    const char* status;
    bool row;
  };
  // "Ready" and the empty text count as nothing to say only while the thread is idle. "Stopped" is
  // shown on an idle thread too, since it tells the user something.
  const Case cases[] = {
      {true, "", true},   {true, "Reading files", true}, {true, "Ready", true},
      {false, "", false}, {false, "Ready", false},       {false, "Stopped", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.running ? "running, " : "idle, ") + "status \"" + c.status + "\"");
    // Each case sets everything it depends on, so none relies on what the case before it left in
    // the thread.
    change([&](Thread& thread) {
      thread.provider = protocol::Provider::Claude;
      thread.messages.mut() = {sample(Role::User, "Go", "1:prompt", k_time, 0)};
      thread.busy = c.running;
      thread.turn = 1;
      thread.status = c.status;
    });
    // The status row, when there is one, is the last row, so only the back is looked at. The check
    // for an empty list comes first because back() on an empty vector is undefined.
    const bool has_row = h.read([](const Ai& ai, const fendrel::App&) {
      const std::vector<timeline::Row>& rows = ai.threads[0].timeline.rows();
      return !rows.empty() && std::holds_alternative<timeline::Row::Status>(rows.back().kind);
    });
    EXPECT_EQ(has_row, c.row);
  }
}

TEST_F(TranscriptWindow, FoldedTurnOpensOnClick) {
  change([&](Thread& thread) { finished_turn(thread); });
  // Only the rows that show are built: the folded reply has no state.
  const auto drawn = [&](std::uint64_t position) {
    // A reply's parsed view is cached under the thread's id and the message's position, and it is
    // built when its row is drawn. An entry in the map therefore tells that the reply has been on
    // screen.
    return h.read([&](const Ai& ai, const fendrel::App&) { return ai.parsed->replies.contains({ai.threads[0].id, position}); });
  };
  EXPECT_NE(texts().find("Worked for 1m 35s · Show work"), std::string::npos) << texts();
  EXPECT_TRUE(drawn(2)) << "the final reply stays shown";
  EXPECT_FALSE(drawn(1)) << "the folded reply is hidden";
  // The probe is kept across the press below; its find reads the tree as it is at the time of the
  // call, which is how it can later find the "Hide work" label.
  testing::A11yProbe tree(h.cx, *h.window);
  const auto folded = tree.find("Worked for 1m 35s · Show work");
  ASSERT_TRUE(folded);
  // Compared with True and not with False, so a fold that reports no toggle state at all passes as
  // well as one that reports False.
  EXPECT_NE(folded->second.toggled, std::optional<fendrel::A11yToggled>(fendrel::A11yToggled::True));
  ASSERT_TRUE(press("Worked for 1m 35s · Show work"));
  EXPECT_NE(texts().find("Worked for 1m 35s · Hide work"), std::string::npos) << texts();
  EXPECT_TRUE(drawn(1));
  // Expanded, the fold is marked selected (a reader hears it pressed) and
  // takes no fill, the pointer away or over it.
  const auto open = tree.find("Worked for 1m 35s · Hide work");
  ASSERT_TRUE(open && open->second.bounds);
  EXPECT_EQ(open->second.toggled, std::optional<fendrel::A11yToggled>(fendrel::A11yToggled::True));
  const fendrel::A11yRect r = *open->second.bounds;
  // Accessibility bounds are in window pixels and the scene's quads in scaled ones, so the fold's
  // bounds are multiplied by this factor before the two are compared.
  const float scale = fendrel::testing::in_window(h.cx, *h.window, [](fendrel::Window& w, fendrel::App&) { return w.scale_factor(); });
  // The first x is at the window's left edge, away from the fold; the second is the middle of the
  // fold, to catch a fill that only appears under the pointer.
  for (const float x : {1.0f, static_cast<float>((r.x0 + r.x1) / 2)}) {
    test_window().simulate_input(fendrel::MouseMoveEvent{{fendrel::px(x), fendrel::px(static_cast<float>((r.y0 + r.y1) / 2))}, std::nullopt, {}});
    frame();
    const fendrel::Scene* scene = test_window().last_drawn_scene();
    ASSERT_NE(scene, nullptr);
    for (const fendrel::Quad& quad : scene->quads()) {
      const fendrel::Bounds<fendrel::ScaledPixels>& b = quad.bounds;
      // A quad counts when it reaches all four edges within one scaled pixel and is no more than a
      // pixel taller than the fold. The height limit leaves out the large backgrounds behind the
      // transcript. At scale 2, a fold from x 10 to 110 needs a quad that starts at 21 or less and
      // ends at 219 or more.
      const bool covers = b.origin.x.value() <= r.x0 * scale + 1 && b.origin.y.value() <= r.y0 * scale + 1 &&
                          b.origin.x.value() + b.size.width.value() >= r.x1 * scale - 1 &&
                          b.origin.y.value() + b.size.height.value() >= r.y1 * scale - 1 &&
                          b.size.height.value() <= (r.y1 - r.y0) * scale + 1;
      // A covering quad with alpha 0 is allowed, as it paints nothing.
      EXPECT_FALSE(covers && quad.background.solid.a > 0) << "a fill over the open fold, pointer at " << x;
    }
  }
}

// A prompt folds past 5 lines or 400 characters, counted as characters, not
// bytes, and with no line after a last line break.
TEST_F(TranscriptWindow, APromptFoldsPastFiveLinesOrFourHundredCharacters) {
  // 400 characters but 800 bytes, so a limit counted in bytes would fold this prompt.
  std::string accented;
  for (int i = 0; i < 400; ++i)
    accented += "\u00e9";
  // The cases sit in pairs on either side of a limit: 400 and 401 characters, five lines and six.
  // The text "a\nb\nc\nd\ne\n" has five line breaks and still five lines, because nothing follows
  // the last break.
  const struct {
    const char* name;
    std::string text;
    bool folds;
  } cases[] = {
      {"400 characters", std::string(400, 'a'), false},
      {"401 characters", std::string(401, 'a'), true},
      {"400 two-byte characters", accented, false},
      {"401 two-byte characters", accented + "\u00e9", true},
      {"5 lines", "a\nb\nc\nd\ne", false},
      {"5 lines and a last line break", "a\nb\nc\nd\ne\n", false},
      {"5 lines with carriage returns", "a\r\nb\r\nc\r\nd\r\ne\r\n", false},
      {"6 lines", "a\nb\nc\nd\ne\nf", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The message keeps the same key in all cases while its text changes, so whether it folds has
    // to follow the text and not be remembered from the case before.
    change([&](Thread& thread) { thread.messages.mut() = {sample(Role::User, c.text, "1:prompt:r1", k_time, 0)}; });
    EXPECT_EQ(texts().find("Show full message") != std::string::npos, c.folds);
  }
}

// The node whose label ends with `tail`, from a fresh frame.
std::optional<fendrel::A11yNode> node_ending(testing::A11yProbe& tree, std::string_view tail) {
  // The first match in the tree's order is returned, as a copy that later frames do not change.
  // Searching by the end of the label lets a test find a group without knowing its summary.
  for (auto& [id, node] : tree.nodes())
    if (node.label && node.label->ends_with(tail))
      return node;
  return std::nullopt;
}

// A stopped turn keeps the steps it left running or stopped on screen; the
// work group and the changes card show their selection and say what a
// click does; a live group colours its status by its tone.
TEST_F(TranscriptWindow, WorkGroupsAndTheChangesCardShowTheirStateAndSelection) {
  change([&](Thread& thread) {
    thread.messages.mut() = {sample(Role::User, "Build it", "1:prompt:r1", k_time, 0)};
    // Both steps stand at position 1 and so form one group: a finished one that folds into the
    // summary and an interrupted one that has to stay visible by its title.
    ActivityEntry built = step(1, "t1", protocol::ActivityState::Completed);
    built.item.title = "cargo build";
    ActivityEntry stopped = step(1, "t2", protocol::ActivityState::Interrupted);
    stopped.item.title = "cargo test";
    thread.activities.mut() = {built, stopped};
    changes::ChangeEntry entry;
    entry.turn = 1;
    entry.position = 1;
    // Five files make the card's label "5 files changed".
    for (int i = 0; i < 5; ++i) {
      engine::changes::FileChange file;
      file.path = fmt::format("src/f{}.rs", i);
      file.additions = 2;
      entry.changes.files.push_back(file);
    }
    thread.changes.mut() = {entry};
    thread.turn = 1;
    // The interrupted outcome is what makes this a stopped turn; the second step was stopped along
    // with it.
    thread.last_outcome = protocol::TurnStatus::Interrupted;
  });
  std::string shown = texts();
  EXPECT_NE(shown.find("Command · cargo test"), std::string::npos) << "the stopped step stays: " << shown;
  EXPECT_EQ(shown.find("Command · cargo build"), std::string::npos) << "finished steps fold into the summary";

  // Whether a box filled with the selection colour covers the control.
  const fendrel::Hsla selection = h.read([](const Ai&, const fendrel::App& app) {
    return app.global<tavrolith_ui::theme::Palette>().active;
  });
  const auto filled = [&](const fendrel::A11yRect& r) {
    // Draws first, so the answer is about the state after the latest press and not about an older
    // scene.
    frame();
    const fendrel::Scene* scene = test_window().last_drawn_scene();
    if (scene == nullptr)
      return false;
    for (const fendrel::Quad& quad : scene->quads()) {
      const fendrel::Bounds<fendrel::ScaledPixels>& b = quad.bounds;
      // The colour has to equal the selection colour exactly; a box in a similar shade does not
      // count.
      if (quad.background.solid == selection && b.origin.x.value() <= r.x0 + 1 && b.origin.y.value() <= r.y0 + 1 &&
          b.origin.x.value() + b.size.width.value() >= r.x1 - 1 && b.origin.y.value() + b.size.height.value() >= r.y1 - 1)
        return true;
    }
    return false;
  };
  testing::A11yProbe tree(h.cx, *h.window);
  // The group's summary is not spelled out in this test, so the group is found by the end of its
  // label and the summary is taken from what comes before.
  const std::optional<fendrel::A11yNode> group = node_ending(tree, " · Show work");
  ASSERT_TRUE(group) << shown;
  // Sizes are in bytes on both sides. The middle dot takes two bytes in UTF-8, so measuring the
  // suffix as a string removes all of it, where counting its visible characters would leave one
  // byte too many.
  const std::string summary = group->label->substr(0, group->label->size() - std::string(" · Show work").size());
  ASSERT_TRUE(group->bounds);
  // The group must not be filled while closed, or the check after the press would prove nothing.
  EXPECT_FALSE(filled(*group->bounds));
  ASSERT_TRUE(press(*group->label));
  // Opening changes the end of the label from "Show work" to "Hide work", so the group is looked
  // up again under its new name, and its bounds are read afresh with it.
  const auto open_group = tree.find(summary + " · Hide work");
  ASSERT_TRUE(open_group && open_group->second.bounds) << texts();
  EXPECT_TRUE(filled(*open_group->second.bounds)) << "the open group takes the selection fill";
  h.read([](const Ai& ai, const fendrel::App&) {
    // The second member of a target says what the details show: a Work for a work group, as here,
    // or a bare 64-bit number for the changes card, as further down.
    EXPECT_EQ(ai.details, (DetailsTarget{ai.threads[0].id, DetailsTarget::Work{1, 0}}));
  });
  // A second press on the open group closes the details again, which leaves no target set for the
  // card's checks below.
  ASSERT_TRUE(press(summary + " · Hide work"));
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.details.has_value(); }));

  const auto card = tree.find("5 files changed · Show details");
  ASSERT_TRUE(card && card->second.bounds) << texts();
  EXPECT_FALSE(filled(*card->second.bounds));
  ASSERT_TRUE(press("5 files changed · Show details"));
  // Unlike the group's, the card's label stays the same when it is open, so only the fill tells
  // the two states apart.
  const auto open_card = tree.find("5 files changed · Show details");
  ASSERT_TRUE(open_card && open_card->second.bounds);
  EXPECT_TRUE(filled(*open_card->second.bounds)) << "the card shows it is open";
  h.read([](const Ai& ai, const fendrel::App&) {
    // The literal is spelled std::uint64_t{1} so that the target is built with the number and not
    // with a Work.
    EXPECT_EQ(ai.details, (DetailsTarget{ai.threads[0].id, std::uint64_t{1}}));
  });

  // A live group waiting on the user: its text in the highlight colour.
  const fendrel::Hsla accent = h.read([](const Ai&, const fendrel::App& app) {
    return app.global<tavrolith_ui::theme::Palette>().accent;
  });
  // Counts the glyphs in exactly this colour. The scene keeps glyphs in two lists, depending on
  // how they are smoothed, and text may land in either, so both are added up.
  const auto inked = [&](fendrel::Hsla colour) {
    frame();
    const fendrel::Scene* scene = test_window().last_drawn_scene();
    std::size_t glyphs = 0;
    if (scene != nullptr) {
      for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
        glyphs += sprite.color == colour;
      for (const fendrel::SubpixelSprite& sprite : scene->subpixel_sprites())
        glyphs += sprite.color == colour;
    }
    return glyphs;
  };
  // Turns the stopped turn into a live one that waits on the user: no outcome, a waiting step, a
  // pending request and a busy thread. The card's changes are removed, and the status starts as a
  // single letter for the count below.
  change([](Thread& thread) {
    thread.changes.mut().clear();
    thread.last_outcome.reset();
    thread.activities.mut()[1].item.state = protocol::ActivityState::Waiting;
    thread.busy = true;
    thread.pending.emplace_back();
    thread.status = "W";
  });
  // Closes the details that the card left open, ahead of the first glyph count.
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx&) { ai.details.reset(); });
  // Kept as a base, because other text in the highlight colour may be on screen. Only the
  // difference between the two counts is checked.
  const std::size_t short_status = inked(accent);
  change([](Thread& thread) { thread.status = "WWWWWWWWWWW"; });
  const std::string waiting = texts();
  // The status grows from 1 letter to 11, so exactly 10 more glyphs in the highlight colour are
  // expected, whatever else is drawn in it.
  EXPECT_EQ(inked(accent), short_status + 10) << "the waiting status is drawn in the highlight colour: " << waiting;
  EXPECT_NE(waiting.find("Command · cargo test"), std::string::npos) << "a live group shows its last steps";
  // The finished step that folded into the summary of the stopped turn is listed again while the
  // group is live.
  EXPECT_NE(waiting.find("Command · cargo build"), std::string::npos) << waiting;
}

// In the details panel a closed file step that holds a diff previews it
// under the pointer, its lines drawn by kind; opened, it shows no preview.
TEST_F(TranscriptWindow, AClosedFileStepInTheDetailsPreviewsItsDiff) {
  change([&](Thread& thread) {
    thread.messages.mut() = {sample(Role::User, "Edit it", "1:prompt:r1", k_time, 0)};
    ActivityEntry edit = step(1, "e1", protocol::ActivityState::Completed);
    edit.item.kind = protocol::ActivityKind::File;
    edit.item.title = "Edit src/a.rs";
    // A diff with one removed and one added line. Only the added one, "+new", is counted below.
    edit.item.input = "--- a\n+++ b\n@@ -1 +1 @@\n-old\n+new";
    thread.activities.mut() = {edit};
    thread.turn = 1;
    thread.last_outcome = protocol::TurnStatus::Completed;
  });
  // Opens the group's details directly instead of through a press, as this test is about the
  // panel's steps and not about how it opens.
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) { ai.show_work(ai.threads[0].id, 1, 0, false, 0, cx); });
  frame();
  const std::array<fendrel::Hsla, 16> colours = h.read([](const Ai&, const fendrel::App& app) {
    return app.global<tavrolith_ui::theme::Palette>().terminal_colors();
  });
  // Counts glyphs in colour 2 of the terminal palette, green in the usual order, which is the
  // colour of added lines. Both glyph lists are searched, since text may be in either.
  const auto green = [&] {
    const fendrel::Scene* scene = test_window().last_drawn_scene();
    std::size_t glyphs = 0;
    if (scene != nullptr) {
      for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
        glyphs += sprite.color == colours[2];
      for (const fendrel::SubpixelSprite& sprite : scene->subpixel_sprites())
        glyphs += sprite.color == colours[2];
    }
    return glyphs;
  };
  // Rests the pointer on the step's header until its preview has had time to appear. The loop has
  // no break, so the last node whose label matches is the one pointed at.
  const auto rest_on_header = [&] {
    testing::A11yProbe tree(h.cx, *h.window);
    std::optional<fendrel::A11yRect> header;
    for (auto& [id, node] : tree.nodes())
      if (node.label && node.label->starts_with("File · Edit src/a.rs") && node.bounds)
        header = *node.bounds;
    // ASSERT returns from the function it stands in, here only the lambda, and needs that function
    // to return void. The lambda must therefore not be given a result.
    ASSERT_TRUE(header) << texts();
    test_window().simulate_input(fendrel::MouseMoveEvent{
        {fendrel::px(static_cast<float>((header->x0 + header->x1) / 2)),
         fendrel::px(static_cast<float>((header->y0 + header->y1) / 2))},
        std::nullopt,
        {}});
    // Forty frames of 16 ms make 640 ms, drawn one by one so that a delay and an animation both
    // run as they would on screen.
    for (int i = 0; i < 40; ++i) {
      h.cx.advance_clock(std::chrono::milliseconds(16));
      frame();
    }
  };
  // Taken before the pointer rests on the header, so green text that is there anyway does not
  // count as part of the preview.
  const std::size_t before = green();
  rest_on_header();
  // Four glyphs for the four characters of "+new", the sign included. The unchanged rest of the
  // window cancels out against the first count.
  EXPECT_EQ(green(), before + 4) << "\"+new\" in the addition colour";
}

TEST_F(TranscriptWindow, RewindAsksFirstAndNotWhileRunning) {
  change([&](Thread& thread) { finished_turn(thread); });
  change([](Thread& thread) { thread.busy = true; });
  // The press result is ignored on purpose: the button may be missing or do nothing while a turn
  // runs. What counts is that no confirmation appears.
  testing::A11yProbe(h.cx, *h.window).press("Rewind to here…");
  frame();
  EXPECT_EQ(texts().find("Rewind the conversation to before this message?"), std::string::npos);
  change([](Thread& thread) { thread.busy = false; });
  ASSERT_TRUE(press("Rewind to here…"));
  EXPECT_NE(texts().find("Rewind the conversation to before this message?"), std::string::npos) << texts();
  EXPECT_NE(texts().find("Claude Code goes on without them"), std::string::npos);
  // The three messages are still there: the first press only opens the question, and nothing is
  // removed until it is confirmed.
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.messages->size(); }), 3u)
      << "asking rewound";
  ASSERT_TRUE(press("Rewind"));
  h.thread([](const Thread& t, const fendrel::App& app) {
    // The turn's prompt is the first message, so going back to before it empties the transcript.
    // Its text returns to the composer, and the session id is dropped as nothing of the session is
    // left to continue.
    EXPECT_TRUE(t.messages->empty());
    EXPECT_EQ(t.composer.read(app).text().to_string(), "Speed it up");
    EXPECT_FALSE(t.session_id) << "the next send starts afresh";
    return 0;
  });
}

TEST_F(TranscriptWindow, OnlyTheNewestPromptOffersEditAndNotWhileAQueuedMessageIsEdited) {
  change([&](Thread& thread) {
    finished_turn(thread);
    // A second turn after the finished one: its prompt is message 3 and becomes the newest, which
    // takes the edit button from "Speed it up".
    std::vector<Message>& messages = thread.messages.mut();
    messages.push_back(sample(Role::User, "Now the tests", "2:prompt:r2", k_time + 100, 0));
    messages.push_back(sample(Role::Assistant, "They pass.", "2:a", k_time + 101, k_time + 120));
  });
  // Counts how often a label occurs in the texts, which equals the number of buttons that carry
  // it.
  const auto count = [](const std::string& text, std::string_view part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++found;
    return found;
  };
  EXPECT_EQ(count(texts(), "Rewind to here…"), 2u) << "both prompts rewind";
  EXPECT_EQ(count(texts(), "Edit message"), 1u) << "only the newest prompt edits";

  // Marks a queued message as being edited. Editing a prompt at the same time has to be refused,
  // so the press below must leave prompt_edit unset.
  change([](Thread& thread) { thread.queue_edit = queue::QueueEdit{7, {}, false}; });
  testing::A11yProbe(h.cx, *h.window).press("Edit message");
  frame();
  EXPECT_FALSE(h.thread([](const Thread& t, const fendrel::App&) { return t.prompt_edit.has_value(); }))
      << "a queued message is being edited";
  // With the queue's edit gone, the same button works, which shows that the refusal came from that
  // edit alone.
  change([](Thread& thread) { thread.queue_edit.reset(); });
  ASSERT_TRUE(press("Edit message"));
  // The 2 matches the turn in the prompt's key "2:prompt:r2" and is not its index, which is 3 in
  // this list.
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.prompt_edit; }),
            (fork::PromptEdit{2, queue::Draft{}}));
}

// Counts the places where `part` starts, moving on by one character after each match, so
// overlapping matches count too. Each button adds its label once to the texts, so the result is
// the number of buttons.
std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++found;
  return found;
}

// Which buttons a prompt and a reply get when the point a session keeps
// before the prompt cannot be told (imported messages before it), and when
// a reply's walk back does not meet its own turn's prompt.
TEST_F(TranscriptWindow, ButtonsFollowWhatTheSessionCanKeep) {
  // `rewinds` and `forks` are how many buttons of each kind the whole transcript shows, prompts
  // and replies taken together.
  struct Case {
    const char* name;
    protocol::Provider provider;
    std::vector<Message> messages;
    std::size_t rewinds;
    std::size_t forks;
  };
  const Message imported = sample(Role::User, "from elsewhere", "", k_time, 0);
  const Message asked = sample(Role::User, "Now the tests", "2:prompt:r2", k_time + 1, 0);
  const Message answered = sample(Role::Assistant, "They pass.", "2:a", k_time + 2, k_time + 3);
  // A finished reply whose key belongs to turn 1. Placed after the prompt of turn 2, it stands in
  // the way of a later reply's walk back.
  const Message older = sample(Role::Assistant, "Earlier.", "1:a", k_time + 2, k_time + 3);
  // A prompt with no provider id. What comes after it cannot name the point that the session keeps
  // just before it.
  Message no_id = imported;
  no_id.provider_id.reset();
  // With no prior prompt, Claude can rewind and fork "Now the tests", and its finished reply forks
  // as well: 1 rewind, 2 forks. An imported message in front takes both buttons from the prompt
  // for Claude, leaving 0 and 1, while Codex keeps the rewind, giving 1 and 1. A reply that meets
  // another turn's reply, or no prompt at all, loses its fork.
  const std::vector<Case> cases = {
      {"Claude: no prompt before, only the reply forks", protocol::Provider::Claude, {no_id, asked, answered}, 0, 1},
      {"Codex rewinds without a kept point, forks only the reply", protocol::Provider::Codex,
       {no_id, asked, answered}, 1, 1},
      {"the first prompt keeps nothing and forks", protocol::Provider::Claude, {asked, answered}, 1, 2},
      {"an unfinished reply does not fork", protocol::Provider::Claude,
       {asked, sample(Role::Assistant, "They pass.", "2:a", k_time + 2, 0)}, 1, 1},
      {"a reply of an earlier turn on the way", protocol::Provider::Claude,
       {asked, older, sample(Role::Assistant, "They pass.", "2:a", k_time + 4, k_time + 5)}, 1, 1},
      {"a reply whose turn has no prompt loaded", protocol::Provider::Claude, {answered}, 0, 0},
  };
  for (const Case& c : cases) {
    change([&](Thread& thread) {
      thread.provider = c.provider;
      thread.session_id = "session";
      thread.messages.mut() = c.messages;
      // The first two cases hold equally many messages, so the length alone does not show that the
      // list was replaced. The raised revision marks the records as changed.
      ++thread.records_revision;
    });
    const std::string shown = texts();
    EXPECT_EQ(occurrences(shown, "Rewind to here…"), c.rewinds) << c.name;
    EXPECT_EQ(occurrences(shown, "Fork from here"), c.forks) << c.name;
  }
}

// The reply belongs to turn 2, so its fork has to take that whole turn along. The new thread is
// checked for its title, its fork point, its messages and its selection.
TEST_F(TranscriptWindow, TheReplysForkButtonForksThroughItsTurn) {
  change([&](Thread& thread) {
    thread.provider = protocol::Provider::Claude;
    thread.session_id = "session";
    thread.title = fendrel::SharedString("Tests");
    Message imported = sample(Role::User, "from elsewhere", "", k_time, 0);
    // Without an id on the message before it, the prompt offers no fork, so the reply's button is
    // the only one labelled "Fork from here" and the lookup below cannot hit another.
    imported.provider_id.reset();
    thread.messages.mut() = {imported, sample(Role::User, "Now the tests", "2:prompt:r2", k_time + 1, 0),
                             sample(Role::Assistant, "They pass.", "2:a", k_time + 2, k_time + 3)};
  });
  // Pointed at, the message shows its strip; the press lands on the button.
  const auto found = testing::A11yProbe(h.cx, *h.window).find("Fork from here");
  ASSERT_TRUE(found && found->second.bounds);
  const fendrel::Point<fendrel::Pixels> centre{
      fendrel::px(static_cast<float>((found->second.bounds->x0 + found->second.bounds->x1) / 2)),
      fendrel::px(static_cast<float>((found->second.bounds->y0 + found->second.bounds->y1) / 2))};
  test_window().simulate_input(fendrel::MouseMoveEvent{centre, std::nullopt, {}});
  frame();
  ASSERT_TRUE(press("Fork from here"));
  // The fork may go on in queued work after the press, so that work is finished before the threads
  // are read.
  h.cx.run_until_parked();
  h.thread([](const Thread& t, const fendrel::App&) {
    // The streamed part is only evaluated when the check fails, that is when an error is present,
    // so dereferencing it is fine.
    EXPECT_FALSE(t.error) << *t.error;
    EXPECT_FALSE(t.prompt_action);
    return 0;
  });
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.threads.size(), 2u);
    // The fork is added at the end of the list, and the panel selects it.
    const Thread& child = ai.threads.back();
    EXPECT_EQ(child.title.view(), "Fork of Tests");
    // "r2" is the id in "2:prompt:r2", the prompt of the turn that the reply belongs to. The
    // button on the reply names its turn by this prompt.
    EXPECT_EQ(child.fork_at, "r2");
    // The fork carries the imported message, the prompt and the reply.
    EXPECT_EQ(child.messages->size(), 3u);
    EXPECT_EQ(ai.selected, ai.threads.size() - 1);
    return 0;
  });
}

TEST_F(TranscriptWindow, StreamedReplyGrowsOneCachedState) {
  // The thread is busy and the reply has no end time, so the changes below count as text still
  // arriving.
  change([](Thread& thread) {
    thread.busy = true;
    thread.turn = 1;
    thread.messages.mut() = {sample(Role::User, "Explain", "1:p", k_time, 0),
                             sample(Role::Assistant, "First", "1:a", k_time + 1, 0)};
  });
  const std::string reply = "First part of the answer.\nSecond line\n\n```bash\nls\n```\nThe end";
  std::uint64_t replaced = 0;
  // The reply has 61 bytes and the prefixes end at 8, 16 and so on up to 56, wherever that falls.
  // At 40 the text stops after the first backtick of the code fence, so a block that is not yet
  // recognisable has to be taken in without starting over.
  for (std::size_t end = 8; end <= reply.size(); end += 8) {
    change([&](Thread& thread) { thread.messages.mut()[1].body = fendrel::SharedString(reply.substr(0, end)); });
    h.read([&](const Ai& ai, const fendrel::App& app) {
      // Only one reply exists, so a second entry would mean that a chunk made a new view instead
      // of extending the cached one.
      EXPECT_EQ(ai.parsed->replies.size(), 1u);
      const auto& view = ai.parsed->replies.begin()->second.view.read(app);
      // The first chunk sets the generation to compare with. From then on it must stay the same,
      // since a whole replacement would raise it, while appended text does not.
      if (end == 8)
        replaced = view.last_replace_generation();
      EXPECT_EQ(view.last_replace_generation(), replaced) << "a chunk replaced the whole text at " << end;
      return 0;
    });
  }
}

TEST_F(TranscriptWindow, JumpToLatestAfterScrollingUp) {
  change([](Thread& thread) {
    std::vector<Message>& messages = thread.messages.mut();
    // Forty turns make 80 messages, far more than the window shows, so there is room to scroll up.
    for (int turn = 1; turn <= 40; ++turn) {
      messages.push_back(sample(Role::User, "Question " + std::to_string(turn), std::to_string(turn) + ":p", k_time, 0));
      messages.push_back(sample(Role::Assistant, "Answer " + std::to_string(turn), std::to_string(turn) + ":a",
                                k_time + 1, k_time + 2));
    }
  });
  EXPECT_EQ(texts().find("Jump to latest"), std::string::npos) << "shown while following the end";
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    fendrel::ListState list = ai.threads[0].timeline.list();
    // A negative distance moves towards the start. The scroll goes through a copy of the list's
    // handle and still moves the timeline's own list.
    list.scroll_by(fendrel::px(-600));
    cx.notify();
  });
  frame();
  frame();
  ASSERT_NE(texts().find("Jump to latest"), std::string::npos);
  ASSERT_TRUE(press("Jump to latest"));
  frame();
  // The press has to switch following back on, not just move the view, or the next message would
  // leave the view behind.
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].timeline.following(); }));
  EXPECT_EQ(texts().find("Jump to latest"), std::string::npos);
}

TEST_F(TranscriptWindow, AWheelTurnedUpWhileAReplyStreamsKeepsTheView) {
  change([](Thread& thread) {
    thread.busy = true;
    thread.turn = 1;
    thread.messages.mut() = {sample(Role::User, "Explain", "1:p", k_time, 0),
                             sample(Role::Assistant, "First", "1:a", k_time + 1, 0)};
  });
  std::string reply = "First";
  // Adds four paragraphs and hands over the whole text again, as a streamed reply arrives: the new
  // text always begins with the old one.
  const auto chunk = [&] {
    for (int line = 0; line < 4; ++line)
      reply += "\n\nword word word word word word word word";
    change([&](Thread& thread) { thread.messages.mut()[1].body = fendrel::SharedString(reply); });
  };
  for (int i = 0; i < 10; ++i)
    chunk();
  const auto list = [&] {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].timeline.list(); });
  };
  // How far the view is from the start of the list, in pixels. Unlike a row and an offset within
  // it, this can be compared before and after the text grows.
  const auto offset = [&] {
    const fendrel::ListState state = list();
    return state.inner()->borrow()->pixel_offset(state.scroll_position());
  };
  // Both have to hold or the test shows nothing: the view follows the end, and there is enough
  // above it for the wheel to move through.
  ASSERT_TRUE(list().is_following_end());
  ASSERT_GT(list().max_scroll_offset().value(), 200) << "the reply is taller than the view";

  // Three lines up over the list, as a mouse wheel gives them, then more
  // text before the window's next frame and during the glide.
  const fendrel::Bounds<fendrel::Pixels> viewport = list().viewport();
  // A point 40 px in from the left at half the height, well inside the list, where the wheel's
  // events will land.
  const fendrel::Point<fendrel::Pixels> over{viewport.origin.x + fendrel::px(40),
                                            viewport.origin.y + viewport.size.height * 0.5f};
  // The pointer is moved there and a frame is drawn before the wheel turns, so that the window
  // knows what is under it.
  test_window().simulate_input(fendrel::PlatformInput(fendrel::MouseMoveEvent{over, std::nullopt, {}}));
  frame();
  test_window().simulate_input(fendrel::PlatformInput(
      fendrel::ScrollWheelEvent{over, fendrel::ScrollDelta::lines({0, 3}), {}, fendrel::TouchPhase::Moved}));
  // Checked before any frame is drawn: the event itself has to end the following, or the next
  // chunk would pull the view back to the end.
  EXPECT_FALSE(list().is_following_end()) << "the wheel turned up leaves the end";
  // Read after the event but before the glide has moved anything, so this is still the offset of
  // the end.
  const float end_before = offset();
  // Thirty steps of 16 ms cover 480 ms of glide, and 120 paragraphs arrive meanwhile. Each of them
  // would move the view if it were still tied to the end.
  for (int step = 0; step < 30; ++step) {
    chunk();
    h.cx.advance_clock(std::chrono::milliseconds(16));
  }
  EXPECT_FALSE(list().is_following_end());
  // Three lines at 20 px each make 60 px. The small tolerance allows for rounding only, so text
  // arriving below may not shift the view at all.
  EXPECT_NEAR(offset(), end_before - 60, 0.01) << "three lines up from where the end was";
  EXPECT_NE(texts().find("Jump to latest"), std::string::npos);

  ASSERT_TRUE(press("Jump to latest"));
  // Text that arrives after the jump shows that the view is following again and was not just moved
  // once.
  chunk();
  EXPECT_TRUE(list().is_following_end());
  // The list may not be able to tell whether it is at the end; that counts as a failure here.
  EXPECT_TRUE(list().is_scrolled_to_end().value_or(false));
  EXPECT_EQ(texts().find("Jump to latest"), std::string::npos);
}

// Forty short turns after whatever the case put first, so that the list
// is scrolled far past the start.
void later_turns(std::vector<Message>& messages) {
  // Turn numbers run from 10 to 49, so their keys do not clash with the low turns that the cases
  // put in front. They add 80 messages.
  for (int turn = 10; turn < 50; ++turn) {
    messages.push_back(sample(Role::User, "Question " + std::to_string(turn), std::to_string(turn) + ":p", k_time, 0));
    messages.push_back(sample(Role::Assistant, "Answer " + std::to_string(turn), std::to_string(turn) + ":a",
                              k_time + 1, k_time + 2));
  }
}

TEST_F(TranscriptWindow, AClickOnTheScrollbarTrackMovesTheViewAndStopsFollowing) {
  change([](Thread& thread) { later_turns(thread.messages.mut()); });
  const auto list = [&] {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].timeline.list(); });
  };
  ASSERT_TRUE(list().is_following_end());
  // A small scroll shows the bar, as any scroll does.
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    fendrel::ListState state = ai.threads[0].timeline.list();
    state.scroll_by(fendrel::px(-40));
    cx.notify();
  });
  frame();
  frame();
  const fendrel::Bounds<fendrel::Pixels> viewport = list().viewport();
  // Three pixels in from the right edge and four below the top, a point on the scrollbar's track
  // near its start.
  const fendrel::Point<fendrel::Pixels> top_of_track{viewport.origin.x + viewport.size.width - fendrel::px(3),
                                                    viewport.origin.y + fendrel::px(4)};
  test_window().simulate_input(fendrel::PlatformInput(fendrel::MouseMoveEvent{top_of_track, std::nullopt, {}}));
  frame();
  // Press and release come at the same point with no move between them, so this is a click on the
  // track and not a drag of the thumb.
  test_window().simulate_input(fendrel::PlatformInput(
      fendrel::MouseDownEvent{top_of_track, fendrel::MouseButton::Left, 1, {}, false}));
  test_window().simulate_input(fendrel::PlatformInput(
      fendrel::MouseUpEvent{top_of_track, fendrel::MouseButton::Left, 1, {}}));
  frame();
  EXPECT_FALSE(list().is_following_end()) << "a click at the track's top leaves the end";
  // The list has more than 80 rows' worth of messages and the view was near the end, so a top row
  // below 10 can only come from a jump to the start.
  EXPECT_LT(list().scroll_position().item_ix, 10u) << "the view went to the start";
}

// What a reveal finds: a reply folded in a finished turn, a long prompt,
// a reasoning step, or a message before the loaded page.
struct RevealCase {
  const char* name;
  // Counted from the start of the thread and not from the loaded page: with history_start at 10,
  // target 3 lies before what is loaded.
  std::uint64_t target;
  // Whether the last read of the history failed, which decides if a reveal still has something to
  // wait for.
  bool history_error;
};

TEST_F(TranscriptWindow, APendingRevealOpensWhatHidesTheMessageAndScrollsItToTheTop) {
  // Leaves the request in the panel's find state, as a pending reveal, and draws two frames, so
  // that it can be carried out and the moved view be drawn.
  const auto reveal = [&](std::uint64_t target) {
    h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      ai.find.reveal = target;
      cx.notify();
    });
    frame();
    frame();
  };
  const auto top_row = [&] {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].timeline.list().scroll_position().item_ix; });
  };
  // Turns a message position into its row. The two differ because work groups and folds take rows
  // of their own. When no row shows the message, the number of rows is returned.
  const auto row_of = [&](std::uint64_t position) {
    return h.read([&](const Ai& ai, const fendrel::App&) {
      const std::vector<timeline::Row>& rows = ai.threads[0].timeline.rows();
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (const auto* message = std::get_if<timeline::Row::Message>(&rows[i].kind); message && message->index == position)
          return i;
      return rows.size();
    });
  };
  const auto pending = [&] { return h.read([](const Ai& ai, const fendrel::App&) { return ai.find.reveal.has_value(); }); };
  const auto following = [&] { return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].timeline.following(); }); };

  // A reply folded in the first turn: the turn opens and the reply's row
  // is at the top.
  change([&](Thread& thread) {
    // The finished turn comes first and the later ones after it, so its folded reply is far above
    // the end that the view starts from.
    finished_turn(thread);
    later_turns(thread.messages.mut());
  });
  ASSERT_TRUE(following());
  reveal(1);
  EXPECT_FALSE(pending());
  // The turn has to be recorded as open, since otherwise the next rebuild of the rows would fold
  // the reply away again.
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].open_turns.contains(1); }));
  EXPECT_EQ(top_row(), row_of(1));
  // Following has to end with the reveal, or the next change would take the view back to the end.
  EXPECT_FALSE(following());
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.parsed->replies.contains({ai.threads[0].id, 1}); }))
      << "the folded reply is drawn";

  // A long prompt opens as well.
  change([&](Thread& thread) {
    // Six lines are one more than a prompt may have before it folds.
    thread.messages.mut()[0].body = fendrel::SharedString("one\ntwo\nthree\nfour\nfive\nsix");
    // Back to the end, so that the next reveal has to scroll and cannot pass because the view is
    // still where the last one left it.
    thread.timeline.scroll_to_bottom();
  });
  reveal(0);
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].open_messages.contains(0); }));
  EXPECT_EQ(top_row(), row_of(0));
  EXPECT_NE(texts().find("Show less"), std::string::npos) << texts();

  // A reasoning step scrolls to its work group and opens it in the
  // details on that step.
  change([&](Thread& thread) {
    // The reply at position 1 becomes reasoning, which is shown as a step of the work group at
    // that position and not as a row of its own. The number of messages stays the same, so the
    // revision is raised to mark the change.
    thread.messages.mut()[1] = sample(Role::Reasoning, "Thinking it over", "1:reasoning:r", k_time + 2, k_time + 3);
    ++thread.records_revision;
    thread.timeline.scroll_to_bottom();
  });
  reveal(1);
  EXPECT_FALSE(pending());
  // Row 0 is the prompt, row 1 the group. row_of is of no use here, as the reasoning has no
  // message row.
  EXPECT_EQ(top_row(), 1u) << "the first work group, after the prompt";
  const std::uint64_t id = h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].id; });
  // The second step of the group: the command at the same position comes
  // before the reasoning.
  const std::optional<DetailsTarget> opened =
      h.read([](const Ai& ai, const fendrel::App&) { return ai.details; });
  EXPECT_EQ(opened, std::optional<DetailsTarget>(DetailsTarget{id, DetailsTarget::Work{1, 0}}))
      << "the step's group opens in the details";

  // A message before the loaded page: kept while the history can still be
  // read, dropped once it cannot.
  for (const RevealCase& c : {RevealCase{"readable", 3, false}, RevealCase{"unreadable", 3, true}}) {
    // Position 3 is before the page's start at 10, so neither case can reveal it now. The error
    // alone decides whether the request stays.
    change([&](Thread& thread) {
      thread.history_start = 10;
      thread.history_error = c.history_error ? std::optional<std::string>("disk gone") : std::nullopt;
    });
    reveal(c.target);
    EXPECT_EQ(pending(), !c.history_error) << c.name;
    // Clears what the readable case leaves pending, so that the next case starts from its own
    // request only.
    h.update([](Ai& ai, fendrel::Window&, Ai::Cx&) { ai.find.reveal.reset(); });
  }
}

TEST_F(TranscriptWindow, ADragOverAPromptSelectsItAndControlCCopiesIt) {
  change([&](Thread& thread) { finished_turn(thread); });
  const std::optional<std::pair<fendrel::A11yNodeId, fendrel::A11yNode>> prompt =
      testing::A11yProbe(h.cx, *h.window).find("Speed it up");
  ASSERT_TRUE(prompt && prompt->second.bounds) << texts();
  const fendrel::A11yRect box = *prompt->second.bounds;
  const float middle = static_cast<float>((box.y0 + box.y1) / 2);
  // The drag starts one pixel inside the text's left edge and ends two pixels beyond its right
  // one, so the first and the last character are both covered.
  const fendrel::Point<fendrel::Pixels> from{fendrel::px(static_cast<float>(box.x0) + 1), fendrel::px(middle)};
  const fendrel::Point<fendrel::Pixels> to{fendrel::px(static_cast<float>(box.x1) + 2), fendrel::px(middle)};
  test_window().simulate_input(fendrel::PlatformInput(fendrel::MouseMoveEvent{from, std::nullopt, {}}));
  test_window().simulate_input(
      fendrel::PlatformInput(fendrel::MouseDownEvent{from, fendrel::MouseButton::Left, 1, {}, false}));
  // The move carries the pressed button; a move without it would be a plain hover and not extend
  // the selection.
  test_window().simulate_input(
      fendrel::PlatformInput(fendrel::MouseMoveEvent{to, fendrel::MouseButton::Left, {}}));
  test_window().simulate_input(fendrel::PlatformInput(fendrel::MouseUpEvent{to, fendrel::MouseButton::Left, 1, {}}));
  frame();
  // The press took the keyboard from the composer, whose copy would keep
  // the key with nothing of its own selected.
  fendrel::testing::simulate_keystrokes(test_window(), "ctrl-c");
  h.cx.run_until_parked();
  const std::optional<fendrel::ClipboardItem> copied = h.cx.platform()->read_from_clipboard();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->text(), "Speed it up");
}

// A reply's text view is not in the accessibility tree: its rows are read
// from what its lines reported to the window selection as they painted.
TEST_F(TranscriptWindow, AReplySelectsByDragAndDoubleClickAndKeepsItWhileTextArrives) {
  // A paragraph and two list items, the last with inline code, so that a selection has to cross
  // blocks of different kinds and leave their markup behind.
  const std::string reply = "First paragraph here.\n\n- Second item there\n- third `code` item";
  change([&](Thread& thread) {
    thread.busy = true;
    thread.turn = 1;
    thread.messages.mut() = {sample(Role::User, "Explain", "1:p", k_time, 0),
                             sample(Role::Assistant, reply, "1:a", k_time + 1, 0)};
  });
  std::vector<fendrel::Bounds<fendrel::Pixels>> rows;
  h.read([&](const Ai& ai, const fendrel::App& app) {
    // The rows are the bounds of the lines as last painted, which is why they are read after the
    // frame that `change` draws.
    rows = ai.parsed->replies.begin()->second.view.read(app).selection_adapter().rows;
    return 0;
  });
  // Stops the test here if lines are missing, as front(), back() and rows[1] are used below.
  ASSERT_GE(rows.size(), 3u) << "a paragraph and two list items";
  // A point at half the height of a row: share 0 is its left edge, 0.5 its middle and 1 its right
  // edge.
  const auto at = [](const fendrel::Bounds<fendrel::Pixels>& row, float share) {
    return fendrel::Point<fendrel::Pixels>{fendrel::px(row.origin.x.value() + row.size.width.value() * share),
                                           fendrel::px(row.origin.y.value() + row.size.height.value() / 2)};
  };
  const auto input = [&](auto event) { test_window().simulate_input(fendrel::PlatformInput(std::move(event))); };
  // Copies with the keyboard and returns the clipboard's text, or an empty string when it holds no
  // item or no text.
  const auto copied = [&] {
    fendrel::testing::simulate_keystrokes(test_window(), "ctrl-c");
    h.cx.run_until_parked();
    const std::optional<fendrel::ClipboardItem> item = h.cx.platform()->read_from_clipboard();
    return item ? item->text().value_or("") : std::string();
  };

  // A double click takes the word under the pointer.
  const fendrel::Point<fendrel::Pixels> word = at(rows.front(), 0.5f);
  input(fendrel::MouseMoveEvent{word, std::nullopt, {}});
  // A double click is two full clicks, with the second press and release carrying a count of 2.
  for (std::size_t count = 1; count <= 2; ++count) {
    input(fendrel::MouseDownEvent{word, fendrel::MouseButton::Left, count, {}, false});
    input(fendrel::MouseUpEvent{word, fendrel::MouseButton::Left, count, {}});
  }
  frame();
  EXPECT_EQ(copied(), "paragraph");

  // A drag from the first line past the end of the last takes every block.
  const fendrel::Point<fendrel::Pixels> from = at(rows.front(), 0.0f);
  // Four pixels to the right of the last row, so the drag takes its final character whole.
  const fendrel::Point<fendrel::Pixels> to{at(rows.back(), 1.0f).x + fendrel::px(4), at(rows.back(), 1.0f).y};
  input(fendrel::MouseMoveEvent{from, std::nullopt, {}});
  input(fendrel::MouseDownEvent{from, fendrel::MouseButton::Left, 1, {}, false});
  // The drag passes over the second row on its way, so the selection grows across blocks step by
  // step as it would under a hand.
  input(fendrel::MouseMoveEvent{at(rows[1], 0.5f), fendrel::MouseButton::Left, {}});
  input(fendrel::MouseMoveEvent{to, fendrel::MouseButton::Left, {}});
  input(fendrel::MouseUpEvent{to, fendrel::MouseButton::Left, 1, {}});
  frame();
  // The copy is what is shown and not the source: no list dashes, no backticks, and one line break
  // between blocks.
  const std::string whole = "First paragraph here.\nSecond item there\nthird code item";
  EXPECT_EQ(copied(), whole);

  // New text streams in below: the selection stays what it was.
  for (const char* more : {"\n\nA new paragraph.", "\n\n```\ncode\n```"}) {
    change([&](Thread& thread) {
      // The old text stays an unchanged beginning of the new one, as in a stream, so the selected
      // part does not move within it.
      thread.messages.mut()[1].body = fendrel::SharedString(std::string(thread.messages.get()[1].body.view()) + more);
    });
    EXPECT_EQ(copied(), whole) << "after" << more;
  }
}

// Each reply's header names the agent that wrote it: the replies above a
// hand-off keep the agent handed off from, the later ones the thread's own,
// each with the model of its turn.
TEST_F(TranscriptWindow, EachReplysHeaderNamesTheAgentThatWroteIt) {
  change([&](Thread& thread) {
    thread.provider = protocol::Provider::Claude;
    thread.messages.mut() = {sample(Role::User, "First ask", "1:prompt:r1", k_time, 0),
                             sample(Role::Assistant, "From Codex.", "1:a1", k_time + 1, k_time + 2),
                             sample(Role::User, "Second ask", "2:prompt:r2", k_time + 3, 0),
                             sample(Role::Assistant, "From Claude.", "2:a1", k_time + 4, k_time + 5)};
    handoff::Handoff record;
    record.from = protocol::Provider::Codex;
    record.turn = 1;
    // The hand-off stands before message 2: messages 0 and 1 belong to Codex, messages 2 and 3 to
    // the thread's provider, Claude.
    record.position = 2;
    thread.handoffs = {record};
    // Pairs each turn with its model's id. The header shows a readable form of it, "Gpt 5" for
    // "gpt-5" and "Opus" for "opus".
    thread.turn_models = {{1, "gpt-5"}, {2, "opus"}};
    thread.last_outcome = protocol::TurnStatus::Completed;
  });
  const std::string all = texts();
  // A header reads as drawn (the model), the agent as its description.
  EXPECT_NE(all.find("Gpt 5\nCodex\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Opus\nClaude Code\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("Gpt 5\nClaude Code\n"), std::string::npos) << "the reply above the hand-off is Codex's";
}

TEST_F(TranscriptWindow, AWebChipOpensItsTargetAsWritten) {
  change([](Thread& thread) {
    thread.messages.mut() = {sample(Role::User, "Links?", "1:p", k_time, 0),
                             sample(Role::Assistant, "See <https://www.example.com/> or [old](ftp://example.com/x).",
                                    "1:a", k_time + 1, k_time + 2)};
  });
  ASSERT_TRUE(press("example.com")) << texts();
  EXPECT_EQ(h.cx.platform()->opened_urls(), std::vector<std::string>{"https://www.example.com/"})
      << "the target as written, not the shortened label";
}

TEST_F(TranscriptWindow, AFileChipOpensItsFileInTheProjectAtItsLine) {
  // The two files exist in the project folder before the message that links to them is drawn.
  files::test::make_tree(m_folder.path(), {"src/a.rs", "docs/guide.md"});
  std::vector<changes::OpenFile> opened;
  h.cx.update([&](fendrel::App& app) {
    // Collects the events the panel sends to have a file opened. The subscription is stored in the
    // harness, so it lasts beyond this block.
    h.watching.push_back(app.subscribe<changes::OpenFile>(
        *h.panel, [&](fendrel::Entity<Ai>, const changes::OpenFile& event, fendrel::App&) { opened.push_back(event); }));
  });
  change([](Thread& thread) {
    thread.messages.mut() = {sample(Role::User, "Where?", "1:p", k_time, 0),
                             sample(Role::Assistant, "See [the entry](src/a.rs:3) and [guide.md](./docs/guide.md#L10C3).",
                                    "1:a", k_time + 1, k_time + 2)};
  });
  const struct {
    const char* label;
    changes::OpenFile open;
  } cases[] = {
      {"the entry", {"src/a.rs", changes::FilePosition{2, 0}}},
      {"guide.md", {"docs/guide.md", changes::FilePosition{9, 2}}},
  };
  for (const auto& c : cases) {
    // Emptied before each press, so that the size check below counts the events of this chip
    // alone.
    opened.clear();
    ASSERT_TRUE(press(c.label)) << texts();
    ASSERT_EQ(opened.size(), 1u) << c.label;
    EXPECT_EQ(opened[0].path, c.open.path) << c.label;
    EXPECT_EQ(opened[0].position, c.open.position) << c.label;
  }
  EXPECT_TRUE(h.cx.platform()->opened_urls().empty()) << "a project file goes to the project, not the system opener";
}

// How many glyphs the window's last frame drew in `viewport`.
std::size_t glyphs_in(const fendrel::Scene* scene, fendrel::Bounds<fendrel::Pixels> viewport) {
  // A glyph belongs to the viewport when its top edge lies in it, the upper bound included and the
  // lower one not. Only the vertical position is compared. A missing scene counts as 0 glyphs.
  std::size_t count = 0;
  if (scene != nullptr)
    for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites())
      count += sprite.bounds.origin.y.value() >= viewport.origin.y.value() &&
               sprite.bounds.origin.y.value() < viewport.bottom().value();
  return count;
}

// A long reply whose items' source is far longer than what some of them
// show (links, drawn as their label) guesses their heights wrong until
// they are drawn, and every drawn item changes the guess of the others:
// from the frame it is first drawn no frame shows the reply without its
// text, and each burst of the wheel moves it by the burst's 200 px.
TEST_F(TranscriptWindow, TheWheelMovesALongReplyWhateverItsItemsGuessesBecome) {
  std::string linked = "Links:\n\n";
  // Runs of forty items alternate: items 0 to 39 are links whose source is over 100 characters
  // longer than their label, 40 to 79 are plain words, and so on. A guess taken from one run is
  // therefore wrong for the next.
  for (int i = 0; i < 10'000; ++i)
    linked += (i / 40) % 2 ? "- item " + std::to_string(i) + "\n"
                           : "- [item " + std::to_string(i) + "](https://example.com/" + std::string(100, 'a') + ")\n";
  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"items of links and of words", linked},
      {"nested 10,000 lists and quotes deep over 10,000 items", desktop::testing::deeply_nested_reply()},
      {"a flat list of 12,000 items", desktop::testing::flat_list_reply()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one window and one message key, so each reply also has to take the place of
    // the long one before it.
    change([&](Thread& thread) {
      thread.messages.mut() = {sample(Role::User, "Make a list", "1:p", k_time, 0),
                               sample(Role::Assistant, c.reply, "1:a", k_time + 1, k_time + 2)};
    });
    const auto list = [&] {
      return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].timeline.list(); });
    };
    const auto offset = [&] {
      const fendrel::ListState state = list();
      return state.inner()->borrow()->pixel_offset(state.scroll_position());
    };
    // One frame of 16 ms; returns how many glyphs it drew in the list's viewport, so that 0 means
    // a blank view.
    const auto step = [&] {
      h.cx.advance_clock(std::chrono::milliseconds(16));
      frame();
      return glyphs_in(test_window().last_drawn_scene(), list().viewport());
    };
    // Once its text is drawn, no frame shows the reply without it.
    bool drawn = false;
    // `drawn` stays true once any text has appeared. Frames before that may be blank while the
    // reply is prepared; a blank one after it fails.
    for (int i = 0; i < 12; ++i) {
      const bool any = step() > 0;
      EXPECT_TRUE(any || !drawn) << "frame " << i << " of the start shows nothing of the reply";
      drawn = drawn || any;
    }
    ASSERT_TRUE(drawn) << "the reply is drawn";
    const fendrel::Bounds<fendrel::Pixels> viewport = list().viewport();
    const fendrel::Point<fendrel::Pixels> over{viewport.origin.x + fendrel::px(40),
                                              viewport.origin.y + viewport.size.height * 0.5f};
    // As before any wheel event, the pointer is first moved over the list and a frame drawn, so
    // that the list is what the wheel turns.
    test_window().simulate_input(fendrel::PlatformInput(fendrel::MouseMoveEvent{over, std::nullopt, {}}));
    frame();
    // The view starts at the end and each burst goes up, so the five of them run 1000 px through
    // items that have not been drawn before.
    for (int burst = 0; burst < 5; ++burst) {
      const float before = offset();
      for (int notch = 0; notch < 10; ++notch) {
        // One line per notch is 20 px, and ten notches make the 200 px of a burst.
        test_window().simulate_input(fendrel::PlatformInput(
            fendrel::ScrollWheelEvent{over, fendrel::ScrollDelta::lines({0, 1}), {}, fendrel::TouchPhase::Moved}));
        // Six frames, 96 ms, between notches. Each one is checked for text, since a wrong guess
        // could leave the view blank for just a frame.
        for (int f = 0; f < 6; ++f)
          EXPECT_GT(step(), 0u) << "burst " << burst << ", notch " << notch << " shows nothing of the reply";
      }
      // Twenty more frames, 320 ms, let the last notch's glide finish before the offset is read.
      for (int f = 0; f < 20; ++f)
        step();
      // The offset falls because the wheel turns up. One pixel of tolerance is for rounding; a
      // view that jumped because a guessed height was corrected would miss by more.
      EXPECT_NEAR(offset(), before - 200, 1.0f) << "burst " << burst;
    }
  }
}

}  // namespace
}  // namespace desktop::ai

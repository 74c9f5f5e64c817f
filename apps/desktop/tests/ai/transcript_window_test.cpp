// The transcript drawn in a window of the test platform over the fake
// engine, read back through the accessibility tree: the empty state and
// the skeleton, a folded turn that a click unfolds, the rewind
// confirmation, the newest prompt's edit button, a streamed reply drawn
// frame after frame into one cached state, "Jump to latest" after
// scrolling up, and a wheel turned up while a reply streams in keeping the
// view where the user took it.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "a11y_probe.h"
#include "desktop/shell/look.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using testing::PanelHarness;

constexpr std::int64_t k_time = 1767000000;

Message sample(Role role, std::string text, std::string key, std::int64_t time, std::int64_t ended) {
  return Message{role, fendrel::SharedString(std::move(text)), std::move(key), {}, time, ended};
}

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
  void SetUp() override {
    h.cx.update([](fendrel::App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      shell::load_fonts(app);
      settings::Settings look = shell::built_in_look();
      look.dark = false;
      shell::apply_look(look, app);
    });
    h.layers = true;
    h.open();
    frame();
  }
  fendrel::testing::TestWindow& test_window() { return fendrel::testing::test_window(h.cx, *h.window); }
  void frame() {
    h.cx.run_until_parked();
    test_window().simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }
  template <class F>
  void change(F&& f) {
    h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
      f(ai.threads[0]);
      cx.notify();
    });
    frame();
  }
  std::string texts() { return testing::A11yProbe(h.cx, *h.window).texts(); }
  bool press(std::string_view label) {
    const bool pressed = testing::A11yProbe(h.cx, *h.window).press(label);
    frame();
    return pressed;
  }
  // A finished turn of two work groups and two replies, so that it folds.
  void finished_turn(Thread& thread) {
    thread.provider = protocol::Provider::Claude;
    thread.session_id = "session";
    thread.messages.mut() = {sample(Role::User, "Speed it up", "1:p", k_time, 0),
                             sample(Role::Assistant, "Measuring first.", "1:a1", k_time + 3, 0),
                             sample(Role::Assistant, "Twice as fast now.", "1:a2", k_time + 30, k_time + 95)};
    thread.activities.mut() = {step(1, "t1", protocol::ActivityState::Completed),
                               step(2, "t2", protocol::ActivityState::Failed),
                               step(2, "t3", protocol::ActivityState::Failed)};
    thread.last_outcome = protocol::TurnStatus::Completed;
  }

  PanelHarness h;
};

TEST_F(TranscriptWindow, EmptyStateAndSkeleton) {
  EXPECT_NE(texts().find("Start a conversation about your project."), std::string::npos) << "[" << texts() << "]";
  change([](Thread& thread) {
    thread.history_start = 40;
    thread.loading_history = true;
  });
  EXPECT_EQ(texts().find("Start a conversation about your project."), std::string::npos)
      << "a thread whose first page loads is not empty";
}

TEST_F(TranscriptWindow, FoldedTurnOpensOnClick) {
  change([&](Thread& thread) { finished_turn(thread); });
  // Only the rows that show are built: the folded reply has no state.
  const auto drawn = [&](std::uint64_t position) {
    return h.read([&](const Ai& ai, const fendrel::App&) { return ai.parsed->replies.contains({ai.threads[0].id, position}); });
  };
  EXPECT_NE(texts().find("Worked for 1m 35s · Show work"), std::string::npos) << texts();
  EXPECT_TRUE(drawn(2)) << "the final reply stays shown";
  EXPECT_FALSE(drawn(1)) << "the folded reply is hidden";
  ASSERT_TRUE(press("Worked for 1m 35s · Show work"));
  EXPECT_NE(texts().find("Worked for 1m 35s · Hide work"), std::string::npos) << texts();
  EXPECT_TRUE(drawn(1));
}

TEST_F(TranscriptWindow, RewindAsksFirstAndNotWhileRunning) {
  change([&](Thread& thread) { finished_turn(thread); });
  change([](Thread& thread) { thread.busy = true; });
  testing::A11yProbe(h.cx, *h.window).press("Rewind to here…");
  frame();
  EXPECT_EQ(texts().find("Rewind the conversation to before this message?"), std::string::npos);
  change([](Thread& thread) { thread.busy = false; });
  ASSERT_TRUE(press("Rewind to here…"));
  EXPECT_NE(texts().find("Rewind the conversation to before this message?"), std::string::npos) << texts();
  EXPECT_NE(texts().find("Claude Code goes on without them"), std::string::npos);
  EXPECT_FALSE(h.logged("start_rewind(0, 1)")) << "asking rewound";
  ASSERT_TRUE(press("Rewind"));
  EXPECT_TRUE(h.logged("start_rewind(0, 1)"));
}

TEST_F(TranscriptWindow, OnlyTheNewestPromptOffersEditAndNotWhileAQueuedMessageIsEdited) {
  change([&](Thread& thread) {
    finished_turn(thread);
    std::vector<Message>& messages = thread.messages.mut();
    messages.push_back(sample(Role::User, "Now the tests", "2:p", k_time + 100, 0));
    messages.push_back(sample(Role::Assistant, "They pass.", "2:a", k_time + 101, k_time + 120));
  });
  const auto count = [](const std::string& text, std::string_view part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++found;
    return found;
  };
  EXPECT_EQ(count(texts(), "Rewind to here…"), 2u) << "both prompts rewind";
  EXPECT_EQ(count(texts(), "Edit message"), 1u) << "only the newest prompt edits";

  change([](Thread& thread) { thread.queue_edit = queue::QueueEdit{7, {}, false}; });
  testing::A11yProbe(h.cx, *h.window).press("Edit message");
  frame();
  EXPECT_FALSE(h.logged("edit_prompt(0, 2)")) << "a queued message is being edited";
  change([](Thread& thread) { thread.queue_edit.reset(); });
  ASSERT_TRUE(press("Edit message"));
  EXPECT_TRUE(h.logged("edit_prompt(0, 2)"));
}

TEST_F(TranscriptWindow, StreamedReplyGrowsOneCachedState) {
  change([](Thread& thread) {
    thread.busy = true;
    thread.turn = 1;
    thread.messages.mut() = {sample(Role::User, "Explain", "1:p", k_time, 0),
                             sample(Role::Assistant, "First", "1:a", k_time + 1, 0)};
  });
  const std::string reply = "First part of the answer.\nSecond line\n\n```bash\nls\n```\nThe end";
  std::uint64_t replaced = 0;
  for (std::size_t end = 8; end <= reply.size(); end += 8) {
    change([&](Thread& thread) { thread.messages.mut()[1].body = fendrel::SharedString(reply.substr(0, end)); });
    h.read([&](const Ai& ai, const fendrel::App& app) {
      EXPECT_EQ(ai.parsed->replies.size(), 1u);
      const auto& view = ai.parsed->replies.begin()->second.view.read(app);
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
    for (int turn = 1; turn <= 40; ++turn) {
      messages.push_back(sample(Role::User, "Question " + std::to_string(turn), std::to_string(turn) + ":p", k_time, 0));
      messages.push_back(sample(Role::Assistant, "Answer " + std::to_string(turn), std::to_string(turn) + ":a",
                                k_time + 1, k_time + 2));
    }
  });
  EXPECT_EQ(texts().find("Jump to latest"), std::string::npos) << "shown while following the end";
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    fendrel::ListState list = ai.threads[0].timeline.list();
    list.scroll_by(fendrel::px(-600));
    cx.notify();
  });
  frame();
  frame();
  ASSERT_NE(texts().find("Jump to latest"), std::string::npos);
  ASSERT_TRUE(press("Jump to latest"));
  frame();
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
  const auto offset = [&] {
    const fendrel::ListState state = list();
    return state.inner()->borrow()->pixel_offset(state.scroll_position());
  };
  ASSERT_TRUE(list().is_following_end());
  ASSERT_GT(list().max_scroll_offset().value(), 200) << "the reply is taller than the view";

  // Three lines up over the list, as a mouse wheel gives them, then more
  // text before the window's next frame and during the glide.
  const fendrel::Bounds<fendrel::Pixels> viewport = list().viewport();
  const fendrel::Point<fendrel::Pixels> over{viewport.origin.x + fendrel::px(40),
                                            viewport.origin.y + viewport.size.height * 0.5f};
  test_window().simulate_input(fendrel::PlatformInput(fendrel::MouseMoveEvent{over, std::nullopt, {}}));
  frame();
  test_window().simulate_input(fendrel::PlatformInput(
      fendrel::ScrollWheelEvent{over, fendrel::ScrollDelta::lines({0, 3}), {}, fendrel::TouchPhase::Moved}));
  EXPECT_FALSE(list().is_following_end()) << "the wheel turned up leaves the end";
  const float end_before = offset();
  for (int step = 0; step < 30; ++step) {
    chunk();
    h.cx.advance_clock(std::chrono::milliseconds(16));
  }
  EXPECT_FALSE(list().is_following_end());
  EXPECT_NEAR(offset(), end_before - 60, 0.01) << "three lines up from where the end was";
  EXPECT_NE(texts().find("Jump to latest"), std::string::npos);

  ASSERT_TRUE(press("Jump to latest"));
  chunk();
  EXPECT_TRUE(list().is_following_end());
  EXPECT_TRUE(list().is_scrolled_to_end().value_or(false));
  EXPECT_EQ(texts().find("Jump to latest"), std::string::npos);
}

}  // namespace
}  // namespace desktop::ai

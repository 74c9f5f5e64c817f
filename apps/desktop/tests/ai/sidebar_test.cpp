// The thread sidebar in a test window: a list of 10,000 threads draws only
// the rows in view, clicks on rows select with Control and Shift, the right
// button opens a row's menu, a re-sort keeps the current row in view, New
// thread shows its row at once; and the texts a row is made of.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/status.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/shell/look.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_component/init.h"
#include "sidebar_view.h"
#include "tavrolith_ui/assets/assets.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;
using fendrel::px;

// Where rows sit: the header is 32 high, the list starts 6 lower, and a row
// is 58 high with its body the top 52.
constexpr float k_sidebar_list_top = 38;
constexpr float k_sidebar_row = 58;

struct SidebarWindow : ::testing::Test {
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<Ai>> panel;

  void TearDown() override { thread_view::set_clock(nullptr); }

  void open(const gallery::SidebarSample& sample, float height = 600) {
    cx.update([&](fendrel::App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      settings::Settings look = shell::built_in_look();
      look.dark = false;
      shell::apply_look(look, app);
      fendrel::WindowOptions options;
      options.window_bounds = fendrel::WindowBounds::windowed({{}, {px(420), px(height)}});
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        gallery::SidebarHost host = gallery::make_sidebar_view(sample, w, app);
        panel = host.panel;
        return host.view;
      });
      ASSERT_TRUE(opened) << opened.error().message;
      window = *opened;
    });
    frame();
  }
  fendrel::testing::TestWindow& test_window() { return fendrel::testing::test_window(cx, *window); }
  void frame() {
    cx.run_until_parked();
    test_window().simulate_request_frame({.must_present = false, .must_render = true});
    cx.run_until_parked();
  }
  void input(fendrel::PlatformInput event) {
    test_window().simulate_input(std::move(event));
    frame();
  }
  // A click on the body of the row at `row` (0 the first row in view).
  void click_row(std::size_t row, fendrel::Modifiers modifiers = {},
                 fendrel::MouseButton button = fendrel::MouseButton::Left) {
    const fendrel::Point<fendrel::Pixels> at{px(80), px(k_sidebar_list_top + k_sidebar_row * static_cast<float>(row) + 26)};
    input(fendrel::MouseMoveEvent{at, std::nullopt, modifiers});
    input(fendrel::MouseDownEvent{at, button, 1, modifiers, false});
    input(fendrel::MouseUpEvent{at, button, 1, modifiers});
  }
  template <class F>
  decltype(auto) update(F&& f) {
    return fendrel::testing::in_window(cx, *window, [&](fendrel::Window& w, fendrel::App& app) -> decltype(auto) {
      return panel->update(app, [&](Ai& ai, Cx& c) -> decltype(auto) { return f(ai, w, c); });
    });
  }
  template <class F>
  decltype(auto) read(F&& f) {
    return cx.update([&](fendrel::App& app) -> decltype(auto) { return f(panel->read(app), app); });
  }
  // The run-state bars drawn: one 16 × 4 pill per thread row that is not
  // running.
  std::size_t bars() {
    const fendrel::Scene* scene = test_window().last_drawn_scene();
    const float scale = fendrel::testing::in_window(cx, *window, [](fendrel::Window& w, fendrel::App&) {
      return w.scale_factor();
    });
    std::size_t count = 0;
    for (const fendrel::Quad& quad : scene->quads())
      count += std::abs(quad.bounds.size.width.value() - 16 * scale) < 0.5f &&
               std::abs(quad.bounds.size.height.value() - 4 * scale) < 0.5f;
    return count;
  }
  std::vector<std::uint64_t> marked() {
    return read([](const Ai& ai, const fendrel::App&) { return ai.marked; });
  }
  std::uint64_t current() {
    return read([](const Ai& ai, const fendrel::App&) { return ai.threads[ai.selected].id; });
  }
  // The id of the thread on the visible row `row` when the list is at the top.
  std::uint64_t row_id(std::size_t row) {
    return read([&](const Ai& ai, const fendrel::App&) {
      const std::vector<std::size_t> visible = ai.visible_threads();
      return ai.threads[visible.at(row)].id;
    });
  }
};

TEST_F(SidebarWindow, TenThousandThreadsDrawOnlyTheRowsInView) {
  gallery::SidebarSample sample;
  sample.threads = 10'000;
  open(sample);
  // About nine rows fit under the header; the list draws one more.
  const std::size_t top = bars();
  EXPECT_GE(top, 6u);
  EXPECT_LE(top, 12u);
  const std::size_t quads_at_top = test_window().last_drawn_scene()->quads().size();
  EXPECT_LT(quads_at_top, 300u);
  // Far down the list: the same few rows' worth.
  for (int i = 0; i < 4; ++i)
    input(fendrel::ScrollWheelEvent{{px(80), px(300)}, fendrel::ScrollDelta::pixels({px(0), px(-100'000)}), {}, {}});
  const float offset = read([](const Ai& ai, const fendrel::App&) { return ai.thread_list.offset().y.value(); });
  EXPECT_LT(offset, -300'000.0f);
  EXPECT_GE(bars(), 6u);
  EXPECT_LE(bars(), 12u);
  EXPECT_LT(test_window().last_drawn_scene()->quads().size(), 300u);
}

TEST_F(SidebarWindow, ClicksSelectWithControlAndShiftAndTheRightButtonOpensTheMenu) {
  gallery::SidebarSample sample;
  sample.threads = 30;
  // Tall enough for rows below the open Arrange menu, which lies over the
  // top of the list.
  open(sample, 900);
  const std::uint64_t first = row_id(0);
  const std::uint64_t second = row_id(1);
  const std::uint64_t third = row_id(2);
  const std::uint64_t fourth = row_id(3);
  click_row(1);
  EXPECT_EQ(current(), second);
  EXPECT_TRUE(marked().empty());
  click_row(3, {.control = true});
  EXPECT_EQ(marked(), (std::vector<std::uint64_t>{fourth}));
  EXPECT_EQ(current(), second) << "Control leaves the current thread";
  // Shift from the anchor (the Control-clicked row) up to the first.
  click_row(0, {.shift = true});
  EXPECT_EQ(marked(), (std::vector<std::uint64_t>{first, second, third, fourth}));
  EXPECT_EQ(read([&](const Ai& ai, const fendrel::App&) { return ai.targets(third); }),
            (std::vector<std::uint64_t>{first, second, third, fourth}));
  // A plain click clears the selection.
  click_row(2);
  EXPECT_TRUE(marked().empty());
  EXPECT_EQ(current(), third);
  // The right button on a row beside the open Arrange menu makes the row
  // the menu's target and closes the Arrange menu.
  update([](Ai& ai, fendrel::Window&, Cx&) { ai.filter_open = true; });
  frame();
  const std::uint64_t below_menu = row_id(11);
  click_row(11, {}, fendrel::MouseButton::Right);
  const auto [target, filter] = read([](const Ai& ai, const fendrel::App&) {
    return std::pair(ai.menu_thread, ai.filter_open);
  });
  EXPECT_EQ(target, below_menu);
  EXPECT_FALSE(filter);
  EXPECT_EQ(current(), third) << "the right button selects nothing";
}

TEST_F(SidebarWindow, AResortKeepsTheCurrentRowInViewAndNewThreadShowsAtTheTop) {
  gallery::SidebarSample sample;
  sample.threads = 200;
  open(sample);
  // The current thread is the first listed; make it the oldest.
  update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[ai.selected].created = 1;
    ai.threads[ai.selected].activity = 1;
    ai.threads[ai.selected].pinned = false;
    cx.notify();
  });
  frame();
  frame();
  const auto [offset, row] = read([](const Ai& ai, const fendrel::App&) {
    return std::pair(ai.thread_list.offset().y.value(), ai.shown_selection ? ai.shown_selection->row : 0);
  });
  EXPECT_GT(row, 150u);
  // The row moved to the end, and the list followed it.
  EXPECT_LT(offset, -(static_cast<float>(row) - 12) * k_sidebar_row);

  // New thread's row shows at once, in view and current, its composer
  // focused.
  update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    for (Thread& t : ai.threads)
      t.named = true;
    ai.new_thread(window, cx);
  });
  frame();
  const auto [fresh, focused, shown] = update([&](Ai& ai, fendrel::Window& w, Cx& acx) {
    const Thread& t = ai.threads[ai.selected];
    const bool has_focus = w.focused() == t.composer.read(acx.app()).focus_handle().id();
    return std::tuple(t.title.view() == "New thread", has_focus, ai.shown_selection ? ai.shown_selection->row : 999);
  });
  EXPECT_TRUE(fresh);
  EXPECT_TRUE(focused);
  // Pinned threads stay above it; above the old offset, it was scrolled to.
  EXPECT_LT(shown, 20u);
  const float top = read([](const Ai& ai, const fendrel::App&) { return ai.thread_list.offset().y.value(); });
  EXPECT_LE(-top, static_cast<float>(shown) * k_sidebar_row + 6);
  EXPECT_GE(-top, (static_cast<float>(shown) - 9) * k_sidebar_row);
}

TEST_F(SidebarWindow, RowTextsAgesAgentMarksAndTheSummary) {
  open(gallery::SidebarSample{});
  update([](Ai& ai, fendrel::Window&, Cx&) {
    Thread& t = ai.threads[0];
    t.title = fendrel::SharedString("Fix\nthe\tbuild  now");
    t.busy = false;
    t.last_outcome = protocol::TurnStatus::Failed;
    t.unseen = true;
    t.error = "The agent stopped:\n  out of tokens.";
    changes::ChangeEntry entry;
    entry.changes.files.resize(2);
    entry.changes.files[0].additions = 3;
    entry.changes.files[1].additions = 1;
    entry.changes.files[1].deletions = 2;
    t.changes.mut().push_back(entry);
    t.messages.mut().push_back(Message{Role::User, fendrel::SharedString("Please   fix it"), {}, {}, 0, 0});
    t.messages.mut().push_back(Message{Role::Assistant, fendrel::SharedString("Done."), {}, {}, 0, 0});
    t.messages.mut().push_back(Message{Role::Reasoning, fendrel::SharedString("thinking"), {}, {}, 0, 0});
    engine::worktrees::Worktree tree;
    tree.branch = "tavrolith/fix";
    t.worktree = tree;
  });
  const std::string summary = read([](const Ai& ai, const fendrel::App&) {
    return row_summary(ai.threads[0], "GPT 5", true);
  });
  EXPECT_EQ(summary,
            "Fix the build now\nFailed \u00b7 New\nGPT 5\nWorktree: tavrolith/fix\nChanged lines: +4 \u22122\n"
            "Unsent draft\nError: The agent stopped: out of tokens.\nReply: Done.");

  // Agent marks: each provider at its last use, the newest five.
  const std::vector<protocol::Provider> marks = read([](const Ai& ai, const fendrel::App&) {
    Thread copy(ai.threads[0].composer, timeline::Timeline::make());
    for (protocol::Provider p : {protocol::Provider::Codex, protocol::Provider::Claude, protocol::Provider::Cursor,
                                 protocol::Provider::Codex, protocol::Provider::Grok, protocol::Provider::Pi,
                                 protocol::Provider::Opencode}) {
      handoff::Handoff h;
      h.from = p;
      copy.handoffs.push_back(h);
    }
    copy.provider = protocol::Provider::Muse;
    return row_providers(copy);
  });
  EXPECT_EQ(marks, (std::vector{protocol::Provider::Codex, protocol::Provider::Grok, protocol::Provider::Pi,
                                protocol::Provider::Opencode, protocol::Provider::Muse}));

  // Ages: a snoozed thread in the Inbox shows the time until it wakes,
  // rounded up to minutes; elsewhere its own age; never-dated threads none.
  const auto ages = read([](const Ai& ai, const fendrel::App&) {
    Thread copy(ai.threads[0].composer, timeline::Timeline::make());
    const std::int64_t now = 1'000'000;
    copy.created = now - 7200;
    copy.snoozed_until = now + 90;
    std::vector<std::string> out;
    out.push_back(row_age_shown(copy, thread_view::GroupBy::Inbox, now));
    out.push_back(row_age_shown(copy, thread_view::GroupBy::Date, now));
    copy.snoozed_until = now - 5;
    out.push_back(row_age_shown(copy, thread_view::GroupBy::Inbox, now));
    copy.created = copy.activity = 0;
    out.push_back(row_age_shown(copy, thread_view::GroupBy::None, now));
    copy.snoozed_until = std::numeric_limits<std::int64_t>::max();
    out.push_back(row_age_shown(copy, thread_view::GroupBy::Inbox, std::numeric_limits<std::int64_t>::min()));
    return out;
  });
  EXPECT_EQ(ages, (std::vector<std::string>{"2m", "2h", "2h", "", status::span(std::numeric_limits<std::int64_t>::max())}));
}

}  // namespace
}  // namespace desktop::ai

// A window's notification list on the test platform and its virtual clock:
// replacing by id, the visible limit, pausing while a stack is hovered or
// focused, toasts that stay, the stacks per anchor and their focus handles,
// closing by type, close handlers that push, and the toast's own close
// button, body click and middle click through the window's input.
#include "fendrel_component/notification/list.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "root/window_state_fixture.h"
#include "fendrel/window/dismiss_event.h"

namespace fendrel_component::notification::testing {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using root::WindowExt;
using root::WindowState;

struct Deploy {};
struct Review {};

// The window of the component state's fixture, 800 × 600, with the list's
// operations and a clock that draws a frame every 16 ms.
class NotificationListTest : public root::testing::ComponentWindowTest {
 protected:
  NotificationListTest() { open(0, {px(800), px(600)}); }

  template <class F>
  decltype(auto) read_list(F&& f) {
    return in_window(cx, window, [&](Window& w, App& app) -> decltype(auto) {
      return f(app.read_entity(WindowState::read(w, app).notifications()), app);
    });
  }

  void push(Notification notification) {
    in_window(cx, window, [&](Window& w, App& app) { WindowExt::push_notification(w, app, std::move(notification)); });
    frame();
  }

  void close(const NotificationId& id) {
    in_window(cx, window, [&](Window& w, App& app) {
      const Entity<NotificationList> list = WindowState::read(w, app).notifications();
      app.update_entity(list, [&](NotificationList& l, NotificationList::Cx& lcx) { l.close(id, w, lcx); });
    });
  }

  // Moves the clock in frame-sized steps, drawing after each.
  void pass(Duration total) {
    for (Duration done{}; done < total; done += 16ms) {
      cx.advance_clock(std::min<Duration>(16ms, total - done));
      frame();
    }
  }

  std::optional<ToastPhase> phase(const NotificationId& id) {
    return read_list([&](const NotificationList& l, App&) -> std::optional<ToastPhase> {
      for (const auto& entry : l.manager()) {
        if (entry.id == id)
          return entry.phase;
      }
      return std::nullopt;
    });
  }

  std::vector<std::pair<AnchorCorner, std::vector<NotificationId>>> drawn() {
    return read_list([](const NotificationList& l, App& app) {
      std::vector<std::pair<AnchorCorner, std::vector<NotificationId>>> out;
      for (const NotificationGroup& group : l.visible_groups(app)) {
        out.emplace_back(group.anchor, std::vector<NotificationId>{});
        for (const auto& entry : group.entries)
          out.back().second.push_back(entry.first);
      }
      return out;
    });
  }

  void input(PlatformInput event) {
    test_window(cx, window).simulate_input(std::move(event));
    frame();
  }
  void move(float x, float y) { input(MouseMoveEvent{{px(x), px(y)}, std::nullopt, {}}); }
  void click(float x, float y, MouseButton button = MouseButton::Left) {
    input(MouseDownEvent{{px(x), px(y)}, button, 1, {}, false});
    input(MouseUpEvent{{px(x), px(y)}, button, 1, {}});
  }

  static NotificationId keyed(std::uint64_t key) { return NotificationId::with_key<Deploy>(ElementId::integer(key)); }
};

TEST_F(NotificationListTest, AToastEntersShowsCountsDownLeavesAndGoes) {
  auto closes = std::make_shared<int>(0);
  push(Notification().message("Built").with_id(keyed(1)).on_close([closes](Window&, App&) { ++*closes; }));
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Entering);
  EXPECT_TRUE(read_list([](const NotificationList& l, App&) { return l.advancing(); }));
  pass(450ms);
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Shown);
  // The five seconds count from the end of its entry.
  pass(4500ms);
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Shown);
  pass(500ms);
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Leaving);
  EXPECT_EQ(*closes, 0);
  pass(300ms);
  EXPECT_FALSE(phase(keyed(1)));
  EXPECT_EQ(*closes, 1);
  read_list([](const NotificationList& l, App&) {
    EXPECT_FALSE(l.advancing());
    EXPECT_EQ(l.subscription_count(), 0u);
    EXPECT_TRUE(l.auto_hide_ids().empty());
    return 0;
  });
}

TEST_F(NotificationListTest, PushingAnIdAgainReplacesItsToastWithoutClosingIt) {
  auto closes = std::make_shared<int>(0);
  const NotificationId id = NotificationId::of_type<Deploy>();
  push(Notification().message("first").id<Deploy>().on_close([closes](Window&, App&) { ++*closes; }));
  pass(500ms);
  const Entity<Notification> first = *read_list([&](const NotificationList& l, App&) { return l.get(id); });
  push(Notification().message("second").id<Deploy>().autohide(false));
  read_list([&](const NotificationList& l, App& app) {
    EXPECT_EQ(l.manager().size(), 1u);
    EXPECT_EQ(app.read_entity(*l.get(id)).message()->view(), "second");
    EXPECT_FALSE(l.auto_hide_ids().contains(id));
    EXPECT_TRUE(l.has_subscription(id));
    return 0;
  });
  EXPECT_EQ(phase(id), ToastPhase::Entering);
  // The first one's subscription is gone: its requests close nothing.
  cx.update([&](App& app) {
    app.update_entity(first, [](Notification&, Notification::Cx& ncx) { ncx.emit(DismissRequest{}); });
  });
  cx.run_until_parked();
  EXPECT_EQ(phase(id), ToastPhase::Entering);
  pass(6s);
  EXPECT_EQ(phase(id), ToastPhase::Shown);
  EXPECT_EQ(*closes, 0);
  // Pushed back as hiding, it counts down again.
  push(Notification().message("third").id<Deploy>());
  EXPECT_TRUE(read_list([&](const NotificationList& l, App&) { return l.auto_hide_ids().contains(id); }));
  pass(6s);
  EXPECT_FALSE(phase(id));
}

TEST_F(NotificationListTest, TheEleventhToastHidesTheOldestUntilOneLeaves) {
  for (std::uint64_t i = 0; i < 11; ++i) {
    push(Notification().message("n").with_id(keyed(i)));
    pass(100ms);
  }
  std::vector<std::pair<AnchorCorner, std::vector<NotificationId>>> groups = drawn();
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].second.size(), 10u);
  EXPECT_EQ(groups[0].second.front(), keyed(1));
  const auto remaining = [&](std::uint64_t key) {
    return read_list([&](const NotificationList& l, App&) {
      for (const auto& entry : l.manager()) {
        if (entry.id == keyed(key))
          return entry.remaining;
      }
      return std::optional<Duration>();
    });
  };
  const std::optional<Duration> before = remaining(0);
  close(keyed(10));
  frame();
  groups = drawn();
  ASSERT_EQ(groups[0].second.size(), 11u);  // ten live and the leaving one
  EXPECT_EQ(groups[0].second.front(), keyed(0));
  // Its countdown ran on while it was out of view.
  pass(100ms);
  ASSERT_TRUE(before && remaining(0));
  EXPECT_LT(*remaining(0), *before);
}

TEST_F(NotificationListTest, HoverOrFocusInAnyStackHoldsEveryCountdown) {
  push(Notification().message("top").with_id(keyed(1)));
  push(Notification().message("bottom").with_id(keyed(2)).placement(AnchorCorner::BottomLeft));
  pass(500ms);
  // The pointer over the bottom stack holds the top one too.
  move(100, 560);
  pass(6s);
  EXPECT_TRUE(read_list([](const NotificationList& l, App&) { return l.stacks().back().second.state.hovered(); }));
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Shown);
  EXPECT_EQ(phase(keyed(2)), ToastPhase::Shown);
  // Focus inside the top stack, whose handle is the list's, holds both.
  move(300, 300);
  in_window(cx, window, [](Window& w, App& app) { w.focus(WindowState::read(w, app).notifications().read(app).focus_handle()); });
  pass(6s);
  EXPECT_TRUE(read_list([](const NotificationList& l, App&) { return l.stacks().front().second.state.focused(); }));
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Shown);
  EXPECT_EQ(phase(keyed(2)), ToastPhase::Shown);
  // Of the twelve seconds held, none was counted: nearly 4.9 s are left.
  in_window(cx, window, [](Window& w, App&) { w.blur(); });
  pass(4600ms);
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Shown);
  pass(350ms);
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Leaving);
  EXPECT_EQ(phase(keyed(2)), ToastPhase::Leaving);
}

TEST_F(NotificationListTest, AToastThatStaysEndsTheTimerAndACloseRestartsIt) {
  push(Notification().message("sticky").with_id(keyed(1)).autohide(false));
  pass(500ms);
  EXPECT_FALSE(read_list([](const NotificationList& l, App&) { return l.advancing(); }));
  pass(20s);
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Shown);
  close(keyed(1));
  EXPECT_TRUE(read_list([](const NotificationList& l, App&) { return l.advancing(); }));
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Leaving);
  pass(300ms);
  EXPECT_FALSE(phase(keyed(1)));
  // Closing an id with no toast changes nothing.
  close(keyed(7));
  EXPECT_FALSE(read_list([](const NotificationList& l, App&) { return l.advancing(); }));
}

TEST_F(NotificationListTest, EachAnchorHasItsStackUntilItsLastToastGoes) {
  push(Notification().message("a").with_id(keyed(1)));
  push(Notification().message("b").with_id(keyed(2)).placement(AnchorCorner::BottomLeft));
  push(Notification().message("c").with_id(keyed(3)));
  const auto groups = drawn();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, AnchorCorner::TopRight);
  EXPECT_EQ(groups[0].second, (std::vector<NotificationId>{keyed(1), keyed(3)}));
  EXPECT_EQ(groups[1].first, AnchorCorner::BottomLeft);
  read_list([](const NotificationList& l, App&) {
    EXPECT_EQ(l.stacks().size(), 2u);
    // The default placement's stack shares the list's handle; the others
    // have their own tab stops.
    EXPECT_EQ(l.stacks()[0].second.focus_handle.id(), l.focus_handle().id());
    EXPECT_NE(l.stacks()[1].second.focus_handle.id(), l.focus_handle().id());
    EXPECT_TRUE(l.stacks()[1].second.focus_handle.tab_stop());
    EXPECT_TRUE(l.focus_handle().tab_stop());
    return 0;
  });
  close(keyed(2));
  pass(300ms);
  read_list([](const NotificationList& l, App&) {
    EXPECT_EQ(l.stacks().size(), 1u);
    EXPECT_EQ(l.stacks()[0].first, AnchorCorner::TopRight);
    return 0;
  });
}

TEST_F(NotificationListTest, RemovingATypeClosesEachOfItsToasts) {
  push(Notification().message("a").id_with_key<Review>(ElementId::integer(1)));
  push(Notification().message("b").with_id(keyed(1)));
  push(Notification().message("c").id_with_key<Review>(ElementId::integer(2)));
  pass(500ms);
  in_window(cx, window, [](Window& w, App& app) { WindowExt::remove_notification<Review>(w, app); });
  EXPECT_EQ(phase(NotificationId::with_key<Review>(ElementId::integer(1))), ToastPhase::Leaving);
  EXPECT_EQ(phase(NotificationId::with_key<Review>(ElementId::integer(2))), ToastPhase::Leaving);
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Shown);
  // A type with no toast changes nothing.
  in_window(cx, window, [](Window& w, App& app) { WindowExt::remove_notification<int>(w, app); });
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Shown);
}

// The close handler runs after the list's step, so it may use the list.
TEST_F(NotificationListTest, ACloseHandlerThatPushesShowsTheNewToast) {
  auto dismissed = std::make_shared<int>(0);
  push(Notification().message("first").with_id(keyed(1)).on_close([](Window& w, App& app) {
    WindowExt::push_notification(w, app, Notification().message("next").with_id(NotificationListTest::keyed(2)));
    WindowExt::remove_notification<Review>(w, app);
  }));
  const Entity<Notification> first = *read_list([](const NotificationList& l, App&) { return l.get(keyed(1)); });
  struct Watcher {
    Subscription subscription;
  };
  Entity<Watcher> watcher = cx.update([&](App& app) {
    return app.new_entity<Watcher>([&](Context<Watcher>& wcx) {
      return Watcher{wcx.subscribe<DismissEvent>(first, [dismissed](Watcher&, Entity<Notification>, const DismissEvent&,
                                                                     Context<Watcher>&) { ++*dismissed; })};
    });
  });
  close(keyed(1));
  pass(300ms);
  EXPECT_FALSE(phase(keyed(1)));
  EXPECT_EQ(*dismissed, 1);
  EXPECT_EQ(phase(keyed(2)), ToastPhase::Entering);
}

// The toast at the top right of an 800-pixel window: 382 wide from x 402,
// its top at y 50 once it has entered.
TEST_F(NotificationListTest, TheCloseButtonABodyClickAndAMiddleClickAskToClose) {
  auto clicks = std::make_shared<int>(0);
  push(Notification().title("Agent").message("needs you").with_id(keyed(1)));
  push(Notification().title("Agent").message("clicked").with_id(keyed(2)).placement(AnchorCorner::TopLeft).on_click(
      [clicks](const ClickEvent&, Window&, App&) { ++*clicks; }));
  pass(1s);
  // A body click without a handler does nothing.
  click(450, 70);
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Shown);
  // The close button, visible while the pointer is over the toast.
  move(760, 62);
  click(770, 62);
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Leaving);

  // With a handler: the toast asks to close, then the handler runs; the
  // close button does not run it.
  click(100, 70);
  EXPECT_EQ(phase(keyed(2)), ToastPhase::Leaving);
  EXPECT_EQ(*clicks, 1);

  push(Notification().message("middle").with_id(keyed(3)).autohide(false));
  pass(1s);
  click(450, 70, MouseButton::Right);
  EXPECT_EQ(phase(keyed(3)), ToastPhase::Shown);
  click(450, 70, MouseButton::Middle);
  EXPECT_EQ(phase(keyed(3)), ToastPhase::Leaving);
}

TEST_F(NotificationListTest, TheCloseButtonDoesNotRunTheClickHandler) {
  auto clicks = std::make_shared<int>(0);
  push(Notification().title("Agent").message("x").with_id(keyed(1)).on_click(
      [clicks](const ClickEvent&, Window&, App&) { ++*clicks; }));
  pass(1s);
  move(760, 62);
  click(770, 62);
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Leaving);
  EXPECT_EQ(*clicks, 0);
}

// A toast that stays carries its close button for a reader with the
// pointer nowhere near it: the button is in the tree, and pressed through
// the reader it closes the toast, as its click does.
TEST_F(NotificationListTest, AReaderFindsTheCloseButtonOfAToastThatStaysAndPressesIt) {
  push(Notification().title("Agent").message("waits for you").with_id(keyed(1)).autohide(false));
  pass(1s);
  fendrel::testing::TestWindow& shown = test_window(cx, window);
  ASSERT_TRUE(shown.simulate_a11y_activation());
  cx.run_until_parked();
  frame();
  ASSERT_FALSE(shown.a11y_updates().empty());
  const A11yTreeUpdate& update = *shown.a11y_updates().back();
  std::optional<A11yNodeId> close;
  for (const auto& [id, node] : update.nodes)
    if (node.role == A11yRole::Button && node.label == "Close" && node.supports(A11yAction::Click))
      close = id;
  ASSERT_TRUE(close) << "no close button a reader can press";
  pass(10s);
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Shown);
  shown.simulate_a11y_action(std::make_shared<const A11yActionRequest>(A11yActionRequest{A11yAction::Click, *close, {}}));
  cx.run_until_parked();
  frame();
  EXPECT_EQ(phase(keyed(1)), ToastPhase::Leaving);
}

// Texts that are empty, a megabyte long, not UTF-8 or full of markup draw
// like any other; nothing of them is read as markup.
TEST_F(NotificationListTest, AnyTitleOrMessageDraws) {
  const std::vector<std::string> texts = {"", "bad \xff\xfe bytes \xc3", "<b>bold</b> &amp; <script>"};
  std::uint64_t key = 0;
  for (const std::string& text : texts) {
    push(Notification().title(SharedString(text)).message(SharedString(text)).with_id(keyed(key)));
    push(Notification().message(SharedString(text)).with_id(keyed(key + 100)).placement(AnchorCorner::LeftCenter));
    ++key;
  }
  // A megabyte on one line, once: slow to lay out in the sanitised build.
  push(Notification().message(SharedString(std::string(1 << 20, 'x'))).with_id(keyed(3)));
  pass(500ms);
  EXPECT_EQ(drawn().size(), 2u);
  EXPECT_EQ(read_list([](const NotificationList& l, App&) { return l.manager().size(); }), 7u);
  read_list([](const NotificationList& l, App& app) {
    EXPECT_EQ(app.read_entity(*l.get(keyed(2))).title()->view(), "<b>bold</b> &amp; <script>");
    return 0;
  });
}

// Ten thousand pushes in one frame: ten are drawn, and the queue drains.
TEST_F(NotificationListTest, TenThousandPushesKeepTheLimitAndDrain) {
  in_window(cx, window, [](Window& w, App& app) {
    for (std::uint64_t i = 0; i < 10000; ++i)
      WindowExt::push_notification(w, app, Notification().message("many").with_id(keyed(i)));
  });
  frame();
  const auto groups = drawn();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].second.size(), 10u);
  EXPECT_EQ(groups[0].second.back(), keyed(9999));
  cx.advance_clock(6s);
  cx.run_until_parked();
  frame();
  EXPECT_EQ(read_list([](const NotificationList& l, App&) { return l.manager().size(); }), 0u);
  EXPECT_FALSE(read_list([](const NotificationList& l, App&) { return l.advancing(); }));
}

// A window that closes with toasts moving takes its list and timer along.
TEST_F(NotificationListTest, ClosingTheWindowEndsTheTimerQuietly) {
  auto closes = std::make_shared<int>(0);
  push(Notification().message("a").with_id(keyed(1)).on_close([closes](Window&, App&) { ++*closes; }));
  pass(100ms);
  const WeakEntity<NotificationList> weak =
      in_window(cx, window, [](Window& w, App& app) { return WindowState::read(w, app).notifications().downgrade(); });
  in_window(cx, window, [](Window& w, App&) { w.remove_window(); });
  cx.run_until_parked();
  cx.advance_clock(10s);
  cx.run_until_parked();
  EXPECT_FALSE(weak.upgrade());
  EXPECT_EQ(*closes, 0);
}

}  // namespace
}  // namespace fendrel_component::notification::testing

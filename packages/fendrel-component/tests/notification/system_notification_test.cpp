// Desktop notifications through the registry, on the recording test
// platform: what is shown and under which id, replacement, the 100 kept,
// windows apart, activation once, closing by type in order, foreign ids,
// and a notice that the desktop turns down shown once as a toast.
#include "fendrel_component/notification/system.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_component/notification/list.h"
#include "root/window_state_fixture.h"

namespace fendrel_component::notification::testing {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using root::WindowExt;
using root::WindowState;

// Pushes notices through the notification list of a real window and checks both ends: the toast in
// that window and the calls the test platform recorded. Work queued by a push or a response is run
// to its end before a test looks, so checks see settled state. The registry belongs to the
// application, while toasts belong to one window, which is why some checks name a window and
// others do not. The platform's lists of shown, dismissed and activated calls grow over a whole
// test, so the expected counts are running totals.
struct Agent {};
// A second tag type, so that removing by `Agent` has a notice it must leave alone.
struct Build {};

class SystemNotificationTest : public root::testing::ComponentWindowTest {
 protected:
  SystemNotificationTest() { open(0, {px(800), px(600)}); }

  // Without `in` the notice goes to the fixture's own window.
  void push(Notification notification, std::optional<AnyWindowHandle> in = std::nullopt) {
    in_window(cx, in.value_or(window), [&](Window& w, App& app) {
      WindowExt::push_notification(w, app, std::move(notification));
    });
    cx.run_until_parked();
  }
  // Stands for the user's click on a desktop notice. The id goes in as given, so a test can also
  // answer for a notice that is already gone.
  void respond(std::string id) {
    cx.platform()->simulate_system_notification_response(SystemNotificationResponse{SharedString(id), std::nullopt});
    cx.run_until_parked();
  }
  // Counts the entries of all windows together, since the registry is an application global.
  std::size_t pairs() {
    return cx.update([](App& app) { return app.default_global<SystemNotificationRegistry>().entries().size(); });
  }
  // None means the list holds no toast with this id. A toast that was closed is still found for a
  // while, as `Leaving`, so the two results must not be mixed up.
  std::optional<ToastPhase> phase(const NotificationId& id, std::optional<AnyWindowHandle> in = std::nullopt) {
    return in_window(cx, in.value_or(window), [&](Window& w, App& app) -> std::optional<ToastPhase> {
      for (const auto& entry : app.read_entity(WindowState::read(w, app).notifications()).manager()) {
        if (entry.id == id)
          return entry.phase;
      }
      return std::nullopt;
    });
  }
  // Keeps the order of the calls, which the test of removal by type relies on.
  std::vector<std::string> dismissed() {
    std::vector<std::string> out;
    for (const SharedString& id : cx.platform()->dismissed_system_notifications())
      out.emplace_back(id.view());
    return out;
  }

  // Each key gives an id of its own, yet all of them carry the type `Agent` and go together when
  // that type is removed.
  static NotificationId agent(std::uint64_t key) { return NotificationId::with_key<Agent>(ElementId::integer(key)); }
};

TEST_F(SystemNotificationTest, ANoticeIsShownUnderItsSystemIdAndPushedAgainReplaced) {
  push(Notification().title("Agent").message("needs you").with_id(agent(1)).delivery(NotificationDelivery::Both));
  // The prefix marks the id as the component's own; a response is matched by this whole string.
  const std::string system_id = "fendrel-component/notification/" + agent(1).text();
  ASSERT_EQ(cx.platform()->shown_system_notifications().size(), 1u);
  const SystemNotification& shown = cx.platform()->shown_system_notifications()[0];
  EXPECT_EQ(shown.id.view(), system_id);
  EXPECT_EQ(shown.summary.view(), "Agent");
  EXPECT_EQ(shown.body.view(), "needs you");
  EXPECT_TRUE(shown.actions.empty());
  EXPECT_EQ(phase(agent(1)), ToastPhase::Entering);

  // The same id with no title: the message moves up to be the summary and the body stays empty.
  // The desktop is told a second time, but the registry still has one entry.
  push(Notification().message("only a message").with_id(agent(1)).delivery(NotificationDelivery::System));
  EXPECT_EQ(pairs(), 1u);
  ASSERT_EQ(cx.platform()->shown_system_notifications().size(), 2u);
  EXPECT_EQ(cx.platform()->shown_system_notifications()[1].id.view(), system_id);
  EXPECT_EQ(cx.platform()->shown_system_notifications()[1].summary.view(), "only a message");
  EXPECT_TRUE(cx.platform()->shown_system_notifications()[1].body.empty());

  // Nothing to say: nothing shown anywhere.
  push(Notification().with_id(agent(2)).delivery(NotificationDelivery::System));
  EXPECT_EQ(cx.platform()->shown_system_notifications().size(), 2u);
  EXPECT_EQ(pairs(), 1u);
  EXPECT_FALSE(phase(agent(2)));
}

TEST_F(SystemNotificationTest, ActivationClosesTheToastRaisesTheWindowAndClicksOnce) {
  auto clicks = std::make_shared<int>(0);
  push(Notification().title("Agent").with_id(agent(1)).delivery(NotificationDelivery::Both).on_click(
      [clicks](const ClickEvent& click, Window&, App&) {
        // The click made for an activation carries no mouse event, so a handler cannot count on
        // one.
        EXPECT_FALSE(click.mouse());
        ++*clicks;
      }));
  // Cleared first, so that the active window found below can only come from the response.
  cx.platform()->set_active_window(std::nullopt);
  const std::string system_id = "fendrel-component/notification/" + agent(1).text();
  respond(system_id);
  EXPECT_EQ(*clicks, 1);
  // Leaving and not none: the toast is still in the list while it goes.
  EXPECT_EQ(phase(agent(1)), ToastPhase::Leaving);
  EXPECT_EQ(cx.platform()->active_window(), window.id);
  EXPECT_EQ(cx.platform()->app_activations(), std::vector<bool>{true});
  EXPECT_EQ(dismissed(), std::vector<std::string>{system_id});
  // The entry goes with the first response, and the click handler with it, which is why a repeat
  // cannot click again.
  EXPECT_EQ(pairs(), 0u);
  // Again: withdrawn and the application raised, nothing else.
  respond(system_id);
  EXPECT_EQ(*clicks, 1);
  EXPECT_EQ(cx.platform()->app_activations().size(), 2u);
  EXPECT_EQ(dismissed().size(), 2u);
}

TEST_F(SystemNotificationTest, TheRegistryKeepsTheNewestHundred) {
  auto clicks = std::make_shared<int>(0);
  // Keys 0 to 100 make 101 notices, one over the limit, so key 0 is the one dropped.
  for (std::uint64_t i = 0; i < 101; ++i) {
    push(Notification().title("n").with_id(agent(i)).delivery(NotificationDelivery::System).on_click(
        [clicks](const ClickEvent&, Window&, App&) { ++*clicks; }));
  }
  EXPECT_EQ(pairs(), 100u);
  respond("fendrel-component/notification/" + agent(0).text());
  EXPECT_EQ(*clicks, 0);
  // A dropped notice is answered like one already used: the application is raised and the notice
  // withdrawn, without a click.
  EXPECT_EQ(cx.platform()->app_activations().size(), 1u);
  // This one is from the response alone; dropping the entry withdrew nothing from the desktop.
  EXPECT_EQ(dismissed().size(), 1u);
  EXPECT_EQ(pairs(), 100u);
  // Key 1 is now the oldest entry kept and still has its handler.
  respond("fendrel-component/notification/" + agent(1).text());
  EXPECT_EQ(*clicks, 1);
}

TEST_F(SystemNotificationTest, AWindowWithdrawsOnlyWhatItPushed) {
  // Taken before the second window opens, so it names the first one whatever `window` holds later.
  const AnyWindowHandle a = window;
  const AnyWindowHandle b = open(0, {px(800), px(600)});
  push(Notification().title("x").with_id(agent(1)).delivery(NotificationDelivery::Both), a);
  push(Notification().title("x").with_id(agent(1)).delivery(NotificationDelivery::Both), b);
  // Both windows use the same id, so the later push takes over the single entry, which then
  // belongs to `b`.
  EXPECT_EQ(pairs(), 1u);
  in_window(cx, a, [](Window& w, App& app) {
    app.update_entity(WindowState::read(w, app).notifications(),
                      [&](NotificationList& l, NotificationList::Cx& lcx) { l.close(agent(1), w, lcx); });
  });
  EXPECT_EQ(phase(agent(1), a), ToastPhase::Leaving);
  // Closing in `a` ends only its toast, because the desktop notice is now the one `b` pushed.
  EXPECT_TRUE(dismissed().empty());
  EXPECT_EQ(pairs(), 1u);
  in_window(cx, b, [](Window& w, App& app) {
    app.update_entity(WindowState::read(w, app).notifications(),
                      [&](NotificationList& l, NotificationList::Cx& lcx) { l.close(agent(1), w, lcx); });
  });
  EXPECT_EQ(dismissed().size(), 1u);
  EXPECT_EQ(pairs(), 0u);
}

TEST_F(SystemNotificationTest, RemovingATypeWithdrawsItsNoticesInTheOrderPushed) {
  push(Notification().title("a").with_id(agent(1)).delivery(NotificationDelivery::Both));
  push(Notification().title("b").id<Build>().delivery(NotificationDelivery::Both));
  push(Notification().title("c").with_id(agent(2)).delivery(NotificationDelivery::System));
  in_window(cx, window, [](Window& w, App& app) { WindowExt::remove_notification<Agent>(w, app); });
  // `agent(2)` never had a toast, yet its desktop notice is withdrawn as well.
  EXPECT_EQ(dismissed(), (std::vector<std::string>{"fendrel-component/notification/" + agent(1).text(),
                                                   "fendrel-component/notification/" + agent(2).text()}));
  EXPECT_EQ(pairs(), 1u);
  EXPECT_EQ(phase(agent(1)), ToastPhase::Leaving);
  // The toast's own close button path withdraws its notice too.
  const NotificationId build = NotificationId::of_type<Build>();
  in_window(cx, window, [&](Window& w, App& app) {
    const Entity<Notification> n = *app.read_entity(WindowState::read(w, app).notifications()).get(build);
    app.update_entity(n, [](Notification&, Notification::Cx& ncx) { ncx.emit(DismissRequest{}); });
  });
  cx.run_until_parked();
  // Two from the removal by type and one from the dismissed toast.
  EXPECT_EQ(dismissed().size(), 3u);
  EXPECT_EQ(pairs(), 0u);
}

TEST_F(SystemNotificationTest, AForeignIdIsIgnored) {
  push(Notification().title("a").with_id(agent(1)).delivery(NotificationDelivery::Both));
  respond("org.other/notification/1");
  respond("");
  EXPECT_TRUE(dismissed().empty());
  // Unlike an id with the component's prefix, a foreign one does not even raise the application.
  EXPECT_TRUE(cx.platform()->app_activations().empty());
  EXPECT_EQ(phase(agent(1)), ToastPhase::Entering);
}

TEST_F(SystemNotificationTest, ANoticeTheDesktopTurnsDownIsShownOnceInTheWindow) {
  push(Notification().title("Agent").message("waits").with_id(agent(1)).delivery(NotificationDelivery::System));
  EXPECT_FALSE(phase(agent(1)));
  // A copy, as the same notice is reported as undelivered twice.
  const SystemNotification sent = cx.platform()->shown_system_notifications().at(0);
  cx.platform()->simulate_system_notification_undelivered(sent);
  cx.run_until_parked();
  EXPECT_EQ(phase(agent(1)), ToastPhase::Entering);
  cx.platform()->simulate_system_notification_undelivered(sent);
  cx.run_until_parked();
  // Counts the toasts, since a second one under the same id would not show in `phase`.
  EXPECT_EQ(in_window(cx, window, [](Window& w, App& app) {
              return app.read_entity(WindowState::read(w, app).notifications()).manager().size();
            }),
            1u);
  // A notice that also had its toast adds none.
  push(Notification().title("Agent").with_id(agent(2)).delivery(NotificationDelivery::Both));
  cx.platform()->simulate_system_notification_undelivered(cx.platform()->shown_system_notifications().at(1));
  cx.run_until_parked();
  // One toast for each id: the fallback of `agent(1)` and the toast `agent(2)` had from its own
  // push.
  EXPECT_EQ(in_window(cx, window, [](Window& w, App& app) {
              return app.read_entity(WindowState::read(w, app).notifications()).manager().size();
            }),
            2u);
}

}  // namespace
}  // namespace fendrel_component::notification::testing

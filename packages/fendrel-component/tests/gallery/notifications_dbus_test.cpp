// Desktop notifications end to end over a private session bus: a window
// of the component library on the test platform, the desktop service's
// proxy installed on it, and a fake notification service. What `Notify`
// carries, an activation that closes the toast, raises the window and runs
// the handler once, activations that are not ours, and notices the
// desktop does not take, which show as one toast in the window.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/dbus/notifications.h"
#include "fendrel/dbus/session.h"
#include "fendrel/testing/dbus/fake_notification_service.h"
#include "fendrel/testing/dbus_session.h"
#include "fendrel_component/notification/list.h"
#include "fendrel_component/notification/system.h"
#include "root/window_state_fixture.h"

namespace fendrel_component::notification::testing {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::DbusSession;
using fendrel::testing::FakeAnswer;
using fendrel::testing::FakeNotificationService;
using root::WindowExt;
using root::WindowState;

struct Agent {};

class DesktopNotificationsTest : public root::testing::ComponentWindowTest {
 protected:
  void SetUp() override {
    base::Result<DbusSession> started = DbusSession::start();
    ASSERT_TRUE(started) << started.error().message;
    session.emplace(std::move(*started));
    cx.update([&](App& app) {
      dbus::set_session_bus_options(app, {session->address(), call_timeout});
      app.platform()->set_system_notification_service(dbus::desktop_notifications(app));
    });
    open(0, {px(800), px(600)});
  }
  // Lets the last replies land before the application goes.
  void TearDown() override { cx.run_until_parked(); }

  // A limit that a loaded machine never reaches while the fake answers; the
  // test of a call that gets no answer shortens it.
  fendrel::Duration call_timeout = std::chrono::seconds(10);

  FakeNotificationService start_service(bool own_name = true) {
    base::Result<FakeNotificationService> service = FakeNotificationService::start(session->address(), own_name);
    EXPECT_TRUE(service) << service.error().message;
    return std::move(*service);
  }
  bool wait_for(const std::function<bool()>& done) { return cx.dispatcher()->run_until(done, 20s); }
  void settle() { cx.dispatcher()->run_until([] { return false; }, 150ms); }

  void push(Notification notification) {
    in_window(cx, window, [&](Window& w, App& app) { WindowExt::push_notification(w, app, std::move(notification)); });
    cx.run_until_parked();
  }
  // The window's toasts and their phases, oldest first.
  std::vector<std::pair<NotificationId, ToastPhase>> toasts() {
    return in_window(cx, window, [](Window& w, App& app) {
      std::vector<std::pair<NotificationId, ToastPhase>> found;
      for (const auto& entry : app.read_entity(WindowState::read(w, app).notifications()).manager())
        found.emplace_back(entry.id, entry.phase);
      return found;
    });
  }

  static NotificationId agent(std::uint64_t key) { return NotificationId::with_key<Agent>(ElementId::integer(key)); }

  std::optional<DbusSession> session;
};

TEST_F(DesktopNotificationsTest, TheDesktopGetsTheNoticeWithItsBodyEscapedForMarkup) {
  FakeNotificationService service = start_service();
  service.set_capabilities({"body", "body-markup", "actions"});
  push(Notification().title("Agent \xff done").message("<b>exit</b> & \"ok\"").with_id(agent(1)).delivery(
      NotificationDelivery::System));
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 1; }));
  const fendrel::testing::FakeNotify sent = service.notifies()[0];
  EXPECT_EQ(sent.app_name, "Tavrolith");
  EXPECT_EQ(sent.summary, "Agent \xef\xbf\xbd done");
  EXPECT_EQ(sent.body, "&lt;b&gt;exit&lt;/b&gt; &amp; &quot;ok&quot;");
  EXPECT_EQ(sent.actions, (std::vector<std::string>{"default", "Open"}));
  EXPECT_EQ(sent.hints.at("desktop-entry"), "tavrolith");
  EXPECT_EQ(sent.replaces_id, 0u);
  settle();
  EXPECT_TRUE(toasts().empty()) << "the desktop took it: no toast";

  // The same id again replaces the desktop's notice.
  push(Notification().title("Agent").with_id(agent(1)).delivery(NotificationDelivery::System));
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 2; }));
  EXPECT_EQ(service.notifies()[1].replaces_id, sent.number);
}

TEST_F(DesktopNotificationsTest, AnActivationClosesTheToastRaisesTheWindowAndRunsTheHandlerOnce) {
  FakeNotificationService service = start_service();
  auto clicks = std::make_shared<int>(0);
  push(Notification().title("Agent").message("needs you").with_id(agent(1)).delivery(NotificationDelivery::Both).on_click(
      [clicks](const ClickEvent& click, Window&, App&) {
        EXPECT_FALSE(click.mouse());
        ++*clicks;
      }));
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 1; }));
  settle();
  cx.platform()->set_active_window(std::nullopt);
  const std::uint32_t number = service.notifies()[0].number;

  ASSERT_TRUE(service.emit_action_invoked(number, "default"));
  ASSERT_TRUE(wait_for([&] { return *clicks == 1; }));
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].second, ToastPhase::Leaving);
  EXPECT_EQ(cx.platform()->active_window(), window.id);
  EXPECT_EQ(cx.platform()->app_activations(), std::vector<bool>{true});
  // The registry withdraws the notice: the service is told to close it.
  ASSERT_TRUE(wait_for([&] { return service.closes() == std::vector<std::uint32_t>{number}; }));

  // The same activation again (the number is forgotten once closed): no
  // second click.
  ASSERT_TRUE(service.emit_action_invoked(number, "default"));
  settle();
  EXPECT_EQ(*clicks, 1);
}

TEST_F(DesktopNotificationsTest, ActivationsOfNumbersThisProcessNeverGotAreIgnored) {
  FakeNotificationService service = start_service();
  FakeNotificationService impostor = start_service(/*own_name=*/false);
  auto clicks = std::make_shared<int>(0);
  push(Notification().title("Agent").with_id(agent(1)).delivery(NotificationDelivery::Both).autohide(false).on_click(
      [clicks](const ClickEvent&, Window&, App&) { ++*clicks; }));
  ASSERT_TRUE(wait_for([&] { return service.notifies().size() == 1; }));
  settle();
  const std::uint32_t number = service.notifies()[0].number;
  ASSERT_TRUE(service.emit_action_invoked(number + 10, "default"));
  ASSERT_TRUE(impostor.emit_action_invoked(number, "default"));
  ASSERT_TRUE(service.emit("ActionInvoked", {dbus::Value("not a number"), dbus::Value("default")}));
  settle();
  EXPECT_EQ(*clicks, 0);
  EXPECT_TRUE(cx.platform()->app_activations().empty());
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_NE(toasts()[0].second, ToastPhase::Leaving);
}

// With no service, or one that refuses, the notice shows in its window
// instead: one toast, nothing lost, nothing blocked.
class DesktopNotificationsRefusedTest : public DesktopNotificationsTest {
 protected:
  DesktopNotificationsRefusedTest() { call_timeout = std::chrono::milliseconds(400); }
};

TEST_F(DesktopNotificationsRefusedTest, ANoticeTheDesktopDoesNotTakeShowsAsOneToast) {
  struct Case {
    const char* what;
    bool service;
    FakeAnswer notify;
  };
  const Case cases[] = {
      {"no service on the bus", false, FakeAnswer::Normal},
      {"Notify fails", true, FakeAnswer::Error},
      {"Notify answers a string", true, FakeAnswer::WrongType},
      {"Notify never answers", true, FakeAnswer::Silence},
  };
  std::uint64_t key = 0;
  for (const Case& c : cases) {
    std::optional<FakeNotificationService> service;
    if (c.service) {
      service.emplace(start_service());
      ASSERT_TRUE(service->set_notify_answer(c.notify));
    }
    const NotificationId id = agent(++key);
    push(Notification().title("Build").message(c.what).with_id(id).delivery(NotificationDelivery::System));
    ASSERT_TRUE(wait_for([&] {
      for (const auto& [toast, phase] : toasts())
        if (toast == id)
          return true;
      return false;
    })) << c.what;
    settle();
    std::size_t shown = 0;
    for (const auto& [toast, phase] : toasts())
      shown += toast == id ? 1 : 0;
    EXPECT_EQ(shown, 1u) << c.what;
  }
}

}  // namespace
}  // namespace fendrel_component::notification::testing

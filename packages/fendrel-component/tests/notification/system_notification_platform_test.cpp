// The platform's desktop notifications on the test platform: what it
// records, the installed service it forwards to, and the reports that come
// back to the application from a task, never inside the call, and not at
// all once the application is gone.
#include "fendrel/platform/system_notification.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_platform.h"

namespace fendrel_component::notification::testing {
namespace {

using namespace fendrel;

// Records what it is asked and reports through the sink it was given.
class RecordingNotificationService final : public SystemNotificationService {
 public:
  // Keeps the sink weak, so the service does not prolong its life and every report has to lock it
  // first. The counter lets a test see that installing connects exactly once.
  void connect(std::weak_ptr<SystemNotificationSink> sink) override {
    this->sink = std::move(sink);
    ++connects;
  }
  // Only records the call. Nothing is reported back from here; a test sends reports itself through
  // the sink.
  void show(SystemNotification notification) override { shown.push_back(std::move(notification)); }
  void dismiss(SharedString id) override { dismissed.push_back(std::move(id)); }

  std::weak_ptr<SystemNotificationSink> sink;
  int connects = 0;
  std::vector<SystemNotification> shown;
  std::vector<SharedString> dismissed;
};

// Only the id varies, so two samples with the same id compare equal and a test can check a whole
// notification at once.
SystemNotification sample_notification(std::string id) {
  return SystemNotification{SharedString(id), SharedString(std::string_view("Build")), SharedString(std::string_view("done")), {}};
}

TEST(SystemNotificationPlatformTest, TheTestPlatformRecordsShowsDismissalsAndActivations) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    app.platform()->show_system_notification(sample_notification("a"));
    app.platform()->dismiss_system_notification(SharedString(std::string_view("a")));
    app.platform()->activate(true);
  });
  const fendrel::testing::TestPlatform& platform = *cx.platform();
  // The size is asserted first because the next line indexes the vector.
  ASSERT_EQ(platform.shown_system_notifications().size(), 1u);
  EXPECT_EQ(platform.shown_system_notifications()[0], sample_notification("a"));
  ASSERT_EQ(platform.dismissed_system_notifications().size(), 1u);
  EXPECT_EQ(platform.dismissed_system_notifications()[0].view(), "a");
  // Holds one entry, the flag that was passed to activate.
  EXPECT_EQ(platform.app_activations(), std::vector<bool>{true});
}

TEST(SystemNotificationPlatformTest, AnInstalledServiceGetsTheCallsAndItsReportsReachTheApplicationLater) {
  fendrel::testing::TestAppContext cx;
  auto service = std::make_shared<RecordingNotificationService>();
  // The handlers capture these pointers by value. cx is declared earlier and therefore destroyed
  // later than they are, so the copies keep the vectors alive for as long as the application holds
  // its handlers.
  auto responses = std::make_shared<std::vector<SystemNotificationResponse>>();
  auto undelivered = std::make_shared<std::vector<SystemNotification>>();
  cx.update([&](App& app) {
    app.on_system_notification_response(
        [responses](SystemNotificationResponse response, App&) { responses->push_back(std::move(response)); });
    app.on_system_notification_undelivered(
        [undelivered](SystemNotification notification, App&) { undelivered->push_back(std::move(notification)); });
    app.platform()->set_system_notification_service(service);
  });
  // Installing has connected the service already, without any queued task being run for it.
  EXPECT_EQ(service->connects, 1);
  cx.update([](App& app) {
    app.platform()->show_system_notification(sample_notification("b"));
    app.platform()->dismiss_system_notification(SharedString(std::string_view("b")));
  });
  // Calls to the service arrive without running the queue, unlike the reports in the other
  // direction.
  ASSERT_EQ(service->shown.size(), 1u);
  EXPECT_EQ(service->shown[0].id.view(), "b");
  ASSERT_EQ(service->dismissed.size(), 1u);

  // A report made inside an update of the application arrives after it.
  const SystemNotificationResponse clicked{SharedString(std::string_view("b")), std::nullopt};
  cx.update([&](App&) {
    std::shared_ptr<SystemNotificationSink> sink = service->sink.lock();
    ASSERT_TRUE(sink);
    sink->respond(clicked);
    sink->undelivered(sample_notification("c"));
    // Still empty right after the report: a handler receives the App itself, so calling it here
    // would re-enter the update in progress.
    EXPECT_TRUE(responses->empty());
    EXPECT_TRUE(undelivered->empty());
  });
  // Runs the queued tasks; the two reports reach their handlers here.
  cx.run_until_parked();
  ASSERT_EQ(responses->size(), 1u);
  // A response without an action id comes through whole, with the id still empty.
  EXPECT_EQ((*responses)[0], clicked);
  ASSERT_EQ(undelivered->size(), 1u);
  EXPECT_EQ((*undelivered)[0].id.view(), "c");

  // The test platform's own simulations take the same road.
  cx.platform()->simulate_system_notification_response(
      SystemNotificationResponse{SharedString(std::string_view("d")), SharedString(std::string_view("open"))});
  cx.platform()->simulate_system_notification_undelivered(sample_notification("e"));
  cx.run_until_parked();
  // The counts add up over the test: "b" from the service and "d" from the simulation. The second
  // one also carries its action id through.
  ASSERT_EQ(responses->size(), 2u);
  EXPECT_EQ((*responses)[1].action_id->view(), "open");
  EXPECT_EQ(undelivered->size(), 2u);

  // A later handler replaces the earlier one.
  auto later = std::make_shared<int>(0);
  // Only the response handler is replaced. The first one's vector must stay at two entries while
  // the new counter goes to 1, which shows that handlers do not pile up.
  cx.update([&](App& app) {
    app.on_system_notification_response([later](SystemNotificationResponse, App&) { ++*later; });
  });
  cx.platform()->simulate_system_notification_response(clicked);
  cx.run_until_parked();
  EXPECT_EQ(responses->size(), 2u);
  EXPECT_EQ(*later, 1);
}

TEST(SystemNotificationPlatformTest, AResponseAfterTheApplicationIsGoneIsDropped) {
  auto calls = std::make_shared<int>(0);
  // Declared outside the block so that the platform survives cx, which is destroyed at the block's
  // closing brace.
  std::shared_ptr<fendrel::testing::TestPlatform> platform;
  std::weak_ptr<SystemNotificationSink> sink;
  {
    fendrel::testing::TestAppContext cx;
    platform = cx.platform();
    auto service = std::make_shared<RecordingNotificationService>();
    cx.update([&](App& app) {
      app.on_system_notification_response([calls](SystemNotificationResponse, App&) { ++*calls; });
      app.platform()->set_system_notification_service(service);
    });
    sink = service->sink;
    cx.platform()->simulate_system_notification_response(
        SystemNotificationResponse{SharedString(std::string_view("x")), std::nullopt});
    cx.run_until_parked();
    // Shows that the handler works while the application lives. Without this, an unchanged count
    // at the end could just as well mean that it was never connected.
    EXPECT_EQ(*calls, 1);
  }
  // The platform outlives the application here; its callback finds no
  // application and does nothing.
  platform->simulate_system_notification_response(
      SystemNotificationResponse{SharedString(std::string_view("x")), std::nullopt});
  // Still the one call from inside the block; a delivered second response would make it 2.
  EXPECT_EQ(*calls, 1);
}

}  // namespace
}  // namespace fendrel_component::notification::testing

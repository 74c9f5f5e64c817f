// The reduce-motion flag's two writers: the system's value applies while the
// flag still holds the system value last applied, and the user's setting
// takes the flag over without being recorded as the system's. Then the
// follower of the desktop's setting over a private session bus, with a fake
// settings portal.
#include "fendrel_base/reduce_motion/reduce_motion.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/dbus/session.h"
#include "fendrel/testing/dbus/fake_settings_portal.h"
#include "fendrel/testing/dbus_session.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel_base::reduce_motion {
namespace {

using namespace fendrel;

struct Step {
  enum class Writer { System, User } writer;
  std::optional<bool> value;
  bool flag;                     // the flag afterwards
  std::optional<bool> recorded;  // the system value recorded afterwards
};

TEST(ReduceMotionTest, TheUserKeepsAnOverrideUntilTheFlagMatchesTheSystemAgain) {
  using W = Step::Writer;
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the system asks at start-up", {{W::System, true, true, true}}},
      {"no value changes nothing", {{W::System, std::nullopt, false, std::nullopt}}},
      {"a system value of no preference is recorded", {{W::System, false, false, false}}},
      {"the user overrides a system that says no",
       {{W::System, false, false, false},
        {W::User, true, true, false},
        {W::System, false, true, false},
        {W::System, true, true, false},
        {W::User, false, false, false},
        {W::System, true, true, true}}},
      {"the user set the flag before the system spoke",
       {{W::User, true, true, std::nullopt}, {W::System, false, true, std::nullopt}}},
      {"system changes follow each other", {{W::System, true, true, true}, {W::System, false, false, false}}},
  };
  for (const Case& c : cases) {
    fendrel::testing::TestAppContext cx;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      cx.update([&](App& app) {
        if (step.writer == W::System)
          apply_preference(step.value, app);
        else
          set_user_reduce_motion(*step.value, app);
      });
      cx.update([&](App& app) {
        EXPECT_EQ(app.reduced_motion(), step.flag) << c.what << ", step " << i;
        const std::optional<bool> recorded =
            app.has_global<SystemReduceMotion>() ? app.global<SystemReduceMotion>().value : std::nullopt;
        EXPECT_EQ(recorded, step.recorded) << c.what << ", step " << i;
      });
    }
  }
}

TEST(ReduceMotionTest, TheSameValueTwiceRefreshesTheWindowsOnce) {
  fendrel::testing::TestAppContext cx;
  AnyWindowHandle handle = fendrel::testing::open_view<fendrel::testing::Blank>(cx, [](auto&) {
    return fendrel::testing::Blank{};
  });
  cx.run_until_parked();
  fendrel::testing::TestWindow& window = fendrel::testing::test_window(cx, handle);
  window.simulate_request_frame();
  const std::size_t before = window.scheduled_frames();
  cx.update([](App& app) { apply_preference(true, app); });
  cx.run_until_parked();
  const std::size_t after_first = window.scheduled_frames();
  EXPECT_GT(after_first, before);
  window.simulate_request_frame();
  const std::size_t drawn = window.scheduled_frames();
  cx.update([](App& app) { apply_preference(true, app); });
  cx.run_until_parked();
  EXPECT_EQ(window.scheduled_frames(), drawn);
}

TEST(ReduceMotionTest, ThePortalsNumberMeansReducedOnlyWhenItIsOne) {
  EXPECT_TRUE(preference_from_portal(1));
  EXPECT_FALSE(preference_from_portal(0));
  EXPECT_FALSE(preference_from_portal(2));
  EXPECT_FALSE(preference_from_portal(0xffffffff));
}

// ---- The follower, over a real bus ------------------------------------------

using namespace std::chrono_literals;
using fendrel::dbus::Value;
using fendrel::testing::DbusSession;
using fendrel::testing::FakeSettingsPortal;

constexpr const char* k_ns = "org.freedesktop.appearance";
constexpr const char* k_key = "reduced-motion";

// An application on the test platform with one window whose renders are
// counted, pointed at a private bus with a short call limit.
class FollowerTest : public ::testing::Test {
 public:
  void SetUp() override {
    base::Result<DbusSession> started = DbusSession::start();
    ASSERT_TRUE(started) << started.error().message;
    session.emplace(std::move(*started));
    cx.update([&](App& app) { fendrel::dbus::set_session_bus_options(app, {session->address(), 500ms}); });
    handle = fendrel::testing::open_view<fendrel::testing::Tree>(cx, [renders = renders](auto&) {
      return fendrel::testing::Tree{[renders](Window&, App&) -> AnyElement {
        ++*renders;
        return into_any_element(div());
      }};
    });
    cx.run_until_parked();
    draw();
  }
  // Lets the follower's last replies land before the application goes.
  void TearDown() override { cx.run_until_parked(); }

  FakeSettingsPortal start_portal() {
    base::Result<FakeSettingsPortal> portal = FakeSettingsPortal::start(session->address());
    EXPECT_TRUE(portal) << portal.error().message;
    return std::move(*portal);
  }
  void start_follower() {
    cx.update([](App& app) { start_following(app); });
  }
  // Draws the frame a refresh asked for; how many renders that took.
  int draw() {
    const int before = *renders;
    while (fendrel::testing::test_window(cx, handle).simulate_scheduled_frame()) {
    }
    return *renders - before;
  }
  bool flag() {
    return cx.with_app([](App& app) { return app.reduced_motion(); });
  }
  SystemReduceMotion record() {
    return cx.with_app([](App& app) {
      return app.has_global<SystemReduceMotion>() ? app.global<SystemReduceMotion>() : SystemReduceMotion{};
    });
  }
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return cx.dispatcher()->run_until(done, limit);
  }
  // Gives a change that should be ignored the time to arrive. A late one
  // only makes the check that follows weaker: what it applied would show at
  // the next wait.
  void settle() {
    cx.dispatcher()->run_until([] { return false; }, 150ms);
  }

  std::optional<DbusSession> session;
  fendrel::testing::TestAppContext cx;
  std::shared_ptr<int> renders = std::make_shared<int>(0);
  AnyWindowHandle handle;
};

TEST_F(FollowerTest, UnderTheTestDispatcherNothingStartsOnItsOwn) {
  FakeSettingsPortal portal = start_portal();
  portal.set(k_ns, k_key, Value(std::uint32_t{1}));
  cx.update([](App& app) { apply_system_reduce_motion(app); });
  settle();
  EXPECT_FALSE(record().following);
  EXPECT_EQ(portal.read_count(), 0u);
  EXPECT_FALSE(flag());
}

TEST_F(FollowerTest, APortalSayingOneSetsTheFlagAndRefreshesTheWindowsOnce) {
  FakeSettingsPortal portal = start_portal();
  portal.set(k_ns, k_key, Value(std::uint32_t{1}));
  start_follower();
  start_follower();
  ASSERT_TRUE(wait_for([&] { return flag(); }));
  EXPECT_EQ(record().value, std::optional<bool>(true));
  EXPECT_TRUE(record().following);
  EXPECT_EQ(draw(), 1);
  EXPECT_EQ(portal.read_count(), 1u) << "the follower starts once per application";

  // The same value again changes nothing and draws nothing.
  ASSERT_TRUE(portal.emit_changed(k_ns, k_key, Value(std::uint32_t{1})));
  settle();
  EXPECT_EQ(draw(), 0);
}

TEST_F(FollowerTest, AValueInOneVariantMoreIsReadToo) {
  FakeSettingsPortal portal = start_portal();
  portal.set(k_ns, k_key, Value::variant(Value(std::uint32_t{1})));
  start_follower();
  EXPECT_TRUE(wait_for([&] { return flag(); }));
}

TEST_F(FollowerTest, TheUserKeepsAnOverrideWhileTheSystemChangesUnderIt) {
  FakeSettingsPortal portal = start_portal();
  portal.set(k_ns, k_key, Value(std::uint32_t{0}));
  start_follower();
  ASSERT_TRUE(wait_for([&] { return record().value.has_value(); }));
  EXPECT_FALSE(flag());

  enum class Writer { System, User };
  struct Step {
    Writer writer;
    bool value;
    bool flag;
    bool recorded;
  };
  const Step steps[] = {
      {Writer::User, true, true, false},     // the user turns it on
      {Writer::System, false, true, false},  // ignored, and not recorded
      {Writer::System, true, true, false},   // ignored too
      {Writer::User, false, false, false},   // the user gives it back
      {Writer::System, true, true, true},    // the system owns it again
      {Writer::System, false, false, false},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    if (step.writer == Writer::User) {
      cx.update([&](App& app) { set_user_reduce_motion(step.value, app); });
    } else {
      ASSERT_TRUE(portal.emit_changed(k_ns, k_key, Value(std::uint32_t{step.value ? 1u : 0u})));
      const bool applies = step.flag == step.value && step.recorded == step.value;
      if (applies)
        EXPECT_TRUE(wait_for([&] { return flag() == step.flag && record().value == step.recorded; })) << i;
      else
        settle();
    }
    EXPECT_EQ(flag(), step.flag) << "step " << i;
    EXPECT_EQ(record().value, std::optional<bool>(step.recorded)) << "step " << i;
  }
}

TEST_F(FollowerTest, UnreadableChangesAreSkippedAndLaterOnesApply) {
  FakeSettingsPortal portal = start_portal();
  portal.set(k_ns, k_key, Value(std::uint32_t{0}));
  start_follower();
  ASSERT_TRUE(wait_for([&] { return record().value.has_value(); }));
  const Value unreadable[] = {Value("1"), Value(std::int32_t{1}), Value(true), Value::variant(Value(std::uint32_t{1}))};
  for (const Value& value : unreadable)
    ASSERT_TRUE(portal.emit_changed(k_ns, k_key, value));
  ASSERT_TRUE(portal.emit_changed(k_ns, k_key, Value(std::uint32_t{1})));
  ASSERT_TRUE(wait_for([&] { return flag(); }));
  EXPECT_EQ(record().value, std::optional<bool>(true));
}

// The portal changes the setting the moment it has answered the first read:
// the follower already watches, so the change is not lost.
TEST_F(FollowerTest, AChangeRightAfterTheFirstReadIsNotLost) {
  FakeSettingsPortal portal = start_portal();
  portal.set(k_ns, k_key, Value(std::uint32_t{0}));
  portal.change_after_next_read(k_ns, k_key, Value(std::uint32_t{1}));
  start_follower();
  ASSERT_TRUE(wait_for([&] { return flag(); })) << "the change after the read was lost";
  EXPECT_EQ(record().value, std::optional<bool>(true));
}

TEST_F(FollowerTest, AnUnreadableFirstValueEndsTheFollowerQuietly) {
  FakeSettingsPortal portal = start_portal();
  portal.set(k_ns, k_key, Value("reduce"));
  start_follower();
  ASSERT_TRUE(wait_for([&] { return portal.read_count() == 1; }));
  settle();
  ASSERT_TRUE(portal.emit_changed(k_ns, k_key, Value(std::uint32_t{1})));
  settle();
  EXPECT_FALSE(flag());
  EXPECT_TRUE(record().following);
  EXPECT_TRUE(cx.logs().records().empty());
}

// While the read is out, and after it failed, the application goes on
// drawing; the flag stays and the follower counts as started.
void expect_the_flag_stays_and_frames_keep_coming(FollowerTest& t) {
  t.start_follower();
  for (int i = 0; i < 4; ++i) {
    t.cx.update([](App& app) { app.refresh_windows(); });
    t.cx.run_until_parked();
    EXPECT_EQ(t.draw(), 1) << "round " << i;
    t.settle();
  }
  EXPECT_FALSE(t.flag());
  EXPECT_TRUE(t.record().following);
  EXPECT_FALSE(t.record().value.has_value());
}

TEST_F(FollowerTest, WithoutAPortalTheFlagStaysAndFramesKeepComing) {
  expect_the_flag_stays_and_frames_keep_coming(*this);
}

TEST_F(FollowerTest, WithAPortalThatNeverAnswersTheFlagStaysAndFramesKeepComing) {
  FakeSettingsPortal portal = start_portal();
  portal.set(k_ns, k_key, Value(std::uint32_t{1}));
  portal.set_silent(true);
  expect_the_flag_stays_and_frames_keep_coming(*this);
  EXPECT_EQ(portal.read_count(), 1u);
}

TEST(FollowerWithoutBusTest, ABusAddressThatPointsNowhereLeavesTheFlagAlone) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    fendrel::dbus::set_session_bus_options(app, {"unix:path=/nonexistent/fendrel/bus", 300ms});
    start_following(app);
  });
  cx.dispatcher()->run_until([] { return false; }, 200ms);
  cx.with_app([](App& app) {
    EXPECT_FALSE(app.reduced_motion());
    EXPECT_TRUE(app.global<SystemReduceMotion>().following);
  });
}

}  // namespace
}  // namespace fendrel_base::reduce_motion

// The frame trace: with it on, each frame a window draws is logged with who
// asked for it (the entity notified and its type, the window refreshed, the
// view that asked for an animation frame), each with its caller's file and
// line, and whether the window then rests; with it off nothing is logged.
#include "fendrel/util/frame_trace.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using testing::CapturedLogs;
using testing::TestAppContext;
using testing::open_view;
using testing::test_window;

struct TraceCounter {
  int value = 0;
};

// Reads the counter; asks for an animation frame while `animate` holds,
// from the line `*animation_line` names.
struct TracedView {
  Entity<TraceCounter> counter;
  std::shared_ptr<bool> animate;
  std::shared_ptr<int> animation_line;

  Div render(Window& window, Context<TracedView>& cx) {
    static_cast<void>(counter.read(cx).value);
    if (*animate) {
      *animation_line = __LINE__ + 1;
      window.request_animation_frame();
    }
    return div().size(testing::size_of(10, 10));
  }
};

class FrameTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    set_frame_trace_enabled(true);
    previous = set_log_sink(logs);
    counter = cx.update([](App& app) { return app.new_entity<TraceCounter>([](Context<TraceCounter>&) { return TraceCounter{}; }); });
    window = open_view<TracedView>(cx, [&](Context<TracedView>&) { return TracedView{*counter, animate, animation_line}; });
    frame();
  }
  void TearDown() override {
    set_log_sink(previous);
    set_frame_trace_enabled(false);
  }
  void frame() { test_window(cx, window).simulate_request_frame(); }
  std::vector<std::string> lines() const { return logs->messages(LogLevel::Debug, k_frame_trace_target); }
  static std::string site(int line) { return "window/frame_trace_test.cpp:" + std::to_string(line); }
  // The requests a traced line lists, in order.
  static std::vector<std::string> requests(const std::string& traced) {
    constexpr std::string_view asked_by = "; asked by: ";
    const std::size_t from = traced.find(asked_by);
    const std::size_t to = traced.rfind("; then ");
    std::vector<std::string> listed;
    if (from == std::string::npos || to == std::string::npos || to < from)
      return listed;
    for (std::size_t at = from + asked_by.size(); at < to;) {
      const std::size_t end = std::min(traced.find("; ", at), to);
      listed.push_back(traced.substr(at, end - at));
      at = end + 2;
    }
    return listed;
  }

  TestAppContext cx;
  std::shared_ptr<CapturedLogs> logs = std::make_shared<CapturedLogs>();
  std::shared_ptr<LogSink> previous;
  std::optional<Entity<TraceCounter>> counter;
  std::shared_ptr<bool> animate = std::make_shared<bool>(false);
  std::shared_ptr<int> animation_line = std::make_shared<int>(0);
  AnyWindowHandle window;
};

TEST_F(FrameTrace, ANotifyIsLoggedWithTheEntityItsTypeAndItsCaller) {
  const std::size_t before = lines().size();
  int line = 0;
  cx.update([&](App& app) {
    counter->update(app, [&](TraceCounter& c, Context<TraceCounter>& cx) {
      ++c.value;
      line = __LINE__ + 1;
      cx.notify();
    });
  });
  frame();
  const std::vector<std::string> now = lines();
  ASSERT_EQ(now.size(), before + 1) << "one frame, one line";
  const std::string& traced = now.back();
  EXPECT_NE(traced.find(" frame 2 drawn; asked by: notify of entity "), std::string::npos) << traced;
  EXPECT_NE(traced.find("TraceCounter at " + site(line)), std::string::npos) << traced;
  EXPECT_TRUE(traced.ends_with("; then at rest")) << traced;
  // Without a request, a frame request draws nothing and logs nothing.
  frame();
  EXPECT_EQ(lines().size(), before + 1);
}

TEST_F(FrameTrace, ARefreshIsLoggedWithItsCallerAndEachRequestOnlyForTheFrameItCauses) {
  int line = 0;
  testing::in_window(cx, window, [&](Window& window, App&) {
    line = __LINE__ + 1;
    window.refresh();
  });
  frame();
  ASSERT_FALSE(lines().empty());
  EXPECT_NE(lines().back().find("asked by: refresh at " + site(line)), std::string::npos) << lines().back();
  int second = 0;
  testing::in_window(cx, window, [&](Window& window, App&) {
    second = __LINE__ + 1;
    window.refresh();
  });
  frame();
  EXPECT_EQ(lines().back().find(site(line)), std::string::npos) << "the first refresh was the last frame's";
  EXPECT_NE(lines().back().find(site(second)), std::string::npos) << lines().back();
}

TEST_F(FrameTrace, AnAnimationFrameNamesItsViewAndCallerInEveryFrameItKeepsGoing) {
  *animate = true;
  cx.update([&](App& app) { counter->update(app, [](TraceCounter&, Context<TraceCounter>& cx) { cx.notify(); }); });
  frame();
  EXPECT_TRUE(lines().back().ends_with("; then the next frame is asked for")) << lines().back();
  frame();
  const std::string traced = lines().back();
  EXPECT_NE(traced.find("animation frame for view EntityId("), std::string::npos) << traced;
  EXPECT_NE(traced.find("(animation frame) at " + site(*animation_line)), std::string::npos)
      << "the notify that draws the frame names the animation's caller: " << traced;
  *animate = false;
  frame();
  EXPECT_TRUE(lines().back().ends_with("; then at rest")) << lines().back();
  const std::size_t resting = lines().size();
  frame();
  EXPECT_EQ(lines().size(), resting) << "a finished animation asks for no frame";
}

TEST_F(FrameTrace, ARepeatedRequestIsKeptOnceAtItsLatestPlaceWithACount) {
  // Far more requests than the record keeps, from two sources taking
  // turns, before one frame: each source is listed once, in the order of
  // its latest request, so the one made last is never crowded out.
  int notify_line = 0;
  int refresh_line = 0;
  for (int round = 0; round < 40; ++round) {
    testing::in_window(cx, window, [&](Window& window, App&) {
      refresh_line = __LINE__ + 1;
      window.refresh();
    });
    cx.update([&](App& app) {
      counter->update(app, [&](TraceCounter& c, Context<TraceCounter>& cx) {
        ++c.value;
        notify_line = __LINE__ + 1;
        cx.notify();
      });
    });
  }
  frame();
  ASSERT_FALSE(lines().empty());
  const std::vector<std::string> asked = requests(lines().back());
  ASSERT_EQ(asked.size(), 2u) << lines().back();
  EXPECT_TRUE(asked[0].starts_with("refresh at " + site(refresh_line))) << asked[0];
  EXPECT_TRUE(asked[0].ends_with(") (40 times)")) << asked[0];
  EXPECT_NE(asked[1].find("TraceCounter at " + site(notify_line)), std::string::npos) << "the notify came last";
  EXPECT_TRUE(asked[1].ends_with(") (40 times)")) << asked[1];
}

TEST_F(FrameTrace, MoreSourcesThanItKeepsDropTheEarliestAndCountThem) {
  // Forty distinct sources before one frame, then one of the kept asking
  // again: the oldest eight go, counted first, and the rest are there in
  // the order they last asked, with the count of the one that asked twice.
  const std::vector<std::string> asked = testing::in_window(cx, window, [](Window& window, App&) {
    for (int source = 0; source < 40; ++source)
      window.invalidator().note_request("source " + std::to_string(source));
    window.invalidator().note_request("source 20");
    return window.invalidator().take_requests();
  });
  std::vector<std::string> expected{"8 earlier not kept"};
  for (int source = 8; source < 40; ++source)
    if (source != 20)
      expected.push_back("source " + std::to_string(source));
  expected.push_back("source 20 (2 times)");
  EXPECT_EQ(asked, expected);
  EXPECT_TRUE(testing::in_window(cx, window, [](Window& window, App&) {
    return window.invalidator().take_requests();
  }).empty()) << "a take leaves nothing for the next frame";
}

TEST_F(FrameTrace, OffItRecordsAndLogsNothing) {
  set_frame_trace_enabled(false);
  const std::size_t before = lines().size();
  cx.update([&](App& app) { counter->update(app, [](TraceCounter&, Context<TraceCounter>& cx) { cx.notify(); }); });
  testing::in_window(cx, window, [](Window& window, App&) { window.refresh(); });
  frame();
  EXPECT_EQ(lines().size(), before);
  EXPECT_TRUE(testing::in_window(cx, window, [](Window& window, App&) {
    return window.invalidator().take_requests();
  }).empty());
}

}  // namespace
}  // namespace fendrel

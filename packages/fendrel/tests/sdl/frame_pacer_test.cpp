// One frame request per schedule, paced by the refresh period or by vsync.
#include "fendrel/sdl/frame_pacer.h"

#include <gtest/gtest.h>

namespace fendrel::sdl {
namespace {

using std::chrono::milliseconds;

constexpr Duration k_period = milliseconds(16);
// An hour past the clock's epoch keeps the start distinct from a default Instant. Times are passed
// in by hand, so no test sleeps.
const Instant k_start = Instant{} + std::chrono::hours(1);

TEST(SdlFramePacer, NothingIsDueWithoutARequest) {
  FramePacer pacer(k_period);
  EXPECT_EQ(pacer.due_at(), std::nullopt);
  EXPECT_EQ(pacer.take_due(k_start), std::nullopt);
}

TEST(SdlFramePacer, RequestsMergeIntoOneFrame) {
  FramePacer pacer(k_period);
  pacer.request({.must_present = true, .must_render = false});
  pacer.request({.must_present = false, .must_render = true});
  // A plain request must not clear flags that earlier ones set: each flag ends up true if one of
  // the merged requests asked for it.
  pacer.request();
  auto options = pacer.take_due(k_start);
  ASSERT_TRUE(options) << "the first frame is due at once";
  EXPECT_EQ(*options, (RequestFrameOptions{.must_present = true, .must_render = true}));
  EXPECT_FALSE(pacer.requested());
  // 100 ms is far beyond the 16 ms period, so nothing comes back for lack of a request, not
  // because of pacing.
  EXPECT_EQ(pacer.take_due(k_start + milliseconds(100)), std::nullopt) << "one frame per request";
}

TEST(SdlFramePacer, TheNextFrameWaitsARefreshPeriodAfterThePrevious) {
  FramePacer pacer(k_period);
  pacer.request();
  ASSERT_TRUE(pacer.take_due(k_start));
  pacer.request();
  EXPECT_EQ(pacer.due_at(), k_start + k_period);
  // One millisecond early yields nothing but leaves the request pending, so the call at 40 ms can
  // still take it.
  EXPECT_EQ(pacer.take_due(k_start + milliseconds(15)), std::nullopt);
  auto options = pacer.take_due(k_start + milliseconds(40));
  ASSERT_TRUE(options) << "a late frame is due at once";
  EXPECT_EQ(*options, RequestFrameOptions{});
  // The next frame is due at 40 + 16 = 56 ms, not at 48, the next multiple of the period from the
  // start.
  pacer.request();
  EXPECT_EQ(pacer.due_at(), k_start + milliseconds(40) + k_period) << "the period counts from the frame handed out";
}

TEST(SdlFramePacer, TheDisplaysRefreshRateSetsThePeriod) {
  FramePacer pacer(k_period);
  pacer.set_refresh_period(milliseconds(7));
  pacer.request();
  ASSERT_TRUE(pacer.take_due(k_start));
  // The first frame never waits, so it takes a second request to show the period: 7 ms instead of
  // the 16 given at construction.
  pacer.request();
  EXPECT_EQ(pacer.due_at(), k_start + milliseconds(7));
}

}  // namespace
}  // namespace fendrel::sdl

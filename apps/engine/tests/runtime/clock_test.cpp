// The manual clock's alarms and the stopwatch that skips the machine's sleep.
#include "engine/runtime/clock.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "engine/runtime/wait.h"

namespace engine::runtime {

namespace {

using namespace std::chrono_literals;

// The counter is atomic so that wake() may be called from one thread while the test reads it on
// another.
class CountingWaker final : public detail::Waker {
 public:
  void wake() noexcept override { ++count; }
  std::atomic<int> count{0};
};

}  // namespace

TEST(RuntimeAwakeStopwatch, CountsOnlyGapsShorterThanTheLimit) {
  struct Case {
    Duration gap;
    Duration total_after;
    const char* why;
  };
  // The rows share one stopwatch and build on each other, so their order matters: 100 + 4900 gives
  // 5000 ms, the gaps of 5 s and 1 h add nothing, and 1 ms more gives 5001.
  const Case cases[] = {
      {100ms, 100ms, "a tick's gap counts"},
      {4900ms, 5000ms, "just under five seconds counts"},
      {5s, 5000ms, "exactly five seconds is the machine sleeping"},
      {1h, 5000ms, "an hour asleep adds nothing"},
      {1ms, 5001ms, "counting goes on after a sleep"},
      {0ms, 5001ms, "two readings at the same instant add nothing"},
  };
  Instant now = Instant(1000h);
  AwakeStopwatch stopwatch(now);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    now += test.gap;
    // read() takes a new reading and adds the gap since the last one; elapsed() then has to report
    // the same total without a reading of its own.
    EXPECT_EQ(stopwatch.read(now), test.total_after);
    EXPECT_EQ(stopwatch.elapsed(), test.total_after);
  }
}

TEST(RuntimeAwakeStopwatch, AnEarlierReadingAddsNothingAndRestartStartsOver) {
  Instant start = Instant(1000h);
  // The second argument replaces the limit of five seconds with two.
  AwakeStopwatch stopwatch(start, 2s);
  EXPECT_EQ(stopwatch.read(start + 1s), Duration(1s));
  EXPECT_EQ(stopwatch.read(start), Duration(1s));
  // The earlier reading must not move the reference point back. Counted from start + 1s the gap is
  // 500 ms and the total 1500; counted from start it would be 2500.
  EXPECT_EQ(stopwatch.read(start + 1500ms), Duration(1500ms));
  // The gap is 3500 - 1500 = 2000 ms, exactly the limit.
  EXPECT_EQ(stopwatch.read(start + 3500ms), Duration(1500ms)) << "a gap at the configured limit is not counted";
  stopwatch.restart(start + 4s);
  EXPECT_EQ(stopwatch.read(start + 4100ms), Duration(100ms));
}

TEST(RuntimeManualClock, AlarmsRingWhenTimeReachesThem) {
  ManualClock clock;
  auto early = std::make_shared<CountingWaker>();
  auto late = std::make_shared<CountingWaker>();
  Instant start = clock.now();
  // The returned handles must be kept, since an alarm is cancelled when its handle is destroyed.
  auto early_alarm = clock.alarm(start + 5s, early);
  auto late_alarm = clock.alarm(start + 10s, late);
  EXPECT_EQ(clock.pending_alarms(), 2u);
  EXPECT_EQ(clock.next_deadline(), start + 5s);

  // Stops one millisecond short of the five-second deadline; the next step of 1 ms lands exactly
  // on it.
  clock.advance(4999ms);
  EXPECT_EQ(early->count, 0);
  clock.advance(1ms);
  EXPECT_EQ(early->count, 1) << "a deadline equal to now has come";
  EXPECT_EQ(late->count, 0);
  EXPECT_EQ(clock.pending_alarms(), 1u);

  clock.advance(1h);
  EXPECT_EQ(late->count, 1);
  EXPECT_EQ(early->count, 1) << "an alarm rings once";
  // The three steps add up: 4999 ms + 1 ms + 1 h.
  EXPECT_EQ(clock.now(), start + 1h + 5s);
}

TEST(RuntimeManualClock, DroppedAlarmsStaySilentAndPastDeadlinesRingAtOnce) {
  ManualClock clock;
  auto waker = std::make_shared<CountingWaker>();
  {
    auto dropped = clock.alarm(clock.now() + 1s, waker);
    EXPECT_EQ(clock.pending_alarms(), 1u);
  }
  EXPECT_EQ(clock.pending_alarms(), 0u);
  clock.advance(2s);
  EXPECT_EQ(waker->count, 0);

  // A deadline already in the past wakes inside the call to alarm() and leaves nothing pending, so
  // no advance is needed.
  auto past = clock.alarm(clock.now() - 1s, waker);
  EXPECT_EQ(waker->count, 1);
  EXPECT_EQ(clock.pending_alarms(), 0u);

  Instant before = clock.now();
  clock.advance_to(before - 1h);
  EXPECT_EQ(clock.now(), before) << "time never goes backwards";
}

TEST(RuntimeManualClock, WaitForAlarmsSeesAlarmsSetOnAnotherThread) {
  ManualClock clock;
  auto waker = std::make_shared<CountingWaker>();
  std::unique_ptr<Alarm> alarm;
  // The handle is stored outside the thread so that the alarm is still pending once the thread has
  // ended.
  std::thread setter([&] { alarm = clock.alarm(clock.now() + 1s, waker); });
  EXPECT_TRUE(clock.wait_for_alarms(1));
  setter.join();
  EXPECT_FALSE(clock.wait_for_alarms(2, 1ms)) << "only one alarm exists";
}

}  // namespace engine::runtime

// Sleeps and time-outs on the manual clock: long limits tested without
// waiting for them.
#include "engine/runtime/time.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "engine/runtime/channel.h"
#include "engine/runtime/runtime.h"
#include "runtime/runtime_fixture.h"

namespace engine::runtime {

namespace {

using namespace std::chrono_literals;
using test::hang_guard;
namespace asio = boost::asio;

}  // namespace

TEST(RuntimeSleep, EndsWhenTheManualClockReachesTheDeadline) {
  test::ManualRuntime fixture;
  auto sleeper = []() -> asio::awaitable<Instant> {
    co_await sleep(10s);
    // Returning the clock's time on waking lets the test compare the moment of waking with the
    // deadline exactly.
    co_return now();
  };
  Instant start = fixture.clock->now();
  JoinHandle<Instant> handle = fixture.runtime.spawn(sleeper());
  // The clock may move only after the sleep has set its alarm. Otherwise the ten seconds would be
  // counted from a later start.
  ASSERT_TRUE(fixture.clock->wait_for_alarms(1));
  EXPECT_EQ(fixture.clock->next_deadline(), start + 10s);
  // 9999 of the 10000 milliseconds have passed, so the alarm has to stay. The next advance of one
  // millisecond lands exactly on the deadline, which already counts as reached.
  fixture.clock->advance(9999ms);
  EXPECT_EQ(fixture.clock->pending_alarms(), 1u) << "still asleep a millisecond early";
  EXPECT_FALSE(handle.is_finished());
  fixture.clock->advance(1ms);
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard));
  EXPECT_EQ(handle.join_blocking().value_or(Instant()), start + 10s);
}

TEST(RuntimeSleep, ADeadlineInThePastEndsAtOnce) {
  test::ManualRuntime fixture;
  auto sleeper = []() -> asio::awaitable<int> {
    // The clock stands still here, so a sleep that waited for any advance at all would hang. This
    // covers a deadline already past, and the next line one that is exactly now.
    co_await sleep_until(now() - 1s);
    co_await sleep(0s);
    co_return 1;
  };
  EXPECT_EQ(fixture.runtime.block_on(sleeper()), 1);
}

TEST(RuntimeSleep, TheSteadyClockEndsARealSleep) {
  Runtime runtime;
  auto sleeper = []() -> asio::awaitable<bool> {
    Instant before = now();
    co_await sleep(1ms);
    // Only the lower bound is checked. How late a real sleep wakes depends on the load of the
    // machine.
    co_return now() >= before + 1ms;
  };
  EXPECT_TRUE(runtime.block_on(sleeper()));
}

TEST(RuntimeInterval, TicksEveryPeriodAndSkipsTicksItMissed) {
  auto clock = std::make_shared<ManualClock>();
  Instant start = clock->now();
  // The interval is given its clock directly, so it can be polled by hand without a runtime or a
  // coroutine.
  Interval ticker(clock, 100ms);
  EXPECT_EQ(ticker.next(), start + 100ms);
  struct Step {
    Duration advance;
    bool due;
    Instant next_after;
    const char* why;
  };
  // The advances add up, so the order of the rows matters: the clock stands at 99, 100, 250 and
  // 1250 ms. At 250 the tick due at 200 is late by less than a period, so the next stays on the
  // schedule at 300. At 1250 the tick due at 300 is many periods late, so the schedule starts
  // afresh at 1250 + 100 = 1350.
  const Step steps[] = {
      {99ms, false, start + 100ms, "not yet due"},
      {1ms, true, start + 200ms, "due on the dot; the next is a period later"},
      {150ms, true, start + 300ms, "taken late but within the period: the schedule holds"},
      {1s, true, start + 1350ms, "several periods missed: the next is a period after now"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    clock->advance(step.advance);
    Tick tick = ticker.tick();
    ASSERT_EQ(tick.poll(), step.due);
    // A tick is taken only when it is due. In the first row the poll alone must leave the next one
    // at 100 ms.
    if (step.due) {
      (void)tick.take();
    }
    EXPECT_EQ(ticker.next(), step.next_after);
  }
}

TEST(RuntimeInterval, ATickThatLosesASelectIsStillDue) {
  test::ManualRuntime fixture;
  auto task = [](std::shared_ptr<ManualClock> clock) -> asio::awaitable<std::vector<Instant>> {
    auto [sender, receiver] = unbounded<int>();
    Instant start = clock->now();
    // No clock is passed, yet the ticks must follow the fixture's manual clock. The interval is
    // built before the first advance, so its first tick is due at start + 10 ms.
    Interval ticker(10ms);
    std::vector<Instant> ticks;
    clock->advance(10ms);
    // The channel is open but empty, so the tick wins although it is the second argument.
    auto first = co_await select_biased(receiver.recv(), ticker.tick());
    EXPECT_EQ(first.index(), 1u);
    ticks.push_back(std::get<1>(first));
    // Both are ready: the receive wins, the tick stays due.
    clock->advance(10ms);
    EXPECT_TRUE(sender.send(1));
    auto second = co_await select_biased(receiver.recv(), ticker.tick());
    EXPECT_EQ(second.index(), 0u);
    // The clock has not moved since the lost round and the channel is empty again, so this can
    // only be the tick that lost before.
    auto third = co_await select_biased(receiver.recv(), ticker.tick());
    EXPECT_EQ(third.index(), 1u);
    ticks.push_back(std::get<1>(third));
    // The tick due at 20 ms was taken once, at 20 ms, so the next is at 30. Had the lost select
    // used up a tick, the schedule would be a period further on.
    EXPECT_EQ(ticker.next(), start + 30ms);
    co_return ticks;
  };
  Instant start = fixture.clock->now();
  JoinResult<std::vector<Instant>> ticks = test::run_guarded(fixture.runtime, task(fixture.clock));
  ASSERT_TRUE(ticks);
  EXPECT_EQ(*ticks, (std::vector<Instant>{start + 10ms, start + 20ms}));
}

TEST(RuntimeTimeout, ATenSecondLimitRunsOutWhenTheClockSaysSo) {
  test::ManualRuntime fixture;
  auto [sender, receiver] = unbounded<int>();
  std::atomic<bool> timed_out = false;
  auto task = [&](Receiver<int> from) -> asio::awaitable<std::optional<int>> {
    // An empty Timed means that the limit ran out. The optional inside it is the receive's own
    // answer, so a closed channel can be told apart from a time-out.
    Timed<std::optional<int>> first = co_await timeout(10s, from.recv());
    EXPECT_FALSE(first.has_value());
    timed_out = true;
    // The receiver is untouched by the time-out and still works.
    std::optional<int> second = co_await from.recv();
    co_return second;
  };
  JoinHandle<std::optional<int>> handle = fixture.runtime.spawn(task(std::move(receiver)));
  ASSERT_TRUE(fixture.clock->wait_for_alarms(1));
  fixture.clock->advance(9999ms);
  EXPECT_FALSE(timed_out) << "a millisecond early";
  fixture.clock->advance(1ms);
  // The waiting task wakes on another thread after the advance, so its flag has to be awaited and
  // not read straight away.
  ASSERT_TRUE(test::eventually([&] { return timed_out.load(); }));
  EXPECT_EQ(fixture.clock->pending_alarms(), 0u);
  // Sent only after the time-out was seen, so the 6 can reach nothing but the second receive.
  ASSERT_TRUE(sender.send(6));
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard));
  EXPECT_EQ(handle.join_blocking().value_or(std::nullopt), std::optional<int>(6));
}

TEST(RuntimeTimeout, TheValueWinsWhenItComesFirstOrAtTheSameTime) {
  test::ManualRuntime fixture;
  auto task = []() -> asio::awaitable<void> {
    auto [sender, receiver] = unbounded<std::string>();
    EXPECT_TRUE(sender.send("in time"));
    // The limit of zero has already expired and the value is already queued, so both sides are
    // ready at the first look and the value has to be preferred.
    Timed<std::optional<std::string>> ready = co_await timeout(0s, receiver.recv());
    EXPECT_TRUE(ready.has_value()) << "a ready value beats an expired limit";
    EXPECT_EQ(ready.value_or(std::nullopt), std::optional<std::string>("in time"));
    // The sleep of zero is due at once, while the limit of a second cannot pass because nothing
    // advances the clock.
    Timed<Elapsed> slept = co_await timeout(1s, sleep(0s));
    EXPECT_TRUE(slept.has_value());
  };
  EXPECT_TRUE(test::run_guarded(fixture.runtime, task()));
}

TEST(RuntimeTimeout, ACoroutineThatRunsOutIsCancelled) {
  test::ManualRuntime fixture;
  auto [sender, receiver] = unbounded<int>();
  // The receiver is taken by reference, so destroying the cancelled frame leaves it alive. Taken
  // by value, it would go with the frame and close the channel.
  auto waits_for_ever = [](Receiver<int>& from) -> asio::awaitable<int> {
    std::optional<int> value = co_await from.recv();
    co_return value.value_or(0);
  };
  // The closure owns the receiver and is a named local, so both outlive the coroutine and the
  // reference handed to `waits_for_ever`.
  auto task = [&, from = std::move(receiver)]() mutable -> asio::awaitable<bool> {
    Timed<int> result = co_await timeout_at(now() + 3s, waits_for_ever(from));
    co_return result.has_value();
  };
  JoinHandle<bool> handle = fixture.runtime.spawn(task());
  // The raced coroutine waits only on the channel, so the single alarm is that of the limit.
  ASSERT_TRUE(fixture.clock->wait_for_alarms(1));
  fixture.clock->advance(3s);
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard));
  // The fallback is true, so a task that failed to finish normally fails this check too and does
  // not pass for a time-out.
  EXPECT_EQ(handle.join_blocking().value_or(true), false);
  ASSERT_TRUE(sender.send(1)) << "the cancelled coroutine left the receiver in place";
}

}  // namespace engine::runtime

// The executors on the test dispatcher: timers, blocking with a time-out,
// cancelling when the bridge is gone, and the order of background work.
#include "fendrel/executor/executor.h"

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/panic.h"
#include "fendrel/executor/channel.h"
#include "fendrel/testing/expect_fatal.h"
#include "support/executors.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using test::TestExecutors;
using test::Tracked;

// Runs foreground and background tasks on a test dispatcher whose clock moves by advance_clock or
// while a blocking call parks, so elapsed times can be compared exactly. block_with_timeout
// answers with a variant: index 0 holds the output, index 1 hands back the unfinished task, which
// can still be awaited. The dispatch count tells whether a runnable went through the dispatcher at
// all. The remaining tests cover a task whose executor is gone, the order of background work and
// realtime threads.
Task<int> seven() { co_return 7; }

TEST(Executor, AZeroTimerCompletesWithNoRunnableDispatched) {
  TestExecutors executors;
  // Counted after the executors are set up, so only the two timers could change it.
  const std::size_t dispatched = executors.dispatcher->dispatch_count();
  Task<void> background = executors.background.timer(0ms);
  Task<void> foreground = executors.foreground.timer(0ms);
  EXPECT_TRUE(background.is_ready());
  EXPECT_TRUE(foreground.is_ready());
  EXPECT_EQ(executors.dispatcher->dispatch_count(), dispatched);
  EXPECT_EQ(executors.dispatcher->pending_timer_count(), 0u);
}

TEST(Executor, TimersCompleteNoEarlierThanTheirDuration) {
  TestExecutors executors;
  std::vector<int> fired;
  std::vector<Task<void>> tasks;
  // The durations are out of order so that due order differs from spawn order.
  for (int milliseconds : {30, 10, 20}) {
    tasks.push_back(executors.foreground.spawn([&, milliseconds]() -> Task<void> {
      co_await executors.background.timer(std::chrono::milliseconds(milliseconds));
      fired.push_back(milliseconds);
    }));
  }
  // The tasks have to start before the clock moves, or the 10 ms timer would not be due at 10.
  // Nothing is due at 9; the last step goes from 10 to 30 and releases two timers at once.
  executors.dispatcher->advance_clock(9ms);
  EXPECT_TRUE(fired.empty());
  executors.dispatcher->advance_clock(1ms);
  EXPECT_EQ(fired, std::vector<int>{10});
  executors.dispatcher->advance_clock(20ms);
  EXPECT_EQ(fired, (std::vector<int>{10, 20, 30})) << "released in due order";
}

TEST(Executor, BlockWithTimeoutReturnsTheOutputOfATaskThatFinishesAtItsFirstPoll) {
  TestExecutors executors;
  const Instant before = executors.dispatcher->now();
  const std::size_t dispatched = executors.dispatcher->dispatch_count();
  BlockResult<int> result = executors.foreground.block_with_timeout(50ms, seven());
  ASSERT_EQ(result.index(), 0u);
  EXPECT_EQ(std::get<0>(result), 7);
  EXPECT_EQ(executors.dispatcher->now(), before) << "no park, so the clock stays";
  EXPECT_EQ(executors.dispatcher->dispatch_count(), dispatched) << "the blocked task never reached the dispatcher";
}

TEST(Executor, BlockWithTimeoutRunsOtherWorkWhileItWaits) {
  TestExecutors executors;
  const Instant before = executors.dispatcher->now();
  // The output depends on a runnable of the background executor, so the block has to let other
  // work run to get it.
  Task<int> task = executors.background.spawn([]() -> Task<int> { co_return 6 * 7; });
  BlockResult<int> result = executors.foreground.block_with_timeout(50ms, std::move(task));
  ASSERT_EQ(result.index(), 0u);
  EXPECT_EQ(std::get<0>(result), 42);
  EXPECT_EQ(executors.dispatcher->now(), before) << "finished before the deadline";
}

TEST(Executor, BlockWithTimeoutHandsBackTheUnfinishedTaskWhichCompletesLater) {
  TestExecutors executors;
  const Instant before = executors.dispatcher->now();
  // The closure is a named local because the coroutine reaches `executors` through it, and it
  // resumes long after the call that created it.
  auto later = [&]() -> Task<int> {
    co_await executors.background.timer(50ms);
    co_return 9;
  };
  BlockResult<int> result = executors.foreground.block_with_timeout(10ms, later());
  ASSERT_EQ(result.index(), 1u);
  EXPECT_EQ(executors.dispatcher->now() - before, 10ms) << "the block gave up at its deadline";
  Task<int> unfinished = std::get<1>(std::move(result));
  EXPECT_FALSE(unfinished.is_ready());

  std::optional<int> output;
  Task<void> awaiting = executors.foreground.spawn([&, unfinished = std::move(unfinished)]() mutable -> Task<void> {
    output = co_await std::move(unfinished);
  });
  // The 50 ms timer started in the block, which used up 10 ms: 10 + 39 = 49 is still too early,
  // and 1 ms more makes it due.
  executors.dispatcher->advance_clock(39ms);
  EXPECT_FALSE(output);
  executors.dispatcher->advance_clock(1ms);
  EXPECT_EQ(output, 9);
}

TEST(Executor, BlockWithAZeroTimeoutOnAPendingTaskGivesUpAfterOnePoll) {
  TestExecutors executors;
  auto [sender, receiver] = channel<int>();
  int polls = 0;
  auto pending = [&, receiver = std::move(receiver)]() mutable -> Task<int> {
    ++polls;
    std::optional<int> value = co_await receiver.recv();
    co_return *value;
  };
  BlockResult<int> result = executors.foreground.block_with_timeout(0ms, pending());
  ASSERT_EQ(result.index(), 1u);
  // Even a zero timeout lets the task start once and run up to its first wait.
  EXPECT_EQ(polls, 1);
  sender.send(5);
  // The task handed back is still waiting on the channel, so a value sent after the time-out
  // completes it.
  EXPECT_EQ(test::finish(executors.foreground, std::get<1>(std::move(result))), 5);
}

TEST(Executor, ARunnableScheduledAfterItsBridgeIsGoneIsDroppedAndItsTaskCancelled) {
  TestExecutors executors;
  auto [sender, receiver] = channel<int>();
  std::atomic<int> live = 0;
  bool resumed = false;
  // A second foreground executor on the same dispatcher, in an optional so that it can be
  // destroyed while executors.foreground stays usable.
  std::optional<ForegroundExecutor> foreground(executors.dispatcher);
  Task<void> task = foreground->spawn([&, receiver = std::move(receiver)]() mutable -> Task<void> {
    // Lives in the coroutine frame, so `live` shows whether the frame still exists.
    Tracked local(live);
    co_await receiver.recv();
    resumed = true;
  });
  // Brings the task to its wait on the channel; the executor must go while the task is suspended
  // there.
  executors.dispatcher->run_until_parked();
  ASSERT_EQ(live, 1);
  foreground.reset();
  const std::size_t dispatched = executors.dispatcher->dispatch_count();
  // The send wakes the task, whose runnable now has nowhere to go. It is dropped within this call,
  // which is why the checks follow without running the dispatcher.
  sender.send(1);
  EXPECT_EQ(executors.dispatcher->dispatch_count(), dispatched) << "the runnable never reached the dispatcher";
  EXPECT_EQ(live, 0) << "dropping the runnable destroyed the frame";
  EXPECT_FALSE(resumed);
  EXPECT_TRUE(task.is_ready()) << "the handle sees the task finished";
  testing::RecordingPanicHook hook;
  // Awaited through executors.foreground, since the executor that spawned the task is gone.
  EXPECT_THROW(test::finish(executors.foreground, std::move(task)), base::Panic) << "with no output to await";
}

TEST(Executor, BackgroundTasksOfOnePriorityRunInSpawnOrder) {
  TestExecutors executors;
  std::vector<int> order;
  std::vector<Task<void>> tasks;
  for (int i = 0; i < 5; ++i) {
    tasks.push_back(executors.background.spawn([&order, i]() -> Task<void> {
      order.push_back(i);
      co_return;
    }));
  }
  executors.dispatcher->run_until_parked();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Executor, ASeededShuffleReordersBackgroundWorkTheSameWayEachTime) {
  // Each run builds new executors, so the shuffle starts again from its seed and no state carries
  // over.
  auto run = [](std::uint64_t seed) {
    TestExecutors executors(testing::TestDispatcherOptions{.shuffle_seed = seed, .worker_threads = 0});
    std::vector<int> order;
    std::vector<Task<void>> tasks;
    for (int i = 0; i < 8; ++i) {
      tasks.push_back(executors.background.spawn([&order, i]() -> Task<void> {
        order.push_back(i);
        co_return;
      }));
    }
    executors.dispatcher->run_until_parked();
    return order;
  };
  const std::vector<int> first = run(1);
  EXPECT_EQ(first, run(1));
  // Pins no particular order, only that seed 1 does not give the spawn order; the size check then
  // shows that no task was lost.
  EXPECT_NE(first, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(first.size(), 8u);
}

TEST(Executor, RealtimeTasksRunOnAThreadOfTheirOwn) {
  TestExecutors executors;
  // Carries the answer across threads. The test never runs the dispatcher and simply blocks in
  // get(), so the task has to run without the test thread's help.
  std::promise<bool> on_main;
  std::future<bool> seen = on_main.get_future();
  executors.background
      .spawn_with_priority(Priority::Realtime,
                           [&]() -> Task<void> {
                             // The thread check is evaluated before set_value is entered, so the
                             // task's last use of `executors` comes before get() can return.
                             on_main.set_value(executors.dispatcher->is_main_thread());
                             co_return;
                           })
      .detach();
  EXPECT_FALSE(seen.get());
}

}  // namespace
}  // namespace fendrel

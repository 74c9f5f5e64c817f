// Tasks: lazy and inline, spawned and cancelled by their handles, detached,
// ready, panicking, and bound to their thread when foreground.
#include "fendrel/executor/task.h"

#include <atomic>
#include <optional>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/panic.h"
#include "fendrel/executor/channel.h"
#include "fendrel/executor/executor.h"
#include "fendrel/testing/expect_fatal.h"
#include "support/executors.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using test::TestExecutors;
using test::Tracked;

Task<int> add(int a, int b) { co_return a + b; }

// Awaits two lazy tasks in turn from inside a third: add_twice(1, 2) gets 3, then 3 + 2 = 5.
Task<int> add_twice(int a, int b) {
  int first = co_await add(a, b);
  int second = co_await add(first, b);
  co_return second;
}

// The message is taken by value because the body starts only when the task is awaited or run, when
// a temporary built from a literal at the call would already be gone.
Task<int> fail(std::string message) {
  base::panic(std::move(message));
  // Never reached, but it makes the function a coroutine. Without it the panic would leave the
  // call to fail() itself, not the await.
  co_return 0;
}

// Builds the file:line:column text that ends the fatal messages about foreground tasks on a wrong
// thread.
std::string location_text(const std::source_location& here) {
  return fmt::format("{}:{}:{}", here.file_name(), here.line(), here.column());
}

TEST(Task, LazyTasksRunInlineWhereTheyAreAwaited) {
  TestExecutors executors;
  const std::size_t dispatched = executors.dispatcher->dispatch_count();
  Task<int> task = executors.foreground.spawn([]() -> Task<int> {
    int value = co_await add_twice(1, 2);
    co_return value * 10;
  });
  executors.dispatcher->run_until_parked();
  // Three more coroutines ran inside the spawned one: add_twice and its two adds. Had any been
  // dispatched, the count would have grown by more than one.
  EXPECT_EQ(executors.dispatcher->dispatch_count(), dispatched + 1) << "one runnable: the spawn; inner awaits inline";
  ASSERT_TRUE(task.is_ready());
  // (1 + 2 + 2) * 10 = 50.
  EXPECT_EQ(test::finish(executors.foreground, std::move(task)), 50);
}

TEST(Task, ReadyTasksAreCompleteAtOnce) {
  TestExecutors executors;
  Task<std::string> ready = Task<std::string>::ready("done");
  EXPECT_TRUE(ready.is_ready());
  EXPECT_FALSE(ready.is_spawned());
  // The lambda is mutable so that the captured task can be moved out; awaiting consumes the
  // handle.
  Task<std::string> awaited = executors.foreground.spawn(
      [ready = std::move(ready)]() mutable -> Task<std::string> { co_return co_await std::move(ready) + "!"; });
  EXPECT_EQ(test::finish(executors.foreground, std::move(awaited)), "done!");
  EXPECT_TRUE(Task<void>::ready().is_ready());
}

TEST(Task, AHandleDroppedBeforeItsFirstRunIsNeverResumed) {
  TestExecutors executors;
  std::atomic<int> live = 0;
  bool resumed = false;
  {
    // The Tracked object sits in the callable and not in the coroutine's frame, so live follows
    // the callable, which exists before any first run.
    Task<void> task = executors.background.spawn([&, tracked = Tracked(live)]() -> Task<void> {
      resumed = true;
      co_return;
    });
    EXPECT_EQ(live, 1) << "the callable lives in the task";
  }
  EXPECT_EQ(live, 1) << "the frame is destroyed on its executor, not by the dropping thread";
  executors.dispatcher->run_until_parked();
  EXPECT_FALSE(resumed);
  EXPECT_EQ(live, 0) << "frame and callable are gone";
}

TEST(Task, AHandleDroppedWhileTheTaskWaitsDestroysItsFrameOnItsExecutor) {
  TestExecutors executors;
  auto [sender, receiver] = channel<int>();
  std::atomic<int> live = 0;
  int steps = 0;
  // Held in an optional so that the handle can be dropped at a chosen moment, between two runs of
  // the dispatcher.
  std::optional<Task<void>> task = executors.foreground.spawn(
      [&, receiver = std::move(receiver)]() mutable -> Task<void> {
        // A local of the coroutine, so live is 1 exactly while a started frame exists.
        Tracked local(live);
        ++steps;
        co_await receiver.recv();
        ++steps;
      });
  // Takes the task as far as its recv(), where it stays suspended because nothing has been sent.
  executors.dispatcher->run_until_parked();
  ASSERT_EQ(steps, 1);
  ASSERT_EQ(live, 1);
  task.reset();
  EXPECT_EQ(live, 1);
  executors.dispatcher->run_until_parked();
  EXPECT_EQ(live, 0) << "the waiting frame was destroyed";
  EXPECT_FALSE(sender.send(7)) << "the receiver went with the callable";
  // Gives a wrongly kept wakeup from the late send the chance to run before steps is checked
  // again.
  executors.dispatcher->run_until_parked();
  EXPECT_EQ(steps, 1) << "never resumed";
}

TEST(Task, ADetachedTaskRunsToItsEnd) {
  TestExecutors executors;
  std::atomic<int> live = 0;
  bool finished = false;
  // The handle is a temporary: without detach() it would be dropped at the end of this statement
  // and the task cancelled.
  executors.foreground
      .spawn([&, tracked = Tracked(live)]() -> Task<void> {
        co_await executors.background.timer(10ms);
        finished = true;
      })
      .detach();
  // One millisecond short of the 10 ms timer; the next advance reaches it exactly, 9 + 1 = 10.
  executors.dispatcher->advance_clock(9ms);
  EXPECT_FALSE(finished);
  executors.dispatcher->advance_clock(1ms);
  EXPECT_TRUE(finished);
  EXPECT_EQ(live, 0);
}

TEST(Task, CapturesOutliveTheCoroutineAcrossSuspensions) {
  TestExecutors executors;
  // The coroutine reads text and executors through the lambda object, not from copies in its
  // frame. The lambda passed here is a temporary, so the task has to keep the callable alive until
  // the coroutine ends, or the read after the timer would touch freed memory.
  Task<std::string> task = executors.background.spawn(
      [text = std::string(100, 'x'), &executors]() -> Task<std::string> {
        co_await executors.background.timer(1ms);
        co_return text.substr(0, 3);
      });
  EXPECT_EQ(test::finish(executors.foreground, std::move(task)), "xxx");
}

TEST(Task, APanicInsideATaskIsRethrownToItsAwaiter) {
  TestExecutors executors;
  // Installed once around both cases, so its messages add up over the loop: one panic each, two in
  // all. Rethrowing to the awaiter must not report a panic again.
  testing::RecordingPanicHook hook;
  struct Case {
    bool spawned;
    const char* why;
  };
  for (const Case& c : {Case{false, "awaited inline"}, Case{true, "spawned on the background"}}) {
    SCOPED_TRACE(c.why);
    Task<std::string> outer = executors.foreground.spawn([&]() -> Task<std::string> {
      try {
        if (c.spawned)
          co_await executors.background.spawn([] { return fail("worker broke"); });
        else
          co_await fail("worker broke");
      } catch (const base::Panic& panic) {
        co_return panic.message();
      }
      co_return "no panic";
    });
    EXPECT_EQ(test::finish(executors.foreground, std::move(outer)), "worker broke");
  }
  EXPECT_EQ(hook.messages().size(), 2u) << "each panic was reported where it happened";
}

TEST(Task, RunnablesCarryTheSpawnLocationAndInstant) {
  // This dispatcher keeps the runnables it is given in main instead of running them, so the test
  // can inspect one and run it by hand.
  auto dispatcher = std::make_shared<test::CollectingDispatcher>();
  ForegroundExecutor foreground(dispatcher);
  const std::source_location here = std::source_location::current();
  // The location is passed explicitly so that both sides of the comparison below name the same
  // line and column.
  Task<int> task = foreground.spawn([] { return add(1, 1); }, here);
  ASSERT_EQ(dispatcher->main.size(), 1u);
  const RunnableMetadata& metadata = dispatcher->main[0].metadata();
  EXPECT_STREQ(metadata.location.file, here.file_name());
  EXPECT_EQ(metadata.location.line, here.line());
  EXPECT_EQ(metadata.location.column, here.column());
  EXPECT_LE(metadata.spawned_at, dispatcher->now());
  dispatcher->main[0].run();
  EXPECT_TRUE(task.is_ready());
}

TEST(Task, AForegroundTaskRunOnAnotherThreadIsFatal) {
  auto dispatcher = std::make_shared<test::CollectingDispatcher>();
  ForegroundExecutor foreground(dispatcher);
  const std::source_location here = std::source_location::current();
  bool resumed = false;
  Task<void> task = foreground.spawn(
      [&]() -> Task<void> {
        resumed = true;
        co_return;
      },
      here);
  ASSERT_EQ(dispatcher->main.size(), 1u);
  Runnable& runnable = dispatcher->main[0];
  // The thread is joined at once, so the runnable and resumed are never touched by two threads at
  // the same time.
  std::thread([&] {
    EXPECT_FATAL(runnable.run(),
                 "local task polled by a thread that didn't spawn it. Task spawned at " + location_text(here));
  }).join();
  EXPECT_FALSE(resumed);
  // The thread check has to come before the run uses up the runnable; otherwise the owning thread
  // would have nothing left to run.
  ASSERT_TRUE(runnable) << "the runnable is left for its own thread";

  task = Task<void>();  // cancelled: the next run drops the frame
  // With the task cancelled, a run no longer resumes the coroutine but destroys its frame. That is
  // bound to the spawning thread too, hence "dropped" in the message where the first attempt said
  // "polled".
  std::thread([&] {
    EXPECT_FATAL(runnable.run(),
                 "local task dropped by a thread that didn't spawn it. Task spawned at " + location_text(here));
  }).join();
  // Back on the spawning thread the same runnable is accepted: it drops the frame without entering
  // the body, so resumed stays false.
  runnable.run();
  EXPECT_FALSE(resumed);
}

// A spawn offers the room at the end of its task's block to the frames its
// callable makes; the room is sized from the previous spawn of that callable.
// Here the first frame that fits is not the task's own coroutine but a lazy
// task kept elsewhere: it must outlive the task's record, and both must be
// freed once (the sanitizer builds check both).
TEST(Task, AFrameMadeBesideTheTaskCanOutliveIt) {
  TestExecutors executors;
  std::vector<Task<int>> kept;
  std::vector<Task<int>> spawned;
  // The first spawn has no earlier one to size its room from; the later rounds do.
  for (int round = 0; round < 3; ++round) {
    spawned.push_back(executors.foreground.spawn([&kept, round] {
      // Made before the returned task, so this frame is the first to be offered the room.
      kept.push_back(add(round, 1));
      return add(round, 10);
    }));
  }
  executors.dispatcher->run_until_parked();
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(test::finish(executors.foreground, std::move(spawned[static_cast<std::size_t>(round)])), round + 10);
  // The spawned tasks and their handles go first, while the lazy tasks in kept have not yet run.
  // Awaiting those below then uses frames whose neighbouring records are finished with.
  spawned.clear();
  executors.dispatcher->run_until_parked();
  Task<int> sum = executors.foreground.spawn([kept = std::move(kept)]() mutable -> Task<int> {
    int total = 0;
    for (Task<int>& task : kept)
      total += co_await std::move(task);
    co_return total;
  });
  // The kept tasks give round + 1 each: 1 + 2 + 3 = 6.
  EXPECT_EQ(test::finish(executors.foreground, std::move(sum)), 0 + 1 + 1 + 1 + 2 + 1);
}

// A task's coroutine lives in its record's block when an earlier spawn of the
// same callable has sized the room; many spawns of one callable, each
// finishing or cancelled, free every block once.
TEST(Task, RepeatedSpawnsOfOneCallableFinishAndCancel) {
  TestExecutors executors;
  std::atomic<int> live = 0;
  int completed = 0;
  for (int round = 0; round < 20; ++round) {
    // round is captured by value because a detached task may run after the loop has moved on;
    // completed and live are references and outlive the final drain.
    Task<int> task = executors.foreground.spawn([&completed, tracked = Tracked(live), round]() -> Task<int> {
      ++completed;
      co_return round * 2;
    });
    if (round % 3 == 0)
      continue;  // dropped before its first run: cancelled
    if (round % 3 == 1) {
      task.detach();
      continue;
    }
    EXPECT_EQ(test::finish(executors.foreground, std::move(task)), round * 2);
  }
  // Rounds 18 (cancelled) and 19 (detached) come after the last finish(), so this run is what
  // settles them.
  executors.dispatcher->run_until_parked();
  // Of rounds 0 to 19, seven are cancelled (0, 3, ... 18), seven detached (1, 4, ... 19) and six
  // finished (2, 5, ... 17): 7 + 6 = 13 bodies run.
  EXPECT_EQ(completed, 13);
  EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace fendrel

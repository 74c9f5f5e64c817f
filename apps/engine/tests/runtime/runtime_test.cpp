// The runtime itself: workers, block_on, the blocking pool and shutdown.
#include "engine/runtime/runtime.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "engine/runtime/channel.h"
#include "engine/runtime/select.h"
#include "engine/runtime/time.h"
#include "runtime/runtime_fixture.h"

namespace engine::runtime {

namespace {

using namespace std::chrono_literals;
using test::hang_guard;
namespace asio = boost::asio;

asio::awaitable<int> answer() { co_return 42; }

// The co_return after the panic is what makes this function a coroutine. The panic is thus raised
// when the task runs and not when explode() is called.
asio::awaitable<void> explode() {
  panic("the task hit a broken invariant");
  co_return;
}

// Parks until its channel yields; keeps `watch` alive while parked.
asio::awaitable<void> park_on(Receiver<int> receiver, std::shared_ptr<int> watch) {
  std::optional<int> value = co_await receiver.recv();
  (void)value;
  (void)watch;
}

// Waits on three things at once that do not happen in these tests: a receive, a nested coroutine
// and a long sleep. Shutdown therefore has to destroy a select together with the coroutine it
// races.
asio::awaitable<void> forever_in_select(Receiver<int> receiver, std::shared_ptr<int> watch,
                                        std::atomic<bool>* started) {
  // The pointer is passed as a parameter, so the nested frame holds a reference of its own. The
  // watched integer is freed only if both this frame and the outer one are destroyed.
  auto never = [](std::shared_ptr<int> inner) -> asio::awaitable<int> {
    co_await sleep(24h);
    co_return *inner;
  };
  *started = true;
  // The two sleeps, 24 and 48 hours, set two alarms; a test on the manual clock can wait for that
  // number to know that the select is parked.
  auto picked = co_await select(receiver.recv(), never(watch), sleep(48h));
  (void)picked;
}

// Spawns a task that itself spawns one before it first waits.
asio::awaitable<int> spawn_nested() {
  // The inner task gives 42 and this one adds 1, so 43 proves that both ran. A failed join gives
  // -1 instead.
  auto outer = []() -> asio::awaitable<int> {
    JoinHandle<int> inner = spawn(answer());
    Join<int> joined = inner.join();
    JoinResult<int> value = co_await std::move(joined);
    co_return value ? *value + 1 : -1;
  };
  JoinHandle<int> started = spawn(outer());
  Join<int> joined = started.join();
  JoinResult<int> value = co_await std::move(joined);
  co_return value ? *value : -1;
}

}  // namespace

TEST(RuntimeSpawn, ATaskStartedFromAWorkerMaySpawnAtOnce) {
  Runtime runtime;
  JoinResult<int> ended = test::run_guarded(runtime, spawn_nested());
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, 43);
}

TEST(RuntimeBlockOn, ReturnsTheTaskValue) {
  Runtime runtime;
  EXPECT_EQ(runtime.block_on(answer()), 42);
  EXPECT_EQ(runtime.worker_count(), 2u) << "the engine runs exactly two workers";
}

TEST(RuntimeBlockOn, ThrowsATaskPanicAgainOnTheCallingThread) {
  // Declared before the runtime and so destroyed after it; the hook stays in place until the
  // workers are gone.
  test::RecordedPanics panics;
  Runtime runtime;
  try {
    runtime.block_on(explode());
    FAIL() << "block_on returned";
  } catch (const Panic& panic) {
    // The exception's text has a prefix, while the hook below gets the bare message.
    EXPECT_EQ(panic.message(), "task panicked: the task hit a broken invariant");
  }
  EXPECT_EQ(panics.messages(), std::vector<std::string>{"the task hit a broken invariant"})
      << "reported once, where it happened";
}

TEST(RuntimeWorkers, WorkersBearTheNameTheyAreGivenWhole) {
  RuntimeOptions options;
  options.worker_threads = 1;
  // The name has 23 characters, so it comes back complete just if the runtime keeps it apart from
  // the kernel's thread name.
  options.worker_name = "tavrolith-engine-client";
  Runtime runtime(std::move(options));
  auto name = []() -> asio::awaitable<std::string> { co_return thread_name(); };
  EXPECT_EQ(runtime.block_on(name()), "tavrolith-engine-client") << "longer than the kernel's 15 bytes";
}

// A task spawned from a worker may start inside spawn() itself; when its
// first step spawns again, that spawn must not wait for the first.
asio::awaitable<int> spawn_nested(int depth) {
  if (depth == 0)
    co_return 0;
  // Each level spawns the next and adds 1 to its result, so a depth of 5 gives 5 when every level
  // ends well. A failed join gives -1, which the levels above go on adding to, so the total falls
  // short.
  JoinHandle<int> inner = spawn(spawn_nested(depth - 1));
  JoinResult<int> joined = co_await inner.join();
  co_return joined ? *joined + 1 : -1;
}

TEST(RuntimeWorkers, ATaskWhoseFirstStepSpawnsRunsToItsEnd) {
  Runtime runtime;
  JoinHandle<int> handle = runtime.spawn(spawn_nested(5));
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard)) << "nested spawns wait for each other";
  EXPECT_EQ(handle.join_blocking(), 5);
}

TEST(RuntimeWorkers, TwoTasksRunSideBySideOnWorkerThreads) {
  Runtime runtime;
  std::atomic<int> arrived = 0;
  // Starts true and is set to false by a task that finds itself in the wrong place, so one bad
  // task is enough to fail the check at the end.
  std::atomic<bool> saw_runtime = true;
  auto meet = [&]() -> asio::awaitable<std::thread::id> {
    if (Runtime::current() != &runtime || !Runtime::on_worker_thread())
      saw_runtime = false;
    // Counted before the wait below, so that each task can see the other arrive. Counting
    // afterwards would leave both waiting until the guard runs out.
    ++arrived;
    // Blocks this worker on purpose: only a second worker lets the other task
    // arrive.
    test::eventually([&] { return arrived.load() >= 2; });
    co_return std::this_thread::get_id();
  };
  auto first = runtime.spawn(meet());
  auto second = runtime.spawn(meet());
  ASSERT_TRUE(first.wait_blocking_for(hang_guard));
  ASSERT_TRUE(second.wait_blocking_for(hang_guard));
  auto first_thread = first.join_blocking();
  auto second_thread = second.join_blocking();
  ASSERT_TRUE(first_thread && second_thread);
  // Each task held its worker until the other had arrived, so they cannot have shared a thread.
  EXPECT_NE(*first_thread, *second_thread);
  EXPECT_NE(*first_thread, std::this_thread::get_id());
  EXPECT_EQ(arrived, 2);
  EXPECT_TRUE(saw_runtime);
  EXPECT_EQ(Runtime::current(), nullptr) << "the main thread is not a runtime thread";
}

TEST(RuntimeBlocking, AJobGivesItsValueToTheTaskThatAwaitsIt) {
  Runtime runtime;
  auto task = [&]() -> asio::awaitable<std::string> {
    auto job = runtime.spawn_blocking([&] {
      // A pool thread belongs to the runtime, so current() finds it there, but it is not a worker.
      // Both conditions are needed to tell the pool from a worker and from an outside thread.
      bool on_pool = Runtime::current() == &runtime && !Runtime::on_worker_thread();
      return std::string(on_pool ? "blocking thread" : "wrong thread");
    });
    // Awaiting the job suspends the task and leaves its worker free, where join_blocking() would
    // be refused.
    JoinResult<std::string> result = co_await job.join();
    co_return result.value_or("failed");
  };
  EXPECT_EQ(runtime.block_on(task()), "blocking thread");
}

TEST(RuntimeBlocking, AJobThatThrowsEndsAsAPanicAndThePoolGoesOn) {
  test::RecordedPanics panics;
  Runtime runtime;
  // The return type is spelled out because a body that just throws would be deduced as void, and
  // the job has to give a JoinResult<int>.
  auto failing = runtime.spawn_blocking([]() -> int { throw std::runtime_error("disk on fire"); });
  JoinResult<int> failed = failing.join_blocking();
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().panicked());
  EXPECT_EQ(failed.error().message, "task panicked: disk on fire");
  EXPECT_EQ(panics.messages(), std::vector<std::string>{"disk on fire"});

  // A second job shows that the exception did not take the pool down with it.
  auto next = runtime.spawn_blocking([] { return 7; });
  EXPECT_EQ(next.join_blocking().value_or(0), 7);
}

TEST(RuntimeBlocking, BlockingCallsOnAWorkerAreRefused) {
  test::RecordedPanics panics;
  Runtime runtime;
  auto task = [&]() -> asio::awaitable<void> {
    // The job is trivial on purpose: the refusal depends on the calling thread and not on how long
    // the wait would be.
    auto job = runtime.spawn_blocking([] {});
    (void)job.join_blocking();
    co_return;
  };
  // run_guarded gives the panic back as a result, where block_on would throw it again on this
  // thread.
  JoinResult<void> result = test::run_guarded(runtime, task());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().panicked());
  EXPECT_EQ(panics.messages(), std::vector<std::string>{"join_blocking would block a runtime worker thread"});
}

TEST(RuntimeShutdown, WaitsForABlockingJobThatIsRunning) {
  auto runtime = std::make_unique<Runtime>();
  std::atomic<bool> started = false;
  std::atomic<bool> finished = false;
  // The job needs the runtime's address while the unique_ptr keeps ownership. The pointer stays
  // valid because the runtime is reset after the job has ended.
  Runtime* raw = runtime.get();
  auto job = runtime->spawn_blocking([&] {
    started = true;
    // Ends only after shutdown has begun, and takes a little while about it,
    // so a shutdown that does not wait returns before this.
    test::eventually([&] { return raw->is_shut_down(); });
    for (int spin = 0; spin < 2000; ++spin)
      std::this_thread::yield();
    finished = true;
    return 5;
  });
  // Shutdown drops jobs that have not started, so the test must know that this one is running
  // first.
  ASSERT_TRUE(test::eventually([&] { return started.load(); }));
  runtime->shutdown();
  EXPECT_TRUE(finished) << "shutdown returned while the job was still running";
  // The handle still gives the job's value after the shutdown.
  EXPECT_EQ(job.join_blocking().value_or(0), 5);
  runtime.reset();
}

TEST(RuntimeShutdown, DropsBlockingJobsThatHaveNotStarted) {
  // With a single pool thread, the second job has to queue behind the first for as long as the
  // first runs.
  Runtime runtime(RuntimeOptions{.max_blocking_threads = 1});
  std::atomic<bool> first_started = false;
  std::atomic<bool> release = false;
  std::atomic<bool> second_ran = false;
  auto first = runtime.spawn_blocking([&] {
    first_started = true;
    test::eventually([&] { return release.load(); });
    return 1;
  });
  auto second = runtime.spawn_blocking([&] {
    second_ran = true;
    return 2;
  });
  ASSERT_TRUE(test::eventually([&] { return first_started.load(); }));
  // shutdown() waits for the first job, which waits for release. Called on this thread it would
  // keep release from being set, so it gets a thread of its own.
  std::thread stopper([&] { runtime.shutdown(); });
  // The release has to come after shutdown has begun; otherwise the first job could end early and
  // let the second one start.
  ASSERT_TRUE(test::eventually([&] { return runtime.is_shut_down(); }));
  release = true;
  stopper.join();
  EXPECT_EQ(first.join_blocking().value_or(0), 1);
  JoinResult<int> dropped = second.join_blocking();
  ASSERT_FALSE(dropped);
  EXPECT_TRUE(dropped.error().aborted());
  EXPECT_FALSE(second_ran);
}

TEST(RuntimeShutdown, DropsParkedTasksAndReleasesWhatTheyHeld) {
  // The manual clock is not advanced here, so the long sleeps cannot end by themselves and
  // shutdown alone ends the tasks.
  test::ManualRuntime fixture;
  auto [first_sender, first_receiver] = bounded<int>(1);
  auto [second_sender, second_receiver] = unbounded<int>();
  auto first_watch = std::make_shared<int>(1);
  auto second_watch = std::make_shared<int>(2);
  // The strong pointers are moved into the tasks below, so these weak ones expire exactly when the
  // frames that hold them are destroyed.
  std::weak_ptr<int> first_weak = first_watch;
  std::weak_ptr<int> second_weak = second_watch;

  auto parked = fixture.runtime.spawn(park_on(std::move(first_receiver), std::move(first_watch)));
  std::atomic<bool> started = false;
  auto selecting =
      fixture.runtime.spawn(forever_in_select(std::move(second_receiver), std::move(second_watch), &started));
  // The two alarms are the sleeps of 24 and 48 hours. The first task sets none, and whether it has
  // parked yet makes no difference to the checks.
  ASSERT_TRUE(fixture.clock->wait_for_alarms(2)) << "the select and its raced coroutine are asleep";
  fixture.runtime.shutdown();

  JoinResult<void> parked_end = parked.join_blocking();
  JoinResult<void> selecting_end = selecting.join_blocking();
  ASSERT_FALSE(parked_end);
  EXPECT_TRUE(parked_end.error().aborted());
  ASSERT_FALSE(selecting_end);
  EXPECT_TRUE(selecting_end.error().aborted());
  EXPECT_TRUE(first_weak.expired()) << "the parked task's frame was destroyed";
  EXPECT_TRUE(second_weak.expired()) << "the raced coroutine's frame was destroyed";
  EXPECT_TRUE(first_sender.is_closed()) << "the dropped receiver closed its channel";
  EXPECT_TRUE(second_sender.is_closed());
  // The alarms belonged to the destroyed frames, so none may remain on the clock, which outlives
  // the shutdown.
  EXPECT_EQ(fixture.clock->pending_alarms(), 0u);
}

TEST(RuntimeShutdown, DropsTasksParkedOnRealTimersAndInSelects) {
  // The same on the steady clock, whose alarms are timers of the io_context
  // that shutdown destroys.
  auto runtime = std::make_unique<Runtime>();
  auto [sender, receiver] = unbounded<int>();
  auto watch = std::make_shared<int>(3);
  std::weak_ptr<int> weak = watch;
  std::atomic<bool> parked = false;
  auto sleeper = [&]() -> asio::awaitable<void> {
    parked = true;
    co_await sleep(24h);
  };
  auto sleeping = runtime->spawn(sleeper());
  std::atomic<bool> started = false;
  auto selecting = runtime->spawn(forever_in_select(std::move(receiver), std::move(watch), &started));
  // The flags are set just before the tasks wait, so they show that both have begun to run.
  ASSERT_TRUE(test::eventually([&] { return parked.load() && started.load(); }));
  // Destroys the runtime without calling shutdown() first; the destructor has to end parked tasks
  // in the same way.
  runtime.reset();
  // The handles outlive the runtime and still report how their tasks ended.
  EXPECT_TRUE(sleeping.join_blocking().error().aborted());
  EXPECT_TRUE(selecting.join_blocking().error().aborted());
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(sender.is_closed());
  // Aborts through a handle whose task has ended and whose runtime is gone.
  sleeping.abort();
}

TEST(RuntimeShutdown, ASpawnAfterShutdownIsDroppedAtOnce) {
  Runtime runtime;
  runtime.shutdown();
  // The second call covers repeated shutdown, which has to return and leave the runtime as it was.
  runtime.shutdown();
  auto late = runtime.spawn(answer());
  // Finished by the time spawn() returns, since no worker is left to run or drop the task later.
  EXPECT_TRUE(late.is_finished());
  JoinResult<int> result = late.join_blocking();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().aborted());
  auto job = runtime.spawn_blocking([] { return 1; });
  EXPECT_TRUE(job.join_blocking().error().aborted());
}

TEST(RuntimeCreate, BuildsARuntimeWithTheRequestedWorkers) {
  // The runtime comes inside a Result, so a failure to build one can be returned as an error; the
  // first dereference below opens the Result and the arrow goes through the unique_ptr.
  Result<std::unique_ptr<Runtime>> created = Runtime::create(RuntimeOptions{.worker_threads = 1});
  ASSERT_TRUE(created);
  EXPECT_EQ((*created)->worker_count(), 1u);
  EXPECT_EQ((*created)->block_on(answer()), 42);
}

}  // namespace engine::runtime

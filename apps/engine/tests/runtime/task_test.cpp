// Spawned tasks and their handles: joining, aborting, detaching, panics.
#include "engine/runtime/task.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "engine/runtime/channel.h"
#include "engine/runtime/runtime.h"
#include "runtime/runtime_fixture.h"

namespace engine::runtime {

namespace {

using test::hang_guard;
namespace asio = boost::asio;

asio::awaitable<int> twice(int value) { co_return value * 2; }

// Taking the receiver by value ties it to the task: however the task ends, the receiver goes with
// the frame and the sender sees a closed channel.
asio::awaitable<std::optional<int>> receive_one(Receiver<int> receiver) {
  std::optional<int> value = co_await receiver.recv();
  co_return value;
}

}  // namespace

TEST(RuntimeTask, JoiningFromAnotherTaskYieldsTheValue) {
  Runtime runtime;
  auto parent = [&]() -> asio::awaitable<int> {
    JoinHandle<int> child = spawn(twice(21));
    JoinResult<int> result = co_await child.join();
    // Joining does not empty the handle's state: it still reports the task as ended afterwards.
    EXPECT_TRUE(child.is_finished());
    co_return result.value_or(-1);
  };
  EXPECT_EQ(runtime.block_on(parent()), 42);
}

TEST(RuntimeTask, AbortCancelsATaskParkedOnAChannelAndReleasesTheChannel) {
  Runtime runtime;
  // `sender` stays alive throughout, so the task cannot end because of a closed channel and the
  // abort is the only way out.
  auto [sender, receiver] = bounded<int>(4);
  JoinHandle<std::optional<int>> handle = runtime.spawn(receive_one(std::move(receiver)));
  EXPECT_FALSE(handle.is_finished()) << "nothing was sent, so the task cannot have ended";
  handle.abort();
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard));
  JoinResult<std::optional<int>> result = handle.join_blocking();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().aborted());
  EXPECT_EQ(result.error().message, "task was cancelled");
  EXPECT_TRUE(sender.is_closed()) << "the aborted task's receiver was dropped";
  // The channel has room for four values and holds none, so the refusal can only come from the
  // missing receiver, not from a full queue.
  SendResult<int> refused = sender.try_send(5);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().reason, SendFailure::Closed);
  // A refused send hands the value back inside the error, so the caller does not lose it.
  EXPECT_EQ(refused.error().value, 5);
}

TEST(RuntimeTask, AbortTakesEffectAtTheNextSuspensionPoint) {
  Runtime runtime;
  auto [sender, receiver] = unbounded<int>();
  // These flags are atomic because the test thread and the worker running the task both use them.
  std::atomic<bool> started = false;
  std::atomic<bool> release = false;
  std::atomic<bool> went_on = false;
  auto task = [&, receiver = std::move(receiver)]() mutable -> asio::awaitable<void> {
    started = true;
    // Busy without suspending: the abort cannot interrupt this.
    test::eventually([&] { return release.load(); });
    // The abort is already pending when the task gets here. Although the value 1 could be taken at
    // once, the await ends in cancellation and the line that sets `went_on` is not reached.
    std::optional<int> value = co_await receiver.recv();
    (void)value;
    went_on = true;
  };
  ASSERT_TRUE(sender.send(1)) << "a value is ready, yet the abort must win at the await";
  JoinHandle<void> handle = runtime.spawn(task());
  ASSERT_TRUE(test::eventually([&] { return started.load(); }));
  handle.abort();
  // This must follow abort(). Released earlier, the task could reach the receive before the abort,
  // take the value and end normally.
  release = true;
  JoinResult<void> result = handle.join_blocking();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().aborted());
  EXPECT_FALSE(went_on);
}

TEST(RuntimeTask, AbortStopsABusyLoopThatYields) {
  Runtime runtime;
  std::atomic<int> rounds = 0;
  auto spinner = [&]() -> asio::awaitable<void> {
    for (;;) {
      ++rounds;
      // This is the loop's only suspension point, and so the only place where an abort can take
      // hold. Without it the loop would keep its worker for ever.
      co_await yield_now();
    }
  };
  JoinHandle<void> handle = runtime.spawn(spinner());
  // Waiting for more than ten rounds makes sure that the abort meets a loop in progress, not a
  // task that has yet to start.
  ASSERT_TRUE(test::eventually([&] { return rounds.load() > 10; }));
  handle.abort();
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard));
  // error() can be read without a check because the endless loop has no way of producing a value.
  EXPECT_TRUE(handle.join_blocking().error().aborted());
}

TEST(RuntimeTask, DroppingOrDetachingTheHandleLeavesTheTaskRunning) {
  Runtime runtime;
  auto [output, output_receiver] = unbounded<int>();
  // Each relay owns its input receiver and its own copy of the output sender, so the end of a
  // relay also gives up one sender of the output channel.
  auto relay = [](Receiver<int> from, UnboundedSender<int> to) -> asio::awaitable<void> {
    std::optional<int> value = co_await from.recv();
    if (value)
      (void)to.send(*value + 1);
  };
  auto [first_input, first_receiver] = unbounded<int>();
  auto [second_input, second_receiver] = unbounded<int>();
  {
    // Nothing has been sent yet, so the task is unfinished when the scope ends and destroys its
    // handle.
    JoinHandle<void> dropped = runtime.spawn(relay(std::move(first_receiver), output));
  }
  JoinHandle<void> detached = runtime.spawn(relay(std::move(second_receiver), output));
  detached.detach();
  EXPECT_FALSE(detached.valid());
  EXPECT_TRUE(detached.is_finished()) << "an empty handle counts as ended";
  // The test gives up its own sender, leaving only the copies in the two tasks. Otherwise the
  // output channel would never close and the receive loop below would block for ever.
  output.reset();

  ASSERT_TRUE(first_input.send(10));
  ASSERT_TRUE(second_input.send(20));
  std::vector<int> seen;
  for (std::optional<int> value = output_receiver.recv_blocking(); value; value = output_receiver.recv_blocking())
    seen.push_back(*value);
  // The two relays may run in either order, so the values are sorted before they are compared.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{11, 21})) << "both tasks ran to their end and let go of their senders";
}

TEST(RuntimeTask, APanicIsReportedOnceAndTheRuntimeGoesOn) {
  // Declared before the runtime and therefore destroyed after it, so the recorder is still in
  // place while the runtime shuts down.
  test::RecordedPanics panics;
  Runtime runtime;
  auto broken = []() -> asio::awaitable<int> {
    panic("an invariant broke");
    // Never reached, but a co_return is what makes the lambda a coroutine. Without one, the panic
    // would be raised in the test's own call and not inside a task.
    co_return 0;
  };
  auto foreign = []() -> asio::awaitable<int> {
    throw std::runtime_error("a library threw");
    co_return 0;
  };
  JoinResult<int> first = test::run_guarded(runtime, broken());
  // The second task starts only after the first has been joined, which fixes the order of the
  // recorded messages.
  JoinResult<int> second = test::run_guarded(runtime, foreign());
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().panicked());
  EXPECT_EQ(first.error().message, "task panicked: an invariant broke");
  // The error keeps the original exception next to its text, for a foreign exception as well as
  // for a panic, though only the first is checked here.
  EXPECT_NE(first.error().exception, nullptr);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().panicked());
  EXPECT_EQ(second.error().message, "task panicked: a library threw");
  EXPECT_EQ(panics.messages(), (std::vector<std::string>{"an invariant broke", "a library threw"}))
      << "the hook hears of each once: engine::panic reports itself, the task boundary reports the rest";
  EXPECT_EQ(runtime.block_on(twice(4)), 8) << "both workers survived";
}

TEST(RuntimeTask, AbortAfterTheEndChangesNothing) {
  Runtime runtime;
  JoinHandle<int> handle = runtime.spawn(twice(3));
  // The task has to be over before abort() is called. Otherwise the abort could win and there
  // would be no 6 to read.
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard));
  EXPECT_TRUE(handle.is_finished());
  handle.abort();
  EXPECT_EQ(handle.join_blocking().value_or(0), 6);
}

TEST(RuntimeTask, ATaskThatSwallowsTheCancellationEndsWithItsOwnValue) {
  Runtime runtime;
  auto [sender, receiver] = unbounded<int>();
  auto stubborn = [](Receiver<int> from) -> asio::awaitable<int> {
    // Cancellation reaches the coroutine as an exception thrown from the await. Nothing is sent
    // and the sender stays alive, so the receive can end in no other way.
    try {
      std::optional<int> value = co_await from.recv();
      co_return value.value_or(-1);
    } catch (const std::exception&) {
    }
    // The catch block falls through to here, so 99 shows that the handler ran, while -1 would mean
    // a closed channel.
    co_return 99;
  };
  JoinHandle<int> handle = runtime.spawn(stubborn(std::move(receiver)));
  handle.abort();
  // The outcome follows from how the coroutine ended, not from the request to abort it: a task
  // that returns a value after abort() is reported as a success. Callers cannot take abort() as a
  // promise of an aborted result.
  EXPECT_EQ(handle.join_blocking().value_or(0), 99);
}

}  // namespace engine::runtime

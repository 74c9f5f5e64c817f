// select: fairness, what losing branches keep, raced coroutines, cancellation.
#include "engine/runtime/select.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/runtime/channel.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/time.h"
#include "runtime/runtime_fixture.h"

namespace engine::runtime {

namespace {

using namespace std::chrono_literals;
using test::hang_guard;
namespace asio = boost::asio;

// Sets its flag when destroyed: shows that a coroutine frame has gone.
struct Gone {
  // May be null, in which case the guard does nothing when it goes. It is shared because the test
  // reads the flag after the frame that held the guard has been destroyed.
  std::shared_ptr<std::atomic<bool>> flag;
  ~Gone() {
    if (flag)
      *flag = true;
  }
};

// The guard is a local of the body, so it goes on a normal return, on an exception and when a
// suspended frame is destroyed. An asio awaitable starts lazily: if the body never runs, no guard
// is built and the flag stays false. A true flag therefore means that the coroutine both started
// and ended.
asio::awaitable<int> sleep_then(Duration duration, int value, std::shared_ptr<std::atomic<bool>> ended) {
  Gone guard{std::move(ended)};
  co_await sleep(duration);
  co_return value;
}

// Counts the rounds that each branch won, by its position in the argument list.
struct Tally {
  int first = 0;
  int second = 0;
};

}  // namespace

TEST(RuntimeSelect, TwoAlwaysReadySourcesAreBothServed) {
  constexpr int rounds = 1000;
  Runtime runtime;
  // The lambda captures nothing, so its coroutine frame cannot refer to a closure that has gone.
  // It can still read `rounds` because that is a constexpr constant.
  auto pick = [](bool biased) -> asio::awaitable<Tally> {
    auto [first_sender, first] = unbounded<int>();
    auto [second_sender, second] = unbounded<int>();
    // Each channel holds one value per round, so even a source that wins all 1000 rounds never
    // runs dry and both branches are ready at every select.
    for (int index = 0; index < rounds; ++index) {
      (void)first_sender.send(index);
      (void)second_sender.send(index);
    }
    Tally tally;
    for (int round = 0; round < rounds; ++round) {
      if (biased) {
        auto picked = co_await select_biased(first.recv(), second.recv());
        ++(picked.index() == 0 ? tally.first : tally.second);
      } else {
        auto picked = co_await select(first.recv(), second.recv());
        ++(picked.index() == 0 ? tally.first : tally.second);
      }
    }
    // 2000 values went in and 1000 rounds took one each, so 1000 must remain. A losing receive
    // that swallowed its value would make the sum smaller.
    EXPECT_EQ(first.len() + second.len(), static_cast<std::size_t>(rounds)) << "each round took exactly one value";
    co_return tally;
  };
  JoinResult<Tally> fair = test::run_guarded(runtime, pick(false));
  ASSERT_TRUE(fair);
  // Both are ready in every round; a fair choice serves each about half the
  // time. Falling under 300 of 1000 by chance has odds below 1 in 10^30.
  EXPECT_GT(fair->first, 300);
  EXPECT_GT(fair->second, 300);
  JoinResult<Tally> biased = test::run_guarded(runtime, pick(true));
  ASSERT_TRUE(biased);
  // With both sources always ready, the first argument wins all 1000 rounds and the second none.
  EXPECT_EQ(biased->first, rounds) << "select_biased looks in argument order";
}

TEST(RuntimeSelect, ALosingReceiveTakesNothingFromItsChannel) {
  // A producer feeds `wanted` one value at a time while the consumer selects
  // between it and an always-ready `noise`: whenever noise wins, a value that
  // arrived in `wanted` meanwhile must still be there for the next select.
  constexpr int count = 500;
  Runtime runtime;
  auto consume = []() -> asio::awaitable<std::vector<int>> {
    // With room for a single value the producer has to wait for the consumer again and again, so
    // values keep arriving while selects are under way instead of all being queued beforehand.
    auto [wanted_sender, wanted] = bounded<int>(1);
    auto [noise_sender, noise] = unbounded<int>();
    // Should these 2000 values run out, `noise_sender` is still alive in this frame. The noise
    // receive then waits instead of reporting a closed channel, and the loop goes on with `wanted`
    // alone.
    for (int index = 0; index < 4 * count; ++index)
      (void)noise_sender.send(index);
    // The sender is a by-value parameter and so lives in the coroutine's frame. When the feed ends
    // the sender goes with it, which closes `wanted` and lets the consumer's loop finish.
    auto feed = [](Sender<int> to) -> asio::awaitable<void> {
      for (int value = 0; value < count; ++value) {
        SendResult<int> sent = co_await to.send(value);
        // A refused send means that the receiver has gone, so there is no point in offering the
        // remaining values.
        if (!sent)
          co_return;
      }
    };
    // The sender has to be moved in: a copy kept in this frame would hold the channel open and the
    // loop below would never see its end.
    JoinHandle<void> producer = spawn(feed(std::move(wanted_sender)));
    std::vector<int> received;
    for (;;) {
      auto picked = co_await select(wanted.recv(), noise.recv());
      if (picked.index() == 1)
        continue;
      std::optional<int> value = std::get<0>(std::move(picked));
      // An empty optional means closed and drained, so this is reached only after the values
      // already queued have been handed out.
      if (!value)
        break;
      received.push_back(*value);
    }
    JoinResult<void> fed = co_await producer.join();
    EXPECT_TRUE(fed.has_value());
    co_return received;
  };
  JoinResult<std::vector<int>> received = test::run_guarded(runtime, consume());
  ASSERT_TRUE(received);
  ASSERT_EQ(received->size(), static_cast<std::size_t>(count));
  // The size check together with the exact sequence 0 to 499 catches a value that was lost,
  // delivered twice or put out of order.
  for (int value = 0; value < count; ++value)
    EXPECT_EQ((*received)[static_cast<std::size_t>(value)], value);
}

TEST(RuntimeSelect, ALosingSendQueuesNothing) {
  Runtime runtime;
  auto task = []() -> asio::awaitable<void> {
    auto [full_sender, full] = bounded<std::string>(1);
    auto [ready_sender, ready] = unbounded<int>();
    // This fills the only slot, so the send raced below cannot complete and the receive is the
    // only branch that can win, even with a fair choice.
    EXPECT_TRUE(full_sender.try_send("first"));
    EXPECT_TRUE(ready_sender.send(1));
    auto picked = co_await select(full_sender.send("second"), ready.recv());
    EXPECT_EQ(picked.index(), 1u);
    EXPECT_EQ(full.len(), 1u);
    EXPECT_EQ(full.try_recv().value_or(""), "first");
    // `full_sender` still exists, so a drained channel reports Empty here. If the losing send had
    // queued its string, this call would return "second".
    EXPECT_EQ(full.try_recv().error(), RecvFailure::Empty) << "the losing send left nothing behind";
  };
  EXPECT_TRUE(test::run_guarded(runtime, task()));
}

TEST(RuntimeSelect, ALosingCoroutineIsCancelledAndEndedBeforeSelectReturns) {
  test::ManualRuntime fixture;
  auto [sender, receiver] = unbounded<int>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // The coroutine reaches its captures through the closure, so `task` has to be a named local that
  // outlives the run. A temporary lambda would leave the frame with dangling references.
  auto task = [&, from = std::move(receiver)]() mutable -> asio::awaitable<bool> {
    // The manual clock is never advanced in this test, so the hour cannot pass and only the
    // receive can end the select.
    auto picked = co_await select(sleep_then(1h, 5, ended), from.recv());
    EXPECT_EQ(picked.index(), 1u);
    EXPECT_EQ(std::get<1>(picked), std::optional<int>(3));
    // The flag is read with no await in between, so it shows the state at the moment select
    // returned, not some time later.
    co_return ended->load();
  };
  JoinHandle<bool> handle = fixture.runtime.spawn(task());
  // Waiting for the alarm proves that the body of `sleep_then` has run and built its guard. If the
  // value were sent earlier, the receive could win before the body started, and the flag would
  // stay false.
  ASSERT_TRUE(fixture.clock->wait_for_alarms(1)) << "the raced coroutine is asleep";
  ASSERT_TRUE(sender.send(3));
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard));
  EXPECT_TRUE(handle.join_blocking().value_or(false)) << "the loser's frame was gone when select returned";
  // Cancelling the sleep must also withdraw its alarm from the clock, not merely stop waiting for
  // it.
  EXPECT_EQ(fixture.clock->pending_alarms(), 0u);
}

TEST(RuntimeSelect, AWinningCoroutineGivesItsValueAndItsExceptionsPropagate) {
  test::ManualRuntime fixture;
  auto [sender, receiver] = unbounded<int>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto winner = [&, from = std::move(receiver)]() mutable -> asio::awaitable<int> {
    // Nothing is ever sent, and `sender` lives on in the test body, so the receive stays pending
    // and the sleep decides the race.
    auto picked = co_await select(from.recv(), sleep_then(1s, 8, ended));
    co_return picked.index() == 1 ? std::get<1>(picked) : -1;
  };
  JoinHandle<int> handle = fixture.runtime.spawn(winner());
  // The deadline has to be set before the clock moves. If the clock advanced first, the sleep
  // would count its second from the later time and never end.
  ASSERT_TRUE(fixture.clock->wait_for_alarms(1));
  fixture.clock->advance(1s);
  EXPECT_EQ(handle.join_blocking().value_or(0), 8);

  // The unreachable co_return makes this lambda a coroutine. Without it the throw would happen
  // while select's arguments are being evaluated, and the catch would succeed without select
  // having passed anything on.
  auto thrower = []() -> asio::awaitable<int> {
    throw std::runtime_error("the raced coroutine failed");
    co_return 0;
  };
  auto catcher = [&]() -> asio::awaitable<std::string> {
    try {
      // The hour never passes on the manual clock, so the select can end only through the
      // exception.
      auto picked = co_await select(thrower(), sleep(1h));
      (void)picked;
    } catch (const std::runtime_error& error) {
      co_return error.what();
    }
    co_return "nothing was thrown";
  };
  EXPECT_EQ(fixture.runtime.block_on(catcher()), "the raced coroutine failed");
}

TEST(RuntimeSelect, AnEmptyOptionalBranchNeverWins) {
  test::ManualRuntime fixture;
  auto task = [&]() -> asio::awaitable<std::size_t> {
    auto [sender, receiver] = unbounded<int>();
    EXPECT_TRUE(sender.send(1));
    // Each select consumes its branch by move, so every use gets an optional of its own.
    std::optional<Sleep> held_back;
    std::optional<Sleep> also_held_back;
    std::optional<Sleep> started = sleep(0s);
    auto first = co_await select(std::move(held_back), receiver.recv());
    // The sleep of zero is due at once. Index 1 shows that the empty first branch was passed over,
    // and that an engaged optional races like the plain awaitable inside it.
    auto second = co_await select(std::move(also_held_back), std::move(started));
    EXPECT_EQ(first.index(), 1u);
    co_return second.index();
  };
  EXPECT_EQ(fixture.runtime.block_on(task()), 1u);
}

TEST(RuntimeSelect, AbortingTheTaskCancelsTheSelectAndItsRacedCoroutines) {
  test::ManualRuntime fixture;
  auto [sender, receiver] = unbounded<int>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // The receiver is a parameter and so belongs to the task's frame. That ties the closing of the
  // channel to the destruction of the frame, which the last check relies on.
  auto task = [&](Receiver<int> from) -> asio::awaitable<void> {
    auto picked = co_await select(from.recv(), sleep_then(1h, 1, ended), sleep(2h));
    (void)picked;
  };
  JoinHandle<void> handle = fixture.runtime.spawn(task(std::move(receiver)));
  // One alarm is for the hour inside `sleep_then` and one for the plain sleep of two hours. With
  // both set, the abort meets a select whose branches are all under way.
  ASSERT_TRUE(fixture.clock->wait_for_alarms(2));
  handle.abort();
  JoinResult<void> result = handle.join_blocking();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().aborted());
  // No waiting is needed here: by the time the aborted task can be joined, its raced coroutine has
  // already been destroyed.
  EXPECT_TRUE(ended->load());
  EXPECT_EQ(fixture.clock->pending_alarms(), 0u) << "both sleeps let go of their alarms";
  EXPECT_TRUE(sender.is_closed()) << "the receiver went with the task";
}

TEST(RuntimeSelect, AJoinBranchLeavesTheOutcomeWhenItLoses) {
  Runtime runtime;
  auto [gate_sender, gate] = unbounded<int>();
  auto [other_sender, other] = unbounded<int>();
  auto gated = [](Receiver<int> from) -> asio::awaitable<int> {
    std::optional<int> value = co_await from.recv();
    co_return value.value_or(0) * 10;
  };
  auto task = [&, gate = std::move(gate), other = std::move(other)]() mutable -> asio::awaitable<int> {
    JoinHandle<int> worker = spawn(gated(std::move(gate)));
    EXPECT_TRUE(other_sender.send(1));
    // `other` already holds a value and comes first, so the biased select is certain to choose it.
    // The worker is still waiting for the gate, so the join loses.
    auto first = co_await select_biased(other.recv(), worker.join());
    EXPECT_EQ(first.index(), 0u);
    EXPECT_TRUE(gate_sender.send(4));
    // `other` is empty again and its sender is still alive, so only the join can finish. Joining
    // the same handle a second time works because the losing join consumed nothing: the worker
    // turns 4 into 40 and that result is still there to collect.
    auto second = co_await select(other.recv(), worker.join());
    EXPECT_EQ(second.index(), 1u);
    co_return std::get<1>(std::move(second)).value_or(-1);
  };
  EXPECT_EQ(runtime.block_on(task()), 40);
}

// The shape of a session-like task: two sources served fairly, and a silence
// limit that starts again whenever something arrives.
static asio::awaitable<Result<std::vector<std::string>>> serve_until_silent(Receiver<std::string> commands,
                                                                            Receiver<int> output) {
  std::vector<std::string> log;
  for (;;) {
    // The sleep is built anew in each round, and that is what restarts the limit after a value
    // from either channel. Built once outside the loop, it would limit the whole session.
    Sleep silence = sleep(45s);
    auto picked = co_await select(commands.recv(), output.recv(), std::move(silence));
    switch (picked.index()) {
      case 0: {
        std::optional<std::string> command = std::get<0>(std::move(picked));
        if (!command)
          co_return log;  // the command queue closed: a normal end
        log.push_back("command " + *command);
        break;
      }
      case 1: {
        std::optional<int> line = std::get<1>(std::move(picked));
        // A closed output channel is logged and then ends the task normally, whereas a closed
        // command queue ends it without an entry.
        log.push_back(line ? "output " + std::to_string(*line) : "output ended");
        if (!line)
          co_return log;
        break;
      }
      case 2:
        // The result holds either a log or a failure, so the entries gathered so far are dropped
        // when the limit runs out.
        co_return failure("The agent sent nothing for 45 seconds.");
    }
  }
}

TEST(RuntimeSelect, ATaskServesTwoChannelsUntilASilenceLimit) {
  test::ManualRuntime fixture;
  auto [commands, command_receiver] = unbounded<std::string>();
  auto [output, output_receiver] = bounded<int>(4);
  auto handle = fixture.runtime.spawn(serve_until_silent(std::move(command_receiver), std::move(output_receiver)));
  ASSERT_TRUE(fixture.clock->wait_for_alarms(1));
  // Taking the start as 0, the first limit is at 45 s and the clock now stands at 44 s. The
  // command moves the limit to 89 s, the output at 88 s moves it to 133 s, and the last advance of
  // 45 s lands exactly on it.
  fixture.clock->advance(44s);
  ASSERT_TRUE(commands.send("stop"));
  // The command restarts the silence limit: 44 more seconds are not enough.
  ASSERT_TRUE(test::eventually([&] { return fixture.clock->next_deadline() == fixture.clock->now() + 45s; }));
  fixture.clock->advance(44s);
  ASSERT_TRUE(output.try_send(7));
  // The task handles the value on its own thread, so the test waits until the new limit is set.
  // Advancing sooner would let the task count its 45 seconds from the later time, and the limit
  // would not be reached.
  ASSERT_TRUE(test::eventually([&] { return fixture.clock->next_deadline() == fixture.clock->now() + 45s; }));
  fixture.clock->advance(45s);
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard));
  JoinResult<Result<std::vector<std::string>>> end = handle.join_blocking();
  // Two layers are checked: the outer result says that the task itself ended normally, the inner
  // one that it returned a failure.
  ASSERT_TRUE(end);
  ASSERT_FALSE(*end);
  EXPECT_EQ(end->error().message, "The agent sent nothing for 45 seconds.");
}

}  // namespace engine::runtime

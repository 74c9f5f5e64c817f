// Task sets: abort all, await all, and await all against one deadline.
#include "engine/runtime/task_set.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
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

// Parks until a value comes, or gives -1 if the channel closes first. The receiver lives in the
// frame, so the sender's `is_closed()` tells a test whether the task has let go of it.
asio::awaitable<int> echo_when_told(Receiver<int> from) {
  std::optional<int> value = co_await from.recv();
  co_return value.value_or(-1);
}

asio::awaitable<int> at_once(int value) { co_return value; }

}  // namespace

TEST(RuntimeTaskSet, AbortAllThenJoinAllReportsEveryTaskAborted) {
  Runtime runtime;
  // The senders are kept outside the task so that the channels stay open. If they were dropped,
  // the tasks could end by themselves with -1, and the results would not show an abort.
  std::vector<UnboundedSender<int>> senders;
  auto task = [&]() -> asio::awaitable<std::vector<JoinResult<int>>> {
    TaskSet<int> set;
    for (int index = 0; index < 5; ++index) {
      auto [sender, receiver] = unbounded<int>();
      senders.push_back(std::move(sender));
      set.spawn(echo_when_told(std::move(receiver)));
    }
    EXPECT_EQ(set.len(), 5u);
    set.abort_all();
    // Aborted tasks stay in the set until they are joined, so this yields five results, one for
    // each, and leaves the set empty.
    std::vector<JoinResult<int>> ends = co_await set.join_all();
    EXPECT_TRUE(set.is_empty());
    co_return ends;
  };
  JoinResult<std::vector<JoinResult<int>>> ends = test::run_guarded(runtime, task());
  ASSERT_TRUE(ends);
  ASSERT_EQ(ends->size(), 5u);
  for (const auto& end : *ends) {
    ASSERT_FALSE(end);
    EXPECT_TRUE(end.error().aborted());
  }
  for (const auto& sender : senders)
    EXPECT_TRUE(sender.is_closed()) << "every aborted task let go of its receiver";
}

TEST(RuntimeTaskSet, JoinNextGivesTasksInTheOrderTheyEnd) {
  Runtime runtime;
  auto task = []() -> asio::awaitable<std::vector<int>> {
    TaskSet<int> set;
    auto [late_sender, late] = unbounded<int>();
    auto [early_sender, early] = unbounded<int>();
    // The tasks are added in the reverse of the order in which they will end: the ones giving 2, 1
    // and 0. A set that joined in order of insertion would therefore fail the final comparison.
    set.spawn(echo_when_told(std::move(late)));
    set.spawn(echo_when_told(std::move(early)));
    set.insert(spawn(at_once(0)));
    set.insert(JoinHandle<int>());
    EXPECT_EQ(set.len(), 3u) << "an empty handle is not kept";
    std::vector<int> order;
    // The other two tasks are parked on empty channels, so only `at_once(0)` can end here.
    std::optional<JoinResult<int>> first = co_await set.join_next();
    // The outer value() says that the set still had a task, the inner one that this task ended
    // without an abort or a panic.
    order.push_back(first.value().value());
    // Each value is sent only after the previous join, so just one task is able to end at a time
    // and the order does not depend on scheduling.
    EXPECT_TRUE(early_sender.send(1));
    std::optional<JoinResult<int>> second = co_await set.join_next();
    order.push_back(second.value().value());
    EXPECT_TRUE(late_sender.send(2));
    std::optional<JoinResult<int>> third = co_await set.join_next();
    order.push_back(third.value().value());
    std::optional<JoinResult<int>> none = co_await set.join_next();
    EXPECT_FALSE(none.has_value()) << "an empty set yields nothing";
    co_return order;
  };
  JoinResult<std::vector<int>> order = test::run_guarded(runtime, task());
  ASSERT_TRUE(order);
  EXPECT_EQ(*order, (std::vector<int>{0, 1, 2}));
}

TEST(RuntimeTaskSet, JoinAllUntilADeadlineLeavesStragglersRunning) {
  // The shape of the engine's shutdown: sessions get one shared deadline, and
  // one that is still busy at the deadline is left running, not cancelled.
  test::ManualRuntime fixture;
  auto [straggler_sender, straggler] = unbounded<int>();
  auto [quick_sender, quick] = unbounded<int>();
  auto [other_quick_sender, other_quick] = unbounded<int>();
  // The values are queued before the tasks exist, so the quick tasks can finish without the test
  // having to time anything.
  ASSERT_TRUE(quick_sender.send(5));
  ASSERT_TRUE(other_quick_sender.send(6));
  // The receivers are passed by value and moved on into the spawned tasks, so no copy in this
  // frame keeps a channel open and `is_closed()` reflects those tasks alone.
  auto task = [&](Receiver<int> straggler, Receiver<int> quick, Receiver<int> other_quick)
      -> asio::awaitable<std::size_t> {
    TaskSet<int> set;
    set.spawn(echo_when_told(std::move(quick)));
    set.spawn(echo_when_told(std::move(other_quick)));
    set.spawn(echo_when_told(std::move(straggler)));
    // The deadline is an absolute instant, read once from the manual clock, and all three tasks
    // share it. It does not start again when one of them ends.
    bool all_ended = co_await set.join_all_until(now() + 2s);
    EXPECT_FALSE(all_ended);
    // Returning drops the set, which leaves the straggler running.
    co_return set.len();
  };
  JoinHandle<std::size_t> handle =
      fixture.runtime.spawn(task(std::move(straggler), std::move(quick), std::move(other_quick)));
  // The alarm shows that the deadline has been worked out. If the clock advanced first, the two
  // seconds would be counted from the later time and would never run out.
  ASSERT_TRUE(fixture.clock->wait_for_alarms(1));
  ASSERT_TRUE(test::eventually([&] { return quick_sender.is_closed() && other_quick_sender.is_closed(); }));
  fixture.clock->advance(2s);
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard));
  // The quick tasks have let go of their receivers, but one may still be
  // settling its end when the deadline is seen; the straggler is always left.
  std::size_t left = handle.join_blocking().value_or(0);
  // A failed join gives 0 and so falls below this bound as well.
  EXPECT_GE(left, 1u);
  EXPECT_LE(left, 3u);
  EXPECT_FALSE(straggler_sender.is_closed()) << "the straggler was not cancelled and still listens";
  // The set has gone by now, so accepting this value and then closing the channel can only be the
  // work of the task that was left running.
  ASSERT_TRUE(straggler_sender.send(9));
  ASSERT_TRUE(test::eventually([&] { return straggler_sender.is_closed(); }))
      << "the straggler got its value and ended on its own";
}

TEST(RuntimeTaskSet, JoinAllUntilADeadlineIsTrueWhenEveryTaskEndsInTime) {
  test::ManualRuntime fixture;
  auto task = []() -> asio::awaitable<bool> {
    TaskSet<int> set;
    for (int index = 0; index < 4; ++index)
      set.spawn(at_once(index));
    // Nothing advances the clock, so the deadline cannot arrive. The wait ends only because all
    // four tasks have ended, which is what true stands for.
    bool all_ended = co_await set.join_all_until(now() + 2s);
    EXPECT_TRUE(set.is_empty());
    co_return all_ended;
  };
  EXPECT_TRUE(fixture.runtime.block_on(task()));
}

}  // namespace engine::runtime

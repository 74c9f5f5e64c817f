// Channels: order, closing, refusal, one-shot values, and threads.
#include "fendrel/executor/channel.h"

#include <atomic>
#include <chrono>

#include "fendrel/executor/bounded_channel.h"

#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/executors.h"

namespace fendrel {
namespace {

using test::TestExecutors;

// Sends values through plain, one-shot and bounded channels and checks what each end sees when the
// other goes away. Receivers are either moved into foreground tasks, which the test drives with
// run_until_parked, or read by blocking on the test thread. Producers get real threads where a
// blocking call is under test. For the streaming channels an empty optional from the receiver
// marks the end, which follows the last queued value once no sender is left.
TEST(Channel, ValuesArriveInOrderAndTheEndComesWhenTheLastSenderGoes) {
  TestExecutors executors;
  auto [sender, receiver] = channel<int>();
  std::vector<int> seen;
  bool ended = false;
  // The receiver lives in the lambda's closure, not in the coroutine frame, so the closure has to
  // last as long as the coroutine.
  Task<void> task = executors.foreground.spawn([&, receiver = std::move(receiver)]() mutable -> Task<void> {
    for (;;) {
      std::optional<int> value = co_await receiver.recv();
      if (!value)
        break;
      seen.push_back(*value);
    }
    ended = true;
  });
  // A copy is a sender in its own right and holds the channel open; the optional lets it be
  // dropped before the original.
  std::optional<Sender<int>> second(sender);
  sender.send(1);
  executors.dispatcher->run_until_parked();
  second->send(2);
  sender.send(3);
  executors.dispatcher->run_until_parked();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  second.reset();
  executors.dispatcher->run_until_parked();
  EXPECT_FALSE(ended) << "one sender is left";
  { Sender<int> last = std::move(sender); }
  executors.dispatcher->run_until_parked();
  EXPECT_TRUE(ended);
}

TEST(Channel, SendingAfterTheReceiverIsGoneIsRefused) {
  auto [sender, receiver] = channel<int>();
  EXPECT_TRUE(sender.send(1));
  { Receiver<int> dropped = std::move(receiver); }
  EXPECT_FALSE(sender.send(2));
}

TEST(Channel, AThreadReceivesWhatAnotherSends) {
  auto [sender, receiver] = channel<int>();
  // The only sender moves into the thread's closure and goes when the thread ends. Left in this
  // scope, it would keep the loop below waiting for ever.
  std::thread producer([sender = std::move(sender)] {
    for (int i = 0; i < 100; ++i)
      sender.send(i);
  });
  int sum = 0;
  // The condition tests whether a value is present, so the first value, 0, does not end the loop.
  while (std::optional<int> value = receiver.recv_blocking())
    sum += *value;
  producer.join();
  // 0 + 1 + ... + 99 = 99 * 100 / 2 = 4950.
  EXPECT_EQ(sum, 4950);
}

TEST(Oneshot, CarriesOneValueOrNothingWhenTheSenderGoesUnsent) {
  TestExecutors executors;
  struct Case {
    bool sends;
    std::optional<int> expected;
    const char* why;
  };
  for (const Case& c : {Case{true, 4, "sent"}, Case{false, std::nullopt, "dropped unsent"}}) {
    SCOPED_TRACE(c.why);
    auto [sender, receiver] = oneshot<int>();
    // The outer optional tells whether the await has finished, the inner one whether it brought a
    // value; a sender dropped unsent gives an outer optional that holds nullopt.
    std::optional<std::optional<int>> received;
    Task<void> task = executors.foreground.spawn([&, receiver = std::move(receiver)]() mutable -> Task<void> {
      received = co_await receiver;
    });
    executors.dispatcher->run_until_parked();
    EXPECT_FALSE(received);
    if (c.sends) {
      EXPECT_TRUE(sender.send(4));
      EXPECT_FALSE(sender.send(5)) << "one value only";
    } else {
      OneshotSender<int> dropped = std::move(sender);
    }
    executors.dispatcher->run_until_parked();
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, c.expected);
  }
}

// A full bounded channel holds its producer thread back until the task has
// taken a value; the values arrive in order and the end follows the last.
TEST(BoundedChannel, AFullChannelBlocksTheSenderUntilTheTaskTakesAValue) {
  TestExecutors executors;
  auto [sender, receiver] = bounded_channel<int>(1);
  std::atomic<int> sent{0};
  std::thread producer([&sent, sender = std::move(sender)]() mutable {
    for (int i = 1; i <= 3; ++i) {
      if (!sender.send(i))
        return;
      sent = i;
    }
  });
  // The first value fits; the second waits for room.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline turns a producer that never gets going into a failed check instead of a hang.
  while (sent.load() < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  // The count cannot have passed 1: no task has the receiver yet, so nothing makes room for the
  // second value.
  ASSERT_EQ(sent.load(), 1);
  std::vector<int> seen;
  bool ended = false;
  Task<void> task = executors.foreground.spawn([&, receiver = std::move(receiver)]() mutable -> Task<void> {
    for (;;) {
      std::optional<int> value = co_await receiver.recv();
      if (!value)
        break;
      seen.push_back(*value);
    }
    ended = true;
  });
  // run_until_parked returns whenever the task waits on an empty channel, even if the producer has
  // more to send, so the loop yields to that thread and tries again.
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    executors.dispatcher->run_until_parked();
    std::this_thread::yield();
  }
  producer.join();
  executors.dispatcher->run_until_parked();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(ended);
}

// Dropping the receiver releases a sender blocked on a full channel, whose
// send then fails, and every later send fails as well.
TEST(BoundedChannel, DroppingTheReceiverFailsABlockedSend) {
  auto [sender, receiver] = bounded_channel<int>(1);
  ASSERT_TRUE(sender.send(1));
  std::atomic<int> outcome{-1};
  // The sender is captured by reference because the test sends on it again after the join. The
  // channel is full already, so the send fails whether the receiver goes before or during it.
  std::thread producer([&outcome, &blocked = sender] { outcome = blocked.send(2) ? 1 : 0; });
  { BoundedReceiver<int> dropped = std::move(receiver); }
  producer.join();
  EXPECT_EQ(outcome.load(), 0);
  EXPECT_FALSE(sender.send(3));
}

}  // namespace
}  // namespace fendrel

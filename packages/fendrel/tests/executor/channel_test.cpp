// Channels: order, closing, refusal, one-shot values, and threads.
#include "fendrel/executor/channel.h"

#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/executors.h"

namespace fendrel {
namespace {

using test::TestExecutors;

TEST(Channel, ValuesArriveInOrderAndTheEndComesWhenTheLastSenderGoes) {
  TestExecutors executors;
  auto [sender, receiver] = channel<int>();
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
  std::thread producer([sender = std::move(sender)] {
    for (int i = 0; i < 100; ++i)
      sender.send(i);
  });
  int sum = 0;
  while (std::optional<int> value = receiver.recv_blocking())
    sum += *value;
  producer.join();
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

}  // namespace
}  // namespace fendrel
